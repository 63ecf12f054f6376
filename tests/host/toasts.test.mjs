// Presence toasts on the real host under openbox: a friend connecting makes a small frameless
// window at the screen's bottom-right, above the others, out of the task bar, without taking
// the focus; it closes itself after its five seconds; a second friend's toast stacks above.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, SCREEN, waitFor, xGeometry as geometry, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { activeXWindow } from './pages.mjs';
import { openCard, signIn, inLobby } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';
import { peer } from '../web/harness/devserver.mjs';

const LIMIT = { timeout: 120000 };

test('a friend coming online shows a toast that stacks, stays out of the way and closes itself', LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const me = server.control.createUser({ username: 'tina', password: 'toast password' });
  const friends = ['fred', 'gail', 'hank'].map((username) => server.control.createUser({ username, displayName: username.toUpperCase() }));
  for (const f of friends) server.control.befriend(me.user.id, f.user.id);
  const host = await new HostProcess().start();
  const peers = [];
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'tina', 'toast password');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await waitFor(() => main.evaluate(() => document.getElementById('home-friend-count').textContent === '· 3 friends'), { what: 'the friends list' });
    const active = await activeXWindow();

    peers.push(await peer(server.chatOrigin, friends[0]));
    const [toast] = await waitFor(async () => {
      const found = await xWindowsByTitle(host.pid, 'Notification');
      return found.length === 1 && found;
    }, { what: 'the toast window' });
    const mappedAt = Date.now();
    assert.deepEqual(geometry(await xwininfo(toast)), {
      x: SCREEN.width - 20 - 224, y: SCREEN.height - 56 - 64, width: 224, height: 64,
    });
    const props = await xprop(toast, '_NET_WM_STATE', '_NET_FRAME_EXTENTS');
    assert.match(props, /_NET_WM_STATE_ABOVE/);
    assert.match(props, /_NET_WM_STATE_SKIP_TASKBAR/);
    const extents = /_NET_FRAME_EXTENTS\(CARDINAL\) = ([\d, ]+)/.exec(props);
    if (extents) assert.equal(extents[1].replace(/\s/g, ''), '0,0,0,0', 'frameless');
    assert.equal(await activeXWindow(), active, 'the focus stays where it was');
    const page = await host.page((url) => url.startsWith('bramlyne://app/toast.html'));
    assert.equal(await page.evaluate(() => document.getElementById('friend-toast-name').textContent), 'FRED');

    await waitFor(async () => (await xWindowsByTitle(host.pid, 'Notification')).length === 0, { timeout: 12000, what: 'the toast closing itself' });
    const shownFor = Date.now() - mappedAt;
    assert.ok(shownFor >= 4500 && shownFor <= 6500, `shown for ${shownFor} ms`);

    // Two friends in one batch: two toasts, the second 72 pixels above the first.
    peers.push(...await Promise.all([peer(server.chatOrigin, friends[1]), peer(server.chatOrigin, friends[2])]));
    const two = await waitFor(async () => {
      const found = await xWindowsByTitle(host.pid, 'Notification');
      return found.length === 2 && found;
    }, { what: 'two toasts' });
    const ys = (await Promise.all(two.map(async (w) => geometry(await xwininfo(w)).y))).sort((a, b) => b - a);
    assert.deepEqual(ys, [SCREEN.height - 56 - 64, SCREEN.height - 56 - 64 - 72]);
    assert.equal(await activeXWindow(), active);
  } finally {
    for (const p of peers) p.close();
    await host.stop();
    await server.close();
  }
});
