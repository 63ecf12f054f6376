// Talk detection and recovery on the page clock: the talk thresholds over a stubbed analyser,
// the recapture spacing of a dead microphone, the metrics every 2 s; between two members, a
// frozen audio clock (levels and talk marks from the synchronisation sources, the owner sent
// over the raw track) and a stalled playback element re-slotted at most once per 6 s.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connectedTo, heardOver, joinAs, until, useVoiceEnv, voiceRoom, waitInPage } from './support.mjs';

const t = useVoiceEnv();
const mark = () => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;
const sent = (id, event, since) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === id && e.event === event);

async function flushed(page, id) {
  const n = `f${Math.random()}`;
  await page.evaluate((x) => window.bramlyneCore.getSocket().emit('test-marker', { n: x }), n);
  await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === id && e.event === 'test-marker' && e.payload?.n === n);
}

test('a remote member at 12 is not talking, at 13 at once, and stays so until 300 ms after it falls back', async () => {
  const { code, who: [w] } = voiceRoom(t, 1);
  const { page } = await joinAs(t, w, code, { clock: true });
  await page.evaluate((c) => {
    const e = window.bramlyneCore.seams.call('voiceFor', c);
    window.__talk = [];
    e.onTalkingChange = (who, on) => window.__talk.push([who, on]);
    const stub = { level: 0, getByteFrequencyData(b) { b.fill(stub.level); } };
    window.__stub = stub;
    e.analysers.set(42, { analyser: stub, bytes: new Uint8Array(8), timer: null, source: { disconnect() {} } });
  }, code);
  const tick = (level) => page.evaluate(([c, l]) => {
    window.__stub.level = l;
    window.bramlyneCore.seams.call('voiceFor', c)._remoteTalkTick(42);
    return window.__talk.slice();
  }, [code, level]);
  assert.deepEqual(await tick(12), []);
  assert.deepEqual(await tick(13), [[42, true]]);
  assert.deepEqual(await tick(12), [[42, true]]);
  await page.clock.runFor(299);
  assert.deepEqual(await tick(12), [[42, true]], 'still talking within 300 ms');
  await page.clock.runFor(2);
  assert.deepEqual(await page.evaluate(() => window.__talk), [[42, true], [42, false]]);
  assert.equal(await page.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).getUserAudioLevel(42), code), (12 / 128) * 100,
    'the analyser level while the context is healthy');
});

test('a dead microphone is recaptured at most every 3 s, and every 15 s once 4 fell within 30 s', async () => {
  const { code, who: [w] } = voiceRoom(t, 1);
  const { page } = await joinAs(t, w, code, { clock: true });
  await page.evaluate(() => {
    const real = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    window.__captures = 0;
    navigator.mediaDevices.getUserMedia = (c) => {
      window.__captures++;
      return real(c);
    };
  });
  const attempt = () => page.evaluate(async (c) => {
    const e = window.bramlyneCore.seams.call('voiceFor', c);
    await e._reacquireMic();
    return window.__captures;
  }, code);
  // [ms to run before the attempt, captures counted after it]
  const steps = [[0, 1], [1000, 1], [2100, 2], [3000, 3], [3000, 4], [3000, 4], [10000, 4], [2100, 5]];
  for (const [ms, want] of steps) {
    if (ms) await page.clock.runFor(ms);
    assert.equal(await attempt(), want, `after ${ms} ms more`);
  }
});

test('metrics: a performance update every 2 s in voice, none after leaving', async () => {
  const { code, who: [w], ids: [id] } = voiceRoom(t, 1);
  const { page } = await joinAs(t, w, code, { clock: true });
  const since = mark();
  for (let i = 1; i <= 3; i++) {
    await page.clock.runFor(2000);
    await until(() => sent(id, 'performance_update', since).length === i, { what: `update ${i}` });
  }
  const update = sent(id, 'performance_update', since)[0].payload;
  assert.deepEqual([update.channelCode, update.userId, update.metrics.fps, typeof update.metrics.ping], [code, id, 30, 'number']);
  await page.evaluate((c) => window.bramlyneCore.seams.call('leaveVoice', c), code);
  await page.clock.runFor(6000);
  await flushed(page, id);
  assert.equal(sent(id, 'performance_update', since).length, 3);
});

// Two members on their own paused clocks, connected; `a` owns the floor when asked.
async function pair({ floor = false } = {}) {
  const room = voiceRoom(t, 2);
  const { code, who, ids: [a, b] } = room;
  const pa = (await joinAs(t, who[0], code, { clock: true })).page;
  const pb = (await joinAs(t, who[1], code, { clock: true })).page;
  await Promise.all([connectedTo(pa, code, [b]), connectedTo(pb, code, [a])]);
  for (const page of [pa, pb]) {
    await page.evaluate(() => {
      window.__warns = [];
      const warn = console.warn.bind(console);
      console.warn = (...args) => {
        window.__warns.push(args.map(String).join(' '));
        warn(...args);
      };
    });
  }
  if (floor) {
    await pa.evaluate((c) => document.getElementById(`room-float-sb-lock-${c}`).click(), code);
    await waitInPage(pb, ([c, id]) => window.bramlyneCore.seams.call('roomVoiceState', c)?.micOwnerId === id
      && document.querySelector(`#room-float-voice-users-${c} [data-user-id="${id}"]`), [code, a]);
  }
  return { ...room, pa, pb };
}

const warned = (page, text) => page.evaluate((x) => window.__warns.filter((w) => w.startsWith(x)).length, text);

// The audio context's clock stands still (or runs again) while the context stays "running".
const freezeAudioClock = (page, code, frozen) => page.evaluate(([c, on]) => {
  const ctx = window.bramlyneCore.seams.call('voiceFor', c).audioCtx;
  if (on) Object.defineProperty(ctx, 'currentTime', { value: ctx.currentTime, configurable: true });
  else delete ctx.currentTime;
}, [code, frozen]);

// In `page`, what reaches it from member `from`: every analyser reads `probe.mean`, and the
// receiver of that member's microphone reports `probe.source` ([audio level, age in ms]) as
// its synchronisation source; every other receiver reports none.
const stubLevels = (page, code, from) => page.evaluate(([c, id]) => {
  window.__probe = { mean: 0, source: null };
  AnalyserNode.prototype.getByteFrequencyData = function fill(bytes) {
    bytes.fill(window.__probe.mean);
  };
  RTCRtpReceiver.prototype.getSynchronizationSources = function sources() {
    const e = window.bramlyneCore.seams.call('voiceFor', c);
    const s = window.__probe.source;
    if (!s || !e || e.peers.get(id)?.micReceiver !== this) return [];
    // Aged from the earlier of the two wall clocks, which the paused clock can set apart.
    const now = Math.min(Date.now(), performance.timeOrigin + performance.now());
    return [{ source: 1, audioLevel: s[0], timestamp: now - s[1], rtpTimestamp: 0 }];
  };
}, [code, from]);

const senderTrack = (page, code, to) => page.evaluate(([c, id]) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  const sent = e.peers.get(id).connection.getSenders().filter((s) => s.track && s.track.kind === 'audio').map((s) => s.track);
  const raw = e.rawStream.getAudioTracks()[0];
  const gated = e.localStream.getAudioTracks()[0];
  return sent.map((x) => (x === raw ? 'raw' : x === gated ? 'gated' : 'other')).join();
}, [code, to]);

test('a frozen audio clock: levels, talk marks and meters follow the synchronisation sources; the owner goes out raw', async () => {
  const { code, ids: [a, b], pa, pb } = await pair({ floor: true });
  assert.equal(await senderTrack(pa, code, b), 'gated');

  // The owner's clock stands still: seen at the second check, not the first, and warned once.
  await freezeAudioClock(pa, code, true);
  await pa.clock.runFor(2000);
  assert.equal(await senderTrack(pa, code, b), 'gated', 'one check has not seen it stand still yet');
  await pa.clock.runFor(2000);
  assert.equal(await senderTrack(pa, code, b), 'raw', 'the raw track bypasses the frozen gate');
  await until(async () => (await heardOver(pb, code, 50))[a] > 1e-6, { what: 'the owner heard over the raw track' });
  const stalled = '[RoomVoice] AudioContext render stalled - using element/raw-mic fallback';
  await pa.clock.runFor(2000);
  assert.equal(await warned(pa, stalled), 1);
  assert.equal(await pa.evaluate((c) => window.bramlyneCore.seams.call('voiceFor', c).audioCtx.state, code), 'running',
    'suspended and resumed');
  // [what, mute clicked, clock frozen, what goes out after the next check]
  const outbound = [
    ['muted while frozen: the gate\'s silence', true, true, 'gated'],
    ['unmuted while frozen', true, true, 'raw'],
    ['the clock runs again', false, false, 'gated'],
  ];
  for (const [what, click, frozen, want] of outbound) {
    if (click) await pa.evaluate((c) => document.getElementById(`room-float-sb-selfmute-${c}`).click(), code);
    await freezeAudioClock(pa, code, frozen);
    await pa.clock.runFor(2000);
    assert.equal(await senderTrack(pa, code, b), want, what);
  }

  // The listener's clock: what its owner row, meter and level show for the owner.
  await stubLevels(pb, code, a);
  const shown = async () => {
    await pb.clock.runFor(500);
    return pb.evaluate(([c, id]) => ({
      level: Math.round(window.bramlyneCore.seams.call('voiceFor', c).getUserAudioLevel(id) * 100) / 100,
      talking: document.querySelector(`#room-float-voice-users-${c} [data-user-id="${id}"]`).classList.contains('talking'),
      bars: document.querySelectorAll(`#room-float-sb-audio-bars-${c} span.active`).length,
    }), [code, a]);
  };
  const set = (mean, source) => pb.evaluate(([m, s]) => Object.assign(window.__probe, { mean: m, source: s }), [mean, source]);
  // [what, clock frozen, analyser mean, source [audio level, age ms] or null, level, talking, bars]
  const cases = [
    ['healthy: the analyser', false, 64, null, 50, true, 10],
    ['healthy, the analyser silent: the source', false, 0, [0.1, 0], 60, true, 12],
    ['frozen: a stale analyser is not read', true, 64, null, 0, false, 0],
    ['frozen: the source', true, 64, [0.1, 0], 60, true, 12],
    ['frozen: a source 1,500 ms old still counts', true, 64, [1, 1500], 100, true, 20],
    ['frozen: one 1,501 ms old does not', true, 64, [1, 1501], 0, false, 0],
    ['frozen: a source below -50 dB is silence', true, 64, [0.002, 0], 0, false, 0],
    ['running again: the analyser', false, 64, [1, 0], 50, true, 10],
  ];
  let frozen = false;
  for (const [what, freeze, mean, source, level, talking, bars] of cases) {
    await set(mean, source);
    if (freeze !== frozen) {
      await freezeAudioClock(pb, code, freeze);
      await pb.clock.runFor(4000);
      frozen = freeze;
    }
    assert.deepEqual(await shown(), { level, talking, bars }, what);
  }
});

test('a playback element that stands still while sound arrives is re-slotted once, and not again within 6 s', async () => {
  const { code, ids: [a], pb } = await pair();
  // The incoming track unmutes with its first packets and is played anew 150 ms later: done first.
  await waitInPage(pb, ([c, id]) => window.bramlyneCore.seams.call('voiceFor', c).peers.get(id).micStream.getAudioTracks()[0]?.muted === false,
    [code, a]);
  await pb.clock.runFor(200);
  await stubLevels(pb, code, a);
  // Each read of the element's playback time moves it on while it plays; so any check, the
  // 2 s timer's or a gesture's, sees it advance, and one while it stands sees it stand.
  await pb.evaluate(([c, id]) => {
    const el = document.getElementById(`voice-audio-${c}-${id}`);
    let t = 0;
    window.__el = { plays: true };
    Object.defineProperty(el, 'currentTime', { get: () => (window.__el.plays ? ++t : t), configurable: true });
  }, [code, a]);
  // Sets the element and the sound, and runs the check a press anywhere in the window runs.
  const check = (plays, sound) => pb.evaluate(([c, id, p, s]) => {
    window.__el.plays = p;
    window.__probe.source = s ? [0.5, 0] : null;
    document.dispatchEvent(new PointerEvent('pointerdown'));
    const el = document.getElementById(`voice-audio-${c}-${id}`);
    const held = window.bramlyneCore.seams.call('voiceFor', c).peers.get(id).micStream.getAudioTracks()[0];
    return { stream: el.srcObject.id, same: el.srcObject.getAudioTracks()[0] === held };
  }, [code, a, plays, sound]);
  const reslot = `[RoomVoice] playback element stalled for ${a} - re-slotting`;
  // [page ms to run first, the element plays, sound arrives, re-slots so far]
  const steps = [
    [0, true, true, 0], [0, true, true, 0],
    [0, false, true, 1],
    [0, true, true, 1], [0, true, true, 1],
    [0, false, true, 1],
    [5999, false, true, 1],
    [1, false, true, 2],
    [0, true, true, 2], [0, true, true, 2],
    [6000, false, false, 2],
    [0, false, true, 3],
  ];
  let stream = (await check(true, true)).stream;
  let slots = 0;
  for (const [i, [ms, plays, sound, want]] of steps.entries()) {
    if (ms) await pb.clock.runFor(ms);
    const now = await check(plays, sound);
    assert.equal(await warned(pb, reslot), want, `step ${i}: ${ms} ms, ${plays ? 'plays' : 'stands'}, ${sound ? 'sound' : 'silence'}`);
    assert.equal(now.stream !== stream, want > slots, `step ${i}: a new stream only with a re-slot`);
    assert.ok(now.same, 'the same track plays on');
    stream = now.stream;
    slots = want;
  }
});
