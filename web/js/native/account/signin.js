// The sign-in card of the main window: four forms (sign-in, registration, forgotten password,
// second factor), the server status footer, and the completion every sign-in shares: account
// lock, login history, saved password, wrap secret, session, then the lobby.
import {
  acquireLoginLock, appVersion, broadcastSession, BUILT_IN_SERVER_URL, clearFieldError, clearFieldErrors, enterApp, fitWindowToCard,
  getServerUrl, isPopout, rest, seams, setButtonLoading, setFieldError, showToast, storeSession as keepSession,
} from '../core/index.js';
import {
  deleteSavedPassword, focusUsernameQuietly, rememberLogin, renderSavedAccounts, savePassword, wireSavedAccounts,
} from './savedAccounts.js';
import { deriveWrapKey } from './wrapKey.js';

const { call } = seams;
const { apiGet, apiPost } = rest;

export const ENTER_APP_DELAY_MS = 600;
// A server that never answers must not leave a busy button behind.
export const AUTH_REQUEST_TIMEOUT_MS = 20000;
export const LOCK_REFUSED_TEXT = 'This account is already signed in in another Bramlyne Native window.';
export const CONNECT_FAILED_TEXT = 'Unable to connect to server.';

const byId = (id) => document.getElementById(id);
const FORM_IDS = ['login-form', 'register-form', 'forgot-form', 'totp-form'];

export const authScreen = () => byId('auth-screen');

export function originHost(origin = getServerUrl()) {
  return String(origin).replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
}

const submitButton = (form) => (form ? form.querySelector('button[type="submit"]') : null);

// --- card state ------------------------------------------------------------------------------

// {challengeToken, password} while the server waits for the second factor; never stored.
let pendingTotpChallenge = null;
let signInInProgress = false;
let totpInProgress = false;
let backupCodeMode = false;

export function hasPendingTotpChallenge() {
  return pendingTotpChallenge !== null;
}

// --- forms and tabs ----------------------------------------------------------------------------

function syncTabs(formId) {
  const tab = formId === 'register-form' ? 'register' : 'login';
  for (const btn of document.querySelectorAll('.auth-toggle .toggle-btn')) {
    btn.classList.toggle('active', btn.getAttribute('data-tab') === tab);
  }
  const slider = document.querySelector('.auth-toggle .toggle-slider');
  if (slider) slider.style.transform = tab === 'register' ? 'translateX(100%)' : 'translateX(0)';
}

// The caret starts in the form's first field, so the keyboard can be used at once.
function focusFirstField(form) {
  const field = form && form.querySelector('input:not([type="checkbox"]):not([type="hidden"]):not([tabindex="-1"])');
  if (!field || field.offsetParent === null) return;
  if (field.id === 'login-username') focusUsernameQuietly();
  else field.focus();
}

// Shows one of the four forms (element or id) and refits the window to the card.
export function showAuthForm(form) {
  const target = typeof form === 'string' ? byId(form) : form;
  if (!target) return;
  for (const id of FORM_IDS) {
    const el = byId(id);
    if (!el) continue;
    el.classList.remove('active', 'show');
    el.classList.add('hidden');
  }
  target.classList.remove('hidden');
  target.classList.add('active', 'show');
  const withTabs = target.id === 'login-form' || target.id === 'register-form';
  const toggle = document.querySelector('.auth-toggle');
  if (toggle) toggle.style.display = withTabs ? 'flex' : 'none';
  if (withTabs) syncTabs(target.id);
  focusFirstField(target);
  fitWindowToCard();
}

export function showAuthScreen() {
  const screen = authScreen();
  if (!screen) return;
  screen.style.display = 'flex';
  focusFirstField(screen.querySelector('.auth-form.active'));
}

// --- server status -----------------------------------------------------------------------------

export async function checkServerStatus() {
  const dot = byId('server-status-dot');
  const label = byId('server-status-label');
  if (dot) dot.className = 'server-status-dot';
  if (label) label.textContent = 'Checking server…';
  const res = await apiGet('/api/version', { cache: 'no-store', timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
  const up = res.ok && res.json;
  if (dot) dot.className = `server-status-dot ${up ? 'online' : 'offline'}`;
  if (up) {
    if (label) label.textContent = originHost();
    const version = byId('auth-version');
    if (version) version.textContent = `v${appVersion}`;
  } else if (label) {
    label.textContent = 'Server unreachable — click to configure';
  }
  return up;
}

// --- completion --------------------------------------------------------------------------------

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function isSession(reply) {
  return isObject(reply) && typeof reply.token === 'string' && reply.token !== ''
    && isObject(reply.user) && typeof reply.user.username === 'string' && reply.user.username !== '';
}

// Derives the wrap secret (memory only), keeps the session and shares it with the windows.
export async function storeSession(reply, password) {
  if (typeof password === 'string' && password !== '') {
    const secret = await deriveWrapKey(password);
    if (secret) call('setWrapSecret', secret);
  }
  keepSession(reply.token, reply.user);
  broadcastSession(reply.token, reply.user);
}

async function completeSignIn(reply, password, { button, viaTotp }) {
  const { username } = reply.user;
  if (!(await acquireLoginLock(username))) {
    setButtonLoading(button, false);
    if (viaTotp) pendingTotpChallenge = null;
    showToast(LOCK_REFUSED_TEXT, 'error');
    return;
  }
  rememberLogin(username);
  const box = byId('save-password');
  if (box && box.checked) savePassword(username, password);
  else deleteSavedPassword(username);
  await storeSession(reply, password);
  if (viaTotp) pendingTotpChallenge = null;
  showToast('Welcome back.', 'success');
  enterLobbySoon(reply.user, button);
}

// From a completed sign-in until the lobby shows, the card takes no second submission (a
// second server session, then a refused account lock).
let enteringLobby = false;

export function isEnteringLobby() {
  return enteringLobby;
}

export function enterLobbySoon(user, button) {
  enteringLobby = true;
  setTimeout(() => {
    try {
      enterApp(user);
    } finally {
      setButtonLoading(button, false);
      enteringLobby = false;
    }
  }, ENTER_APP_DELAY_MS);
}

// Marks a check row as failed for a second (it shakes once).
export function flashError(el) {
  if (!el) return;
  el.classList.remove('error');
  void el.offsetWidth;
  el.classList.add('error');
  setTimeout(() => el.classList.remove('error'), 1000);
}

async function onSignIn(e) {
  e.preventDefault();
  if (signInInProgress || enteringLobby) return;
  const form = byId('login-form');
  clearFieldErrors(form);
  const userInput = byId('login-username');
  const passInput = byId('login-password');
  const username = userInput.value.trim();
  const password = passInput.value;
  if (!username) {
    setFieldError(userInput, 'Username is required.');
    return;
  }
  if (!password) {
    setFieldError(passInput, 'Password is required.');
    return;
  }
  const age = byId('age-verify-login');
  if (!age || !age.checked) {
    flashError(byId('age-verify-login-label'));
    showToast('You must confirm you are 18 or older to continue.', 'warning');
    return;
  }
  signInInProgress = true;
  const button = submitButton(form);
  setButtonLoading(button, true, 'Signing in…');
  try {
    const res = await apiPost('/api/auth/login', { username, password }, { timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
    if (!res.json) {
      setButtonLoading(button, false);
      showToast(CONNECT_FAILED_TEXT, 'error');
      return;
    }
    const reply = isObject(res.data) ? res.data : {};
    if (!res.ok) {
      setButtonLoading(button, false);
      const message = typeof reply.error === 'string' && reply.error ? reply.error : 'Login failed.';
      if (message === 'Username is invalid.') setFieldError(userInput, message);
      else if (message === 'Incorrect password.') setFieldError(passInput, message);
      else showToast(message, reply.code === 'GATEKEEPER' || res.status === 429 ? 'warning' : 'error');
      return;
    }
    if (reply.requiresTOTP) {
      setButtonLoading(button, false);
      pendingTotpChallenge = { challengeToken: String(reply.challengeToken || ''), password };
      showAuthForm('totp-form');
      const code = byId('totp-code');
      code.value = '';
      code.focus();
      return;
    }
    if (!isSession(reply)) {
      setButtonLoading(button, false);
      showToast('Login failed.', 'error');
      return;
    }
    await completeSignIn(reply, password, { button, viaTotp: false });
  } finally {
    signInInProgress = false;
  }
}

async function onTotp(e) {
  e.preventDefault();
  if (totpInProgress || enteringLobby) return;
  const form = byId('totp-form');
  clearFieldErrors(form);
  if (!pendingTotpChallenge) {
    showToast('Session expired — sign in again.', 'warning');
    return;
  }
  const input = byId('totp-code');
  const code = input.value.trim();
  if (!code) {
    setFieldError(input, 'Please enter your authentication code.');
    return;
  }
  totpInProgress = true;
  const button = submitButton(form);
  setButtonLoading(button, true, 'Verifying…');
  const pending = pendingTotpChallenge;
  try {
    const res = await apiPost('/api/auth/totp/validate', { challengeToken: pending.challengeToken, code },
      { timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
    if (!res.json) {
      setButtonLoading(button, false);
      showToast(CONNECT_FAILED_TEXT, 'error');
      return;
    }
    const reply = isObject(res.data) ? res.data : {};
    if (!res.ok || !isSession(reply)) {
      setButtonLoading(button, false);
      const message = !res.ok && typeof reply.error === 'string' && reply.error ? reply.error : 'Verification failed.';
      setFieldError(input, message);
      return;
    }
    await completeSignIn(reply, pending.password, { button, viaTotp: true });
  } finally {
    totpInProgress = false;
  }
}

function setBackupMode(on) {
  backupCodeMode = on;
  const input = byId('totp-code');
  const link = byId('totp-use-backup');
  if (!input) return;
  if (on) {
    input.placeholder = 'XXXX-XXXX';
    input.maxLength = 9;
    input.inputMode = 'text';
    input.removeAttribute('pattern');
  } else {
    input.placeholder = '000000';
    input.maxLength = 6;
    input.inputMode = 'numeric';
    input.setAttribute('pattern', '[0-9]*');
  }
  if (link) link.textContent = on ? 'Use authenticator code instead' : 'Use a backup code instead';
  input.value = '';
  input.focus();
}

async function onForgot(e) {
  e.preventDefault();
  const form = byId('forgot-form');
  clearFieldErrors(form);
  const input = byId('forgot-username');
  const username = input.value.trim();
  if (!username) {
    setFieldError(input, 'Username is required.');
    return;
  }
  const button = submitButton(form);
  setButtonLoading(button, true, 'Sending…');
  const res = await apiPost('/api/auth/forgot-password', { username }, { timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
  setButtonLoading(button, false);
  if (!res.json) {
    showToast(CONNECT_FAILED_TEXT, 'error');
    return;
  }
  if (!res.ok) {
    const reply = isObject(res.data) ? res.data : {};
    showToast(typeof reply.error === 'string' && reply.error ? reply.error : 'Failed to send reset email.', 'error');
    return;
  }
  showToast('If that username has an email on file, we sent a reset link.', 'info');
}

// --- wiring ------------------------------------------------------------------------------------

function onLink(id, fn) {
  const el = byId(id);
  if (!el) return;
  el.addEventListener('click', (e) => {
    e.preventDefault();
    fn();
  });
}

// Show-password buttons name their input in data-toggle-for.
function wirePasswordToggles(root) {
  for (const btn of root.querySelectorAll('.password-toggle[data-toggle-for]')) {
    btn.addEventListener('click', (e) => {
      e.preventDefault();
      if (typeof window.togglePassword === 'function') window.togglePassword(btn.getAttribute('data-toggle-for'), btn);
    });
  }
}

let wired = false;

export function wireCard() {
  const screen = authScreen();
  if (wired || !screen) return;
  wired = true;
  for (const btn of screen.querySelectorAll('.auth-toggle .toggle-btn')) {
    btn.addEventListener('click', () => showAuthForm(btn.getAttribute('data-tab') === 'register' ? 'register-form' : 'login-form'));
  }
  byId('login-form').addEventListener('submit', onSignIn);
  byId('totp-form').addEventListener('submit', onTotp);
  byId('forgot-form').addEventListener('submit', onForgot);
  for (const id of ['login-form', 'totp-form', 'forgot-form']) byId(id).addEventListener('input', (e) => clearFieldError(e.target));
  onLink('forgot-password-show', () => showAuthForm('forgot-form'));
  onLink('forgot-back-btn', () => showAuthForm('login-form'));
  onLink('totp-back-btn', () => {
    pendingTotpChallenge = null;
    showAuthForm('login-form');
  });
  onLink('totp-use-backup', () => setBackupMode(!backupCodeMode));
  const urlInput = byId('server-url-input');
  if (urlInput) urlInput.placeholder = BUILT_IN_SERVER_URL;
  wirePasswordToggles(screen);
  wireSavedAccounts();
}

// The boot is over: the card's saved accounts and server status; a page without an update
// gate shows the card here (the gate shows it when it passes).
export function showCardAtBoot() {
  renderSavedAccounts('');
  // The update gate shows the card when it passes; a page without a gate shows it here.
  if (!isPopout && !byId('update-gate-screen')) {
    showAuthScreen();
    fitWindowToCard();
  }
  checkServerStatus();
}
