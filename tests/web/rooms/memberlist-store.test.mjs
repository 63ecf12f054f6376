// The member list's rules without a page: who is listed, the order, row signatures,
// restrictions and the type-ahead search.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  isTypeAheadKey, listedMembers, memberRowSignature, onlineCount, orderMembers, queuePositions, restrictionOf, restrictionTitle,
  roomRoleOf, shownBadgeTier, statusDotClass, typeAheadAt, typeAheadStep, withRestriction,
} from '../../../web/js/native/rooms/memberListStore.js';

const m = (id, fields = {}) => ({ id, username: `u${id}`, ...fields });
const ids = (list) => list.map((x) => x.id);
// Crown catalogue: the later the entry, the better (the last 1); none or unknown one more.
const CROWNS = ['bronze', 'silver', 'gold'];
const crownRank = (tier) => (CROWNS.includes(tier) ? CROWNS.length - CROWNS.indexOf(tier) : CROWNS.length + 1);

test('order: queue first in queue order, then crown, previous owner, latest leaver, join order', () => {
  const cases = [
    ['queued members lead in queue order over better crowns', [m(1, { crownSubTier: 'gold' }), m(2), m(3), m(4, { crownSubTier: 'silver' })],
      { queue: [{ userId: 3 }, { userId: 2 }, { userId: 4 }] }, [3, 2, 4, 1]],
    ['better crown first; unknown and missing crowns rank last', [m(1), m(2, { crownSubTier: 'nosuch' }), m(3, { crownSubTier: 'bronze' }), m(4, { crownSubTier: 'gold' })],
      {}, [4, 3, 1, 2]],
    ['the previous microphone owner before other uncrowned members', [m(1, { joinOrder: 1 }), m(2, { joinOrder: 2 })], { previousOwner: 2 }, [2, 1]],
    ['the latest to leave the hand queue first; never left counts as 0', [m(1, { joinOrder: 1 }), m(2, { joinOrder: 2 }), m(3, { joinOrder: 3 })],
      { left: { 2: 100, 3: 500 } }, [3, 2, 1]],
    ['by join order, missing as 0', [m(1, { joinOrder: 5 }), m(2, { joinOrder: 2 }), m(3)], {}, [3, 2, 1]],
  ];
  for (const [what, members, opts, want] of cases) {
    const got = orderMembers(members, {
      positions: queuePositions(opts.queue || []), crownRank, previousOwner: opts.previousOwner ?? null,
      leftAt: (id) => (opts.left || {})[id] || 0,
    });
    assert.deepEqual(ids(got), want, what);
  }
});

test('listed members leave out the microphone owner and bad records; the online count keeps the owner', () => {
  const members = [m(1), m(2, { online: false }), null, { username: 'no id' }, m(3), m(1)];
  assert.deepEqual(ids(listedMembers(members, 3)), [1, 2]);
  assert.deepEqual(ids(listedMembers(members, null)), [1, 2, 3]);
  assert.equal(onlineCount([m(1), m(2, { online: false }), m(3, { online: undefined })]), 2);
  assert.deepEqual([...queuePositions([{ userId: '7' }, { userId: 7 }, { userId: 9 }, null])], [[7, 1], [9, 2]]);
});

test('signature: each shown field changes it; queue and camera do not belong to it', () => {
  const base = m(5, {
    display_name: 'Five', avatar: '/a.png', avatarShape: 'circle', status: 'online', crownSubTier: 'gold', badgeTiers: ['a', 'b'],
    badgeDisplay: ['b'], patronSpent: 3, patronReceived: 4, patronRankDeduction: 1,
  });
  const ctx = { shownName: 'Five', position: 2, roles: { enforcer: false, senior: true, creator: false }, restrictions: { camera: true } };
  assert.equal(memberRowSignature(base, ctx), '5|Five|Five|/a.png|circle|1|online|gold|a,b|b|7|1|2|0|1|0|{"camera":true}');
  const plain = memberRowSignature(m(6), { shownName: 'u6', roles: {} });
  assert.equal(plain, '6|u6|u6|||1|||||0|0|0|0|0|0|{}');
  const changes = [
    { display_name: 'Other' }, { avatar: '/b.png' }, { online: false }, { status: 'dnd' }, { crownSubTier: 'silver' },
    { badgeDisplay: ['a'] }, { patronSpent: 9 }, { patronRankDeduction: 0 },
  ];
  for (const change of changes) assert.notEqual(memberRowSignature({ ...base, ...change }, ctx), memberRowSignature(base, ctx), JSON.stringify(change));
  for (const change of [{ shownName: 'Nick' }, { position: 0 }, { roles: { creator: true } }, { restrictions: {} }]) {
    assert.notEqual(memberRowSignature(base, { ...ctx, ...change }), memberRowSignature(base, ctx), JSON.stringify(change));
  }
});

test('restrictions from the history entries or a map; updated one kind at a time', () => {
  const entries = [{ user_id: 4, voice_disabled: 1, text_disabled: 0, camera_disabled: 1 }, { userId: 5, text_disabled: true }];
  assert.deepEqual(restrictionOf(entries, 4), { voice: true, camera: true });
  assert.deepEqual(restrictionOf(entries, 5), { text: true });
  assert.deepEqual(restrictionOf(entries, 6), {});
  assert.deepEqual(restrictionOf({ 7: { camera: true } }, 7), { camera: true });
  assert.deepEqual(restrictionOf({ constructor: {} }, 'constructor'), {});
  const next = withRestriction(entries, 6, 'camera', true);
  assert.deepEqual(restrictionOf(next, 6), { camera: true });
  assert.deepEqual(restrictionOf(withRestriction(next, 4, 'voice', false), 4), { camera: true });
  assert.deepEqual(withRestriction(entries, 4, 'nonsense', true), entries, 'an unknown kind changes nothing');
  assert.equal(entries.length, 2, 'the old list is left alone');
  assert.equal(restrictionTitle({ voice: true, camera: true }), 'Voice, Camera disabled in this room');
  assert.equal(restrictionTitle({}), '');
});

test('roles, badges and status dots', () => {
  assert.equal(roomRoleOf({ creator: true, senior: true, enforcer: true }), 'kapitan');
  assert.equal(roomRoleOf({ senior: true, enforcer: true }), 'kagawad');
  assert.equal(roomRoleOf({ enforcer: true }), 'tanod');
  assert.equal(roomRoleOf({}), null);
  const cases = [
    [{ badgeTiers: ['a', 'b'], badgeDisplay: ['b'] }, 'b'], [{ badgeTiers: ['a', 'b'] }, 'a'], [{ badgeTiers: ['a'], badgeDisplay: [] }, null],
    [{ badgeTiers: ['a'], badgeDisplay: ['z'] }, null], [{ badgeDisplay: ['a'] }, null],
  ];
  for (const [rec, want] of cases) assert.equal(shownBadgeTier(rec), want, JSON.stringify(rec));
  assert.equal(statusDotClass({ online: false, status: 'dnd' }), 'away');
  for (const s of ['dnd', 'away', 'invisible']) assert.equal(statusDotClass({ status: s }), s);
  assert.equal(statusDotClass({ status: 'online' }), '');
});

test('type-ahead: a repeated initial cycles, two letters search the prefix, a pause starts over', () => {
  const names = ['anna', 'mara', 'bob', 'mike', 'max'];
  const type = (keys) => {
    let state = null;
    const found = [];
    for (const [key, at] of keys) {
      state = typeAheadStep(state, names, key, at);
      found.push(state.idx);
    }
    return found;
  };
  assert.deepEqual(type([['m', 1000], ['m', 1500], ['m', 2000], ['m', 2500]]), [1, 3, 4, 1], 'm cycles and wraps');
  assert.deepEqual(type([['m', 1000], ['a', 1100]]), [1, 1], 'ma');
  assert.deepEqual(type([['m', 1000], ['i', 1100]]), [1, 3], 'mi');
  assert.deepEqual(type([['m', 1000], ['m', 1899]]), [1, 3], '899 ms later it goes on');
  assert.deepEqual(type([['m', 1000], ['m', 1900]]), [1, 1], '900 ms later it starts over');
  assert.deepEqual(type([['m', 1000], ['z', 1100], ['b', 1200]]), [1, -1, 2], 'no match: the key alone, then again');
  assert.deepEqual(type([['M', 1000]]), [1], 'upper case');
  assert.deepEqual(typeAheadStep(null, [], 'a', 5), { buf: 'a', idx: -1, ts: 5 });
  const picked = typeAheadAt('Mike', 3, 1000);
  assert.deepEqual(picked, { buf: 'm', idx: 3, ts: 1000 });
  assert.equal(typeAheadStep(picked, names, 'm', 1200).idx, 4, 'after a picked row the initial goes on from it');
});

test('type-ahead keys: one letter or digit without Ctrl, Command or Alt', () => {
  const cases = [
    [{ key: 'a' }, true], [{ key: '7' }, true], [{ key: 'é' }, true], [{ key: 'a', ctrlKey: true }, false], [{ key: 'a', metaKey: true }, false],
    [{ key: 'a', altKey: true }, false], [{ key: 'Enter' }, false], [{ key: ' ' }, false], [{ key: '-' }, false], [{ key: 'A', shiftKey: true }, true],
  ];
  for (const [e, want] of cases) assert.equal(isTypeAheadKey(e), want, JSON.stringify(e));
});
