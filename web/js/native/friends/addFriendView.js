// The add-friend view (pop-out kind addfriend): the user search and its result buttons.
import {
  appWindow, escapeHtml, isPopout, resolveMediaUrl, safeUrl, seams, userNameColor,
} from '../core/index.js';
import { createSearchTracker, displayNameOf, SEARCH_MIN_CHARS, userIdOf } from './friendsStore.js';
import { connectedSocket, NOT_CONNECTED_TEXT } from './friendsView.js';

export const SEARCH_DELAY_MS = 300;
export const FOCUS_DELAY_MS = 30;
export const HINT_TEXT = 'Type at least 2 characters to search for a username.';

const BUTTONS = {
  accepted: { label: 'Friends', cls: 'friends', disabled: true },
  pending_sent: { label: 'Cancel Request', cls: 'cancel', action: 'cancel' },
  pending_received: { label: 'Accept Request', cls: 'accept', action: 'accept' },
  none: { label: 'Add', cls: 'add', action: 'add' },
};
// What a click sends, and the state the button shows after it.
const AFTER = { add: 'pending_sent', cancel: 'none', accept: 'accepted' };

const byId = (id) => document.getElementById(id);
const tracker = createSearchTracker();
let typingTimer = null;

function setEmpty(icon, textValue) {
  const empty = byId('add-friend-empty');
  if (!empty) return;
  empty.style.display = textValue === null ? 'none' : '';
  const iconEl = byId('add-friend-empty-icon');
  if (iconEl) iconEl.textContent = icon || '';
  const t = byId('add-friend-empty-text');
  if (t) t.textContent = textValue || '';
}

function clearResults() {
  byId('add-friend-results-list')?.replaceChildren();
}

function resultButtonHtml(state) {
  const b = BUTTONS[state] || BUTTONS.none;
  return `<button type="button" class="add-friend-btn add-friend-btn-${b.cls}"${b.action ? ` data-add-action="${b.action}"` : ''}${b.disabled ? ' disabled' : ''}>${escapeHtml(b.label)}</button>`;
}

function resultRowHtml(user, state) {
  const name = displayNameOf(user);
  const first = Array.from(name)[0];
  return `<div class="add-friend-row" data-uid="${escapeHtml(user.id)}">`
    + `<span class="friend-avatar"><span class="friend-avatar-fallback">${escapeHtml(first ? first.toUpperCase() : '?')}</span></span>`
    + `<span class="add-friend-name">${escapeHtml(name)}</span>`
    + `<span class="add-friend-action">${resultButtonHtml(state)}</span></div>`;
}

export function renderUserSearchResults(store, users) {
  const list = byId('add-friend-results-list');
  if (!list) return;
  const rows = Array.isArray(users) ? users.filter((u) => u && typeof u === 'object' && userIdOf(u.id) !== null) : [];
  if (!rows.length) {
    list.replaceChildren();
    setEmpty('🙈', 'No users found.');
    return;
  }
  setEmpty('', null);
  const rowsHtml = rows.map((u) => resultRowHtml(u, store.friendState(u.id))).join('');
  list.innerHTML = rowsHtml;
  for (const row of list.querySelectorAll('.add-friend-row')) {
    const user = rows.find((u) => String(userIdOf(u.id)) === row.dataset.uid);
    const fallback = row.querySelector('.friend-avatar-fallback');
    if (fallback) fallback.style.background = userNameColor(user);
    const src = safeUrl(resolveMediaUrl(user && user.avatar));
    if (!src) continue;
    const img = document.createElement('img');
    img.className = 'friend-avatar-img';
    img.alt = '';
    img.addEventListener('error', () => img.remove(), { once: true });
    img.src = safeUrl(src);
    row.querySelector('.friend-avatar').prepend(img);
  }
}

export function searchUsers(textValue) {
  const q = String(textValue ?? '').trim();
  if (q.length < SEARCH_MIN_CHARS) {
    tracker.skip();
    clearResults();
    setEmpty('🔎', HINT_TEXT);
    return;
  }
  const socket = connectedSocket();
  if (!socket) {
    tracker.skip();
    clearResults();
    setEmpty('⚠️', NOT_CONNECTED_TEXT);
    return;
  }
  tracker.begin(q);
  clearResults();
  setEmpty('⏳', 'Searching…');
  socket.emit('search-users', { query: q });
}

// A reply from the server: drawn only when it answers the newest search.
export function onSearchResults(store, payload) {
  if (!tracker.accept(payload)) return;
  renderUserSearchResults(store, payload && typeof payload === 'object' ? payload.users : null);
}

export function renderAddFriendPopout() {
  if (appWindow) appWindow.setTitle('Add Friend').catch(() => {});
  const view = byId('add-friend-modal');
  if (!view) return;
  view.style.display = 'flex';
  const input = byId('add-friend-search-input');
  if (input) input.value = '';
  clearResults();
  setEmpty('🔎', HINT_TEXT);
  setTimeout(() => input?.focus(), FOCUS_DELAY_MS);
}

export function closeAddFriend() {
  if (isPopout) {
    if (appWindow) appWindow.close().catch(() => {});
    return;
  }
  const view = byId('add-friend-modal');
  if (view) view.style.display = 'none';
}

export function wireAddFriend() {
  const input = byId('add-friend-search-input');
  input?.addEventListener('input', () => {
    if (typingTimer) clearTimeout(typingTimer);
    typingTimer = setTimeout(() => {
      typingTimer = null;
      searchUsers(input.value);
    }, SEARCH_DELAY_MS);
  });
  byId('add-friend-modal-close')?.addEventListener('click', closeAddFriend);
  byId('add-friend-modal-min')?.addEventListener('click', () => {
    if (appWindow) appWindow.minimize().catch(() => {});
  });
  byId('add-friend-modal')?.addEventListener('click', (e) => {
    if (e.target === e.currentTarget) closeAddFriend();
  });
  byId('add-friend-results-list')?.addEventListener('click', (e) => {
    const btn = e.target instanceof Element ? e.target.closest('[data-add-action]') : null;
    if (!btn || btn.disabled) return;
    const row = btn.closest('.add-friend-row');
    const id = userIdOf(row && row.dataset.uid);
    // A connection object is enough: Socket.IO sends it once connected again.
    const socket = seams.call('getSocket');
    if (!socket || id === null) return;
    const action = btn.dataset.addAction;
    if (action === 'add') socket.emit('send-friend-request', { targetUserId: id });
    else if (action === 'cancel') socket.emit('cancel-friend-request', { targetUserId: id });
    else if (action === 'accept') socket.emit('friend-request-action', { requesterId: id, action: 'accept' });
    else return;
    const holder = btn.parentElement;
    if (holder) holder.innerHTML = resultButtonHtml(AFTER[action]);
  });
}
