// The media rules of a call without a page: the connection's rating and its title from a
// statistics poll, the loss over an interval, the buttons while a device opens, the blur
// line, the simulated-devices mode, the camera's retries, the partner's level and hearing.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  byteLevel, callQuality, camButtonOn, camRetryPlan, effectLine, intervalLoss, isBusyError, micButtonOn, micFailureNote, nextHear,
  partnerLevel, qualityRating, qualityTitle, readStats, sourceLevel, testModeOf, camConfirmText, camStoppedNote, deviceOptions,
} from '../../../web/js/native/calls/callStore.js';

describe('the connection\'s quality', () => {
  test('the rating from round-trip time and loss', () => {
    const cases = [
      [{ rtt: null, loss: 0 }, 0], [{ rtt: undefined, loss: 50 }, 0],
      [{ rtt: 0, loss: 0 }, 3], [{ rtt: 0.299, loss: 2.9 }, 3], [{ rtt: 0.3, loss: 0 }, 2], [{ rtt: 0.1, loss: 3 }, 2],
      [{ rtt: 0.599, loss: 9.9 }, 2], [{ rtt: 0.6, loss: 0 }, 1], [{ rtt: 0.1, loss: 10 }, 1], [{ rtt: 2, loss: 80 }, 1],
    ];
    for (const [stats, want] of cases) assert.equal(qualityRating(stats), want, JSON.stringify(stats));
  });

  test('the title: the rating\'s name, the round trip in whole ms, the loss to one decimal', () => {
    assert.equal(qualityTitle(3, { rtt: 0.0424, loss: 0 }), 'Good connection · 42 ms · 0.0% loss');
    assert.equal(qualityTitle(2, { rtt: 0.3456, loss: 4.26 }), 'Fair connection · 346 ms · 4.3% loss');
    assert.equal(qualityTitle(1, { rtt: 0.9, loss: 12 }), 'Poor connection · 900 ms · 12.0% loss');
    assert.equal(qualityTitle(0, { rtt: null, loss: 0 }), '');
  });

  test('a poll: the nominated succeeded pair\'s round trip, inbound sums; remote reports left out', () => {
    const reports = [
      { type: 'candidate-pair', nominated: false, state: 'succeeded', currentRoundTripTime: 0.9 },
      { type: 'candidate-pair', nominated: true, state: 'in-progress', currentRoundTripTime: 0.8 },
      { type: 'candidate-pair', nominated: true, state: 'succeeded', currentRoundTripTime: 0.05 },
      { type: 'inbound-rtp', kind: 'audio', packetsLost: 3, packetsReceived: 100 },
      { type: 'inbound-rtp', kind: 'video', packetsLost: 1, packetsReceived: 400 },
      { type: 'remote-inbound-rtp', packetsLost: 50, packetsReceived: 1 },
      { type: 'inbound-rtp', isRemote: true, packetsLost: 70, packetsReceived: 1 },
    ];
    assert.deepEqual(readStats(reports), { rtt: 0.05, lost: 4, recv: 500 });
    assert.deepEqual(readStats([{ type: 'candidate-pair', nominated: true, state: 'failed', currentRoundTripTime: 0.1 }]), { rtt: null, lost: 0, recv: 0 });
  });

  test('the loss counts the interval since the previous poll; the first poll and a silent interval 0', () => {
    assert.equal(intervalLoss(null, { lost: 40, recv: 60 }), 0);
    assert.equal(intervalLoss({ lost: 40, recv: 60 }, { lost: 45, recv: 155 }), 5);
    assert.equal(intervalLoss({ lost: 40, recv: 60 }, { lost: 40, recv: 60 }), 0);
  });

  test('only an active call is rated; a shaky one shows poor', () => {
    assert.equal(callQuality({ state: 'active' }, 3), 3);
    assert.equal(callQuality({ state: 'active', reconnecting: true }, 3), 1);
    assert.equal(callQuality({ state: 'active', sigLost: true }, 0), 1);
    assert.equal(callQuality({ state: 'connecting' }, 3), 0);
    assert.equal(callQuality(null, 3), 0);
  });
});

describe('the buttons while a device opens', () => {
  test('the microphone: a track and on, or wanted while opening', () => {
    const cases = [
      [{ audioTrack: {}, micOn: true }, true], [{ audioTrack: {}, micOn: false }, false], [{ audioTrack: null, micOn: true }, false],
      [{ _micBusy: true, micWant: true }, true], [{ _micBusy: true, micWant: false }, false], [{ _micBusy: true, audioTrack: {}, micOn: true }, true],
    ];
    for (const [call, want] of cases) assert.equal(micButtonOn(call), want, JSON.stringify(call));
  });
  test('the camera: wanted while opening, else on', () => {
    const cases = [
      [{ camOn: true }, true], [{ camOn: false, camWant: true }, false],
      [{ _camBusy: true, camWant: true, camOn: false }, true], [{ _camBusy: true, camWant: false, camOn: true }, false],
    ];
    for (const [call, want] of cases) assert.equal(camButtonOn(call), want, JSON.stringify(call));
  });
});

describe('texts and plans of the devices', () => {
  test('the blur line in each state', () => {
    const cases = [
      [{ blur: false, camOn: true, fxMode: 'ai', pipeline: 'ready' }, 'Keeps you sharp, softens your room'],
      [{ blur: true, camOn: true, fxMode: 'native', pipeline: null }, 'On — your camera does it'],
      [{ blur: true, camOn: true, fxMode: 'ai', pipeline: 'failed' }, 'AI unavailable — blurring everything'],
      [{ blur: true, camOn: true, fxMode: 'ai', pipeline: 'loading' }, 'Waking up the AI…'],
      [{ blur: true, camOn: true, fxMode: 'ai', pipeline: 'ready' }, 'On — on-device AI'],
      [{ blur: true, camOn: false, fxMode: '', pipeline: null }, 'On — starts with your camera'],
    ];
    for (const [state, want] of cases) assert.equal(effectLine(state), want, JSON.stringify(state));
  });

  test('the simulated-devices mode counts only for administrators and known values', () => {
    const cases = [['always', true, 'always'], ['fallback', true, 'fallback'], ['always', false, ''], ['sometimes', true, ''], [null, true, '']];
    for (const [value, admin, want] of cases) assert.equal(testModeOf(value, admin), want, `${value} ${admin}`);
  });

  test('three camera retries at 1.2 s steps, then none', () => {
    assert.deepEqual([0, 1, 2, 3].map(camRetryPlan), [{ retries: 1, delayMs: 1200 }, { retries: 2, delayMs: 2400 }, { retries: 3, delayMs: 3600 }, null]);
  });

  test('busy errors, the notes and the administrator\'s question', () => {
    const busy = ['NotFoundError', 'OverconstrainedError', 'NotReadableError', 'AbortError'];
    for (const name of busy) assert.equal(isBusyError({ name }), true, name);
    for (const name of ['NotAllowedError', 'SecurityError', 'TypeError']) assert.equal(isBusyError({ name }), false, name);
    assert.equal(micFailureNote({ name: 'NotAllowedError' }, true), '🎙️ Microphone permission was denied — you are muted');
    assert.equal(micFailureNote({ name: 'NotReadableError' }, false), '🎙️ Microphone unavailable');
    assert.equal(camStoppedNote('Camera was stopped by the system'), '📷 Your camera stopped (Camera was stopped by the system) — turn it back on to retry');
    assert.equal(camStoppedNote(''), '📷 Your camera stopped — turn it back on to retry');
    assert.equal(camConfirmText('Camera is in use by another app'),
      'Camera is in use by another app. Send a simulated camera instead? (for testing — to always do this, pick "Testing on one PC" in the call’s ⚙ settings)');
  });
});

describe('the device lists', () => {
  const devices = [
    { kind: 'audioinput', deviceId: 'default', label: 'Default' },
    { kind: 'audioinput', deviceId: 'communications', label: 'Comms' },
    { kind: 'audioinput', deviceId: '', label: 'Hidden' },
    { kind: 'audioinput', deviceId: 'm1', label: 'Desk mic' },
    { kind: 'audioinput', deviceId: 'm2', label: '' },
    { kind: 'videoinput', deviceId: 'c1', label: '' },
    { kind: 'audiooutput', deviceId: 's1', label: 'Speakers' },
  ];
  test('"System default" first, real devices only, unnamed ones numbered, the stored one selected', () => {
    assert.deepEqual(deviceOptions(devices, 'audioinput', 'm2'), [
      { value: '', label: 'System default', selected: false },
      { value: 'm1', label: 'Desk mic', selected: false },
      { value: 'm2', label: 'Microphone 2', selected: true },
    ]);
    assert.deepEqual(deviceOptions(devices, 'videoinput', 'gone'), [
      { value: '', label: 'System default', selected: true },
      { value: 'c1', label: 'Camera 1', selected: false },
    ]);
    assert.deepEqual(deviceOptions(devices, 'audiooutput', null).map((o) => [o.label, o.selected]), [['System default', true], ['Speakers', false]]);
  });
});

describe('levels and hearing', () => {
  test('levels from analyser bytes and from the receiver\'s audio level', () => {
    assert.equal(byteLevel(new Uint8Array([128, 128])), 0);
    assert.equal(byteLevel(new Uint8Array([128, 0, 200])), 1);
    assert.equal(byteLevel(new Uint8Array([96, 140])), 0.25);
    assert.equal(sourceLevel(0), 0);
    assert.equal(sourceLevel(1), 1);
    assert.ok(Math.abs(sourceLevel(0.1) - 25 / 35) < 1e-9);
    assert.equal(sourceLevel(0.001), 0);
    assert.equal(partnerLevel(0, 0.5), 0.8);
    assert.equal(partnerLevel(0, 0.9), 1);
    assert.equal(partnerLevel(1, 0.1), 1);
  });

  test('hearing rises with a reading above 0.06, fades by 0.82, is 0 below 0.01 or with the partner muted', () => {
    const on = { reading: true, remoteMic: true };
    assert.equal(nextHear(0, 0.5, on), 0.5);
    assert.equal(nextHear(0, 0.06, on), 0);
    assert.ok(Math.abs(nextHear(0.5, 0.1, on) - 0.41) < 1e-9);
    assert.equal(nextHear(0.5, 0.9, { reading: false, remoteMic: true }), 0.41);
    assert.equal(nextHear(0.012, 0, on), 0);
    assert.equal(nextHear(0.9, 0.9, { reading: true, remoteMic: false }), 0);
  });
});
