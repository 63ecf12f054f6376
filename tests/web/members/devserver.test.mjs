// The dev server's member tools over sockets: who sees what of the members list, each
// moderation action for those allowed, forged requests refused with nothing changed, blocks
// and ignores, reports and private rooms.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { connectPeer, peerUser, srv, useDevServer } from '../harness/devserver.mjs';
import { normalizeMember, rowActions } from '../../../web/js/native/members/membersStore.js';

useDevServer();

let n = 0;
async function user(fields = {}) {
  n += 1;
  const p = await peerUser({ username: `m${n}`, ...fields });
  return Object.assign(p, { record: srv.control.state.users.get(p.who.user.id) });
}
const ask = (p, event, payload) => new Promise((resolve) => p.socket.emit(event, payload, resolve));
const errorsOf = (p) => p.got('error-msg');
const lastError = async (p, before) => {
  await p.roundTrip();
  return errorsOf(p).slice(before);
};
const ADMIN = { isAdmin: true, extra: { effectiveLevel: 100 } };
const level = (l, extra = {}) => ({ role: { name: `L${l}`, color: '#123456', level: l }, extra: { effectiveLevel: l, ...extra } });

describe('members list', () => {
  test('administrators see addresses and balances; others only public fields; members without the right get an error', async () => {
    const admin = await user(ADMIN);
    const mod = await user(level(30));
    const plain = await user();
    const target = srv.control.createUser({ username: 'located', extra: { ip: '203.0.113.5', mac: 'aa:bb', country: { code: 'PH', name: 'Philippines' }, qzBalance: 40 } });
    const all = await ask(admin, 'get-all-members', {});
    assert.equal(all.total, all.members.length);
    assert.deepEqual(all.callerPerms, { isAdmin: true, canChangePassword: true, canPromote: true, canKick: true, canBan: true });
    const rec = all.members.find((m) => m.id === target.user.id);
    assert.deepEqual([rec.ip, rec.mac, rec.country.code, rec.qzBalance, rec.online], ['203.0.113.5', 'aa:bb', 'PH', 40, false]);
    assert.equal(all.members.find((m) => m.id === admin.id).online, true);
    const seen = await ask(mod, 'get-all-members', {});
    assert.deepEqual(seen.callerPerms, { isAdmin: false, canChangePassword: false, canPromote: false, canKick: false, canBan: false });
    const pub = seen.members.find((m) => m.id === target.user.id);
    for (const key of ['ip', 'mac', 'country', 'qzBalance']) assert.equal(key in pub, false, key);
    assert.match((await ask(plain, 'get-all-members', {})).error, /permission/);
  });

  test('live rooms stream to watchers until they unwatch', async () => {
    const admin = await user(ADMIN);
    const other = await user();
    admin.emit('watch-member-rooms');
    await admin.roundTrip();
    srv.control.setMemberRooms(other.id, [{ name: 'lounge' }]);
    assert.deepEqual(await admin.next('member-rooms-changed'), { userId: other.id, rooms: [{ name: 'lounge' }] });
    admin.emit('unwatch-member-rooms');
    await admin.roundTrip();
    srv.control.setMemberRooms(other.id, []);
    await admin.roundTrip();
    assert.equal(admin.got('member-rooms-changed').length, 1);
  });
});

describe('moderation actions', () => {
  test('a ban disconnects, refuses sign-in and the socket; unban and delete', async () => {
    const admin = await user(ADMIN);
    const victim = await user({ username: 'victim1' });
    const gone = new Promise((resolve) => victim.socket.once('disconnect', resolve));
    admin.emit('ban-user', { userId: victim.id, reason: 'spam', scrubMessages: false });
    assert.equal(await admin.next('error-msg', (t) => t.startsWith('Banned')), 'Banned victim1');
    await gone;
    assert.equal(victim.record.banned, true);
    const login = await fetch(`${srv.chatOrigin}/api/auth/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'victim1', password: 'password123' }),
    });
    assert.equal(login.status, 403);
    admin.emit('unban-user', { userId: victim.id });
    await admin.next('error-msg', (t) => t === 'Unbanned victim1');
    assert.equal(victim.record.banned, false);
    admin.emit('delete-user', { userId: victim.id, reason: '', scrubMessages: true });
    await admin.next('error-msg', (t) => t === 'Deleted victim1');
    assert.equal(srv.control.state.users.has(victim.id), false);
  });

  test('login name, coins, password, display name and transfer for those allowed', async () => {
    const admin = await user({ ...ADMIN, password: 'adminpw' });
    const t = await user({ username: 'oldname', extra: { qzBalance: 200 } });
    assert.deepEqual(await ask(admin, 'admin-rename-username', { userId: t.id, newUsername: 'New Name!', password: 'wrong' }), { error: 'Incorrect password.' });
    assert.deepEqual(await ask(admin, 'admin-rename-username', { userId: t.id, newUsername: 'New Name!', password: ' adminpw ' }),
      { success: true, username: 'New Name!', displayName: 'oldname' });
    assert.equal(srv.control.sessionsOf(t.id), 0);
    assert.deepEqual(await ask(admin, 'admin-add-wallet-currency', { userId: t.id, currency: 'coins', amount: -500, note: 'x' }), { ok: true, qzBalance: 0 });
    assert.deepEqual(await ask(admin, 'admin-add-wallet-currency', { userId: t.id, amount: 25 }), { ok: true, qzBalance: 25 });
    for (const amount of [0, 2.5, '5', null]) assert.match((await ask(admin, 'admin-add-wallet-currency', { userId: t.id, amount })).error, /whole/);
    const post = (token, body) => fetch(`${srv.chatOrigin}/api/admin-change-password`, {
      method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` }, body: JSON.stringify(body),
    });
    assert.equal((await post(admin.who.token, { userId: t.id, newPassword: 'fresh-pass' })).status, 200);
    assert.equal(t.record.password, 'fresh-pass');
    assert.equal((await post(srv.control.tokenFor(t.id), { userId: admin.id, newPassword: 'mine' })).status, 403);
    admin.emit('admin-rename-user', { userId: t.id, displayName: 'abcd' });
    await admin.next('error-msg', (m) => m.startsWith('Display name'));
    assert.equal(t.record.displayName, 'oldname');
    admin.emit('admin-rename-user', { userId: t.id, displayName: 'Fancy Name' });
    await admin.next('error-msg', (m) => m.startsWith('Renamed'));
    assert.equal(t.record.displayName, 'Fancy Name');
    const heir = await user();
    assert.deepEqual(await ask(admin, 'transfer-admin', { userId: heir.id, password: 'adminpw' }), { success: true });
    assert.deepEqual([admin.record.isAdmin, heir.record.isAdmin], [false, true]);
  });

  test('the server allows each list action exactly when the list offers it', async () => {
    const callers = {
      admin: await user({ ...ADMIN, password: 'pw' }),
      mod50: await user({ ...level(50), password: 'pw', permissions: ['change_login_username'] }),
      zeroBan: await user({ password: 'pw', permissions: ['ban_users', 'kick_users', 'view_all_members'] }),
      member: await user({ password: 'pw' }),
    };
    const channel = srv.control.addChannel({ code: `allowed-${Date.now()}` });
    const targets = {
      low: () => srv.control.createUser({ ...level(40) }).user.id,
      equal: () => srv.control.createUser({ ...level(50) }).user.id,
      admin: () => srv.control.createUser({ isAdmin: true }).user.id,
    };
    const record = (id) => srv.control.state.users.get(id);
    // action -> [send it, did it take effect]
    const ACTIONS = {
      ban: [(c, id) => c.emit('ban-user', { userId: id, reason: '' }), (id) => record(id).banned === true],
      delete: [(c, id) => c.emit('delete-user', { userId: id }), (id) => !srv.control.state.users.has(id)],
      username: [(c, id) => ask(c, 'admin-rename-username', { userId: id, newUsername: `renamed${id}`, password: 'pw' }), (id) => record(id).username === `renamed${id}`],
      coins: [(c, id) => ask(c, 'admin-add-wallet-currency', { userId: id, currency: 'coins', amount: 5 }), (id) => record(id).qzBalance === 5],
      'remove-channel': [(c, id) => ask(c, 'remove-from-channel', { userId: id, channelId: channel.id }), (id) => !channel.members.includes(id)],
    };
    for (const [callerName, c] of Object.entries(callers)) {
      const perms = (await ask(c, 'get-all-members', {})).callerPerms || {};
      for (const [targetName, makeTarget] of Object.entries(targets)) {
        for (const [action, [send, took]] of Object.entries(ACTIONS)) {
          const id = makeTarget();
          channel.members = [id];
          const offered = rowActions(normalizeMember(srv.control.memberRecord(id)), {
            perms, selfId: c.id, callerLevel: c.record.effectiveLevel ?? 0,
            mayChangeLoginName: (c.record.permissions || []).includes('change_login_username') || !!c.record.isAdmin,
          }).some((a) => a.action === action);
          await send(c, id);
          await c.roundTrip();
          assert.equal(took(id), offered, `${callerName} ${action} ${targetName}`);
        }
      }
    }
  });

  test('forged requests are refused and change nothing', async () => {
    const member = await user();
    const mod = await user({ ...level(50), permissions: ['change_login_username'] });
    const peerMod = await user({ ...level(50), username: 'samelevel' });
    const dev = await user({ isDev: true, extra: { effectiveLevel: 100 } });
    const zero = await user();
    const target = await user({ username: 'target1', extra: { qzBalance: 10 } });
    const snapshot = () => JSON.stringify([...srv.control.state.users.values()].map((u) => [u.id, u.username, u.banned, u.isAdmin, u.qzBalance, u.displayName]));
    const cases = [
      ['a member banning', member, 'ban-user', { userId: target.id, reason: '' }],
      ['a member unbanning', member, 'unban-user', { userId: target.id }],
      ['a moderator deleting', mod, 'delete-user', { userId: target.id }],
      ['a member renaming a display name', member, 'admin-rename-user', { userId: target.id, displayName: 'Hacked Name' }],
      ['an equal-level moderator renaming a login name', mod, 'admin-rename-username', { userId: peerMod.id, newUsername: 'pwned', password: 'password123' }, true],
      ['a developer transferring', dev, 'transfer-admin', { userId: target.id, password: 'password123' }, true],
      ['a level-0 member adding coins', zero, 'admin-add-wallet-currency', { userId: target.id, amount: 1000, currency: 'coins' }, true],
      ['adding coins to oneself', dev, 'admin-add-wallet-currency', { userId: dev.id, amount: 1000 }, true],
      ['banning with a non-numeric id', mod, 'ban-user', { userId: 'target1' }],
      ['blocking oneself', member, 'block-user', { targetUserId: member.id }],
      ['a member inviting to a public channel', member, 'invite-to-channel', { targetUserId: target.id, channelId: 1 }],
    ];
    srv.control.addChannel({ code: 'pub' });
    for (const [name, who, event, payload, acked] of cases) {
      const before = snapshot();
      const errs = errorsOf(who).length;
      if (acked) assert.ok((await ask(who, event, payload)).error, name);
      else {
        who.emit(event, payload);
        assert.equal((await lastError(who, errs)).length, 1, name);
      }
      assert.equal(snapshot(), before, name);
    }
    assert.deepEqual(srv.control.blockedBy(member.id), []);
    assert.deepEqual(srv.control.invitations(), []);
    // The same moderator may rename a lower member's login name and ban at level 40.
    const low = await user({ ...level(40), username: 'lowone' });
    assert.equal((await ask(mod, 'admin-rename-username', { userId: low.id, newUsername: 'lower', password: 'password123' })).success, true);
  });
});

describe('blocking, ignoring, reports and private rooms', () => {
  test('a block ends the friendship both ways and refuses requests, DMs and whispers', async () => {
    const a = await user();
    const b = await user();
    srv.control.befriend(a.id, b.id);
    const dm = srv.control.addChannel({ code: `dm-${a.id}-${b.id}`, is_dm: true, members: [a.id, b.id] });
    const room = srv.control.addChannel({ code: `room-${a.id}` });
    a.emit('block-user', { targetUserId: b.id });
    assert.deepEqual(await a.next('user-blocked'), { targetUserId: b.id });
    assert.equal((await b.next('friend-removed')).friendId, a.id);
    assert.equal((await a.next('friend-removed')).friendId, b.id);
    assert.deepEqual(srv.control.friendshipsOf(a.id), []);
    a.emit('get-blocked-users');
    assert.deepEqual((await a.next('blocked-users-list')).blocked.map((r) => r.user_id), [b.id]);
    const errs = errorsOf(b).length;
    b.emit('send-friend-request', { targetUserId: a.id });
    b.emit('send-message', { code: dm.code, content: 'hi' });
    b.emit('whisper-message', { code: room.code, targetUserId: a.id, content: 'psst' });
    assert.equal((await lastError(b, errs)).length, 3);
    assert.equal(a.got('new-message').length + a.got('whisper-message').length + a.got('friend-request-received').length, 0);
    a.emit('block-user', { targetUserId: b.id });
    assert.equal((await lastError(a, 0)).length, 1);
    a.emit('unblock-user', { targetUserId: b.id });
    assert.deepEqual(await a.next('user-unblocked'), { targetUserId: b.id });
    assert.equal(srv.control.isBlockedBetween(a.id, b.id), false);
  });

  test('ignores go to all of the user\'s sockets', async () => {
    const a = await user();
    const second = await connectPeer({ ...a.who, token: srv.control.tokenFor(a.id) });
    const b = await user();
    a.emit('ignore-user', { targetUserId: b.id });
    assert.deepEqual(await second.next('user-ignored'), { targetUserId: b.id });
    a.emit('unignore-user', { targetUserId: b.id });
    await second.next('user-unignored');
    assert.deepEqual(srv.control.ignoredBy(a.id), []);
  });

  test('reports: type and category checked, details required, the open count raised', async () => {
    const staff = await user(ADMIN);
    const a = await user();
    const b = await user();
    srv.control.setOpenReports(0);
    const before = srv.control.reports().length;
    a.emit('submit-report', { type: 'user', category: 'spam', reason: '  spammer ', targetUserId: b.id, channelCode: 'nowhere' });
    a.emit('submit-report', { type: 'bogus', category: 'spam', reason: 'x' });
    a.emit('submit-report', { type: 'room', category: 'impersonation', reason: 'r', targetUserId: b.id });
    a.emit('submit-report', { type: 'issue', reason: '   ' });
    a.emit('submit-report', { type: 'issue', reason: 'y'.repeat(1001) });
    await a.roundTrip();
    const filed = srv.control.reports().slice(before).map(({ type, category, reason, targetUserId, channelCode }) => ({ type, category, reason, targetUserId, channelCode }));
    assert.deepEqual(filed, [
      { type: 'user', category: 'spam', reason: 'spammer', targetUserId: b.id, channelCode: undefined },
      { type: 'issue', category: 'other', reason: 'x', targetUserId: undefined, channelCode: undefined },
      { type: 'room', category: 'other', reason: 'r', targetUserId: undefined, channelCode: undefined },
    ]);
    assert.deepEqual(await staff.next('reports-count', (c) => c.count === 3), { allowed: true, count: 3 });
  });

  test('a private room and invitations to one\'s own private rooms only', async () => {
    const a = await user();
    const b = await user();
    a.emit('create-private-room', { name: '  Den  ', targetUserId: b.id });
    const inv = await b.next('room-invitation');
    assert.equal(inv.channelName, 'Den');
    const channel = [...srv.control.state.core.channels.values()].find((c) => c.id === inv.channelId);
    assert.deepEqual([channel.code_visibility, channel.created_by], ['invite_only', a.id]);
    const c = await user();
    a.emit('invite-to-channel', { targetUserId: c.id, channelId: channel.id });
    await c.next('room-invitation');
    const errs = errorsOf(b).length;
    b.emit('invite-to-channel', { targetUserId: c.id, channelId: channel.id });
    b.emit('create-private-room', { name: '', targetUserId: c.id });
    assert.equal((await lastError(b, errs)).length, 2);
  });
});
