// Room voice between real pages: three members of one room, each in a room pop-out of their own
// with fake devices, over the dev server. Who hears whom is read from the incoming audio's
// energy: the floor owner is heard by all, nobody else by anyone, a muted owner sends silence;
// the joiner makes every connection; crossing ICE restarts settle with both sides agreeing.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { click, connectedTo, heardOver, joinAs, until, useVoiceEnv, voiceLines, voiceRoom, waitInPage } from './support.mjs';

const t = useVoiceEnv();
// Gated silence still carries the codec's faint noise; the fake device's beeps carry far more.
const SILENT = 1e-6;
const heard = (energy) => energy > SILENT;
const offersBy = (id, code) => t.env.control.log.since(0)
  .filter((e) => e.kind === 'event' && e.event === 'voice-offer' && e.userId === id && e.payload && e.payload.code === code);
const isOwner = (page, code) => page.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).isMicOwner(), code);
const restart = (page, code, other) => page.evaluate(([c, id]) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  e._restartIce(id, e.peers.get(id).connection);
}, [code, other]);
const leave = (page, code) => page.evaluate((c) => window.bramlyneCore.seams.call('leaveVoice', c), code);
const ufrags = (page, code, other) => page.evaluate(([c, id]) => {
  const pc = window.bramlyneCore.seams.call('voiceFor', c).peers.get(id).connection;
  const f = (d) => (/a=ice-ufrag:(\S+)/.exec(d ? d.sdp : '') || [])[1];
  return { local: f(pc.currentLocalDescription), remote: f(pc.currentRemoteDescription), state: pc.signalingState };
}, [code, other]);

describe('three members in one room', () => {
  let room;
  let pops;
  test('the joiner makes every connection; all hear the owner and nobody else; a muted owner sends silence', async () => {
    room = voiceRoom(t, 3);
    const { code, ids: [a, b, c] } = room;
    pops = [];
    // The three windows serve this group's later tests too.
    for (const who of room.who) pops.push(await joinAs(t, who, code, { forFile: true }));
    const [pa, pb, pc] = pops.map((p) => p.page);
    await Promise.all([connectedTo(pa, code, [b, c]), connectedTo(pb, code, [a, c]), connectedTo(pc, code, [a, b])]);
    assert.deepEqual([offersBy(a, code).length, offersBy(b, code).length, offersBy(c, code).length], [0, 1, 2],
      'members already in voice never offer to a joiner');

    await click(pa, 'sb-lock', code);
    await waitInPage(pb, (x) => window.bramlyneCore.seams.call('roomVoiceState', x)?.micOwnerId !== null, code);
    await until(async () => heard((await heardOver(pb, code, 50))[a]), { what: 'b hears the owner' });
    const [hb, hc] = await Promise.all([heardOver(pb, code), heardOver(pc, code)]);
    assert.ok(heard(hb[a]) && heard(hc[a]), 'both hear the owner');
    assert.deepEqual([heard(hb[c]), heard(hc[b])], [false, false], 'nobody hears a member without the floor');
    const owner = await pa.evaluate((x) => document.getElementById(`room-float-voice-users-${x}`).textContent, code);
    assert.match(owner, /🎙️/);
    assert.deepEqual(await pa.evaluate((x) => document.getElementById(`room-float-sb-lock-${x}`).textContent, code), '🎙️ USED');
    assert.deepEqual(await pb.evaluate((x) => document.getElementById(`room-float-sb-lock-${x}`).textContent, code), 'MIC USED');

    await pa.evaluate((x) => document.getElementById(`room-float-sb-selfmute-${x}`).click(), code);
    await heardOver(pb, code, 50);
    const muted = await heardOver(pb, code);
    assert.equal(heard(muted[a]), false, 'a muted owner sends silence');
    assert.equal(await isOwner(pa, code), true, 'and stays owner');
    await pa.evaluate((x) => document.getElementById(`room-float-sb-selfmute-${x}`).click(), code);
    await until(async () => heard((await heardOver(pb, code, 50))[a]), { what: 'heard again after unmuting' });
  });

  test('crossing ICE restarts: both sides agree on the new credentials and the owner is heard again', async () => {
    const { code, ids: [a, b] } = room;
    const [pa, pb] = pops.map((p) => p.page);
    const before = await ufrags(pa, code, b);
    await Promise.all([restart(pa, code, b), restart(pb, code, a)]);
    await until(async () => {
      const [x, y] = await Promise.all([ufrags(pa, code, b), ufrags(pb, code, a)]);
      return x.state === 'stable' && y.state === 'stable' && x.local !== before.local && x.remote === y.local && y.remote === x.local;
    }, { what: 'both sides stable with each other\'s new credentials' });
    await connectedTo(pb, code, [a]);
    try {
      await until(async () => heard((await heardOver(pb, code, 50))[a]), { what: 'the owner heard after the restarts' });
    } catch (err) {
      err.message += `\n${pops.slice(0, 2).map(voiceLines).join('\n')}`;
      throw err;
    }
  });

  test('a member who leaves is dropped by the others; the owner leaving frees the floor', async () => {
    const { code, ids: [a, , c] } = room;
    const [pa, pb, pc] = pops.map((p) => p.page);
    await leave(pc, code);
    await waitInPage(pa, ([x, id]) => !window.bramlyneCore.seams.call('voiceFor', x).peers.has(id), [code, c]);
    assert.equal(await pa.evaluate(([x, id]) => !!document.getElementById(`voice-audio-${x}-${id}`), [code, c]), false);
    await leave(pa, code);
    await waitInPage(pb, (x) => window.bramlyneCore.seams.call('voiceFor', x).micOwnerId === null, code);
    assert.equal(await pb.evaluate((x) => document.getElementById(`room-float-sb-lock-${x}`).textContent, code), '🎙️ LOCK');
    assert.deepEqual(await pb.evaluate((x) => [...window.bramlyneCore.seams.call('voiceFor', x).peers.keys()], code), [], `${a} is gone too`);
  });
});

test('two members start their webcams at once: each connection carries the other\'s video', async () => {
  const { code, who, ids: [a, b] } = voiceRoom(t, 2);
  const pa = (await joinAs(t, who[0], code)).page;
  const pb = (await joinAs(t, who[1], code)).page;
  await Promise.all([connectedTo(pa, code, [b]), connectedTo(pb, code, [a])]);
  const start = (page) => page.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).startWebcam(), code);
  assert.deepEqual(await Promise.all([start(pa), start(pb)]), [true, true]);
  const frames = (page, other) => page.evaluate(async ([c, id]) => {
    const pc = window.bramlyneCore.seams.call('voiceFor', c).peers.get(id).connection;
    let decoded = 0;
    (await pc.getStats()).forEach((r) => {
      if (r.type === 'inbound-rtp' && r.kind === 'video') decoded += r.framesDecoded || 0;
    });
    return { decoded, state: pc.signalingState };
  }, [code, other]);
  await until(async () => {
    const [x, y] = await Promise.all([frames(pa, b), frames(pb, a)]);
    return x.decoded > 0 && y.decoded > 0 && x.state === 'stable' && y.state === 'stable';
  }, { what: 'each side decoding the other\'s camera' });
  await until(() => t.env.control.voiceState(code).cams.length === 2, { what: 'both cameras known to the server' });
  const codec = await pa.evaluate(async ([c, id]) => {
    const pc = window.bramlyneCore.seams.call('voiceFor', c).peers.get(id).connection;
    const stats = await pc.getStats();
    let mime = null;
    stats.forEach((r) => {
      if (r.type === 'outbound-rtp' && r.kind === 'video' && r.codecId) mime = stats.get(r.codecId)?.mimeType || null;
    });
    const h264 = RTCRtpSender.getCapabilities('video').codecs.some((x) => /h264/i.test(x.mimeType));
    return { mime, h264 };
  }, [code, b]);
  assert.match(codec.mime, codec.h264 ? /H264/i : /VP8/i, 'the cheap codec first');
});

// A connection's operations never settle once it is closed under them. Member b's first offer
// reaches a that way (its answer never comes back), b leaves and joins again: a's handling of
// b's signals goes on after the step's limit, answers the new offer and connects.
test('a signalling step that never settles holds a member\'s later signals only until its limit', async () => {
  const { code, who, ids: [a, b] } = voiceRoom(t, 2);
  const popA = await joinAs(t, who[0], code, { clock: true });
  const pa = popA.page;
  await pa.evaluate(() => {
    const real = RTCPeerConnection.prototype.setLocalDescription;
    let held = false;
    RTCPeerConnection.prototype.setLocalDescription = function setLocal(...args) {
      if (held || this.signalingState !== 'have-remote-offer') return real.apply(this, args);
      held = true;
      return new Promise(() => {});
    };
  });
  const pb = (await joinAs(t, who[1], code)).page;
  await waitInPage(pa, ([c, id]) => window.bramlyneCore.seams.call('voiceFor', c).peers.get(id)?.connection.signalingState === 'have-remote-offer',
    [code, b], { what: 'b\'s first offer held unanswered' });
  await leave(pb, code);
  await waitInPage(pa, ([c, id]) => !window.bramlyneCore.seams.call('voiceFor', c).peers.has(id), [code, b], { what: 'b gone' });
  const since = offersBy(b, code).length;
  await pb.evaluate((c) => window.bramlyneCore.seams.call('joinVoice', c), code);
  await until(() => offersBy(b, code).length > since, { what: 'b offering again' });
  await pa.clock.runFor(10000);
  await Promise.all([connectedTo(pa, code, [b]), connectedTo(pb, code, [a])]);
  assert.equal(popA.win.console.filter((m) => m.text === `[RoomVoice] Signalling with ${b} held 10000 ms at the answer; going on`).length, 1);
});
