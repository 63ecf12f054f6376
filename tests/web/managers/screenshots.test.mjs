// Pictures of the audit log window and of the plans and payments window (plans, GCash) in
// both themes, kept in test-artifacts/managers/.
import { test } from 'node:test';
import { waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
const ago = (s) => new Date(Date.now() - s * 1000).toISOString();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the audit log window`, async () => {
    const control = t.env.control;
    control.clearAuditLogs();
    control.seedAuditLogs([
      { action: 'ban_user', severity: 'critical', actor_name: 'Morgan', target_user_name: 'spammer42', created_at: ago(90), ip_address: '10.0.0.7', metadata: { reason: 'Posting the same link', durationMinutes: 60 } },
      { action: 'assign_role', severity: 'warning', actor_name: 'Morgan', target_user_name: 'Avery', created_at: ago(3600 * 3), metadata: { roleName: 'Moderator', roleLevel: 50 } },
      { action: 'rename_channel', actor_name: 'Blake', target_channel_name: 'night-owls', created_at: ago(86400 + 600) },
      { action: 'login_failed', severity: 'warning', created_at: ago(86400 * 3), ip_address: '192.0.2.10' },
      { action: 'delete_message', actor_name: 'Casey', target_user_name: 'Drew', created_at: ago(86400 * 3 + 60), metadata: { contentPreview: 'A message that broke the rules of the room and was removed by a moderator' } },
    ]);
    const me = control.createUser({ displayName: 'Morgan', isAdmin: true });
    const lobby = await t.open(me, { local: { morva_theme: theme } });
    await waitInPage(lobby.page, () => !!window.bramlyneCore.getSocket()?.connected);
    await lobby.page.click('#home-link-logs');
    const win = await lobby.host.waitForWindow('auditlogs-self');
    await win.loading;
    await win.page.setViewportSize({ width: 900, height: 720 });
    await waitInPage(win.page, () => document.querySelectorAll('.audit-row').length === 5 && document.getElementById('audit-stats-bar').style.display !== 'none');
    await win.page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
    await keepScreenshot(win.page, 'managers', `audit-logs-${theme}`);

    const inDays = (d) => new Date(Date.now() + d * 86400000).toISOString();
    for (const [name, plans] of [
      ['Avery', { user: { tier: 'elite' }, crown: { tier: 'gold', expires_at: inDays(40) } }],
      ['Blake', { user: { tier: 'plus', expires_at: inDays(3) }, room: { tier: 'grand', expires_at: inDays(18) } }],
      ['Casey', { user: { tier: 'basic', expires_at: inDays(-2) } }],
    ]) control.setPlans(control.createUser({ username: `${name.toLowerCase()}-${theme}` }).user.id, plans, { silent: true });
    await lobby.page.click('#home-link-subscriptions');
    const subs = await lobby.host.waitForWindow('subscriptions-self');
    await subs.loading;
    await subs.page.setViewportSize({ width: 760, height: 680 });
    await waitInPage(subs.page, () => [...document.querySelectorAll('#subs-list-user .sa-tier-chip')].some((c) => c.textContent === 'Elite'));
    await subs.page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
    await keepScreenshot(subs.page, 'managers', `subscriptions-${theme}`);
  });
}
