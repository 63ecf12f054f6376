// Capture in a page with fake devices: the microphone captured raw, a saved device that fails
// falls back to the default and its key goes, a device switch replaces raw stream, gate and
// sent stream without a new offer; and signalling nonsense pushed at the page is ignored.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connectedTo, joinAs, until, useVoiceEnv, voiceRoom } from './support.mjs';

const t = useVoiceEnv();
const mark = () => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;
const sent = (id, event, since) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === id && e.event === event);

const micOf = (page, code) => page.evaluate((c) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  const raw = e.rawStream.getAudioTracks()[0];
  const s = raw.getSettings();
  const sent = [...e.peers.values()].flatMap((p) => p.connection.getSenders()).filter((x) => x.track && x.track.kind === 'audio').map((x) => x.track.id);
  return {
    raw: raw.id, local: e.localStream.getAudioTracks()[0].id, gate: !!e._gate, sent,
    settings: { echoCancellation: s.echoCancellation, noiseSuppression: s.noiseSuppression, autoGainControl: s.autoGainControl },
    saved: localStorage.getItem('morva_input_device'),
  };
}, code);

test('raw capture; a bogus saved microphone falls back and its key goes; a switch swaps the chain without an offer', async () => {
  const { code, who, ids: [a, b] } = voiceRoom(t, 2);
  const pa = (await joinAs(t, who[0], code, { local: { morva_input_device: 'no-such-device' } })).page;
  const pop = await joinAs(t, who[1], code);
  await Promise.all([connectedTo(pa, code, [b]), connectedTo(pop.page, code, [a])]);
  const first = await micOf(pa, code);
  assert.deepEqual(first.settings, { echoCancellation: false, noiseSuppression: false, autoGainControl: false });
  assert.equal(first.saved, null, 'the failed key is gone');
  assert.deepEqual(first.sent, [first.local], 'the gated track is what goes out');

  const since = mark();
  await pa.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).switchInputDevice(''), code);
  const after = await micOf(pa, code);
  assert.notEqual(after.raw, first.raw);
  assert.notEqual(after.local, first.local);
  assert.deepEqual(after.sent, [after.local], 'the sender carries the new gated track');
  assert.equal(after.saved, '');
  await pa.evaluate(() => new Promise((r) => { setTimeout(r, 0); }));
  assert.deepEqual(sent(a, 'voice-offer', since), [], 'no renegotiation');
});

test('nonsense pushed at an engine is ignored: no origin line, a stranger, stray candidates, empty payloads', async () => {
  const { code, who, ids: [a] } = voiceRoom(t, 1);
  const pop = await joinAs(t, who[0], code);
  const junk = [
    ['voice-offer', { from: { id: 999 }, offer: { type: 'offer', sdp: 'v=0\r\ns=-\r\n' } }],
    ['voice-offer', { from: { id: 'abc' }, offer: { type: 'offer', sdp: 'x' } }],
    ['voice-offer', { from: null }],
    ['voice-answer', { from: { id: 998 }, answer: { type: 'answer', sdp: 'x' } }],
    ['voice-ice-candidate', { from: { id: 997 }, candidate: { candidate: 'candidate:1 1 udp 1 127.0.0.1 9 typ host' } }],
    ['voice-ice-candidate', { from: { id: 999 } }],
    ['voice-existing-users', { users: 'many', micOwnerId: 'x' }],
    ['voice-user-left', { user: null }],
    ['mic-owner-changed', { newOwner: { id: 1 } }],
    ['jump-state-updated', { jumpUsers: 'all' }],
    ['renegotiate-audio', { targetUserId: null }],
    ['webcam-started', {}],
    ['active-screen-sharers', { sharers: [null, 5, { id: 'x' }] }],
  ];
  for (const [event, payload] of junk) t.env.control.pushVoiceEvent(code, event, payload);
  t.env.control.emitToUser(a, 'voice-offer', { from: { id: 1 }, offer: { type: 'offer', sdp: 'v=0' } });
  t.env.control.emitToUser(a, 'voice-users-update', { users: [{ id: a, display_name: '<b>x</b>' }] });
  await until(() => t.env.control.log.since(0).filter((e) => e.kind === 'push' && e.userId === null && e.payload?.code === code).length >= junk.length,
    { what: 'the pushes sent' });
  await pop.page.evaluate(() => new Promise((r) => { window.bramlyneCore.getSocket().emit('ping-check', () => r()); }));
  assert.deepEqual(pop.win.errors.map(String), []);
  assert.equal(await pop.page.evaluate((c) => {
    const e = window.bramlyneCore.seams.call('voiceFor', c);
    return !!e && e.inVoice && !document.body.innerHTML.includes('<b>x</b>');
  }, code), true);
});
