// The members list's and the user menu's rules as case tables: rights, stats and search, the
// name and coin checks, the menu's items for each relation and role, reports, block sets.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  channelCandidates, checkUsername, coinAmount, coinPreviewText, countText, filterMembers, memberStats, normalizeMember,
  normalizeMembers, outranks, rowActions,
} from '../../../web/js/native/members/membersStore.js';
import {
  createBlockStore, currencyAmount, menuItems, menuOutline, placeMenu, renameAccepted, reportPayload, reportTitle, reportType,
  submenuSide,
} from '../../../web/js/native/usermenu/menuStore.js';

const NOW = Date.parse('2026-06-10T12:00:00Z');
const DAY = 86400000;
const member = (id, fields = {}) => normalizeMember({ id, username: `u${id}`, displayName: `U${id}`, createdAt: new Date(NOW - 30 * DAY).toISOString(), ...fields });
const at = (level) => ({ roles: [{ name: `L${level}`, level }] });

describe('members', () => {
  test('records: missing fields get defaults, non-numeric ids are dropped', () => {
    const list = normalizeMembers([{ id: 'x' }, null, { id: '7' }, { id: 3, roles: 'bad', country: 5, channelList: [null, { id: 1, name: 'a' }] }]);
    assert.deepEqual(list.map((m) => m.id), [7, 3]);
    assert.deepEqual([list[1].roles, list[1].country, list[1].channelList.length, list[1].username, list[1].currentRooms], [[], null, 1, '', null]);
  });

  test('stats: a banned member is banned and new, neither online nor offline', () => {
    const list = [member(1, { online: true }), member(2), member(3, { banned: true, online: true, createdAt: new Date(NOW - DAY).toISOString() }),
      member(4, { createdAt: new Date(NOW - 6 * DAY).toISOString() }), member(5, { createdAt: new Date(NOW - 8 * DAY).toISOString() })];
    assert.deepEqual(memberStats(list, NOW), { online: 1, offline: 3, new: 2, banned: 1 });
    assert.deepEqual(filterMembers(list, { filter: 'online', now: NOW }).map((m) => m.id), [1]);
    assert.deepEqual(filterMembers(list, { filter: 'offline', now: NOW }).map((m) => m.id), [2, 4, 5]);
    assert.deepEqual(filterMembers(list, { filter: 'new', now: NOW }).map((m) => m.id), [3, 4]);
    assert.deepEqual(filterMembers(list, { filter: 'banned', now: NOW }).map((m) => m.id), [3]);
  });

  test('search: country code, role, channel, address, nickname, state words', () => {
    const list = [
      member(1, { country: { name: 'Philippines', code: 'PH', city: 'Cebu' }, ip: '203.0.113.9' }),
      member(2, { roles: [{ name: 'Moderator', level: 50 }], channelList: [{ id: 4, name: 'lounge' }] }),
      member(3, { banned: true, isAdmin: true }),
    ];
    const nicknameOf = (id) => (id === 3 ? 'Bestie' : '');
    const found = (search) => filterMembers(list, { search, nicknameOf, now: NOW }).map((m) => m.id);
    for (const [search, ids] of [['ph', [1]], ['  CEBU ', [1]], ['moderator', [2]], ['LOUNGE', [2]], ['203.0.113', [1]],
      ['bestie', [3]], ['banned', [3]], ['admin', [3]], ['offline', [1, 2, 3]], ['nobody', []]]) {
      assert.deepEqual(found(search), ids, search);
    }
  });

  test('count text uses digit grouping', () => {
    assert.equal(countText(1500, 1500, 'en-US'), '1,500 / 1,500');
    assert.equal(countText(3, 1500, 'en-US'), '3 / 1,500');
  });

  test('outranks', () => {
    const cases = [
      [{ isAdmin: true }, 10, member(1, { isAdmin: true }), true],
      [{}, 50, member(1, { isAdmin: true }), false],
      [{}, 0, member(1, at(90)), true],
      [{}, undefined, member(1, at(90)), true],
      [{}, 50, member(1, at(40)), true],
      [{}, 50, member(1, at(50)), false],
      [{}, 50, member(1), true],
    ];
    for (const [perms, level, m, want] of cases) assert.equal(outranks(perms, level, m), want, JSON.stringify([perms, level, m.roles]));
  });

  test('row actions as a table', () => {
    const ALL = ['dm', 'username', 'coins', 'password', 'nickname', 'role', 'add-channel', 'remove-channel', 'ban', 'delete'];
    const admin = { perms: { isAdmin: true, canChangePassword: true, canPromote: true, canKick: true, canBan: true }, callerLevel: 100, selfId: 99 };
    const mod50 = { perms: { canBan: true }, callerLevel: 50, selfId: 99 };
    const cases = [
      ['administrator, plain member', admin, member(1), ALL],
      ['administrator, other administrator', admin, member(1, { isAdmin: true }), ALL.filter((a) => a !== 'delete')],
      ['administrator, banned member', admin, member(1, { banned: true }), ['dm', 'username', 'coins', 'password', 'nickname', 'unban', 'delete']],
      ['level 50 canBan, level 40', mod50, member(1, at(40)), ['dm', 'nickname', 'ban']],
      ['level 50 canBan, level 50', mod50, member(1, at(50)), ['dm', 'nickname']],
      ['level 50 canBan, administrator', mod50, member(1, { isAdmin: true }), ['dm', 'nickname']],
      ['level 0 canBan, level 90', { perms: { canBan: true }, callerLevel: 0 }, member(1, at(90)), ['dm', 'nickname', 'ban']],
      ['level 0 canBan, administrator', { perms: { canBan: true }, callerLevel: 0 }, member(1, { isAdmin: true }), ['dm', 'nickname']],
      ['canKick only, outranked member', { perms: { canKick: true }, callerLevel: 30 }, member(1, at(40)), ['dm', 'nickname', 'add-channel']],
      ['canKick only, lower member', { perms: { canKick: true }, callerLevel: 30 }, member(1, at(10)), ['dm', 'nickname', 'add-channel', 'remove-channel']],
      ['canKick, banned member', { perms: { canKick: true } }, member(1, { banned: true }), ['dm', 'nickname']],
      ['canChangePassword only', { perms: { canChangePassword: true }, callerLevel: 10 }, member(1, at(40)), ['dm', 'password', 'nickname']],
      ['login-name permission, lower member', { perms: {}, callerLevel: 60, mayChangeLoginName: true }, member(1, at(40)), ['dm', 'username', 'nickname']],
      ['login-name permission, equal member', { perms: {}, callerLevel: 40, mayChangeLoginName: true }, member(1, at(40)), ['dm', 'nickname']],
      ['canPromote, lower member', { perms: { canPromote: true }, callerLevel: 60 }, member(1, at(40)), ['dm', 'nickname', 'role']],
      ['canBan without outranking, banned', { perms: { canBan: true }, callerLevel: 10 }, member(1, { banned: true, ...at(90) }), ['dm', 'nickname', 'unban']],
      ['no rights, banned', { perms: {} }, member(1, { banned: true }), ['dm', 'nickname']],
      ['own row', { ...admin, selfId: 1 }, member(1), []],
      ['forged flags are not true', { perms: { isAdmin: 'yes', canBan: 1 } }, member(1), ['dm', 'nickname']],
    ];
    for (const [name, ctx, m, want] of cases) assert.deepEqual(rowActions(m, ctx).map((a) => a.action), want, name);
  });

  test('channel picker candidates', () => {
    const all = [{ id: 1, name: 'a' }, { id: 2, name: 'b', parentId: 1 }, { id: 3, name: 'c' }];
    const inAll = member(1, { channelList: [{ id: 1, name: 'a' }, { id: 3, name: 'c' }] });
    assert.deepEqual(channelCandidates(inAll, all, 'add'), []);
    assert.deepEqual(channelCandidates(member(2), all, 'add').map((c) => c.id), [1, 3]);
    assert.deepEqual(channelCandidates(inAll, all, 'remove').map((c) => c.id), [1, 3]);
    assert.deepEqual(channelCandidates(member(2), all, 'remove'), []);
  });

  test('login-name checks', () => {
    const cases = [
      ['', 'neutral'], ['   ', 'neutral'], ['x'.repeat(26), 'success'], ['x'.repeat(27), 'error', 'Too long — maximum 26 characters'],
      ['bad\u0007name', 'error', 'No control characters allowed'], ['del\u007f', 'error', 'No control characters allowed'],
      ['  current ', 'error', "That's already their username"], ['New Name!@#', 'success', 'Looks good'], ['名前', 'success'],
    ];
    for (const [value, state, text] of cases) {
      const r = checkUsername(value, 'current');
      assert.equal(r.state, state, JSON.stringify(value));
      if (text) assert.equal(r.text, text);
    }
  });

  test('coin amounts and previews', () => {
    for (const [typed, want] of [['-500', -500], ['2.6', 3], ['', 0], ['abc', 0], ['0', 0], [' 12 ', 12]]) assert.equal(coinAmount(typed), want, typed);
    assert.equal(coinPreviewText(200, -500, 'en-US'), 'New balance: 0 QZ');
    assert.equal(coinPreviewText(1000, 1500, 'en-US'), 'New balance: 2,500 QZ');
    assert.equal(coinPreviewText(1000, 0, 'en-US'), '');
  });
});

describe('user menu', () => {
  const base = {
    self: false, inRoom: false, relation: 'none', blocked: false, ignored: false, caller: {}, services: false, remoteControl: false,
    has: () => true,
  };
  const outline = (ctx) => menuOutline(menuItems({ ...base, ...ctx }));
  const INVITE = ['Invite to Private Room', ['+ New Private Room']];
  const stranger = ['View Profile', 'Direct Message', 'Add Friend', '—', 'Block User', 'Ignore User', '🚩 Report User', '—', INVITE];
  const submenuOf = (o, label) => (o.find((x) => Array.isArray(x) && x[0] === label) || [null, null])[1];

  test('relations and lists', () => {
    const cases = [
      ['stranger', {}, stranger],
      ['friend', { relation: 'accepted' }, stranger.map((x) => (x === 'Add Friend' ? 'Remove Friend' : x))],
      ['request sent', { relation: 'pending_sent' }, stranger.map((x) => (x === 'Add Friend' ? 'Request Sent (disabled)' : x))],
      ['request received', { relation: 'pending_received' }, stranger.map((x) => (x === 'Add Friend' ? 'Accept Friend Request' : x))],
      ['blocked and ignored', { blocked: true, ignored: true }, stranger.map((x) => ({ 'Block User': 'Unblock User', 'Ignore User': 'Unignore User' }[x] || x))],
      ['own entry', { self: true }, ['View Profile', 'Direct Message']],
      ['own entry, staff', { self: true, caller: { isDev: true, level: 100 } }, ['View Profile', 'Direct Message', '—', ['Admin Tools', ['Set Nickname']]]],
      ['own entry in a room, administrator', { self: true, inRoom: true, caller: { isAdmin: true, level: 100 }, services: true, remoteControl: true },
        ['View Profile', 'Direct Message', '—', ['Admin Tools', ['Set Nickname']]]],
      ['in a room', { inRoom: true }, ['View Profile', 'Direct Message', 'Whisper', ...stranger.slice(2)]],
    ];
    for (const [name, ctx, want] of cases) assert.deepEqual(outline(ctx), want, name);
  });

  test('settings and seams decide gifts, camera and remote control', () => {
    const gifts = ['Send a Gift', ['Gift Color', 'Gift Badge', 'Gift Crown', 'Gift Highlight']];
    assert.deepEqual(submenuOf(outline({ services: true }), 'Send a Gift'), gifts[1]);
    assert.equal(submenuOf(outline({ services: false }), 'Send a Gift'), null);
    assert.equal(submenuOf(outline({ services: true, has: (s) => !s.startsWith('openGift') }), 'Send a Gift'), null);
    for (const inRoom of [false, true]) {
      assert.ok(outline({ inRoom, remoteControl: true }).includes('Request Remote Control'));
      assert.ok(!outline({ inRoom, remoteControl: false }).includes('Request Remote Control'));
      assert.ok(!outline({ inRoom, remoteControl: true, has: (s) => s !== 'requestRemoteControl' }).includes('Request Remote Control'));
    }
    assert.ok(outline({ inRoom: true, room: { webcamOn: true } }).includes('View Camera'));
    assert.ok(!outline({ inRoom: false, room: { webcamOn: true } }).includes('View Camera'));
    assert.ok(!outline({ inRoom: true, room: { webcamOn: true }, has: (s) => s !== 'openCameraPopout' }).includes('View Camera'));
    assert.ok(!outline({ inRoom: true, has: (s) => s !== 'startWhisper' }).includes('Whisper'));
    assert.ok(!outline({ has: (s) => s !== 'startDmWith' }).includes('Direct Message'));
  });

  test('private rooms to invite to', () => {
    const o = outline({ inviteRooms: [{ id: 5, name: 'den', title: 'Our den' }] });
    assert.deepEqual(submenuOf(o, 'Invite to Private Room'), ['den', '—', '+ New Private Room']);
  });

  test('admin tools by rights', () => {
    const cases = [
      ['administrator at 100', { isAdmin: true, level: 100 }, ['Set Nickname', 'Change Display Name', 'Add Currency', 'Transfer Admin']],
      ['administrator at 10', { isAdmin: true, level: 10 }, ['Set Nickname', 'Change Display Name', 'Add Currency']],
      ['developer at 99', { isDev: true, level: 99 }, ['Set Nickname', 'Change Display Name', 'Add Currency', 'Transfer Admin']],
      ['moderator', { isModerator: true, level: 50 }, ['Change Display Name']],
      ['level 99 member', { level: 99 }, ['Add Currency']],
      ['login-name permission', { mayChangeLoginName: true }, ['Edit Username']],
      ['member', { level: 10 }, null],
    ];
    for (const [name, caller, want] of cases) assert.deepEqual(submenuOf(outline({ caller }), 'Admin Tools'), want, name);
  });

  test('room moderation and Manage Tanod', () => {
    const MOD = ['Kick from Room', 'Ban from Room', 'Disable in Room', 'Disable Voice', 'Disable Text', 'Disable Camera'];
    const roomCase = (caller, room) => outline({ inRoom: true, caller, room });
    const cases = [
      ['a Tanod', {}, { callerEnforcer: true }, MOD, null],
      ['a Kagawad, plain target', {}, { callerSenior: true }, MOD, ['Make Tanod']],
      ['a Kagawad, Tanod target', {}, { callerSenior: true, targetEnforcer: true }, MOD, ['Remove Tanod']],
      ['a Kagawad, Kagawad target', {}, { callerSenior: true, targetSenior: true }, MOD, []],
      ['the creator, plain target', {}, { isCreator: true }, MOD, ['Make Kagawad', 'Make Tanod']],
      ['the creator, Tanod target', {}, { isCreator: true, targetEnforcer: true }, MOD, ['Promote to Kagawad', 'Remove Tanod']],
      ['an administrator, Kagawad target', { isAdmin: true, level: 100 }, { targetSenior: true }, MOD, ['Demote to Tanod', 'Remove Kagawad']],
      ['a moderator', { isModerator: true }, {}, MOD, null],
      ['a member', {}, {}, null, null],
      ['restricted, disabled, raised hand', { isModerator: true }, { disabled: true, raisedHand: true, restricted: { voice: true, camera: true } },
        ['Kick from Room', 'Ban from Room', 'Unraise Hand', 'Re-enable in Room', 'Re-enable Voice', 'Disable Text', 'Re-enable Camera'], null],
    ];
    for (const [name, caller, room, mod, tanod] of cases) {
      const o = roomCase(caller, room);
      assert.deepEqual(submenuOf(o, 'Room Moderation'), mod, name);
      assert.deepEqual(submenuOf(o, 'Manage Tanod'), tanod, name);
    }
    // Outside a room, or without the room administration seams, none of it.
    assert.equal(submenuOf(outline({ caller: { isAdmin: true } }), 'Room Moderation'), null);
    assert.equal(submenuOf(outline({ inRoom: true, caller: { isAdmin: true }, has: (s) => s !== 'roomModerationState' }), 'Room Moderation'), null);
    const tanod = menuItems({ ...base, inRoom: true, caller: { isAdmin: true }, room: { targetEnforcer: true } }).find((i) => i.id === 'tanod');
    assert.deepEqual(tanod.items.map((i) => [i.label, i.arg, !!i.danger]), [
      ['Promote to Kagawad', { isSenior: true, remove: false }, false], ['Remove Tanod', { isSenior: false, remove: true }, true]]);
  });

  test('reports', () => {
    assert.deepEqual(['user', 'room', 'issue', 'message', undefined].map(reportType), ['user', 'room', 'issue', 'issue', 'issue']);
    assert.deepEqual([reportTitle('user', 'Ann'), reportTitle('user', ''), reportTitle('room', 'den'), reportTitle('room'), reportTitle('issue', 'x')],
      ['Report Ann', 'Report User', 'Report #den', 'Report Room', 'Report an Issue']);
    assert.equal(reportPayload('user', { reason: '   ' }), null);
    assert.deepEqual(reportPayload('user', { category: 'spam', reason: ' hi ', targetUserId: 4, channelCode: 'den' }),
      { type: 'user', category: 'spam', reason: 'hi', targetUserId: 4, channelCode: 'den' });
    assert.deepEqual(reportPayload('room', { category: 'impersonation', reason: 'x', targetUserId: 4, channelCode: 'den' }),
      { type: 'room', category: 'other', reason: 'x', channelCode: 'den' });
    assert.equal(reportPayload('issue', { reason: 'y'.repeat(1200) }).reason.length, 1000);
  });

  test('block and ignore sets', () => {
    const s = createBlockStore();
    s.replace('blocked', [{ user_id: 3 }, { user_id: '4' }, { user_id: 'x' }, null]);
    s.replace('ignored', [{ user_id: 9 }]);
    assert.deepEqual([3, 4, 9, 5, '3'].map(s.isHidden), [true, true, true, false, true]);
    assert.equal(s.patch('blocked', { targetUserId: 'bad' }, true), false);
    s.patch('blocked', { targetUserId: 3 }, false);
    s.patch('ignored', { targetUserId: 5 }, true);
    assert.deepEqual([s.isBlocked(3), s.isIgnored(5), s.isHidden(5)], [false, true, true]);
    s.replace('blocked', []);
    assert.equal(s.isBlocked(4), false);
  });

  test('staff dialog rules and placement', () => {
    assert.deepEqual(['abcd', ' abcd ', 'abcde', null].map(renameAccepted), [false, false, true, false]);
    assert.deepEqual(['0', '0.4', '0.6', '', 'x', '1000001', '7'].map(currencyAmount), [null, null, 1, null, null, null, 7]);
    assert.deepEqual(placeMenu(990, 700, 200, 300, 1000, 800), { left: 792, top: 492 });
    assert.deepEqual(placeMenu(2, 3, 200, 1000, 1000, 800), { left: 8, top: 8 });
    assert.deepEqual(submenuSide({ right: 900, top: 100 }, 100, 100, 1000, 800), { left: true, up: false });
    assert.deepEqual(submenuSide({ right: 500, top: 700 }, 100, 0, 1000, 800), { left: false, up: true });
  });
});
