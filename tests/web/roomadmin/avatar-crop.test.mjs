// The crop tool's geometry without a page: the fitted canvas, the first selection, what a press
// grabs, and each drag held inside the canvas and above the minimum side.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CROP_MIN, cursorAt, dragSelection, encodeType, fitCanvas, hitTest, initialSelection, sourceRect,
} from '../../../web/js/native/roomadmin/cropStore.js';

const W = 400;
const H = 300;
const SEL = { x: 100, y: 100, w: 100, h: 100 };
const drag = (kind, x, y, extra = {}) => ({ kind, x, y, sel: { ...SEL }, ...extra });

describe('crop geometry', () => {
  test('the canvas fits 460 by 460 and never enlarges; the selection starts centred at 0.72 of the shorter side', () => {
    assert.deepEqual(fitCanvas(920, 460), { width: 460, height: 230, scale: 0.5 });
    assert.deepEqual(fitCanvas(200, 100), { width: 200, height: 100, scale: 1 });
    assert.deepEqual(fitCanvas(0, 'x'), { width: 1, height: 1, scale: 1 });
    const s = initialSelection(W, H);
    assert.deepEqual(s, { x: (W - 216) / 2, y: (H - 216) / 2, w: 216, h: 216 });
  });

  test('a press grabs a handle within 6 px, moves inside, starts anew elsewhere; the cursor says which', () => {
    const cases = [
      [100, 100, { kind: 'resize', handle: 'nw' }, 'nwse-resize'],
      [206, 150, { kind: 'resize', handle: 'e' }, 'ew-resize'],
      [150, 94, { kind: 'resize', handle: 'n' }, 'ns-resize'],
      [195, 205, { kind: 'resize', handle: 'se' }, 'nwse-resize'],
      [104, 196, { kind: 'resize', handle: 'sw' }, 'nesw-resize'],
      [150, 150, { kind: 'move' }, 'move'],
      [300, 250, { kind: 'new' }, 'crosshair'],
      [207, 150, { kind: 'new' }, 'crosshair'],
    ];
    for (const [x, y, hit, cursor] of cases) {
      assert.deepEqual(hitTest(SEL, x, y), hit, `${x},${y}`);
      assert.equal(cursorAt(SEL, x, y), cursor, `${x},${y}`);
    }
  });

  test('drags: a move stays inside, a new selection spans both points held in, a resize keeps the opposite edge', () => {
    const cases = [
      ['move by 20, 10', drag('move', 150, 150), 170, 160, { x: 120, y: 110, w: 100, h: 100 }],
      ['move past the right and bottom', drag('move', 150, 150), 900, 900, { x: 300, y: 200, w: 100, h: 100 }],
      ['move past the left and top', drag('move', 150, 150), -500, -500, { x: 0, y: 0, w: 100, h: 100 }],
      ['new up and left of its start', drag('new', 300, 250), 250, 200, { x: 250, y: 200, w: 50, h: 50 }],
      ['new past the canvas', drag('new', 300, 250), 999, -40, { x: 300, y: 0, w: 100, h: 250 }],
      ['se grows', drag('resize', 200, 200, { handle: 'se' }), 260, 230, { x: 100, y: 100, w: 160, h: 130 }],
      ['se stops at the canvas', drag('resize', 200, 200, { handle: 'se' }), 900, 900, { x: 100, y: 100, w: 300, h: 200 }],
      ['nw shrinks to the minimum', drag('resize', 100, 100, { handle: 'nw' }), 400, 400, { x: 200 - CROP_MIN, y: 200 - CROP_MIN, w: CROP_MIN, h: CROP_MIN }],
      ['nw stops at the canvas', drag('resize', 100, 100, { handle: 'nw' }), -50, -50, { x: 0, y: 0, w: 200, h: 200 }],
      ['e only widens', drag('resize', 200, 150, { handle: 'e' }), 250, 10, { x: 100, y: 100, w: 150, h: 100 }],
      ['w past the right edge keeps 20 px', drag('resize', 100, 150, { handle: 'w' }), 390, 150, { x: 180, y: 100, w: 20, h: 100 }],
      ['n only moves the top', drag('resize', 150, 100, { handle: 'n' }), 0, 60, { x: 100, y: 60, w: 100, h: 140 }],
      ['s never goes above top + 20', drag('resize', 150, 200, { handle: 's' }), 150, -100, { x: 100, y: 100, w: 100, h: 20 }],
      ['ne', drag('resize', 200, 100, { handle: 'ne' }), 240, 80, { x: 100, y: 80, w: 140, h: 120 }],
      ['sw', drag('resize', 100, 200, { handle: 'sw' }), 90, 210, { x: 90, y: 100, w: 110, h: 110 }],
    ];
    for (const [what, start, x, y, want] of cases) assert.deepEqual(dragSelection(start, x, y, W, H), want, what);
  });

  test('the cut in full-image pixels; under 20 px on a side there is none; the type is the file\'s own', () => {
    assert.deepEqual(sourceRect({ x: 10, y: 20, w: 100, h: 50 }, 0.5, 1000, 800), { x: 20, y: 40, w: 200, h: 100 });
    assert.deepEqual(sourceRect({ x: 230, y: 0, w: 230, h: 230 }, 0.5, 920, 460), { x: 460, y: 0, w: 460, h: 460 });
    assert.equal(sourceRect({ x: 0, y: 0, w: 19, h: 200 }, 1, 400, 400), null);
    assert.equal(sourceRect({ x: 0, y: 0, w: 200, h: 19.5 }, 1, 400, 400), null);
    assert.deepEqual([encodeType('image/png'), encodeType('image/webp'), encodeType(''), encodeType(undefined)],
      ['image/png', 'image/webp', 'image/jpeg', 'image/jpeg']);
  });
});
