// The dev server's room moderation over real sockets: rights by the room's roles, forged
// requests refused without change, bans barring re-entry until lifted, the lists and the log,
// disabling with its list, restrictions, Tanod and Kagawad, refused messages and invitations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';
import { clearInboxes, roomCast } from './cast.mjs';

useDevServer();

const cast = () => roomCast('mod');
const clear = clearInboxes;

test('kick, ban, disable and restrict: by the room\'s moderators only, never on oneself, the creator or a higher rank', async () => {
  const c = await cast();
  // [caller, target, allowed]
  const cases = [
    ['member', 'other', false], ['l30', 'other', false], ['tanod', 'member', true], ['kagawad', 'member', true],
    ['l50', 'member', true], ['admin', 'member', true], ['creator', 'member', true],
    ['tanod', 'tanod', false], ['kagawad', 'creator', false], ['admin', 'creator', false], ['tanod', 'kagawad', false],
    ['tanod', 'l50', false], ['kagawad', 'tanod', true], ['l50', 'admin', false],
  ];
  for (const [caller, target, allowed] of cases) {
    const before = srv.control.roomModeration(c.code);
    clear(c.all);
    c.s[caller].emit('room-set-user-restriction', { userId: c.id(target), channelCode: c.code, type: 'camera', disabled: true });
    c.s[caller].emit('room-disable-user', { userId: c.id(target), channelCode: c.code, reason: 'x' });
    await settle(...c.all);
    const label = `${caller} on ${target}`;
    if (allowed) {
      assert.deepEqual(got(c.s[caller], 'error-msg'), [], label);
      assert.deepEqual(got(c.s[target], 'room:user-restriction-updated').at(-1), { channelCode: c.code, userId: c.id(target), type: 'camera', disabled: true }, label);
      assert.equal(got(c.s.other, 'room:user_disabled').at(-1).userId, c.id(target), label);
      // Undone by one who holds the Options rule, for the next case.
      c.s.admin.emit('room-set-user-restriction', { userId: c.id(target), channelCode: c.code, type: 'camera', disabled: false });
      c.s.admin.emit('room-disable-user', { userId: c.id(target), channelCode: c.code, remove: true });
      await settle(c.s.admin);
    } else {
      assert.deepEqual(got(c.s[caller], 'error-msg'), ['You do not have permission to do that', 'You do not have permission to do that'], label);
      assert.deepEqual(got(c.s.other, 'room:user_disabled'), [], label);
      assert.deepEqual(srv.control.roomModeration(c.code), before, label);
    }
  }
  // Kicks and bans by the same rule; forged ones change nothing.
  clear(c.all);
  c.s.member.emit('room-ban-user', { userId: c.id('other'), channelCode: c.code, reason: 'forged' });
  c.s.tanod.emit('room-kick-user', { userId: c.id('creator'), channelCode: c.code, reason: '' });
  await settle(...c.all);
  assert.equal(got(c.s.member, 'error-msg').length, 1);
  assert.equal(got(c.s.tanod, 'error-msg').length, 1);
  assert.deepEqual([got(c.s.other, 'room:user_banned'), got(c.s.creator, 'room:user_kicked')], [[], []]);
  assert.deepEqual(srv.control.roomOnline(c.code).sort(), Object.keys(c.who).map(c.id).sort());
});

test('a ban bars re-entry until lifted; kicks do not; lists, the log and the answers to lifting', async () => {
  const c = await cast();
  c.s.tanod.emit('room-ban-user', { userId: c.id('member'), channelCode: c.code, reason: '<b>spam</b>' });
  c.s.tanod.emit('room-kick-user', { userId: c.id('other'), channelCode: c.code, reason: '' });
  await settle(...c.all);
  assert.deepEqual(got(c.s.member, 'room:user_banned'), [{ channelCode: c.code, userId: c.id('member'), reason: '<b>spam</b>' }]);
  assert.deepEqual(got(c.s.creator, 'room:user_kicked'), [{ channelCode: c.code, userId: c.id('other'), reason: '' }]);
  assert.equal(srv.control.roomOnline(c.code).includes(c.id('member')), false);
  assert.equal(srv.control.roomOnline(c.code).includes(c.id('other')), false);
  clear(c.all);
  for (const k of ['member', 'other']) c.s[k].emit('request-online-users', { code: c.code });
  await settle(c.s.member, c.s.other);
  assert.deepEqual([got(c.s.member, 'room-modal-online-users').length, got(c.s.other, 'room-modal-online-users').length], [0, 1]);
  // The lists as the options window gets them.
  c.s.kagawad.emit('get-room-options-data', { channelCode: c.code });
  await settle(c.s.kagawad);
  const data = got(c.s.kagawad, 'room-options-data').at(-1);
  assert.deepEqual(data.bans.map((b) => [b.user_id, b.username, b.banned_by_name, b.reason]), [[c.id('member'), c.who.member.user.username, c.who.tanod.user.username, '<b>spam</b>']]);
  assert.deepEqual(data.kicks.map((b) => [b.user_id, b.banned_by_name]), [[c.id('other'), c.who.tanod.user.username]]);
  assert.ok(!Number.isNaN(Date.parse(data.bans[0].created_at)));
  // Lifting needs the Options rule: a Tanod is refused, a Kagawad may.
  clear(c.all);
  c.s.tanod.emit('room-unban-user', { userId: c.id('member'), channelCode: c.code });
  await settle(c.s.tanod);
  assert.equal(got(c.s.tanod, 'error-msg').length, 1);
  c.s.kagawad.emit('room-unban-user', { userId: c.id('member'), channelCode: c.code });
  c.s.kagawad.emit('unkick-user', { userId: c.id('other'), channelCode: c.code });
  await settle(c.s.kagawad);
  assert.deepEqual(got(c.s.kagawad, 'room-options-data'), [{ channelCode: c.code, bans: [] }, { channelCode: c.code, kicks: [] }]);
  c.s.member.emit('request-online-users', { code: c.code });
  await settle(c.s.member);
  assert.equal(got(c.s.member, 'room-modal-online-users').length, 1);
  const actions = srv.control.roomLogs(c.code).map((e) => [e.action, e.target_user_name, JSON.parse(e.metadata).reason]);
  assert.deepEqual(actions, [
    ['room_ban_user', c.who.member.user.username, '<b>spam</b>'], ['room_kick_user', c.who.other.user.username, ''],
    ['room_unban_user', c.who.member.user.username, undefined], ['unkick_user', c.who.other.user.username, undefined],
  ]);
});

test('disabled members hear it on entering; their messages, texting restrictions and a room with text off are refused except for the Options rule', async () => {
  const c = await cast();
  c.s.creator.emit('room-disable-user', { userId: c.id('member'), channelCode: c.code, reason: 'calm down' });
  await settle(...c.all);
  const event = got(c.s.member, 'room:user_disabled').at(-1);
  assert.deepEqual(event.disabledList.map((e) => [e.user_id, e.disabled_by_name, e.reason]), [[c.id('member'), c.who.creator.user.username, 'calm down']]);
  clear(c.all);
  c.s.member.emit('request-online-users', { code: c.code });
  await settle(c.s.member);
  assert.equal(got(c.s.member, 'room:user_disabled').length, 1);
  c.s.tanod.emit('room-set-user-restriction', { userId: c.id('other'), channelCode: c.code, type: 'text', disabled: true });
  await settle(...c.all);
  const send = async (k) => {
    clear([c.s[k]]);
    c.s[k].emit('send-message', { code: c.code, content: `hi from ${k}` });
    await settle(c.s[k]);
    return got(c.s[k], 'error-msg')[0] || 'sent';
  };
  assert.equal(await send('member'), 'You have been disabled in this room');
  assert.equal(await send('other'), 'You have been restricted from texting in this room');
  assert.equal(await send('l30'), 'sent');
  srv.control.setRoomFields(c.code, { settings: { text_enabled: 0 } });
  const outcomes = [];
  for (const k of ['l30', 'tanod', 'kagawad', 'l50', 'creator', 'admin']) outcomes.push([k, await send(k)]);
  assert.deepEqual(outcomes, [['l30', 'Chat has been disabled in this room'], ['tanod', 'Chat has been disabled in this room'],
    ['kagawad', 'sent'], ['l50', 'sent'], ['creator', 'sent'], ['admin', 'sent']]);
  // The history carries every member's restrictions.
  c.s.creator.emit('get-messages', { code: c.code });
  await settle(c.s.creator);
  assert.deepEqual(got(c.s.creator, 'message-history').at(-1).restrictions, [{ user_id: c.id('other'), voice_disabled: 0, text_disabled: 1, camera_disabled: 0 }]);
});

test('Tanod by an administrator, the creator or a Kagawad; Kagawad by an administrator or the creator only', async () => {
  const c = await cast();
  const lists = () => { const m = srv.control.roomModeration(c.code); return [m.enforcers.sort(), m.seniorEnforcers.sort()]; };
  const ask = async (caller, target, isSenior, remove) => {
    clear(c.all);
    c.s[caller].emit('room-set-enforcer', { userId: c.id(target), channelCode: c.code, isSenior, remove });
    await settle(...c.all);
    return got(c.s[caller], 'error-msg').length ? 'refused' : 'done';
  };
  assert.equal(await ask('kagawad', 'member', false, false), 'done');
  assert.deepEqual(lists(), [[c.id('tanod'), c.id('member')].sort(), [c.id('kagawad')]]);
  assert.deepEqual(got(c.s.other, 'room:enforcer-updated').at(-1), { channelCode: c.code, enforcers: [c.id('tanod'), c.id('member')], seniorEnforcers: [c.id('kagawad')] });
  assert.equal(await ask('kagawad', 'member', true, false), 'refused');
  assert.equal(await ask('tanod', 'other', false, false), 'refused');
  assert.equal(await ask('l50', 'other', false, false), 'refused');
  assert.equal(await ask('creator', 'member', true, false), 'done');
  assert.deepEqual(lists(), [[c.id('tanod')], [c.id('kagawad'), c.id('member')].sort()]);
  // A Kagawad cannot demote another; the creator can, and removal without the flag clears both.
  assert.equal(await ask('kagawad', 'member', false, false), 'refused');
  assert.equal(await ask('admin', 'member', false, false), 'done');
  assert.deepEqual(lists(), [[c.id('tanod'), c.id('member')].sort(), [c.id('kagawad')]]);
  assert.equal(await ask('admin', 'creator', false, false), 'refused');
  assert.equal(await ask('creator', 'member', undefined, true), 'done');
  assert.deepEqual(lists(), [[c.id('tanod')], [c.id('kagawad')]]);
  const actions = srv.control.roomLogs(c.code).map((e) => e.action);
  assert.deepEqual(actions, ['assign_enforcer', 'assign_senior_enforcer', 'assign_enforcer', 'revoke_enforcer']);
});

test('bad input is refused and changes nothing; invitations go to accepted, unblocked friends from a member in the room', async () => {
  const c = await cast();
  const before = srv.control.roomModeration(c.code);
  for (const payload of [null, {}, { channelCode: c.code }, { channelCode: 'nosuch', userId: c.id('member') }, { channelCode: c.code, userId: 'abc' },
    { channelCode: c.code, userId: [c.id('member')] }]) {
    for (const event of ['room-kick-user', 'room-ban-user', 'room-disable-user', 'room-unban-user', 'unkick-user', 'room-set-enforcer']) c.s.admin.emit(event, payload);
  }
  c.s.admin.emit('room-set-user-restriction', { userId: c.id('member'), channelCode: c.code, type: 'mic', disabled: true });
  c.s.admin.emit('room-set-user-restriction', { userId: c.id('member'), channelCode: c.code, type: 'text', disabled: 'yes' });
  await settle(...c.all);
  assert.deepEqual(srv.control.roomModeration(c.code), before);
  assert.deepEqual(got(c.s.member, 'room:user_kicked'), []);

  const outsider = srv.control.createUser({ username: `out${c.n}` });
  const so = await socketFor(outsider);
  srv.control.befriend(c.id('member'), c.id('other'));
  srv.control.befriend(c.id('member'), outsider.user.id);
  srv.control.befriend(c.id('member'), c.id('l30'));
  srv.control.blockUser(c.id('l30'), c.id('member'));
  clear([...c.all, so]);
  for (const target of [c.id('other'), outsider.user.id, c.id('l30'), c.id('tanod'), String(c.id('other'))]) {
    c.s.member.emit('room-invite-friend', { targetUserId: target, channelCode: c.code });
  }
  // Not in the room: refused.
  so.emit('room-invite-friend', { targetUserId: c.id('member'), channelCode: c.code });
  await settle(...c.all, so);
  const invite = { channelCode: c.code, channelName: `Room mod${c.n}`, inviterUsername: c.who.member.user.username };
  assert.deepEqual([got(c.s.other, 'room-invite-received'), got(so, 'room-invite-received')], [[invite], [invite]]);
  assert.deepEqual([got(c.s.l30, 'room-invite-received'), got(c.s.tanod, 'room-invite-received'), got(c.s.member, 'room-invite-received')], [[], [], []]);
  assert.equal(got(c.s.member, 'error-msg').length, 3);
  assert.deepEqual(got(so, 'error-msg'), ['You are not in this room']);
});
