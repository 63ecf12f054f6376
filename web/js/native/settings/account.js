// The account sections of the settings window: privacy switches, badge display, password
// change (with the re-wrap of the key backup), second factor, recovery codes and deletion.
// Every request carries this window's session token.
import {
  broadcastSession, escapeHtml, getCurrentUser, getSocket, hostBridge, isPopout,
  patchCurrentUser, requestWithAck, rest, seams, setSessionToken, showDialog, showToast, storeSession,
  storedUser, disconnectSocket, clearStoredSession, safeUrl,
} from '../core/index.js';
import { closeSettings, isSettingsShown } from './window.js';
import { ACCOUNT_DELETED_EVENT, requestReWrap, REWRAP_WARNING } from './rewrap.js';

const byId = (id) => document.getElementById(id);
const NETWORK_ERROR = 'Network error — please try again.';
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function show(id, on) {
  const el = byId(id);
  if (el) el.style.display = on ? '' : 'none';
}

function setStatus(id, text, kind = '') {
  const el = byId(id);
  if (!el) return;
  el.textContent = text || '';
  el.classList.toggle('error', kind === 'error');
  el.classList.toggle('success', kind === 'success');
}

const value = (id) => (byId(id) ? byId(id).value : '');
const clear = (...ids) => ids.forEach((id) => {
  if (byId(id)) byId(id).value = '';
});

// The reply's own error text, else ours.
const replyError = (res, fallback) => (isObject(res.data) && typeof res.data.error === 'string' && res.data.error ? res.data.error : fallback);

const post = (path, body) => rest.apiPost(path, body, { auth: true });
const get = (path) => rest.apiGet(path, { auth: true });

function codesHtml(codes) {
  return (Array.isArray(codes) ? codes : []).map((c) => `<div>${escapeHtml(c)}</div>`).join('');
}

async function copyText(text, notice) {
  try {
    await navigator.clipboard.writeText(text);
    showToast(notice, 'success');
  } catch {
    // clipboard refused: nothing to report
  }
}

const linesOf = (id) => [...(byId(id)?.children || [])].map((el) => el.textContent).join('\n');

// A new token from the server replaces this window's, the connection's and every window's.
export function takeOverToken(token) {
  if (typeof token !== 'string' || !token) return;
  const user = getCurrentUser() || storedUser();
  if (user) storeSession(token, user);
  else setSessionToken(token);
  const socket = getSocket();
  if (socket && isObject(socket.auth)) socket.auth.token = token;
  if (user) broadcastSession(token, user);
}

// --- privacy -----------------------------------------------------------------------------------

const PRIVACY = [
  { id: 'dm-friends-only-toggle', key: 'dm_friends_only', field: 'dmFriendsOnly' },
  { id: 'profile-private-toggle', key: 'profile_private', field: 'profilePrivate' },
];

export function renderPrivacySwitches() {
  const user = getCurrentUser() || {};
  for (const p of PRIVACY) {
    const box = byId(p.id);
    if (!box) continue;
    box.checked = !!user[p.field];
    if (box.dataset.wired) continue;
    box.dataset.wired = '1';
    box.addEventListener('change', () => {
      const socket = getSocket();
      if (socket) socket.emit('update-user-privacy-setting', { key: p.key, value: box.checked });
    });
  }
}

// --- badges ------------------------------------------------------------------------------------

let badgeSelection = '';

export function renderBadgePicker() {
  const user = getCurrentUser() || {};
  const tiers = Array.isArray(user.badgeTiers) ? user.badgeTiers.filter((t) => typeof t === 'string' || typeof t === 'number') : [];
  const box = byId('badge-picker-container');
  if (tiers.length === 0) {
    show('badges-nav-item', false);
    show('section-badges', false);
    return;
  }
  show('badges-nav-item', true);
  show('section-badges', true);
  if (!box) return;
  const shown = Array.isArray(user.badgeDisplay) && user.badgeDisplay.length ? String(user.badgeDisplay[0]) : '';
  badgeSelection = shown;
  const catalog = seams.call('badgeCatalog');
  const entries = Array.isArray(catalog) ? catalog : [];
  const buttonHtml = (tier, innerHtml) => {
    const on = String(tier) === badgeSelection ? ' settings-btn-accent' : '';
    return `<button type="button" class="settings-btn settings-btn-small badge-pick-btn${on}" data-tier="${escapeHtml(tier)}">${innerHtml}</button>`;
  };
  const rowHtml = tiers.map((tier) => {
    const entry = entries.find((e) => e && String(e.id) === String(tier));
    const badgeHtml = entry && entry.badge ? String(seams.call('badgeHtml', entry.badge, entry.badgeScale) || '') : '';
    const nameHtml = escapeHtml(entry && entry.name ? entry.name : tier);
    return buttonHtml(tier, badgeHtml ? `${badgeHtml} ${nameHtml}` : nameHtml);
  }).join('') + buttonHtml('', 'None');
  const pickerHtml = `<div class="badge-pick-row">${rowHtml}</div>`
    + '<button type="button" id="save-badge-display-btn" class="settings-btn settings-btn-accent settings-btn-wide">Save Badge</button>';
  box.innerHTML = pickerHtml;
  if (box.dataset.wired) return;
  box.dataset.wired = '1';
  box.addEventListener('click', (e) => {
    const el = e.target instanceof Element ? e.target : null;
    const pick = el && el.closest('.badge-pick-btn');
    if (pick) {
      badgeSelection = pick.getAttribute('data-tier') || '';
      for (const b of box.querySelectorAll('.badge-pick-btn')) b.classList.toggle('settings-btn-accent', b === pick);
      return;
    }
    if (el && el.closest('#save-badge-display-btn')) {
      const socket = getSocket();
      const original = tiers.find((t) => String(t) === badgeSelection);
      if (socket) socket.emit('set-badge-display', { badges: badgeSelection ? [original ?? badgeSelection] : [] });
      showToast('Badge display updated', 'success');
    }
  });
}

// --- password ----------------------------------------------------------------------------------

async function reWrapAfterPasswordChange(password) {
  const secret = await seams.callAsync('deriveWrapKey', password);
  if (!secret) return;
  seams.call('setWrapSecret', secret);
  try {
    const outcome = isPopout ? await requestReWrap(secret) : await seams.callAsync('reWrapKey', secret);
    if (outcome !== 'done') {
      console.warn('[settings] key backup not re-wrapped:', outcome);
      showToast(REWRAP_WARNING, 'warning');
    }
  } catch (err) {
    console.error('[settings] key backup re-wrap failed:', err);
    showToast(REWRAP_WARNING, 'warning');
  }
}

async function changePassword() {
  setStatus('password-status', '');
  const current = value('current-password');
  const next = value('new-password');
  const confirm = value('confirm-password');
  if (!current || !next) return setStatus('password-status', 'Current and new password are required.', 'error');
  if (next.length < 8) return setStatus('password-status', 'New password must be at least 8 characters.', 'error');
  if (next !== confirm) return setStatus('password-status', 'New passwords do not match.', 'error');
  const res = await post('/api/auth/change-password', { currentPassword: current, newPassword: next });
  if (!res.json) return setStatus('password-status', NETWORK_ERROR, 'error');
  if (!res.ok) return setStatus('password-status', replyError(res, 'Failed to change password.'), 'error');
  takeOverToken(res.data && res.data.token);
  clear('current-password', 'new-password', 'confirm-password');
  setStatus('password-status', 'Password changed successfully.', 'success');
  await reWrapAfterPasswordChange(next);
  return undefined;
}

// --- second factor -----------------------------------------------------------------------------

const TOTP_AREAS = ['totp-enable-area', 'totp-setup-area', 'totp-backup-area', 'totp-manage-area'];

export async function loadTotpStatus() {
  for (const id of TOTP_AREAS) show(id, false);
  const res = await get('/api/auth/totp/status');
  setStatus('totp-status-text', '');
  if (!res.json) {
    setStatus('totp-status-text', 'Could not load 2FA status.', 'error');
    return;
  }
  const data = isObject(res.data) ? res.data : {};
  if (data.enabled === true) {
    show('totp-manage-area', true);
    const n = data.backupCodesRemaining;
    const line = byId('totp-backup-remaining');
    if (line) line.textContent = typeof n === 'number' ? `${n} backup codes remaining` : '';
  } else {
    show('totp-enable-area', true);
  }
}

function showBackupCodes(codes) {
  const box = byId('totp-backup-codes');
  const listHtml = codesHtml(codes);
  if (box) box.innerHTML = listHtml;
  show('totp-backup-area', true);
}

async function startTotpSetup() {
  show('totp-enable-area', false);
  show('totp-setup-area', true);
  clear('totp-verify-code');
  setStatus('totp-setup-status', '');
  const res = await post('/api/auth/totp/setup', undefined);
  if (!res.json) return setStatus('totp-setup-status', NETWORK_ERROR, 'error');
  if (!res.ok) return setStatus('totp-setup-status', replyError(res, 'Failed to start 2FA setup.'), 'error');
  const data = isObject(res.data) ? res.data : {};
  const img = byId('totp-qr-img');
  const qr = typeof data.qrDataUrl === 'string' && /^data:image\//i.test(data.qrDataUrl) ? data.qrDataUrl : '';
  if (img) {
    if (qr) img.src = safeUrl(qr);
    else img.removeAttribute('src');
  }
  const secret = byId('totp-secret-text');
  if (secret) secret.textContent = typeof data.base32Secret === 'string' ? data.base32Secret : '';
  return undefined;
}

async function verifyTotpSetup() {
  const code = value('totp-verify-code').trim();
  if (!/^\d{6}$/.test(code)) return setStatus('totp-setup-status', 'Enter the 6-digit code from your app.', 'error');
  setStatus('totp-setup-status', '');
  const res = await post('/api/auth/totp/verify-setup', { code });
  if (!res.json) return setStatus('totp-setup-status', NETWORK_ERROR, 'error');
  if (!res.ok) return setStatus('totp-setup-status', replyError(res, 'Invalid code.'), 'error');
  const data = isObject(res.data) ? res.data : {};
  takeOverToken(data.token);
  show('totp-setup-area', false);
  const secret = byId('totp-secret-text');
  if (secret) secret.textContent = '';
  byId('totp-qr-img')?.removeAttribute('src');
  if (Array.isArray(data.backupCodes) && data.backupCodes.length) showBackupCodes(data.backupCodes);
  else await loadTotpStatus();
  showToast('Two-factor authentication enabled', 'success');
  return undefined;
}

async function manageTotp(path, fallback, onDone) {
  const password = value('totp-disable-password');
  setStatus('totp-manage-status', '');
  if (!password) return setStatus('totp-manage-status', 'Enter your password to continue.', 'error');
  const res = await post(path, { password });
  if (!res.json) return setStatus('totp-manage-status', NETWORK_ERROR, 'error');
  if (!res.ok) return setStatus('totp-manage-status', replyError(res, fallback), 'error');
  clear('totp-disable-password');
  return onDone(isObject(res.data) ? res.data : {});
}

const disableTotp = () => manageTotp('/api/auth/totp/disable', 'Failed to disable 2FA.', async () => {
  showToast('Two-factor authentication disabled', 'success');
  await loadTotpStatus();
});

const regenerateBackupCodes = () => manageTotp('/api/auth/totp/regenerate-backup', 'Failed to regenerate backup codes.', (data) => {
  show('totp-manage-area', false);
  showBackupCodes(data.backupCodes);
});

// --- recovery codes ----------------------------------------------------------------------------

const codesShown = () => {
  const area = byId('recovery-codes-area');
  return !!area && area.style.display !== 'none';
};

export async function loadRecoveryStatus() {
  const line = byId('recovery-code-status');
  const res = await get('/api/auth/recovery-codes/status');
  if (!line) return;
  if (!res.json) {
    line.textContent = '';
    return;
  }
  // Codes on screen say it all; the count returns when the user is done with them.
  if (codesShown()) {
    line.textContent = '';
    return;
  }
  const n = isObject(res.data) ? res.data.remaining : undefined;
  line.textContent = typeof n === 'number'
    ? `${n} unused recovery code${n === 1 ? '' : 's'}`
    : 'No recovery codes generated yet.';
}

async function generateRecoveryCodes() {
  const password = value('recovery-gen-password');
  setStatus('recovery-gen-status', '');
  if (!password) return setStatus('recovery-gen-status', 'Enter your password to continue.', 'error');
  const res = await post('/api/auth/recovery-codes/generate', { password });
  if (!res.json) return setStatus('recovery-gen-status', NETWORK_ERROR, 'error');
  if (!res.ok) return setStatus('recovery-gen-status', replyError(res, 'Failed to generate codes.'), 'error');
  clear('recovery-gen-password');
  const list = byId('recovery-codes-list');
  const listHtml = codesHtml(isObject(res.data) ? res.data.codes : []);
  if (list) list.innerHTML = listHtml;
  show('recovery-generate-area', false);
  show('recovery-codes-area', true);
  const status = byId('recovery-code-status');
  if (status) status.textContent = '';
  return undefined;
}

function recoveryDone() {
  show('recovery-codes-area', false);
  const list = byId('recovery-codes-list');
  if (list) list.textContent = '';
  show('recovery-generate-area', true);
  loadRecoveryStatus();
}

// --- account deletion --------------------------------------------------------------------------

async function deleteAccount() {
  const password = await showDialog({
    title: 'Delete My Account',
    text: 'Enter your password to permanently delete your account. This cannot be undone.',
    value: '',
    inputType: 'password',
    placeholder: 'Password',
    okLabel: 'Delete Account',
    danger: true,
  });
  if (password === null) return;
  if (!password) {
    showToast('Password is required.', 'error');
    return;
  }
  const answer = await requestWithAck('self-delete-account', { password, scrubMessages: false });
  if (!isObject(answer) || answer.success === false) {
    showToast(isObject(answer) && typeof answer.error === 'string' && answer.error ? answer.error : 'Failed to delete account.', 'error');
    return;
  }
  // The account is gone: no window may use its token again, this one's connection first (the
  // server ends it too, and a server's end is answered by an immediate reconnect).
  disconnectSocket();
  const user = getCurrentUser() || storedUser() || {};
  await seams.callAsync('deleteKeyDatabase', user.username);
  // Every window forgets the session; the main window signs out (and closes the pop-outs, this
  // one included).
  seams.call('setWrapSecret', null);
  clearStoredSession();
  broadcastSession(null);
  if (isPopout && hostBridge.hasHost()) {
    await hostBridge.emitTo('main', ACCOUNT_DELETED_EVENT, {}).catch(() => {});
    closeSettings();
  }
  else location.reload();
}

// --- wiring ------------------------------------------------------------------------------------

function onClick(id, fn) {
  const el = byId(id);
  if (!el || el.dataset.wired) return;
  el.dataset.wired = '1';
  el.addEventListener('click', () => {
    Promise.resolve(fn()).catch((err) => console.error(`[settings] ${id} failed:`, err));
  });
}

function suppressSubmit(id) {
  const form = byId(id);
  if (form && !form.dataset.wired) {
    form.dataset.wired = '1';
    form.addEventListener('submit', (e) => e.preventDefault());
  }
}

export function wireAccountSections() {
  for (const f of ['password-form', 'totp-manage-form', 'recovery-generate-form']) suppressSubmit(f);
  const name = byId('password-form-username');
  const user = getCurrentUser();
  if (name && user && typeof user.username === 'string') name.value = user.username;
  onClick('change-password-btn', changePassword);
  onClick('totp-enable-btn', startTotpSetup);
  onClick('totp-copy-secret', () => {
    const text = byId('totp-secret-text')?.textContent || '';
    return text ? copyText(text, 'Secret copied') : undefined;
  });
  onClick('totp-cancel-setup-btn', () => {
    show('totp-setup-area', false);
    show('totp-enable-area', true);
  });
  onClick('totp-verify-setup-btn', verifyTotpSetup);
  onClick('totp-copy-backup-btn', () => copyText(linesOf('totp-backup-codes'), 'Backup codes copied'));
  onClick('totp-backup-done-btn', () => {
    show('totp-backup-area', false);
    const box = byId('totp-backup-codes');
    if (box) box.textContent = '';
    return loadTotpStatus();
  });
  onClick('totp-disable-btn', disableTotp);
  onClick('totp-regen-backup-btn', regenerateBackupCodes);
  onClick('recovery-generate-btn', generateRecoveryCodes);
  onClick('recovery-copy-btn', () => copyText(linesOf('recovery-codes-list'), 'Recovery codes copied'));
  onClick('recovery-codes-done-btn', recoveryDone);
  onClick('delete-account-btn', deleteAccount);
}

// The catalogue's "my-badge-subscriptions": the owned tiers change; the picker follows.
export function onBadgeSubscriptions(list) {
  if (!Array.isArray(list) || !getCurrentUser()) return;
  const tiers = list.map((s) => (isObject(s) ? s.tier : null)).filter((t) => t !== null && t !== undefined && t !== '');
  patchCurrentUser({ badgeTiers: tiers });
  if (isSettingsShown()) renderBadgePicker();
}
