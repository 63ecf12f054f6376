// The dev server's room voice over real sockets: the roster and its events, signalling relayed
// with the sender the server knows, the floor with its rights, hands and jumps, streams only in
// voice, the seat of a dropped socket, the ICE list route, and payloads that carry nonsense.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';
import { until } from '../harness/env.mjs';

useDevServer();

let n = 0;
// A room (fields) and users in it, each with a socket that joined its voice unless told not to.
async function voiceRoom(names, room = {}, { join = true } = {}) {
  n += 1;
  const who = names.map((name) => srv.control.createUser({ username: `${name}${n}` }));
  const code = `v${n}`;
  srv.control.addRoom({ code, creator: who[0].user.id, members: who.map((w) => w.user.id), ...room });
  const socks = await Promise.all(who.map((w) => socketFor(w, { sessionId: `s-${w.user.id}` })));
  if (join) {
    for (const s of socks) {
      s.emit('voice-join', { code });
      await settle(s);
    }
    await settle(...socks);
  }
  return { code, who, socks, ids: who.map((w) => w.user.id) };
}
const ack = (s, event, payload) => s.timeout(5000).emitWithAck(event, payload);
const last = (s, event) => got(s, event).at(-1);

test('joining: the joiner hears who is there, the others hear the joiner, the room the roster; both codes on each', async () => {
  const { code, socks: [a, b], ids: [ia, ib] } = await voiceRoom(['a', 'b'], { voice_bitrate: 64 });
  assert.deepEqual(got(a, 'voice-existing-users')[0].users, []);
  const existing = last(b, 'voice-existing-users');
  assert.deepEqual([existing.code, existing.channelCode, existing.voiceBitrate, existing.micOwnerId], [code, code, 64, null]);
  assert.deepEqual(existing.users.map((u) => u.id), [ia]);
  assert.deepEqual(last(b, 'active-webcam-users'), { code, channelCode: code, users: [] });
  assert.deepEqual(last(b, 'active-screen-sharers'), { code, channelCode: code, sharers: [] });
  assert.deepEqual(got(a, 'voice-user-joined').map((p) => [p.code, p.channelCode, p.user.id]), [[code, code, ib]]);
  assert.deepEqual(got(b, 'voice-user-joined'), []);
  assert.deepEqual(last(a, 'voice-users-update').users.map((u) => u.id), [ia, ib]);
  b.emit('request-voice-users', { code });
  await settle(b);
  assert.equal(last(b, 'voice-users-update').channelCode, code);

  b.emit('voice-leave', { code });
  await settle(a, b);
  assert.deepEqual(last(a, 'voice-user-left'), { code, channelCode: code, user: { id: ib } });
  assert.deepEqual(srv.control.voiceState(code).users, [ia]);
});

test('who may join: members of a room with voice on; a private room, voice off and nonsense are ignored', async () => {
  const { code, socks: [a], who: [wa] } = await voiceRoom(['p'], { is_private: 1 }, { join: false });
  const outsider = srv.control.createUser({ username: `out${n}` });
  const so = await socketFor(outsider);
  srv.control.addRoom({ code: `${code}off`, creator: wa.user.id, members: [], voice_enabled: 0 });
  so.emit('voice-join', { code });
  a.emit('voice-join', { code: `${code}off` });
  for (const bad of [undefined, null, 7, 'x', {}, { code: null }, { code: { nested: 1 } }, { code: 'nosuch' }]) {
    a.emit('voice-join', bad);
    a.emit('voice-offer', bad);
    a.emit('mic-claim-ownership', bad);
    a.emit('raise-hand', bad);
  }
  await settle(a, so);
  assert.deepEqual([got(so, 'voice-existing-users'), got(a, 'voice-existing-users')], [[], []]);
  a.emit('voice-join', { code });
  await settle(a);
  assert.equal(got(a, 'voice-existing-users').length, 1, 'the creator is a member');
});

test('signalling reaches the target voice socket with the sender the server knows; outsiders and unknown targets are dropped', async () => {
  const { code, socks: [a, b, c], ids: [ia, ib, ic] } = await voiceRoom(['sa', 'sb', 'sc']);
  const outside = srv.control.createUser({ username: `so${n}` });
  const so = await socketFor(outside);
  b.emit('voice-offer', { code, targetUserId: ia, offer: { type: 'offer', sdp: 'v=0' }, from: { id: 999 } });
  b.emit('voice-ice-candidate', { code, targetUserId: String(ia), candidate: { candidate: 'c' } });
  so.emit('voice-offer', { code, targetUserId: ia, offer: { type: 'offer', sdp: 'x' } });
  b.emit('voice-offer', { code, targetUserId: 'abc', offer: { type: 'offer', sdp: 'y' } });
  b.emit('voice-offer', { code, targetUserId: outside.user.id, offer: { type: 'offer', sdp: 'z' } });
  b.emit('voice-offer', { code, targetUserId: ia });
  srv.control.withholdVoiceAnswers(1);
  a.emit('voice-answer', { code, targetUserId: ib, answer: { type: 'answer', sdp: 'held' } });
  a.emit('voice-answer', { code, targetUserId: ib, answer: { type: 'answer', sdp: 'sent' } });
  await settle(a, b, c, so);
  assert.deepEqual(got(a, 'voice-offer'), [{ code, channelCode: code, from: { id: ib, username: `sb${n}` }, offer: { type: 'offer', sdp: 'v=0' } }]);
  assert.deepEqual(got(a, 'voice-ice-candidate').map((p) => [p.from.id, p.candidate.candidate]), [[ib, 'c']]);
  assert.deepEqual(got(b, 'voice-answer').map((p) => p.answer.sdp), ['sent']);
  assert.deepEqual([got(c, 'voice-offer'), got(so, 'voice-offer')], [[], []]);

  srv.control.setRoomFields(code, {});
  b.emit('voice-peer-ready', { code, targetUserId: ia });
  await settle(a, b);
  assert.deepEqual(got(a, 'renegotiate-audio'), [], 'no owner, no renegotiation');
  assert.deepEqual(await ack(a, 'mic-claim-ownership', { code }), { ok: true });
  c.emit('webcam-started', { code });
  await settle(c);
  b.emit('voice-peer-ready', { code, targetUserId: ia });
  await settle(a, b, c);
  assert.deepEqual(got(a, 'renegotiate-audio'), [{ code, channelCode: code, targetUserId: ib }]);
  assert.deepEqual(got(c, 'renegotiate-webcam'), [{ code, channelCode: code, targetUserId: ib }]);
  assert.ok(ic);
});

test('the floor: one owner, refusals by right, lock and voice; release hands it to the first armed member', async () => {
  const { code, socks: [a, b, c], ids: [ia, ib, ic] } = await voiceRoom(['fa', 'fb', 'fc']);
  const out = (await voiceRoom(['fo'], {}, { join: false })).socks[0];
  assert.deepEqual(await ack(out, 'mic-claim-ownership', { code }), { ok: false }, 'out of voice');
  assert.deepEqual(await ack(a, 'mic-claim-ownership', { code }), { ok: true });
  await settle(a, b, c);
  assert.deepEqual(last(b, 'mic-owner-changed'), { code, channelCode: code, newOwner: ia });
  assert.equal(last(c, 'voice-users-update').micOwnerId, ia);
  b.emit('mic-claim-ownership', { code });
  await settle(b);
  assert.deepEqual(got(b, 'error-msg'), ['Mic is already in use']);

  const jumps = [
    ['jump_activate', b, { ok: true }],
    ['jump_activate', a, { ok: false, error: 'You already have the mic' }],
    ['jump_release_mic', b, { ok: false, error: 'You do not have the mic' }],
    ['jump_activate', out, { ok: false, error: 'Not in voice' }],
    ['jump_activate', c, { ok: true }],
    ['jump_deactivate', c, { ok: true }],
  ];
  for (const [event, s, want] of jumps) assert.deepEqual(await ack(s, event, { channelCode: code }), want, event);
  await settle(a, b, c);
  assert.deepEqual(last(a, 'jump-state-updated').jumpUsers, [ib]);
  assert.deepEqual(await ack(a, 'jump_release_mic', { channelCode: code }), { ok: true });
  await settle(a, b, c);
  assert.deepEqual(last(c, 'mic-owner-changed').newOwner, ib, 'the armed member takes the released floor');
  assert.deepEqual(srv.control.voiceState(code).jumps, []);

  b.emit('mic-release-ownership', { code });
  await settle(a, b, c);
  assert.equal(srv.control.voiceState(code).micOwnerId, null);
  assert.deepEqual(last(a, 'mic-ownership-released'), { code, channelCode: code });
  srv.control.lockMic(code, true);
  assert.deepEqual(await ack(c, 'mic-claim-ownership', { code }), { ok: false }, 'locked');
  srv.control.lockMic(code, false);
  await settle(c);
  assert.deepEqual(got(c, 'mic-locked').concat(got(c, 'mic-unlocked')), [{ code, channelCode: code }, { code, channelCode: code }]);
  srv.control.setRoomFields(code, { restrictions: [{ userId: ic, voice_disabled: 1 }] });
  assert.deepEqual(await ack(c, 'mic-claim-ownership', { code }), { ok: false }, 'voice restricted');
  assert.deepEqual(await ack(c, 'raise-hand', { code }), { ok: false });
  srv.control.setRoomFields(code, { restrictions: [] });
  assert.deepEqual(await ack(c, 'mic-claim-ownership', { code }), { ok: true });
  c.emit('voice-leave', { code });
  await settle(a, b);
  assert.equal(last(a, 'voice-users-update').micOwnerId, null, 'the owner leaving frees the floor');
});

test('hands: raised and lowered with acknowledgements, a newer timestamp each time; keepHand keeps one through a leave', async () => {
  const { code, socks: [a, b], ids: [, ib] } = await voiceRoom(['ha', 'hb']);
  assert.deepEqual(await ack(b, 'raise-hand', { code }), { ok: true });
  await settle(a, b);
  const first = last(a, 'raised-hands-update');
  assert.deepEqual([first.code, first.channelCode, first.queue.map((q) => q.userId)], [code, code, [ib]]);
  assert.deepEqual(last(a, 'hand-raised'), { code, channelCode: code, userId: ib });
  b.emit('voice-leave', { code, keepHand: true });
  b.emit('voice-join', { code });
  await settle(a, b);
  assert.deepEqual(srv.control.voiceState(code).hands, [ib]);
  assert.deepEqual(await ack(b, 'lower-hand', { code }), { ok: true });
  await settle(a);
  const second = last(a, 'raised-hands-update');
  assert.ok(second.timestamp > first.timestamp);
  assert.deepEqual([second.queue, last(a, 'hand-lowered').userId], [[], ib]);
  assert.deepEqual(await ack(b, 'raise-hand', { code }), { ok: true });
  b.emit('voice-leave', { code });
  await settle(a, b);
  assert.deepEqual(srv.control.voiceState(code).hands, [], 'a plain leave drops the hand');
});

test('streams start and stop only in voice; a member who leaves ends them for the room', async () => {
  const { code, socks: [a, b], ids: [, ib], who: [, wb] } = await voiceRoom(['ca', 'cb']);
  const name = wb.user.username;
  const out = (await voiceRoom(['co'], {}, { join: false })).socks[0];
  out.emit('webcam-started', { code });
  b.emit('webcam-started', { code });
  b.emit('screen-share-started', { code, hasAudio: true });
  await settle(a, b, out);
  assert.deepEqual(srv.control.voiceState(code).cams, [ib]);
  assert.deepEqual(last(a, 'screen-share-started'), { code, channelCode: code, userId: ib, username: name, hasAudio: true });
  const lateUser = srv.control.createUser({ username: `cl${n}` });
  srv.control.addRoomMember(code, lateUser.user.id);
  const late = await socketFor(lateUser);
  late.emit('voice-join', { code });
  await settle(late);
  assert.deepEqual([last(late, 'active-webcam-users').users, last(late, 'active-screen-sharers').sharers], [[{ id: ib }], [{ id: ib, username: name }]]);
  b.emit('voice-leave', { code });
  await settle(a);
  assert.deepEqual([last(a, 'webcam-stopped'), last(a, 'screen-share-stopped').userId], [{ code, channelCode: code, userId: ib }, ib]);
});

test('a dropped voice socket keeps its seat for a new connection of the same session, else leaves after the grace', async () => {
  const { code, socks: [a, b], who: [, wb], ids: [ia, ib] } = await voiceRoom(['da', 'db']);
  srv.control.dropVoiceSocket(code, ib);
  await until(() => b.disconnected, { what: 'the voice socket dropped' });
  const again = await socketFor(wb, { sessionId: `s-${ib}` });
  a.emit('voice-offer', { code, targetUserId: ib, offer: { type: 'offer', sdp: 'after' } });
  await settle(a, again);
  assert.deepEqual(got(again, 'voice-offer').map((p) => p.offer.sdp), ['after'], 'the seat moved to the new connection');
  assert.deepEqual(got(a, 'voice-user-left'), []);

  srv.control.dropVoiceSocket(code, ib);
  await until(() => got(a, 'voice-user-left').length === 1, { what: 'the seat given up' });
  assert.deepEqual(srv.control.voiceState(code).users, [ia]);
});

test('the ICE list: a bearer token or 401; the list as set, with a TURN entry; scripted failures, delays, empty and broken answers', async () => {
  const who = srv.control.createUser({ username: `ice${n}` });
  const get = (token = who.token) => fetch(`${srv.chatOrigin}/api/ice-servers`, token ? { headers: { Authorization: `Bearer ${token}` } } : {});
  assert.equal((await get(null)).status, 401);
  assert.equal((await get('nonsense')).status, 401);
  const plain = await (await get()).json();
  assert.ok(plain.iceServers.length > 0 && plain.iceServers.every((e) => /127\.0\.0\.1/.test(String(e.urls))));
  srv.control.useTurnServer({ url: 'turn:127.0.0.1:3479', username: 'u', credential: 'secret' });
  assert.deepEqual((await (await get()).json()).iceServers.at(-1), { urls: 'turn:127.0.0.1:3479', username: 'u', credential: 'secret' });
  assert.throws(() => srv.control.setIceServers([]));
  srv.control.setIceServers([{ urls: 'stun:127.0.0.1:3478' }]);

  srv.control.setIceAnswer('fail', 1);
  assert.equal((await get()).status, 503);
  assert.equal((await get()).status, 200, 'only the scripted number of answers');
  srv.control.setIceAnswer('empty', 1);
  assert.deepEqual(await (await get()).json(), { iceServers: [] });
  srv.control.setIceAnswer('malformed', 1);
  await assert.rejects((await get()).json());
  srv.control.setIceAnswer(40, 1);
  const started = Date.now();
  assert.equal((await get()).status, 200);
  assert.ok(Date.now() - started >= 40, 'a delayed answer');
  srv.control.setIceAnswer(null);
});
