// The lobby header, greeting, reports badge and buttons. The friends lists, rooms directory
// and wallet chip are drawn by their own features into the mount points of the markup.
import {
  events, hideNoticeLine, isPopout, nameEffectClass, openAddFriendPopout, openAuditLogsPopout,
  openConnectionsPopout, openEditProfilePopout, openLeaderboardPopout, openMembersPopout,
  openRoomsPopout, openSubscriptionsPopout, resolveMediaUrl, safeUrl, seams, userNameColor,
} from '../core/index.js';
import {
  isAdmin, isDeveloper, mayCreateRooms, mayViewAllMembers, mayViewReports,
} from './permissions.js';
import { renderMyStatus } from './status.js';
import { displayNameOf, me, saveMe } from './user.js';

export const GREETING_INTERVAL_MS = 60000;
let greetingTimer = null;

const byId = (id) => document.getElementById(id);

function show(el, on, display = '') {
  if (el) el.style.display = on ? display : 'none';
}

export function greetingFor(hour) {
  if (hour >= 5 && hour <= 11) return 'Good Morning';
  if (hour >= 12 && hour <= 16) return 'Good Afternoon';
  if (hour >= 17 && hour <= 20) return 'Good Evening';
  return 'Good Night';
}

export function renderGreeting() {
  if (!me()) return;
  const el = byId('home-greeting');
  if (el) el.textContent = greetingFor(new Date().getHours());
}

export function restartGreetingTimer() {
  if (greetingTimer) clearInterval(greetingTimer);
  greetingTimer = setInterval(renderGreeting, GREETING_INTERVAL_MS);
}

function renderAvatar(user, name) {
  const box = byId('home-avatar');
  if (!box) return;
  box.replaceChildren();
  const src = resolveMediaUrl(user.avatar);
  if (src && /^https?:\/\//i.test(src)) {
    const img = document.createElement('img');
    img.className = 'home-avatar-img';
    img.alt = '';
    img.draggable = false;
    // The pressed element itself must carry the region for the header to move the window.
    img.setAttribute('data-drag-region', '');
    img.addEventListener('error', () => img.remove(), { once: true });
    img.src = safeUrl(src);
    box.appendChild(img);
    return;
  }
  const first = Array.from(name)[0];
  box.textContent = first ? first.toUpperCase() : '?';
}

export function renderHomeUser(user) {
  if (!user || typeof user !== 'object') return;
  const name = displayNameOf(user);
  const nameEl = byId('home-username');
  if (nameEl) {
    nameEl.textContent = name || '—';
    nameEl.title = name;
    nameEl.className = `home-username${nameEffectClass(user)}`;
    nameEl.style.color = userNameColor(user);
  }
  show(byId('home-admin-badge'), isAdmin(user));
  renderAvatar(user, name);
  show(byId('home-members-btn'), mayViewAllMembers(user));
  show(byId('home-admin-links'), isAdmin(user) || isDeveloper(user), 'grid');
  const reports = mayViewReports(user);
  show(byId('home-reports-wrap'), reports);
  if (!reports) renderReportsBadge(0);
}

// A whole number of open reports; anything else reads as 0, never below 0.
export function readReportCount(count) {
  const n = typeof count === 'number' ? count : typeof count === 'string' && count.trim() !== '' ? Number(count) : NaN;
  if (!Number.isFinite(n)) return 0;
  return Math.max(0, Math.floor(n));
}

export function renderReportsBadge(count) {
  const n = readReportCount(count);
  const badge = byId('home-reports-badge');
  if (badge) {
    badge.textContent = n > 99 ? '99+' : n > 0 ? String(n) : '';
    show(badge, n > 0);
  }
  const btn = byId('home-reports-btn');
  if (btn) btn.title = n > 0 ? `Reports — ${n} open` : 'Reports';
}

export function refreshLobbyCreateButtons() {
  const allowed = mayCreateRooms();
  show(byId('home-create-room'), allowed);
  show(byId('home-dm-btn'), allowed);
}

// Asks the server for the open reports again (after the user's roles changed).
export function requestReportsCount() {
  const socket = seams.call('getSocket');
  if (socket && socket.connected) socket.emit('get-reports-count');
}

function onReportsCount(payload) {
  if (!payload || typeof payload !== 'object') return;
  const u = me();
  if (u && typeof payload.allowed === 'boolean') {
    u.canViewReports = payload.allowed;
    saveMe();
    renderHomeUser(u);
  }
  renderReportsBadge(payload.allowed === false ? 0 : payload.count);
}

// Everything the lobby shows of the user; run on entry, session information and session sync.
export function renderLobby(user) {
  if (isPopout || !user) return;
  // The lobby has its notification center; a line left from the card would only repeat it.
  hideNoticeLine();
  renderHomeUser(user);
  renderMyStatus();
  renderGreeting();
  restartGreetingTimer();
  refreshLobbyCreateButtons();
}

const BUTTONS = {
  'home-edit-profile-btn': () => openEditProfilePopout(),
  'home-open-rooms-btn': () => openRoomsPopout(),
  'home-open-connections-btn': () => openConnectionsPopout(),
  'home-open-addfriend-btn': () => openAddFriendPopout(),
  'home-members-btn': () => openMembersPopout(),
  'home-leaderboard-btn': () => openLeaderboardPopout(),
  'home-link-subscriptions': () => openSubscriptionsPopout(),
  'home-link-logs': () => openAuditLogsPopout(),
  'home-reports-btn': () => {
    if (mayViewReports()) seams.call('openReportsPage');
  },
};

function wireButtons() {
  for (const [id, action] of Object.entries(BUTTONS)) {
    const el = byId(id);
    if (!el) continue;
    el.addEventListener('click', () => {
      try {
        const result = action();
        if (result && typeof result.catch === 'function') result.catch(() => {});
      } catch (err) {
        console.error(`[lobby] ${id} failed:`, err);
      }
    });
  }
}

// --- footer counters --------------------------------------------------------------------------

// From the server's answers only: a counter with no answer yet shows nothing. The friends
// feature draws the friend counters; the rooms counter is the directory's count of the rooms it
// lists first (its General tab), so the lobby and the directory agree.
const counts = { rooms: null, listed: false };

export const roomsWord = (n) => (n === 1 ? 'room' : 'rooms');

function renderCounter(id, value) {
  const num = byId(id);
  if (!num) return;
  num.textContent = value === null ? '' : String(value);
  const chip = num.closest('.home-stat-chip');
  if (chip) chip.style.display = value === null ? 'none' : '';
}

export function renderLobbyCounters() {
  renderCounter('home-stat-rooms', counts.rooms);
  const word = byId('home-stat-rooms-word');
  if (word && counts.rooms !== null) word.textContent = roomsWord(counts.rooms);
}

// The directory's count, each time it counts; shown once a channel list has come.
function showLobbyRoomCount(n) {
  if (!counts.listed || !Number.isFinite(n)) return;
  counts.rooms = n;
  renderLobbyCounters();
}

function resetCounters() {
  counts.rooms = null;
  counts.listed = false;
  renderLobbyCounters();
}

// --- connection words ------------------------------------------------------------------------

export const CONNECTION_LOST_TEXT = 'Connection lost';

// The lost state in words next to the header's dot, until the next connect.
function renderConnectionWords(lost) {
  const label = byId('home-conn-label');
  if (label) label.textContent = lost ? CONNECTION_LOST_TEXT : '';
  byId('home-conn')?.classList.toggle('is-lost', !!lost);
}

export function installLobby() {
  seams.addHook('lobbyRenderers', renderLobby);
  seams.addHook('connectionLost', () => renderConnectionWords(true));
  seams.addHook('connected', () => renderConnectionWords(false));
  seams.addHook('logoutTeardown', () => {
    renderConnectionWords(false);
    resetCounters();
  });
  // The directory counts right after this hook, on the same list.
  seams.addHook('channelsChanged', () => {
    counts.listed = true;
  });
  seams.provide('showLobbyRoomCount', showLobbyRoomCount);
  seams.addHook('bootWiring', wireButtons);
  events.registerSocketHandler('reports-count', onReportsCount, 'lobby');
}
