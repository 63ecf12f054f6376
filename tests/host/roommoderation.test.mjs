// A ban in a room pop-out on the real host under openbox: the room is left at once, the native
// window stays while its notice shows, and goes when the notice is closed; the main window
// shows no notice. Screenshots of the notice in both themes are kept as artifacts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { HostProcess, TEST_LIMIT, waitFor, xWindowsByTitle } from './harness.mjs';
import { openRoomPopout } from './signin.mjs';
import { windowState } from './desktop.mjs';
import { xWindow } from './pages.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const ARTIFACTS = process.env.BRAMLYNE_ARTIFACTS || path.resolve('build/test-artifacts');

test('a banned member\'s room pop-out stays until the ban notice closes', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const { user } = server.control.createUser({ username: 'bannee', password: 'ban pass 1' });
  server.control.addRoom({ code: 'den', name: 'The Den', creator: user.id, members: [] });
  const host = await new HostProcess().start();
  try {
    const { main, pop } = await openRoomPopout(host, server, { username: 'bannee', password: 'ban pass 1', code: 'den', name: 'The Den' });
    const since = server.control.log.since(0).at(-1).seq;
    server.control.banFromRoom('den', user.id, 'too <b>loud</b>');
    await waitFor(() => pop.evaluate(() => document.querySelector('#room-access-denied-modal .room-access-denied-reason')?.textContent),
      { what: 'the ban notice' });
    assert.equal(await pop.evaluate(() => document.querySelector('.room-access-denied-reason').textContent), 'Reason: too <b>loud</b>');
    await server.control.log.waitFor((e) => e.seq > since && e.kind === 'event' && e.event === 'leave-room-modal');
    // Left, and the window is still there past the leave's answer.
    await pop.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal((await xWindowsByTitle(host.pid, 'The Den')).length, 1);
    assert.equal(await main.evaluate(() => !!document.getElementById('room-access-denied-modal')), false);
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    for (const theme of ['nord', 'daylight']) {
      await pop.evaluate((th) => document.documentElement.setAttribute('data-theme', th), theme);
      await pop.screenshot({ path: path.join(ARTIFACTS, `room-ban-notice-${theme}.png`) });
    }
    // Clicked after the evaluation returns: the window goes with the click.
    await pop.evaluate(() => { setTimeout(() => document.querySelector('.room-access-denied-ok').click(), 0); });
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'The Den')).length === 0, { what: 'the room window gone' });
    const leaves = server.control.log.since(since).filter((e) => e.kind === 'event' && e.event === 'leave-room-modal');
    assert.equal(leaves.length, 1);
  } finally {
    await host.stop();
    await server.close();
  }
});

// The menu bar's File ▸ Minimize in a room pop-out minimises the native window; the room-limit
// dialog shown in the wanted room's own pop-out closes that window on Cancel.
test('a room pop-out: Minimize minimises the window; the room limit\'s Cancel closes the wanted room\'s window', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const { user } = server.control.createUser({ username: 'limited', password: 'limit pass 1' });
  server.control.addRoom({ code: 'first', name: 'First Room', creator: user.id, members: [] });
  server.control.addRoom({ code: 'second', name: 'Second Room', creator: user.id, members: [] });
  const host = await new HostProcess().start();
  try {
    const { main, pop, win } = await openRoomPopout(host, server, { username: 'limited', password: 'limit pass 1', code: 'first', name: 'First Room' });
    await waitFor(async () => (await windowState(win)).mapped, { what: 'mapped' });
    await pop.evaluate(() => document.querySelector('#room-float-modal-first .room-menu-item[data-menu="file"] .room-menu-label').click());
    await pop.evaluate(() => document.querySelector('#room-float-modal-first [data-action="minimize"]').click());
    await waitFor(async () => (await windowState(win)).minimized, { what: 'the room window minimised' });

    server.control.setRoomLimit(user.id, 1);
    await main.evaluate(() => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel('second')));
    const second = await host.page((u) => u.startsWith('bramlyne://app/') && u.includes('popout=room') && u.includes('code=second'));
    await waitFor(() => second.evaluate(() => !!document.querySelector('#room-limit-modal [data-limit="cancel"], .room-limit-overlay [data-limit="cancel"]')),
      { what: 'the room-limit dialog in the wanted room\'s window' });
    await xWindow(host, 'Second Room');
    await second.evaluate(() => { setTimeout(() => document.querySelector('.room-limit-overlay [data-limit="cancel"]').click(), 0); });
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'Second Room')).length === 0, { what: 'the wanted room\'s window closed' });
    assert.equal((await xWindowsByTitle(host.pid, 'First Room')).length, 1, 'the first room stays');
  } finally {
    await host.stop();
    await server.close();
  }
});
