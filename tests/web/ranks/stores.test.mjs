// Patron ranks without a browser: levels and tiers from points, bands, star colours, amounts,
// the mini badge and leaderboard rows.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  formatQzAmount, leaderboardRadius, miniBadge, patronBand, patronRank, patronRow, positionsOf, readRankings, starColour,
} from '../../../web/js/native/ranks/ranksStore.js';

describe('patron rank', () => {
  const cases = [
    { points: 100000, tier: 'Premium', level: 3, progress: 0 },
    { points: 7525000, tier: 'VIP', level: 51, progress: 50 },
    { points: 41250000, tier: 'Apex', level: 26, progress: 0 },
    { points: 49999, tier: 'Premium', level: 1, progress: 99 },
    { points: 50000, tier: 'Premium', level: 2, progress: 0 },
    { points: 5000000, tier: 'VIP', level: 1, progress: 0 },
    { points: 39999999, tier: 'Mythic', level: 100, progress: 99 },
    { points: 40000000, tier: 'Apex', level: 1, progress: 0 },
    { points: 90000000, tier: 'Apex', level: 1, progress: 0 },
    { points: 1000, deduction: 5000, tier: 'Premium', level: 1, progress: 0 },
    { points: 'x', deduction: null, tier: 'Premium', level: 1, progress: 0 },
  ];
  for (const c of cases) {
    test(`${c.points} less ${c.deduction ?? 0}`, () => {
      const r = patronRank(c.points, c.deduction);
      assert.deepEqual([r.tier.name, r.level, r.progress], [c.tier, c.level, c.progress]);
    });
  }
  test('bands per tier', () => {
    const bands = [0, 1, 2, 3, 4, 5, 6, 7, 8].map((i) => patronBand({ id: 1, patronSpent: i * 5000000 + 1 }).band);
    assert.deepEqual(bands, [1, 1, 2, 2, 3, 3, 3, 4, 4]);
  });
  test('no band without an id or points', () => {
    assert.equal(patronBand({ id: 1, patronSpent: 0, patronReceived: 0 }), null);
    assert.equal(patronBand({ patronSpent: 100 }), null);
    assert.equal(patronBand(null), null);
    assert.equal(patronBand({ id: 1, patronSpent: 60000, patronReceived: 'x', patronRankDeduction: 20000 }).level, 1);
  });
  test('star colours by level', () => {
    assert.deepEqual([1, 12, 13, 24, 25, 84, 85, 100].map(starColour),
      ['#fde68a', '#fde68a', '#fca5a5', '#fca5a5', '#86efac', '#c4b5fd', '#99f6e4', '#99f6e4']);
  });
});

describe('amounts', () => {
  const cases = [[99, '0 QZ'], [150, '1 QZ'], [100000, '1.0k QZ'], [123456, '1.2k QZ'], [100000000, '1.00M QZ'], [250000000, '2.50M QZ'], [null, '0 QZ'], ['x', '0 QZ']];
  for (const [amount, want] of cases) test(`${amount}`, () => assert.equal(formatQzAmount(amount), want));
});

describe('rankings', () => {
  const record = readRankings({ patrons: [{ user_id: 4, total_qz: 100000 }, 'junk', { user_id: '9', display_name: '', username: 'nine', rank_points: 7525000, rank_deduction: 25000 }, { user_id: 4 }] });
  test('positions from the order, first place kept', () => {
    assert.deepEqual([...positionsOf(record)], [[4, 1], [9, 2]]);
    assert.deepEqual(readRankings(null), { patrons: [] });
    assert.deepEqual(readRankings({ patrons: 'x' }), { patrons: [] });
  });
  test('rows: medals, points, names, amounts', () => {
    const rows = record.patrons.map((p, i) => patronRow(p, i + 1));
    assert.deepEqual(rows.map((r) => [r.medal, r.name, r.rank.tier.name, r.rank.level, r.top3]),
      [['🥇', '?', 'Premium', 3, true], ['🥈', 'nine', 'VIP', 51, true], ['🥉', '?', 'Premium', 1, true]]);
    assert.equal(patronRow({}, 4).medal, '#4');
    assert.equal(patronRow({}, 4).colour.start, '#6366f1');
    assert.equal(rows[0].total, '1.0k QZ total');
    assert.equal(rows[0].split, '0 QZ spent · 0 QZ received');
  });
  test('the mini badge', () => {
    const positions = positionsOf(record);
    assert.equal(miniBadge(null, positions), null);
    assert.equal(miniBadge({ id: 'x', patronSpent: 5 }, positions), null);
    assert.deepEqual(miniBadge({ id: 2, patronSpent: 0, patronReceived: 0 }, positions), { placeholder: true });
    const first = miniBadge({ id: 4, patronSpent: 50000, patronReceived: 50000 }, positions);
    assert.deepEqual([first.title, first.pulse, first.star], ['Premium Lv.3 · #1 Patron', true, '#fde68a']);
    const outside = miniBadge({ id: 77, patronSpent: 1200000 }, positions);
    assert.deepEqual([outside.title, outside.pulse, outside.star], ['Premium Lv.25', false, '#86efac']);
  });
  test('leaderboard avatar corners', () => {
    assert.deepEqual(['square', 'hexagon', 'circle', undefined, 'rounded'].map(leaderboardRadius), ['6px', '30%', '50%', '50%', '6px']);
  });
});
