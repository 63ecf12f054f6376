// Access control in the panel and its windows: bans, deleted accounts, the whitelist, the
// gatekeeper's invitations and user search, the invite code and account creation.
import { escapeHtml, events, getSocket, isAdmin, seams, showDialog, showToast } from '../core/index.js';
import {
  PASSWORD_HINT, SEARCH_DELAY_MS, SEARCH_HIDE_MS, UNBAN_RELOAD_MS, USERNAME_CHECK_MS, USERNAME_HINT, availabilityFor, banRows,
  checkPassword, checkUsername, createAccountState, createPayload, deletedRows, errorTarget, mayCreate, nameRows, searchResults,
} from './accessStore.js';
import { addPanelStep } from './panelView.js';

const $ = (id) => document.getElementById(id);
const emit = (event, payload) => getSocket()?.emit(event, payload);
const shown = (el) => !!el && el.style.display !== 'none';
const mutedHtml = (text) => `<p class="access-empty">${escapeHtml(text)}</p>`;
const WINDOWS = ['bans-modal', 'deleted-users-modal', 'create-account-modal'];

function openWindow(id, listId) {
  if (listId) $(listId).innerHTML = mutedHtml('Loading...');
  $(id).style.display = 'flex';
}
const closeWindow = (id) => {
  $(id).style.display = 'none';
};

// Bans and deleted accounts.
function memberRowHtml(name, meta, actionHtml = '') {
  return `<div class="access-row"><div class="access-row-main"><div class="access-row-name">${escapeHtml(name)}</div>`
    + `<div class="access-row-meta">${meta.map((m) => `<span>${escapeHtml(m)}</span>`).join('')}</div></div>${actionHtml}</div>`;
}
function banListHtml(rows) {
  if (!rows.length) return mutedHtml('No banned users.');
  return rows.map((b) => memberRowHtml(b.name, [b.reason, b.when], `<button type="button" class="access-unban-btn" title="Unban" data-user-id="${escapeHtml(b.userId)}">✅</button>`)).join('');
}
function deletedListHtml(rows) {
  return rows.length ? rows.map((d) => memberRowHtml(d.name, [d.reason, d.when])).join('') : mutedHtml('No deleted users.');
}
function renderBanList(list) {
  $('bans-list').innerHTML = banListHtml(banRows(list));
}
function renderDeletedUsers(list) {
  $('deleted-users-list').innerHTML = deletedListHtml(deletedRows(list));
}
function unban(userId) {
  const id = Number(userId);
  if (!Number.isSafeInteger(id)) return;
  emit('unban-user', { userId: id });
  setTimeout(() => emit('get-bans'), UNBAN_RELOAD_MS);
}

// Whitelist and gatekeeper invitations: name rows with "Remove".
function namesHtml(names, empty, removeEvent) {
  if (!names.length) return mutedHtml(empty);
  return names.map((n) => `<div class="access-name-row"><span>${escapeHtml(n)}</span>`
    + `<button type="button" class="settings-btn btn-xs access-remove-btn" data-remove="${escapeHtml(removeEvent)}" data-name="${escapeHtml(n)}">Remove</button></div>`).join('');
}
const renderWhitelist = (list) => {
  $('whitelist-list').innerHTML = namesHtml(nameRows(list), 'No whitelisted usernames.', 'whitelist-remove');
};
const renderGatekeeperList = (list) => {
  $('gatekeeper-list').innerHTML = namesHtml(nameRows(list), 'No invited users yet.', 'gatekeeper-invite-remove');
};
function addWhitelisted() {
  const field = $('whitelist-username-input');
  const name = field.value.trim();
  if (!name) return;
  emit('whitelist-add', { username: name });
  field.value = '';
}

// The gatekeeper's user search.
let searchTimer = null;
let hideTimer = null;
const results = () => $('gatekeeper-search-results');
function hideResults() {
  results().style.display = 'none';
}
function onGatekeeperInput() {
  clearTimeout(searchTimer);
  const text = $('gatekeeper-username-input').value.trim();
  if (!text) {
    hideResults();
    return;
  }
  searchTimer = setTimeout(() => emit('gatekeeper-user-search', { query: text }), SEARCH_DELAY_MS);
}
function searchResultsHtml(found) {
  if (!found.length) return mutedHtml('No matching users');
  return found.map((u) => `<div class="gk-result${u.invited ? ' invited' : ''}" data-name="${escapeHtml(u.name)}"><span>${escapeHtml(u.name)}</span>`
    + `<span class="gk-result-tag">${u.invited ? 'invited' : '+ invite'}</span></div>`).join('');
}
function renderGatekeeperSearchResults(payload) {
  const found = searchResults(payload, $('gatekeeper-username-input').value);
  if (!found) return;
  results().innerHTML = searchResultsHtml(found);
  results().style.display = '';
}
function inviteGatekeeperUser(name) {
  const n = String(name).trim();
  if (!n) return;
  emit('gatekeeper-invite-add', { username: n });
  clearTimeout(searchTimer);
  $('gatekeeper-username-input').value = '';
  hideResults();
}

// The invite code.
async function copyServerCode() {
  const code = $('server-code-value').textContent.trim();
  if (!code || code === '—') return;
  try {
    await navigator.clipboard.writeText(code);
    showToast('Invite code copied', 'success');
  } catch {
    // A refused clipboard write says nothing.
  }
}
async function clearServerCode() {
  const ok = await showDialog({ title: 'Clear Invite Code', text: 'Remove the current server invite code?', okLabel: 'Clear', danger: true });
  if (ok) emit('clear-server-code');
}

// Account creation.
let form = createAccountState();
let checkTimer = null;
const FIELD_STATES = ['field-error', 'field-success', 'field-checking'];
const HINT_STATES = ['is-error', 'is-success', 'is-checking'];
function setFieldState(id, state) {
  $(id).classList.remove(...FIELD_STATES);
  if (state) $(id).classList.add(`field-${state}`);
}
function setHintState(id, hint) {
  if (!hint) return;
  const el = $(id);
  el.textContent = hint.text;
  el.classList.remove(...HINT_STATES);
  if (hint.kind) el.classList.add(`is-${hint.kind}`);
}
function setStatus(text, isError) {
  $('create-account-status').textContent = text;
  $('create-account-status').classList.toggle('is-error', !!isError);
}
function updateCreateAccountButton() {
  $('create-account-save-btn').disabled = !mayCreate(form);
}
function resetCreateAccountForm() {
  clearTimeout(checkTimer);
  form = createAccountState();
  for (const id of ['create-account-username', 'create-account-password']) setFieldState(id, null);
  setHintState('create-account-username-hint', { text: USERNAME_HINT, kind: null });
  setHintState('create-account-password-hint', { text: PASSWORD_HINT, kind: null });
  setStatus('', false);
  updateCreateAccountButton();
}
function validateUsername(forced) {
  const r = checkUsername($('create-account-username').value, forced);
  form.usernameOk = r.ok;
  if (!r.ok) setFieldState('create-account-username', r.state);
  setHintState('create-account-username-hint', r.hint);
  return r.ok;
}
function validatePassword(forced) {
  const r = checkPassword($('create-account-password').value, forced);
  form.passwordOk = r.ok;
  setFieldState('create-account-password', r.state);
  setHintState('create-account-password-hint', r.hint);
  return r.ok;
}
function onUsernameInput() {
  setStatus('', false);
  clearTimeout(checkTimer);
  form.available = null;
  setFieldState('create-account-username', null);
  if (validateUsername(false)) {
    checkTimer = setTimeout(() => {
      setFieldState('create-account-username', 'checking');
      setHintState('create-account-username-hint', { text: 'Checking availability…', kind: 'checking' });
      emit('admin-check-username', { username: $('create-account-username').value.trim() });
    }, USERNAME_CHECK_MS);
  }
  updateCreateAccountButton();
}
function onAvailability(payload) {
  const r = availabilityFor(payload, $('create-account-username').value);
  if (!r) return;
  form.available = r.available;
  setFieldState('create-account-username', r.state);
  setHintState('create-account-username-hint', r.hint);
  updateCreateAccountButton();
}
function openCreateAccount() {
  for (const id of ['create-account-username', 'create-account-password', 'create-account-email', 'create-account-age']) $(id).value = '';
  openWindow('create-account-modal');
  resetCreateAccountForm();
}
function createAccount() {
  const nameOk = validateUsername(true);
  const pwOk = validatePassword(true);
  if (!nameOk || form.available !== true || !pwOk) return;
  $('create-account-save-btn').disabled = true;
  emit('admin-create-account', createPayload({
    username: $('create-account-username').value, password: $('create-account-password').value,
    email: $('create-account-email').value, age: $('create-account-age').value,
  }));
}
function onAdminError(text) {
  if (typeof text !== 'string' || !text) return;
  showToast(text, 'error');
  if (!shown($('create-account-modal'))) return;
  const target = errorTarget(text);
  if (target === 'username') {
    clearTimeout(checkTimer);
    Object.assign(form, { usernameOk: false, available: null });
    setFieldState('create-account-username', 'error');
    setHintState('create-account-username-hint', { text, kind: 'error' });
  } else if (target === 'password') {
    form.passwordOk = false;
    setFieldState('create-account-password', 'error');
    setHintState('create-account-password-hint', { text, kind: 'error' });
  } else {
    setStatus(text, true);
  }
  updateCreateAccountButton();
}
function onAccountCreated() {
  showToast('Account created.', 'success');
  closeWindow('create-account-modal');
  for (const id of ['create-account-username', 'create-account-password', 'create-account-email', 'create-account-age']) $(id).value = '';
  resetCreateAccountForm();
}

const BUTTONS = {
  'view-bans-btn': () => {
    openWindow('bans-modal', 'bans-list');
    emit('get-bans');
  },
  'view-deleted-users-btn': () => {
    openWindow('deleted-users-modal', 'deleted-users-list');
    emit('get-deleted-users');
  },
  'close-bans-btn': () => closeWindow('bans-modal'),
  'close-deleted-users-btn': () => closeWindow('deleted-users-modal'),
  'whitelist-add-btn': addWhitelisted,
  'gatekeeper-add-btn': () => inviteGatekeeperUser($('gatekeeper-username-input').value),
  'copy-server-code-btn': () => copyServerCode().catch(() => {}),
  'generate-server-code-btn': () => emit('generate-server-code'),
  'clear-server-code-btn': () => clearServerCode().catch(() => {}),
  'open-create-account-btn': openCreateAccount,
  'close-create-account-btn': () => closeWindow('create-account-modal'),
  'create-account-save-btn': createAccount,
};

function onClick(e) {
  const t = e.target;
  if (!(t instanceof Element)) return;
  if (WINDOWS.includes(t.id)) {
    closeWindow(t.id);
    return;
  }
  const button = t.closest('button[id]');
  if (button && Object.hasOwn(BUTTONS, button.id)) {
    BUTTONS[button.id]();
    return;
  }
  const unbanBtn = t.closest('#bans-list .access-unban-btn');
  if (unbanBtn) unban(unbanBtn.dataset.userId);
  const remove = t.closest('.access-remove-btn');
  if (remove && (remove.dataset.remove === 'whitelist-remove' || remove.dataset.remove === 'gatekeeper-invite-remove')) {
    emit(remove.dataset.remove, { username: remove.dataset.name });
  }
}

function onKeydown(e) {
  const t = e.target;
  if (!(t instanceof HTMLInputElement) || e.isComposing) return;
  let handled = true;
  if (t.id === 'whitelist-username-input' && e.key === 'Enter') addWhitelisted();
  else if (t.id === 'gatekeeper-username-input' && e.key === 'Enter') inviteGatekeeperUser(t.value);
  // Escape closes the results here, not the settings window around them.
  else if (t.id === 'gatekeeper-username-input' && e.key === 'Escape' && results().style.display !== 'none') hideResults();
  else handled = false;
  if (handled) e.preventDefault();
}

function onInput(e) {
  const id = e.target instanceof Element ? e.target.id : '';
  if (id === 'gatekeeper-username-input') onGatekeeperInput();
  else if (id === 'create-account-username') onUsernameInput();
  else if (id === 'create-account-password') {
    setStatus('', false);
    validatePassword(false);
    updateCreateAccountButton();
  }
}

export function installAccess() {
  const on = (event, fn) => events.registerSocketHandler(event, fn, 'admin');
  on('ban-list', renderBanList);
  on('deleted-users-list', renderDeletedUsers);
  on('whitelist-list', renderWhitelist);
  on('gatekeeper-list', renderGatekeeperList);
  on('gatekeeper-user-search-results', renderGatekeeperSearchResults);
  on('admin-username-availability', onAvailability);
  on('account-created', onAccountCreated);
  on('admin-error', onAdminError);
  on('admin-success', (text) => {
    if (typeof text === 'string' && text) showToast(text, 'success');
  });
  document.addEventListener('click', onClick);
  document.addEventListener('keydown', onKeydown, true);
  document.addEventListener('input', onInput);
  // A press on a result that is not invited yet invites it; the field keeps its focus.
  document.addEventListener('mousedown', (e) => {
    const row = e.target instanceof Element ? e.target.closest('#gatekeeper-search-results .gk-result') : null;
    if (!row) return;
    e.preventDefault();
    if (!row.classList.contains('invited')) inviteGatekeeperUser(row.dataset.name);
  });
  document.addEventListener('focusout', (e) => {
    if (!(e.target instanceof Element) || e.target.id !== 'gatekeeper-username-input') return;
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideResults, SEARCH_HIDE_MS);
  });
  addPanelStep((user) => loadAccessLists(isAdmin(user)));
  seams.addHook('logoutTeardown', () => {
    for (const id of WINDOWS) if ($(id)) closeWindow(id);
  });
}

// The panel's load step: the lists only administrators load.
function loadAccessLists(admin) {
  if (!admin) return;
  emit('get-whitelist');
  emit('get-gatekeeper');
}
