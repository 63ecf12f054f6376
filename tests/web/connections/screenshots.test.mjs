// Pictures of My Connections (history, favourites and reports tabs), of the greeter editor
// and of the shortcuts dialog in both themes, kept in test-artifacts/connections/.
import { test } from 'node:test';
import { waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { roundTrip, useLobbyEnv } from '../social/support.mjs';
import { connectionsWindow } from './support.mjs';

const t = useLobbyEnv();

const keep = (page, name, locator) => keepScreenshot(page, 'connections', name, locator);

const ago = (s) => new Date(Date.now() - s * 1000).toISOString();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: My Connections, the greeter editor and the shortcuts`, async () => {
    const control = t.env.control;
    const me = control.createUser({ displayName: 'Morgan' });
    const partners = [['Avery', 120, 3], ['Blake', 3600 * 5, 0], ['Casey', 86400 * 2, 150]];
    partners.forEach(([name, secs, unread], i) => {
      const p = control.createUser({ displayName: name });
      control.addChannel({
        code: `shot-${theme}-dm${i}`, is_dm: true, members: [me.user.id, p.user.id], latestMessageId: 100 - i, latestMessageAt: ago(secs), unreadCount: unread,
        dm_target: { id: p.user.id, username: p.user.username, display_name: name, avatar: '' },
      });
    });
    const room = control.addChannel({ code: `shot-${theme}-room`, name: 'Night Owls', online_user_count: 12, created_by: me.user.id });
    for (const r of [
      { status: 'open', category: 'spam', reason: 'Posted the same link many times', target_channel_name: 'Night Owls', created_at: ago(600) },
      { status: 'resolved', category: 'harassment', reason: 'Rude replies', created_at: ago(86400 * 3), resolution_note: 'Reviewed by the staff: no action.' },
    ]) control.addReportAbout(me.user.id, r);
    const lobby = await t.open(me, { local: { morva_theme: theme } });
    await waitInPage(lobby.page, () => !!window.bramlyneCore.getSocket()?.connected);
    await lobby.page.evaluate((id) => window.bramlyneCore.getSocket().emit('favorite-room', { channelId: id }), room.id);
    await roundTrip(lobby.page);
    const win = await connectionsWindow(lobby);
    await waitInPage(win.page, () => document.querySelectorAll('#connections-history-list .connections-row').length === 3);
    await keep(win.page, `history-${theme}`);
    await win.page.click('.connections-tab[data-tab="favorites"]');
    await waitInPage(win.page, () => document.querySelectorAll('#connections-favorites-list .connections-row').length === 1);
    await keep(win.page, `favorites-${theme}`);
    await win.page.click('.connections-tab[data-tab="reports"]');
    await waitInPage(win.page, () => document.querySelectorAll('.my-report-row').length === 2);
    await keep(win.page, `reports-${theme}`);

    await lobby.page.evaluate((code) => {
      const ch = window.bramlyneCore.findChannel(code);
      ch.greeter_enabled = true;
      ch.greeter_config = JSON.stringify({ segments: [
        { text: 'Welcome, ', color: null }, { text: '{{username}}', color: '#f1c40f', bold: true }, { text: '! Grab a seat.', italic: true },
      ] });
      window.bramlyneCore.seams.call('openGreeterEditor', code);
    }, room.code);
    await keep(lobby.page, `greeter-${theme}`, '.greeter-box');
    await lobby.page.click('[data-greeter-action="cancel"]');
    await lobby.page.evaluate(() => window.bramlyneCore.seams.call('openShortcuts'));
    await keep(lobby.page, `shortcuts-${theme}`, '.room-shortcuts-box');
  });
}
