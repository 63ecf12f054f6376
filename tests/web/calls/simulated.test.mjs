// Simulated devices for testing calls on one computer: an administrator's "always" sends the
// test pattern and the babbling microphone, which the partner receives; "fallback" uses them
// only for a busy device (the page's device failing by name); an administrator without the
// mode is asked; anybody else's mode counts for nothing; switching the mode mid-call.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useVoiceEnv } from '../voice/support.mjs';
import { callers, flowing, inCall, mediaOf, run, seenIn, settled, until } from './mediaSupport.mjs';

const t = useVoiceEnv();
const MODE_KEY = 'morva_dm_call_testdev';
const BUSY_CAM = '📷 Camera is in use by another app';

describe('the "always" mode', () => {
  test('an administrator sends simulated tracks the partner receives; a non-administrator\'s mode is ignored', async () => {
    const s = await inCall(t, {
      clock: false,
      a: { admin: true, local: { [MODE_KEY]: 'always' } },
      b: { admin: false, local: { [MODE_KEY]: 'always' } },
    });
    const ann = await settled(s.ann.page);
    assert.deepEqual([ann.micSim, ann.testPattern, ann.micOn, ann.camOn], [true, true, true, true]);
    assert.equal(await s.ann.page.evaluate(() => window.gum.calls.length), 0, 'no real device asked for');
    const ben = await settled(s.ben.page);
    assert.deepEqual([ben.micSim, ben.testPattern], [false, false]);
    assert.deepEqual(await s.ben.page.evaluate(() => window.gum.calls.map((c) => c.kind)), ['audio', 'video']);
    await flowing(s.ben.page);
    await flowing(s.ann.page);
  });
});

describe('a busy device', () => {
  // Places a call with the mode and the devices failing as given, hands over its media and
  // what was noted and asked, then hangs up.
  async function attempt(page, code, { mode = '', fail, answer = null }, check) {
    await page.evaluate(([key, m, f, a]) => {
      localStorage.setItem(key, m);
      window.gum.fail = f;
      window.gum.calls = [];
      window.confirmAnswer = a;
      window.testCall.seen.notes.length = 0;
      window.testCall.seen.asked.length = 0;
    }, [MODE_KEY, mode, fail, answer]);
    const before = (await page.evaluate(() => window.testCall.dmCall.trace())).split('media mic=').length;
    await run(page, 'start', code);
    await until(async () => (await page.evaluate(() => window.testCall.dmCall.trace())).split('media mic=').length > before, { what: 'the media opened' });
    await check(await settled(page), await seenIn(page));
    await run(page, 'hangup', code);
    await until(async () => (await mediaOf(page)) === null, { what: 'the call gone' });
  }

  test('"fallback", the question to an administrator, a refusal, a non-administrator', async () => {
    const s = await callers(t, { a: { admin: true }, b: { admin: false } });
    const busy = { audio: 'NotReadableError', video: 'NotReadableError' };
    const cases = [
      {
        why: 'fallback: both simulated', page: 'ann', mode: 'fallback', fail: busy, sim: [true, true], asked: 0,
        notes: ['🎙️ Microphone busy — using a simulated mic (testing mode)', `${BUSY_CAM} — using a simulated camera (testing mode)`],
      },
      {
        why: 'fallback: a camera refused is not simulated', page: 'ann', mode: 'fallback', fail: { video: 'NotAllowedError' }, sim: [false, false], asked: 0,
        notes: ['📷 Camera permission was denied — joining with camera off'],
      },
      { why: 'no mode: the administrator says yes', page: 'ann', fail: { video: 'AbortError' }, answer: true, sim: [false, true], asked: 1, notes: [] },
      { why: 'no mode: the administrator says no', page: 'ann', fail: { video: 'AbortError' }, answer: null, sim: [false, false], asked: 1, notes: [`${BUSY_CAM} — joining with camera off`] },
      { why: 'not busy: nobody is asked', page: 'ann', fail: { video: 'TypeError' }, sim: [false, false], asked: 0, notes: ['📷 Could not start camera — joining with camera off'] },
      {
        why: 'a non-administrator\'s fallback counts for nothing', page: 'ben', mode: 'fallback', fail: busy, sim: [false, false], asked: 0,
        notes: ['🎙️ Microphone unavailable — you are muted', `${BUSY_CAM} — joining with camera off`],
      },
    ];
    for (const c of cases) {
      await attempt(s[c.page].page, s.code, c, (m, seen) => {
        assert.deepEqual([m.micSim, m.testPattern], c.sim, c.why);
        assert.deepEqual([m.micOn, m.camOn], c.sim.map((x, i) => x || !(i === 0 ? c.fail.audio : c.fail.video)), c.why);
        // The earlier cases' calls rang at the partner, whose "missed call" notes may land late.
        assert.deepEqual(seen.notes.filter((n) => /^(🎙️|📷)/u.test(n)), c.notes, c.why);
        assert.equal(seen.asked.length, c.asked, c.why);
        if (c.asked) {
          assert.deepEqual(seen.asked[0], {
            title: 'Camera unavailable', okLabel: 'Send test pattern',
            text: 'Camera is in use by another app. Send a simulated camera instead? (for testing — to always do this, pick "Testing on one PC" in the call’s ⚙ settings)',
          });
        }
      });
    }
  });

  test('a test pattern that ends is not re-opened', async () => {
    const s = await callers(t, { a: { admin: true, local: { [MODE_KEY]: 'fallback' } } });
    const page = s.ann.page;
    await page.evaluate(() => { window.gum.fail = { video: 'NotReadableError' }; });
    await run(page, 'start', s.code);
    assert.equal((await settled(page)).testPattern, true);
    const asked = await page.evaluate(() => {
      window.testCall.dmCall.call.videoTrack.dispatchEvent(new Event('ended'));
      return window.gum.calls.length;
    });
    const m = await mediaOf(page);
    assert.deepEqual([m.camOn, m.camWant, m.testPattern, m.camIssue], [false, false, false, 'Camera was stopped by the system']);
    await page.clock.runFor(10000);
    assert.equal(await page.evaluate(() => window.gum.calls.length), asked);
    assert.equal((await mediaOf(page)).camOn, false);
  });
});

describe('switching the mode in a call', () => {
  test('to "always" swaps both devices for simulated ones, back to real ones; refused to a non-administrator', async () => {
    const s = await callers(t, { a: { admin: true }, b: { admin: false } });
    const page = s.ann.page;
    await run(page, 'start', s.code);
    const real = await settled(page);
    await run(page, 'setTestMode', 'always');
    const sim = await until(async () => {
      const m = await mediaOf(page);
      return m.micSim && m.testPattern && !m.micBusy && !m.camBusy ? m : null;
    }, { what: 'the simulated devices in use' });
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), MODE_KEY), 'always');
    assert.ok(sim.audio.id !== real.audio.id && sim.video.id !== real.video.id);
    assert.deepEqual(sim.stream.sort(), [sim.audio.id, sim.out.id].sort());
    await run(page, 'setTestMode', 'no such mode');
    const back = await until(async () => {
      const m = await mediaOf(page);
      return !m.micSim && !m.testPattern && m.audio && m.video && !m.micBusy && !m.camBusy ? m : null;
    }, { what: 'the real devices back' });
    assert.equal(back.video.state, 'live');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), MODE_KEY), '');

    await run(s.ben.page, 'setTestMode', 'always');
    assert.equal(await s.ben.page.evaluate((k) => localStorage.getItem(k), MODE_KEY), null);
  });
});
