// Closing and quitting. The main window's close hides it to the tray while someone is signed
// in (unless the user turned that off); a quit tells the server the user leaves, signs out,
// drops the connection and the account lock, all within 2 s, then asks the host to end.
import {
  appWindow, disconnectSocket, LOCAL_KEYS, releaseLoginLock, getCurrentUser, getSocket, hostBridge, isPopout, popoutCode, popoutKind, requestWithAck, rest, seams, sessionToken, storage,
} from '../core/index.js';

const { call } = seams;
const { apiPost } = rest;
const { emit, hasHost, invoke, onWindowEvent, systemTrayAvailable } = hostBridge;
const { local } = storage;

export const QUIT_CLEANUP_LIMIT_MS = 2000;
export const POPOUT_LEAVE_ACK_MS = 1200;

const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};
const delay = (ms) => new Promise((r) => setTimeout(r, ms));

export function minimizeToTrayEnabled() {
  return local.get(LOCAL_KEYS.minimizeToTray) !== 'false';
}

// --- room pop-outs: leave the room once ------------------------------------------------------

let roomLeaveSent = false;

// True for the first caller only: the quit cleanup and the room window's own close path share
// it, so a room pop-out leaves its room once.
export function claimRoomLeave() {
  if (roomLeaveSent) return false;
  roomLeaveSent = true;
  return true;
}

export function hasSentRoomLeave() {
  return roomLeaveSent;
}

function onQuitCleanupEvent() {
  if (popoutKind !== 'room' || !popoutCode || !claimRoomLeave()) return;
  // The process ends (or the room window closes itself); this page does not close.
  requestWithAck('leave-room-modal', { code: popoutCode }, POPOUT_LEAVE_ACK_MS);
}

// --- the main window's quit ------------------------------------------------------------------

// Settles within 2 s whatever the server does; the remaining steps run on until the process ends.
export function cleanupBeforeQuit() {
  if (!getCurrentUser()) return Promise.resolve();
  const socket = getSocket();
  if (socket && socket.connected) {
    const codes = call('visibleRoomCodes');
    for (const code of Array.isArray(codes) ? codes : []) socket.emit('leave-room-modal', { code });
  }
  if (hasHost()) quiet(emit('app-quit-cleanup', {}));
  const steps = (async () => {
    const token = sessionToken();
    if (token) await apiPost('/api/auth/logout', undefined, { auth: token });
    disconnectSocket();
    await releaseLoginLock();
  })().catch(() => {});
  return Promise.race([steps, delay(QUIT_CLEANUP_LIMIT_MS)]);
}

let quitting = null;

export function quitApp() {
  if (quitting) return quitting;
  quitting = (async () => {
    await cleanupBeforeQuit();
    try {
      if (!hasHost()) throw new Error('no host');
      await invoke('quit_app', {});
    } catch {
      if (appWindow) quiet(appWindow.hide());
      quitting = null;
    }
  })();
  return quitting;
}

export async function confirmQuit() {
  if (!hasHost()) return quitApp();
  let answer;
  try {
    answer = await invoke('confirm_quit', {});
  } catch {
    // The host could not ask: quit without asking.
    return quitApp();
  }
  return answer === true ? quitApp() : undefined;
}

// Signed in with "Minimize to Tray on Close": hidden to the tray, or minimised when the desktop
// has no tray to bring it back from (the process would hold the account and be out of reach).
async function closeToTray(win) {
  if (await systemTrayAvailable()) quiet(win.hide());
  else quiet(win.minimize());
}

export function handleCloseRequest(win = appWindow) {
  if (!win) return undefined;
  if (isPopout) {
    quiet(win.close());
    return undefined;
  }
  if (getCurrentUser() && minimizeToTrayEnabled()) return closeToTray(win);
  return confirmQuit();
}

export function registerQuitListeners() {
  if (!hasHost()) return;
  if (isPopout) {
    if (popoutKind === 'room') quiet(onWindowEvent('app-quit-cleanup', { from: 'main' }, onQuitCleanupEvent));
    return;
  }
  quiet(onWindowEvent('quit-requested', { from: 'host' }, () => quitApp()));
  if (appWindow) quiet(appWindow.onCloseRequested(() => handleCloseRequest(appWindow)));
}

