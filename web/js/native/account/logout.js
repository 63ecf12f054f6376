// Signing out of this window: the user's own logout (which tells the server) and the forced one
// (invalid session, access restriction), which tells the server nothing and files a notice.
import {
  appWindow, broadcastSession, clearStoredSession, releaseLoginLock, closeAllPopouts, disconnectSocket, getCurrentUser, getTabId, hostBridge, isPopout, markMaintenanceLogout, resetSessionState, rest, seams, sessionToken, showDialog, showToast, takeMaintenanceLogout,
} from '../core/index.js';
import { showAuthForm, showAuthScreen } from './signin.js';

const { call, runHooks } = seams;
const { apiPost } = rest;

const byId = (id) => document.getElementById(id);

// A pop-out's forced logout, handed to the main window.
export const FORCED_LOGOUT_EVENT = 'bramlyne-forced-logout';
// What the user reads after a forced logout, by reason.
const DELETED_TEXT = 'Your account was deleted.';
const EXPIRED_TEXT = 'Session expired — please sign in again.';
const MAINTENANCE_TEXT = 'Server is under Maintenance, Please try again later.';

export function logout(forced = false, reason = 'expired') {
  const token = sessionToken();
  if (token && !forced) {
    // Neither is waited for; their answers do not matter.
    apiPost('/api/session-logout', { token, sessionId: getTabId() });
    apiPost('/api/auth/logout', undefined, { auth: token });
  }
  disconnectSocket();
  // Conversations, voice, menus, the lobby's state and timers belong to their features.
  runHooks('logoutTeardown', { forced: !!forced });
  call('setWrapSecret', null);
  resetSessionState();
  clearStoredSession();
  broadcastSession(null);
  closeAllPopouts().catch(() => {});
  releaseLoginLock();

  const home = byId('home-screen');
  if (home) home.style.display = 'none';
  showAuthScreen();
  showAuthForm('login-form');
  const password = byId('login-password');
  if (password) password.value = '';

  if (takeMaintenanceLogout()) showToast(MAINTENANCE_TEXT, 'warning');
  else if (forced && reason === 'deleted') showToast(DELETED_TEXT, 'info');
  else if (forced) showToast(EXPIRED_TEXT, 'warning');
}

const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};

// A pop-out never signs the account out itself: the main window does, for every window, and
// closes the pop-outs; this one closes itself whatever the main window does.
function handOverForcedLogout(reason) {
  const maintenance = takeMaintenanceLogout();
  disconnectSocket();
  const close = () => {
    if (appWindow) quiet(appWindow.close());
  };
  // An unreadable record of this window's own is no news for the main window.
  if (reason === 'unreadable' || !hostBridge.hasHost()) {
    close();
    return;
  }
  hostBridge.emitTo('main', FORCED_LOGOUT_EVENT, { reason: maintenance ? 'maintenance' : 'expired' }).then(close, close);
}

export function forceLogout(reason) {
  if (isPopout) handOverForcedLogout(reason);
  else logout(true, reason === 'deleted' ? 'deleted' : 'expired');
}

const HANDED_REASONS = new Set(['expired', 'maintenance']);
const isPopoutLabel = (label) => label !== 'host' && label !== 'main' && !label.startsWith('toast-');

// The main window runs what a pop-out handed over, while it holds a session.
export function followPopoutForcedLogouts() {
  if (isPopout || !hostBridge.hasHost()) return;
  quiet(hostBridge.onWindowEvent(FORCED_LOGOUT_EVENT, { from: isPopoutLabel }, (payload) => {
    const reason = payload && typeof payload === 'object' ? payload.reason : undefined;
    if (!HANDED_REASONS.has(reason) || (!getCurrentUser() && !sessionToken())) return;
    if (reason === 'maintenance') markMaintenanceLogout();
    logout(true);
  }));
}

async function confirmLogout() {
  const ok = await showDialog({
    title: 'Log Out',
    text: 'Are you sure you want to log out? Any open DM, room, and pop-out windows for this account will be closed.',
    okLabel: 'Log Out',
  });
  if (ok === true) logout(false);
}

export function wireLogoutButton() {
  document.addEventListener('click', (e) => {
    const el = e.target instanceof Element ? e.target.closest('#home-logout') : null;
    if (el) confirmLogout();
  });
}

