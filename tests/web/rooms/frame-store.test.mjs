// The floating frames' numbers without a page: the cascade choice, the drag's clamps, the
// resize by each edge and the style bounds that win over the resize clamps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cascadePlace, dragPosition, nextCascadeOffset, resizeBounds, resizeStep,
} from '../../../web/js/native/rooms/frameStore.js';

test('cascade: the smallest free multiple of 24; a freed place is taken again', () => {
  const cases = [[[], 0], [[0], 24], [[0, 24], 48], [[0, 48], 24], [[24, 48], 0], [[0, 24, 48, 72], 96], [['0', '24'], 48]];
  for (const [taken, want] of cases) assert.equal(nextCascadeOffset(taken), want, JSON.stringify(taken));
  assert.equal(nextCascadeOffset(new Map([['a', 0], ['b', 24]]).values()), 48, 'a registry iterator');
  assert.deepEqual([0, 24, 48].map(cascadePlace), [{ right: 24, bottom: 24 }, { right: 48, bottom: 48 }, { right: 72, bottom: 72 }]);
});

test('drag: 60 px stay inside the page on the left and right; the top stays between 0 and the page height less 60', () => {
  const base = { offsetX: 100, offsetY: 20, width: 760, pageW: 1280, pageH: 800 };
  const cases = [
    [{ x: 500, y: 300 }, { left: 400, top: 280 }],
    [{ x: -2000, y: 300 }, { left: 60 - 760, top: 280 }],
    [{ x: 5000, y: 300 }, { left: 1280 - 60, top: 280 }],
    [{ x: 500, y: -50 }, { left: 400, top: 0 }],
    [{ x: 500, y: 5000 }, { left: 400, top: 800 - 60 }],
  ];
  for (const [at, want] of cases) assert.deepEqual(dragPosition({ ...base, ...at }), want, JSON.stringify(at));
});

test('resize bounds: the style bounds win over the resize clamps, the page limits the rest', () => {
  const style = { minW: 740, maxW: 900, minH: 400, maxH: 680, sbMin: 336, sbMax: NaN };
  assert.deepEqual(resizeBounds(1920, 1080, style), { minW: 740, maxW: 900, minH: 400, maxH: 680, sbMin: 336, sbMax: 400 });
  assert.deepEqual(resizeBounds(1280, 600, {}), { minW: 460, maxW: 1240, minH: 340, maxH: 560, sbMin: 160, sbMax: 400 });
  // A page smaller than the style's minimum: the minimum holds.
  assert.deepEqual(resizeBounds(700, 420, style), { minW: 740, maxW: 740, minH: 400, maxH: 400, sbMin: 336, sbMax: 400 });
  // The compact mode's smaller minimum.
  assert.deepEqual(resizeBounds(1920, 1080, { minW: 480, minH: 340 }), { minW: 480, maxW: 1880, minH: 340, maxH: 1040, sbMin: 160, sbMax: 400 });
});

test('resize steps: each edge moves its sides; left and top keep the opposite edge', () => {
  const start = { width: 800, height: 600, left: 300, top: 100, sidebarWidth: 340 };
  const bounds = { minW: 740, maxW: 900, minH: 400, maxH: 680, sbMin: 336, sbMax: 400 };
  const cases = [
    ['right', 50, 0, { width: 850 }],
    ['right', 500, 0, { width: 900 }],
    ['left', -50, 0, { width: 850, left: 250 }],
    ['left', 300, 0, { width: 740, left: 360 }],
    ['left', -400, 0, { width: 900, left: 200 }],
    ['bottom', 0, 40, { height: 640 }],
    ['top', 0, -40, { height: 640, top: 60 }],
    ['top', 0, 500, { height: 400, top: 300 }],
    ['nw', -20, -20, { width: 820, left: 280, height: 620, top: 80 }],
    ['ne', 20, -20, { width: 820, height: 620, top: 80 }],
    ['sw', -20, 20, { width: 820, left: 280, height: 620 }],
    ['se', 20, 20, { width: 820, height: 620 }],
    ['sidebar', -30, 9, { sidebarWidth: 370 }],
    ['sidebar', -300, 0, { sidebarWidth: 400 }],
    ['sidebar', 200, 0, { sidebarWidth: 336 }],
  ];
  for (const [edge, dx, dy, want] of cases) {
    const out = resizeStep(start, edge, dx, dy, bounds);
    assert.deepEqual(out, want, `${edge} ${dx},${dy}`);
    if (out.left !== undefined) assert.equal(out.left + out.width, start.left + start.width, `${edge}: right edge kept`);
    if (out.top !== undefined) assert.equal(out.top + out.height, start.top + start.height, `${edge}: bottom edge kept`);
  }
  assert.deepEqual(resizeStep({ ...start, sidebarWidth: 260 }, 'sidebar', 0, 0, { ...bounds, sbMin: 160 }), { sidebarWidth: 260 });
});
