// The dev server's roles over sockets: who may change roles and how far, the values it
// refuses, assignments by scope with the user's record and "roles-updated", and forged
// requests refused with nothing changed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

let n = 0;
const person = (fields = {}) => {
  n += 1;
  return peerUser({ username: `r${n}`, ...fields });
};
const ADMIN = { isAdmin: true };
const MOD = { permissions: ['manage_roles', 'kick_user', 'ban_user', 'use_voice'], extra: { effectiveLevel: 60 } };
const ask = (p, event, payload) => new Promise((resolve) => p.socket.emit(event, payload, resolve));
const record = (p) => srv.control.state.users.get(p.id);
const role = (fields) => ({ name: 'Helper', level: 20, color: '#336699', autoAssign: false, permissions: ['use_voice'], ...fields });
const roleNamed = (name) => srv.control.roleList().find((r) => r.name === name);
let rooms = 0;
const room = (members, extra = {}) => {
  rooms += 1;
  const list = members ? { members: members.map((p) => p.id) } : {};
  return srv.control.addChannel({ code: `rroom${rooms}`, name: `Room ${rooms}`, ...list, ...extra });
};

describe('role manager requests', () => {
  test('each caller may create roles only within their reach', async () => {
    const admin = await person(ADMIN);
    const mod = await person(MOD);
    const dev = await person({ isDev: true });
    const member = await person();
    const cases = [
      [admin, role({ name: 'Top', level: 99, permissions: ['manage_server'] }), null],
      [mod, role({ name: 'Below', level: 59 }), null],
      [mod, role({ name: 'Equal', level: 60 }), /below your own level/],
      [mod, role({ name: 'Restricted', level: 10, permissions: ['manage_roles'] }), /restricted/],
      [dev, role({ name: 'Dev' }), /permission/],
      [member, role({ name: 'Forged' }), /permission/],
    ];
    for (const [who, payload, refused] of cases) {
      const before = srv.control.roleList().length;
      const answer = await ask(who, 'create-role', payload);
      if (refused) {
        assert.match(answer.error, refused, payload.name);
        assert.equal(srv.control.roleList().length, before, payload.name);
      } else {
        assert.equal(answer.success, true, payload.name);
        assert.equal(roleNamed(payload.name).level, payload.level);
      }
    }
    assert.ok(Array.isArray((await ask(dev, 'get-roles', {})).roles), 'developers read the roles');
    assert.match((await ask(member, 'get-roles', {})).error, /permission/);
  });

  test('values the editor leaves unchecked are refused', async () => {
    const admin = await person(ADMIN);
    const cases = [
      [{ level: 0 }, /Level/], [{ level: 100 }, /Level/], [{ level: '25' }, /Level/], [{ level: 2.5 }, /Level/],
      [{ color: 'red' }, /Color/], [{ color: '#abcd' }, /Color/], [{ color: 'url(x)' }, /Color/],
      [{ name: '   ' }, /Name is required/], [{ name: 'x'.repeat(31) }, /30 characters/],
      [{ permissions: 'use_voice' }, /list/], [{ permissions: ['use_voice', 'fly'] }, /Unknown permission/],
      [{ autoAssign: 'yes' }, /Invalid/],
    ];
    const before = JSON.stringify(srv.control.roleList());
    for (const [fields, refused] of cases) {
      assert.match((await ask(admin, 'create-role', role({ name: 'Odd', ...fields }))).error, refused, JSON.stringify(fields));
    }
    assert.equal(JSON.stringify(srv.control.roleList()), before);
    assert.equal((await ask(admin, 'create-role', role({ name: 'Short colour', color: '#abc' }))).success, true);
    assert.match((await ask(admin, 'create-role', role({ name: 'short COLOUR' }))).error, /already exists/);
  });

  test('editing and deleting stay below the caller; reset is for administrators and tells holders', async () => {
    const admin = await person(ADMIN);
    const mod = await person(MOD);
    const holder = await person();
    await ask(admin, 'create-role', role({ name: 'Lofty', level: 80 }));
    await ask(admin, 'create-role', role({ name: 'Lowly', level: 10 }));
    const lofty = roleNamed('Lofty');
    const lowly = roleNamed('Lowly');
    assert.match((await ask(mod, 'update-role', { ...role({ name: 'Lofty', level: 5 }), roleId: lofty.id })).error, /below your own level/);
    assert.match((await ask(mod, 'delete-role', { roleId: lofty.id })).error, /below your own level/);
    assert.equal(roleNamed('Lofty').level, 80);
    srv.control.assignRole(holder.id, lowly.id);
    await holder.next('roles-updated');
    assert.equal((await ask(mod, 'update-role', { ...role({ name: 'Lowlier', level: 12 }), roleId: lowly.id })).success, true);
    const updated = await holder.next('roles-updated', (p) => p.roles.some((r) => r.name === 'Lowlier'));
    assert.equal(updated.effectiveLevel, 10, 'the assignment keeps its own level');
    assert.match((await ask(mod, 'reset-roles-to-default', {})).error, /administrators/);
    assert.equal((await ask(admin, 'reset-roles-to-default', {})).success, true);
    assert.deepEqual(srv.control.roleList().map((r) => r.name), ['Member', 'Tanod', 'Kagawad', 'Moderator']);
    const reset = await holder.next('roles-updated', (p) => p.roles.length === 0);
    assert.deepEqual([reset.roles, record(holder).roles], [[], []]);
  });
});

describe('assignments', () => {
  test('the data lists only users the caller outranks and shares a channel with', async () => {
    const admin = await person(ADMIN);
    const mod = await person(MOD);
    const near = await person({ role: { name: 'Low', level: 20, color: '#111111' }, extra: { effectiveLevel: 20 } });
    const high = await person({ role: { name: 'High', level: 70, color: '#222222' }, extra: { effectiveLevel: 70 } });
    const far = await person();
    const top = room([mod, near, high]);
    const sub = room(null, { parentId: top.id });
    room([far]);
    const data = await ask(mod, 'get-role-assignment-data', { channelId: null });
    assert.deepEqual(data.users.map((u) => u.id), [near.id]);
    assert.deepEqual(data.userChannelMap[near.id], [top.id, sub.id], 'a sub-channel without its own list shares its parent');
    assert.deepEqual([data.callerIsAdmin, data.callerLevel], [false, 60]);
    assert.equal(data.channels.find((c) => c.id === sub.id).parentId, top.id);
    const all = await ask(admin, 'get-role-assignment-data', { channelId: null });
    for (const p of [mod, near, high, far]) assert.ok(all.users.some((u) => u.id === p.id));
    assert.ok(!all.users.some((u) => u.id === admin.id), 'never oneself');
    assert.match((await ask(far, 'get-role-assignment-data', { channelId: null })).error, /permission/);
  });

  test('an assignment rewrites the record and tells the user; forged grants change nothing', async () => {
    const mod = await person(MOD);
    const target = await person();
    const stranger = await person();
    const lounge = room([mod, target]);
    room([stranger]);
    const [tanod] = [roleNamed('Tanod')];
    const kagawad = roleNamed('Kagawad');
    const mkRole = async (name, permissions) => {
      await ask(await person(ADMIN), 'create-role', role({ name, level: 40, permissions }));
      return roleNamed(name);
    };
    const withUnheld = await mkRole('Pinner', ['pin_message']);
    const grant = (fields) => ({ userId: target.id, roleId: tanod.id, channelId: lounge.id, customLevel: 30, customPerms: ['kick_user'], ...fields });
    const forged = [
      [grant({ userId: stranger.id }), /below your rank/],
      [grant({ userId: mod.id }), /own roles/],
      [grant({ channelId: null }), /server-wide/],
      [grant({ customLevel: 60 }), /1 to 59/],
      [grant({ customLevel: 0 }), /1 to 59/],
      [grant({ customPerms: ['manage_roles'] }), /restricted/],
      [grant({ customPerms: ['announcement'] }), /you hold/],
      [grant({ roleId: withUnheld.id, customPerms: null }), /you hold/],
      [grant({ roleId: roleNamed('Moderator').id }), /below your own level/],
      [grant({ channelId: 99999 }), /Channel not found/],
    ];
    for (const [payload, refused] of forged) assert.match((await ask(mod, 'assign-role', payload)).error, refused, JSON.stringify(payload));
    await target.roundTrip();
    assert.deepEqual([srv.control.roleAssignments(target.id), target.got('roles-updated')], [[], []]);

    assert.equal((await ask(mod, 'assign-role', grant())).success, true);
    assert.deepEqual(srv.control.roleAssignments(target.id), [{ userId: target.id, roleId: tanod.id, channelId: lounge.id, level: 30, permissions: ['kick_user'] }]);
    const admin = await person(ADMIN);
    assert.equal((await ask(admin, 'assign-role', { userId: target.id, roleId: kagawad.id, channelId: null, customLevel: 55, customPerms: null })).success, true);
    const told = await target.next('roles-updated', (p) => p.effectiveLevel === 55);
    assert.deepEqual(told.roles.map((r) => [r.name, r.level, r.color]), [['Kagawad', 55, '#faa61a']]);
    assert.ok(told.permissions.includes('ban_user'));
    assert.deepEqual([record(target).effectiveLevel, record(target).role.name], [55, 'Kagawad']);
    // Now above the moderator's reach: level 55 is still below 60, so the moderator may revoke.
    assert.match((await ask(mod, 'revoke-role', { userId: target.id, roleId: kagawad.id, channelId: null })).error, /server-wide/);
    assert.equal((await ask(mod, 'revoke-role', { userId: target.id, roleId: tanod.id, channelId: lounge.id })).success, true);
    assert.match((await ask(mod, 'revoke-role', { userId: target.id, roleId: tanod.id, channelId: lounge.id })).error, /not assigned/);
  });

  test('GET /api/admin/roles asks for a session and the right', async () => {
    const admin = srv.control.createUser({ isAdmin: true });
    const member = srv.control.createUser({});
    const get = (token) => fetch(`${srv.chatOrigin}/api/admin/roles`, { headers: token ? { Authorization: `Bearer ${token}` } : {} });
    assert.equal((await get(null)).status, 401);
    assert.equal((await get(member.token)).status, 403);
    const res = await get(admin.token);
    assert.equal(res.status, 200);
    assert.ok((await res.json()).roles.some((r) => r.name === 'Member'));
  });
});
