// The dev server's remote control: the request's refusals and admissions (to every socket of the
// target), the first answer honoured, the missing answer after ttlMs to the requesting socket,
// the relay only between the requesting and the accepting socket, and the controls.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { connectPeer, peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

const ask = (p, payload) => new Promise((resolve) => p.socket.emit('remote-control-request', payload, resolve));
const settled = async (...peers) => {
  for (const p of peers) await p.roundTrip();
};
const fromOf = (p) => ({ id: p.id, username: p.who.user.username });
const drops = (since) => srv.control.log.since(since).filter((e) => e.kind === 'remote-dropped');

// Ann asks Ben, who has two sockets; Ann has a second one too.
async function trio() {
  srv.control.setServerSetting('remote_control_enabled', 'true');
  const a = await peerUser({ displayName: 'Ann' });
  const b = await peerUser({ displayName: 'Ben' });
  const a2 = await connectPeer(a.who);
  const b2 = await connectPeer(b.who);
  return { a, b, a2, b2 };
}
// A session Ben accepted on his first socket.
async function session() {
  const t = await trio();
  assert.deepEqual(await ask(t.a, { code: 'lobby', targetUserId: t.b.id }), { ok: true });
  const { requestId } = await t.b.next('remote-control-request');
  t.b.emit('remote-control-response', { requestId, accepted: true });
  const { sessionId } = await t.a.next('remote-control-response');
  return { ...t, sessionId };
}

describe('the request', () => {
  test('refusals and malformed requests: the answer, nobody asked, nothing kept', async () => {
    const { a, b, a2, b2 } = await trio();
    const offline = srv.control.createUser();
    const cases = [
      { why: 'the setting off', payload: { code: 'lobby', targetUserId: b.id }, setting: 'false', want: { ok: false, error: 'Remote control is disabled on this server' } },
      { why: 'the setting absent of "true"', payload: { targetUserId: b.id }, setting: 'TRUE', want: { ok: false, error: 'Remote control is disabled on this server' } },
      { why: 'oneself', payload: { code: 'lobby', targetUserId: a.id }, want: { ok: false, error: 'You cannot control your own screen' } },
      { why: 'an unknown user', payload: { code: 'lobby', targetUserId: 99999 }, want: { ok: false, error: 'That user is not online' } },
      { why: 'an offline user', payload: { code: 'lobby', targetUserId: offline.user.id }, want: { ok: false, error: 'That user is not online' } },
      ...[null, 'x', [b.id], {}, { targetUserId: null }, { targetUserId: 1.5 }, { targetUserId: '12a' }, { targetUserId: { id: b.id } },
        { targetUserId: b.id, code: { code: 'lobby' } }, { targetUserId: b.id, code: ['lobby'] }, { targetUserId: b.id, code: true }]
        .map((payload) => ({ why: `malformed ${JSON.stringify(payload)}`, payload, want: { ok: false } })),
    ];
    for (const c of cases) {
      if (c.setting) srv.control.setServerSetting('remote_control_enabled', c.setting);
      try {
        assert.deepEqual(await ask(a, c.payload), c.want, c.why);
      } finally {
        srv.control.setServerSetting('remote_control_enabled', 'true');
      }
    }
    await settled(a, a2, b, b2);
    assert.deepEqual([b, b2, a2].map((p) => p.got('remote-control-request')), [[], [], []]);
    assert.deepEqual([srv.ctx.state.remote.requests.size, srv.control.remoteControlSessions()], [0, []]);
  });

  test('every socket of the target is asked; the first answer is honoured, to the requesting socket alone', async () => {
    const { a, b, a2, b2 } = await trio();
    const stranger = await peerUser();
    assert.deepEqual(await ask(a, { code: 'lobby', targetUserId: String(b.id) }), { ok: true });
    const asked = await b.next('remote-control-request');
    assert.deepEqual(await b2.next('remote-control-request'), asked);
    assert.deepEqual(asked, { requestId: asked.requestId, from: fromOf(a), ttlMs: 30000, code: 'lobby' });
    assert.equal(typeof asked.requestId, 'string');
    const before = srv.control.log.lastSeq();
    // Only the target answers, with a boolean; the rest changes nothing.
    for (const [p, payload] of [[stranger, { requestId: asked.requestId, accepted: true }], [a, { requestId: asked.requestId, accepted: true }],
      [b, { requestId: asked.requestId, accepted: 'yes' }], [b, { requestId: 'nope', accepted: true }], [b, { accepted: true }], [b, null]]) {
      p.emit('remote-control-response', payload);
    }
    b2.emit('remote-control-response', { requestId: asked.requestId, accepted: true });
    const answer = await a.next('remote-control-response');
    assert.deepEqual(answer, { from: fromOf(b), accepted: true, timedOut: false, sessionId: answer.sessionId });
    b.emit('remote-control-response', { requestId: asked.requestId, accepted: false });
    await settled(stranger, b, b2, a, a2);
    assert.deepEqual([a.got('remote-control-response').length, a2.got('remote-control-response')], [1, []]);
    assert.equal(drops(before).length, 7, 'six strays and the late answer');
    assert.deepEqual(srv.control.remoteControlSessions(), [{
      sessionId: answer.sessionId, controllerId: a.id, controllerSocketId: a.socket.id, targetId: b.id, targetSocketId: b2.socket.id,
    }]);
    srv.control.endRemoteControlSession(answer.sessionId);
  });

  test('declined, and unanswered within ttlMs; no code is sent as null', async () => {
    const { a, b } = await trio();
    assert.deepEqual(await ask(a, { targetUserId: b.id }), { ok: true });
    const first = await b.next('remote-control-request');
    assert.equal(first.code, null);
    b.emit('remote-control-response', { requestId: first.requestId, accepted: false });
    assert.deepEqual(await a.next('remote-control-response'), { from: fromOf(b), accepted: false, timedOut: false });
    srv.control.setRemoteControlTtl(40);
    try {
      assert.deepEqual(await ask(a, { code: 7, targetUserId: b.id }), { ok: true });
      const second = await b.next('remote-control-request', (r) => r.requestId !== first.requestId);
      assert.deepEqual([second.ttlMs, second.code], [40, '7']);
      assert.deepEqual(await a.next('remote-control-response', (r) => r.timedOut), { from: fromOf(b), timedOut: true });
      b.emit('remote-control-response', { requestId: second.requestId, accepted: true });
      await settled(b, a);
      assert.deepEqual([a.got('remote-control-response').length, srv.control.remoteControlSessions()], [2, []], 'too late: no session');
    } finally {
      srv.control.setRemoteControlTtl(null);
    }
  });
});

describe('the relay', () => {
  test('only between the requesting and the accepting socket, each kind from its side', async () => {
    const { a, b, a2, b2, sessionId } = await session();
    const stranger = await peerUser();
    const offer = { type: 'offer', sdp: 'v=0 offer' };
    const before = srv.control.log.lastSeq();
    // Senders that are not the session's side of the kind.
    for (const p of [a2, b, b2, stranger]) p.emit('remote-offer', { sessionId, offer });
    for (const p of [a, a2, b2, stranger]) p.emit('remote-answer', { sessionId, answer: { type: 'answer', sdp: 'x' } });
    for (const p of [a2, b2, stranger]) p.emit('remote-ice-candidate', { sessionId, candidate: 'c' });
    a.emit('remote-offer', { sessionId: 'other', offer });
    a.emit('remote-offer', { sessionId, offer: null });
    a.emit('remote-offer', { sessionId, from: { id: stranger.id, username: 'eve' }, offer });
    assert.deepEqual(await b.next('remote-offer'), { sessionId, offer, from: fromOf(a) });
    b.emit('remote-answer', { sessionId, answer: { type: 'answer', sdp: 'v=0 answer' } });
    assert.deepEqual(await a.next('remote-answer'), { sessionId, answer: { type: 'answer', sdp: 'v=0 answer' } });
    a.emit('remote-ice-candidate', { sessionId, candidate: { candidate: 'from-a', sdpMid: '0' } });
    b.emit('remote-ice-candidate', { sessionId, candidate: 'from-b' });
    assert.deepEqual(await b.next('remote-ice-candidate'), { sessionId, candidate: { candidate: 'from-a', sdpMid: '0' } });
    assert.deepEqual(await a.next('remote-ice-candidate'), { sessionId, candidate: 'from-b' });
    stranger.emit('remote-control-end', { sessionId });
    b.emit('remote-control-end', { sessionId });
    assert.deepEqual(await a.next('remote-control-end'), { sessionId });
    b.emit('remote-ice-candidate', { sessionId, candidate: 'after the end' });
    await settled(stranger, a2, b2, b, a);
    const heard = (p) => ['remote-offer', 'remote-answer', 'remote-ice-candidate', 'remote-control-end'].map((e) => p.got(e).length);
    assert.deepEqual([heard(a), heard(b), heard(a2), heard(b2), heard(stranger)], [[0, 1, 1, 1], [1, 0, 1, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]]);
    assert.equal(drops(before).length, 4 + 4 + 3 + 2 + 1 + 1, 'each stray logged with its payload');
    assert.ok(drops(before).every((e) => e.payload && e.payload.sessionId));
    assert.deepEqual(srv.control.remoteControlSessions(), []);
  });
});

describe('controls', () => {
  test('the acknowledgement held, then released, or delayed', async () => {
    const { a, b } = await trio();
    srv.control.holdRemoteControlRequests(a.id);
    let answer = null;
    const held = ask(a, { targetUserId: b.id }).then((v) => { answer = v; });
    await srv.control.log.waitFor((e) => e.kind === 'event' && e.event === 'remote-control-request' && e.userId === a.id);
    await settled(a, b);
    assert.deepEqual([answer, b.got('remote-control-request'), srv.control.heldRemoteControlRequests(a.id)], [null, [], 1]);
    assert.equal(srv.control.releaseRemoteControlRequests(a.id), 1);
    await held;
    assert.deepEqual(answer, { ok: true });
    await b.next('remote-control-request');
    srv.control.holdRemoteControlRequests(a.id, { delayMs: 30 });
    assert.deepEqual(await ask(a, { targetUserId: a.id }), { ok: false, error: 'You cannot control your own screen' });
    srv.control.releaseRemoteControlRequests(a.id);
  });

  test('a kind dropped a number of times, a session ended by the server, every payload in the log', async () => {
    const { a, b, b2, sessionId } = await session();
    srv.control.dropRemoteControlKind('remote-ice-candidate', 1);
    a.emit('remote-ice-candidate', { sessionId, candidate: 'lost' });
    a.emit('remote-ice-candidate', { sessionId, candidate: 'kept' });
    assert.deepEqual(await b.next('remote-ice-candidate'), { sessionId, candidate: 'kept' });
    assert.equal(b.got('remote-ice-candidate').length, 1);
    assert.throws(() => srv.control.dropRemoteControlKind('remote-dance'), /no remote control kind/);
    srv.control.dropRemoteControlKind('remote-control-request');
    assert.deepEqual(await ask(a, { targetUserId: b.id }), { ok: true }, 'acknowledged, never delivered');
    srv.control.dropRemoteControlKind('remote-control-request', null);
    assert.equal(srv.control.endRemoteControlSession(sessionId), true);
    assert.deepEqual(await a.next('remote-control-end'), { sessionId });
    assert.deepEqual(await b.next('remote-control-end'), { sessionId });
    assert.equal(srv.control.endRemoteControlSession(sessionId), false);
    await settled(b2);
    assert.deepEqual([b.got('remote-control-request').length, b2.got('remote-control-request').length, b2.got('remote-control-end')], [1, 1, []]);
    const pushed = srv.control.log.find((e) => e.kind === 'push' && e.event === 'remote-ice-candidate' && e.payload?.sessionId === sessionId);
    assert.deepEqual(pushed.map((e) => e.payload.candidate), ['kept']);
    const sent = srv.control.log.find((e) => e.kind === 'event' && e.event === 'remote-ice-candidate' && e.payload?.sessionId === sessionId);
    assert.deepEqual(sent.map((e) => e.payload.candidate), ['lost', 'kept']);
  });
});
