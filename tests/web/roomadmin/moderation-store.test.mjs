// The moderation and notice rules without a page: bad input, dates, who may flip a camera, and
// where the invitation popup goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MODERATION_LISTS, disabledIdsOf, formatListDate, mayToggleRestriction, moderationListHtml, moderationState,
} from '../../../web/js/native/roomadmin/moderationStore.js';
import { inviteRows, invitePosition, readLimitPayload } from '../../../web/js/native/roomadmin/noticesStore.js';

test('lists that are no list, entries without ids and ids as text', () => {
  for (const bad of [null, 'x', { user_id: 1 }, 5]) assert.equal(disabledIdsOf(bad), null);
  assert.deepEqual(disabledIdsOf([{ user_id: '7' }, { user_id: 'x' }, null, { user_id: 7 }, { user_id: 3 }, 'y']), [7, 3]);
  const banned = MODERATION_LISTS.find((l) => l.tab === 'banned');
  assert.equal(moderationListHtml(banned, 'nope', 'en-US'), '<div class="room-mod-empty">No banned users</div>');
  const html = moderationListHtml(banned, [{ user_id: 'abc', username: '<x>' }], 'en-US');
  assert.ok(html.includes('&lt;x&gt;') && html.includes('By Unknown · ') && html.includes('No reason') && !html.includes('<button'));
  const state = moderationState({ channel: { created_by: '4' }, enforcers: ['2', 'x'], seniors: 'no', disabled: [9], restrictions: [{ user_id: 5, camera_disabled: 1 }, 'x'] });
  assert.deepEqual(state, { creatorId: 4, enforcerIds: [2], seniorEnforcerIds: [], disabledIds: [9], restrictions: { 5: { voice: false, text: false, camera: true } } });
});

test('dates: short month, day and year; a value that is no date as it came; none shows nothing', () => {
  assert.equal(formatListDate('2026-03-01T10:00:00.000Z', 'en-US'), 'Mar 1, 2026');
  assert.equal(formatListDate('yesterday', 'en-US'), 'yesterday');
  for (const none of [undefined, null, '']) assert.equal(formatListDate(none, 'en-US'), '');
});

test('the camera shortcut\'s right', () => {
  const state = { creatorId: 1, enforcerIds: [2], seniorEnforcerIds: [3] };
  const cases = [
    [{ id: 1 }, 9, true], [{ id: 2 }, 9, true], [{ id: 3 }, 9, true], [{ id: 8, isAdmin: true }, 9, true], [{ id: 8, isModerator: true }, 9, true],
    [{ id: 8 }, 9, false], [{ id: 2 }, 2, false], [null, 9, false], [{ id: 1 }, 'x', false],
  ];
  for (const [me, target, want] of cases) assert.equal(mayToggleRestriction(me, state, target), want, JSON.stringify([me, target]));
});

test('room limit payloads and invitation rows from what the server and the friends list hold', () => {
  assert.equal(readLimitPayload({ channelName: 'x' }), null);
  assert.deepEqual(readLimitPayload({ channelCode: 5, roomLimit: 'x', currentRooms: [{ code: 'a' }, { name: 'no code' }, null] }),
    { channelCode: '5', channelName: '', subTier: '', roomLimit: 0, currentRooms: [{ code: 'a', name: 'a' }] });
  const friends = [
    { friend_id: 1, status: 'accepted', username: 'a' }, { friend_id: '2', status: 'accepted', display_name: '', username: '' },
    { friend_id: 3, status: 'pending', username: 'p' }, { friend_id: 4, status: 'accepted', username: 'off' }, { friend_id: 1, status: 'accepted' },
  ];
  assert.deepEqual(inviteRows(friends, new Set([1, 2, 3])).map((r) => [r.id, r.name, r.status]), [[1, 'a', 'online'], [2, '?', 'online']]);
  assert.deepEqual(inviteRows('x', null), []);
  // Estimated height: 44 px a row plus 36, at most 320.
  assert.deepEqual(invitePosition({ top: 500, bottom: 520, left: 900 }, 10, 1000), { top: 500 - 320 - 8, left: 1000 - 308 });
  assert.deepEqual(invitePosition({ top: 100, bottom: 120, left: 20 }, 3, 1000), { top: 128, left: 20 });
});
