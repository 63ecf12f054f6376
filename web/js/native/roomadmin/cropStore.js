// The avatar crop tool's geometry on its canvas, in canvas pixels. No DOM: the view feeds it
// pointer positions and draws what it answers.

export const CROP_MAX = 460; // the canvas fits in a square of this side
export const CROP_MIN = 20; // no side of a resized selection gets shorter
export const HANDLE_GRAB = 6; // pointer distance that grabs a handle
export const START_SHARE = 0.72; // the first selection's side against the shorter canvas side

const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);

// The canvas size and scale for an image: fitted into CROP_MAX, never enlarged.
export function fitCanvas(width, height) {
  const w = Math.max(1, Number(width) || 1);
  const h = Math.max(1, Number(height) || 1);
  const scale = Math.min(1, CROP_MAX / w, CROP_MAX / h);
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)), scale };
}

export function initialSelection(cw, ch) {
  const side = Math.min(cw, ch) * START_SHARE;
  return { x: (cw - side) / 2, y: (ch - side) / 2, w: side, h: side };
}

// The eight handles: corners and edge midpoints, named by compass.
export function handlePoints(sel) {
  const { x, y, w, h } = sel;
  const mx = x + w / 2;
  const my = y + h / 2;
  return {
    nw: [x, y], n: [mx, y], ne: [x + w, y], e: [x + w, my], se: [x + w, y + h], s: [mx, y + h], sw: [x, y + h], w: [x, my],
  };
}

export const CURSORS = Object.freeze({
  nw: 'nwse-resize', se: 'nwse-resize', ne: 'nesw-resize', sw: 'nesw-resize', n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize',
});

// What a press at (px, py) does: {kind: 'resize', handle} | {kind: 'move'} | {kind: 'new'}.
export function hitTest(sel, px, py) {
  for (const [name, [hx, hy]] of Object.entries(handlePoints(sel))) {
    if (Math.abs(px - hx) <= HANDLE_GRAB && Math.abs(py - hy) <= HANDLE_GRAB) return { kind: 'resize', handle: name };
  }
  if (px >= sel.x && px <= sel.x + sel.w && py >= sel.y && py <= sel.y + sel.h) return { kind: 'move' };
  return { kind: 'new' };
}

export function cursorAt(sel, px, py) {
  const hit = hitTest(sel, px, py);
  return hit.kind === 'resize' ? CURSORS[hit.handle] : hit.kind === 'move' ? 'move' : 'crosshair';
}

// A drag from its start: `start` = {kind, handle?, x, y, sel} (press point and selection then),
// (px, py) the pointer now. Answers the new selection.
export function dragSelection(start, px, py, cw, ch) {
  const s = start.sel;
  if (start.kind === 'move') {
    return {
      x: clamp(s.x + px - start.x, 0, Math.max(0, cw - s.w)), y: clamp(s.y + py - start.y, 0, Math.max(0, ch - s.h)), w: s.w, h: s.h,
    };
  }
  if (start.kind === 'new') {
    const x0 = clamp(start.x, 0, cw);
    const y0 = clamp(start.y, 0, ch);
    const x1 = clamp(px, 0, cw);
    const y1 = clamp(py, 0, ch);
    return { x: Math.min(x0, x1), y: Math.min(y0, y1), w: Math.abs(x1 - x0), h: Math.abs(y1 - y0) };
  }
  let left = s.x;
  let top = s.y;
  let right = s.x + s.w;
  let bottom = s.y + s.h;
  const dx = px - start.x;
  const dy = py - start.y;
  const handle = start.handle;
  // The opposite edge stays; the moved one stops at the canvas and at the minimum side.
  if (handle.includes('w')) left = clamp(s.x + dx, 0, Math.max(0, right - CROP_MIN));
  if (handle.includes('e')) right = clamp(s.x + s.w + dx, Math.min(cw, left + CROP_MIN), cw);
  if (handle.includes('n')) top = clamp(s.y + dy, 0, Math.max(0, bottom - CROP_MIN));
  if (handle.includes('s')) bottom = clamp(s.y + s.h + dy, Math.min(ch, top + CROP_MIN), ch);
  return { x: left, y: top, w: right - left, h: bottom - top };
}

// The selection in the full image's pixels, or null when it is too small to crop (the whole
// file is sent then).
export function sourceRect(sel, scale, imageW, imageH) {
  if (!(sel.w >= CROP_MIN) || !(sel.h >= CROP_MIN)) return null;
  const x = clamp(Math.round(sel.x / scale), 0, imageW - 1);
  const y = clamp(Math.round(sel.y / scale), 0, imageH - 1);
  return {
    x, y, w: clamp(Math.round(sel.w / scale), 1, imageW - x), h: clamp(Math.round(sel.h / scale), 1, imageH - y),
  };
}

// The type a cut is encoded in: the file's own, image/jpeg when it has none.
export const encodeType = (fileType) => (typeof fileType === 'string' && /^image\/[a-z0-9.+-]+$/i.test(fileType) ? fileType : 'image/jpeg');
