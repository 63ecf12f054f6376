// Floating room frames of the main window: their cascade place, stacking, dragging by the
// header, resizing by the edges and the sidebar's handle, collapsing to a bar and the slide-out
// on close. A room pop-out (class standalone) has none of it: the shell moves its window.
import {
  DRAG_HOLD_MS, DRAG_PENDING_SLOP_PX, DRAG_TOLERANCE_PX, findChannel, seams,
} from '../core/index.js';
import { setRoomTopicBar } from './headerView.js';
import { markRoomRead, messageList, scrollToBottom } from './messagesView.js';
import { roomCascadeOffsets, roomStates, roomUiState, roomWindows } from './registryStore.js';
import {
  DRAG_CLICK_GUARD_MS, PLACE_MARGIN_PX, RESIZE_EDGES, SIDEBAR_ASSUMED_W, cascadePlace, distance, dragPosition, nextCascadeOffset,
  resizeBounds, resizeStep,
} from './frameStore.js';

const SLIDE_OUT = 'room-float-slide-out';
const SLIDE_OUT_ANIMATION = 'room-slide-out-desktop';
const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
const px = (n) => `${Math.round(n)}px`;
const floating = (code) => {
  const frame = roomWindows.get(String(code));
  return frame && !frame.classList.contains('standalone') ? frame : null;
};

// What the frame takes from the room window around it (set once by the feature's index).
let parts = {
  topRoomZ: () => 0, setRoomUnread: () => {}, showUnreadBadge: () => {},
};
export function useFrameParts(given) {
  parts = { ...parts, ...given };
}

// --- cascade -----------------------------------------------------------------------------------

export function assignCascadeOffset(code) {
  const key = String(code);
  if (!roomCascadeOffsets.has(key)) roomCascadeOffsets.set(key, nextCascadeOffset(roomCascadeOffsets.values()));
  return roomCascadeOffsets.get(key);
}

export function placeRoomWindow(code) {
  const frame = floating(code);
  if (!frame) return;
  const place = cascadePlace(assignCascadeOffset(code));
  frame.classList.remove(SLIDE_OUT);
  Object.assign(frame.style, { left: '', top: '', right: px(place.right), bottom: px(place.bottom) });
}

// Pinned by its left and top where it shows now (right and bottom cleared).
function pinByTopLeft(frame) {
  const r = frame.getBoundingClientRect();
  Object.assign(frame.style, { left: px(r.left), top: px(r.top), right: '', bottom: '' });
  return r;
}

function raiseFrame(code) {
  const frame = floating(code);
  if (!frame) return;
  frame.style.zIndex = String(parts.topRoomZ() + 1);
  if (!roomUiState(code).minimized) seams.call('setAudibleRoom', String(code));
}

// --- drag by the header --------------------------------------------------------------------------

export function cancelPendingRoomDrag(code) {
  const state = roomStates.get(String(code));
  if (!state || state.pendingDragTimer === null) return;
  clearTimeout(state.pendingDragTimer);
  state.pendingDragTimer = null;
}

function beginRoomDrag(code) {
  // A room destroyed during the hold keeps no state.
  const state = roomStates.get(code);
  const frame = floating(code);
  if (!state || !frame) return;
  state.pendingDragTimer = null;
  frame.classList.add('dragging');
  const r = pinByTopLeft(frame);
  Object.assign(state, {
    isDragging: true,
    hasDragged: false,
    toleranceCleared: false,
    dragStartX: state.pendingStartX,
    dragStartY: state.pendingStartY,
    dragOffsetX: state.pendingStartX - r.left,
    dragOffsetY: state.pendingStartY - r.top,
  });
}

export function onRoomDragStart(e, code) {
  if (e.button !== 0 || (e.target instanceof Element && e.target.closest('button'))) return;
  const state = roomUiState(code);
  cancelPendingRoomDrag(code);
  e.preventDefault();
  state.pendingStartX = e.clientX;
  state.pendingStartY = e.clientY;
  state.pendingDragTimer = setTimeout(() => beginRoomDrag(String(code)), DRAG_HOLD_MS);
}

export function onRoomDragMove(e, code) {
  const state = roomStates.get(String(code));
  if (!state) return;
  if (state.pendingDragTimer !== null) {
    if (distance(state.pendingStartX, state.pendingStartY, e.clientX, e.clientY) > DRAG_PENDING_SLOP_PX) cancelPendingRoomDrag(code);
    return;
  }
  if (!state.isDragging) return;
  e.preventDefault();
  if (!state.toleranceCleared) {
    if (distance(state.dragStartX, state.dragStartY, e.clientX, e.clientY) < DRAG_TOLERANCE_PX) return;
    state.toleranceCleared = true;
  }
  const frame = floating(code);
  if (!frame) return;
  state.hasDragged = true;
  const to = dragPosition({
    x: e.clientX, y: e.clientY, offsetX: state.dragOffsetX, offsetY: state.dragOffsetY, width: frame.offsetWidth,
    pageW: window.innerWidth, pageH: window.innerHeight,
  });
  frame.style.left = px(to.left);
  frame.style.top = px(to.top);
}

export function onRoomDragEnd(code) {
  cancelPendingRoomDrag(code);
  const state = roomStates.get(String(code));
  if (!state || !state.isDragging) return;
  state.isDragging = false;
  const frame = roomWindows.get(String(code));
  if (frame) frame.classList.remove('dragging');
  if (state.hasDragged) setTimeout(() => { state.hasDragged = false; }, DRAG_CLICK_GUARD_MS);
}

// --- resize by the edges and the sidebar's handle -------------------------------------------------

const cssPx = (v) => {
  const n = parseFloat(v);
  return Number.isFinite(n) ? n : undefined;
};

function styleBounds(frame, sidebar) {
  const f = getComputedStyle(frame);
  const s = sidebar ? getComputedStyle(sidebar) : null;
  return {
    minW: cssPx(f.minWidth), maxW: cssPx(f.maxWidth), minH: cssPx(f.minHeight), maxH: cssPx(f.maxHeight),
    sbMin: s ? cssPx(s.minWidth) : undefined, sbMax: s ? cssPx(s.maxWidth) : undefined,
  };
}

export function onRoomResizeStart(e, code, edge) {
  const frame = floating(code);
  if (e.button !== 0 || !frame || !RESIZE_EDGES.includes(edge)) return;
  const state = roomUiState(code);
  const sidebar = part(code, 'sidebar');
  // Pinned by left and top while resizing, so each edge follows the pointer and the opposite
  // edge stays; no transition, so the edges move together.
  frame.classList.add('dragging');
  const r = edge === 'sidebar' ? frame.getBoundingClientRect() : pinByTopLeft(frame);
  Object.assign(state, {
    resizing: edge,
    resizeStartX: e.clientX,
    resizeStartY: e.clientY,
    resizeStartW: r.width,
    resizeStartH: r.height,
    resizeStartLeft: r.left,
    resizeStartTop: r.top,
    resizeStartSbW: sidebar ? sidebar.getBoundingClientRect().width : SIDEBAR_ASSUMED_W,
  });
  e.preventDefault();
  e.stopPropagation();
}

export function onRoomResizeMove(e, code) {
  const state = roomStates.get(String(code));
  const frame = floating(code);
  if (!state || !state.resizing || !frame) return;
  const sidebar = part(code, 'sidebar');
  const bounds = resizeBounds(window.innerWidth, window.innerHeight, styleBounds(frame, sidebar));
  const start = {
    width: state.resizeStartW, height: state.resizeStartH, left: state.resizeStartLeft, top: state.resizeStartTop, sidebarWidth: state.resizeStartSbW,
  };
  const out = resizeStep(start, state.resizing, e.clientX - state.resizeStartX, e.clientY - state.resizeStartY, bounds);
  if (out.sidebarWidth !== undefined && sidebar) sidebar.style.width = px(out.sidebarWidth);
  if (out.width !== undefined) frame.style.width = px(out.width);
  if (out.height !== undefined) frame.style.height = px(out.height);
  if (out.left !== undefined) Object.assign(frame.style, { left: px(out.left), right: '' });
  if (out.top !== undefined) Object.assign(frame.style, { top: px(out.top), bottom: '' });
}

export function onRoomResizeEnd(code) {
  const state = roomStates.get(String(code));
  if (!state || !state.resizing) return;
  state.resizing = null;
  const frame = roomWindows.get(String(code));
  if (frame && !state.isDragging) frame.classList.remove('dragging');
}

// --- collapse and expand -------------------------------------------------------------------------

const MINIMIZE_ICON_HTML = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><path d="M5 12h14"/></svg>';
const RESTORE_ICON_HTML = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><rect x="5" y="5" width="14" height="14" rx="1"/></svg>';

export function showMinimizeButton(code, collapsed) {
  const btn = part(code, 'minimize-btn');
  if (!btn) return;
  const iconHtml = collapsed ? RESTORE_ICON_HTML : MINIMIZE_ICON_HTML;
  btn.innerHTML = iconHtml;
  btn.title = collapsed ? 'Restore' : 'Minimize';
}

function lastMessageId(list) {
  const last = list ? list.lastElementChild : null;
  const id = last ? last.getAttribute('data-msg-id') : null;
  if (id === null || id === '') return null;
  return /^\d+$/.test(id) ? Number(id) : id;
}

// A pop-out's frame never collapses: its window is minimised by the shell instead.
export function toggleRoomCollapsed(code) {
  const key = String(code);
  const frame = floating(key);
  if (!frame) return;
  const state = roomUiState(key);
  state.minimized = !state.minimized;
  const collapsed = state.minimized;
  const content = part(key, 'content');
  if (content) content.style.display = collapsed ? 'none' : 'flex';
  const menubar = part(key, 'menubar');
  if (menubar) menubar.style.display = collapsed ? 'none' : '';
  if (collapsed) {
    const bar = part(key, 'topic-bar');
    if (bar) bar.style.display = 'none';
  } else {
    const channel = findChannel(key);
    setRoomTopicBar(key, channel ? channel.topic : '');
  }
  showMinimizeButton(key, collapsed);
  frame.classList.toggle('room-float-minimized', collapsed);
  if (collapsed) {
    Object.assign(frame.style, { left: '', top: '', right: px(PLACE_MARGIN_PX), bottom: '0px' });
    seams.call('muteRoomMusic', key);
    return;
  }
  placeRoomWindow(key);
  const list = messageList(key);
  scrollToBottom(list);
  parts.showUnreadBadge(key, 0);
  state.unreadCount = 0;
  parts.setRoomUnread(key, 0);
  const lastId = lastMessageId(list);
  if (lastId !== null) markRoomRead(key, lastId);
  seams.call('setAudibleRoom', key);
}

function onFrameClick(e, code) {
  const state = roomStates.get(code);
  if (!state || !state.minimized || state.isDragging || state.hasDragged) return;
  if (e.target instanceof Element && e.target.closest('button')) return;
  toggleRoomCollapsed(code);
}

// --- closing -------------------------------------------------------------------------------------

// Hidden once the slide-out has run; at once where animations are off (performance mode), since
// no animation end would come.
export function slideOutRoomFrame(code) {
  const frame = roomWindows.get(String(code));
  if (!frame) return;
  const hide = () => {
    frame.classList.remove(SLIDE_OUT);
    frame.style.display = 'none';
  };
  if (!floating(code) || frame.style.display === 'none') {
    hide();
    return;
  }
  frame.classList.add(SLIDE_OUT);
  if (getComputedStyle(frame).animationName !== SLIDE_OUT_ANIMATION) hide();
}

function onAnimationEnd(e, code, frame) {
  if (e.target !== frame || e.animationName !== SLIDE_OUT_ANIMATION || !frame.classList.contains(SLIDE_OUT)) return;
  frame.classList.remove(SLIDE_OUT);
  const state = roomStates.get(code);
  if (!state || !state.visible) frame.style.display = 'none';
}

// --- wiring --------------------------------------------------------------------------------------

// All pointer wiring of a floating frame; document listeners go through `listen`, so destroying
// the room removes them.
export function wireRoomFrame(code, { listen }) {
  const key = String(code);
  const frame = floating(key);
  if (!frame) return;
  const minimize = part(key, 'minimize-btn');
  if (minimize) {
    minimize.addEventListener('click', (e) => {
      e.stopPropagation();
      toggleRoomCollapsed(key);
    });
  }
  frame.addEventListener('pointerdown', () => raiseFrame(key));
  frame.addEventListener('click', (e) => onFrameClick(e, key));
  frame.addEventListener('animationend', (e) => onAnimationEnd(e, key, frame));
  const header = part(key, 'header');
  if (header) header.addEventListener('pointerdown', (e) => onRoomDragStart(e, key));
  for (const edge of RESIZE_EDGES) {
    const handle = part(key, edge === 'sidebar' ? 'sidebar-resize-handle' : `resize-${edge}`);
    if (handle) handle.addEventListener('pointerdown', (e) => onRoomResizeStart(e, key, edge));
  }
  const state = roomUiState(key);
  state.dragHandler = (e) => onRoomDragMove(e, key);
  state.dragEndHandler = () => onRoomDragEnd(key);
  state.resizeMoveHandler = (e) => onRoomResizeMove(e, key);
  // A cancelled pointer ends a resize too, or the next hover would go on resizing.
  state.resizeEndHandler = () => onRoomResizeEnd(key);
  listen(document, 'pointermove', state.dragHandler);
  listen(document, 'pointerup', state.dragEndHandler);
  listen(document, 'pointercancel', state.dragEndHandler);
  listen(document, 'pointermove', state.resizeMoveHandler);
  listen(document, 'pointerup', state.resizeEndHandler);
  listen(document, 'pointercancel', state.resizeEndHandler);
}
