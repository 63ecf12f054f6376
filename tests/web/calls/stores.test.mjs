// The call rules without a page: the durations at the minute and hour, the ending texts, the
// invite's answer, the reading of signals (bad ones ignored), what a host does with each signal
// in each state, the user's hang-up and the timers' plans, the call button and the snapshot.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CALL_TEXTS, autoDeclinedText, callSnapshot, canAccept, connectionLostPlan, droppedText, endedText, failPlan, formatCallDuration,
  hangupPlan, hostSignalAction, mayRestartIce, newCallId, nextCallState, peerGonePlan, peerNameOf, readAutoDeclined, readGone,
  readInviteAnswer, readSignal, relayOpensOnRing, ringTimeoutPlan, signalAvatar, startRefusal, toggleAction, deviceChoice, cameraMessage,
  micFailureText,
} from '../../../web/js/native/calls/callStore.js';

const ME = 7;
const PEER = 8;
const call = (fields = {}) => ({
  code: 'dm1', role: 'caller', id: 'c1', state: 'outgoing', peerSid: null, peerName: 'Ben', pc: null, startedAt: 0, restarts: 0, ...fields,
});
const signal = (fields = {}) => readSignal({
  channelCode: 'dm1', kind: 'hangup', callId: 'c1', fromUserId: PEER, fromSocketId: 'sB', fromUsername: 'Ben', ...fields,
});

describe('texts', () => {
  test('durations: whole seconds as m:ss, h:mm:ss from the hour', () => {
    const cases = [
      [0, '0:00'], [59000, '0:59'], [59400, '0:59'], [59600, '1:00'], [60000, '1:00'], [61000, '1:01'],
      [3599000, '59:59'], [3599600, '1:00:00'], [3600000, '1:00:00'], [3661000, '1:01:01'], [36000000, '10:00:00'], [-5, '0:00'],
    ];
    for (const [ms, want] of cases) assert.equal(formatCallDuration(ms), want, String(ms));
  });

  test('endings with and without a start', () => {
    const started = call({ state: 'active', startedAt: 1000 });
    assert.equal(endedText(started, 1000 + 3600000), '📹 Call ended · 1:00:00');
    assert.equal(endedText(call({ state: 'connecting' }), 5000), '📹 Call ended');
    assert.equal(droppedText(started, 1000 + 59000), '📹 Call dropped · 0:59');
    assert.equal(droppedText(call({ state: 'connecting' }), 5000), '📹 Call could not connect');
    assert.deepEqual([autoDeclinedText('Ann'), autoDeclinedText(''), autoDeclinedText(5)], [
      '📵 Ann tried to video call you — your video calls are off',
      '📵 Someone tried to video call you — your video calls are off',
      '📵 Someone tried to video call you — your video calls are off',
    ]);
  });

  test('the invite\'s answer: admitted, refused with its text, empty, none in time', () => {
    const cases = [
      [{ ok: true }, { ok: true, text: null }],
      [{ ok: false, error: 'Ben is not taking video calls' }, { ok: false, text: '📹 Ben is not taking video calls' }],
      [{ ok: false }, { ok: false, text: '📹 Call failed' }],
      [{ ok: false, error: 5 }, { ok: false, text: '📹 Call failed' }],
      [{ ok: 'yes' }, { ok: false, text: '📹 Call failed' }],
      [null, { ok: false, text: '📹 Call failed' }],
      ['ok', { ok: false, text: '📹 Call failed' }],
      [undefined, { ok: false, text: '📹 Call timed out — try again' }],
    ];
    for (const [answer, want] of cases) assert.deepEqual(readInviteAnswer(answer), want, JSON.stringify(answer));
  });

  test('call ids, the partner\'s name and avatar', () => {
    assert.equal(newCallId(() => 0.5, 36 ** 3), 'i1000');
    assert.match(newCallId(), /^[0-9a-z]+$/);
    assert.notEqual(newCallId(), newCallId());
    assert.deepEqual([peerNameOf('Benjamin', 'Ben'), peerNameOf('', 'Ben'), peerNameOf('', ''), peerNameOf(null, 4)],
      ['Benjamin', 'Ben', 'Your contact', 'Your contact']);
    const avatars = [
      ['https://x.test/a.png', 'https://x.test/a.png'], ['http://x.test/a.png', 'http://x.test/a.png'], ['/uploads/a.png', '/uploads/a.png'],
      ['//evil.test/a.png', null], ['javascript:alert(1)', null], ['data:image/png;base64,AAAA', null], ['uploads/a.png', null],
      ['/a\nb', null], ['/a\\b', null], ['https:///x', null], ['', null], [5, null], [null, null],
    ];
    for (const [v, want] of avatars) assert.equal(signalAvatar(v), want, String(v));
  });
});

describe('signals', () => {
  test('bad signals are ignored: no text code, unknown kinds, wrong types', () => {
    const good = { channelCode: 'dm1', kind: 'offer', callId: 'c1', fromUserId: PEER, fromSocketId: 'sB', sdp: 'v=0' };
    assert.ok(readSignal(good));
    const bad = [
      null, 'x', [good], {},
      { ...good, channelCode: undefined }, { ...good, channelCode: 5 }, { ...good, channelCode: '' },
      { ...good, kind: 'dance' }, { ...good, kind: 'constructor' }, { ...good, kind: 3 },
      { ...good, callId: 4 }, { ...good, toSocketId: {} }, { ...good, fromSocketId: 9 }, { ...good, fromUserId: '8' },
      { ...good, fromUserId: 1.5 }, { ...good, fromSelf: 'true' }, { ...good, fromUsername: ['Ben'] },
      { ...good, sdp: undefined }, { ...good, sdp: { sdp: 'v=0' } }, { ...good, kind: 'answer', sdp: 1 },
      { ...good, kind: 'ice', sdp: undefined }, { ...good, kind: 'ice', sdp: undefined, candidate: { candidate: 'x' } },
      { ...good, kind: 'media', sdp: undefined, mic: 'off' }, { ...good, kind: 'media', sdp: undefined, cam: 0 },
      { ...good, kind: 'cancel', reason: 7 },
    ];
    for (const p of bad) assert.equal(readSignal(p), null, JSON.stringify(p));
  });

  test('a read signal: a media report without a field counts as on; an unsafe avatar is dropped', () => {
    const media = signal({ kind: 'media', mic: false });
    assert.deepEqual([media.mic, media.cam, media.fromSelf, media.toSocketId], [false, true, false, null]);
    assert.equal(signal({ fromAvatar: 'javascript:x' }).fromAvatar, null);
    assert.equal(signal({ fromAvatar: '/u/b.png' }).fromAvatar, '/u/b.png');
    assert.deepEqual(readGone({ channelCode: 'dm1', fromSocketId: 'sB' }), { channelCode: 'dm1', fromSocketId: 'sB' });
    for (const p of [null, { channelCode: 'dm1' }, { channelCode: 3, fromSocketId: 's' }]) assert.equal(readGone(p), null);
    assert.equal(readAutoDeclined({ channelCode: 'dm1', fromUsername: 'Ann' }).text, '📵 Ann tried to video call you — your video calls are off');
    assert.equal(readAutoDeclined({ fromUsername: 'Ann' }), null);
  });

  test('a host\'s answer to each signal by role and state', () => {
    const attached = (code) => code === 'dm1';
    const act = (c, fields) => hostSignalAction(signal(fields), { selfId: ME, socketId: 'sMe', call: c, attached, now: 61000 });
    const caller = (state, extra = {}) => call({ state, ...extra });
    const callee = (state, extra = {}) => call({ role: 'callee', state, peerSid: 'sB', ...extra });
    const linked = (state) => caller(state, { peerSid: 'sB', pc: {} });
    const cases = [
      // addressing and own signals
      ['addressed to another socket', caller('outgoing'), { kind: 'decline', toSocketId: 'sOther' }, { act: 'ignore' }],
      ['addressed to this socket', caller('outgoing'), { kind: 'decline', toSocketId: 'sMe' }, { act: 'end', text: '📹 Ben declined the call' }],
      ['from the own user', caller('outgoing'), { kind: 'decline', fromUserId: ME }, { act: 'ignore' }],
      // other devices of the user
      ['accepted elsewhere', callee('incoming'), { kind: 'accept', fromSelf: true, fromUserId: ME }, { act: 'end', text: '📹 Answered on another device' }],
      ['declined elsewhere', callee('incoming'), { kind: 'decline', fromSelf: true, fromUserId: ME }, { act: 'end', text: '📹 Call declined' }],
      ['elsewhere, another call', callee('incoming'), { kind: 'accept', fromSelf: true, callId: 'c2' }, { act: 'ignore' }],
      ['elsewhere, no longer ringing', callee('connecting'), { kind: 'accept', fromSelf: true }, { act: 'ignore' }],
      // rings and queries
      ['ring, no call', null, { kind: 'ring', callId: 'c5' }, { act: 'ring' }],
      ['ring, not attached', null, { kind: 'ring', channelCode: 'dm2' }, { act: 'ignore' }],
      ['ring of the call in hand', callee('incoming'), { kind: 'ring' }, { act: 'ignore' }],
      ['ring while in another call', linked('active'), { kind: 'ring', callId: 'c9', channelCode: 'dm2' }, { act: 'busy' }],
      ['query while ringing out', caller('outgoing'), { kind: 'query', callId: null }, { act: 'answer-query' }],
      ['query once connecting', linked('connecting'), { kind: 'query', callId: null }, { act: 'ignore' }],
      ['query of another DM', caller('outgoing'), { kind: 'query', callId: null, channelCode: 'dm2' }, { act: 'ignore' }],
      // the call in hand only
      ['another call id', caller('outgoing'), { kind: 'decline', callId: 'c2' }, { act: 'ignore' }],
      ['another conversation', caller('outgoing'), { kind: 'decline', channelCode: 'dm2' }, { act: 'ignore' }],
      ['no call', null, { kind: 'hangup' }, { act: 'ignore' }],
      // the caller
      ['accept while ringing out', caller('outgoing'), { kind: 'accept' }, { act: 'accepted' }],
      ['accept once connecting', linked('connecting'), { kind: 'accept' }, { act: 'ignore' }],
      ['busy while ringing out', caller('outgoing'), { kind: 'busy' }, { act: 'end', text: '📹 Ben is on another call' }],
      ['decline once active', linked('active'), { kind: 'decline' }, { act: 'ignore' }],
      ['cancel to a caller', caller('outgoing'), { kind: 'cancel' }, { act: 'ignore' }],
      ['answer', linked('connecting'), { kind: 'answer', sdp: 'v=0' }, { act: 'answer' }],
      ['offer to a caller', linked('connecting'), { kind: 'offer', sdp: 'v=0' }, { act: 'ignore' }],
      ['restart', linked('active'), { kind: 'restart' }, { act: 'restart' }],
      // the callee
      ['cancel while ringing', callee('incoming'), { kind: 'cancel', reason: 'timeout' }, { act: 'end', text: '📹 Missed video call from Ben' }],
      ['cancel from another socket', callee('incoming'), { kind: 'cancel', fromSocketId: 'sB2' }, { act: 'end', text: '📹 Missed video call from Ben' }],
      ['offer', callee('connecting'), { kind: 'offer', sdp: 'v=0' }, { act: 'offer' }],
      ['answer to a callee', callee('connecting'), { kind: 'answer', sdp: 'v=0' }, { act: 'ignore' }],
      ['restart to a callee', callee('active'), { kind: 'restart' }, { act: 'ignore' }],
      ['accept to a callee', callee('incoming'), { kind: 'accept' }, { act: 'ignore' }],
      // either side
      ['another socket of the partner', callee('active'), { kind: 'hangup', fromSocketId: 'sB2' }, { act: 'ignore' }],
      ['hang-up before the start', callee('connecting'), { kind: 'hangup' }, { act: 'end', text: '📹 Call ended' }],
      ['hang-up, started', caller('active', { peerSid: 'sB', startedAt: 1000 }), { kind: 'hangup' }, { act: 'end', text: '📹 Call ended · 1:00' }],
      ['ice', callee('connecting'), { kind: 'ice', candidate: '{}' }, { act: 'ice' }],
      ['media', callee('active'), { kind: 'media', cam: false }, { act: 'media', mic: true, cam: false }],
      ['rebind from a new socket', callee('active'), { kind: 'rebind', fromSocketId: 'sB2' }, { act: 'rebind' }],
      ['rebind while ringing', callee('incoming'), { kind: 'rebind' }, { act: 'ignore' }],
      ['rebind without a known peer', caller('connecting'), { kind: 'rebind' }, { act: 'ignore' }],
    ];
    for (const [why, c, fields, want] of cases) assert.deepEqual(act(c, fields), want, why);
  });

  test('a relay opens the call window only for another user\'s ring, in the window that notifies', () => {
    const ctx = { selfId: ME, socketId: 'sMe', notify: true };
    const cases = [
      [{ kind: 'ring' }, ctx, true],
      [{ kind: 'ring' }, { ...ctx, notify: false }, false],
      [{ kind: 'ring', fromSelf: true }, ctx, false],
      [{ kind: 'ring', fromUserId: ME }, ctx, false],
      [{ kind: 'ring', toSocketId: 'sOther' }, ctx, false],
      [{ kind: 'ring', toSocketId: 'sMe' }, ctx, true],
      [{ kind: 'ring', callId: null }, ctx, false],
      [{ kind: 'hangup' }, ctx, false],
    ];
    for (const [fields, c, want] of cases) assert.equal(relayOpensOnRing(signal(fields), c), want, JSON.stringify(fields));
  });
});

describe('transitions and endings', () => {
  test('the moves between states; everything else is no move', () => {
    const moves = [
      ['incoming', 'accept', 'connecting'], ['outgoing', 'accepted', 'connecting'], ['connecting', 'connected', 'active'],
      ['active', 'connected', 'active'], ['outgoing', 'accept', null], ['incoming', 'accepted', null], ['incoming', 'connected', null],
      ['active', 'accept', null], ['ended', 'accept', null], ['incoming', 'toString', null],
    ];
    for (const [from, event, to] of moves) assert.equal(nextCallState(from, event), to, `${from} ${event}`);
    assert.deepEqual([canAccept(call({ role: 'callee', state: 'incoming' })), canAccept(call()), canAccept(null)], [true, false, false]);
  });

  test('the user\'s hang-up and a failure, by state', () => {
    const cases = [
      ['incoming', 0, { send: { kind: 'decline', to: 'peer' }, text: '📹 Call declined' }, '📹 Call could not connect'],
      ['outgoing', 0, { send: { kind: 'cancel', to: 'all' }, text: '📹 Call cancelled' }, '📹 Call could not connect'],
      ['connecting', 0, { send: { kind: 'hangup', to: 'peer' }, text: '📹 Call ended' }, '📹 Call could not connect'],
      ['active', 1000, { send: { kind: 'hangup', to: 'peer' }, text: '📹 Call ended · 0:59' }, '📹 Call dropped · 0:59'],
    ];
    for (const [state, startedAt, hangup, failed] of cases) {
      const c = call({ state, startedAt });
      assert.deepEqual(hangupPlan(c, 60000), hangup, state);
      assert.deepEqual(failPlan(c, 60000), { send: { kind: 'hangup', to: 'peer' }, text: failed }, state);
    }
  });

  test('ring limits, a lost connection and a gone partner', () => {
    assert.deepEqual(ringTimeoutPlan(call()), { send: { kind: 'cancel', to: 'all', reason: 'timeout' }, text: '📹 No answer' });
    assert.deepEqual(ringTimeoutPlan(call({ role: 'callee', state: 'incoming' })), { send: null, text: '📹 Missed video call from Ben' });
    assert.equal(ringTimeoutPlan(call({ state: 'connecting' })), null);
    assert.equal(ringTimeoutPlan(call({ role: 'callee', state: 'active' })), null);
    const lost = [
      [call(), { text: CALL_TEXTS.connectionLost }],
      [call({ role: 'callee', state: 'incoming', peerSid: 'sB' }), { text: CALL_TEXTS.connectionLost }],
      [call({ state: 'connecting', peerSid: 'sB' }), { text: CALL_TEXTS.connectionLost }],
      [call({ state: 'connecting', pc: {} }), { text: CALL_TEXTS.connectionLost }],
      [call({ state: 'connecting', peerSid: 'sB', pc: {} }), { grace: true }],
      [call({ state: 'active', peerSid: 'sB', pc: {} }), { grace: true }],
    ];
    for (const [c, want] of lost) assert.deepEqual(connectionLostPlan(c), want, JSON.stringify(c));
    const gone = { channelCode: 'dm1', fromSocketId: 'sB' };
    const goneCases = [
      [call({ role: 'callee', state: 'incoming', peerSid: 'sB' }), gone, { text: '📹 Missed video call from Ben' }],
      [call({ state: 'connecting', peerSid: 'sB' }), gone, { text: '📹 Call ended — connection lost' }],
      [call({ state: 'active', peerSid: 'sB', pc: {} }), gone, { grace: true }],
      [call({ state: 'active', peerSid: 'sB', pc: {} }), { ...gone, fromSocketId: 'sB2' }, null],
      [call({ state: 'active', peerSid: 'sB', pc: {} }), { ...gone, channelCode: 'dm2' }, null],
      [call(), gone, null],
      [null, gone, null],
    ];
    for (const [c, g, want] of goneCases) assert.deepEqual(peerGonePlan(c, g), want, JSON.stringify([c, g]));
  });

  test('ICE restarts: the caller at most four per outage, the callee asks, none without signalling', () => {
    const linked = { state: 'active', peerSid: 'sB', pc: {} };
    const cases = [
      [call({ ...linked, restarts: 3 }), true], [call({ ...linked, restarts: 4 }), false],
      [call({ ...linked, role: 'callee', restarts: 9 }), true], [call({ ...linked, sigLost: true }), false],
      [call({ ...linked, pc: null }), false], [call({ ...linked, peerSid: null }), false], [null, false],
    ];
    for (const [c, want] of cases) assert.equal(mayRestartIce(c), want, JSON.stringify(c));
  });
});

describe('button and snapshot', () => {
  test('placing a call and the call button', () => {
    const refusals = [
      [{ canCall: false, connected: true, supported: true }, '📹 Video calls are disabled by an administrator'],
      [{ canCall: true, connected: false, supported: true }, '📹 Not connected — try again in a moment'],
      [{ canCall: true, connected: true, supported: false }, '📹 Calls are not supported here'],
      [{ canCall: true, connected: true, supported: true }, null],
    ];
    for (const [ctx, want] of refusals) assert.equal(startRefusal(ctx), want, JSON.stringify(ctx));
    const presses = [
      [{ relay: true, lockReason: 'Ben only accepts video calls from friends' }, { act: 'note', text: '🔒 Ben only accepts video calls from friends' }],
      [{ relay: true, mine: true, lockReason: 'locked' }, { act: 'focus' }],
      [{ relay: true, other: true }, { act: 'note', text: '📹 You are already in a call' }],
      [{ relay: true, canCall: false }, { act: 'note', text: '📹 Video calls are disabled by an administrator' }],
      [{ relay: true, canCall: true }, { act: 'open' }],
      [{ relay: false, mine: true }, { act: 'focus' }],
      [{ relay: false, other: true }, { act: 'note', text: '📹 You are already in a call' }],
      [{ relay: false, canCall: false }, { act: 'start' }],
    ];
    for (const [ctx, want] of presses) assert.deepEqual(toggleAction(ctx), want, JSON.stringify(ctx));
  });

  test('the snapshot: shaky for any of its three causes', () => {
    assert.equal(callSnapshot(null), null);
    const base = call({ state: 'active', startedAt: 5 });
    assert.deepEqual(callSnapshot(base), { callId: 'c1', state: 'active', startedAt: 5, shaky: false, peerName: 'Ben' });
    for (const cause of ['reconnecting', 'sigLost', 'peerGone']) assert.equal(callSnapshot({ ...base, [cause]: true }).shaky, true, cause);
  });
});

describe('the call\'s devices', () => {
  test('the call key, even empty, wins over room voice\'s; empty and "default" are the system default', () => {
    const cases = [
      ['mic-2', 'mic-1', 'mic-2'],
      ['', 'mic-1', null],
      [null, 'mic-1', 'mic-1'],
      [undefined, 'default', null],
      [null, null, null],
      ['default', 'mic-1', null],
    ];
    for (const [callValue, roomValue, want] of cases) assert.equal(deviceChoice(callValue, roomValue), want, `${callValue} / ${roomValue}`);
  });

  test('device errors by name', () => {
    const cases = [
      ['NotAllowedError', 'Camera permission was denied', '🎙️ Microphone permission was denied — you are muted'],
      ['SecurityError', 'Camera permission was denied', '🎙️ Microphone permission was denied — you are muted'],
      ['NotFoundError', 'No camera found', '🎙️ Microphone unavailable — you are muted'],
      ['OverconstrainedError', 'No camera found', '🎙️ Microphone unavailable — you are muted'],
      ['NotReadableError', 'Camera is in use by another app', '🎙️ Microphone unavailable — you are muted'],
      ['AbortError', 'Camera is in use by another app', '🎙️ Microphone unavailable — you are muted'],
      ['TypeError', 'Could not start camera', '🎙️ Microphone unavailable — you are muted'],
    ];
    for (const [name, cam, mic] of cases) {
      assert.equal(cameraMessage({ name }), cam, name);
      assert.equal(micFailureText({ name }), mic, name);
    }
  });
});
