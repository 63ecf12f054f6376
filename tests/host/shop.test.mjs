// The services window on the real host under openbox: "✨ Services" in a room window's menu opens
// "services-self", frameless, 860 × 700 and at least 680 × 500, for that room; the same item
// in another room retargets the same window, and no second one opens.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, TEST_LIMIT, waitFor, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { xWindow } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

test('the services window from a room, retargeted from another room, one window', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const { user } = server.control.createUser({ username: 'shopper', password: 'shop pw' });
  const other = server.control.createUser({ username: 'otherhost' });
  server.control.setServerSetting('services_enabled', 'true');
  server.control.addRoom({ code: 'mine', name: 'My room', creator: user.id });
  server.control.addRoom({ code: 'theirs', name: 'Their room', creator: other.user.id });
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'shopper', 'shop pw');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    // Each room opens in its own window; its menu has the item.
    const fromRoom = async (code) => {
      await waitFor(() => main.evaluate((c) => !!window.bramlyneCore.findChannel(c), code), { what: `${code} listed` });
      await main.evaluate((c) => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel(c)), code);
      const room = await host.page((u) => u.startsWith('bramlyne://app/') && u.includes('popout=room') && u.includes(`code=${code}`));
      await waitFor(() => room.evaluate((c) => {
        const b = document.querySelector(`#room-float-modal-${c} [data-action="open-services"]`);
        return !!b && b.offsetParent !== null;
      }, code), { what: `the Services item in ${code}` });
      await room.evaluate((c) => document.querySelector(`#room-float-modal-${c} [data-action="open-services"]`).click(), code);
    };
    await fromRoom('mine');
    const win = await xWindow(host, 'Services');
    const shop = () => host.page((url) => url.includes('popout=services'));
    const tabs = async () => (await shop()).evaluate(() => [...document.querySelectorAll('.svc-type-tab')].map((b) => b.dataset.tab));
    await waitFor(async () => (await tabs()).includes('room'), { what: 'the shop for the own room' });
    assert.match(await (await shop()).evaluate(() => location.search), /room=mine/);
    await waitFor(async () => /Width: 860\b/.test(await xwininfo(win)) && /Height: 700\b/.test(await xwininfo(win)), { what: '860 × 700' });
    const hints = await xprop(win, 'WM_NORMAL_HINTS', '_MOTIF_WM_HINTS');
    assert.match(hints, /program specified minimum size: 680 by 500/);
    const motif = /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/.exec(hints)[1].split(',').map((x) => Number(x.trim()));
    assert.deepEqual([motif[0] & 2, motif[2]], [2, 0], 'frameless');

    // From another room: the same window, for that room (no Room tab there).
    await fromRoom('theirs');
    await waitFor(async () => !(await tabs()).includes('room'), { what: 'the shop retargeted' });
    assert.equal((await xWindowsByTitle(host.pid, 'Services')).length, 1);
  } finally {
    await host.stop();
    await server.close();
  }
});
