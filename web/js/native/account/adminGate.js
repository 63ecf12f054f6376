// The server drawer of the sign-in card and the administrator check in front of it: pointing
// the client at another server takes an administrator's sign-in on the server in use.
import {
  BUILT_IN_SERVER_URL, getServerUrl, isHttpOrigin, isPlainRemoteOrigin, originOf, rest, SERVER_URL_KEY, setServerUrl,
  showToast, storage,
} from '../core/index.js';
import { AUTH_REQUEST_TIMEOUT_MS, checkServerStatus, originHost } from './signin.js';

const { apiPost } = rest;
const { local } = storage;

const byId = (id) => document.getElementById(id);
export const PLAIN_HTTP_WARNING = 'Plain http: passwords and messages to this server travel unencrypted.';
const GATE_FIELDS = ['admin-gate-username', 'admin-gate-password', 'admin-gate-totp'];

let gateTarget = null;
let gateChallenge = null;
// Closing the gate makes answers still on their way stale.
let gateGeneration = 0;

const overlay = () => byId('admin-gate-overlay');
const gateShown = () => {
  const el = overlay();
  return !!el && el.style.display !== 'none' && el.style.display !== '';
};

function verifyButton(label, enabled) {
  const btn = byId('admin-gate-verify');
  if (!btn) return;
  btn.textContent = label;
  btn.disabled = !enabled;
}

function gateError(text) {
  const el = byId('admin-gate-error');
  if (el) {
    el.textContent = text;
    el.style.display = '';
  }
  verifyButton('Verify & Save', true);
}

export function openAdminGate(target) {
  gateGeneration++;
  gateTarget = target;
  gateChallenge = null;
  byId('admin-gate-current-host').textContent = originHost();
  byId('admin-gate-target-url').textContent = target;
  clearGateFields();
  byId('admin-gate-totp').style.display = 'none';
  const err = byId('admin-gate-error');
  err.textContent = '';
  err.style.display = 'none';
  verifyButton('Verify & Save', true);
  overlay().style.display = 'flex';
  setTimeout(() => {
    if (gateShown()) byId('admin-gate-username').focus();
  }, 50);
}

// No administrator's password stays in a field once the gate is gone.
function clearGateFields() {
  for (const id of GATE_FIELDS) {
    const input = byId(id);
    if (input) input.value = '';
  }
}

export function closeAdminGate() {
  gateGeneration++;
  const el = overlay();
  if (el) el.style.display = 'none';
  clearGateFields();
  gateTarget = null;
  gateChallenge = null;
}

// The warning under the address field while it names a plain http server off this machine.
function showOriginWarning() {
  const input = byId('server-url-input');
  const line = byId('server-url-warning');
  if (!input || !line) return;
  const origin = originOf(input.value);
  const warn = !!origin && isPlainRemoteOrigin(origin);
  line.textContent = warn ? PLAIN_HTTP_WARNING : '';
  line.hidden = !warn;
}

function toggleDrawer() {
  const drawer = byId('server-settings');
  if (!drawer) return;
  if (drawer.style.display === 'flex') {
    drawer.style.display = 'none';
    return;
  }
  drawer.style.display = 'flex';
  const input = byId('server-url-input');
  if (input) {
    input.value = getServerUrl();
    showOriginWarning();
    input.focus();
  }
}

function onSaveServer() {
  const value = originOf(byId('server-url-input').value);
  if (!value) {
    showToast(`Enter a valid URL, e.g. ${BUILT_IN_SERVER_URL}`, 'warning');
    return;
  }
  if (value === getServerUrl()) {
    showToast('That is already the active server.', 'info');
    return;
  }
  openAdminGate(value);
}

function applyTarget(target) {
  if (!isHttpOrigin(target)) return;
  setServerUrl(target);
  local.set(SERVER_URL_KEY, target);
  closeAdminGate();
  const drawer = byId('server-settings');
  if (drawer) drawer.style.display = 'none';
  showToast('Server updated.', 'success');
  checkServerStatus();
}

// The gate only checks a role: whatever session its sign-in opened is closed again at once.
function dropGateSession(reply) {
  if (reply && typeof reply.token === 'string' && reply.token) {
    apiPost('/api/auth/logout', undefined, { auth: reply.token, timeoutMs: AUTH_REQUEST_TIMEOUT_MS }).catch(() => {});
  }
}

async function onVerify() {
  const btn = byId('admin-gate-verify');
  if (!gateShown() || (btn && btn.disabled)) return;
  const gen = gateGeneration;
  const target = gateTarget;
  const host = originHost();
  let res;
  if (!gateChallenge) {
    const username = byId('admin-gate-username').value.trim();
    const password = byId('admin-gate-password').value;
    if (!username || !password) {
      gateError('Enter your admin username and password.');
      return;
    }
    verifyButton('Verifying…', false);
    res = await apiPost('/api/auth/login', { username, password }, { timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
  } else {
    const code = byId('admin-gate-totp').value.trim();
    if (!code) {
      gateError('Enter your authentication code.');
      return;
    }
    verifyButton('Verifying…', false);
    res = await apiPost('/api/auth/totp/validate', { challengeToken: gateChallenge, code }, { timeoutMs: AUTH_REQUEST_TIMEOUT_MS });
  }
  const reply = res.data && typeof res.data === 'object' ? res.data : {};
  if (res.ok) dropGateSession(reply);
  if (gen !== gateGeneration) return;
  const viaCode = gateChallenge !== null;
  if (!res.json) {
    gateError(`Unable to reach ${host} to verify.`);
    return;
  }
  if (!res.ok) {
    const fallback = viaCode ? 'Verification failed.' : 'Sign-in failed.';
    gateError(typeof reply.error === 'string' && reply.error ? reply.error : fallback);
    return;
  }
  if (!viaCode && reply.requiresTOTP) {
    gateChallenge = String(reply.challengeToken || '');
    const code = byId('admin-gate-totp');
    code.style.display = '';
    code.focus();
    verifyButton('Verify Code', true);
    return;
  }
  if (!reply.user || typeof reply.user !== 'object' || reply.user.isAdmin !== true) {
    gateError(viaCode ? 'Administrator access required.' : 'Administrator access required — that account is not an admin.');
    return;
  }
  applyTarget(target);
}

let wired = false;

export function wireGate() {
  const el = overlay();
  if (wired || !el) return;
  wired = true;
  const toggle = byId('server-settings-toggle');
  if (toggle) toggle.addEventListener('click', toggleDrawer);
  const urlInput = byId('server-url-input');
  if (urlInput) urlInput.addEventListener('input', showOriginWarning);
  const save = byId('server-url-save');
  if (save) save.addEventListener('click', onSaveServer);
  byId('server-url-input')?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      onSaveServer();
    }
  });
  byId('admin-gate-cancel').addEventListener('click', closeAdminGate);
  byId('admin-gate-verify').addEventListener('click', onVerify);
  el.addEventListener('click', (e) => {
    if (e.target === el) closeAdminGate();
  });
  // Enter in any of the gate's fields verifies.
  for (const id of GATE_FIELDS) {
    byId(id).addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        onVerify();
      }
    });
  }
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && gateShown()) closeAdminGate();
  });
}

