// The role assignment center as a level-60 "manage_roles" moderator and an administrator meet
// it: opened from the members list's "Assign Role", the moderator's cap and locked boxes, the
// administrator's server-wide row, sub-channel expansion, one revoke per held role, a target
// out of reach, what follows Save (a refusal included), and forged requests refused.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useLobbyEnv } from '../social/support.mjs';
import { waitInPage } from '../harness/env.mjs';
import { recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { clickAction, openList } from '../members/support.mjs';

const t = useLobbyEnv();
const control = () => t.env.control;
const TANOD_PERMS = ['edit_own_messages', 'delete_own_messages', 'upload_files', 'use_voice', 'view_history', 'delete_message', 'pin_message', 'kick_user', 'mute_user', 'set_channel_topic'];
const MOD = { permissions: ['manage_roles', ...TANOD_PERMS], extra: { effectiveLevel: 60 } };
const roleId = (name) => control().roleList().find((r) => r.name === name).id;
let n = 0;
const unique = (name) => {
  n += 1;
  return `${name}${n}`;
};

// A lounge with two sub-channels (sharing its members) and a hall the moderator is not in.
function rooms(members, outsiders = []) {
  const tag = unique('');
  const lounge = control().addChannel({ code: `lounge${tag}`, name: `Lounge ${tag}`, members });
  const subA = control().addChannel({ code: `loungea${tag}`, name: `Lounge ${tag} A`, parentId: lounge.id });
  const subB = control().addChannel({ code: `loungeb${tag}`, name: `Lounge ${tag} B`, parentId: lounge.id });
  const hall = control().addChannel({ code: `hall${tag}`, name: `Hall ${tag}`, members: outsiders });
  return { lounge, subA, subB, hall };
}

const center = (page) => page.evaluate(() => {
  const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim());
  const dd = document.getElementById('rac-role-dropdown');
  const level = document.getElementById('rac-level-input');
  return {
    shown: document.getElementById('role-assign-center-modal').style.display !== 'none',
    users: texts('#rac-user-list .rac-user-name'),
    selectedUser: texts('#rac-user-list .rac-user-row.selected .rac-user-name')[0] ?? null,
    userPane: document.getElementById('rac-user-list').textContent.trim(),
    channels: [...document.querySelectorAll('#rac-channel-list .rac-channel-row')].map((r) => `${r.querySelector('.rac-channel-icon').textContent}${r.querySelector('.rac-channel-name').textContent}|${r.querySelector('.rac-chip')?.textContent ?? ''}`),
    config: document.getElementById('rac-config-body').textContent,
    options: dd ? [...dd.options].map((o) => o.textContent) : null,
    level: level ? { value: level.value, max: level.max } : null,
    disabled: [...document.querySelectorAll('#rac-config-body .rac-perms-grid input:disabled')].map((b) => b.value),
    checked: [...document.querySelectorAll('#rac-config-body .rac-perms-grid input:checked')].map((b) => b.value),
    save: document.getElementById('rac-save-btn').disabled ? 'off' : 'on',
    manage: document.getElementById('rac-manage-roles-btn').style.display !== 'none',
    subs: !!document.getElementById('rac-apply-subs'),
  };
});
const loaded = (page) => waitInPage(page, () => !document.getElementById('rac-user-list').textContent.includes('Loading'));
const pickScope = (page, name) => page.evaluate((nm) => [...document.querySelectorAll('#rac-channel-list .rac-channel-row')]
  .find((r) => r.querySelector('.rac-channel-name').textContent === nm).click(), name);
const pickUser = (page, name) => page.evaluate((nm) => [...document.querySelectorAll('#rac-user-list .rac-user-row')]
  .find((r) => r.querySelector('.rac-user-name').textContent === nm).click(), name);
const choose = (page, id) => page.selectOption('#rac-role-dropdown', id === null ? '' : String(id));
const sentSince = (since, event) => control().log.since(since).filter((e) => e.kind === 'event' && e.event === event).map((e) => e.payload);

async function openFor(page, userId) {
  await page.evaluate((id) => window.bramlyneFeatures.admin.openRoleAssignCenter(id ?? undefined), userId ?? null);
  await loaded(page);
}

describe('moderator', () => {
  test('from "Assign Role": the cap, the locks, the channels shared; Save closes and reloads the members list', async () => {
    const mod = await t.lobbyFor({ username: unique('mod'), ...MOD });
    const ann = control().createUser({ username: unique('ann'), displayName: '<i>Ann</i>' });
    const { lounge, subA, subB } = rooms([mod.id, ann.user.id]);
    await recordNoticesNow(mod.page);
    await openList(mod.page);
    await clickAction(mod.page, ann.user.id, 'role');
    await loaded(mod.page);
    let c = await center(mod.page);
    assert.deepEqual([c.shown, c.users, c.selectedUser, c.manage, c.save], [true, ['<i>Ann</i>'], '<i>Ann</i>', true, 'off']);
    assert.deepEqual(c.channels, [`#${lounge.name}|`, `└${subA.name}|`, `└${subB.name}|`], 'no server-wide row, sub-channels under their parent');
    assert.match(c.config, /← Select a channel/);
    await pickScope(mod.page, lounge.name);
    c = await center(mod.page);
    assert.match(c.config, /No role assigned/);
    assert.deepEqual(c.options, ['-- No Role --', '● Member — Lv.1', '● Tanod — Lv.30', '● Kagawad — Lv.50']);
    assert.equal(c.disabled.length, 40, 'no role chosen: every box locked');

    await choose(mod.page, roleId('Tanod'));
    c = await center(mod.page);
    assert.deepEqual([c.level, c.subs, c.save], [{ value: '30', max: '59' }, true, 'on']);
    assert.match(c.config, /Level \(max 59\)/);
    assert.match(c.config, /Modified/);
    for (const locked of ['manage_roles', 'transfer_admin', 'ban_user', 'announcement']) assert.ok(c.disabled.includes(locked), locked);
    assert.ok(!c.disabled.includes('kick_user'));
    assert.equal(c.channels[0], `#${lounge.name}|Tanod ✎`);
    await mod.page.fill('#rac-level-input', '75');
    await mod.page.dispatchEvent('#rac-level-input', 'change');
    assert.equal((await center(mod.page)).level.value, '59');

    const since = control().log.lastSeq();
    await mod.page.click('#rac-save-btn');
    await waitInPage(mod.page, () => document.getElementById('role-assign-center-modal').style.display === 'none');
    assert.deepEqual(control().roleAssignments(ann.user.id).map((a) => [a.roleId, a.channelId, a.level]), [[roleId('Tanod'), lounge.id, 59]]);
    assert.deepEqual(sentSince(since, 'assign-role').map((p) => p.channelId), [lounge.id], 'the unticked sub-channel switch sends one');
    await control().log.waitFor((e) => e.seq > since && e.kind === 'event' && e.event === 'get-all-members' && e.userId === mod.id);
  });

  test('a target out of reach, a refused save, and forged requests change nothing', async () => {
    const mod = await t.lobbyFor({ username: unique('mod'), ...MOD });
    const boss = control().createUser({ username: unique('boss'), isAdmin: true });
    const bea = control().createUser({ username: unique('bea') });
    const { lounge } = rooms([mod.id, boss.user.id, bea.user.id]);
    await recordNoticesNow(mod.page);
    await openFor(mod.page, boss.user.id);
    await waitNotice(mod.page, 'You can only manage roles for users below your rank that you share a channel with.');
    let c = await center(mod.page);
    assert.deepEqual([c.users.includes(bea.user.displayName), c.selectedUser], [true, null]);

    await pickUser(mod.page, bea.user.displayName);
    await pickScope(mod.page, lounge.name);
    await choose(mod.page, roleId('Member'));
    // The moderator leaves the lounge before saving: the server refuses, the window stays.
    lounge.members = lounge.members.filter((id) => id !== mod.id);
    await mod.page.click('#rac-save-btn');
    await waitNotice(mod.page, 'You can only manage roles for users below your rank that you share a channel with.');
    await waitInPage(mod.page, () => document.getElementById('rac-user-list').textContent.includes('No users you can manage.'));
    c = await center(mod.page);
    assert.deepEqual([c.shown, c.save], [true, 'off']);
    assert.deepEqual(control().roleAssignments(bea.user.id), []);

    lounge.members.push(mod.id);
    const forged = await mod.page.evaluate(([boss, bea, lounge]) => Promise.all([
      { userId: boss, roleId: 1, channelId: lounge, customLevel: 1, customPerms: null },
      { userId: bea, roleId: 1, channelId: lounge, customLevel: 1, customPerms: ['manage_server'] },
      { userId: bea, roleId: 1, channelId: null, customLevel: 1, customPerms: null },
    ].map((p) => new Promise((r) => window.bramlyneCore.getSocket().emit('assign-role', p, r)))), [boss.user.id, bea.user.id, lounge.id]);
    assert.deepEqual(forged.map((a) => typeof a.error), ['string', 'string', 'string']);
    assert.deepEqual([control().roleAssignments(bea.user.id), control().roleAssignments(boss.user.id)], [[], []]);

    // "Manage Roles" opens the role manager for a "manage_roles" holder too: the server lets
    // them change roles below their level.
    await mod.page.click('#rac-manage-roles-btn');
    await waitInPage(mod.page, () => document.getElementById('role-modal').style.display !== 'none'
      && document.getElementById('role-assign-center-modal').style.display === 'none'
      && document.querySelectorAll('#role-list .role-list-row').length > 0);
    await mod.page.click('#close-role-modal-btn');
  });

  test('a member without the right gets the server\'s refusal in the users pane', async () => {
    const member = await t.lobbyFor({ username: unique('plain') });
    await openFor(member.page);
    assert.equal((await center(member.page)).userPane, 'You do not have permission to manage roles.');
  });
});

describe('administrator', () => {
  test('server-wide, sub-channel expansion beside a sub-channel\'s own change, one revoke per held role, the search', async () => {
    const admin = await t.lobbyFor({ username: unique('chief'), isAdmin: true });
    const ann = control().createUser({ username: unique('ann'), displayName: 'Annika' });
    const { lounge, subA, subB, hall } = rooms([ann.user.id]);
    control().assignRole(ann.user.id, roleId('Tanod'), hall.id);
    control().assignRole(ann.user.id, roleId('Member'), hall.id);
    await openFor(admin.page);
    await admin.page.fill('#rac-user-search', 'annik');
    await admin.page.dispatchEvent('#rac-user-search', 'input');
    assert.deepEqual((await center(admin.page)).users, ['Annika']);
    await pickUser(admin.page, 'Annika');
    let c = await center(admin.page);
    assert.deepEqual(c.channels.slice(0, 1), ['🌐Server-wide|']);
    assert.ok(c.channels.includes(`#${hall.name}|Tanod, Member`), JSON.stringify(c.channels));

    await pickScope(admin.page, subB.name);
    await choose(admin.page, roleId('Member'));
    await pickScope(admin.page, lounge.name);
    await choose(admin.page, roleId('Moderator'));
    c = await center(admin.page);
    assert.deepEqual([c.level, c.disabled], [{ value: '70', max: '99' }, []]);
    await admin.page.check('#rac-apply-subs');
    await pickScope(admin.page, hall.name);
    await choose(admin.page, null);
    assert.ok((await center(admin.page)).channels.includes(`#${hall.name}|revoked`));

    const since = control().log.lastSeq();
    await admin.page.click('#rac-save-btn');
    await waitInPage(admin.page, () => document.getElementById('role-assign-center-modal').style.display === 'none');
    const assigned = sentSince(since, 'assign-role').map((p) => [p.channelId, p.roleId]).sort((a, b) => a[0] - b[0]);
    assert.deepEqual(assigned, [[lounge.id, roleId('Moderator')], [subA.id, roleId('Moderator')], [subB.id, roleId('Member')]].sort((a, b) => a[0] - b[0]));
    assert.deepEqual(sentSince(since, 'revoke-role').map((p) => p.roleId).sort(), [roleId('Tanod'), roleId('Member')].sort());
    assert.ok(!control().roleAssignments(ann.user.id).some((a) => a.channelId === hall.id));
  });
});
