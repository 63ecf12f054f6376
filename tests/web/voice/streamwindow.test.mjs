// The sharer's side of the stream windows: a viewer made by the test in another member's window
// asks for the sharer's webcam or screen, answers the sharer's offer with a connection of its
// own and decodes the frames. Unavailable while the stream is off; stopping the screen ends only
// the screen's viewers; a new shared surface swaps tracks in place where the kinds allow; the
// server relays by socket id with the sender it knows, only between the room's members.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { peer } from '../harness/devserver.mjs';
import { flushWindow, ready, roundTrip } from '../social/support.mjs';
import { connectedTo, engineCall as run, joinAs, uniq, until, useVoiceEnv, voiceRoom } from './support.mjs';

const t = useVoiceEnv();
const mark = () => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;
const sentBy = (id, event, since) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === id && e.event === event);
const socketId = (page) => page.evaluate(() => window.bramlyneCore.getSocket().id);

// A viewer in a page of its own socket, as a stream window does it: asks, answers each offer
// with a new connection (loopback only), trades candidates with the offer's sender.
const watch = (page, code, target, kind) => page.evaluate(([c, id, k]) => {
  const sock = window.bramlyneCore.getSocket();
  if (window.testViewer) window.testViewer.stop();
  const v = { offers: 0, closed: [], unavailable: 0, pc: null, from: null, handlers: [] };
  const on = (event, fn) => {
    const h = (p) => {
      if (p && p.code === c) fn(p);
    };
    v.handlers.push([event, h]);
    sock.on(event, h);
  };
  v.stop = () => {
    for (const [e, h] of v.handlers) sock.off(e, h);
    if (v.pc) v.pc.close();
  };
  on('stream-window-offer', async (p) => {
    v.offers += 1;
    v.from = p.fromSocketId;
    if (v.pc) v.pc.close();
    const pc = new RTCPeerConnection({ iceServers: [] });
    v.pc = pc;
    pc.onicecandidate = (e) => {
      if (e.candidate) sock.emit('stream-window-ice', { code: c, toSocketId: p.fromSocketId, candidate: e.candidate });
    };
    await pc.setRemoteDescription(p.offer);
    await pc.setLocalDescription();
    sock.emit('stream-window-answer', { code: c, toSocketId: p.fromSocketId, answer: pc.localDescription });
  });
  on('stream-window-ice', (p) => {
    if (p.fromSocketId === v.from && v.pc) v.pc.addIceCandidate(p.candidate).catch(() => {});
  });
  on('stream-window-closed', (p) => v.closed.push(p.fromSocketId));
  on('stream-window-unavailable', () => {
    v.unavailable += 1;
  });
  window.testViewer = v;
  sock.emit('stream-window-request', { code: c, targetUserId: id, kind: k });
}, [code, target, kind]);

// What the page's viewer got: offers, closings, refusals, decoded frames, sound packets, codec.
const viewed = (page) => page.evaluate(async () => {
  const v = window.testViewer;
  const out = { offers: v.offers, closed: v.closed, unavailable: v.unavailable, from: v.from, frames: 0, audio: 0, codec: null };
  if (v.pc) {
    const stats = await v.pc.getStats();
    stats.forEach((r) => {
      if (r.type !== 'inbound-rtp') return;
      if (r.kind === 'audio') out.audio += r.packetsReceived || 0;
      if (r.kind !== 'video') return;
      out.frames += r.framesDecoded || 0;
      out.codec = stats.get(r.codecId)?.mimeType || out.codec;
    });
  }
  return out;
});

// Frames keep coming: more are decoded after the first look than before it.
async function decoding(page, what) {
  await until(async () => (await viewed(page)).frames > 0, { what: `${what}: first frames` });
  const first = (await viewed(page)).frames;
  await until(async () => (await viewed(page)).frames > first, { what: `${what}: more frames` });
}

// The sharer's viewer connections: kind, the kinds sent, the video's limit.
const viewers = (page, code) => page.evaluate((c) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  return [...e._streamWindowPeers].map(([sid, v]) => {
    const senders = v.connection.getSenders().filter((s) => s.track);
    const video = senders.find((s) => s.track.kind === 'video');
    return { sid, kind: v.kind, kinds: senders.map((s) => s.track.kind).sort(), limit: video?.getParameters().encodings[0]?.maxBitrate };
  });
}, code);

// The share as the sharer holds it, and what its mesh connection to `other` sends of it.
const share = (page, code, other) => page.evaluate(([c, id]) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  const tracks = e.screenStream ? e.screenStream.getTracks() : [];
  const pc = e.peers.get(id).connection;
  return {
    sharing: e.isScreenSharing, stream: e.screenStream?.id, hasAudio: e.screenHasAudio, tracks: tracks.map((x) => x.id).sort(),
    live: tracks.every((x) => x.readyState === 'live'),
    sent: e.peers.get(id).screenSenders.map((s) => s.track?.id).sort(),
    meshSenders: pc.getSenders().filter((s) => s.track && tracks.includes(s.track)).length,
    stale: window.testCapture ? window.testCapture.getTracks().map((x) => x.readyState) : null,
  };
}, [code, other]);

// The next display capture of the page: refused, without video, without sound, or as it is.
const nextCapture = (page, how) => page.evaluate((h) => {
  const md = navigator.mediaDevices;
  const real = MediaDevices.prototype.getDisplayMedia.bind(md);
  window.testCapture = null;
  md.getDisplayMedia = async (request) => {
    delete md.getDisplayMedia;
    if (h === 'refused') throw new DOMException('Permission denied', 'NotAllowedError');
    const s = h === 'no video' ? await md.getUserMedia({ audio: true }) : await real(h === 'no sound' ? { ...request, audio: false } : request);
    window.testCapture = s;
    return s;
  };
}, how);

describe('a sharer with viewer windows', () => {
  let room;
  let pa;
  let vc;
  let vd;
  let voiceSocket;

  test('viewers of the webcam and of the screen decode it, the screen with its sound, limited as the mesh is; nothing while it is off', async () => {
    room = voiceRoom(t, 4);
    const { code, who, ids: [a, b, c] } = room;
    // These windows serve the group's later tests too.
    pa = (await joinAs(t, who[0], code, { forFile: true })).page;
    await joinAs(t, who[1], code, { forFile: true });
    vc = (await t.open(who[2], { forFile: true })).page;
    vd = (await t.open(who[3], { forFile: true })).page;
    await Promise.all([ready(t.env, vc), ready(t.env, vd), connectedTo(pa, code, [b])]);
    voiceSocket = await socketId(pa);

    // Straight to the engine: a stream that is off, or no stream kind, gets no connection.
    for (const kind of ['cam', 'screen', 'mic']) t.env.control.pushVoiceEvent(code, 'stream-window-request', { fromSocketId: 'nobody', kind }, a);
    await roundTrip(pa);
    assert.deepEqual(await viewers(pa, code), []);
    for (const [target, kind, what] of [[a, 'cam', 'a webcam that is off'], [a, 'nonsense', 'no stream kind'], [c, 'screen', 'a member not in voice']]) {
      await watch(vc, code, target, kind);
      await until(async () => (await viewed(vc)).unavailable === 1, { what: `unavailable: ${what}` });
    }

    assert.deepEqual([(await run(pa, code, 'startWebcam')).result, (await run(pa, code, 'shareScreen')).result], [true, true]);
    await until(() => {
      const v = t.env.control.voiceState(code);
      return v.cams.includes(a) && v.screens.includes(a);
    }, { what: 'both streams known to the server' });
    await watch(vc, code, a, 'screen');
    await watch(vd, code, a, 'cam');
    await Promise.all([decoding(vc, 'the screen viewer'), decoding(vd, 'the camera viewer')]);
    await until(async () => (await viewed(vc)).audio > 0, { what: 'the screen\'s sound' });
    const [sc, sd] = [await viewed(vc), await viewed(vd)];
    assert.deepEqual([sc.from, sd.from, sd.audio], [voiceSocket, voiceSocket, 0], 'offered from the voice socket; the camera without sound');
    const h264 = await pa.evaluate(() => RTCRtpSender.getCapabilities('video').codecs.some((x) => /h264/i.test(x.mimeType)));
    for (const s of [sc, sd]) assert.match(s.codec, h264 ? /H264/i : /VP8/i, 'the cheap codec first');
    const ids = { [await socketId(vc)]: 'screen', [await socketId(vd)]: 'cam' };
    assert.deepEqual((await viewers(pa, code)).map((v) => [ids[v.sid], v.kind, v.kinds, v.limit]).sort(), [
      ['cam', 'cam', ['video'], 1000000],
      ['screen', 'screen', ['audio', 'video'], 1500000],
    ]);
  });

  test('stopping the screen closes only its viewers; the camera\'s viewer keeps decoding; asking again is unavailable', async () => {
    const { code } = room;
    await run(pa, code, 'stopScreenShare');
    await until(async () => (await viewed(vc)).closed.length === 1, { what: 'the screen viewer told' });
    assert.deepEqual((await viewed(vc)).closed, [voiceSocket]);
    assert.deepEqual((await viewers(pa, code)).map((v) => v.kind), ['cam']);
    await decoding(vd, 'the camera viewer after the screen stopped');
    assert.deepEqual((await viewed(vd)).closed, []);
    await watch(vc, code, room.ids[0], 'screen');
    await until(async () => (await viewed(vc)).unavailable === 1, { what: 'the stopped screen unavailable' });
  });

  test('a new shared surface: false unless sharing; a refusal thrown; tracks swapped in place, or the viewer offered anew when the kinds change', async () => {
    const { code, ids: [a, b] } = room;
    assert.deepEqual(await run(pa, code, 'changeScreenSource'), { result: false }, 'not sharing');
    assert.deepEqual((await run(pa, code, 'shareScreen')).result, true);
    await until(() => t.env.control.voiceState(code).screens.includes(a), { what: 'the share known to the server' });
    await until(async () => (await share(pa, code, b)).meshSenders === 2, { what: 'the share on the mesh' });
    await watch(vc, code, a, 'screen');
    await decoding(vc, 'the screen viewer');

    const cases = [
      // how the capture goes, the result, whether the share's tracks change, the mesh renegotiates, the viewer gets a new offer
      { how: 'refused', want: { error: 'NotAllowedError' }, swapped: false, meshOffer: false, newOffer: false },
      { how: 'no video', want: { result: false }, swapped: false, meshOffer: false, newOffer: false },
      { how: 'as it is', want: { result: true }, swapped: true, meshOffer: false, newOffer: false },
      { how: 'no sound', want: { result: true }, swapped: true, meshOffer: true, newOffer: true },
    ];
    for (const c of cases) {
      const before = await share(pa, code, b);
      const offers = (await viewed(vc)).offers;
      const since = mark();
      await nextCapture(pa, c.how);
      assert.deepEqual(await run(pa, code, 'changeScreenSource'), c.want, c.how);
      await flushWindow(t.env, pa, a, `changed: ${c.how}`);
      const after = await share(pa, code, b);
      assert.equal(after.sharing && after.live && after.stream === before.stream, true, `${c.how}: the same stream shared on`);
      assert.equal(after.tracks.join() !== before.tracks.join(), c.swapped, `${c.how}: tracks swapped`);
      assert.deepEqual(after.sent, after.tracks, `${c.how}: the mesh sends the share's tracks`);
      assert.equal(sentBy(a, 'voice-offer', since).length > 0, c.meshOffer, `${c.how}: mesh renegotiated`);
      if (c.how === 'no video') assert.deepEqual(after.stale, ['ended'], 'the unused capture stopped');
      if (c.how === 'no sound') assert.equal(after.hasAudio, false);
      if (c.newOffer) await until(async () => (await viewed(vc)).offers === offers + 1, { what: `${c.how}: the viewer offered anew` });
      await decoding(vc, `the screen viewer after: ${c.how}`);
      assert.equal((await viewed(vc)).offers, offers + (c.newOffer ? 1 : 0), `${c.how}: offers to the viewer`);
      assert.deepEqual((await viewers(pa, code)).find((v) => v.kind === 'screen').kinds, after.hasAudio ? ['audio', 'video'] : ['video']);
    }
  });

  test('leaving voice closes every viewer\'s connection and tells each', async () => {
    const { code } = room;
    const closedBefore = (await viewed(vc)).closed.length;
    await pa.evaluate((c) => window.bramlyneCore.seams.call('leaveVoice', c), code);
    await until(async () => (await viewed(vd)).closed.length === 1 && (await viewed(vc)).closed.length === closedBefore + 1,
      { what: 'both viewers told' });
    assert.deepEqual([(await viewed(vd)).closed, (await viewed(vc)).closed.at(-1)], [[voiceSocket], voiceSocket]);
  });
});

test('the server relays by socket id with the sender it knows, only between the room\'s members', async () => {
  const { code, who } = voiceRoom(t, 2);
  const outsider = t.env.control.createUser({ username: uniq('out') });
  const connect = async (w) => {
    const p = await peer(t.env.chatOrigin, w);
    t.closers.push(() => p.close());
    return p;
  };
  const [sharer, other, viewer, stranger] = await Promise.all([connect(who[0]), connect(who[0]), connect(who[1]), connect(outsider)]);
  sharer.emit('voice-join', { code });
  sharer.emit('webcam-started', { code });
  await sharer.roundTrip();
  const all = { sharer, other, viewer, stranger };
  const [s, v, o] = [sharer.socket.id, viewer.socket.id, stranger.socket.id];
  const scoped = (body) => ({ code, channelCode: code, ...body });
  const target = who[0].user.id;
  const cases = [
    ['a request reaches the voice socket only', viewer, 'stream-window-request', { code, targetUserId: target, kind: 'cam', fromSocketId: 'forged' },
      'sharer', scoped({ fromSocketId: v, kind: 'cam' })],
    ['a stream that is off', viewer, 'stream-window-request', { code, targetUserId: target, kind: 'screen' }, 'viewer', scoped({})],
    ['a request from outside the room', stranger, 'stream-window-request', { code, targetUserId: target, kind: 'cam' }, null],
    ['an offer with a forged sender', sharer, 'stream-window-offer', { code, toSocketId: v, offer: { type: 'offer' }, fromSocketId: o },
      'viewer', scoped({ fromSocketId: s, offer: { type: 'offer' } })],
    ['an answer', viewer, 'stream-window-answer', { code, toSocketId: s, answer: { type: 'answer' } }, 'sharer', scoped({ fromSocketId: v, answer: { type: 'answer' } })],
    ['a candidate', viewer, 'stream-window-ice', { code, toSocketId: s, candidate: { candidate: 'c' } }, 'sharer', scoped({ fromSocketId: v, candidate: { candidate: 'c' } })],
    ['the closing', sharer, 'stream-window-closed', { code, toSocketId: v, fromSocketId: 'forged' }, 'viewer', scoped({ fromSocketId: s })],
    ['an offer from outside the room', stranger, 'stream-window-offer', { code, toSocketId: v, offer: { type: 'offer' } }, null],
    ['an offer to outside the room', sharer, 'stream-window-offer', { code, toSocketId: o, offer: { type: 'offer' } }, null],
    ['an answer to no socket', viewer, 'stream-window-answer', { code, toSocketId: 'nosuch', answer: { type: 'answer' } }, null],
    ['an offer without one', sharer, 'stream-window-offer', { code, toSocketId: v }, null],
    ['a candidate without a room', viewer, 'stream-window-ice', { toSocketId: s, candidate: { candidate: 'c' } }, null],
  ];
  for (const [what, from, event, payload, to, want] of cases) {
    const seen = Object.fromEntries(Object.entries(all).map(([k, p]) => [k, p.seen.length]));
    from.emit(event, payload);
    await from.roundTrip();
    await Promise.all(Object.values(all).map((p) => p.roundTrip()));
    const got = Object.fromEntries(Object.entries(all).map(([k, p]) => [k, p.seen.slice(seen[k]).filter((e) => e.event.startsWith('stream-window'))]));
    const expected = Object.fromEntries(Object.keys(all).map((k) => [k, []]));
    if (to) expected[to] = [{ event: to === 'viewer' && event === 'stream-window-request' ? 'stream-window-unavailable' : event, payload: want }];
    assert.deepEqual(got, expected, what);
  }
});
