// Pictures of the friends panel and of a presence toast in both themes, kept in
// test-artifacts/friends/.
import { test } from 'node:test';
import { until, waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
const keep = (page, name, locator) => keepScreenshot(page, 'friends', name, locator);

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the friends panel and a toast`, async () => {
    const control = t.env.control;
    const me = control.createUser({ displayName: 'Morgan' });
    const names = [['Avery', 'online', 'Reading docs'], ['Blake', 'away', ''], ['Casey', 'dnd', 'In a meeting'], ['Drew', 'online', '']];
    const peers = [];
    for (const [displayName, status, statusText] of names) {
      const f = control.createUser({ displayName });
      control.state.users.get(f.user.id).status = status;
      control.state.users.get(f.user.id).statusText = statusText;
      control.befriend(me.user.id, f.user.id);
      peers.push(f);
    }
    const offline = control.createUser({ displayName: 'Emery' });
    control.befriend(me.user.id, offline.user.id);
    // Online ids come from live sockets: the friends who are "online" connect from the test.
    const { peer } = await import('../harness/devserver.mjs');
    const live = [];
    for (const f of peers.slice(0, 3)) live.push(await peer(t.env.chatOrigin, f));
    t.closers.push(async () => live.forEach((p) => p.close()));
    const lobby = await t.open(me, { local: { morva_theme: theme } });
    await waitInPage(lobby.page, () => document.querySelectorAll('#friends-list-online .friend-item').length >= 4);
    await keep(lobby.page, `panel-${theme}`, '.home-friends-panel');

    const host = lobby.host;
    const toast = await host.open(`toast-1-${theme}`, {
      path: '/toast.html',
      query: { name: 'Avery', initial: 'A', theme, kind: 'online', extra: '2' },
      state: { size: { width: 224, height: 64 } },
    });
    await until(() => toast.page.evaluate(() => document.getElementById('friend-toast-card')?.classList.contains('show')), { what: 'the toast shown' });
    await keep(toast.page, `toast-${theme}`);
  });
}
