// Numbers of the floating room frames, without the page: the cascade, the drag's clamps and
// tolerances, and the resize by each edge.

export const CASCADE_STEP_PX = 24;
export const PLACE_MARGIN_PX = 24;
// This much of a dragged frame stays inside the page.
export const KEEP_VISIBLE_PX = 60;
export const FRAME_MIN_W = 460;
export const FRAME_MIN_H = 340;
export const PAGE_INSET_PX = 40;
export const SIDEBAR_MIN_W = 160;
export const SIDEBAR_MAX_W = 400;
// The sidebar's width assumed when it is missing at the start of a resize.
export const SIDEBAR_ASSUMED_W = 260;
// A drag's end keeps its mark this long, so the click that ends it expands nothing.
export const DRAG_CLICK_GUARD_MS = 100;

export const HORIZONTAL_EDGES = Object.freeze({ left: 'left', nw: 'left', sw: 'left', right: 'right', ne: 'right', se: 'right' });
export const VERTICAL_EDGES = Object.freeze({ top: 'top', nw: 'top', ne: 'top', bottom: 'bottom', sw: 'bottom', se: 'bottom' });
export const RESIZE_EDGES = Object.freeze(['left', 'right', 'top', 'bottom', 'nw', 'ne', 'sw', 'se', 'sidebar']);

export const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

// The smallest multiple of the step that no other frame holds.
export function nextCascadeOffset(taken) {
  const held = new Set([...taken].map(Number));
  let offset = 0;
  while (held.has(offset)) offset += CASCADE_STEP_PX;
  return offset;
}

export const cascadePlace = (offset) => ({ right: PLACE_MARGIN_PX + offset, bottom: PLACE_MARGIN_PX + offset });

export const distance = (x0, y0, x1, y1) => Math.hypot(x1 - x0, y1 - y0);

// Where a dragged frame goes: the pointer less the press offset, with some of it in the page.
export function dragPosition({ x, y, offsetX, offsetY, width, pageW, pageH }) {
  return {
    left: clamp(x - offsetX, KEEP_VISIBLE_PX - width, pageW - KEEP_VISIBLE_PX),
    top: clamp(y - offsetY, 0, pageH - KEEP_VISIBLE_PX),
  };
}

// The resize clamps joined with the frame's and the sidebar's style bounds ({minW, maxW,
// minH, maxH, sbMin, sbMax}, missing ones ignored): the style's win, so the numbers written
// are those the frame shows and a left or top resize keeps the opposite edge.
export function resizeBounds(pageW, pageH, style = {}) {
  const num = (v, d) => (Number.isFinite(v) ? v : d);
  const join = (lo, hi, sLo, sHi) => {
    const min = Math.max(lo, num(sLo, lo));
    return { min, max: Math.max(min, Math.min(hi, num(sHi, hi))) };
  };
  const w = join(FRAME_MIN_W, pageW - PAGE_INSET_PX, style.minW, style.maxW);
  const h = join(FRAME_MIN_H, pageH - PAGE_INSET_PX, style.minH, style.maxH);
  const sb = join(SIDEBAR_MIN_W, SIDEBAR_MAX_W, style.sbMin, style.sbMax);
  return { minW: w.min, maxW: w.max, minH: h.min, maxH: h.max, sbMin: sb.min, sbMax: sb.max };
}

// One step of a resize. start: {width, height, left, top, sidebarWidth}; bounds from
// resizeBounds. Answers the fields to write (left and top only where that side moves).
export function resizeStep(start, edge, dx, dy, bounds) {
  if (edge === 'sidebar') return { sidebarWidth: clamp(start.sidebarWidth - dx, bounds.sbMin, bounds.sbMax) };
  const out = {};
  const h = HORIZONTAL_EDGES[edge];
  const v = VERTICAL_EDGES[edge];
  if (h === 'right') out.width = clamp(start.width + dx, bounds.minW, bounds.maxW);
  if (h === 'left') {
    out.width = clamp(start.width - dx, bounds.minW, bounds.maxW);
    out.left = start.left + (start.width - out.width);
  }
  if (v === 'bottom') out.height = clamp(start.height + dy, bounds.minH, bounds.maxH);
  if (v === 'top') {
    out.height = clamp(start.height - dy, bounds.minH, bounds.maxH);
    out.top = start.top + (start.height - out.height);
  }
  return out;
}
