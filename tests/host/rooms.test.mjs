// A room pop-out on the real host under openbox: opened by the signed-in main window with its
// label, size and title; F11 puts the real window in full screen and the buttons' titles
// follow; closed through the window manager it sends one leave and the window is gone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { HostProcess, TEST_LIMIT, execFileP, waitFor, xprop, xWindowsByTitle, xwininfo } from './harness.mjs';
import { keysTo } from './desktop.mjs';
import { openRoomPopout } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const wmClose = (win) => execFileP('/usr/bin/python3', [path.resolve('tests/host/wm_close.py'), String(win)]);
const fullScreen = async (win) => (await xprop(win, '_NET_WM_STATE')).includes('_NET_WM_STATE_FULLSCREEN');

test('a room pop-out on the real host', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const { user } = server.control.createUser({ username: 'roomie', password: 'room pass 1' });
  server.control.addRoom({ code: 'lounge', name: 'The Lounge', creator: user.id, members: [] });
  const host = await new HostProcess().start();
  try {
    const { main, pop, win } = await openRoomPopout(host, server, { username: 'roomie', password: 'room pass 1', code: 'lounge', name: 'The Lounge' });

    // Label, size and title.
    const labels = await pop.evaluate(() => window.bramlyneCore.hostBridge.allWindowLabels());
    assert.ok(labels.includes('room-lounge'), labels.join(','));
    const info = await xwininfo(win);
    assert.match(info, /Width: 716\b/);
    assert.match(info, /Height: 672\b/);
    assert.match(await xprop(win, 'WM_NORMAL_HINTS'), /minimum size: 715 by 600/);

    // F11 and the buttons' titles.
    const titles = () => pop.evaluate(() => [document.getElementById('room-float-fullscreen-btn-lounge').title,
      document.getElementById('room-float-maximize-btn-lounge').style.display]);
    assert.deepEqual(await titles(), ['Full Screen (F11)', '']);
    await keysTo(win, 'F11');
    await waitFor(() => fullScreen(win), { what: 'full screen' });
    await waitFor(async () => (await titles())[0] === 'Exit Full Screen (Esc)', { what: 'the exit title' });
    assert.equal((await titles())[1], 'none', 'no maximise button in full screen');
    await keysTo(win, 'F11');
    await waitFor(async () => !(await fullScreen(win)), { what: 'full screen left' });
    await waitFor(async () => (await titles())[0] === 'Full Screen (F11)', { what: 'the entry title' });

    // The window manager's close: one leave, then the window goes.
    const since = server.control.log.since(0).at(-1).seq;
    await wmClose(win);
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'The Lounge')).length === 0, { what: 'the room window gone' });
    await server.control.log.waitFor((e) => e.seq > since && e.event === 'leave-room-modal');
    const leaves = server.control.log.since(since).filter((e) => e.kind === 'event' && e.event === 'leave-room-modal');
    assert.deepEqual(leaves.map((e) => e.payload), [{ code: 'lounge' }]);
    const left = await main.evaluate(() => window.bramlyneCore.hostBridge.allWindowLabels());
    assert.ok(!left.includes('room-lounge'));
  } finally {
    await host.stop();
    await server.close();
  }
});

// A loaded machine: the main page answers the pop-out's session request only after the
// pop-out's 1,500 ms wait; the pop-out still takes the session and enters its room.
test('a room pop-out opened while the main page is busy for 3 s still enters its room', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const { user } = server.control.createUser({ username: 'busybee', password: 'busy pass 1' });
  server.control.addRoom({ code: 'hive', name: 'The Hive', creator: user.id, members: [] });
  const host = await new HostProcess().start();
  try {
    const { pop, busy, popStart } = await openRoomPopout(host, server, {
      username: 'busybee', password: 'busy pass 1', code: 'hive', name: 'The Hive', busyMainMs: 3000,
    });
    // The main page stayed busy past the end of a wait the pop-out began at its first moment.
    assert.ok(busy.end - popStart > 1500, JSON.stringify({ busy, popStart }));
    assert.equal(await pop.evaluate(() => window.bramlyneCore.getCurrentUser()?.id), user.id);
    await server.control.log.waitFor((e) => e.kind === 'event' && e.userId === user.id && e.event === 'request-voice-users');
    assert.equal(await pop.evaluate(() => window.bramlyneCore.getSocket()?.connected), true);
  } finally {
    await host.stop();
    await server.close();
  }
});
