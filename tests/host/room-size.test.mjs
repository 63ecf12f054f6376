// The room header's size buttons in a real room pop-out under openbox: compact makes the X
// window 573 x 538 although the minimum size is not the page's to set, default brings back
// 716 x 672, and no notice or dialog appears on the way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, TEST_LIMIT, waitFor, xwininfo } from './harness.mjs';
import { openRoomPopout } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const sizeOf = async (win) => {
  const info = await xwininfo(win);
  return [Number(/Width: (\d+)/.exec(info)[1]), Number(/Height: (\d+)/.exec(info)[1])];
};

test('the size buttons resize a real room pop-out', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const { user } = server.control.createUser({ username: 'sizer', password: 'size pass 1' });
  server.control.addRoom({ code: 'den', name: 'The Den', creator: user.id, members: [], owner_sub_color: '#224466' });
  const host = await new HostProcess().start();
  try {
    const { pop, win } = await openRoomPopout(host, server, { username: 'sizer', password: 'size pass 1', code: 'den', name: 'The Den' });
    assert.deepEqual(await sizeOf(win), [716, 672]);

    const shownTrouble = () => pop.evaluate(() => {
      const line = document.getElementById('notice-line');
      const dialog = document.getElementById('native-dialog');
      return [!!line && !line.hidden, !!dialog && dialog.style.display !== 'none'];
    });
    for (const [button, size, compact] of [['compact', [573, 538], true], ['default', [716, 672], false]]) {
      await pop.click(`#room-float-size-${button}-btn-den`);
      await waitFor(async () => JSON.stringify(await sizeOf(win)) === JSON.stringify(size), { what: `the window at ${size.join(' x ')}` });
      const state = await pop.evaluate(() => [document.getElementById('room-float-modal-den').classList.contains('room-float-size-compact'),
        document.getElementById('room-float-size-compact-btn-den').getAttribute('aria-pressed'), innerWidth, innerHeight]);
      assert.deepEqual(state, [compact, String(compact), ...size], button);
      assert.deepEqual(await shownTrouble(), [false, false], `${button}: no notice, no dialog`);
    }
  } finally {
    await host.stop();
    await server.close();
  }
});
