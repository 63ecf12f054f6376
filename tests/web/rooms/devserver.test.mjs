// The dev server's room rules, over real sockets: who may join, admission and the room limit,
// leaving, the topic by right, what a room's history adds, refused deletes, and kicks and bans.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

let n = 0;
function users(...names) {
  n += 1;
  return names.map((name) => srv.control.createUser({ username: `${name}${n}`, ...(name === 'admin' ? { isAdmin: true } : {}) }));
}

test('joining: open rooms yes, private rooms only for members, banned users never; admission lists who is in', async () => {
  const [owner, guest] = users('owner', 'guest');
  const open = srv.control.addRoom({ code: `open${n}`, creator: owner.user.id, members: [] }).code;
  const closed = srv.control.addRoom({ code: `priv${n}`, creator: owner.user.id, members: [], is_private: 1 }).code;
  const [so, sg] = await Promise.all([socketFor(owner), socketFor(guest)]);
  sg.emit('join-channel', { code: closed });
  sg.emit('request-online-users', { code: closed });
  sg.emit('join-channel', { code: open });
  sg.emit('join-channel', { code: 'nosuch' });
  await settle(sg);
  assert.deepEqual(got(sg, 'channel-joined'), [{ code: open }]);
  assert.deepEqual(got(sg, 'room-modal-online-users'), []);
  so.emit('request-online-users', { code: open });
  sg.emit('request-online-users', { code: open });
  await settle(so, sg);
  assert.deepEqual(got(sg, 'room-modal-online-users').at(-1).users.map((u) => u.id).sort(), [owner.user.id, guest.user.id].sort());
  assert.ok(got(so, 'online-users').some((p) => p.channelCode === open && p.users.length === 2), 'members hear the new list');
  const channels = await new Promise((r) => {
    sg.once('channels-list', r);
    sg.emit('get-channels');
  });
  assert.equal(channels.find((c) => c.code === open).is_member, 1);
  assert.equal(channels.find((c) => c.code === closed).is_member, 0);
  srv.control.banFromRoom(open, guest.user.id, 'bye');
  sg.emit('join-channel', { code: open });
  sg.emit('request-online-users', { code: open });
  await settle(sg);
  assert.equal(got(sg, 'channel-joined').length, 1, 'a banned user is not let back in');
  assert.deepEqual(got(sg, 'room:user_banned'), [{ channelCode: open, userId: guest.user.id, reason: 'bye' }]);
});

test('the room limit answers instead of the list; leaving acknowledges and frees a place', async () => {
  const [owner] = users('limit');
  const [a, b] = [`la${n}`, `lb${n}`].map((code) => srv.control.addRoom({ code, name: code.toUpperCase(), creator: owner.user.id, members: [] }).code);
  const so = await socketFor(owner);
  srv.control.setRoomLimit(owner.user.id, 1);
  so.emit('request-online-users', { code: a });
  so.emit('request-online-users', { code: b });
  await settle(so);
  assert.deepEqual(got(so, 'room-join-limit-reached'), [{ channelCode: b, channelName: b.toUpperCase(), subTier: null, roomLimit: 1, currentRooms: [{ code: a, name: a.toUpperCase() }] }]);
  assert.deepEqual(await so.timeout(5000).emitWithAck('leave-room-modal', { code: a }), { success: true });
  so.emit('request-online-users', { code: b });
  await settle(so);
  assert.equal(got(so, 'room-modal-online-users').at(-1).channelCode, b);
  assert.deepEqual(srv.control.openRoomsOf(owner.user.id), [b]);
});

test('the topic only by right; the history carries enforcers, settings and every member\'s restrictions', async () => {
  const [owner, enforcer, member, holder, admin] = users('own', 'enf', 'mem', 'hold', 'admin');
  srv.control.state.users.get(holder.user.id).permissions = ['set_channel_topic'];
  const code = srv.control.addRoom({
    code: `topic${n}`, creator: owner.user.id, members: [enforcer.user.id, member.user.id, holder.user.id, admin.user.id],
    enforcers: [enforcer.user.id], seniorEnforcers: [owner.user.id], settings: { slow: '1' },
    restrictions: [{ userId: member.user.id, text_disabled: 1 }, { userId: enforcer.user.id, camera_disabled: true }],
  }).code;
  const [so, se, sm, sh, sa] = await Promise.all([owner, enforcer, member, holder, admin].map(socketFor));
  for (const [s, topic] of [[so, 'by owner'], [se, 'by enforcer'], [sh, 'by holder'], [sa, 'by admin'], [sm, 'by member']]) {
    s.emit('set-channel-topic', { code, topic: ` ${topic} ` });
    await settle(s, sm);
  }
  assert.deepEqual(got(sm, 'channel-topic-changed').map((p) => p.topic), ['by owner', 'by enforcer', 'by holder', 'by admin']);
  assert.deepEqual(got(sm, 'error-msg'), ['You cannot set the topic of this room']);
  sm.emit('get-messages', { code });
  await settle(sm);
  const history = got(sm, 'message-history').at(-1);
  assert.deepEqual([history.enforcers, history.seniorEnforcers, history.settings, history.restrictions],
    [[enforcer.user.id], [owner.user.id], { slow: '1' }, [
      { user_id: member.user.id, voice_disabled: 0, text_disabled: 1, camera_disabled: 0 },
      { user_id: enforcer.user.id, voice_disabled: 0, text_disabled: 0, camera_disabled: 1 },
    ]]);
});

test('a member\'s delete of another\'s message is refused with a text and changes nothing', async () => {
  const [owner, member] = users('del', 'mem');
  const code = srv.control.addRoom({ code: `del${n}`, creator: owner.user.id, members: [member.user.id] }).code;
  const [m] = srv.control.seedMessages(code, owner.user.id, ['keep']);
  const sm = await socketFor(member);
  sm.emit('delete-message', { code, messageId: m.id });
  await settle(sm);
  assert.deepEqual(got(sm, 'error-msg'), ['You cannot delete this message']);
  assert.equal(srv.control.messagesOf(code).length, 1);
});

test('online counts: who has a room open, in the counts answer and the channel list, pushed to everyone on a change', async () => {
  const [owner, guest, watcher] = users('cnto', 'cntg', 'cntw');
  const code = srv.control.addRoom({ code: `cnt${n}`, creator: owner.user.id, members: [] }).code;
  const [so, sg, sw] = await Promise.all([socketFor(owner), socketFor(guest), socketFor(watcher)]);
  const pushed = () => got(sw, 'channel-user-counts').map((p) => p[code]);
  const listed = async (s) => (await new Promise((r) => {
    s.once('channels-list', r);
    s.emit('get-channels');
  })).find((c) => c.code === code).online_user_count;
  so.emit('request-online-users', { code });
  await settle(so, sw);
  sg.emit('join-channel', { code });
  sg.emit('request-online-users', { code });
  sg.emit('request-online-users', { code });
  await settle(sg, sw);
  assert.deepEqual(pushed(), [1, 2], 'once per change, the creator counted');
  assert.equal(await listed(sw), 2);
  so.emit('get-welcome-room-counts');
  await settle(so);
  assert.equal(got(so, 'channel-user-counts').at(-1)[code], 2);
  sg.emit('leave-room-modal', { code });
  await settle(sg, sw);
  assert.deepEqual(pushed(), [1, 2, 1]);
  srv.control.setRoomUserCounts({ [code]: 9 });
  assert.equal(await listed(sw), 9, 'a test\'s count wins');
  srv.control.setRoomUserCounts({});
  assert.equal(await listed(sw), 1);
});
