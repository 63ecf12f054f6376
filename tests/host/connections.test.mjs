// My Connections on the real host under openbox: the lobby opens it as its own window titled
// "My Connections", whose minimise button minimises and whose close button closes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, TEST_LIMIT, waitFor, xWindowsByTitle } from './harness.mjs';
import { windowState } from './desktop.mjs';
import { xWindow } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

test('the connections pop-out minimises and closes by its own buttons', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const me = server.control.createUser({ username: 'connie', password: 'connections pw' });
  const pal = server.control.createUser({ username: 'pal', displayName: 'Pal' });
  server.control.addChannel({
    code: 'dm-connie-pal', is_dm: true, members: [me.user.id, pal.user.id], latestMessageId: 3,
    dm_target: { id: pal.user.id, username: 'pal', display_name: 'Pal', avatar: '' },
  });
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'connie', 'connections pw');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await main.evaluate(() => document.getElementById('home-open-connections-btn').click());
    const win = await xWindow(host, 'My Connections');
    // The pop-out's page is looked up on each try: its first document may give way to the next.
    const popout = () => host.page((url) => url.includes('popout=connections'));
    await waitFor(async () => (await popout()).evaluate(() => document.querySelectorAll('#connections-history-list .connections-row').length === 1),
      { what: 'the history row' });
    const page = await popout();
    assert.equal(await page.evaluate(() => document.querySelector('.connections-row-name').textContent), 'Pal');
    await waitFor(async () => (await windowState(win)).mapped, { what: 'mapped' });

    await page.evaluate(() => document.getElementById('connections-modal-min').click());
    await waitFor(async () => (await windowState(win)).minimized, { what: 'minimised' });
    // Clicked after the call returns: the window may be gone before an answer could come back.
    await page.evaluate(() => {
      setTimeout(() => document.getElementById('connections-modal-close').click(), 0);
    });
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'My Connections')).length === 0, { what: 'closed' });
    assert.equal(await inLobby(main), true, 'the main window stays');
  } finally {
    await host.stop();
    await server.close();
  }
});
