// The user's toggles in a DM call and the camera's bitrate cap: the microphone toggle keeping
// its track (also while it opens), the camera toggle emptying and refilling the sender, the
// partner told each time; the cap read from the sender after each camera change.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useVoiceEnv } from '../voice/support.mjs';
import { callers, inCall, inState, mediaOf, run, settled, until } from './mediaSupport.mjs';

const t = useVoiceEnv();

describe('the user\'s toggles', () => {
  test('the microphone toggle mutes and unmutes the same track, the partner told each time', async () => {
    const s = await inCall(t);
    const before = await mediaOf(s.ann.page);
    for (const want of [false, true, false]) {
      await run(s.ann.page, 'toggleMic', s.code);
      const m = await mediaOf(s.ann.page);
      assert.deepEqual([m.micOn, m.micWant, m.micButton, m.audio.enabled], [want, want, want, want]);
      assert.equal(m.audio.id, before.audio.id);
      assert.equal(m.audio.state, 'live');
      assert.equal(m.audioSender, before.audio.id);
      await until(async () => (await mediaOf(s.ben.page)).remoteMic === want, { what: `Ben told the mic is ${want ? 'on' : 'off'}` });
    }
  });

  test('toggled while the microphone opens, the toggle flips what is shown and the track opens muted', async () => {
    const s = await callers(t);
    const page = s.ann.page;
    await page.evaluate(() => window.gum.hold('audio'));
    await run(page, 'start', s.code);
    await until(() => page.evaluate(() => window.gum.calls.length === 1), { what: 'the microphone asked for' });
    const opening = await mediaOf(page);
    assert.deepEqual([opening.micBusy, opening.micButton], [true, true]);
    await run(page, 'toggleMic', s.code);
    assert.equal((await mediaOf(page)).micButton, false);
    await page.evaluate(() => window.gum.release());
    const m = await settled(page);
    assert.deepEqual([m.audio.state, m.audio.enabled, m.micOn, m.micButton], ['live', false, false, false]);
  });

  test('the camera toggle drops the camera and empties the sender, then opens a new one', async () => {
    const s = await inCall(t);
    const page = s.ann.page;
    const before = await mediaOf(page);
    assert.equal(before.videoSender, before.out.id);
    await run(page, 'toggleCam', s.code);
    const off = await until(async () => {
      const m = await mediaOf(page);
      return !m.camOn && m.videoSender === null ? m : null;
    }, { what: 'the camera off' });
    assert.deepEqual([off.video, off.out, off.camButton, off.testPattern], [null, null, false, false]);
    assert.equal(off.stream.includes(before.out.id), false);
    await until(() => s.ben.page.evaluate(() => window.testCall.dmCall.call.remoteCam === false), { what: 'Ben told the camera is off' });
    await run(page, 'toggleCam', s.code);
    const on = await until(async () => {
      const m = await mediaOf(page);
      return m.camOn && m.videoSender && m.videoSender === m.out?.id ? m : null;
    }, { what: 'the camera on, sent' });
    assert.notEqual(on.video.id, before.video.id);
    await until(() => s.ben.page.evaluate(() => window.testCall.dmCall.call.remoteCam === true), { what: 'Ben told the camera is on' });
  });
});

describe('the camera\'s bitrate cap', () => {
  test('read from the size at the moment it is applied: 720 gives 1,500,000, any other 800,000', async () => {
    const s = await inCall(t);
    const page = s.ann.page;
    const cap = () => page.evaluate(() => window.testCall.dmCall.call.vTx.sender.getParameters().encodings[0].maxBitrate);
    await until(async () => (await cap()) === 800000, { what: 'the default cap' });
    for (const [res, want] of [['720', 1500000], ['1080', 800000], ['720', 1500000], ['480', 800000]]) {
      await page.evaluate((r) => localStorage.setItem('morva_cam_res', r), res);
      await run(page, 'toggleCam', s.code);
      await until(async () => !(await mediaOf(page)).camOn, { what: 'the camera off' });
      await run(page, 'toggleCam', s.code);
      await until(async () => (await mediaOf(page)).camOn && (await cap()) === want, { what: `the cap ${want} for ${res}` });
    }
    await inState(page, 'active');
  });
});
