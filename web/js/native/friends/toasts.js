// Presence toasts: each a small host window on /toast.html, placed at the screen's
// bottom-right. Only the main window shows them (pop-outs would repeat each one); without the
// host there are none. Failures go to the console only.
import {
  appWindow, hostBridge, isPopout, resolveMediaUrl, WebviewWindowFactory,
} from '../core/index.js';
import {
  createBatcher, createMonitorCache, createSlots, TOAST, TOAST_WINDOW_OPTIONS, toastPosition, toastQuery,
} from './toastStore.js';

const slots = createSlots();
const monitorCache = createMonitorCache();
const releases = new Map(); // label -> { release, timer }
let counter = 0;

const delay = (ms) => new Promise((r) => setTimeout(r, ms));

function accentValues() {
  const cs = getComputedStyle(document.documentElement);
  const read = (name) => cs.getPropertyValue(name).trim();
  return { accent: read('--accent'), accentHover: read('--accent-hover'), accentRgb: read('--accent-rgb') };
}

async function positionFor(slot) {
  if (!appWindow) return null;
  try {
    const monitor = await monitorCache.get(() => appWindow.currentMonitor());
    const at = toastPosition(monitor, slot);
    if (!at) console.warn('[toasts] no monitor: the toast is centred');
    return at;
  } catch (err) {
    console.warn('[toasts] monitor query failed: the toast is centred', err);
    return null;
  }
}

function releaseSlot(label) {
  const held = releases.get(label);
  if (!held) return;
  releases.delete(label);
  clearTimeout(held.timer);
  held.release();
}

export async function showToastWindow(label, position, attempt = 0) {
  let win = null;
  try {
    win = await WebviewWindowFactory.getByLabel(label);
  } catch (err) {
    console.warn('[toasts] window look-up failed', err);
  }
  if (!win) {
    if (attempt < TOAST.lookupRetries) {
      await delay(TOAST.lookupRetryMs);
      return showToastWindow(label, position, attempt + 1);
    }
    console.warn(`[toasts] window ${label} never appeared`);
    return false;
  }
  try {
    if (position) await win.setPosition(hostBridge.physicalPosition(position.x, position.y));
    else await win.center();
  } catch (err) {
    console.warn('[toasts] placing the toast failed', err);
  }
  try {
    await win.show();
  } catch (err) {
    console.warn('[toasts] showing the toast failed', err);
  }
  return true;
}

export async function openPresenceToast(record, extraCount, kind) {
  if (!record || !WebviewWindowFactory) return;
  const theme = document.documentElement.getAttribute('data-theme') || 'nord';
  const avatar = record.avatar ? resolveMediaUrl(record.avatar) : '';
  const url = toastQuery({ record, extra: extraCount, kind, theme, avatar, ...accentValues() });
  const held = slots.acquire();
  const position = await positionFor(held.slot);
  counter += 1;
  const label = `toast-${Date.now()}-${counter}`;
  releases.set(label, { release: held.release, timer: setTimeout(() => releaseSlot(label), TOAST.slotHoldMs) });
  try {
    await WebviewWindowFactory(label, { url, ...TOAST_WINDOW_OPTIONS });
  } catch (err) {
    console.error('[toasts] the toast window could not be created', err);
    releaseSlot(label);
    return;
  }
  await showToastWindow(label, position, 0);
}

const batcher = createBatcher({
  flush: (kind, record, extra) => {
    openPresenceToast(record, extra, kind).catch((err) => console.error('[toasts] failed', err));
  },
});

export function queueFriendOnlineToast(record) {
  if (!isPopout) batcher.queue('online', record);
}

export function queueFriendOfflineToast(record) {
  if (!isPopout) batcher.queue('offline', record);
}

// Another window is gone: a toast's slot frees at once.
export function listenForDestroyedWindows() {
  if (isPopout || !hostBridge.hasHost()) return;
  hostBridge.onWindowEvent('window-destroyed', { from: 'host' }, (payload) => {
    if (payload && typeof payload.label === 'string') releaseSlot(payload.label);
  }).catch(() => {});
}

export function resetToasts() {
  batcher.reset();
  for (const label of [...releases.keys()]) releaseSlot(label);
  slots.reset();
  monitorCache.reset();
}
