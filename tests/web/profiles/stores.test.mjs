// Profile rules without a browser: display names by tier and level, avatar files and shapes,
// profile-change keys, local nicknames and the viewer's figures.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyToOwn, avatarFileProblem, avatarShapeClass, dotState, joinedText, levelOf, nameHint, nameMaxLength,
  nicknameOf, normaliseName, parseNicknames, patchDmTargets, profileAccent, profileSave, profileTitle, readChange, readProfile, roleChips,
  showsRemove, statusLabel, tierLabel, touchesDrawing, withNickname,
} from '../../../web/js/native/profiles/profileStore.js';
import { mediaAddress } from '../../../web/js/native/core/server.js';

describe('display names', () => {
  const tiered = (fields) => ({ username: 'ann', displayName: 'Annie', subTier: 'gold', ...fields });
  test('level from the effective level, else the highest role level', () => {
    assert.deepEqual([{ effectiveLevel: 12 }, { roles: [{ level: 3 }, { level: 31 }, null] }, { effectiveLevel: 'x', roles: [{ level: 5 }] }, {}, null]
      .map(levelOf), [12, 31, 5, 0, 0]);
  });
  const lengths = [
    { what: '25 characters at level 10', user: tiered({ effectiveLevel: 10 }), name: 'a'.repeat(25), error: 'Display name too long (max 20 chars)' },
    { what: '21 characters at level 29', user: tiered({ effectiveLevel: 29 }), name: 'a'.repeat(21), error: 'Display name too long (max 20 chars)' },
    { what: '21 characters at level 30', user: tiered({ effectiveLevel: 30 }), name: 'a'.repeat(21), error: null },
    { what: '25 characters at level 40', user: tiered({ effectiveLevel: 40 }), name: 'a'.repeat(25), error: null },
    { what: '25 characters for an administrator', user: tiered({ isAdmin: true }), name: 'a'.repeat(25), error: null },
    { what: '41 characters for an administrator', user: tiered({ isAdmin: true }), name: 'a'.repeat(41), error: 'Display name too long (max 40 chars)' },
    { what: '41 characters at level 99', user: tiered({ effectiveLevel: 99 }), name: 'a'.repeat(41), error: 'Display name too long (max 40 chars)' },
    { what: '4 characters', user: tiered({}), name: 'abcd', error: 'Display name must be at least 5 characters' },
    { what: 'spaces do not count toward the minimum', user: tiered({}), name: '  ab   cd ', error: null, sent: 'ab cd' },
    { what: 'a bell character', user: tiered({}), name: 'ab\u0007cdef', error: 'Display name has invalid characters' },
    { what: 'a tab collapses to a space', user: tiered({}), name: 'ab\tcdef', error: null, sent: 'ab cdef' },
    { what: 'emoji, marks, punctuation and underscores', user: tiered({}), name: 'Zoë_✨-é.!', error: null },
    { what: 'a zero-width joiner (format character)', user: tiered({}), name: 'abc\u200bdef', error: 'Display name has invalid characters' },
  ];
  for (const c of lengths) {
    test(c.what, () => {
      const r = profileSave(c.user, c.name, 'bio');
      if (c.error) assert.deepEqual(r, { error: c.error });
      else assert.equal(r.rename, c.sent ?? normaliseName(c.name));
    });
  }
  test('the hint and limit', () => {
    assert.equal(nameHint({}), 'Get a color subscription to set a custom nickname.');
    assert.equal(nameHint(tiered({})), 'Letters, numbers, symbols/emoji, and spaces (5–20 chars)');
    assert.equal(nameHint(tiered({ effectiveLevel: 30 })), 'Letters, numbers, symbols/emoji, and spaces (5–40 chars)');
    assert.equal(nameMaxLength(null), 20);
  });
  test('without a tier the name is never read, the bio still goes', () => {
    assert.deepEqual(profileSave({ username: 'ann' }, '\u0007', 'hi'), { rename: null, bio: 'hi' });
  });
  test('an unchanged name (normalised) sends only the bio', () => {
    assert.deepEqual(profileSave(tiered({ displayName: 'Ann  Lee' }), ' Ann Lee ', ''), { rename: null, bio: '' });
    assert.deepEqual(profileSave(tiered({ displayName: '' , username: 'annlee' }), 'annlee', 'x'), { rename: null, bio: 'x' });
  });
  test('Remove shows for a display name other than the user name', () => {
    assert.deepEqual([{ username: 'a', displayName: 'b' }, { username: 'a', displayName: 'a' }, { username: 'a' }, null].map(showsRemove),
      [true, false, false, false]);
  });
});

describe('avatars', () => {
  test('file checks at the limit and one byte over', () => {
    assert.equal(avatarFileProblem({ size: 5242880, type: 'image/png' }), null);
    assert.equal(avatarFileProblem({ size: 5242881, type: 'image/png' }), 'Image too large (max 5 MB)');
    assert.equal(avatarFileProblem({ size: 10, type: 'text/plain' }), 'Not an image file');
    assert.equal(avatarFileProblem(null), 'Not an image file');
  });
  test('one shape class for every shape name', () => {
    assert.deepEqual(['circle', 'rounded', 'squircle', 'hex', 'diamond', 'square', 'hexagon', 'star', null, '__proto__']
      .map(avatarShapeClass), ['avatar-circle', 'avatar-rounded', 'avatar-squircle', 'avatar-hex', 'avatar-diamond',
      'avatar-rounded', 'avatar-hex', 'avatar-circle', 'avatar-circle', 'avatar-circle']);
  });
  test('addresses only from the server paths or http(s)', () => {
    const got = ['/uploads/a.png', 'https://x/a.png', 'javascript:alert(1)', '//evil/a', '/\\evil/a', 'data:image/png;base64,x', '', null, 'uploads/a', {}]
      .map(mediaAddress);
    assert.match(got[0], /^https?:\/\/[^/]+\/uploads\/a\.png$/);
    assert.deepEqual(got.slice(1), ['https://x/a.png', null, null, null, null, null, null, null, null]);
  });
});

describe('profile changes', () => {
  test('only present keys, a user id required', () => {
    assert.deepEqual(readChange({ userId: '4', bio: null, extra: 1 }), { userId: 4, change: { bio: null } });
    assert.equal(readChange({ displayName: 'x' }), null);
    assert.equal(readChange('x'), null);
  });
  test('what redraws', () => {
    assert.deepEqual([{ bio: 'x' }, { displayName: '' }, { avatar: null }, { avatarShape: 'hex' }, { badgeDisplay: [] }].map(touchesDrawing),
      [false, true, true, true, false]);
  });
  test('DM partners take the change; other DMs and rooms do not', () => {
    const list = [
      { code: 'd1', is_dm: 1, dm_target: { id: 4, display_name: 'Old', username: 'old', avatar: '' } },
      { code: 'd2', is_dm: 1, dm_target: { id: 5, display_name: 'Other' } },
      { code: 'r1', dm_target: { id: 4 } },
      null,
    ];
    assert.equal(patchDmTargets(list, 4, { displayName: 'New', avatarShape: 'hex' }), true);
    assert.deepEqual(list[0].dm_target, { id: 4, display_name: 'New', username: 'New', avatar: '', avatarShape: 'hex' });
    assert.deepEqual([list[1].dm_target.display_name, list[2].dm_target], ['Other', { id: 4 }]);
    assert.equal(patchDmTargets(list, 4, { avatarShape: 'circle' }), false, 'a shape alone shows nothing new in the list');
  });
  test('the own record takes the keys, a null bio empty', () => {
    assert.deepEqual(applyToOwn({ id: 1, bio: 'old', displayName: 'A' }, { bio: null, avatarShape: 'hex' }),
      { id: 1, bio: '', displayName: 'A', avatarShape: 'hex' });
  });
});

describe('local nicknames', () => {
  test('unreadable storage means none', () => {
    for (const bad of ['{', 'null', '[1]', '"x"', '', null, '{"1":5,"2":""}']) assert.deepEqual(parseNicknames(bad), {}, String(bad));
    assert.deepEqual(parseNicknames('{"3":"Bob"}'), { 3: 'Bob' });
  });
  test('set, trimmed, and removed by an empty answer', () => {
    let m = withNickname({}, 3, '  Bobby ');
    assert.equal(nicknameOf(m, '3'), 'Bobby');
    m = withNickname(m, 3, '   ');
    assert.equal(nicknameOf(m, 3), null);
    assert.equal(nicknameOf({}, 'constructor'), null);
  });
});

describe('the viewer', () => {
  test('status labels and dots', () => {
    assert.deepEqual(['online', 'away', 'dnd', 'invisible', 'offline', 'weird'].map(statusLabel),
      ['Online', 'Away', 'Do Not Disturb', 'Offline', 'Offline', 'Online']);
    assert.deepEqual([{ online: true, status: 'dnd' }, { online: true }, { online: false, status: 'away' }, { online: true, status: 'x' }]
      .map(dotState), ['dnd', 'online', 'offline', 'online']);
  });
  test('the accent: subscription colour, else the first role colour, else none', () => {
    assert.equal(profileAccent({ subColor: '#123456', roles: [{ color: '#abcdef' }] }), '#123456');
    assert.equal(profileAccent({ subColor: 'red', roles: [{ color: '#abcdef' }] }), '#abcdef');
    assert.equal(profileAccent({ subColor: 'red', roles: [{ color: 'blue' }] }), null);
    assert.equal(profileAccent({}), null);
  });
  test('role chips and tier label', () => {
    assert.deepEqual(roleChips({ roles: [{ name: 'Mod', color: 'x' }, { name: '', color: '#fff' }, 3, { name: 'VIP', color: '#fff' }] }),
      [{ name: 'Mod', color: '#888' }, { name: 'VIP', color: '#fff' }]);
    assert.equal(tierLabel('gold'), 'Gold');
    assert.equal(tierLabel(''), '');
  });
  test('joined date, hidden when private or unreadable', () => {
    assert.equal(joinedText({ createdAt: '2024-03-05T12:00:00Z' }, 'en-US'), 'Mar 5, 2024');
    assert.equal(joinedText({ createdAt: '2024-03-05', isPrivate: true }, 'en-US'), '');
    assert.equal(joinedText({ createdAt: 'soon' }, 'en-US'), '');
  });
  test('title with a typographic apostrophe', () => {
    assert.equal(profileTitle('Ann'), 'Ann\u2019s Profile');
    assert.equal(profileTitle(''), 'Profile');
  });
  test('records with wrong-typed fields take the defaults', () => {
    const p = readProfile({ id: '5', username: 7, roles: 'x', online: 'yes', isPrivate: 1, patronSpent: 'lots', avatarShape: 'square' });
    assert.deepEqual(p, {
      id: 5, username: '7', displayName: '', avatar: '', avatarShape: 'rounded', status: 'online', online: false, bio: '', roles: [],
      subTier: '', subColor: '', isPrivate: false, createdAt: '', patronSpent: 0, patronReceived: 0, patronRankDeduction: 0,
    });
    assert.equal(readProfile({ id: 'x' }), null);
  });
});
