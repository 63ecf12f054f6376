// The DM rules without a page: layout of a history page, echo matching, "Seen", the lock,
// the offline wording, ids, envelopes, paging, the header tint, the unread marks' text.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FAILURE_TEXT, createDmRegistry, friendButtonOf, groupsAfter, headerTint, initialOf, isEnvelope, layoutHistory, lockOf,
  matchPending, mayBuzz, offlineNotice, olderPagePaging, parseUnreadMarks, presenceOf, seenTarget, serverId, settingOn,
  shouldLoadOlder, shownText, firstPagePaging,
} from '../../../web/js/native/dm/dmStore.js';

const day = (ms) => new Date(ms).toISOString().slice(0, 10);
const msg = (id, user, iso, extra = {}) => ({ id, user_id: user, created_at: iso, ...extra });

describe('history layout', () => {
  test('dates separate, grouping holds below 5 minutes, stops at 5, after system lines and across dates', () => {
    const t = Date.parse('2026-01-09T23:47:00Z');
    const at = (ms) => new Date(t + ms).toISOString();
    const out = layoutHistory([
      msg(1, 7, at(0)), msg(2, 7, at(299999)), msg(3, 7, at(599999)), msg(4, 8, at(600000)),
      msg(5, 8, at(600001), { system: true }), msg(6, 8, at(600002)), msg(7, 8, at(840000)), 'junk', null,
    ], { dateText: day, mark: 6 });
    assert.deepEqual(out.map((e) => (e.kind === 'message' ? `${e.message.id}${e.grouped ? 'g' : ''}` : e.kind === 'date' ? e.text : e.kind)), [
      '2026-01-09', '1', '2g', '3', '4', '5g', 'marker', '6', '2026-01-10', '7',
    ]);
  });

  test('a live message groups after the last shown one under the same rule', () => {
    const last = { userId: '7', timestamp: 1000 };
    const cases = [[msg(9, 7, new Date(300999).toISOString()), true], [msg(9, 7, new Date(301000).toISOString()), false],
      [msg(9, 8, new Date(2000).toISOString()), false], [msg(9, 7, new Date(500).toISOString()), false]];
    for (const [m, want] of cases) assert.equal(groupsAfter(last, m), want, m.created_at);
    assert.equal(groupsAfter(null, cases[0][0]), false);
  });
});

describe('echoes and Seen', () => {
  test('the oldest pending element with equal text is confirmed; confirmed ones never are', () => {
    const pending = [{ id: '5', text: 'a' }, { id: 'sending-2', text: 'b' }, { id: 'sending-3', text: 'a' }, { id: 'sent-file-4', text: 'a' }];
    assert.equal(matchPending(pending, 'a').id, 'sending-3');
    assert.equal(matchPending(pending, 'b').id, 'sending-2');
    assert.equal(matchPending(pending, 'c'), null);
    assert.equal(matchPending(pending, undefined), null);
  });

  test('"Seen" belongs to the last own server id at most what the partner read', () => {
    assert.equal(seenTarget(['3', 'sending-9', '7', '12'], 10), '7');
    assert.equal(seenTarget(['3', '7'], 2), null);
    assert.equal(seenTarget(['buzz-1', 'x'], 100), null);
  });

  test('server ids are positive whole numbers only', () => {
    const cases = [[5, 5], ['12', 12], [0, null], [-1, null], [1.5, null], ['1e3', null], ['sending-1', null], [null, null], [2 ** 60, null]];
    for (const [v, want] of cases) assert.equal(serverId(v), want, String(v));
  });
});

describe('content', () => {
  test('envelopes and objects show the failure text; other texts stay', () => {
    const env = JSON.stringify({ v: 2, iv: 'abcdefgh', ct: 'ijklmnop' });
    assert.equal(isEnvelope(env), true);
    assert.equal(isEnvelope(JSON.stringify({ v: 3, iv: 'abcdefgh', ct: 'ijklmnopqrstu' })), false);
    assert.equal(isEnvelope(JSON.stringify({ v: 1, iv: '', ct: 'ijklmnopqrstuvwxyz' })), false);
    assert.equal(isEnvelope('{"v":2}'), false);
    assert.deepEqual([shownText(env), shownText({ a: 1 }), shownText('hi'), shownText(undefined)], [FAILURE_TEXT, FAILURE_TEXT, 'hi', '']);
  });

  test('offline wording: one, two, four threads, no name', () => {
    const th = (n) => ({ code: n, dm_target: { display_name: n } });
    assert.equal(offlineNotice([th('Ann')]), 'New message from Ann');
    assert.equal(offlineNotice([th('Ann'), th('Ben')]), 'New messages from Ben and 1 other');
    assert.equal(offlineNotice([th('A'), th('B'), th('C'), th('Dee')]), 'New messages from Dee and 3 others');
    assert.equal(offlineNotice([{ code: 'x' }]), 'New message from someone');
    assert.equal(offlineNotice([{ code: 'x', username: 'zed' }]), 'New message from zed');
    assert.equal(offlineNotice([]), null);
    assert.equal(offlineNotice('x'), null);
  });

  test('the header tint only for six-digit colours; initials', () => {
    assert.match(headerTint('#0a0B0c').background, /rgba\(10,11,12,0\.08\) 0%/);
    for (const c of ['#abc', 'var(--text-muted)', 'red', null, '#12345678']) assert.equal(headerTint(c), null, String(c));
    assert.deepEqual([initialOf('émile'), initialOf(''), initialOf('  '), initialOf('😀x')], ['É', '?', '?', '😀']);
  });
});

describe('rules', () => {
  test('the friends-only lock', () => {
    const me = { id: 1 };
    const p = { id: 2, dmFriendsOnly: true };
    const cases = [
      [p, { me, friendState: 'none' }, true],
      [p, { me: { id: 1, isAdmin: true }, friendState: 'none' }, false],
      [p, { me, friendState: 'accepted' }, false],
      [p, { me, friendState: 'none', grace: true }, false],
      [p, { me, friendState: 'none', grace: false }, true],
      [{ id: 1, dmFriendsOnly: true }, { me, friendState: 'none' }, false],
      [{ id: 2 }, { me, friendState: 'none' }, false],
      [{ dmFriendsOnly: true }, { me, friendState: 'none' }, false],
      [null, { me }, false],
    ];
    for (const [partner, opts, want] of cases) assert.equal(lockOf(partner, opts).locked, want, JSON.stringify([partner, opts]));
    assert.equal(lockOf(p, { me }).target, '2');
    assert.equal(lockOf({ id: 2 }, { me }).target, '');
  });

  test('paging, settings, presence, BUZZ, add-friend, marks', () => {
    const hundred = Array.from({ length: 100 }, (_, i) => ({ id: i + 1 }));
    assert.deepEqual(firstPagePaging(hundred), { oldestMsgId: 1, noMoreHistory: false });
    assert.equal(firstPagePaging(hundred.slice(1)).noMoreHistory, true);
    assert.deepEqual(olderPagePaging([]), { empty: true, noMoreHistory: true });
    assert.equal(olderPagePaging(hundred.slice(0, 49)).noMoreHistory, true);
    assert.equal(olderPagePaging(hundred.slice(0, 50)).noMoreHistory, false);
    const s = { loadingHistory: false, noMoreHistory: false, oldestMsgId: 4, pendingAutoShow: null };
    assert.deepEqual([shouldLoadOlder(s, 59), shouldLoadOlder(s, 60), shouldLoadOlder({ ...s, loadingHistory: true }, 0), shouldLoadOlder({ ...s, oldestMsgId: null }, 0)], [true, false, false, false]);
    assert.deepEqual([settingOn({ x: 'false' }, 'x'), settingOn({ x: 'FALSE' }, 'x'), settingOn({}, 'x'), settingOn(null, 'x'), settingOn({ x: false }, 'x')], [false, true, true, true, true]);
    assert.equal(presenceOf({ id: 2, status: 'away' }, new Set([2])), 'away');
    assert.equal(presenceOf({ id: 2, status: 'invisible' }, new Set([2])), null);
    assert.equal(presenceOf({ id: 2 }, new Set(['2'])), '');
    assert.equal(presenceOf({ id: 2 }, new Set([3])), null);
    assert.deepEqual([mayBuzz({ buzzCooldownUntil: 5000 }, 4999, false), mayBuzz({ buzzCooldownUntil: 5000 }, 5000, false), mayBuzz({ buzzCooldownUntil: 0 }, 1, true)], [false, true, false]);
    assert.deepEqual(['accepted', 'pending_sent', 'pending_received', 'weird'].map((x) => friendButtonOf(x).cls || 'hidden'), ['hidden', 'state-pending', 'state-accept', 'state-add']);
    assert.deepEqual([parseUnreadMarks('{"a":3}'), parseUnreadMarks('[1]'), parseUnreadMarks('nope'), parseUnreadMarks(null)], [{ a: 3 }, {}, {}, {}]);
  });

  test('the registry makes each state once and knows codes', () => {
    const r = createDmRegistry();
    const a = r.state('x');
    a.visible = true;
    assert.equal(r.state('x'), a);
    assert.equal(r.existing('y'), null);
    assert.deepEqual([a.unreadCount, a.otherReadUpTo, a.pendingFile, a.buzzCooldownUntil, a.readTimers.size], [0, 0, null, 0, 0]);
    r.know('k');
    r.know('');
    assert.deepEqual([r.isKnown('k'), r.isKnown('')], [true, false]);
  });
});
