// Playing the partner: a refused play noted once and resumed by a press, the connection rated,
// the partner's audio stopping while the call goes on reported as no audio.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useVoiceEnv } from '../voice/support.mjs';
import { inCall, mediaOf, noted, run, runUntil, seenIn, until } from './mediaSupport.mjs';

const t = useVoiceEnv();

// Media elements refuse to play until `window.playAllowed` is set, as a browser without a
// user gesture does.
const refusePlay = () => {
  const real = HTMLMediaElement.prototype.play;
  window.playAllowed = false;
  window.playRefused = 0;
  HTMLMediaElement.prototype.play = function play() {
    if (window.playAllowed) return real.call(this);
    window.playRefused += 1;
    return Promise.reject(new DOMException('no gesture', 'NotAllowedError'));
  };
};

describe('the partner\'s audio', () => {
  test('a refused play is noted once and shown blocked; a press in the view plays it', async () => {
    const s = await inCall(t, { b: { init: refusePlay } });
    const ben = s.ben.page;
    await noted(ben, '🔈 Click the call window to hear Ann');
    await runUntil(ben, async () => (await mediaOf(ben)).audioBlocked, { step: 100, max: 3000, what: 'the audio shown blocked' });
    // The 13th meter tick tries again, still refused: no second note, never reported as no audio.
    const tried = await ben.evaluate(() => window.playRefused);
    await ben.clock.runFor(4500);
    await until(() => ben.evaluate((n) => window.playRefused > n, tried), { what: 'a play tried again' });
    const blocked = await mediaOf(ben);
    assert.deepEqual([blocked.audioBlocked, blocked.noAudio, blocked.hearing], [true, false, false]);
    assert.equal((await seenIn(ben)).notes.filter((n) => n.startsWith('🔈')).length, 1);

    await ben.evaluate(() => { window.playAllowed = true; });
    await run(ben, 'resumePlayback', s.code);
    await runUntil(ben, async () => !(await mediaOf(ben)).audioBlocked, { step: 100, max: 3000, what: 'the audio playing' });
    assert.equal(await ben.evaluate(() => document.querySelectorAll('audio').length && [...document.querySelectorAll('audio')].some((a) => !a.paused)), true);
  });

  test('the partner\'s audio stopping while the call goes on shows no audio after 4 s', async () => {
    const s = await inCall(t);
    const ann = s.ann.page;
    await until(() => ann.evaluate(() => window.testCall.dmCall.call.aTx.receiver.getSynchronizationSources().length > 0), { what: 'audio arriving' });
    // The statistics poll on every 13th meter tick rates the loopback connection good.
    await runUntil(ann, async () => (await mediaOf(ann)).quality === 3, { step: 650, max: 8000, what: 'a good rating' });
    assert.equal((await mediaOf(ann)).noAudio, false);
    // Ben's sender goes quiet without telling Ann his microphone is off.
    await s.ben.page.evaluate(() => window.testCall.dmCall.call.aTx.sender.replaceTrack(null));
    await runUntil(ann, async () => (await mediaOf(ann)).noAudio, { step: 250, max: 20000, what: 'no audio shown' });
    const still = await ann.evaluate(() => Date.now() - window.testCall.dmCall.call.ssrc.changedAt);
    assert.ok(still >= 4000, `shown once the newest source time stamp stood still for 4 s (${still} ms)`);
    assert.equal((await mediaOf(ann)).state, 'active');
    // The partner muting is not a fault: no "no audio" while his microphone is off.
    await s.ben.page.evaluate(() => {
      const { call } = window.testCall.dmCall;
      return call.aTx.sender.replaceTrack(call.audioTrack);
    });
    await run(s.ben.page, 'toggleMic', s.code);
    await runUntil(ann, async () => {
      const m = await mediaOf(ann);
      return m.remoteMic === false && !m.noAudio;
    }, { step: 100, max: 5000, what: 'no audio cleared with the partner muted' });
  });
});
