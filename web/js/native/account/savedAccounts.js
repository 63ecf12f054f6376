// The sign-in card's memory of accounts: the login history behind the user-name drop-down,
// saved passwords (kept by the host in the system's credential store, never by the page).
import { escapeHtml, hostBridge, LOCAL_KEYS, showToast, storage } from '../core/index.js';
import { matchingNames, parseHistory, sameName, withLogin, withoutLogin } from './savedAccountsStore.js';

const { hasHost, invoke } = hostBridge;
const { local } = storage;


const byId = (id) => document.getElementById(id);

export function readLoginHistory() {
  return parseHistory(local.get(LOCAL_KEYS.loginHistory));
}

function writeLoginHistory(list) {
  local.set(LOCAL_KEYS.loginHistory, JSON.stringify(list));
}

// Puts the name (as the server spells it) at the head, one entry per name whatever its case.
export function rememberLogin(username) {
  const name = String(username || '');
  if (!name) return;
  writeLoginHistory(withLogin(readLoginHistory(), name));
  renderSavedAccounts('');
}

export function forgetLogin(username) {
  const name = String(username || '');
  writeLoginHistory(withoutLogin(readLoginHistory(), name));
  deleteSavedPassword(name);
  renderSavedAccounts('');
}

// --- host calls: every failure is swallowed -------------------------------------------------

export async function getSavedPassword(username) {
  if (!hasHost()) return null;
  try {
    const value = await invoke('get_saved_password', { username: String(username) });
    return typeof value === 'string' ? value : null;
  } catch {
    return null;
  }
}

export const PASSWORD_NOT_SAVED_TEXT = 'Password not saved.';

// The desktop's keyring may ask to be created or unlocked; a refusal must not pass unseen.
export function savePassword(username, password) {
  if (!hasHost()) return;
  invoke('save_saved_password', { username: String(username), password: String(password) })
    .catch(() => showToast(PASSWORD_NOT_SAVED_TEXT, 'warning'));
}

export function deleteSavedPassword(username) {
  if (!hasHost()) return;
  invoke('delete_saved_password', { username: String(username) }).catch(() => {});
}

// --- the drop-down --------------------------------------------------------------------------

const REMOVE_ICON_HTML = '<svg viewBox="0 0 24 24" width="12" height="12" fill="none" stroke="currentColor" '
  + 'stroke-width="2.2" stroke-linecap="round" aria-hidden="true"><path d="M6 6l12 12M18 6L6 18"/></svg>';

function accountRowHtml(name) {
  const n = escapeHtml(name);
  const initial = escapeHtml(name.charAt(0).toUpperCase());
  return `<div class="username-dropdown-item" data-username="${n}">`
    + `<span class="username-dropdown-item-avatar">${initial}</span>`
    + `<span class="username-dropdown-item-name">${n}</span>`
    + `<button type="button" class="username-dropdown-item-remove" data-username="${n}" tabindex="-1" title="Forget this account">${REMOVE_ICON_HTML}</button>`
    + '</div>';
}

function savedAccountsHtml(history, names) {
  if (!names.length) {
    const text = history.length ? 'No matching accounts' : 'No saved accounts yet';
    return `<div class="username-dropdown-empty">${escapeHtml(text)}</div>`;
  }
  return names.map(accountRowHtml).join('');
}

export function renderSavedAccounts(filter) {
  const list = byId('login-username-dropdown');
  if (!list) return;
  const history = readLoginHistory();
  const names = matchingNames(history, filter);
  const rowsHtml = savedAccountsHtml(history, names);
  list.innerHTML = rowsHtml;
}

function combo() {
  const input = byId('login-username');
  return input ? input.closest('.username-combo') : null;
}

export function openSavedAccounts(forced, filter) {
  if (!forced && readLoginHistory().length === 0) return;
  renderSavedAccounts(filter);
  const list = byId('login-username-dropdown');
  if (list) list.classList.remove('hidden');
  const c = combo();
  if (c) c.classList.add('open');
}

export function closeSavedAccounts() {
  const list = byId('login-username-dropdown');
  if (list) list.classList.add('hidden');
  const c = combo();
  if (c) c.classList.remove('open');
}

function fillSavedPassword(password) {
  const pw = byId('login-password');
  const box = byId('save-password');
  if (pw) pw.value = password;
  if (box) box.checked = true;
}

async function pickAccount(name) {
  const input = byId('login-username');
  if (input) input.value = name;
  closeSavedAccounts();
  const saved = await getSavedPassword(name);
  if (saved !== null) fillSavedPassword(saved);
  const pw = byId('login-password');
  if (pw) pw.focus();
}

function onUsernameInput() {
  const input = byId('login-username');
  const text = input.value.trim();
  const history = readLoginHistory();
  const match = text ? history.find((n) => sameName(n, text)) : null;
  // Typing shows only names still to complete: a list with nothing to offer, or one whose name
  // is typed in full, would only hide the password field below it. The arrow always opens it.
  if (!match && matchingNames(history, text).length) openSavedAccounts(false, text);
  else closeSavedAccounts();
  if (!match) return;
  getSavedPassword(match).then((saved) => {
    // The user may have typed on meanwhile.
    if (saved !== null && sameName(input.value.trim(), match)) fillSavedPassword(saved);
  });
}

// The card puts the caret here at start; the list waits until the user goes to the field.
let quietFocus = false;
export function focusUsernameQuietly() {
  const input = byId('login-username');
  if (!input) return;
  quietFocus = true;
  try {
    input.focus();
  } finally {
    quietFocus = false;
  }
}

const listOpen = () => !byId('login-username-dropdown')?.classList.contains('hidden');

let wired = false;

export function wireSavedAccounts() {
  const input = byId('login-username');
  const toggle = byId('login-username-toggle');
  const list = byId('login-username-dropdown');
  if (wired || !input || !list) return;
  wired = true;
  input.addEventListener('focus', () => {
    if (!quietFocus) openSavedAccounts(false, '');
  });
  input.addEventListener('click', () => {
    if (!listOpen()) openSavedAccounts(false, '');
  });
  input.addEventListener('input', onUsernameInput);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') closeSavedAccounts();
  });
  // The list lies over the password field: it goes as soon as the user-name field is left.
  input.addEventListener('blur', closeSavedAccounts);
  if (toggle) {
    toggle.addEventListener('mousedown', (e) => e.preventDefault());
    toggle.addEventListener('click', (e) => {
      e.preventDefault();
      if (list.classList.contains('hidden')) {
        openSavedAccounts(true, '');
        input.focus();
      } else {
        closeSavedAccounts();
      }
    });
  }
  // A press, not a click, so the user-name field keeps the focus.
  list.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const target = e.target instanceof Element ? e.target : null;
    if (!target) return;
    const remove = target.closest('.username-dropdown-item-remove');
    if (remove) {
      e.stopPropagation();
      forgetLogin(remove.getAttribute('data-username') || '');
      return;
    }
    const row = target.closest('.username-dropdown-item');
    if (!row) return;
    pickAccount(row.getAttribute('data-username') || '');
  });
  document.addEventListener('click', (e) => {
    const c = combo();
    if (c && e.target instanceof Node && !c.contains(e.target)) closeSavedAccounts();
  });
}
