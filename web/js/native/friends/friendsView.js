// The lobby's friends panel: the Friends and Requests tabs, the rows and the lobby's friend
// counters, drawn whole from the store after each event; one delegated listener for the rows.
import {
  escapeHtml, getChannelList, getCurrentUser, LOCAL_KEYS, nameEffectClass, resolveMediaUrl, safeUrl, seams, showDialog,
  showToast, storage, userNameColor,
} from '../core/index.js';
import {
  displayNameOf, dmUnreadFor, friendCountText, statusOf, statusTextOf, TABS, unreadBadgeText,
} from './friendsStore.js';

export const NOT_CONNECTED_TEXT = 'Not connected to the server.';

const byId = (id) => document.getElementById(id);
const show = (el, on) => {
  if (el) el.style.display = on ? '' : 'none';
};

export function connectedSocket() {
  const socket = seams.call('getSocket');
  return socket && socket.connected ? socket : null;
}

// Puts the panel's markup into the lobby's mount once.
export function mountPanel() {
  const mount = byId('home-friends-mount');
  const template = byId('friends-panel-template');
  if (!mount || !template || byId('friends-list-section')) return;
  mount.appendChild(template.content.cloneNode(true));
}

// --- tabs --------------------------------------------------------------------------------------

function storedTab() {
  const t = storage.local.get(LOCAL_KEYS.friendsTab);
  return TABS.includes(t) ? t : 'friends';
}

export function showTab(tab) {
  const friends = tab !== 'requests';
  byId('friends-tab-friends')?.classList.toggle('active', friends);
  byId('friends-tab-requests')?.classList.toggle('active', !friends);
  show(byId('friends-list-section'), friends);
  show(byId('friends-requests-section'), !friends);
}

export function initFriendsTabs() {
  showTab(storedTab());
  for (const tab of TABS) {
    byId(`friends-tab-${tab}`)?.addEventListener('click', () => {
      storage.local.set(LOCAL_KEYS.friendsTab, tab);
      showTab(tab);
    });
  }
}

// --- rows --------------------------------------------------------------------------------------

function labelHtml(textValue, dim) {
  return `<div class="friends-label${dim ? ' friends-label-dim' : ''}">${escapeHtml(textValue)}</div>`;
}

function avatarHtml(name, dotState) {
  const first = Array.from(name)[0];
  const dotHtml = dotState ? `<span class="friend-dot ${escapeHtml(dotState)}"></span>` : '';
  return `<span class="friend-avatar"><span class="friend-avatar-fallback">${escapeHtml(first ? first.toUpperCase() : '?')}</span>${dotHtml}</span>`;
}

function buttonHtml(action, label, title) {
  return `<button type="button" class="friend-btn friend-btn-${escapeHtml(action)}" data-friend-action="${escapeHtml(action)}" title="${escapeHtml(title)}" aria-label="${escapeHtml(title)}">${escapeHtml(label)}</button>`;
}

function nameHtml(entry, name) {
  return `<span class="friend-name${escapeHtml(nameEffectClass(entry))}">${escapeHtml(name)}</span>`;
}

function friendRowHtml(store, entry) {
  const state = store.rowState(entry);
  const name = displayNameOf(entry);
  const custom = state !== 'offline' ? statusTextOf(entry) : '';
  const unread = unreadBadgeText(dmUnreadFor(getChannelList(), entry.friend_id));
  return `<div class="friend-item ${escapeHtml(state)}" data-uid="${escapeHtml(entry.friend_id)}">`
    + avatarHtml(name, state)
    + `<span class="friend-text">${nameHtml(entry, name)}`
    + (custom ? `<span class="friend-status-text">${escapeHtml(custom)}</span>` : '')
    + '</span>'
    + (unread ? `<span class="friend-unread">${escapeHtml(unread)}</span>` : '')
    + `<span class="friend-actions">${buttonHtml('message', '💬', 'Message')}${buttonHtml('remove', '✕', 'Remove friend')}</span>`
    + '</div>';
}

function selfRowHtml(user) {
  const name = user.displayName || user.display_name || user.username || '?';
  const status = statusOf({ userStatus: user.status });
  const custom = typeof user.statusText === 'string' ? user.statusText : '';
  return `<div class="friend-item friend-self ${escapeHtml(status)}" title="You" data-self="1">`
    + avatarHtml(name, status)
    + `<span class="friend-text">${nameHtml(user, name)}`
    + (custom ? `<span class="friend-status-text">${escapeHtml(custom)}</span>` : '')
    + '</span><span class="friend-tag">You</span></div>';
}

function requestRowHtml(entry, incoming) {
  const name = displayNameOf(entry);
  const buttonsHtml = incoming
    ? buttonHtml('accept', '✓', 'Accept') + buttonHtml('decline', '✕', 'Decline')
    : `<span class="friend-tag">Sent</span>${buttonHtml('cancel', '✕', 'Cancel request')}`;
  return `<div class="friend-item ${incoming ? 'friend-pending' : 'friend-pending-sent'}" data-uid="${escapeHtml(entry.friend_id)}">`
    + avatarHtml(name, '')
    + `<span class="friend-text">${nameHtml(entry, name)}</span>`
    + `<span class="friend-actions">${buttonsHtml}</span></div>`;
}

// Images, colours and their fallbacks go on after the markup, from checked values only.
function decorateRows(container, lookup) {
  for (const row of container.querySelectorAll('.friend-item')) {
    const entry = lookup(row);
    if (!entry) continue;
    const color = userNameColor(entry);
    const nameEl = row.querySelector('.friend-name');
    if (nameEl) nameEl.style.color = color;
    const box = row.querySelector('.friend-avatar');
    const fallback = row.querySelector('.friend-avatar-fallback');
    if (fallback) fallback.style.background = userNameColor(entry);
    const src = safeUrl(resolveMediaUrl(entry.avatar));
    if (!box || !src) continue;
    const img = document.createElement('img');
    img.className = 'friend-avatar-img';
    img.alt = '';
    img.draggable = false;
    img.addEventListener('error', () => img.remove(), { once: true });
    img.src = safeUrl(src);
    box.insertBefore(img, box.firstChild);
  }
}

function setCounter(id, value, chip) {
  const el = byId(id);
  if (!el) return;
  el.textContent = value === null ? '' : String(value);
  const holder = chip ? byId(chip) : el.closest('.home-stat-chip');
  if (holder) holder.style.display = value === null ? 'none' : '';
}

export function renderCounters(store, listReceived) {
  const sec = store.sections();
  setCounter('home-stat-online', listReceived ? sec.online.length : null);
  const count = byId('home-friend-count');
  if (count) count.textContent = listReceived ? friendCountText(sec.accepted.length) : '';
  setCounter('home-stat-requests', listReceived && sec.incoming.length > 0 ? sec.incoming.length : null, 'home-stat-requests-chip');
}

export function renderPanel(store) {
  const online = byId('friends-list-online');
  const offline = byId('friends-list-offline');
  const requests = byId('friends-requests-list');
  if (!online || !offline || !requests) return;
  const sec = store.sections();
  const me = getCurrentUser();
  const lookup = (row) => (row.dataset.self ? me : store.find(Number(row.dataset.uid)));

  const onlineRowsHtml = sec.online.map((f) => friendRowHtml(store, f)).join('');
  const ownRowHtml = me ? selfRowHtml(me) : '';
  online.innerHTML = labelHtml(`Online — ${sec.online.length + 1}`, false) + ownRowHtml + onlineRowsHtml;
  decorateRows(online, lookup);
  if (sec.offline.length) {
    const offlineRowsHtml = sec.offline.map((f) => friendRowHtml(store, f)).join('');
    offline.innerHTML = labelHtml(`Offline — ${sec.offline.length}`, true) + offlineRowsHtml;
    decorateRows(offline, lookup);
    show(offline, true);
  } else {
    offline.replaceChildren();
    show(offline, false);
  }
  show(byId('friends-empty'), sec.accepted.length === 0);

  const incomingHtml = sec.incoming.map((f) => requestRowHtml(f, true)).join('');
  const outgoingHtml = sec.outgoing.map((f) => requestRowHtml(f, false)).join('');
  const incomingLabelHtml = sec.incoming.length ? labelHtml(`Incoming — ${sec.incoming.length}`, false) : '';
  const outgoingLabelHtml = sec.outgoing.length ? labelHtml(`Outgoing — ${sec.outgoing.length}`, true) : '';
  requests.innerHTML = incomingLabelHtml + incomingHtml + outgoingLabelHtml + outgoingHtml;
  decorateRows(requests, lookup);
  show(byId('friends-requests-empty'), sec.incoming.length + sec.outgoing.length === 0);
  const badge = byId('friends-pending-badge');
  if (badge) {
    badge.textContent = sec.incoming.length ? String(sec.incoming.length) : '';
    show(badge, sec.incoming.length > 0);
  }
}

// Signed out: nothing of the last user stays on the page.
export function clearPanel() {
  for (const id of ['friends-list-online', 'friends-list-offline', 'friends-requests-list']) byId(id)?.replaceChildren();
  show(byId('friends-pending-badge'), false);
}

// --- clicks ------------------------------------------------------------------------------------

export function wirePanelClicks(store, { render, startDmWith }) {
  const entryOf = (el) => {
    const row = el.closest('.friend-item');
    return row && !row.dataset.self ? store.find(Number(row.dataset.uid)) : null;
  };
  // A right-click on a friend is a right-click on that person: the user menu.
  document.addEventListener('contextmenu', (e) => {
    const row = e.target instanceof Element ? e.target.closest('#home-friends-mount .friend-item') : null;
    const entry = row ? entryOf(row) : null;
    if (!entry) return;
    e.preventDefault();
    seams.call('openUserContextMenu', e, entry.friend_id, null, { name: displayNameOf(entry) });
  });
  document.addEventListener('click', (e) => {
    const btn = e.target instanceof Element ? e.target.closest('#home-friends-mount [data-friend-action]') : null;
    if (!btn) return;
    const entry = entryOf(btn);
    if (!entry) return;
    const action = btn.dataset.friendAction;
    if (action === 'message') {
      startDmWith(entry.friend_id);
      return;
    }
    const socket = connectedSocket();
    if (!socket) {
      showToast(NOT_CONNECTED_TEXT, 'warning');
      return;
    }
    const id = entry.friend_id;
    if (action === 'accept') {
      socket.emit('friend-request-action', { requesterId: id, action: 'accept' });
    } else if (action === 'decline') {
      socket.emit('friend-request-action', { requesterId: id, action: 'decline' });
      store.remove(id);
      render();
    } else if (action === 'cancel') {
      socket.emit('cancel-friend-request', { targetUserId: id });
      store.remove(id);
      render();
    } else if (action === 'remove') {
      const name = displayNameOf(entry, 'this person');
      showDialog({ title: 'Remove Friend', text: `Remove ${name} from your friends list?`, okLabel: 'Remove', danger: true }).then((ok) => {
        const now = connectedSocket();
        if (ok === true && now) now.emit('remove-friend', { friendId: id });
      });
    }
  });
  document.addEventListener('dblclick', (e) => {
    const row = e.target instanceof Element ? e.target.closest('#friends-list-section .friend-item') : null;
    if (!row || row.dataset.self || e.target.closest('button')) return;
    const entry = entryOf(row);
    if (entry) startDmWith(entry.friend_id);
  });
}
