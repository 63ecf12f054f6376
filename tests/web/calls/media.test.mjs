// The media of a DM call in the host controller, with Chromium's fake devices and, where a
// device must fail by name, the page's getUserMedia failing: which device a call opens, a
// vanished device, a refusal not retried, a switch in a call; the camera's stall, loss and
// retries on the page clock.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useVoiceEnv } from '../voice/support.mjs';
import {
  callers, fakeDevices, inCall, mediaOf, noted, run, runUntil, seenIn, settled, until,
} from './mediaSupport.mjs';

const t = useVoiceEnv();

const MIC_KEYS = { call: 'morva_dm_input_device', room: 'morva_input_device' };

// Places a call with the storage given, waits for its media, hands the record and the requests
// to `check`, then hangs up.
async function placed(page, code, local, check) {
  await page.evaluate((l) => {
    for (const key of ['morva_dm_input_device', 'morva_input_device', 'morva_dm_cam_device', 'morva_cam_device']) localStorage.removeItem(key);
    for (const [k, v] of Object.entries(l)) localStorage.setItem(k, v);
    window.gum.calls = [];
  }, local);
  const before = (await page.evaluate(() => window.testCall.dmCall.trace())).split('media mic=').length;
  await run(page, 'start', code);
  await until(async () => (await page.evaluate(() => window.testCall.dmCall.trace())).split('media mic=').length > before, { what: 'the media opened' });
  const m = await settled(page);
  await check(m, await page.evaluate(() => window.gum.calls));
  await run(page, 'hangup', code);
  await until(async () => (await mediaOf(page)) === null, { what: 'the call gone' });
}

describe('which devices a call opens', () => {
  test('the call key, an empty call key, the room key; a vanished device; a refusal not retried', async () => {
    const s = await callers(t);
    const page = s.ann.page;
    const { audioinput: mics } = await fakeDevices(page);
    assert.ok(mics.length >= 2, `fake microphones: ${mics.length}`);
    const [one, two] = mics;
    const cases = [
      { why: 'the room key alone', local: { [MIC_KEYS.room]: one }, asked: [one], device: one },
      { why: 'the call key over the room key', local: { [MIC_KEYS.room]: one, [MIC_KEYS.call]: two }, asked: [two], device: two },
      { why: 'an empty call key is the system default', local: { [MIC_KEYS.room]: one, [MIC_KEYS.call]: '' }, asked: [null] },
      { why: '"default" is the system default', local: { [MIC_KEYS.call]: 'default' }, asked: [null] },
      { why: 'a vanished device falls back to the default', local: { [MIC_KEYS.call]: 'gone-device-id' }, asked: ['gone-device-id', null] },
    ];
    for (const c of cases) {
      await placed(page, s.code, c.local, (m, calls) => {
        assert.deepEqual(calls.filter((x) => x.kind === 'audio').map((x) => x.exact), c.asked, c.why);
        assert.equal(m.audio?.state, 'live', c.why);
        if (c.device) assert.equal(m.audio.device, c.device, c.why);
        assert.equal(m.micOn, true, c.why);
        assert.equal(m.camOn, true, c.why);
        assert.deepEqual(m.stream.sort(), [m.audio.id, m.out.id].sort(), `${c.why}: both tracks in the local stream`);
      });
    }

    await page.evaluate(() => { window.gum.fail = { 'audio:exact': 'NotAllowedError', 'video:exact': 'SecurityError' }; });
    await placed(page, s.code, { [MIC_KEYS.call]: one, morva_dm_cam_device: 'some-camera' }, (m, calls) => {
      assert.deepEqual(calls.map((x) => [x.kind, x.exact]), [['audio', one], ['video', 'some-camera']], 'no retry with the default');
      assert.deepEqual([m.audio, m.micOn, m.micWant, m.video, m.camOn, m.camWant], [null, false, false, null, false, false]);
      assert.equal(m.camIssue, 'Camera permission was denied');
    });
    const { notes } = await seenIn(page);
    assert.ok(notes.includes('🎙️ Microphone permission was denied — you are muted'), JSON.stringify(notes));
    assert.ok(notes.includes('📷 Camera permission was denied — joining with camera off'), JSON.stringify(notes));
  });

  test('a microphone switched in a call replaces the track on the sender and writes only the call key', async () => {
    const s = await inCall(t);
    const page = s.ann.page;
    const { audioinput: [, two] } = await fakeDevices(page);
    const before = await mediaOf(page);
    await run(page, 'setDevice', s.code, 'audioinput', two);
    const after = await until(async () => {
      const m = await mediaOf(page);
      return m.audio && m.audio.id !== before.audio.id && !m.micBusy && m.audioSender === m.audio.id ? m : null;
    }, { what: 'the new microphone on the sender' });
    assert.equal(after.audio.device, two, JSON.stringify(await page.evaluate(() => window.gum.calls)));
    assert.ok(!after.stream.includes(before.audio.id) && after.stream.includes(after.audio.id), 'the local stream swapped');
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('morva_dm_input_device'), localStorage.getItem('morva_input_device')]), [two, null]);
    const old = await page.evaluate((id) => window.gum.calls.length && window.testCall.dmCall.call.localStream.getTrackById(id), before.audio.id);
    assert.equal(old, null);
  });
});

describe('the camera stalls, is lost and comes back', () => {
  const camEvent = (page, type) => page.evaluate((e) => window.testCall.dmCall.call.videoTrack.dispatchEvent(new Event(e)), type);

  test('muted 2,499 ms then unmuted stays in use; muted 2,500 ms it is re-opened 300 ms later', async () => {
    const s = await callers(t);
    const page = s.ann.page;
    await run(page, 'start', s.code);
    const first = await settled(page);
    await camEvent(page, 'mute');
    await page.clock.runFor(2499);
    await camEvent(page, 'unmute');
    await page.clock.runFor(3000);
    const kept = await mediaOf(page);
    assert.equal(kept.video.id, first.video.id);
    assert.equal(kept.camOn, true);

    await camEvent(page, 'mute');
    await page.clock.runFor(2500);
    const lost = await mediaOf(page);
    assert.deepEqual([lost.camOn, lost.camWant, lost.video, lost.camIssue], [false, true, null, 'Camera was stopped by the system']);
    assert.equal(lost.out, null);
    assert.ok(!lost.stream.includes(first.video.id), 'the lost track left the local stream');
    await page.clock.runFor(299);
    assert.equal((await page.evaluate(() => window.gum.calls.filter((c) => c.kind === 'video').length)), 1, 'no re-opening before 300 ms');
    await page.clock.runFor(1);
    const back = await until(async () => {
      const m = await mediaOf(page);
      return m.camOn && m.video && m.video.id !== first.video.id ? m : null;
    }, { what: 'the camera re-opened' });
    assert.deepEqual([back.camRetries, back.camIssue, back.video.state], [0, '', 'live']);
  });

  test('a lost camera that cannot open is retried three times, then stays off until turned on', async () => {
    const s = await callers(t);
    const page = s.ann.page;
    await run(page, 'start', s.code);
    await settled(page);
    const lostAt = await page.evaluate(() => {
      window.gum.fail = { video: 'NotReadableError' };
      window.gum.calls = [];
      window.testCall.dmCall.call.videoTrack.dispatchEvent(new Event('ended'));
      return Date.now();
    });
    await runUntil(page, async () => (await mediaOf(page)).camWant === false, { step: 100, max: 9000, what: 'the retries used up' });
    const opened = await page.evaluate(() => window.gum.calls.filter((c) => c.kind === 'video').map((c) => c.at));
    assert.deepEqual(opened.map((at) => Math.round((at - lostAt) / 100) * 100), [300, 1500, 3900, 7500], 'the loss, then 1.2 s, 2.4 s, 3.6 s');
    const off = await mediaOf(page);
    assert.deepEqual([off.camOn, off.camRetries, off.retryPending], [false, 0, false]);
    await noted(page, '📷 Your camera stopped (Camera is in use by another app) — turn it back on to retry');
    assert.equal((await seenIn(page)).notes.filter((n) => n.startsWith('📷')).length, 1, 'the retries themselves note nothing');
    await page.clock.runFor(10000);
    assert.equal((await page.evaluate(() => window.gum.calls.length)), 4, 'nothing more once given up');

    await page.evaluate(() => { window.gum.fail = {}; });
    await run(page, 'toggleCam', s.code);
    const on = await until(async () => {
      const m = await mediaOf(page);
      return m.camOn && !m.camLoop ? m : null;
    }, { what: 'the camera on again' });
    assert.deepEqual([on.camWant, on.camRetries, on.video.state], [true, 0, 'live']);
  });
});
