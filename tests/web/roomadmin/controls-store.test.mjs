// Which room controls are on, without a page: each switch and own restriction against the
// controls it owns, the feature rights by level, tier and administrator, and the placeholder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TEXT_PLACEHOLDERS, controlStates } from '../../../web/js/native/roomadmin/controlsStore.js';
import { restrictionOfMine } from '../../../web/js/native/roomadmin/restrictions.js';
import { SWITCH_KEYS, savePayload, switchOn } from '../../../web/js/native/roomadmin/settingsStore.js';

const FULL = { admin: true, level: 0, screen: true };
const ALL = ['sb-raise', 'sb-lock', 'sb-selfmute', 'input', 'send-btn', 'emoji-btn', 'attach-btn', 'tb-cam', 'tb-screen', 'tb-karaoke', 'tb-ytmusic', 'tb-ntt', 'tb-trivia'];
const offOnly = (states) => ALL.filter((k) => !states.enabled[k]);

test('each switch and own restriction turns off exactly its controls; a missing switch is on', () => {
  const cases = [
    [{}, {}, []],
    [{ mic_enabled: 0 }, {}, ['sb-raise', 'sb-lock', 'sb-selfmute']],
    [{ queue_enabled: 0 }, {}, ['sb-raise']],
    [{ text_enabled: 0 }, {}, ['input', 'send-btn', 'emoji-btn', 'attach-btn']],
    [{ media_enabled: 0 }, {}, ['attach-btn']],
    [{ cameras_enabled: 0 }, {}, ['tb-cam']],
    [{ streams_enabled: 0 }, {}, ['tb-screen']],
    [{ youtube_enabled: 0 }, {}, ['tb-karaoke']],
    [{ ytmusic_enabled: 0 }, {}, ['tb-ytmusic']],
    [{ ntt_enabled: 0 }, {}, ['tb-ntt']],
    [{ trivia_enabled: 0 }, {}, ['tb-trivia']],
    [{ voice_enabled: 0, games_enabled: 0, music_enabled: 0 }, {}, []],
    [{ mic_enabled: 1, text_enabled: '1' }, {}, []],
    [{}, { voice: true }, ['sb-raise', 'sb-lock', 'sb-selfmute']],
    [{}, { text: true }, ['input', 'send-btn', 'emoji-btn']],
    [{}, { camera: true }, ['tb-cam']],
  ];
  for (const [settings, mine, off] of cases) assert.deepEqual(offOnly(controlStates(settings, mine, FULL)), off, JSON.stringify([settings, mine]));
});

test('feature rights: an administrator, level 30 or a tier with the feature; games by the owner\'s room tier; the screen by the toolbar\'s rule', () => {
  const tiers = (...names) => (f) => names.includes(f);
  const cases = [
    ['member', { level: 29 }, ['tb-screen', 'tb-karaoke', 'tb-ytmusic', 'tb-ntt', 'tb-trivia'], false],
    ['level 30', { level: 30, screen: true }, [], true],
    ['administrator', { admin: true, level: 0, screen: true }, [], true],
    ['karaoke tier', { level: 0, tierHas: tiers('karaoke') }, ['tb-screen', 'tb-ytmusic', 'tb-ntt', 'tb-trivia'], false],
    // Only the toolbar's rule lets a member share; a catalogue tier with "screen" alone does not.
    ['catalogue screen tier', { level: 0, tierHas: tiers('screen') }, ['tb-screen', 'tb-karaoke', 'tb-ytmusic', 'tb-ntt', 'tb-trivia'], false],
    ['may share a screen', { level: 0, screen: true }, ['tb-karaoke', 'tb-ytmusic', 'tb-ntt', 'tb-trivia'], true],
    ['owner tier with games', { level: 0, roomTierGames: true }, ['tb-screen', 'tb-karaoke', 'tb-ytmusic'], false],
  ];
  for (const [what, rights, off, screenShown] of cases) {
    const s = controlStates({}, {}, rights);
    assert.deepEqual(offOnly(s), off, what);
    assert.equal(s.screenShown, screenShown, what);
  }
});

test('placeholder and the microphone given up', () => {
  const cases = [
    [{}, {}, TEXT_PLACEHOLDERS.on, false],
    [{ text_enabled: 0 }, {}, 'Chat has been disabled in this room', false],
    [{ text_enabled: 0 }, { text: true }, 'You have been restricted from texting in this room', false],
    [{}, { text: true }, 'You have been restricted from texting in this room', false],
    [{ mic_enabled: 0 }, {}, 'Message…', true],
    [{}, { voice: true }, 'Message…', true],
    [{ queue_enabled: 0 }, {}, 'Message…', false],
  ];
  for (const [settings, mine, placeholder, release] of cases) {
    const s = controlStates(settings, mine, FULL);
    assert.deepEqual([s.placeholder, s.releaseMic], [placeholder, release], JSON.stringify([settings, mine]));
  }
});

test('own restrictions from the room\'s entries; switches and the save payload', () => {
  const entries = [{ user_id: 7, voice_disabled: 1, text_disabled: 0 }, { userId: '8', camera_disabled: true }, null, 'x'];
  assert.deepEqual(restrictionOfMine(entries, 7), { voice: true, text: false, camera: false });
  assert.deepEqual(restrictionOfMine(entries, '8'), { voice: false, text: false, camera: true });
  assert.deepEqual(restrictionOfMine('not a list', 7), { voice: false, text: false, camera: false });
  assert.deepEqual([switchOn({}, 'mic_enabled'), switchOn({ mic_enabled: 0 }, 'mic_enabled'), switchOn(null, 'x'), switchOn({ a: 2 }, 'a')], [true, false, true, true]);
  const zeros = savePayload('r1', {}, 'nonsense');
  assert.deepEqual(zeros, { channelCode: 'r1', ...Object.fromEntries(SWITCH_KEYS.map((k) => [k, 0])), room_category: 'general' });
  assert.equal(SWITCH_KEYS.length, 13);
  assert.equal(savePayload('r1', { mic_enabled: true }, 'adult').room_category, 'adult');
});
