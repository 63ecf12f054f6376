// The rooms directory's view: tabs, search, rows, the create dialog and the room context menu,
// all redrawn from the channel list on every change; one delegated listener per part.
import {
  appWindow, escapeHtml, getChannelList, getCurrentUser, findChannel, isPopout, mayCreateRooms, mediaAddress, openRoomWindow, popoutKind,
  safeHexColor, safeUrl, seams, showDialog, showToast,
} from '../core/index.js';
import {
  createPayload, isPrivateRoom, mayManageRoom, NOT_CONNECTED_TEXT, onlineCount, opensOnDoubleClick, ownerColourVars, renameTarget,
  REFRESH_DELAY_MS, roomCountText, roomInitial, roomName, roomsForTab, searchRooms, sortByCrown, TABS, unreadText, visibilityItem,
} from './directoryStore.js';

const byId = (id) => document.getElementById(id);
// current: the code of the row that Tab reaches (the one last focused), so a redraw keeps it.
const state = { tab: 'general', counts: {}, menuRoom: null, refreshTimer: null, current: null };

export function connectedSocket() {
  const socket = seams.call('getSocket');
  return socket && socket.connected ? socket : null;
}

export function setUserCounts(counts) {
  state.counts = counts;
}

// --- the list ----------------------------------------------------------------------------------

const PERSON_ICON_HTML = '<svg viewBox="0 0 24 24" aria-hidden="true"><circle cx="12" cy="8" r="3.5"/><path d="M5 20a7 7 0 0 1 14 0"/></svg>';
const ARROW_ICON_HTML = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M9 6l6 6-6 6"/></svg>';

function avatarHtml(room) {
  const src = safeUrl(mediaAddress(room.avatar));
  if (src) return `<span class="room-avatar"><img src="${escapeHtml(src)}" alt="" loading="lazy"></span>`;
  return `<span class="room-avatar room-avatar-initial">${escapeHtml(roomInitial(roomName(room)))}</span>`;
}

function crownHtml(room) {
  const colour = safeHexColor(room.owner_crown_color);
  const tier = typeof room.owner_crown_tier === 'string' ? room.owner_crown_tier : '';
  if (!colour || !tier || !seams.call('catalogItem', 'crown', tier)) return '';
  const name = String(seams.call('crownTierName', tier) || '');
  const badgeHtml = String(seams.call('crownBadgeHtml', tier, colour, 'crown-badge-img') || '');
  return `<span class="room-sub-tier-badge" data-cglow="${escapeHtml(colour)}" title="${escapeHtml(`${name} Crown`)}">${badgeHtml}</span>`;
}

function rowHtml(room) {
  const vars = ownerColourVars(room.owner_sub_color);
  const unread = unreadText(room);
  const topic = typeof room.topic === 'string' && room.topic ? room.topic : '';
  const badgesHtml = (unread ? `<span class="room-badge room-unread">${escapeHtml(unread)}</span>` : '')
    + (room.is_member === 1 || room.is_member === true ? '<span class="room-badge room-joined">✓ Joined</span>' : '')
    + `<span class="room-badge room-users">${PERSON_ICON_HTML}${escapeHtml(onlineCount(room, state.counts))}</span>`
    + crownHtml(room);
  return `<div class="room-list-item${vars ? ' room-sub-active' : ''}" data-code="${escapeHtml(room.code)}" role="option" tabindex="-1" aria-selected="false">`
    + avatarHtml(room)
    + `<span class="room-info"><span class="room-name${vars ? ' room-sub-name' : ''}">${escapeHtml(roomName(room))}</span>`
    + (topic ? `<span class="room-topic">${escapeHtml(topic)}</span>` : '')
    + `</span><span class="room-badges">${badgesHtml}</span><span class="room-join">${ARROW_ICON_HTML}</span></div>`;
}

const emptyListHtml = '<div class="empty-state room-empty"><span class="room-empty-icon" aria-hidden="true">🔍</span><p>No rooms found</p></div>';

function crownRank(tier) {
  const r = seams.call('crownTierRank', typeof tier === 'string' ? tier : null);
  return typeof r === 'number' ? r : null;
}

// The directory shows only in the rooms pop-out; every window counts the tab's rooms for its
// lobby (a main window's tab is always the first).
export function renderRoomList() {
  const user = getCurrentUser();
  const inTab = roomsForTab(getChannelList(), state.tab, user);
  seams.call('showLobbyRoomCount', inTab.length);
  const box = popoutKind === 'rooms' ? byId('home-room-items') : null;
  if (!box) return;
  const count = byId('home-room-count');
  if (count) count.textContent = roomCountText(inTab.length);
  const shown = sortByCrown(searchRooms(inTab, byId('home-room-search')?.value), crownRank);
  if (!shown.length) {
    box.innerHTML = emptyListHtml;
    return;
  }
  const hadFocus = box.contains(document.activeElement);
  const rowsHtml = shown.map(rowHtml).join('');
  box.innerHTML = rowsHtml;
  const rows = box.querySelectorAll('.room-list-item');
  shown.forEach((room, i) => {
    const vars = ownerColourVars(room.owner_sub_color);
    // css-checked: ownerColourVars takes the owner colour through safeHexColor
    if (vars) for (const [k, v] of Object.entries(vars)) rows[i].style.setProperty(k, v);
    const crown = rows[i].querySelector('.room-sub-tier-badge');
    // css-checked: the crown markup writes data-cglow from its own table
    if (crown) crown.style.setProperty('--cglow', crown.dataset.cglow);
  });
  const current = [...rows].find((r) => r.dataset.code === state.current) || rows[0];
  makeCurrent(current);
  if (hadFocus) current.focus({ preventScroll: true });
}

// One row at a time is the list's Tab stop (roving tabindex); the arrows move it.
function makeCurrent(row) {
  const box = row.parentElement;
  for (const r of box.querySelectorAll('.room-list-item')) {
    const on = r === row;
    r.tabIndex = on ? 0 : -1;
    r.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  state.current = row.dataset.code;
}

const ROW_KEYS = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };

function onListKey(e) {
  const row = e.target instanceof Element ? e.target.closest('.room-list-item') : null;
  if (!row) return;
  if (e.key === 'Enter') {
    e.preventDefault();
    openRow(findChannel(row.dataset.code));
    return;
  }
  const step = ROW_KEYS[e.key];
  if (step === undefined) return;
  e.preventDefault();
  const rows = [...row.parentElement.querySelectorAll('.room-list-item')];
  const at = Math.min(rows.length - 1, Math.max(0, rows.indexOf(row) + step));
  makeCurrent(rows[at]);
  rows[at].focus();
}

export function refreshChannelsSoon() {
  if (state.refreshTimer) clearTimeout(state.refreshTimer);
  state.refreshTimer = setTimeout(() => {
    state.refreshTimer = null;
    const socket = connectedSocket();
    if (!socket) return;
    socket.emit('get-channels');
    socket.emit('get-welcome-room-counts');
  }, REFRESH_DELAY_MS);
}

function selectTab(tab) {
  if (!TABS.includes(tab)) return;
  state.tab = tab;
  for (const el of document.querySelectorAll('#home-room-tabs .room-tab')) el.classList.toggle('active', el.dataset.category === tab);
  renderRoomList();
}

// A room opens (or is raised) in its own pop-out, never inside this window.
function openRow(room) {
  if (room && opensOnDoubleClick(room)) openRoomWindow(room).catch(() => {});
}

const rowRoom = (el) => {
  const row = el instanceof Element ? el.closest('.room-list-item') : null;
  return row ? { row, room: findChannel(row.dataset.code) } : null;
};

// --- create ------------------------------------------------------------------------------------

function selectedCategory() {
  return document.querySelector('#new-room-category-toggle .create-room-cat.selected')?.dataset.category || 'general';
}

function syncCreateButton() {
  const btn = byId('create-room-save-btn');
  const input = byId('new-room-name');
  if (btn && input) btn.disabled = !input.value.trim();
}

export function refreshCreateButtons() {
  const allowed = mayCreateRooms();
  for (const id of ['home-create-room', 'home-dm-btn']) {
    const el = byId(id);
    if (el) el.style.display = allowed ? '' : 'none';
  }
}

function openCreateDialog() {
  if (!connectedSocket()) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  const input = byId('new-room-name');
  if (input) input.value = '';
  for (const el of document.querySelectorAll('#new-room-category-toggle .create-room-cat')) el.classList.toggle('selected', el.dataset.category === 'general');
  syncCreateButton();
  refreshCreateButtons();
  const modal = byId('create-room-modal');
  if (modal) modal.style.display = 'flex';
  input?.focus();
}

function hideCreateDialog() {
  const modal = byId('create-room-modal');
  if (modal) modal.style.display = 'none';
}

function createRoom() {
  const payload = createPayload(byId('new-room-name')?.value, selectedCategory());
  if (!payload) return;
  const socket = connectedSocket();
  if (!socket) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  socket.emit('create-channel', payload);
  hideCreateDialog();
  refreshChannelsSoon();
}

// --- the context menu --------------------------------------------------------------------------

export function closeRoomMenu() {
  const menu = byId('home-room-ctx');
  if (menu) menu.style.display = 'none';
  state.menuRoom = null;
}

function openRoomMenu(e, room) {
  const menu = byId('home-room-ctx');
  if (!menu) return;
  state.menuRoom = room;
  const vis = visibilityItem(room);
  const item = byId('home-room-ctx-vis');
  if (item) {
    const icon = item.querySelector('.home-room-ctx-icon');
    const label = item.querySelector('.home-room-ctx-label');
    if (icon) icon.textContent = vis.icon;
    if (label) label.textContent = vis.label;
  }
  menu.style.left = `${e.clientX}px`;
  menu.style.top = `${e.clientY}px`;
  menu.style.display = 'block';
  requestAnimationFrame(() => {
    const r = menu.getBoundingClientRect();
    if (r.right > window.innerWidth) menu.style.left = `${Math.max(0, window.innerWidth - r.width - 8)}px`;
    if (r.bottom > window.innerHeight) menu.style.top = `${Math.max(0, e.clientY - r.height)}px`;
  });
}

async function menuAction(action, room) {
  closeRoomMenu();
  const socket = connectedSocket();
  if (!socket) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  const name = roomName(room);
  if (action === 'rename') {
    const answer = await showDialog({ title: 'Rename Room', text: `Enter a new name for "${name}":`, value: name, okLabel: 'Rename' });
    const target = renameTarget(answer, name);
    if (!target) return;
    socket.emit('rename-channel', { code: room.code, name: target });
  } else if (action === 'visibility') {
    socket.emit('toggle-channel-private', { code: room.code });
  } else if (action === 'delete') {
    const first = await showDialog({ title: 'Delete Room', text: `Delete "${name}"? This cannot be undone.`, okLabel: 'Delete', danger: true });
    if (first !== true) return;
    const second = await showDialog({
      title: 'Delete Room', text: `Are you sure? All messages in "${name}" will be permanently deleted.`, okLabel: 'Delete Forever', danger: true,
    });
    if (second !== true) return;
    socket.emit('delete-channel', { code: room.code });
  } else {
    return;
  }
  refreshChannelsSoon();
}

// --- wiring ------------------------------------------------------------------------------------

export function wireDirectory() {
  byId('home-room-tabs')?.addEventListener('click', (e) => {
    const tab = e.target instanceof Element ? e.target.closest('.room-tab') : null;
    if (tab) selectTab(tab.dataset.category);
  });
  byId('home-room-search')?.addEventListener('input', renderRoomList);
  const items = byId('home-room-items');
  items?.addEventListener('keydown', onListKey);
  items?.addEventListener('focusin', (e) => {
    const row = e.target instanceof Element ? e.target.closest('.room-list-item') : null;
    if (row) makeCurrent(row);
  });
  // From the search, the arrow down goes on into the list.
  byId('home-room-search')?.addEventListener('keydown', (e) => {
    const row = e.key === 'ArrowDown' ? items?.querySelector('.room-list-item[tabindex="0"]') : null;
    if (!row) return;
    e.preventDefault();
    row.focus();
  });
  items?.addEventListener('dblclick', (e) => {
    const hit = rowRoom(e.target);
    if (hit) openRow(hit.room);
  });
  document.addEventListener('contextmenu', (e) => {
    const menu = byId('home-room-ctx');
    const hit = items && e.target instanceof Element && items.contains(e.target) ? rowRoom(e.target) : null;
    if (!hit) {
      if (menu && !(e.target instanceof Element && menu.contains(e.target))) closeRoomMenu();
      return;
    }
    e.preventDefault();
    if (!hit.room || !mayManageRoom(hit.room, getCurrentUser())) {
      closeRoomMenu();
      return;
    }
    openRoomMenu(e, hit.room);
  });
  document.addEventListener('click', (e) => {
    const menu = byId('home-room-ctx');
    if (!menu || menu.style.display === 'none') return;
    const item = e.target instanceof Element ? e.target.closest('.home-room-ctx-item') : null;
    if (item && menu.contains(item) && state.menuRoom) {
      menuAction(item.dataset.action, state.menuRoom).catch((err) => console.error('[directory] menu action failed:', err));
    } else if (!(e.target instanceof Element && menu.contains(e.target))) {
      closeRoomMenu();
    }
  });

  byId('home-create-room')?.addEventListener('click', openCreateDialog);
  byId('home-dm-btn')?.addEventListener('click', () => seams.call('messageFriendByName'));
  byId('new-room-name')?.addEventListener('input', syncCreateButton);
  byId('new-room-name')?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !byId('create-room-save-btn')?.disabled) createRoom();
  });
  byId('new-room-category-toggle')?.addEventListener('click', (e) => {
    const opt = e.target instanceof Element ? e.target.closest('.create-room-cat') : null;
    if (!opt) return;
    for (const el of document.querySelectorAll('#new-room-category-toggle .create-room-cat')) el.classList.toggle('selected', el === opt);
  });
  byId('create-room-save-btn')?.addEventListener('click', createRoom);
  byId('close-create-room-modal-btn')?.addEventListener('click', hideCreateDialog);
  byId('create-room-modal')?.addEventListener('click', (e) => {
    if (e.target === e.currentTarget) hideCreateDialog();
  });

  byId('rooms-popout-min')?.addEventListener('click', () => appWindow?.minimize().catch(() => {}));
  byId('rooms-popout-close')?.addEventListener('click', () => {
    if (isPopout) appWindow?.close().catch(() => {});
  });
}

export function renderRoomsPopout() {
  if (appWindow) appWindow.setTitle('Available Rooms').catch(() => {});
  const view = byId('rooms-popout-view');
  if (view) view.style.display = 'flex';
  refreshCreateButtons();
  renderRoomList();
}

export { isPrivateRoom };
