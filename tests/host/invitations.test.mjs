// A room invitation on the real host under openbox: the main window opens a frameless
// 404 x 232 window, centred on the screen and focused; Decline closes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, SCREEN, waitFor, xGeometry as geometry, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { activeXWindow } from './pages.mjs';
import { openCard, signIn, inLobby } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const LIMIT = { timeout: 120000 };

test('an invitation opens a small frameless window, centred and focused; Decline closes it', LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const me = server.control.createUser({ username: 'ivy', password: 'invite password' });
  const owner = server.control.createUser({ username: 'oscar', displayName: 'Oscar' });
  server.control.addChannel({ code: 'den', name: 'The Den', code_visibility: 'invite_only', created_by: owner.user.id });
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'ivy', 'invite password');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await waitFor(() => main.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), { what: 'the connection' });

    const inv = server.control.sendRoomInvitation(owner.user.id, 'den', me.user.id);
    const [win] = await waitFor(async () => {
      const found = await xWindowsByTitle(host.pid, 'Room Invitation');
      return found.length === 1 && found;
    }, { what: 'the invitation window' });
    const box = geometry(await xwininfo(win));
    assert.deepEqual([box.width, box.height], [404, 232]);
    assert.ok(Math.abs(box.x - (SCREEN.width - 404) / 2) <= 1 && Math.abs(box.y - (SCREEN.height - 232) / 2) <= 1, `centred: ${JSON.stringify(box)}`);
    const extents = /_NET_FRAME_EXTENTS\(CARDINAL\) = ([\d, ]+)/.exec(await xprop(win, '_NET_FRAME_EXTENTS'));
    if (extents) assert.equal(extents[1].replace(/\s/g, ''), '0,0,0,0', 'frameless');
    await waitFor(async () => (await activeXWindow()) === Number(win), { what: 'the invitation window focused' });

    const page = await host.page((url) => url.includes('popout=roominvite'));
    await waitFor(() => page.evaluate(() => document.getElementById('room-invite-popout-view').style.display === 'flex'
      && !!window.bramlyneCore.getSocket()?.connected), { what: 'the invitation drawn and connected' });
    assert.equal(await page.evaluate(() => document.getElementById('room-invite-popout-text').textContent),
      'Oscar invited you to join their private room');
    await page.evaluate(() => document.getElementById('room-invite-popout-decline').click());
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'Room Invitation')).length === 0, { what: 'the window closed' });
    await waitFor(() => server.control.roomInvitations().find((i) => i.id === inv.id).state === 'declined', { what: 'the answer' });
  } finally {
    await host.stop();
    await server.close();
  }
});
