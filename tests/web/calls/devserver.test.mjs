// The dev server's DM calls: the invite's refusals and admissions (a ring to every socket of the
// partner), the relay within the DM with the sender's identity set by the server, to one socket
// when addressed, the `fromSelf` copy, malformed signals dropped, "dm-call-gone" for a socket
// that took part, the call preference, and the controls over invites and signals.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { connectPeer, peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();
const ack = (p, event, payload) => new Promise((resolve) => p.socket.emit(event, payload, resolve));
const invite = (p, code, callId = 'c1') => ack(p, 'dm-call-invite', { code, callId });
const signals = (p) => p.got('dm-call-signal');
// Everything the sender's events caused has reached these peers.
async function settled(sender, ...peers) {
  await sender.roundTrip();
  for (const p of peers) await p.roundTrip();
}
// Ann and Ben with a DM, and a second session of each.
async function pair(annFields = {}, benFields = {}) {
  const a = await peerUser({ displayName: 'Ann', avatar: '/uploads/ann.png', ...annFields });
  const b = await peerUser({ displayName: 'Ben', ...benFields });
  const a2 = await connectPeer(a.who);
  const b2 = await connectPeer(b.who);
  const { code } = srv.control.openDm(a.id, b.id);
  return { a, b, a2, b2, code };
}
const from = (p, code, fields = {}) => ({
  channelCode: code, fromUserId: p.id, fromSocketId: p.socket.id, fromUsername: p.who.user.displayName, fromAvatar: p.who.user.avatar || null, fromSelf: false,
  toSocketId: null, ...fields,
});

describe('the invite', () => {
  test('refusals: each answered with its text, the partner not rung', async () => {
    const cases = [
      { why: 'a stranger to the DM', text: 'Conversation not found', caller: 'stranger' },
      { why: 'no such conversation', text: 'Conversation not found', code: 'nope' },
      { why: 'no code', text: 'Conversation not found', code: null },
      { why: 'no call id', text: 'Call failed', callId: '' },
      { why: 'a blocked pair', text: 'You cannot call this user', set: ({ a, b }) => srv.control.blockUser(b.id, a.id) },
      { why: 'friends only, not friends', text: 'Ben only accepts video calls from friends', set: ({ b }) => srv.control.setDmFriendsOnly(b.id) },
      {
        why: 'friends only, a request still pending', text: 'Ben only accepts video calls from friends',
        set: ({ a, b }) => { srv.control.setDmFriendsOnly(b.id); srv.control.requestFriend(a.id, b.id); },
      },
      { why: 'friends only, an administrator', text: 'Ben only accepts video calls from friends', ann: { isAdmin: true }, set: ({ b }) => srv.control.setDmFriendsOnly(b.id) },
      { why: 'the camera switched off', text: 'Video calls are disabled by an administrator', setting: 'camera_global_enabled' },
      { why: 'voice switched off', text: 'Video calls are disabled by an administrator', setting: 'voice_global_enabled' },
      { why: 'the partner takes no calls', text: 'Ben is not taking video calls', set: ({ b }) => srv.control.setDmCallsOff(b.id), told: true },
    ];
    for (const c of cases) {
      const p = await pair(c.ann);
      const caller = c.caller === 'stranger' ? await peerUser() : p.a;
      if (c.set) c.set(p);
      if (c.setting) srv.control.setServerSetting(c.setting, 'false');
      try {
        const code = c.code === undefined ? p.code : c.code;
        assert.deepEqual(await invite(caller, code, c.callId ?? 'c1'), { ok: false, error: c.text }, c.why);
      } finally {
        if (c.setting) srv.control.setServerSetting(c.setting, 'true');
      }
      await settled(caller, p.b, p.b2, p.a2);
      assert.deepEqual([signals(p.b), signals(p.b2), signals(p.a2)], [[], [], []], c.why);
      const declined = c.told ? [{ channelCode: p.code, fromUsername: 'Ann' }] : [];
      assert.deepEqual([p.b.got('dm-call-auto-declined'), p.b2.got('dm-call-auto-declined')], [declined, declined], c.why);
      assert.deepEqual(p.a.got('dm-call-auto-declined'), [], c.why);
    }
  });

  test('admissions: every socket of the partner rings with the caller\'s identity, nobody else', async () => {
    const cases = [
      { why: 'plain' },
      { why: 'friends only and friends', set: ({ a, b }) => { srv.control.setDmFriendsOnly(b.id); srv.control.befriend(a.id, b.id); } },
      { why: 'an administrator while calls are off', ann: { isAdmin: true }, setting: 'camera_global_enabled' },
      { why: 'the switches on in text', setting: 'voice_global_enabled', value: 'true' },
    ];
    for (const c of cases) {
      const p = await pair(c.ann);
      if (c.set) c.set(p);
      if (c.setting) srv.control.setServerSetting(c.setting, c.value || 'false');
      try {
        assert.deepEqual(await invite(p.a, p.code, 'call-7'), { ok: true }, c.why);
      } finally {
        if (c.setting) srv.control.setServerSetting(c.setting, 'true');
      }
      const ring = from(p.a, p.code, { kind: 'ring', callId: 'call-7' });
      assert.deepEqual(await p.b.next('dm-call-signal'), ring, c.why);
      assert.deepEqual(await p.b2.next('dm-call-signal'), ring, c.why);
      await settled(p.a, p.a2);
      assert.deepEqual([signals(p.a), signals(p.a2)], [[], []], c.why);
    }
  });

  test('the preference: "dm_calls_off" is kept, echoed, sent at connect and decides the invite', async () => {
    const { a, b, b2, code } = await pair();
    for (const bad of [{ key: 'dm_calls_off', value: 'yes' }, { key: 'dm_calls_off' }, null]) b.emit('update-user-privacy-setting', bad);
    b.emit('update-user-privacy-setting', { key: 'dm_calls_off', value: true });
    assert.deepEqual(await b2.next('user-privacy-setting-updated'), { key: 'dm_calls_off', value: true });
    assert.equal(b2.got('user-privacy-setting-updated').length, 1, 'the malformed ones changed nothing');
    assert.equal((await (await connectPeer(b.who)).next('session-info')).dmCallsOff, true);
    assert.deepEqual(await invite(a, code), { ok: false, error: 'Ben is not taking video calls' });
    await b.next('dm-call-auto-declined');
    b.emit('update-user-privacy-setting', { key: 'dm_calls_off', value: false });
    await b.next('user-privacy-setting-updated', (p) => p.value === false);
    assert.deepEqual(await invite(a, code, 'c2'), { ok: true });
    assert.equal((await b.next('dm-call-signal')).callId, 'c2');
  });
});

describe('the relay', () => {
  test('within the DM: the partner\'s sockets get it with the server\'s identity, the own others a copy', async () => {
    const { a, b, a2, b2, code } = await pair();
    const stranger = await peerUser();
    stranger.emit('dm-call-signal', { code, kind: 'hangup', callId: 'c1' });
    // Identity fields in the payload are the server's to set.
    a.emit('dm-call-signal', { code, kind: 'offer', callId: 'c1', sdp: 'v=0', fromUserId: stranger.id, fromSelf: true, fromUsername: 'Eve', extra: 1 });
    const offer = from(a, code, { kind: 'offer', callId: 'c1', sdp: 'v=0' });
    assert.deepEqual(await b.next('dm-call-signal'), offer);
    assert.deepEqual(await b2.next('dm-call-signal'), offer);
    assert.deepEqual(await a2.next('dm-call-signal'), { ...offer, fromSelf: true });
    await settled(stranger, b);
    await settled(a, a2);
    assert.deepEqual([signals(a), signals(stranger), signals(b).length], [[], [], 1], 'the sender and the stranger hear nothing');
    b.emit('dm-call-signal', { code, kind: 'media', callId: 'c1', mic: false, cam: true });
    assert.deepEqual(await a.next('dm-call-signal'), from(b, code, { kind: 'media', callId: 'c1', mic: false, cam: true }));
    b.emit('dm-call-signal', { code, kind: 'query', callId: null });
    assert.deepEqual(await a2.next('dm-call-signal', (s) => s.kind === 'query'), from(b, code, { kind: 'query', callId: null }));
  });

  test('`toSocketId`: that socket of the partner alone, the copy unaddressed; any other addressee drops it', async () => {
    const { a, b, a2, b2, code } = await pair();
    const other = await peerUser();
    a.emit('dm-call-signal', { code, kind: 'accept', callId: 'c1', toSocketId: b2.socket.id });
    assert.deepEqual(await b2.next('dm-call-signal'), from(a, code, { kind: 'accept', callId: 'c1', toSocketId: b2.socket.id }));
    assert.deepEqual(await a2.next('dm-call-signal'), from(a, code, { kind: 'accept', callId: 'c1', fromSelf: true }));
    await settled(a, b);
    assert.deepEqual(signals(b), []);
    for (const to of [other.socket.id, a2.socket.id, a.socket.id, 'no-such-socket']) {
      a.emit('dm-call-signal', { code, kind: 'hangup', callId: 'c1', toSocketId: to });
    }
    await settled(a, b, b2, a2, other);
    assert.deepEqual([signals(b).length, signals(b2).length, signals(a2).length, signals(other).length], [0, 1, 1, 0]);
  });

  test('malformed signals are dropped', async () => {
    const { a, b, code } = await pair();
    const bad = [
      null, 'offer', [code, 'offer'],
      { kind: 'hangup', callId: 'c1' },
      { code: { code }, kind: 'hangup', callId: 'c1' },
      { code, callId: 'c1' },
      { code, kind: 'dance', callId: 'c1' },
      { code, kind: 7, callId: 'c1' },
      { code, kind: 'toString', callId: 'c1' },
      { code, kind: 'hangup' },
      { code, kind: 'hangup', callId: 42 },
      { code, kind: 'hangup', callId: '' },
      { code, kind: 'query', callId: 5 },
      { code, kind: 'hangup', callId: 'c1', toSocketId: 5 },
      { code, kind: 'offer', callId: 'c1' },
      { code, kind: 'offer', callId: 'c1', sdp: { type: 'offer' } },
      { code, kind: 'answer', callId: 'c1', sdp: 1 },
      { code, kind: 'ice', callId: 'c1' },
      { code, kind: 'ice', callId: 'c1', candidate: { candidate: 'x' } },
      { code, kind: 'media', callId: 'c1', mic: 'off' },
      { code, kind: 'media', callId: 'c1', cam: 0 },
      { code, kind: 'cancel', callId: 'c1', reason: 1 },
    ];
    const before = srv.control.log.lastSeq();
    for (const payload of bad) a.emit('dm-call-signal', payload);
    a.emit('dm-call-signal', { code, kind: 'ice', callId: 'c1', candidate: '{"candidate":"x"}' });
    assert.equal((await b.next('dm-call-signal')).kind, 'ice');
    await settled(a, b);
    assert.equal(signals(b).length, 1, 'only the well-formed one');
    const dropped = srv.control.log.since(before).filter((e) => e.kind === 'dm-call-signal-dropped');
    assert.equal(dropped.length, bad.length);
  });

  test('"dm-call-gone" reaches the partner for each DM a socket invited or signalled in, only then', async () => {
    const { a, b, a2, b2, code } = await pair();
    const c = await peerUser();
    const other = srv.control.openDm(a.id, c.id).code;
    const silent = await connectPeer(a.who);
    await invite(a, code);
    a.emit('dm-call-signal', { code: other, kind: 'hangup', callId: 'c9' });
    await c.next('dm-call-signal');
    const [aId, silentId] = [a.socket.id, silent.socket.id];
    silent.close();
    await srv.control.log.waitFor((e) => e.kind === 'disconnect' && e.socketId === silentId);
    a.close();
    assert.deepEqual(await b.next('dm-call-gone'), { channelCode: code, fromSocketId: aId });
    assert.deepEqual(await b2.next('dm-call-gone'), { channelCode: code, fromSocketId: aId });
    assert.deepEqual(await c.next('dm-call-gone'), { channelCode: other, fromSocketId: aId });
    await settled(a2, b, c);
    assert.deepEqual([b.got('dm-call-gone').length, c.got('dm-call-gone').length, a2.got('dm-call-gone')], [1, 1, []]);
  });
});

describe('controls', () => {
  test('held invites wait for release or a delay; a scripted answer rings nobody', async () => {
    const { a, b, code } = await pair();
    srv.control.holdCallInvites(a.id);
    let answer = null;
    const held = invite(a, code, 'h1').then((v) => { answer = v; });
    await srv.control.log.waitFor((e) => e.kind === 'event' && e.event === 'dm-call-invite' && e.userId === a.id);
    await settled(a, b);
    assert.deepEqual([answer, signals(b), srv.control.heldCallInvites(a.id)], [null, [], 1]);
    assert.equal(srv.control.releaseCallInvites(a.id), 1);
    await held;
    assert.deepEqual(answer, { ok: true });
    assert.equal((await b.next('dm-call-signal')).callId, 'h1');
    srv.control.holdCallInvites(a.id, { delayMs: 50 });
    assert.deepEqual(await invite(a, code, 'h2'), { ok: true });
    srv.control.releaseCallInvites(a.id);
    for (const value of [{ ok: false, error: 'Later' }, null]) {
      srv.control.answerNextCallInvite(a.id, value);
      assert.deepEqual(await invite(a, code, 'scripted'), value);
    }
    assert.deepEqual(await invite(a, code, 'h3'), { ok: true }, 'the script is spent');
    await b.next('dm-call-signal', (s) => s.callId === 'h3');
    assert.equal(signals(b).some((s) => s.callId === 'scripted'), false);
  });

  test('signal rules drop or delay a kind, for one sender or all, a number of times', async () => {
    const { a, b, code } = await pair();
    const send = (p, kind, callId, extra = {}) => p.emit('dm-call-signal', { code, kind, callId, ...extra });
    srv.control.setCallSignalRule('offer', 'drop', { from: a.id, times: 1 });
    send(a, 'offer', 'o1', { sdp: 'one' });
    send(b, 'offer', 'o2', { sdp: 'two' });
    send(a, 'offer', 'o3', { sdp: 'three' });
    await b.next('dm-call-signal', (s) => s.callId === 'o3');
    await a.next('dm-call-signal', (s) => s.callId === 'o2');
    assert.deepEqual(signals(b).map((s) => s.callId), ['o3'], 'only the first of the sender\'s offers');
    srv.control.setCallSignalRule('ice', 80);
    send(a, 'ice', 'i1', { candidate: 'late' });
    send(a, 'media', 'm1');
    await b.next('dm-call-signal', (s) => s.callId === 'i1');
    assert.deepEqual(signals(b).map((s) => s.callId), ['o3', 'm1', 'i1'], 'the delayed one comes after');
    srv.control.setCallSignalRule('ice', null);
    srv.control.setCallSignalRule('ring', 'drop');
    assert.deepEqual(await invite(a, code, 'r1'), { ok: true });
    await settled(a, b);
    assert.equal(signals(b).some((s) => s.kind === 'ring'), false, 'the server\'s own ring obeys the rules');
    srv.control.setCallSignalRule('ring', null);
    assert.throws(() => srv.control.setCallSignalRule('dance', 'drop'), /no signal kind/);
  });

  test('"dm-call-gone" pushed to a user', async () => {
    const { a, a2, code } = await pair();
    srv.control.pushCallGone(a.id, code, 'sock-1');
    assert.deepEqual(await a.next('dm-call-gone'), { channelCode: code, fromSocketId: 'sock-1' });
    assert.deepEqual(await a2.next('dm-call-gone'), { channelCode: code, fromSocketId: 'sock-1' });
  });
});
