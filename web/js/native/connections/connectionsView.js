// My Connections on the page: the modal (the whole window in its pop-out), its tabs, lists,
// counts and row actions.
import {
  LOCAL_KEYS, ROOM_Z_BASE, appWindow, escapeHtml, findChannel, getChannelList, getSocket, isPopout, openDmWindow, openExternal,
  openRoomWindow, popoutKind, resolveMediaUrl, safeUrl, seams, serverUrl, showDialog, showToast, storage,
} from '../core/index.js';
import {
  CONNECTIONS_TABS, countText, entriesOf, favoriteRooms, firstLetter, historyChannels, mayOpenFavorite, openReportCount,
  reportCategoryLabel, reportStatusLabel, statusClass, storedTab, timeAgoShort, unreadOf, userIdOf,
} from './connectionsStore.js';

export const NOT_CONNECTED_TEXT = 'Not connected to the server.';
const byId = (id) => document.getElementById(id);
const gone = new Set(); // codes of conversations the server deleted
let activeTab = '';

const connected = () => {
  const socket = getSocket();
  return socket && socket.connected ? socket : null;
};
const modal = () => byId('connections-modal');
export const isShown = () => {
  const m = modal();
  return !!m && m.style.display !== 'none';
};
const inOwnPopout = () => isPopout && popoutKind === 'connections';

export function connectionsActiveTab() {
  return isShown() ? activeTab : '';
}

export function setConnectionsCount(id, n) {
  const el = byId(id);
  if (!el) return;
  const value = Number(n) || 0;
  el.textContent = value > 0 ? countText(value) : '';
  el.style.display = value > 0 ? '' : 'none';
}

function showEmpty(id, on) {
  const el = byId(id);
  if (el) el.style.display = on ? 'flex' : 'none';
}

export function connectionsAvatarHtml(name, avatar) {
  const letter = `<span class="friend-avatar connections-avatar-letter">${escapeHtml(firstLetter(name))}</span>`;
  const src = safeUrl(resolveMediaUrl(avatar));
  if (!src) return letter;
  return `<img class="friend-avatar friend-avatar-img" src="${escapeHtml(src)}" alt="" loading="lazy">`
    + `<span class="friend-avatar connections-avatar-letter" style="display:none">${escapeHtml(firstLetter(name))}</span>`;
}

// A failing avatar hides itself and shows the letter after it (error does not bubble).
function wireAvatarFallback(list) {
  if (!list || list.dataset.avatarFallback) return;
  list.dataset.avatarFallback = '1';
  list.addEventListener('error', (e) => {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || !img.classList.contains('friend-avatar-img')) return;
    img.style.display = 'none';
    const letter = img.nextElementSibling;
    if (letter) letter.style.display = '';
  }, true);
}

const BIN_SVG = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13"/></svg>';
const HEART_SVG = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 21s-7.5-4.6-9.5-9.2C1.1 8.4 3.2 4.5 7 4.5c2.1 0 3.6 1.1 5 3 1.4-1.9 2.9-3 5-3 3.8 0 5.9 3.9 4.5 7.3C19.5 16.4 12 21 12 21z"/></svg>';

// --- history ---------------------------------------------------------------------------------

export function renderConnectionsHistory() {
  const list = byId('connections-history-list');
  if (!list) return;
  const rows = historyChannels(getChannelList(), gone);
  if (!rows.length) {
    list.replaceChildren();
    showEmpty('connections-history-empty', true);
    return;
  }
  showEmpty('connections-history-empty', false);
  const rowsHtml = rows.map((c) => {
    const t = c.dm_target;
    const name = seams.call('displayNameFor', t.id, t.display_name || t.displayName || t.username || '');
    const when = timeAgoShort(c.latestMessageAt);
    const unread = unreadOf(c);
    return `<div class="friend-item connections-row" data-code="${escapeHtml(c.code)}">${connectionsAvatarHtml(name, t.avatar)}`
      + `<div class="connections-row-main"><span class="connections-row-name">${escapeHtml(name)}</span>`
      + (when ? `<span class="connections-row-time">${escapeHtml(when)}</span>` : '')
      + '</div>'
      + (unread > 0 ? `<span class="friends-pending-badge">${escapeHtml(countText(unread))}</span>` : '')
      + `<button type="button" class="connections-delete-btn" title="Delete conversation" aria-label="Delete conversation">${BIN_SVG}</button></div>`;
  }).join('');
  list.innerHTML = rowsHtml;
}

async function deleteConversation(code) {
  if (!connected()) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  const yes = await showDialog({
    title: 'Delete DM', text: 'Delete this conversation? This cannot be undone.', okLabel: 'Delete', danger: true,
  });
  const socket = connected();
  if (yes && socket) socket.emit('delete-dm', { code });
}

export function conversationDeleted(payload) {
  const code = payload && typeof payload === 'object' ? payload.code : payload;
  if (code === undefined || code === null || code === '') return;
  gone.add(String(code));
  if (isShown() && activeTab === 'history') renderConnectionsHistory();
}

// --- blocked and ignored ---------------------------------------------------------------------

const KINDS = {
  blocked: { list: 'connections-blocked-list', empty: 'connections-blocked-empty', label: 'Unblock', event: 'unblock-user' },
  ignored: { list: 'connections-ignored-list', empty: 'connections-ignored-empty', label: 'Unignore', event: 'unignore-user' },
};

export function refreshBlockedCount() {
  const n = ['connections-blocked-list', 'connections-ignored-list']
    .reduce((sum, id) => sum + (byId(id)?.querySelectorAll('.connections-row').length || 0), 0);
  setConnectionsCount('connections-blocked-count', n);
}

export function renderBlockedOrIgnored(kind, entries) {
  const k = KINDS[kind];
  const list = k && byId(k.list);
  if (!list) return;
  const rows = (Array.isArray(entries) ? entries : []).filter((e) => e && typeof e === 'object' && userIdOf(e.user_id) !== null);
  if (!rows.length) {
    list.replaceChildren();
    showEmpty(k.empty, true);
    refreshBlockedCount();
    return;
  }
  showEmpty(k.empty, false);
  const rowsHtml = rows.map((e) => {
    const name = e.display_name || e.username || '';
    return `<div class="friend-item connections-row" data-uid="${escapeHtml(userIdOf(e.user_id))}">${connectionsAvatarHtml(name, e.avatar)}`
      + `<div class="connections-row-main"><span class="connections-row-name">${escapeHtml(name)}</span></div>`
      + `<button type="button" class="connections-remove-btn" data-kind="${kind}">${escapeHtml(k.label)}</button></div>`;
  }).join('');
  list.innerHTML = rowsHtml;
  refreshBlockedCount();
}

// The lists come back as "blocked-users-list" and "ignored-users-list" (drawn on arrival).
export function loadBlockedAndIgnored() {
  if (connected()) seams.call('reloadBlockedAndIgnored');
}

function removeBlockedRow(btn) {
  const row = btn.closest('.connections-row');
  const k = KINDS[btn.dataset.kind];
  const id = userIdOf(row && row.dataset.uid);
  if (!row || !k || id === null) return;
  const socket = getSocket();
  if (socket) socket.emit(k.event, { targetUserId: id });
  const list = row.parentElement;
  row.remove();
  if (list && !list.querySelector('.connections-row')) showEmpty(k.empty, true);
  refreshBlockedCount();
}

// --- favourites ------------------------------------------------------------------------------

export function renderConnectionsFavorites() {
  const list = byId('connections-favorites-list');
  const rooms = favoriteRooms(getChannelList());
  setConnectionsCount('connections-favorites-count', rooms.length);
  if (!list) return;
  if (!rooms.length) {
    list.replaceChildren();
    showEmpty('connections-favorites-empty', true);
    return;
  }
  showEmpty('connections-favorites-empty', false);
  const rowsHtml = favoriteRowsHtml(rooms);
  list.innerHTML = rowsHtml;
}

function favoriteRowsHtml(rooms) {
  return rooms.map((c) => {
    const online = Number(c.online_user_count) > 0 ? `<span class="connections-row-time">${escapeHtml(`${Number(c.online_user_count)} online`)}</span>` : '';
    return `<div class="friend-item connections-row" data-code="${escapeHtml(c.code)}">${connectionsAvatarHtml(c.name, c.avatar)}`
      + `<div class="connections-row-main"><span class="connections-row-name">${escapeHtml(c.name || '')}</span>${online}</div>`
      + `<button type="button" class="connections-unfav-btn" title="Remove from Favorites" aria-label="Remove from Favorites">${HEART_SVG}</button></div>`;
  }).join('');
}

export const HEART_POP_MS = 400;

// The header's star; turning on (not staying on, as when the server confirms) restarts its
// heart pop.
export function renderFavoriteButton(code, on) {
  const star = byId(`room-float-favorite-btn-${code}`);
  if (!star) return;
  const was = star.classList.contains('active');
  star.classList.toggle('active', !!on);
  if (!on || was) return;
  star.classList.remove('connections-heart-pop');
  void star.offsetWidth;
  star.classList.add('connections-heart-pop');
  clearTimeout(star.heartPopTimer);
  star.heartPopTimer = setTimeout(() => star.classList.remove('connections-heart-pop'), HEART_POP_MS);
}

export function toggleFavoriteRoom(code) {
  const channel = findChannel(code);
  const socket = getSocket();
  if (!channel || !socket) return;
  channel.isFavorite = !channel.isFavorite;
  socket.emit(channel.isFavorite ? 'favorite-room' : 'unfavorite-room', { channelId: channel.id });
  renderFavoriteButton(channel.code, channel.isFavorite);
  if (isShown() && activeTab === 'favorites') renderConnectionsFavorites();
  else setConnectionsCount('connections-favorites-count', favoriteRooms(getChannelList()).length);
}

export function setRoomFavorite(channelId, on) {
  const list = getChannelList();
  const channel = Array.isArray(list) ? list.find((c) => c && c.id !== undefined && String(c.id) === String(channelId)) : null;
  if (!channel) return;
  channel.isFavorite = !!on;
  renderFavoriteButton(channel.code, !!on);
  if (isShown() && activeTab === 'favorites') renderConnectionsFavorites();
  else setConnectionsCount('connections-favorites-count', favoriteRooms(getChannelList()).length);
}

// --- reports ---------------------------------------------------------------------------------

export function renderMyReports(reports) {
  const list = byId('connections-reports-list');
  const items = Array.isArray(reports) ? reports.filter((r) => r && typeof r === 'object') : [];
  setConnectionsCount('connections-reports-count', openReportCount(items));
  if (!list) return;
  if (!items.length) {
    list.replaceChildren();
    showEmpty('connections-reports-empty', true);
    return;
  }
  showEmpty('connections-reports-empty', false);
  const rowsHtml = items.map((r) => {
    const where = r.target_channel_name ? `<span class="my-report-where">${escapeHtml(`in #${r.target_channel_name}`)}</span>` : '';
    const when = timeAgoShort(r.created_at);
    const note = r.status !== 'open' && r.resolution_note ? `<div class="my-report-note">${escapeHtml(r.resolution_note)}</div>` : '';
    return '<div class="my-report-row"><div class="my-report-head">'
      + `<span class="my-report-status my-report-status-${escapeHtml(statusClass(r.status))}">${escapeHtml(reportStatusLabel(r.status))}</span>`
      + `<span class="my-report-category">${escapeHtml(reportCategoryLabel(r.category))}</span>${where}`
      + (when ? `<span class="my-report-time">${escapeHtml(when)}</span>` : '')
      + `</div><div class="my-report-reason">${escapeHtml(r.reason ?? '')}</div>${note}</div>`;
  }).join('');
  list.innerHTML = rowsHtml;
}

export function loadMyReports() {
  const socket = connected();
  if (!socket) return;
  socket.once('my-reports-list', (p) => renderMyReports(entriesOf(p, 'reports')));
  socket.emit('get-my-reports');
}

// --- tabs and the window ---------------------------------------------------------------------

const FILL = {
  history: () => renderConnectionsHistory(),
  blocked: () => loadBlockedAndIgnored(),
  favorites: () => renderConnectionsFavorites(),
  reports: () => loadMyReports(),
};

export function selectConnectionsTab(tab) {
  const name = String(tab ?? '');
  activeTab = name;
  for (const t of document.querySelectorAll('#connections-tabs .connections-tab')) {
    const on = t.dataset.tab === name;
    t.classList.toggle('active', on);
    t.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  for (const p of document.querySelectorAll('#connections-modal .connections-panel')) {
    p.style.display = p.dataset.panel === name ? '' : 'none';
  }
  storage.local.set(LOCAL_KEYS.connectionsTab, name);
  if (CONNECTIONS_TABS.includes(name)) FILL[name]();
}

export function openConnections(tab) {
  const m = modal();
  if (!m) return;
  m.style.display = 'flex';
  // Over the page's room frames.
  if (!inOwnPopout()) m.style.zIndex = String(Math.max(ROOM_Z_BASE, Number(seams.call('topRoomZ')) || 0) + 1);
  selectConnectionsTab(tab || storedTab(storage.local.get(LOCAL_KEYS.connectionsTab)));
}

export function renderConnectionsPopout() {
  if (appWindow) appWindow.setTitle('My Connections').catch(() => {});
  modal()?.classList.add('connections-in-popout');
  openConnections();
}

export function closeConnections() {
  if (inOwnPopout()) {
    if (appWindow) appWindow.close().catch(() => {});
    return;
  }
  const m = modal();
  if (m) m.style.display = 'none';
}

// The channel list changed: the shown tab follows it.
export function channelsChanged() {
  if (!isShown()) return;
  if (activeTab === 'history') renderConnectionsHistory();
  else if (activeTab === 'favorites') renderConnectionsFavorites();
}

export function resetConnections() {
  gone.clear();
  activeTab = '';
  const m = modal();
  if (m && !inOwnPopout()) m.style.display = 'none';
  for (const id of ['connections-history-list', 'connections-blocked-list', 'connections-ignored-list', 'connections-favorites-list', 'connections-reports-list']) {
    byId(id)?.replaceChildren();
  }
  for (const id of ['connections-blocked-count', 'connections-favorites-count', 'connections-reports-count']) setConnectionsCount(id, 0);
}

export function wireConnections() {
  const m = modal();
  if (!m) return;
  for (const id of ['connections-history-list', 'connections-blocked-list', 'connections-ignored-list', 'connections-favorites-list']) {
    wireAvatarFallback(byId(id));
  }
  byId('connections-modal-close')?.addEventListener('click', closeConnections);
  byId('connections-modal-min')?.addEventListener('click', () => {
    if (appWindow) appWindow.minimize().catch(() => {});
  });
  m.addEventListener('click', (e) => {
    if (e.target === m) closeConnections();
  });
  byId('connections-tabs')?.addEventListener('click', (e) => {
    const tab = e.target instanceof Element ? e.target.closest('.connections-tab') : null;
    if (tab) selectConnectionsTab(tab.dataset.tab);
  });
  byId('connections-history-list')?.addEventListener('click', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    const row = t && t.closest('.connections-row');
    if (!row) return;
    if (t.closest('.connections-delete-btn')) {
      deleteConversation(row.dataset.code).catch(() => {});
      return;
    }
    const channel = findChannel(row.dataset.code);
    if (channel) openDmWindow(channel);
  });
  for (const id of ['connections-blocked-list', 'connections-ignored-list']) {
    byId(id)?.addEventListener('click', (e) => {
      const btn = e.target instanceof Element ? e.target.closest('.connections-remove-btn') : null;
      if (btn) removeBlockedRow(btn);
    });
  }
  byId('connections-favorites-list')?.addEventListener('click', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    const row = t && t.closest('.connections-row');
    if (!row) return;
    if (t.closest('.connections-unfav-btn')) {
      toggleFavoriteRoom(row.dataset.code);
      return;
    }
    const channel = findChannel(row.dataset.code);
    if (channel && mayOpenFavorite(channel)) openRoomWindow(channel);
  });
  byId('connections-guidelines-btn')?.addEventListener('click', () => openExternal(`${serverUrl}/guidelines`));
}
