// The directory's and the invitations' rules without a browser: tabs, search, crown order,
// owner colours, the create payload, rights, and the invitation window's query and texts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createdChannel, createPayload, deletedCode, isPrivateRoom, mayManageRoom, onlineCount, ownerColourVars, renameTarget,
  roomCountText, roomInitial, roomsForTab, searchRooms, sortByCrown, unreadText, userCounts, opensOnDoubleClick,
  visibilityItem,
} from '../../../web/js/native/directory/directoryStore.js';
import {
  findRoom, inviteDescriptor, inviteSentence, pingDescriptor, readInviteQuery, responseNotice,
} from '../../../web/js/native/directory/inviteStore.js';
import { hexRgb } from '../../../web/js/native/core/helpers.js';

const list = [
  { code: 'gen', name: 'General', is_member: 1 },
  { code: 'adu', name: 'Night', room_category: 'adult' },
  { code: 'sub', name: 'Sub', parent_channel_id: 1 },
  { code: 'dm1', name: 'DM', is_dm: 1 },
  { code: 'mine', name: 'Mine', is_private: 1, is_member: 1 },
  { code: 'made', name: 'Made', code_visibility: 'invite_only', created_by: 7 },
  { code: 'other', name: 'Other', code_visibility: 'private', is_member: 0 },
  { code: 'adultprivate', name: 'AP', room_category: 'adult', is_private: true, is_member: 0 },
  null, 'junk', { name: 'no code' },
];
const codes = (rooms) => rooms.map((c) => c.code);

describe('which rooms a tab lists', () => {
  const member = { id: 7 };
  const admin = { id: 9, isAdmin: true };
  const cases = [
    { tab: 'general', user: member, want: ['gen'] },
    { tab: 'adult', user: member, want: ['adu'] },
    { tab: 'private', user: member, want: ['mine', 'made'] },
    { tab: 'private', user: { id: 8 }, want: ['mine'] },
    { tab: 'private', user: admin, want: ['mine', 'made', 'other', 'adultprivate'] },
    { tab: 'general', user: null, want: ['gen'] },
  ];
  for (const c of cases) {
    test(`${c.tab} for ${JSON.stringify(c.user)}`, () => assert.deepEqual(codes(roomsForTab(list, c.tab, c.user)), c.want));
  }
  test('private rooms by any of their marks', () => {
    assert.deepEqual([{ is_private: 1 }, { code_visibility: 'private' }, { code_visibility: 'invite_only' }, { code_visibility: 'public' }, {}, null]
      .map(isPrivateRoom), [true, true, true, false, false, false]);
  });
  test('a private room the user is not a member of never opens on double-click', () => {
    assert.deepEqual([list[0], list[4], list[6], null].map(opensOnDoubleClick), [true, true, false, false]);
  });
});

describe('search, count and order', () => {
  const rooms = [
    { code: 'a', name: 'Alpha', topic: 'Coffee talk' },
    { code: 'b', name: 'Beta', topic: null },
    { code: 'c', name: 42, owner_crown_tier: 'gold' },
    { code: 'd', name: 'Delta', owner_crown_tier: 'silver' },
    { code: 'e', name: 'Echo', owner_crown_tier: 'gold' },
    { code: 'f', name: 'Fox', owner_crown_tier: 'nosuch' },
  ];
  test('search by name or topic, trimmed, any case', () => {
    assert.deepEqual(codes(searchRooms(rooms, '  COFFEE ')), ['a']);
    assert.deepEqual(codes(searchRooms(rooms, 'TA')), ['a', 'b', 'd']);
    assert.deepEqual(codes(searchRooms(rooms, '42')), ['c']);
    assert.deepEqual(codes(searchRooms(rooms, 'zzz')), []);
    assert.equal(searchRooms(rooms, '   ').length, rooms.length);
  });
  test('the count text', () => {
    assert.deepEqual([0, 1, 2].map(roomCountText), ['· 0 rooms', '· 1 room', '· 2 rooms']);
  });
  test('crowned rooms first by rank, ties in list order, unknown crowns with the uncrowned', () => {
    // The catalogue's keys: gold (the last crown) 1, silver 2, none or unknown 3.
    const rank = (tier) => ({ gold: 1, silver: 2 })[tier] ?? 3;
    assert.deepEqual(codes(sortByCrown(rooms, rank)), ['c', 'e', 'd', 'a', 'b', 'f']);
    assert.deepEqual(codes(sortByCrown(rooms, null)), codes(rooms), 'no catalogue: list order');
  });
});

describe('row figures', () => {
  test('unread badge', () => {
    assert.deepEqual([{ unreadCount: 0 }, { unreadCount: 5 }, { unread_count: 100 }, { unreadCount: 'x' }, {}, { unreadCount: 99 }]
      .map(unreadText), ['', '5', '99+', '', '', '99']);
  });
  test('online count: the counts map first, then the record, else 0', () => {
    assert.equal(onlineCount({ code: 'a', online_user_count: 3 }, { a: 5 }), 5);
    assert.equal(onlineCount({ code: 'a', online_user_count: 3 }, { b: 5 }), 3);
    assert.equal(onlineCount({ code: 'a', online_user_count: 'x' }, {}), 0);
    assert.equal(onlineCount({ code: 'constructor' }, {}), 0);
  });
  test('initial', () => assert.deepEqual(['abc', '', null, '😀x'].map(roomInitial), ['A', '#', '#', '😀']));
  test('counts payloads keep numbers only', () => assert.deepEqual(userCounts({ a: 2, b: 'x', c: '3', d: {} }), { a: 2, c: 3 }));
  test('values whose conversion throws read as nothing', () => {
    const hostile = { toString: null, valueOf: null };
    const room = { code: 'h', name: hostile, topic: hostile, unreadCount: hostile, online_user_count: hostile, created_by: hostile };
    assert.deepEqual(codes(searchRooms(roomsForTab([room, { code: hostile }], 'general', { id: 1 }), 'x')), []);
    assert.deepEqual([unreadText(room), onlineCount(room, { h: hostile }), mayManageRoom(room, { id: 1 }), roomInitial(hostile)], ['', 0, false, '#']);
    assert.equal(deletedCode({ code: hostile }), null);
  });
});

describe('owner colours', () => {
  const cases = [
    { colour: '#ffeb3b', dark: true, rgb: '255,235,59' },
    { colour: '#3949ab', dark: false, rgb: '57,73,171' },
    { colour: '#fff', dark: true, rgb: '255,255,255' },
    { colour: '#ffffff', dark: true, rgb: '255,255,255' },
    { colour: '#000000', dark: false, rgb: '0,0,0' },
    { colour: '#abcd', dark: true, rgb: '170,187,204' },
    { colour: '#11223380', dark: false, rgb: '17,34,51' },
  ];
  for (const c of cases) {
    test(`${c.colour}: ${c.dark ? 'dark' : 'white'} text`, () => {
      const v = ownerColourVars(c.colour);
      assert.equal(v['--room-color'], c.colour);
      assert.equal(v['--room-color-rgb'], c.rgb);
      assert.equal(v['--header-fg'], c.dark ? 'rgba(0,0,0,0.85)' : '#ffffff');
      assert.equal(v['--header-fg-muted'], c.dark ? 'rgba(0,0,0,0.58)' : 'rgba(255,255,255,0.74)');
    });
  }
  test('luminance exactly at the threshold gives white text', () => {
    // 0.58 * 255 = 147.9: grey 148 is above it, a colour adding up to exactly 147.9 is not.
    assert.equal(ownerColourVars('#949494')['--header-fg'], 'rgba(0,0,0,0.85)');
    assert.equal(ownerColourVars('#939393')['--header-fg'], '#ffffff');
  });
  test('invalid colours give nothing', () => {
    for (const bad of ['red', '#ggg', '#12345', '', null, 7, '#ff;x', 'url(x)']) assert.equal(ownerColourVars(bad), null, String(bad));
  });
  test('hexRgb expands three and four digits', () => {
    assert.deepEqual(hexRgb('#abc'), [170, 187, 204]);
    assert.equal(hexRgb('#abcde'), null);
  });
});

describe('actions', () => {
  test('the create payload per category', () => {
    assert.deepEqual(createPayload(' Lounge ', 'general'), { name: 'Lounge', isPrivate: false, roomCategory: 'general' });
    assert.deepEqual(createPayload('Lounge', 'adult'), { name: 'Lounge', isPrivate: false, roomCategory: 'adult' });
    assert.deepEqual(createPayload('Lounge', 'private'), { name: 'Lounge', isPrivate: true, roomCategory: 'general' });
    assert.equal(createPayload('   ', 'general'), null);
  });
  test('rename sends only a new, non-empty name', () => {
    assert.deepEqual(['Lounge', ' Lounge ', '', null, 'Den'].map((a) => renameTarget(a, 'Lounge')), [null, null, null, null, 'Den']);
  });
  test('who may manage a room', () => {
    const room = { created_by: 3 };
    assert.deepEqual([{ id: 1, isAdmin: true }, { id: 1, effectiveLevel: 50 }, { id: 1, effectiveLevel: 49 }, { id: 3 }, { id: '3' }, null]
      .map((u) => mayManageRoom(room, u)), [true, true, false, true, true, false]);
  });
  test('the visibility item', () => {
    assert.deepEqual(visibilityItem({ is_private: 1 }), { icon: '🌐', label: 'Make Public' });
    assert.deepEqual(visibilityItem({ is_private: 0 }), { icon: '🔒', label: 'Make Private' });
  });
  test('created and deleted payloads', () => {
    assert.equal(createdChannel({ name: 'x' }), null);
    assert.deepEqual(createdChannel({ code: 'x', is_member: 0 }), { code: 'x', is_member: 1 });
    assert.deepEqual([{ code: 'a' }, 'b', 5, null, {}].map(deletedCode), ['a', 'b', '5', null, null]);
  });
});

describe('invitations', () => {
  test('descriptors need their id or code', () => {
    assert.deepEqual(inviteDescriptor({ id: 4, channelId: 9, channelName: 'Den', inviterUsername: 'ann' }),
      { mode: 'invite', id: 4, channelId: 9, channelName: 'Den', inviterUsername: 'ann' });
    assert.equal(inviteDescriptor({ channelId: 9 }), null);
    assert.equal(pingDescriptor({ channelName: 'Den' }), null);
    assert.equal(pingDescriptor({ channelCode: 'den', channelName: 5 }).channelName, '5');
  });
  test('the query read with its defaults', () => {
    assert.deepEqual(readInviteQuery(new URLSearchParams('mode=invite&invitationId=12&channelId=x')),
      { mode: 'invite', inviter: 'Someone', room: 'a room', invitationId: 12, channelId: null, code: '' });
    assert.deepEqual(readInviteQuery({ mode: 'odd', code: 'den', inviterUsername: '<b>', channelName: 'Den', invitationId: '1.5' }),
      { mode: 'ping', inviter: '<b>', room: 'Den', invitationId: null, channelId: null, code: 'den' });
  });
  test('texts', () => {
    assert.equal(inviteSentence('invite'), ' invited you to join their private room');
    assert.equal(inviteSentence('ping'), ' wants you to join their room');
    assert.deepEqual(responseNotice({ invitedUsername: 'bob', accepted: true, channelName: 'Den' }), { message: 'bob joined #Den', kind: 'success' });
    assert.deepEqual(responseNotice({ accepted: false, channelName: 'Den' }), { message: 'User declined #Den', kind: 'info' });
    assert.equal(responseNotice(null), null);
  });
  test('rooms found by id or code', () => {
    const rooms = [{ id: 3, code: 'c' }, null];
    assert.equal(findRoom(rooms, 'id', 3).code, 'c');
    assert.equal(findRoom(rooms, 'code', 'x'), null);
    assert.equal(findRoom(null, 'id', 3), null);
  });
});
