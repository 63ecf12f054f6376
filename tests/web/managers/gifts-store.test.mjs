// The gift manager's rules without a page: the add form's checks in their order, the badges,
// search by name and id, the editor's checks and change set, the preview's effect and stamps,
// and lists that are no list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ICON_MAX_BYTES, addGiftProblem, createStamps, editorChanges, editorProblem, editorStart, giftBadges, giftCountText, giftMatches, giftQuery,
  noResultsText, previewEffect, readManagedGifts, sliderPct,
} from '../../../web/js/native/managers/giftManagerStore.js';

const COST = 'Cost must be between 1 and 100000 QZ';
const ART = 'Provide an emoji or upload an icon image';
const BIG = 'Icon image is larger than 2 MB';
const [rocket] = readManagedGifts({ gifts: [{ id: 'rocket-ship', name: 'Rocket', cost: 45, emoji: '🚀', isSystem: true }] });

test('the add form: each check in its order, the first one answering', () => {
  const ok = { name: 'Rocket', cost: '45', emoji: '🚀', file: null };
  const big = { size: ICON_MAX_BYTES + 1 };
  for (const [fields, problem] of [
    [ok, null],
    [{ ...ok, name: '   ', cost: '0', emoji: '' }, 'Enter a name'],
    [{ ...ok, cost: '0', emoji: '' }, COST],
    [{ ...ok, cost: '100001' }, COST],
    [{ ...ok, cost: '2.5' }, COST],
    [{ ...ok, cost: '' }, COST],
    [{ ...ok, cost: '1e3' }, COST],
    [{ ...ok, cost: '100000' }, null],
    [{ ...ok, cost: '1' }, null],
    [{ ...ok, emoji: '  ', file: big }, BIG],
    [{ ...ok, emoji: '  ' }, ART],
    [{ ...ok, emoji: '', file: { size: ICON_MAX_BYTES } }, null],
  ]) assert.equal(addGiftProblem(fields), problem, JSON.stringify(fields));
});

test('badges, the count line, search by name and by id', () => {
  const [plain, odd] = readManagedGifts({ gifts: [
    { id: 'rose', name: 'Rose', cost: 10 },
    { id: 'x', name: 'X', cost: 3, enabled: false, fxAnimate: false, fxConfetti: false, fxSize: 150, fxDuration: 12 },
  ] });
  assert.deepEqual(giftBadges(plain).map(([t]) => t), ['🪙 10 QZ', 'Custom']);
  assert.deepEqual(giftBadges(rocket)[1], ['Built-in', 'is-system']);
  assert.deepEqual(giftBadges(odd).map(([t]) => t), ['🪙 3 QZ', 'Custom', 'Steady', 'No confetti', '150%', '12s']);
  assert.equal(giftCountText([plain, odd, rocket]), '3 gifts · 2 live');
  assert.equal(giftCountText([]), '');
  const q = giftQuery('  ROCK ');
  assert.equal(q, 'rock');
  assert.deepEqual([giftMatches(rocket, q), giftMatches(rocket, giftQuery('et-sh')), giftMatches(plain, q), giftMatches(plain, '')], [true, true, false, true]);
  assert.equal(noResultsText('zz'), 'No gifts match “zz”');
});

test('the editor: checks in order, then only what changed', () => {
  const start = editorStart(rocket);
  assert.deepEqual(start, { cost: '45', emoji: '🚀', animate: true, confetti: true, size: 100, duration: 5 });
  assert.equal(editorProblem(rocket, { ...start, cost: '0', emoji: '' }, { size: ICON_MAX_BYTES + 1 }), COST);
  assert.equal(editorProblem(rocket, { ...start, emoji: '' }, { size: ICON_MAX_BYTES + 1 }), BIG);
  assert.equal(editorProblem(rocket, { ...start, emoji: ' ' }, null), ART);
  const iconOnly = { ...rocket, emoji: '', iconUrl: '/uploads/gift-icons/a.png' };
  assert.equal(editorProblem(iconOnly, { ...editorStart(iconOnly) }, null), null);
  assert.deepEqual(editorChanges(rocket, start, null), []);
  assert.deepEqual(editorChanges(rocket, { ...start, emoji: ' 🚀 ', cost: '045' }, null), []);
  const file = { size: 10 };
  assert.deepEqual(editorChanges(rocket, { cost: '50', emoji: '', animate: false, confetti: false, size: 300, duration: 30 }, file), [
    ['cost', '50'], ['emoji', ''], ['icon', file], ['fx_animate', 'false'], ['fx_confetti', 'false'], ['fx_size', '300'], ['fx_duration', '30'],
  ]);
  assert.deepEqual([sliderPct('size', 25), sliderPct('size', 300), sliderPct('duration', 1), Math.round(sliderPct('duration', 30))], [0, 100, 0, 100]);
});

test('the preview: a key of its own each time, even when the clock has not moved', () => {
  const stamp = createStamps(() => 1000);
  const a = previewEffect(rocket, { ...editorStart(rocket), emoji: '' }, null, stamp());
  const b = previewEffect(rocket, { ...editorStart(rocket), size: 200 }, 'blob:x', stamp());
  assert.deepEqual(a, {
    channelCode: '__preview__', giftId: 'rocket-ship|1000', name: 'Rocket', iconUrl: null, emoji: '🚀', fxAnimate: true, fxConfetti: true, fxSize: 100, fxDuration: 5,
  });
  assert.deepEqual([b.giftId, b.iconUrl, b.fxSize], ['rocket-ship|1001', 'blob:x', 200]);
});

test('answers that are no list, entries without ids, odd effect values', () => {
  for (const data of [null, 'x', { gifts: 'x' }, { gifts: {} }]) assert.deepEqual(readManagedGifts(data), []);
  const list = readManagedGifts({ gifts: [null, 'x', { name: 'no id' }, { id: 7, name: { a: 1 }, cost: 'lots', fxSize: 'big', fxDuration: 99, emoji: 5 }, { id: 's', fxSize: 142, fxDuration: 0 }] });
  assert.deepEqual(list.map((g) => [g.id, g.name, g.cost, g.emoji, g.fxSize, g.fxDuration]), [['7', '', 0, '5', 100, 30], ['s', '', 0, '', 140, 1]]);
});
