// Signing out of this window: the user's own logout (which tells the server) and the forced one
// (invalid session, access restriction), which tells the server nothing and files a notice.
import {
  broadcastSession, clearStoredSession, releaseLoginLock, closeAllPopouts, disconnectSocket, getTabId, resetSessionState, rest, seams, sessionToken, showDialog, showToast, takeMaintenanceLogout,
} from '../core/index.js';
import { showAuthForm, showAuthScreen } from './signin.js';

const { call, runHooks } = seams;
const { apiPost } = rest;

const byId = (id) => document.getElementById(id);

export function logout(forced = false) {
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

  if (takeMaintenanceLogout()) showToast('Server is under Maintenance, Please try again later.', 'warning');
  else if (forced) showToast('Session expired — please sign in again.', 'warning');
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

