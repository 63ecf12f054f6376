// The ring and ringback tones as the audio context is asked to play them (its oscillators
// spied on): their notes, their repetitions on the page clock, and their end.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useVoiceEnv } from '../voice/support.mjs';
import { callers, inState, noted, run, until } from './mediaSupport.mjs';

const t = useVoiceEnv();

// Every oscillator started: its frequency and start time relative to the context's clock.
const spyTones = () => {
  window.tones = [];
  const create = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function createOscillator() {
    const osc = create.call(this);
    const start = osc.start.bind(osc);
    osc.start = (at = 0) => {
      window.tones.push({ hz: osc.frequency.value, at });
      return start(at);
    };
    return osc;
  };
};

describe('tones', () => {
  // Each repetition's notes, timed from its first.
  const round = (list) => list.map((x) => ({ hz: x.hz, at: Math.round((x.at - list[0].at) * 1000) / 1000 }));
  test('the callee rings 880/660/880 every 2 s, the caller hears 440+480 every 3 s; both stop on accept', async () => {
    const s = await callers(t, { a: { init: spyTones }, b: { init: spyTones } });
    await run(s.ann.page, 'start', s.code);
    await inState(s.ben.page, 'incoming');
    await until(() => s.ann.page.evaluate(() => window.tones.length === 2), { what: 'the first ringback' });
    const ring = await until(() => s.ben.page.evaluate(() => (window.tones.length === 3 ? window.tones : null)), { what: 'the first ring' });
    assert.deepEqual(round(ring), [{ hz: 880, at: 0 }, { hz: 660, at: 0.25 }, { hz: 880, at: 0.5 }]);
    assert.deepEqual(round(await s.ann.page.evaluate(() => window.tones)), [{ hz: 440, at: 0 }, { hz: 480, at: 0 }]);

    await s.ben.page.clock.runFor(1999);
    assert.equal(await s.ben.page.evaluate(() => window.tones.length), 3);
    await s.ben.page.clock.runFor(1);
    assert.equal(await s.ben.page.evaluate(() => window.tones.length), 6);
    await s.ann.page.clock.runFor(2999);
    assert.equal(await s.ann.page.evaluate(() => window.tones.length), 2);
    await s.ann.page.clock.runFor(1);
    assert.equal(await s.ann.page.evaluate(() => window.tones.length), 4);

    await run(s.ben.page, 'accept', s.code);
    await inState(s.ann.page, 'active');
    const counts = await Promise.all([s.ann.page, s.ben.page].map((p) => p.evaluate(() => window.tones.length)));
    for (const page of [s.ann.page, s.ben.page]) await page.clock.runFor(7000);
    assert.deepEqual(await Promise.all([s.ann.page, s.ben.page].map((p) => p.evaluate(() => window.tones.length))), counts, 'no tone after the accept');
  });

  test('a declined call stops the ring on the callee and the ringback on the caller', async () => {
    const s = await callers(t, { a: { init: spyTones }, b: { init: spyTones } });
    await run(s.ann.page, 'start', s.code);
    await inState(s.ben.page, 'incoming');
    await until(() => s.ann.page.evaluate(() => window.tones.length === 2), { what: 'the first ringback' });
    await run(s.ben.page, 'decline', s.code);
    await noted(s.ann.page, '📹 Ben declined the call');
    const counts = await Promise.all([s.ann.page, s.ben.page].map((p) => p.evaluate(() => window.tones.length)));
    for (const page of [s.ann.page, s.ben.page]) await page.clock.runFor(7000);
    assert.deepEqual(await Promise.all([s.ann.page, s.ben.page].map((p) => p.evaluate(() => window.tones.length))), counts);
  });
});
