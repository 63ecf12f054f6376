// The voice rules without a page: the records the server's events keep (stale queues, the last
// owner, who left the queue when), the offer rules, the ICE list's reading, codec order, limits
// and stored qualities, the section's button table and the meters' arithmetic.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyMicOwnerUpdate, applyRaisedHands, applyVoiceUsersUpdate, cheapCodecOrder, forgetVoiceRoom, handQueueLeftAt, hasTurnServer,
  isPolite, lastMicOwners, levelOfAudioLevel, meterBars, readCamResolution, readIceList, readRoomVolume, readScreenFrameRate,
  readScreenResolution, relayUrlOf, roomCodeOf, screenLimit, sessionIdOf, settingsBarHeight, voiceButtons, voiceState, volumeIcon,
  webcamLimit,
} from '../../../web/js/native/voice/voiceStore.js';

const ME = 7;
const update = (fields) => applyVoiceUsersUpdate({ channelCode: 'r', users: [{ id: 7 }, { id: 8 }, { id: 9 }], ...fields }, ME);

describe('the window\'s voice records', () => {
  beforeEach(() => forgetVoiceRoom('r'));

  test('voice-users-update: users and owner always, the queue only when not older; the last owner while the floor is free', () => {
    update({ micOwnerId: 8, raisedHandQueue: [{ userId: 9 }], timestamp: 5 });
    assert.deepEqual([voiceState('r').micOwnerId, voiceState('r').queue, lastMicOwners.get('r')], [8, [{ userId: 9 }], null]);
    update({ micOwnerId: null, raisedHandQueue: [], timestamp: 4 });
    assert.deepEqual([voiceState('r').micOwnerId, voiceState('r').queue, lastMicOwners.get('r')], [null, [{ userId: 9 }], 8],
      'a stale queue is dropped, the rest applied');
    update({ micOwnerId: 0, raisedHandQueue: [], timestamp: 5 });
    assert.deepEqual([voiceState('r').queue, lastMicOwners.get('r')], [[], 8], 'an equal timestamp is fresh; 0 is no owner');
    assert.equal(update({ micOwnerId: ME }).lostMine, false);
    assert.equal(update({ micOwnerId: 9 }).lostMine, true, 'the floor taken from the signed-in user');
    for (const bad of [null, 5, 'x', {}, { users: [] }]) assert.equal(applyVoiceUsersUpdate(bad, ME), null);
  });

  test('camera users keep only members still in voice; mic-owner-update needs a record', () => {
    update({});
    voiceState('r').camUsers = [8, 12];
    assert.equal(update({ users: [{ id: 8 }] }).camsLost, true);
    assert.deepEqual(voiceState('r').camUsers, [8]);
    assert.equal(applyMicOwnerUpdate({ channelCode: 'other', micOwnerId: 3 }, ME), null);
    assert.deepEqual(applyMicOwnerUpdate({ channelCode: 'r', micOwnerId: '8' }, ME), { code: 'r', lostMine: false });
    assert.equal(voiceState('r').micOwnerId, 8);
  });

  test('raised-hands-update: an older or equal timestamp is ignored; who dropped out gets the time', () => {
    assert.ok(applyRaisedHands({ channelCode: 'r', timestamp: 3, queue: [{ userId: 8 }, { userId: 9 }] }, 1000));
    assert.equal(applyRaisedHands({ channelCode: 'r', timestamp: 3, queue: [] }, 2000), null);
    assert.ok(applyRaisedHands({ channelCode: 'r', timestamp: 4, queue: [{ userId: 9 }] }, 3000));
    assert.deepEqual([...handQueueLeftAt.get('r')], [[8, 3000]]);
    update({ raisedHandQueue: [], timestamp: 9 });
    assert.deepEqual([...handQueueLeftAt.get('r')], [[8, 3000]], 'a voice-users-update sets no leaving time');
  });
});

test('room codes, session ids and who gives way', () => {
  const codes = [[{ channelCode: 'a', code: 'b' }, 'a'], [{ code: 7 }, '7'], [{}, null], [null, null], [{ code: {} }, null]];
  for (const [p, want] of codes) assert.equal(roomCodeOf(p), want, JSON.stringify(p));
  const sdps = [
    ['v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-', '4611731400430051336'],
    ['v=0\no=mozilla...THIS_IS_SDPARTA 99 0 IN IP4 0.0.0.0', '99'],
    ['v=0\r\no=- abc 2 IN IP4 127.0.0.1', null],
    ['v=0\r\ns=-', null],
    [42, null],
  ];
  for (const [sdp, want] of sdps) assert.equal(sessionIdOf(sdp), want);
  assert.deepEqual([isPolite(3, 10), isPolite(10, 3), isPolite('9', '10')], [true, false, true]);
});

test('the ICE list: entries the connection takes, TURN by scheme, the relay named without its secrets', () => {
  const lists = [
    [{ iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }, 1],
    [{ iceServers: [{ urls: ['turn:127.0.0.1:3479', 'turns:127.0.0.1:5349'], username: 'u', credential: 'c' }, { nope: 1 }] }, 1],
    [{ iceServers: [] }, null],
    [{ iceServers: 'stun:x' }, null],
    [{ iceServers: [{ urls: 5 }] }, null],
    [null, null],
  ];
  for (const [data, want] of lists) assert.equal(readIceList(data)?.length ?? null, want, JSON.stringify(data));
  assert.deepEqual([hasTurnServer([{ urls: 'stun:a' }]), hasTurnServer([{ urls: ['stun:a', 'TURN:b'] }]), hasTurnServer(null)], [false, true, false]);
  const entry = { urls: ['stun:127.0.0.1', 'turn:127.0.0.1:3479'], username: 'alice', credential: 'hunter2' };
  assert.equal(relayUrlOf(entry), 'turn:127.0.0.1:3479');
});

test('video codecs: H264 first, then VP8, then the rest, each in the platform order', () => {
  const platform = ['video/VP8', 'video/rtx', 'video/H264;a', 'video/VP9', 'video/h264;b', 'video/vp8x'].map((mimeType) => ({ mimeType }));
  assert.deepEqual(cheapCodecOrder(platform).map((c) => c.mimeType),
    ['video/H264;a', 'video/h264;b', 'video/VP8', 'video/vp8x', 'video/rtx', 'video/VP9']);
});

test('limits and stored qualities', () => {
  assert.deepEqual([webcamLimit(480), webcamLimit(720), webcamLimit(1080), screenLimit(720), screenLimit(1080), screenLimit(900)],
    [1000000, 2000000, 1000000, 1500000, 3000000, 3000000]);
  const reads = [
    [readCamResolution, [['720', 720], ['480', 480], [null, 480], ['1080', 480]]],
    [readScreenResolution, [[null, 720], ['720', 720], ['1080', 1080], ['0', 1080], ['2160', 1080], ['abc', 1080], ['900', 900]]],
    [readScreenFrameRate, [[null, 30], ['15', 15], ['60', 60], ['x', 30]]],
    [readRoomVolume, [[null, 100], ['40', 40], ['0', 0], ['250', 100], ['-3', 0], ['x', 100]]],
  ];
  for (const [fn, rows] of reads) for (const [text, want] of rows) assert.equal(fn(text), want, `${fn.name}(${text})`);
});

test('the voice section\'s buttons in every state', () => {
  const off = { inV: false };
  const inV = { inV: true };
  const rows = [
    [off, ['🎙️ LOCK', false], ['🎤 MUTE MIC', false], ['✋ RAISE', false], ['⚡ SNATCH', false]],
    [inV, ['🎙️ LOCK', true], ['🎤 MUTE MIC', true], ['✋ RAISE', true], ['⚡ SNATCH', true]],
    [{ ...inV, jump: true }, ['🎙️ SNATCHING', false], ['🎤 MUTE MIC', true], ['✋ RAISE', true], ['⚡ ACTIVATED', true]],
    [{ ...inV, owner: true }, ['🎙️ USED', false], ['🎤 MUTE MIC', true], ['🎤 HAS MIC', false], ['Release Mic', true]],
    [{ ...inV, otherOwner: true, hand: true }, ['MIC USED', false], ['🎤 MUTE MIC', true], ['✋ LOWER', true], ['⚡ SNATCH', true]],
    [{ ...inV, owner: true, muted: true }, ['🎙️ USED', false], ['🔇 MIC MUTED', true], ['🎤 HAS MIC', false], ['Release Mic', true]],
    [{ ...off, muted: true }, ['🎙️ LOCK', false], ['🎤 MUTE MIC', false], ['✋ RAISE', false], ['⚡ SNATCH', false]],
  ];
  for (const [f, ...want] of rows) {
    const b = voiceButtons(f);
    assert.deepEqual(['lock', 'selfmute', 'raise', 'jump'].map((k) => [b[k].text, b[k].enabled]), want, JSON.stringify(f));
  }
  assert.deepEqual(voiceButtons({ ...inV, muted: true }).selfmute, { text: '🔇 MIC MUTED', title: 'Unmute your microphone', enabled: true, classes: ['muted'] });
  assert.deepEqual(voiceButtons({ ...inV, jump: true }).jump.classes, ['jump-activation', 'activated']);
  assert.deepEqual(voiceButtons(off).raise.classes, ['emboss', 'disabled']);
});

test('meters: bars lit and their height by level; the panel\'s bars; the volume icon; levels of a source', () => {
  const rows = [[0, 0, 3], [1, 1, 3.16], [50, 10, 11], [100, 20, 19], [130, 20, 19], [-5, 0, 3]];
  for (const [level, lit, height] of rows) {
    const m = meterBars(level);
    assert.equal(m.lit, lit, `level ${level}`);
    assert.ok(Math.abs(m.height - height) < 1e-9, `level ${level}: ${m.height}`);
  }
  assert.deepEqual([settingsBarHeight(50, 0, 0.5), settingsBarHeight(50, 10, 0.5), settingsBarHeight(0, 5, 0), settingsBarHeight(100, 0, 1)], [50, 44, 0, 100]);
  assert.deepEqual([0, 1, 50, 51, 100].map(volumeIcon), ['🔇', '🔉', '🔉', '🔊', '🔊']);
  assert.deepEqual([levelOfAudioLevel(0), levelOfAudioLevel(1), Math.round(levelOfAudioLevel(0.1)), levelOfAudioLevel(0.001)], [0, 100, 60, 0]);
});
