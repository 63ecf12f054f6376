// The role manager from the settings section and "roles-updated", as an administrator meets
// them: the list and its texts (escaped, a bad colour shown grey), the form's defaults and
// failures, create, edit and delete, the section's previews, and the record rewritten.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { clearNotices, notices, openAdminSettings, waitNotice, waitShown } from './support.mjs';

let env;
let admin;
before(async () => {
  env = await startEnv();
  admin = await openAdminSettings(env, { fields: { username: 'rolechief', isAdmin: true } });
});
after(() => env?.close());

const page = () => admin.page;
const roleNamed = (name) => env.control.roleList().find((r) => r.name === name);
const listRows = () => page().evaluate(() => [...document.querySelectorAll('#role-list .role-list-row')].map((r) => ({
  text: r.textContent, active: r.classList.contains('active'), dot: getComputedStyle(r.querySelector('.role-dot')).backgroundColor,
})));
const form = () => page().evaluate(() => ({
  shown: document.getElementById('role-form-col').style.display !== 'none',
  name: document.getElementById('role-name-input').value,
  level: document.getElementById('role-level-input').value,
  color: document.getElementById('role-color-input').value,
  auto: document.getElementById('role-autoassign-input').checked,
  checked: [...document.querySelectorAll('#role-permissions-grid input:checked')].map((b) => b.value),
  boxes: document.querySelectorAll('#role-permissions-grid input').length,
  deleteShown: document.getElementById('role-delete-btn').style.display !== 'none',
  status: document.getElementById('role-form-status').textContent,
}));
const listShows = (text) => waitInPage(page(), (t) => document.getElementById('role-list').textContent.includes(t), text);
async function openManager() {
  await page().click('#open-role-editor-btn');
  await waitShown(page(), 'role-modal');
  await waitInPage(page(), () => document.querySelector('#role-list .role-list-row, #role-list .role-list-empty:not(:empty)')
    && !document.getElementById('role-list').textContent.includes('Loading'));
}
async function confirmDialog() {
  await waitShown(page(), 'native-dialog');
  const text = await page().evaluate(() => [document.getElementById('native-dialog-title').textContent, document.getElementById('native-dialog-text').textContent]);
  await page().click('#native-dialog-ok');
  return text;
}

describe('role manager', () => {
  test('the list: server order, levels, escaped names, a bad colour grey; the section preview', async () => {
    env.control.setRoles([
      { id: 1, name: 'Member', level: 1, color: '#99aab5', permissions: ['use_voice'] },
      { id: 2, name: '<b>Bold</b>', level: 40, color: 'red', permissions: [] },
      { id: 3, name: 'Tiny', level: 5, color: '#0f0', permissions: [] },
    ]);
    await page().evaluate(() => window.bramlyneFeatures.admin.renderRolesPreview());
    await waitInPage(page(), () => document.getElementById('roles-list-preview').textContent.includes('Tiny'));
    const badges = await page().evaluate(() => [...document.querySelectorAll('#roles-list-preview .aml-role-badge')].map((b) => [b.textContent, getComputedStyle(b).color]));
    assert.deepEqual(badges, [['Member', 'rgb(153, 170, 181)'], ['<b>Bold</b>', 'rgb(136, 136, 136)'], ['Tiny', 'rgb(0, 255, 0)']]);
    await openManager();
    assert.deepEqual((await listRows()).map((r) => [r.text, r.dot]), [
      ['Memberlv.1', 'rgb(153, 170, 181)'], ['<b>Bold</b>lv.40', 'rgb(136, 136, 136)'], ['Tinylv.5', 'rgb(0, 255, 0)'],
    ]);
    assert.equal((await form()).shown, false);
    await page().click('#role-list .role-list-row:nth-child(3)');
    const f = await form();
    assert.deepEqual([f.shown, f.name, f.level, f.color, f.deleteShown, f.boxes], [true, 'Tiny', '5', '#00ff00', true, 40]);
    assert.deepEqual((await listRows()).map((r) => r.active), [false, false, true]);
    await page().click('#close-role-modal-btn');
  });

  test('create, edit and delete, with the server\'s refusals in the status line', async () => {
    env.control.setRoles([{ id: 1, name: 'Member', level: 1, color: '#99aab5', permissions: ['use_voice'] }]);
    await clearNotices(page());
    await openManager();
    await page().click('#create-role-btn');
    let f = await form();
    assert.deepEqual([f.name, f.level, f.color, f.auto, f.checked, f.deleteShown], ['New Role', '25', '#7c9dff', false, [], false]);
    await page().fill('#role-name-input', '   ');
    await page().click('#role-save-btn');
    assert.equal((await form()).status, 'Name is required.');

    await page().fill('#role-name-input', ' Helper ');
    await page().fill('#role-level-input', '');
    await page().check('#role-autoassign-input');
    await page().check('#role-permissions-grid input[value="use_voice"]');
    await page().check('#role-permissions-grid input[value="edit_own_messages"]');
    await page().click('#role-save-btn');
    await waitNotice(page(), 'Role saved.');
    await listShows('Helperlv.25');
    const made = roleNamed('Helper');
    assert.deepEqual([made.level, made.color, made.auto_assign, made.permissions], [25, '#7c9dff', true, ['edit_own_messages', 'use_voice']]);
    await waitInPage(page(), () => document.getElementById('roles-list-preview').textContent.includes('Helper'));

    // The level field's bounds are the server's to hold: a level above 99 is refused there.
    await page().click('#role-list .role-list-row:nth-child(2)');
    await page().fill('#role-level-input', '150');
    await page().click('#role-save-btn');
    await waitInPage(page(), () => document.getElementById('role-form-status').textContent !== '');
    assert.match((await form()).status, /Level must be/);
    assert.equal(roleNamed('Helper').level, 25);
    await page().fill('#role-level-input', '30');
    await page().fill('#role-name-input', 'Helper & Co');
    await page().click('#role-save-btn');
    await listShows('Helper & Colv.30');

    await page().click('#role-list .role-list-row:nth-child(2)');
    await page().click('#role-delete-btn');
    assert.deepEqual(await confirmDialog(), ['Delete Role', 'Delete this role? This cannot be undone.']);
    await waitNotice(page(), 'Role deleted.');
    await waitInPage(page(), () => !document.getElementById('role-list').textContent.includes('Helper'));
    assert.deepEqual([(await form()).shown, roleNamed('Helper & Co')], [false, undefined]);
    // A click on the backdrop closes the window.
    await page().evaluate(() => document.getElementById('role-modal').click());
    await waitInPage(page(), () => document.getElementById('role-modal').style.display === 'none');
  });

  test('reset to default asks first; a refusal is an error notice', async () => {
    env.control.setRoles([{ id: 1, name: 'Custom', level: 3, color: '#123456', permissions: [] }]);
    await clearNotices(page());
    await page().click('#reset-roles-btn');
    assert.deepEqual(await confirmDialog(), ['Reset Roles to Default', 'This replaces all custom roles with deployment defaults. Continue?']);
    await waitNotice(page(), 'Roles reset to default.');
    await waitInPage(page(), () => document.getElementById('roles-list-preview').textContent.includes('Kagawad'));
    assert.ok(!env.control.roleList().some((r) => r.name === 'Custom'));
    // The right taken away meanwhile: the server refuses, the page says so.
    const rec = env.control.state.users.get(admin.user.id);
    rec.isAdmin = false;
    try {
      await page().click('#reset-roles-btn');
      await confirmDialog();
      await waitNotice(page(), 'Only administrators can reset roles.');
    } finally {
      rec.isAdmin = true;
    }
    assert.equal((await notices(page())).find((n) => n.message === 'Only administrators can reset roles.').kind, 'error');
  });
});

describe('roles-updated', () => {
  test('a new assignment rewrites the signed-in record, stored too, and asks for the reports count', async () => {
    env.control.setRoles([{ id: 7, name: 'Watcher', level: 45, color: '#abcdef', permissions: ['view_all_members'] }]);
    const since = env.control.log.lastSeq();
    env.control.assignRole(admin.user.id, 7);
    await waitInPage(page(), () => window.bramlyneCore.getCurrentUser().effectiveLevel === 45);
    const stored = await page().evaluate(() => JSON.parse(sessionStorage.getItem('morva_user')));
    assert.deepEqual([stored.effectiveLevel, stored.roles.map((r) => r.name), stored.permissions], [45, ['Watcher'], ['view_all_members']]);
    await env.control.log.waitFor((e) => e.seq > since && e.kind === 'event' && e.event === 'get-reports-count' && e.userId === admin.user.id);
    // Nonsense is ignored: the record stays.
    env.control.emitToUser(admin.user.id, 'roles-updated', { roles: 'all', effectiveLevel: '99', permissions: null });
    env.control.emitToUser(admin.user.id, 'roles-updated', 'x');
    await page().evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal(await page().evaluate(() => window.bramlyneCore.getCurrentUser().effectiveLevel), 45);
  });
});
