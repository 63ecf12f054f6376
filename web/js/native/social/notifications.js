// The notification center: the dropdown under the lobby's bell. It lists the server's
// notifications and every notice this window files itself (showToast ends here), newest first,
// at most 100, and counts what is unread on the bell. Each window keeps its own list.
import { escapeHtml, events, getChannelList, isPopout, LOCAL_KEYS, ownValue, seams, storage } from '../core/index.js';

export const NOTIFICATION_LIMIT = 100;
const FETCH_PAYLOAD = { limit: 50, includeRead: true };
const DROPDOWN_WIDTH = 340;

export let notificationList = [];
export let unreadNotificationCount = 0;
export let notificationFilter = 'all';
let localCounter = 0;
let notificationDropdown = null;
// Entries that came without an id of their own: shown and counted, never reported back.
const withoutServerId = new WeakSet();

const LOCAL_TITLES = { success: 'Success', error: 'Error', warning: 'Warning', info: 'Notice' };

const ICON_PATHS = {
  bubble: '<path d="M4 5h16v10H9l-5 4z"/>',
  at: '<circle cx="12" cy="12" r="3.5"/><path d="M15.5 12v1.5a2.5 2.5 0 0 0 5 0V12a8.5 8.5 0 1 0-3.3 6.7"/>',
  card: '<rect x="3" y="6" width="18" height="12" rx="2"/><path d="M3 10h18M7 15h4"/>',
  mic: '<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21"/>',
  micOff: '<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M4 4l16 16"/>',
  info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 7.5v.5"/>',
  envelope: '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6.5 12 13l8.5-6.5"/>',
  personPlus: '<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20a6.5 6.5 0 0 1 13 0M19 8v6M16 11h6"/>',
  bell: '<path d="M6 16V11a6 6 0 0 1 12 0v5l2 2H4z"/><path d="M10 20a2 2 0 0 0 4 0"/>',
  cross: '<path d="M6 6l12 12M18 6 6 18"/>',
};

const TYPE_LOOK = {
  dm: ['nc-icon-dm', 'bubble'],
  mention: ['nc-icon-mention', 'at'],
  transaction: ['nc-icon-transaction', 'card'],
  voice_join: ['nc-icon-voice', 'mic'],
  voice_leave: ['nc-icon-system', 'micOff'],
  system: ['nc-icon-system', 'info'],
  channel_invite: ['nc-icon-invite', 'envelope'],
  friend_request: ['nc-icon-friend', 'personPlus'],
};

const SOUND_EVENT = { dm: 'msg', mention: 'mention', voice_join: 'join', voice_leave: 'leave', voice_activity: 'join' };

const EMPTY_TEXT = { all: 'No notifications yet', unread: 'No unread notifications', transactions: 'No wallet notifications' };

function iconHtml(name) {
  return `<svg viewBox="0 0 24 24" aria-hidden="true">${ICON_PATHS[name] || ICON_PATHS.bell}</svg>`;
}

function socketIfConnected() {
  const socket = seams.call('getSocket');
  return socket && socket.connected ? socket : null;
}

function send(event, payload) {
  const socket = socketIfConnected();
  if (!socket) return;
  if (payload === undefined) socket.emit(event);
  else socket.emit(event, payload);
}

export function isDmNotification(item) {
  return !!item && typeof item === 'object' && item.type === 'dm';
}

function isUnread(entry) {
  return entry.readAt === null || entry.readAt === undefined || entry.readAt === '';
}

function isServerEntry(entry) {
  return !entry.local && !withoutServerId.has(entry);
}

function text(value) {
  if (typeof value === 'string') return value;
  return typeof value === 'number' || typeof value === 'boolean' ? String(value) : '';
}

// A server item as the center keeps it: missing or odd fields get defaults, never a throw.
function normalise(item) {
  const hasId = (typeof item.id === 'number' && Number.isFinite(item.id)) || (typeof item.id === 'string' && item.id !== '');
  const entry = {
    id: hasId ? item.id : `item-${++localCounter}`,
    type: typeof item.type === 'string' && item.type ? item.type : 'system',
    title: text(item.title) || 'Notification',
    message: text(item.message),
    createdAt: typeof item.createdAt === 'string' ? item.createdAt : '',
    readAt: typeof item.readAt === 'string' && item.readAt ? item.readAt : null,
    local: false,
    data: item.data && typeof item.data === 'object' && !Array.isArray(item.data) ? item.data : {},
  };
  if (!hasId) withoutServerId.add(entry);
  return entry;
}

function findEntry(id) {
  return notificationList.find((e) => e.id === id || String(e.id) === String(id)) || null;
}

function countUnread(list) {
  return list.reduce((n, e) => n + (isUnread(e) ? 1 : 0), 0);
}

function badgeText(n) {
  return n > 99 ? '99+' : String(n);
}

function isOpen() {
  return !!notificationDropdown && notificationDropdown.classList.contains('is-open');
}

// "Just now", "5m ago", "3h ago", "2d ago", and the local date from seven days on.
export function notificationAge(createdAt, now = Date.now()) {
  if (!createdAt) return '';
  const at = new Date(createdAt);
  const t = at.getTime();
  if (!Number.isFinite(t)) return '';
  const minutes = Math.floor((now - t) / 60000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return at.toLocaleDateString();
}

// --- adding ---------------------------------------------------------------------------------

function putFirst(entry) {
  notificationList.unshift(entry);
  if (notificationList.length > NOTIFICATION_LIMIT) notificationList.length = NOTIFICATION_LIMIT;
  if (isUnread(entry)) unreadNotificationCount += 1;
}

export function addNotification(item) {
  if (!item || typeof item !== 'object' || Array.isArray(item)) return;
  if (storage.local.get(LOCAL_KEYS.notifyEnabled) === 'false' || isDmNotification(item)) return;
  const entry = normalise(item);
  putFirst(entry);
  const volumeKey = entry.type === 'mention' ? LOCAL_KEYS.mentionVolume : LOCAL_KEYS.notifyVolume;
  seams.call('playNotifySound', ownValue(SOUND_EVENT, entry.type) || 'msg', volumeKey);
  renderNotificationBadge();
  renderUnreadTabCount();
  if (isOpen()) renderNotificationList();
}

export function addNotificationsBulk(items) {
  if (!Array.isArray(items)) return;
  for (const item of items) addNotification(item);
}

// What showToast files: a local, unread entry titled by its kind. Ignores the master switch
// and plays no sound.
export function pushLocalNotice(message, kind = 'error') {
  localCounter += 1;
  const entry = {
    id: `local-${localCounter}`,
    type: 'system',
    title: ownValue(LOCAL_TITLES, kind) || 'Notice',
    message: text(message),
    createdAt: new Date().toISOString(),
    readAt: null,
    local: true,
  };
  putFirst(entry);
  renderNotificationBadge();
  renderUnreadTabCount();
  if (isOpen()) renderNotificationList();
}

function timeOf(entry) {
  const t = Date.parse(entry.createdAt);
  return Number.isFinite(t) ? t : -Infinity;
}

// Both lists newest first; the result keeps each list's own order.
function mergeNewestFirst(a, b) {
  const out = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (j >= b.length || (i < a.length && timeOf(a[i]) >= timeOf(b[j]))) out.push(a[i++]);
    else out.push(b[j++]);
  }
  return out;
}

// The list as the server sent it (connect and opening): dm entries left out, count recounted.
// This window's own notices are not the server's to drop: they stay, in time order.
export function replaceNotifications(items, { rerender = true } = {}) {
  if (!Array.isArray(items)) return;
  const fromServer = items
    .filter((item) => item && typeof item === 'object' && !Array.isArray(item) && !isDmNotification(item))
    .slice(0, NOTIFICATION_LIMIT)
    .map(normalise);
  const locals = notificationList.filter((e) => e.local);
  notificationList = mergeNewestFirst(fromServer, locals).slice(0, NOTIFICATION_LIMIT);
  unreadNotificationCount = countUnread(notificationList);
  renderNotificationBadge();
  if (rerender || isOpen()) renderNotificationList();
  else renderUnreadTabCount();
}

// Asks the server for the list; the answer replaces it. Without an answer nothing changes.
export function fetchNotifications({ rerender = false } = {}) {
  const socket = socketIfConnected();
  if (!socket) return;
  socket.emit('get-notifications', { ...FETCH_PAYLOAD }, (answer) => {
    if (!answer || typeof answer !== 'object' || !Array.isArray(answer.notifications)) return;
    replaceNotifications(answer.notifications, { rerender });
    if (isOpen()) placeDropdown();
  });
}

// --- reading, clearing, dismissing ---------------------------------------------------------

export function markNotificationRead(id) {
  const entry = findEntry(id);
  if (!entry || !isUnread(entry)) return;
  entry.readAt = new Date().toISOString();
  unreadNotificationCount = Math.max(0, unreadNotificationCount - 1);
  renderNotificationBadge();
  renderUnreadTabCount();
  if (isOpen()) renderNotificationList();
  if (isServerEntry(entry)) send('mark-notification-read', { id: entry.id });
}

function markAllLocally() {
  const now = new Date().toISOString();
  for (const entry of notificationList) if (isUnread(entry)) entry.readAt = now;
  unreadNotificationCount = 0;
  renderNotificationBadge();
  renderNotificationList();
}

// The user's "Mark all read": applied here and told to the server.
export function markAllNotificationsRead() {
  markAllLocally();
  send('mark-all-notifications-read');
}

// The server announced that everything was read or cleared (it tells every window of the
// user). Applied here only: answering it would bounce between two open windows for ever.
export function applyServerClear() {
  markAllLocally();
}

export function clearAllNotifications() {
  notificationList = [];
  unreadNotificationCount = 0;
  renderNotificationBadge();
  renderNotificationList();
  send('clear-all-notifications');
}

// Sign-out: nothing of this account, its own notices included, stays for the next one.
export function resetNotificationCenter() {
  notificationList = [];
  unreadNotificationCount = 0;
  closeNotificationDropdown();
  if (notificationDropdown) selectTab('all');
  else notificationFilter = 'all';
  renderNotificationBadge();
  renderNotificationList();
  renderUnreadTabCount();
}

// Only the signed-in lobby of the main window shows the bell and its list.
export function noticeCenterShown() {
  if (isPopout) return false;
  const home = document.getElementById('home-screen');
  return !!home && getComputedStyle(home).display !== 'none';
}

export function deleteNotification(id) {
  const entry = findEntry(id);
  if (!entry) return;
  notificationList = notificationList.filter((e) => e !== entry);
  if (isUnread(entry)) {
    unreadNotificationCount = Math.max(0, unreadNotificationCount - 1);
    renderNotificationBadge();
  }
  renderNotificationList();
  if (isServerEntry(entry)) send('delete-notification', { id: entry.id });
}

// --- rendering ------------------------------------------------------------------------------

export function renderNotificationBadge() {
  const badge = document.getElementById('home-notif-badge');
  if (!badge) return;
  const n = unreadNotificationCount;
  badge.textContent = n > 0 ? badgeText(n) : '';
  badge.style.display = n > 0 ? '' : 'none';
}

export function renderUnreadTabCount() {
  if (!notificationDropdown) return;
  const tab = notificationDropdown.querySelector('.nc-tab[data-filter="unread"]');
  if (!tab) return;
  tab.querySelectorAll('.nc-tab-count').forEach((el) => el.remove());
  const unread = countUnread(notificationList);
  if (unread > 0) {
    const count = document.createElement('span');
    count.className = 'nc-tab-count';
    count.textContent = badgeText(unread);
    tab.appendChild(count);
  }
}

function emptyNoteHtml(textValue, extraClass) {
  return `<div class="nc-empty${extraClass}">${iconHtml('bell')}<span>${escapeHtml(textValue)}</span></div>`;
}

function itemHtml(entry, now) {
  const [iconClass, icon] = ownValue(TYPE_LOOK, entry.type) || ['nc-icon-default', 'bell'];
  const state = isUnread(entry) ? 'unread' : 'read';
  const dotHtml = state === 'unread' ? '<span class="nc-unread-dot"></span>' : '';
  return `<div class="nc-item ${state}" data-id="${escapeHtml(entry.id)}" data-type="${escapeHtml(entry.type)}">`
    + `<div class="nc-item-icon ${iconClass}">${iconHtml(icon)}</div>`
    + '<div class="nc-item-body">'
    + `<div class="nc-item-title">${escapeHtml(entry.title)}</div>`
    + `<div class="nc-item-msg">${escapeHtml(entry.message)}</div>`
    + `<div class="nc-item-time">${escapeHtml(notificationAge(entry.createdAt, now))}</div>`
    + '</div>'
    + `<div class="nc-item-aside">${dotHtml}<button type="button" class="nc-dismiss" title="Dismiss" aria-label="Dismiss">${iconHtml('cross')}</button></div>`
    + '</div>';
}

export function renderNotificationList() {
  if (!notificationDropdown) return;
  const list = notificationDropdown.querySelector('#notification-list');
  if (!list) return;
  renderUnreadTabCount();
  let listHtml;
  if (notificationList.length === 0) {
    listHtml = emptyNoteHtml(EMPTY_TEXT.all, '');
  } else {
    const now = Date.now();
    listHtml = notificationList.map((entry) => itemHtml(entry, now)).join('');
  }
  list.innerHTML = listHtml;
  applyNotificationFilter(notificationFilter);
}

function entryVisible(entry, filter) {
  if (filter === 'unread') return isUnread(entry);
  if (filter === 'transactions') return entry.type === 'transaction';
  return true;
}

export function applyNotificationFilter(filter) {
  notificationFilter = filter === 'unread' || filter === 'transactions' ? filter : 'all';
  if (!notificationDropdown) return;
  const list = notificationDropdown.querySelector('#notification-list');
  if (!list) return;
  let shown = 0;
  const items = list.querySelectorAll('.nc-item');
  items.forEach((el) => {
    const entry = findEntry(el.getAttribute('data-id'));
    const visible = !!entry && entryVisible(entry, notificationFilter);
    el.style.display = visible ? '' : 'none';
    if (visible) shown += 1;
  });
  list.querySelectorAll('.nc-filter-empty').forEach((el) => el.remove());
  if (items.length > 0 && shown === 0) {
    list.insertAdjacentHTML('beforeend', emptyNoteHtml(EMPTY_TEXT[notificationFilter], ' nc-filter-empty'));
  }
}

function selectTab(filter) {
  notificationDropdown.querySelectorAll('.nc-tab').forEach((tab) => {
    tab.classList.toggle('active', tab.getAttribute('data-filter') === filter);
  });
  applyNotificationFilter(filter);
}

function dropdownHtml() {
  return '<div class="nc-panel">'
    + '<div class="nc-header">'
    + `<span class="nc-header-icon">${iconHtml('bell')}</span><span class="nc-header-title">Notifications</span>`
    + `<button type="button" id="notification-center-close" class="nc-close" title="Close" aria-label="Close">${iconHtml('cross')}</button>`
    + '</div>'
    + '<div class="nc-tabs" role="tablist">'
    + '<button type="button" class="nc-tab active" data-filter="all">All</button>'
    + '<button type="button" class="nc-tab" data-filter="unread">Unread</button>'
    + '<button type="button" class="nc-tab" data-filter="transactions">Wallet</button>'
    + '</div>'
    + '<div id="notification-list" class="nc-list"></div>'
    + '<div class="nc-footer">'
    + '<button type="button" id="mark-all-read-btn" class="nc-foot-btn nc-mark-all">Mark all read</button>'
    + '<button type="button" id="clear-all-btn" class="nc-foot-btn nc-clear-all">Clear all</button>'
    + '</div>'
    + '</div>';
}

function buildDropdown() {
  if (notificationDropdown) return notificationDropdown;
  const el = document.createElement('div');
  el.id = 'notification-center-modal';
  el.className = 'notif-dropdown';
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-label', 'Notifications');
  const panelHtml = dropdownHtml();
  el.innerHTML = panelHtml;
  document.body.appendChild(el);
  notificationDropdown = el;

  el.querySelector('#notification-center-close').addEventListener('click', closeNotificationDropdown);
  el.querySelector('#mark-all-read-btn').addEventListener('click', markAllNotificationsRead);
  el.querySelector('#clear-all-btn').addEventListener('click', clearAllNotifications);
  el.querySelectorAll('.nc-tab').forEach((tab) => {
    tab.addEventListener('click', () => selectTab(tab.getAttribute('data-filter')));
  });
  el.querySelector('#notification-list').addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    const row = target && target.closest('.nc-item');
    if (!row) return;
    const id = row.getAttribute('data-id');
    if (target.closest('.nc-dismiss')) {
      e.stopPropagation();
      deleteNotification(id);
      return;
    }
    const entry = findEntry(id);
    if (entry) openNotification(entry);
  });
  return el;
}

function placeDropdown() {
  if (!notificationDropdown) return;
  const bell = document.getElementById('home-notif-btn');
  const width = notificationDropdown.offsetWidth || DROPDOWN_WIDTH;
  const viewport = window.innerWidth;
  let left = 8;
  let top = 8;
  let caret = 20;
  if (bell) {
    const r = bell.getBoundingClientRect();
    left = Math.min(Math.max(r.left, 8), viewport - width - 8);
    left = Math.max(left, 8);
    top = r.bottom + 10;
    caret = r.left + r.width / 2 - left;
  }
  notificationDropdown.style.left = `${Math.round(left)}px`;
  notificationDropdown.style.top = `${Math.round(top)}px`;
  notificationDropdown.style.setProperty('--notif-caret-x', `${Math.round(caret)}px`);
}

export function openNotificationCenter() {
  buildDropdown();
  placeDropdown();
  notificationDropdown.classList.add('is-open');
  renderNotificationList();
  fetchNotifications({ rerender: true });
}

export function closeNotificationDropdown() {
  if (notificationDropdown) notificationDropdown.classList.remove('is-open');
}

export function toggleNotificationCenter() {
  buildDropdown();
  if (isOpen()) closeNotificationDropdown();
  else openNotificationCenter();
}

// Routes only inside the client: a report, the user's own report, or a known room.
export function openNotification(entry) {
  markNotificationRead(entry.id);
  const data = entry.data && typeof entry.data === 'object' ? entry.data : {};
  if (data.reportId !== undefined && data.reportId !== null && data.reportId !== '') {
    seams.call('openReportsPage', data.reportId);
  } else if (data.myReportId !== undefined && data.myReportId !== null && data.myReportId !== '') {
    seams.call('openConnectionsTab', 'reports');
  } else if (data.channelId !== undefined && data.channelId !== null && data.channelId !== '') {
    const list = getChannelList();
    const channel = Array.isArray(list)
      ? list.find((c) => c && !c.is_dm && c.id !== undefined && String(c.id) === String(data.channelId))
      : null;
    if (channel) seams.call('openRoom', channel);
  }
  closeNotificationDropdown();
}

// --- wiring ---------------------------------------------------------------------------------

function wireDocument() {
  document.addEventListener('mousedown', (e) => {
    if (!isOpen()) return;
    const target = e.target instanceof Node ? e.target : null;
    const bell = document.getElementById('home-notif-btn');
    if (target && (notificationDropdown.contains(target) || (bell && bell.contains(target)))) return;
    closeNotificationDropdown();
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && isOpen()) closeNotificationDropdown();
  });
  window.addEventListener('resize', () => {
    if (isOpen()) placeDropdown();
  });
  document.addEventListener('click', (e) => {
    const bell = e.target instanceof Element ? e.target.closest('#home-notif-btn') : null;
    if (bell) toggleNotificationCenter();
  });
}

const OWNER = 'notification-center';

export function installNotificationCenter() {
  seams.provide('pushLocalNotice', pushLocalNotice);
  seams.provide('noticeCenterShown', noticeCenterShown);
  seams.addHook('logoutTeardown', resetNotificationCenter);
  events.registerSocketHandler('notification:new', (item) => addNotification(item), OWNER);
  events.registerSocketHandler('notification:bulk', (items) => addNotificationsBulk(items), OWNER);
  events.registerSocketHandler('notification:read', (payload) => {
    if (payload && typeof payload === 'object' && payload.id !== undefined && payload.id !== null) {
      markNotificationRead(payload.id);
    }
  }, OWNER);
  events.registerSocketHandler('notification:clear', () => applyServerClear(), OWNER);
  events.registerSocketHandler('notification:count', () => {
    unreadNotificationCount = countUnread(notificationList);
    renderNotificationBadge();
  }, OWNER);
  seams.addHook('bootWiring', wireDocument);
}
