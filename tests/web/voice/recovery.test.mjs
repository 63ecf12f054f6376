// Talk detection and recovery on the page clock, in one member's page: the talk thresholds over
// a stubbed analyser, the recapture spacing of a dead microphone, and the metrics every 2 s.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { joinAs, until, useVoiceEnv, voiceRoom } from './support.mjs';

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
