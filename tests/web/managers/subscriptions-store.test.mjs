// The staff view of plans and payments without a page: grouping, each plan's state at its
// boundaries, search, counters, GCash cards and the rich list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  avatarInitial, expiryDate, gcashCard, groupSubscriptions, heroCards, pendingCount, planState, richRows, searchSubscriptions, tierLook,
} from '../../../web/js/native/managers/subscriptionsStore.js';
import { safeHexColor } from '../../../web/js/native/core/helpers.js';

const NOW = Date.parse('2026-12-17T12:00:00Z');
const inH = (h) => new Date(NOW + h * 3600000).toISOString();

test('plans by type in the order received; no type is a member plan, an unknown one is dropped', () => {
  const g = groupSubscriptions([{ username: 'a' }, { sub_type: 'room', username: 'b' }, { sub_type: 'weird' }, 'x', null, { sub_type: 'crown', username: 'c' }, { sub_type: 'user', username: 'd' }]);
  assert.deepEqual(Object.fromEntries(Object.entries(g).map(([k, v]) => [k, v.map((e) => e.username)])), { user: ['a', 'd'], room: ['b'], crown: ['c'] });
  assert.deepEqual(groupSubscriptions('not a list'), { user: [], room: [], crown: [] });
});

test('a plan\'s state, line and meter at their boundaries', () => {
  const cases = [
    [undefined, 'lifetime', '∞ No expiry', 100],
    ['not a date', 'lifetime', '∞ No expiry', 100],
    [inH(-1), 'expired', `Expired ${expiryDate(new Date(inH(-1)))}`, 0],
    [inH(0), 'expired', `Expired ${expiryDate(new Date(inH(0)))}`, 0],
    [inH(20), 'soon', `1 day left · ${expiryDate(new Date(inH(20)))}`, 3],
    [inH(36), 'soon', `2 days left · ${expiryDate(new Date(inH(36)))}`, 7],
    [inH(7 * 24), 'soon', `7 days left · ${expiryDate(new Date(inH(7 * 24)))}`, 23],
    [inH(7 * 24 + 1), 'ok', `8 days left · ${expiryDate(new Date(inH(7 * 24 + 1)))}`, 27],
    [inH(15 * 24), 'ok', `15 days left · ${expiryDate(new Date(inH(15 * 24)))}`, 50],
    [inH(90 * 24), 'ok', `90 days left · ${expiryDate(new Date(inH(90 * 24)))}`, 100],
  ];
  for (const [at, state, line, meter] of cases) {
    const got = planState(at, NOW);
    assert.deepEqual([got.state, got.line, got.meter], [state, line, meter], String(at));
  }
});

test('search by user name or tier name; tier looks from the catalogue or the fallback', () => {
  const entries = [{ username: 'Ann', tier: 'plus' }, { username: 'bob', tier: 'basic' }, { username: 'Cy', tier: 'gone' }];
  const names = { plus: 'Plus Gold', basic: 'Basic' };
  const nameOf = (t) => names[t] || t;
  const cases = [['', 3], ['  ANN ', 1], ['gold', 1], ['bas', 1], ['gone', 1], ['zzz', 0]];
  for (const [q, n] of cases) assert.equal(searchSubscriptions(entries, q, nameOf).length, n, q);
  assert.deepEqual(tierLook({ name: 'Plus', color: '#ab47bc' }, 'plus', safeHexColor), { name: 'Plus', color: '#ab47bc' });
  assert.deepEqual(tierLook({ name: 'Plus', color: 'red;background:url(x)' }, 'plus', safeHexColor), { name: 'Plus', color: '#9aa4b2' });
  assert.deepEqual(tierLook(null, 'mystery', safeHexColor), { name: 'Mystery', color: '#9aa4b2' });
  assert.deepEqual(['  zed', '', '   ', 'éa', null].map(avatarInitial), ['Z', '?', '?', 'É', '?']);
});

test('counters leave expired plans out; the pending count is submitted and pending payments', () => {
  const data = groupSubscriptions([{ tier: 'a' }, { tier: 'b', expires_at: inH(-1) }, { tier: 'c', expires_at: inH(5) }, { sub_type: 'crown', tier: 'x', expires_at: inH(-2) }]);
  const pending = pendingCount([{ status: 'submitted' }, { status: 'pending' }, { status: 'approved' }, { status: 'rejected' }, null]);
  assert.equal(pending, 2);
  const cards = heroCards(data, pending, NOW);
  assert.deepEqual(cards.map((c) => [c.key, c.value, !!c.hot]), [['user', '2', false], ['room', '0', false], ['crown', '0', false], ['gcash', '2', true]]);
  assert.equal(heroCards(data, 0, NOW)[3].hot, false);
});

test('a GCash card awaiting its number, amounts as sent, times in the Philippine form', () => {
  const c = gcashCard({ status: 'pending', tier: 'qz', sub_type: 'wallet', username: 'ann', ref_code: 'BRM-000001', amount_php: '50.00', created_at: '2026-12-17T04:05:00Z' });
  assert.deepEqual([c.tier, c.subType, c.ref, c.txn, c.amount, c.pending], ['Qz', 'wallet', 'BRM-000001', '', '₱50.00', true]);
  assert.equal(c.time, new Date('2026-12-17T04:05:00Z').toLocaleString('en-PH', { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit', hour12: true }));
  assert.equal(gcashCard({ status: 'approved', created_at: 'garbage' }).time, '');
  assert.equal(gcashCard({ status: 'approved' }).pending, false);
});

test('the rich list: medals, then ranks; bars against the top, at least 2 %; one empty wallet', () => {
  const rows = richRows([{ username: 'a', balance: 1000000 }, { username: 'b', balance: 500000 }, { username: 'c', balance: 1000 }, { username: 'd', balance: 10 }, 'junk']);
  assert.deepEqual(rows.map((r) => [r.rank, r.username, r.pct]), [['🥇', 'a', 100], ['🥈', 'b', 50], ['🥉', 'c', 2], ['#4', 'd', 2]]);
  assert.equal(rows[0].amount, `₱${(10000).toLocaleString('en-PH', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`);
  assert.deepEqual(richRows([{ username: 'z', balance: 0 }]).map((r) => [r.pct, r.amount]), [[2, '₱0.00']]);
  assert.deepEqual(richRows(null), []);
});
