// Pictures of the members list and of the open user menu in both themes, kept in
// test-artifacts/members/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useLobbyEnv } from '../social/support.mjs';
import { waitInPage } from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const artifacts = path.join(root, 'test-artifacts', 'members');
const t = useLobbyEnv();

async function keep(page, name) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, `${name}.png`);
  fs.writeFileSync(file, await page.screenshot({ animations: 'disabled' }));
  assert.ok(fs.statSync(file).size > 2000, `${name} has a picture`);
}

test('the members list and the user menu, both themes', async () => {
  const c = t.env.control;
  const day = 86400000;
  c.createUser({ username: 'avery', displayName: 'Avery', role: { name: 'Moderator', color: '#3498db', level: 50 }, extra: { statusText: 'Reading docs', country: { name: 'Philippines', code: 'PH', flag: '🇵🇭' }, ip: '198.51.100.7', qzBalance: 1250 } });
  c.createUser({ username: 'blake', displayName: 'Blake', extra: { subLabel: 'Gold', subColor: '#f1c40f', createdAt: new Date(Date.now() - day).toISOString() } });
  c.createUser({ username: 'casey', displayName: 'Casey', extra: { banned: true } });
  const drew = c.createUser({ username: 'drew', displayName: 'Drew' });
  c.setMemberRooms(drew.user.id, [{ name: 'lounge' }, { name: 'music' }]);
  for (const theme of ['nord', 'daylight']) {
    const who = c.createUser({ username: `shooter-${theme}`, displayName: 'Morgan', isAdmin: true, extra: { effectiveLevel: 100 } });
    const lobby = await t.open(who, { local: { morva_theme: theme } });
    await waitInPage(lobby.page, () => !!window.bramlyneCore.getSocket()?.connected);
    await lobby.page.click('#home-members-btn');
    const win = await lobby.host.waitForWindow('members-self');
    await win.loading;
    await waitInPage(win.page, () => document.querySelectorAll('#all-members-list .aml-member-row').length >= 4);
    await keep(win.page, `list-${theme}`);
    await lobby.page.evaluate((id) => {
      const probe = document.createElement('div');
      probe.className = 'menu-probe';
      probe.style.cssText = 'position:fixed;left:120px;top:80px;width:1px;height:1px';
      probe.addEventListener('contextmenu', (e) => window.bramlyneCore.seams.call('openUserContextMenu', e, id, null));
      document.body.appendChild(probe);
    }, drew.user.id);
    await lobby.page.click('.menu-probe', { button: 'right', position: { x: 0, y: 0 } });
    await waitInPage(lobby.page, () => document.getElementById('user-context-menu'));
    await lobby.page.hover('.user-ctx-submenu-wrapper[data-sub="admin"] .user-ctx-submenu-trigger');
    await keep(lobby.page, `menu-${theme}`);
    await lobby.close();
  }
});
