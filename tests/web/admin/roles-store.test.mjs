// The roles' and the assignment center's rules in node: labels, the manager's request, the
// previews' colours, bad server input, and the center's reach, locks, edits and requests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PERMISSION_KEYS, permissionLabel, readRoles, rolePayload, rolesUpdate, subscriptionRows,
} from '../../../web/js/native/admin/rolesStore.js';
import {
  channelRows, chooseRole, configFor, findUser, readAssignmentData, saveRequests, setLevel, togglePermission,
} from '../../../web/js/native/admin/assignStore.js';

test('labels, the save request and its defaults', () => {
  assert.equal(PERMISSION_KEYS.length, 40);
  assert.deepEqual(['create_channel_x10', 'view_all_members'].map(permissionLabel), ['Create Channel X10', 'View All Members']);
  const form = { name: '  Helper ', level: '', color: '#112233', autoAssign: true, checked: ['use_voice', 'edit_own_messages', 'nope'] };
  assert.deepEqual(rolePayload(form, null), {
    event: 'create-role', payload: { name: 'Helper', level: 25, color: '#112233', autoAssign: true, permissions: ['edit_own_messages', 'use_voice'] },
  });
  assert.equal(rolePayload({ ...form, level: '150' }, 7).payload.level, 150, 'the field bounds are the server\'s to hold');
  assert.deepEqual(rolePayload({ ...form, level: '12' }, 7).payload.roleId, 7);
  assert.deepEqual(rolePayload({ ...form, name: '   ' }, null), { error: 'Name is required.' });
});

test('tier colours: three digits expanded before the alpha, anything else the fallback', () => {
  const rows = subscriptionRows([
    { name: 'Short', color: '#abc' }, { name: 'Long', color: '#112233' }, { name: 'Alpha', color: '#11223344' },
    { name: 'Bad', color: 'red;background:url(x)' }, { name: 'Off', color: '#fff', active: false }, 'junk',
  ]);
  assert.deepEqual(rows.map((r) => [r.name, r.color, r.glow, r.chip, r.border]), [
    ['Short', '#abc', '#aabbcc66', '#aabbcc22', '#aabbcc44'],
    ['Long', '#112233', '#11223366', '#11223322', '#11223344'],
    ['Alpha', '#aaa', '#aaaaaa66', '#aaaaaa22', '#aaaaaa44'],
    ['Bad', '#aaa', '#aaaaaa66', '#aaaaaa22', '#aaaaaa44'],
  ]);
  assert.deepEqual(subscriptionRows({ user: [] }), []);
});

test('bad server input is read with defaults, never thrown', () => {
  assert.deepEqual(readRoles('x'), []);
  assert.deepEqual(readRoles([null, { name: 'no id' }, { id: 3, color: 'javascript:1', permissions: 'all' }]),
    [{ id: 3, name: '', level: null, color: null, auto_assign: false, permissions: [] }]);
  for (const payload of [null, 'x', {}, { roles: 'no', effectiveLevel: '5', permissions: {} }]) assert.equal(rolesUpdate(payload), null);
  assert.deepEqual(rolesUpdate({ roles: [{ name: 'A' }, 3], effectiveLevel: 40, permissions: ['a', 1] }), { roles: [{ name: 'A' }], effectiveLevel: 40, permissions: ['a'] });
  for (const answer of [null, 'x', { error: 'Nope' }]) assert.ok(readAssignmentData(answer).error);
  const odd = readAssignmentData({ users: [{ id: 1, currentRoles: 'x' }, 'u'], channels: 5, roles: [{ id: 'x' }], userChannelMap: [] });
  assert.deepEqual([odd.users.length, odd.users[0].currentRoles, odd.channels, odd.roles], [1, [], [], []]);
});

// A moderator of level 60 and an administrator over the same server.
const ROLES = [
  { id: 1, name: 'Helper', level: 20, color: '#111111', permissions: ['use_voice', 'kick_user'] },
  { id: 2, name: 'Senior', level: 59, color: '#222222', permissions: ['manage_roles', 'ban_user'] },
  { id: 3, name: 'Boss', level: 80, color: '#333333', permissions: ['manage_server'] },
];
const answer = (fields) => ({
  users: [{ id: 9, username: 'ann', serverLevel: 20, currentRoles: [
    { role_id: 1, name: 'Helper', level: 20, channel_id: 10 }, { role_id: 2, name: 'Senior', level: 59, channel_id: 10 },
  ] }],
  channels: [{ id: 10, name: 'lounge' }, { id: 11, name: 'a', parentId: 10 }, { id: 12, name: 'b', parentId: 10 }, { id: 13, name: 'hall' }],
  roles: ROLES,
  userChannelMap: { 9: [10, 11] },
  callerIsAdmin: false,
  callerLevel: 60,
  callerPerms: ['use_voice', 'kick_user', 'manage_roles'],
  ...fields,
});

test('the center for a moderator and an administrator', () => {
  const mod = readAssignmentData(answer());
  const admin = readAssignmentData(answer({ callerIsAdmin: true, callerLevel: 100, callerPerms: ['*'] }));
  const ann = (d) => findUser(d, 9);
  assert.deepEqual(channelRows(mod, ann(mod)).map((r) => `${r.kind}:${r.name}`), ['top:lounge', 'sub:a']);
  assert.deepEqual(channelRows(admin, ann(admin)).map((r) => `${r.kind}:${r.name}`), ['server:Server-wide', 'top:lounge', 'sub:a', 'sub:b', 'top:hall']);
  const cfg = configFor(mod, ann(mod), '10', new Map());
  assert.deepEqual([cfg.cap, cfg.roles.map((r) => r.name), cfg.current.name, cfg.showSubs], [59, ['Helper', 'Senior'], 'Helper', true]);
  const box = (c, key) => c.boxes.find((b) => b.key === key);
  assert.deepEqual(['use_voice', 'manage_roles', 'ban_user', 'announcement'].map((k) => box(cfg, k).disabled), [false, true, true, true]);
  const acfg = configFor(admin, ann(admin), 'server', new Map());
  assert.deepEqual([acfg.cap, acfg.roles.length, acfg.role, acfg.boxes.every((b) => b.disabled)], [99, 3, null, true], 'no role: every box locked');
  assert.equal(configFor(admin, ann(admin), '10', new Map()).boxes.some((b) => b.disabled), false);
});

test('edits and the requests of Save', () => {
  const d = readAssignmentData(answer({ callerIsAdmin: true, callerLevel: 100, callerPerms: ['*'] }));
  const ann = findUser(d, 9);
  const pending = new Map();
  chooseRole(d, ann, '13', null, pending);
  assert.equal(pending.size, 0, 'no role where none is held leaves nothing pending');
  chooseRole(d, ann, '10', null, pending);
  assert.deepEqual(saveRequests(d, pending).map((r) => [r.event, r.payload.roleId]), [['revoke-role', 1], ['revoke-role', 2]]);
  pending.clear();
  chooseRole(d, ann, '10', 1, pending);
  pending.get('9:10').applyToSubs = true;
  chooseRole(d, ann, '12', 3, pending);
  assert.deepEqual(setLevel(d, ann, '10', 'abc', pending), 1);
  assert.deepEqual(setLevel(d, ann, '10', '400', pending), 99);
  togglePermission(d, ann, '10', 'announcement', true, pending);
  const sent = saveRequests(d, pending).map((r) => [r.event, r.payload.channelId, r.payload.roleId, r.payload.customLevel, r.payload.customPerms]);
  assert.deepEqual(sent, [
    ['assign-role', 10, 1, 99, ['kick_user', 'use_voice', 'announcement']],
    ['assign-role', 12, 3, 80, ['manage_server']],
    ['assign-role', 11, 1, 99, ['kick_user', 'use_voice', 'announcement']],
  ]);
  const fresh = new Map();
  togglePermission(d, ann, '10', 'ban_user', false, fresh);
  assert.deepEqual(saveRequests(d, fresh)[0].payload, { userId: 9, roleId: 1, channelId: 10, customLevel: 20, customPerms: ['kick_user', 'use_voice'] },
    'a box changed with nothing pending assigns the shown role');
});
