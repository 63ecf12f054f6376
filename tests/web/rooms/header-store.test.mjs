// The room header's rules without a page: the badge, the owner's name, the icon, the owner's
// colour and its text colours, and the size modes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  COMPACT_SCALE, ROOM_SIZE_COMPACT, ROOM_SIZE_DEFAULT, brightness, categoryBadge, ownerName, resolveSizeMode, roomAccent, roomIconText,
  sixHexRgb, sizeModeOf, sizeOfMode,
} from '../../../web/js/native/rooms/headerStore.js';

test('category badge: private by any of the private fields first, then adult, else general', () => {
  const cases = [
    [{ is_private: 1, room_category: 'adult' }, 'cat-private', 'P', 'Private Room'],
    [{ visibility: 'invite-only' }, 'cat-private', 'P', 'Private Room'],
    [{ visibility: 'invite_only' }, 'cat-private', 'P', 'Private Room'],
    [{ room_category: 'adult' }, 'cat-adult', 'A', 'Adult Room'],
    [{ room_category: 'Adult' }, 'cat-general', 'G', 'General Room'],
    [{ room_category: 'general', is_private: 0 }, 'cat-general', 'G', 'General Room'],
    [null, 'cat-general', 'G', 'General Room'],
  ];
  for (const [channel, cls, letter, title] of cases) assert.deepEqual(categoryBadge(channel), { cls, letter, title }, JSON.stringify(channel));
});

test('owner name: the channel\'s creator name, else the member who created it, else a dash; nicknames apply', () => {
  const members = [{ id: 7, display_name: 'Seven Shown', username: 'seven' }, { id: 8, username: 'eight' }, { id: 9, display_name: ' ', username: 'nine' }];
  const cases = [
    [{ created_by: 7, creator_username: 'founder' }, members, 'founder'],
    [{ created_by: 7 }, members, 'Seven Shown'],
    [{ created_by: '8' }, members, 'eight'],
    [{ created_by: 9, creator_username: '' }, members, 'nine'],
    [{ created_by: 5 }, members, '—'],
    [{ created_by: 7 }, null, '—'],
    [{}, members, '—'],
    [null, members, '—'],
  ];
  for (const [channel, list, want] of cases) assert.equal(ownerName(channel, list), want, JSON.stringify(channel));
  const nick = (id, fallback) => (Number(id) === 7 ? 'Boss' : fallback);
  assert.equal(ownerName({ created_by: 7, creator_username: 'founder' }, members, nick), 'Boss');
  assert.equal(ownerName({ created_by: 7 }, members, nick), 'Boss');
  assert.equal(ownerName({ created_by: 8 }, members, () => ''), 'eight', 'an empty nickname answer keeps the name');
});

test('room icon without an avatar: lock for private, "#" without voice, speaker otherwise', () => {
  assert.equal(roomIconText({ is_private: 1, voice_enabled: 0 }), '🔒');
  for (const off of [0, '0', false]) assert.equal(roomIconText({ voice_enabled: off }), '#');
  assert.equal(roomIconText({ voice_enabled: 1 }), '🔊');
  assert.equal(roomIconText({}), '🔊');
});

test('owner colour: six hex digits only; light above 0.58 gets dark text, else white', () => {
  for (const bad of ['#abc', '#abcd', '#abcdef0', 'abcdef', '#abcdeg', 'red', '', null, undefined, 42]) {
    assert.equal(sixHexRgb(bad), null, String(bad));
    assert.equal(roomAccent(bad), null, String(bad));
  }
  const pale = roomAccent('#f5e6a0');
  assert.equal(pale.light, true);
  assert.deepEqual(pale.frameVars, { '--room-accent': '#f5e6a0', '--room-accent-rgb': '245,230,160' });
  assert.equal(pale.header.vars['--header-fg'], 'rgba(0,0,0,0.85)');
  assert.equal(pale.header.vars['--header-fg-muted'], 'rgba(0,0,0,0.58)');
  assert.equal(pale.header.background, 'linear-gradient(180deg, rgba(255,255,255,0.10) 0%, rgba(0,0,0,0.08) 100%), #f5e6a0');
  assert.equal(pale.header.boxShadow, 'inset 0 -1px 0 rgba(0,0,0,0.18)');
  assert.equal(pale.header.borderBottomColor, 'rgba(0,0,0,0.16)');
  const navy = roomAccent('#224466');
  assert.equal(navy.light, false);
  assert.deepEqual(navy.header.vars, {
    '--header-fg': '#ffffff', '--header-fg-muted': 'rgba(255,255,255,0.74)', '--header-divider': 'rgba(255,255,255,0.22)', '--header-btn-hover': 'rgba(255,255,255,0.15)',
  });
  assert.equal(roomAccent('#ABCDEF').frameVars['--room-accent-rgb'], '171,205,239', 'upper-case digits');
  // Near the edge: grey 148 is just above 0.58, 147 just below.
  assert.ok(brightness({ r: 148, g: 148, b: 148 }) > 0.58 && brightness({ r: 147, g: 147, b: 147 }) < 0.58);
  assert.equal(roomAccent('#949494').light, true);
  assert.equal(roomAccent('#939393').light, false);
});

test('size modes: anything but compact is default; the sizes; remembered, then own, then last chosen', () => {
  for (const m of ['default', 'big', '', null, undefined, 'COMPACT']) assert.equal(sizeModeOf(m), 'default', String(m));
  assert.equal(sizeModeOf('compact'), 'compact');
  assert.equal(COMPACT_SCALE, 0.8);
  assert.deepEqual({ ...ROOM_SIZE_DEFAULT }, { width: 716, height: 672, minWidth: 715, minHeight: 600 });
  assert.deepEqual({ ...ROOM_SIZE_COMPACT }, { width: 573, height: 538, minWidth: 460, minHeight: 400 });
  assert.equal(sizeOfMode('compact'), ROOM_SIZE_COMPACT);
  assert.equal(sizeOfMode('x'), ROOM_SIZE_DEFAULT);
  const cases = [
    [[undefined, null, null], 'default'],
    [[undefined, null, 'compact'], 'compact'],
    [[undefined, 'default', 'compact'], 'default'],
    [[undefined, 'junk', 'compact'], 'default'],
    [['default', 'compact', 'compact'], 'default'],
    [['compact', null, null], 'compact'],
  ];
  for (const [args, want] of cases) assert.equal(resolveSizeMode(...args), want, JSON.stringify(args));
});
