// The frameless window: attention, theme, size and position, dragging by title areas, resize
// strips and the frame buttons. Every host window call is fire-and-forget: a failure (no host,
// operation not granted, window gone) is caught and leaves the page as it was.
import {
  DRAG_HOLD_MS, DRAG_PENDING_SLOP_PX, DRAG_TOLERANCE_PX, FIT_FONT_WAIT_MS, FIT_FRAME_WAIT_MS, FLASH_ON_TOP_MS,
  RESIZE_CORNER_PX, RESIZE_STRIP_PX, SHAKE_STEP_MS,
} from './config.js';
import {
  ANY_WINDOW, HostWindow, UserAttention, allWindowLabels, createWebviewWindow, currentLabel, currentWindow, emitTo,
  hasHost, invoke, logicalSize, onWindowEvent, openUrl, physicalPosition, windowByLabel,
} from './hostBridge.js';
import { safeUrl } from './helpers.js';
import { isPopout, isStreamPopout } from './query.js';
import { call } from './seams.js';

// This page's host window; null without a host.
export const appWindow = currentWindow();

export let windowMaximized = false;
export let windowFullscreen = false;
// Callbacks run after each window state refresh with {maximized, fullscreen}.
export const windowStateListeners = [];

const root = () => document.documentElement;
const delay = (ms) => new Promise((r) => setTimeout(r, ms));
const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r()));
// Two frames, or the frame wait when the engine gives a window that is not on screen none.
const settledFrames = () => Promise.race([nextFrame().then(nextFrame), delay(FIT_FRAME_WAIT_MS)]);

function quiet(promise) {
  if (promise && typeof promise.catch === 'function') promise.catch(() => {});
}

// Creates host windows. Null without a host; set up at boot.
export let WebviewWindowFactory = null;

export function setupWindowFactory() {
  if (!hasHost()) return;
  const factory = (label, options = {}) =>
    createWebviewWindow({ backgroundThrottling: 'disabled', ...options, label: String(label) });
  factory.getAll = async () => (await allWindowLabels()).map((l) => new HostWindow(l));
  factory.getByLabel = (label) => windowByLabel(label);
  factory.getCurrent = () => currentWindow();
  WebviewWindowFactory = factory;
}

export function requestAttention(win) {
  if (!win) return;
  quiet(win.requestUserAttention(UserAttention.Critical));
}

const SHAKE_OFFSETS = [
  [-7, -3], [7, 3], [-9, 2], [8, -3], [-7, 3], [6, -2], [-5, 2], [4, -2], [-3, 1], [3, -1], [-2, 1], [2, 0], [-1, 0],
];
let shakeGeneration = 0;

// The window shake of a BUZZ. A newer shake stops an older one at its next step.
export async function shakeWindow(win) {
  if (!win) return;
  if (windowMaximized) {
    requestAttention(win);
    return;
  }
  const gen = ++shakeGeneration;
  let start;
  let scale = 1;
  try {
    const [pos, sf] = await Promise.all([win.outerPosition(), win.scaleFactor().catch(() => 1)]);
    start = pos;
    scale = Number(sf) || 1;
  } catch {
    return;
  }
  if (gen !== shakeGeneration || !start) return;
  for (let i = 0; i < SHAKE_OFFSETS.length; i++) {
    if (i > 0) await delay(SHAKE_STEP_MS);
    if (gen !== shakeGeneration) return;
    const [dx, dy] = SHAKE_OFFSETS[i];
    quiet(win.setPosition(physicalPosition(Math.round(start.x + dx * scale), Math.round(start.y + dy * scale))));
  }
  await delay(SHAKE_STEP_MS);
  if (gen !== shakeGeneration) return;
  quiet(win.setPosition(physicalPosition(start.x, start.y)));
}

export const FLASHED_EVENT = 'bramlyne-window-flashed';

// A window learns of its own focus only: the flashed window itself drops its on-top at its
// first focus (at once when it already has it).
let dropArmed = false;
export async function dropOnTopAtFirstFocus() {
  if (!appWindow || dropArmed) return;
  dropArmed = true;
  let unlisten = null;
  let done = false;
  const drop = () => {
    if (done) return;
    done = true;
    dropArmed = false;
    if (unlisten) unlisten();
    quiet(appWindow.setAlwaysOnTop(false));
  };
  try {
    unlisten = await appWindow.onFocusChanged((focused) => {
      if (focused) drop();
    });
  } catch {
    dropArmed = false;
    return;
  }
  if (done) unlisten();
  else if (await appWindow.isFocused().catch(() => false)) drop();
}

// A DM window made on top in the background boots on top: it was flashed before it listened.
async function armIfCreatedOnTop() {
  if (!appWindow || !isPopout) return;
  const onTop = await appWindow.isAlwaysOnTop().catch(() => false);
  if (onTop === true && /^dm-/.test(appWindow.label)) dropOnTopAtFirstFocus();
}

export function followFlashes() {
  if (!appWindow) return;
  quiet(onWindowEvent(FLASHED_EVENT, { from: ANY_WINDOW }, () => {
    dropOnTopAtFirstFocus();
  }));
  armIfCreatedOnTop();
}

// Attention plus a temporary always-on-top, ended after 4 s or at the window's first focus.
export async function flashWindow(win) {
  if (!win) return;
  requestAttention(win);
  let minimized = false;
  try {
    minimized = !!(await win.isMinimized());
  } catch {
    minimized = false;
  }
  if (minimized) return;
  quiet(win.setAlwaysOnTop(true));
  if (win.label !== currentLabel()) quiet(emitTo(win.label, FLASHED_EVENT, {}));
  let done = false;
  let unlisten = null;
  const end = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    if (unlisten) unlisten();
    quiet(win.setAlwaysOnTop(false));
  };
  const timer = setTimeout(end, FLASH_ON_TOP_MS);
  win.onFocusChanged((focused) => {
    if (focused) end();
  }).then(
    (u) => {
      if (done) u();
      else unlisten = u;
    },
    () => {},
  );
}

function shownScreen() {
  for (const id of ['update-gate-screen', 'auth-screen']) {
    const el = document.getElementById(id);
    if (el && getComputedStyle(el).display !== 'none') return el;
  }
  return document.getElementById('home-screen');
}

// The card's screen scrolls when the card is taller than the screen's available height.
const TALL_CARD_CLASS = 'card-taller-than-screen';

// Logical height of the screen's work area under this window; 0 when the host cannot tell.
async function availableHeight() {
  try {
    const m = await appWindow.currentMonitor();
    const height = m && m.workArea && m.workArea.size ? Number(m.workArea.size.height) : 0;
    const sf = Number(m && m.scaleFactor) || 1;
    return height > 0 ? Math.floor(height / sf) : 0;
  } catch {
    return 0;
  }
}

// The window size that shows the card: its own size, held to the available height (the card
// then scrolls inside the window, which also takes the scroll bar's width).
async function fittedSize(screen, card) {
  const rect = card.getBoundingClientRect();
  const width = Math.ceil(rect.width);
  const height = Math.ceil(rect.height);
  if (!width || !height) return null;
  const room = await availableHeight();
  const tall = room > 0 && height > room;
  root().classList.toggle(TALL_CARD_CLASS, tall);
  const gutter = tall ? Math.max(0, screen.offsetWidth - screen.clientWidth) : 0;
  return { width: width + gutter, height: tall ? room : height };
}

function shownCard() {
  const screen = shownScreen();
  const card = screen && screen.querySelector('.auth-card');
  return card ? { screen, card } : null;
}

// The size the window was last fitted to ("WxH"); null until the first fit.
let lastFit = null;
// Fits and refits under way. A refit asked for meanwhile waits for them to end: a fit sizes to
// the settled card itself, and a card that changed back during a refit's resize would otherwise
// be compared with the size before that resize and left at the one in between.
let fitting = 0;
let refitMissed = false;
const sizeKey = (size) => `${size.width}x${size.height}`;

// The window size for the shown card, or null when there is none or it has no size.
async function cardFit() {
  const shown = shownCard();
  return shown ? fittedSize(shown.screen, shown.card) : null;
}

async function sizeWindowTo(size) {
  try {
    await appWindow.setSize(logicalSize(size.width, size.height));
    lastFit = sizeKey(size);
  } catch {
    // ignored
  }
  quiet(appWindow.center());
}

// Sizes the main window to its visible card and centres it. The size read once the frames have
// settled the layout is the one that stands; the window already takes the size read before
// them, so that by the time they have passed the page has drawn at its final size and a caller
// may show the window.
export async function fitWindowToCard() {
  if (isPopout || !appWindow) return;
  await whileFitting(fitOnce);
}

async function whileFitting(run) {
  fitting++;
  try {
    await run();
  } finally {
    fitting--;
    // A change the fit may have read too early is looked at once more.
    if (!fitting && refitMissed) {
      refitMissed = false;
      refitWindowToCard();
    }
  }
}

async function fitOnce() {
  const fonts = document.fonts && document.fonts.ready ? document.fonts.ready : Promise.resolve();
  await Promise.race([fonts, delay(FIT_FONT_WAIT_MS)]);
  const early = await cardFit();
  if (early) await sizeWindowTo(early);
  await settledFrames();
  const settled = await cardFit();
  if (!settled || (early && sizeKey(settled) === sizeKey(early))) return;
  await sizeWindowTo(settled);
  await settledFrames();
}

// Moves the window up when its new height runs past the bottom of the work area.
async function keepOnScreen(height) {
  try {
    const [pos, m] = await Promise.all([appWindow.outerPosition(), appWindow.currentMonitor()]);
    const area = m && m.workArea;
    if (!pos || !area || !area.size || !area.position) return;
    const sf = Number(m.scaleFactor) || 1;
    const bottom = area.position.y + area.size.height;
    const over = pos.y + Math.round(height * sf) - bottom;
    if (over > 0) {
      quiet(appWindow.setPosition(physicalPosition(pos.x, Math.max(area.position.y, pos.y - over))));
    }
  } catch {
    // ignored
  }
}

let refitQueued = false;

// The card changed size (an error line, the server drawer, another form): the window follows
// it where it stands, without centring again. Only after the first fit has placed the window.
export function refitWindowToCard() {
  if (isPopout || !appWindow || refitQueued || lastFit === null) return;
  refitQueued = true;
  requestAnimationFrame(async () => {
    refitQueued = false;
    if (fitting) {
      refitMissed = true;
      return;
    }
    await whileFitting(refitOnce);
  });
}

async function refitOnce() {
  const shown = shownCard();
  if (!shown || shown.screen.id === 'home-screen') return;
  const size = await fittedSize(shown.screen, shown.card);
  if (!size || sizeKey(size) === lastFit) return;
  try {
    await appWindow.setSize(logicalSize(size.width, size.height));
  } catch {
    return;
  }
  lastFit = sizeKey(size);
  await keepOnScreen(size.height);
}

// Watches the cards of the update gate and the sign-in screen.
export function watchCardSize() {
  if (isPopout || !appWindow || typeof ResizeObserver !== 'function') return;
  // A card taken out of the page (replaced) has nothing to fit.
  const observer = new ResizeObserver((entries) => {
    if (entries.some((e) => e.target.isConnected)) refitWindowToCard();
  });
  for (const id of ['update-gate-screen', 'auth-screen']) {
    const card = document.querySelector(`#${id} .auth-card`);
    if (card) observer.observe(card);
  }
}

export function themeKind() {
  return root().getAttribute('data-theme') === 'daylight' ? 'light' : 'dark';
}

export function syncWindowTheme() {
  if (appWindow) quiet(appWindow.setTheme(themeKind()));
}

export function watchThemeAttribute() {
  new MutationObserver(syncWindowTheme).observe(root(), { attributes: true, attributeFilter: ['data-theme'] });
}

function themedBackground() {
  const value = getComputedStyle(root()).getPropertyValue('--bg-primary').trim();
  const m = /^#([0-9a-fA-F]{6})$/.exec(value);
  if (m) {
    const n = parseInt(m[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255, 255];
  }
  return themeKind() === 'light' ? [255, 255, 255, 255] : [10, 10, 10, 255];
}

// Runs an operation (the screen picker) with the window background following the theme.
export async function withThemedWindowBackground(operation) {
  if (appWindow) {
    try {
      await appWindow.setBackgroundColor(themedBackground());
    } catch {
      // not granted: run on
    }
  }
  try {
    return await operation();
  } finally {
    if (appWindow) quiet(appWindow.setBackgroundColor(null));
  }
}

export function applyWindowStateClasses() {
  root().classList.toggle('win-maximized', windowMaximized);
  root().classList.toggle('win-fullscreen', windowFullscreen);
}

// Pop-outs only: reads maximised / full screen, applies the classes, runs the listeners.
export async function refreshWindowState() {
  if (!isPopout || !appWindow) return;
  const [max, full] = await Promise.all([
    appWindow.isMaximized().catch(() => windowMaximized),
    appWindow.isFullscreen().catch(() => windowFullscreen),
  ]);
  windowMaximized = !!max;
  windowFullscreen = !!full;
  applyWindowStateClasses();
  for (const cb of windowStateListeners.slice()) {
    try {
      cb({ maximized: windowMaximized, fullscreen: windowFullscreen });
    } catch {
      // a listener's failure is its own
    }
  }
}

export async function setPopoutFullscreen(on) {
  windowFullscreen = !!on;
  applyWindowStateClasses();
  if (appWindow) {
    try {
      await appWindow.setFullscreen(!!on);
    } catch {
      // ignored
    }
  }
  await refreshWindowState();
}

export function trackWindowState() {
  if (!isPopout || !appWindow) return;
  quiet(refreshWindowState());
  window.addEventListener('resize', () => quiet(refreshWindowState()));
}

// Resize strips of the pop-outs: [direction, cursor, placement].
const S = `${RESIZE_STRIP_PX}px`;
const C = `${RESIZE_CORNER_PX}px`;
const HANDLES = [
  ['North', 'n-resize', { top: '0', left: C, right: C, height: S }],
  ['South', 's-resize', { bottom: '0', left: C, right: C, height: S }],
  ['West', 'w-resize', { left: '0', top: C, bottom: C, width: S }],
  ['East', 'e-resize', { right: '0', top: C, bottom: C, width: S }],
  ['NorthWest', 'nwse-resize', { top: '0', left: '0', width: C, height: C }],
  ['SouthEast', 'nwse-resize', { bottom: '0', right: '0', width: C, height: C }],
  ['NorthEast', 'nesw-resize', { top: '0', right: '0', width: C, height: C }],
  ['SouthWest', 'nesw-resize', { bottom: '0', left: '0', width: C, height: C }],
];

let resizeGeneration = 0;

function onResizePress(e) {
  if (e.button !== 0 || windowMaximized || windowFullscreen) return;
  e.preventDefault();
  const handle = e.currentTarget;
  const { pointerId } = e;
  const direction = handle.dataset.direction;
  const sx = e.screenX;
  const sy = e.screenY;
  const gen = ++resizeGeneration;
  try {
    handle.setPointerCapture(pointerId);
  } catch {
    // pointer already gone
  }
  const cleanup = () => {
    clearTimeout(timer);
    handle.removeEventListener('pointermove', onMove);
    handle.removeEventListener('pointerup', abandon);
    handle.removeEventListener('pointercancel', abandon);
    try {
      handle.releasePointerCapture(pointerId);
    } catch {
      // not captured
    }
  };
  function abandon() {
    resizeGeneration++;
    cleanup();
  }
  function onMove(ev) {
    if (ev.pointerId === pointerId && Math.hypot(ev.screenX - sx, ev.screenY - sy) > DRAG_PENDING_SLOP_PX) abandon();
  }
  const timer = setTimeout(() => {
    cleanup();
    if (gen !== resizeGeneration || !appWindow) return;
    quiet(appWindow.startResizeDragging(direction));
  }, DRAG_HOLD_MS);
  handle.addEventListener('pointermove', onMove);
  handle.addEventListener('pointerup', abandon);
  handle.addEventListener('pointercancel', abandon);
}

export function installResizeHandles() {
  if (!isPopout || !appWindow || document.getElementById('native-resize-handles')) return;
  const box = document.createElement('div');
  box.id = 'native-resize-handles';
  for (const [direction, cursor, place] of HANDLES) {
    const h = document.createElement('div');
    h.className = 'native-resize-handle';
    h.dataset.direction = direction;
    Object.assign(h.style, { position: 'fixed', zIndex: '2147483647', cursor, ...place });
    h.addEventListener('pointerdown', onResizePress);
    box.appendChild(h);
  }
  root().appendChild(box);
}

// Dragging by title areas (elements carrying data-drag-region).
let dragGeneration = 0;
let pendingHold = null; // {pointerId, sx, sy, timer}
let drag = null; // {pointerId, sx, sy, wx, wy, scale, cleared}
let lastPress = { at: -Infinity, x: 0, y: 0, count: 0 };
const DOUBLE_PRESS_MS = 500;
const DOUBLE_PRESS_PX = 4;

function pressCount(e) {
  const now = Date.now();
  const near = Math.abs(e.screenX - lastPress.x) <= DOUBLE_PRESS_PX && Math.abs(e.screenY - lastPress.y) <= DOUBLE_PRESS_PX;
  const count = now - lastPress.at <= DOUBLE_PRESS_MS && near ? lastPress.count + 1 : 1;
  lastPress = { at: now, x: e.screenX, y: e.screenY, count: count >= 2 ? 0 : count };
  return count;
}

function cancelPendingHold() {
  if (pendingHold) clearTimeout(pendingHold.timer);
  pendingHold = null;
}

async function titleDoublePress() {
  if (!isPopout || isStreamPopout || !appWindow) return;
  if (windowFullscreen) {
    await setPopoutFullscreen(false);
    return;
  }
  try {
    await appWindow.toggleMaximize();
  } catch {
    // ignored
  }
  await refreshWindowState();
}

async function holdCompleted(gen, pointerId, sx, sy, target) {
  pendingHold = null;
  if (gen !== dragGeneration) return;
  if (windowMaximized) {
    try {
      await appWindow.unmaximize();
    } catch {
      // ignored
    }
    if (gen !== dragGeneration) return;
    windowMaximized = false;
    applyWindowStateClasses();
    quiet(refreshWindowState());
  }
  let pos;
  let scale;
  try {
    [pos, scale] = await Promise.all([appWindow.outerPosition(), appWindow.scaleFactor()]);
  } catch {
    return;
  }
  if (gen !== dragGeneration || !pos) return;
  drag = { pointerId, sx, sy, wx: pos.x, wy: pos.y, scale: Number(scale) || 1, cleared: false };
  try {
    target.setPointerCapture(pointerId);
  } catch {
    // pointer gone
  }
}

function onDragPress(e) {
  if (e.button !== 0) return;
  const t = e.target;
  if (!(t instanceof Element) || !t.hasAttribute('data-drag-region')) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (pressCount(e) === 2) {
    cancelPendingHold();
    dragGeneration++;
    quiet(titleDoublePress());
    return;
  }
  if (windowFullscreen) return;
  cancelPendingHold();
  drag = null;
  const gen = ++dragGeneration;
  const { pointerId, screenX: sx, screenY: sy } = e;
  pendingHold = {
    pointerId, sx, sy,
    timer: setTimeout(() => quiet(holdCompleted(gen, pointerId, sx, sy, t)), DRAG_HOLD_MS),
  };
}

function onDragMove(e) {
  if (pendingHold && e.pointerId === pendingHold.pointerId) {
    if (Math.hypot(e.screenX - pendingHold.sx, e.screenY - pendingHold.sy) > DRAG_PENDING_SLOP_PX) {
      cancelPendingHold();
      dragGeneration++;
    }
    return;
  }
  if (!drag || e.pointerId !== drag.pointerId) return;
  const dx = e.screenX - drag.sx;
  const dy = e.screenY - drag.sy;
  if (!drag.cleared) {
    if (Math.hypot(dx, dy) < DRAG_TOLERANCE_PX) return;
    drag.cleared = true;
  }
  quiet(appWindow.setPosition(physicalPosition(Math.round(drag.wx + dx * drag.scale), Math.round(drag.wy + dy * drag.scale))));
}

function onDragEnd() {
  cancelPendingHold();
  drag = null;
  dragGeneration++;
}

export function installDragging() {
  if (!appWindow) return;
  document.addEventListener('pointerdown', onDragPress, true);
  document.addEventListener('pointermove', onDragMove, true);
  document.addEventListener('pointerup', onDragEnd, true);
  document.addEventListener('pointercancel', onDragEnd, true);
}

const MINIMISE_IDS = new Set(['card-min', 'home-min', 'gate-min']);
const CLOSE_IDS = new Set(['card-close', 'home-close', 'gate-close']);
const FRAME_BUTTON_SELECTOR = [...MINIMISE_IDS, ...CLOSE_IDS].map((id) => `#${id}`).join(', ');

// The frame buttons of the cards; delegated, so views drawn later are covered too.
export function bindFrameButtons() {
  if (!appWindow) return;
  document.addEventListener('click', (e) => {
    const el = e.target instanceof Element ? e.target.closest(FRAME_BUTTON_SELECTOR) : null;
    if (!el) return;
    if (MINIMISE_IDS.has(el.id)) quiet(appWindow.minimize());
    else if (CLOSE_IDS.has(el.id)) call('handleCloseRequest', appWindow);
  });
}

// The pin-on-top button of the room pop-outs (music, karaoke, games). Without a host window
// the button goes. Each click flips the pin, tells the host (which keeps the window above the
// others) and sets the window on top; while pinned, losing focus sets the on-top state again,
// as the window manager may drop it. Returns {pinned(), setPinned(on)}, or null.
export function wirePinButton(button) {
  if (!button) return null;
  if (!appWindow) {
    button.remove();
    return null;
  }
  let pinned = false;
  const setPinned = (on) => {
    pinned = !!on;
    const label = pinned ? 'Unpin' : 'Pin on top';
    button.classList.toggle('is-pinned', pinned);
    button.setAttribute('aria-pressed', pinned ? 'true' : 'false');
    button.title = label;
    button.setAttribute('aria-label', label);
    invoke('set_window_pinned', { pinned }).catch((err) => console.error('set_window_pinned failed', err));
    quiet(appWindow.setAlwaysOnTop(pinned));
  };
  button.title = 'Pin on top';
  button.setAttribute('aria-label', 'Pin on top');
  button.setAttribute('aria-pressed', 'false');
  button.classList.remove('is-pinned');
  button.addEventListener('click', (e) => {
    e.stopPropagation();
    setPinned(!pinned);
  });
  quiet(appWindow.onFocusChanged(async (focused) => {
    if (focused || !pinned) return;
    try {
      await appWindow.setAlwaysOnTop(false);
      await appWindow.setAlwaysOnTop(true);
    } catch {
      // ignored
    }
  }));
  return { pinned: () => pinned, setPinned };
}

export function showMainWindow() {
  if (hasHost()) quiet(invoke('show_main_window', {}));
}

// Opens a link in the system browser; the host's opener admits only http(s), mailto and tel.
export function openExternal(url) {
  if (!url) return;
  if (hasHost()) {
    quiet(openUrl(url));
    return;
  }
  if (!safeUrl(String(url))) return;
  try {
    window.open(safeUrl(String(url)), '_blank', 'noopener,noreferrer');
  } catch {
    // blocked
  }
}
