// The members list: the window, stats and filters, rows with their rooms part and actions,
// and the live room membership while it is on screen.
import {
  appWindow, escapeHtml, getCurrentUser, hasPermission, isPopout, requestWithAck, resolveMediaUrl, safeHexColor, safeUrl,
  seams, showToast,
} from '../core/index.js';
import {
  channelsText, countText, FILTERS, filterMembers as filterList, isNewMember, memberStats, normalizeMembers, roomsToggleText,
  rowActions,
} from './membersStore.js';

export const NOT_CONNECTED_TEXT = 'Not connected to the server.';
export const RELOAD_AFTER_MS = 500;
const SKELETON_ROWS = 7;
// Seams an action needs: without them its button is not drawn.
const ACTION_SEAMS = { dm: 'startDmWith', nickname: 'promptLocalNickname', role: 'openRoleAssignment' };
const ACTION_ICONS = {
  dm: '💬', username: '🪪', coins: '🪙', password: '🔑', nickname: '🏷️', role: '🎖️', 'add-channel': '➕', 'remove-channel': '➖',
  ban: '⛔', unban: '✅', delete: '🗑️',
};

export const state = {
  members: [],
  perms: {},
  allChannels: [],
  total: 0,
  watchedOnce: false,
  loads: 0,
};

const byId = (id) => document.getElementById(id);
export const connectedSocket = () => {
  const s = seams.call('getSocket');
  return s && s.connected ? s : null;
};
export const findMember = (id) => state.members.find((m) => m.id === Number(id)) || null;
export const listShown = () => {
  const el = byId('all-members-modal');
  return !!el && el.style.display !== 'none';
};

const shownName = (m) => seams.call('displayNameFor', m.id, m.displayName || m.username) || m.username || 'User';
const nicknameOf = (id) => {
  const n = seams.call('localNickname', id);
  return typeof n === 'string' ? n : '';
};
const joinedText = (m) => {
  const t = Date.parse(m.createdAt);
  return Number.isFinite(t) ? new Date(t).toLocaleDateString() : '';
};

export function memberColor(m) {
  return safeHexColor(m.subColor) || (m.isAdmin ? '#e74c3c' : safeHexColor(m.roles[0] && m.roles[0].color)) || null;
}

// --- rows --------------------------------------------------------------------------------------

function avatarHtml(m, name) {
  const shape = escapeHtml(seams.call('avatarShapeClass', m.avatarShape) || 'avatar-circle');
  const first = Array.from(name)[0];
  const initial = `<span class="aml-avatar-fallback">${escapeHtml(first ? first.toUpperCase() : '?')}</span>`;
  const src = m.avatar ? safeUrl(resolveMediaUrl(m.avatar)) : null;
  const img = src ? `<img class="aml-avatar-img" alt="" src="${escapeHtml(src)}">` : '';
  return `<span class="aml-avatar ${shape}">${img || initial}<span class="aml-dot${m.online && !m.banned ? ' on' : ''}"></span></span>`;
}

const chipHtml = (text, color, cls) => {
  const c = safeHexColor(color) || '#888';
  return `<span class="${escapeHtml(cls)}" style="--chip:${c}">${escapeHtml(text)}</span>`;
};

export function roomsPartHtml(m, expanded = false) {
  if (!m.currentRooms || !m.currentRooms.length) return '';
  const chips = m.currentRooms.map((r) => `<span class="aml-room-chip">${escapeHtml(r.name)}</span>`).join('');
  return `<button type="button" class="aml-rooms-toggle" aria-expanded="${expanded ? 'true' : 'false'}">📍 ${escapeHtml(roomsToggleText(m.currentRooms.length))} ▾</button>`
    + `<div class="aml-rooms-list"${expanded ? '' : ' hidden'}>${chips}</div>`;
}

function actionsHtml(m, ctx) {
  return rowActions(m, ctx).filter((a) => !ACTION_SEAMS[a.action] || seams.isProvided(ACTION_SEAMS[a.action]))
    .map((a) => {
      const extra = a.action === 'coins' ? ` data-balance="${escapeHtml(Number(m.qzBalance) || 0)}"` : '';
      return `<button type="button" class="aml-act aml-act-${escapeHtml(a.action)}" data-aml-action="${escapeHtml(a.action)}" title="${escapeHtml(a.title)}" aria-label="${escapeHtml(a.title)}"${extra}>${escapeHtml(ACTION_ICONS[a.action] || '•')}</button>`;
    }).join('');
}

function rowHtml(m, i, ctx, now) {
  const name = shownName(m);
  const color = memberColor(m);
  const accent = color ? `--acc:${color};--ring-color:${color};` : '';
  const badges = (m.isAdmin ? '<span class="aml-badge aml-badge-admin">Admin</span>' : '')
    + (m.banned ? '<span class="aml-badge aml-badge-banned">Banned</span>' : '')
    + (isNewMember(m, now) ? '<span class="aml-badge aml-badge-new">New</span>' : '');
  const sub = m.subLabel ? chipHtml(`⭐ ${m.subLabel}`, color, 'aml-sub-chip') : '';
  const nick = nicknameOf(m.id) ? `<span class="aml-real-name">(${escapeHtml(m.displayName)})</span>` : '';
  const at = m.username && m.username !== m.displayName ? `<span class="aml-username">@${escapeHtml(m.username)}</span>` : '';
  const roles = m.isAdmin ? '' : m.roles.map((r) => chipHtml(r.name, r.color, 'aml-role-chip')).join('');
  const channels = m.channels > 0 ? `<span class="aml-channels">${escapeHtml(channelsText(m.channels))}</span>` : '';
  const balance = state.perms.isAdmin && typeof m.qzBalance === 'number'
    ? `<span class="aml-balance" title="Spendable QZ balance">🪙 ${escapeHtml(m.qzBalance.toLocaleString())} QZ</span>` : '';
  const address = m.ip ? `<span class="aml-ip" title="Public IP (LAN MAC when resolvable)">🌐 ${escapeHtml(m.ip)}${m.mac ? ` · ${escapeHtml(m.mac)}` : ''}</span>` : '';
  const country = m.country
    ? `<span class="aml-flag" title="${escapeHtml(m.country.name + (m.country.city ? ` – ${m.country.city}` : ''))}">${escapeHtml(m.country.flag || '🌐')}</span>` : '';
  const status = m.statusText ? `<div class="aml-status">💬 ${escapeHtml(m.statusText)}</div>` : '';
  const cls = m.banned ? 'aml-row--banned' : m.online ? 'aml-row--online' : 'aml-row--offline';
  return `<div class="aml-member-row ${cls}" data-uid="${escapeHtml(m.id)}" style="--i:${escapeHtml(i)};${accent}">`
    + avatarHtml(m, name)
    + '<div class="aml-main">'
    + `<div class="aml-name-line"><span class="aml-name">${escapeHtml(name)}</span>${nick}${at}${badges}${sub}</div>`
    + `<div class="aml-meta">${roles}${channels}</div>`
    + `<div class="aml-meta2"><span class="aml-joined">Joined ${escapeHtml(joinedText(m))}</span>${balance}${address}${country}</div>`
    + `<div class="aml-rooms">${roomsPartHtml(m)}</div>${status}</div>`
    + `<div class="aml-actions">${actionsHtml(m, ctx)}</div></div>`;
}

function rowContext() {
  const me = getCurrentUser() || {};
  return {
    perms: state.perms, selfId: me.id ?? null, callerLevel: Number(me.effectiveLevel) || 0,
    mayChangeLoginName: hasPermission('change_login_username'),
  };
}

export function renderMemberRows(list) {
  const el = byId('all-members-list');
  if (!el) return;
  if (!list.length) {
    el.innerHTML = '<div class="aml-empty"><div class="aml-empty-icon">🔭</div><div class="aml-empty-title">No members found</div><div class="aml-empty-text">Try another search or filter.</div></div>';
    return;
  }
  const ctx = rowContext();
  const now = Date.now();
  const rowsHtml = list.map((m, i) => rowHtml(m, i, ctx, now)).join('');
  el.innerHTML = rowsHtml;
}

const skeletonHtml = () => Array.from({ length: SKELETON_ROWS }, () => '<div class="aml-skeleton"></div>').join('');

// --- filters -----------------------------------------------------------------------------------

const currentFilter = () => {
  const v = byId('all-members-filter')?.value;
  return FILTERS.includes(v) ? v : 'all';
};

function renderStats() {
  const s = memberStats(state.members);
  for (const key of ['online', 'offline', 'new', 'banned']) {
    const el = byId(`aml-stat-${key}`);
    if (el) el.textContent = s[key].toLocaleString();
  }
}

function markFilter(filter) {
  for (const p of document.querySelectorAll('#all-members-filter-pills .aml-pill')) p.classList.toggle('active', p.dataset.filter === filter);
  for (const p of document.querySelectorAll('#all-members-stats .aml-stat')) p.classList.toggle('active', p.dataset.filter === filter);
}

export function filterMembers() {
  const filter = currentFilter();
  const list = filterList(state.members, { filter, search: byId('all-members-search')?.value || '', nicknameOf, joinedText });
  const count = byId('all-members-count');
  if (count) count.textContent = countText(list.length, state.total);
  markFilter(filter);
  renderMemberRows(list);
}

function reset() {
  const search = byId('all-members-search');
  if (search) search.value = '';
  const select = byId('all-members-filter');
  if (select) select.value = 'all';
  markFilter('all');
  const count = byId('all-members-count');
  if (count) count.textContent = '';
  for (const key of ['online', 'offline', 'new', 'banned']) {
    const el = byId(`aml-stat-${key}`);
    if (el) el.textContent = '0';
  }
  const list = byId('all-members-list');
  if (list) list.innerHTML = skeletonHtml();
}

export async function openAllMembers() {
  if (!connectedSocket()) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  const modal = byId('all-members-modal');
  if (!modal) return;
  reset();
  if (isPopout) modal.classList.add('popout-modal-frame');
  modal.style.display = 'flex';
  const load = ++state.loads;
  const answer = await requestWithAck('get-all-members', {});
  if (load !== state.loads) return;
  if (!answer || answer.error || answer.success === false || !Array.isArray(answer.members)) {
    const list = byId('all-members-list');
    const text = answer && typeof answer.error === 'string' && answer.error ? answer.error : 'Failed to load members.';
    if (list) list.innerHTML = `<div class="aml-error"><span class="aml-error-icon">⚠️</span> ${escapeHtml(text)}</div>`;
    return;
  }
  state.members = normalizeMembers(answer.members);
  state.perms = answer.callerPerms && typeof answer.callerPerms === 'object' ? answer.callerPerms : {};
  state.allChannels = Array.isArray(answer.allChannels) ? answer.allChannels : [];
  state.total = Number.isFinite(Number(answer.total)) && answer.total !== null ? Number(answer.total) : state.members.length;
  const count = byId('all-members-count');
  if (count) count.textContent = `(${state.total.toLocaleString()})`;
  renderStats();
  renderMemberRows(state.members);
  watchMemberRooms();
}

export function reloadSoon(ms = RELOAD_AFTER_MS) {
  setTimeout(() => {
    if (listShown()) openAllMembers();
  }, ms);
}

// --- live rooms --------------------------------------------------------------------------------

export function onMemberRoomsChanged(payload) {
  if (!state.watchedOnce) return;
  if (!listShown()) {
    connectedSocket()?.emit('unwatch-member-rooms');
    return;
  }
  const m = payload && typeof payload === 'object' ? findMember(payload.userId) : null;
  if (!m || !Array.isArray(payload.rooms)) return;
  m.currentRooms = payload.rooms.filter((r) => r && typeof r === 'object');
  const part = document.querySelector(`#all-members-list .aml-member-row[data-uid="${m.id}"] .aml-rooms`);
  if (!part) return;
  const expanded = part.querySelector('.aml-rooms-toggle')?.getAttribute('aria-expanded') === 'true';
  part.innerHTML = roomsPartHtml(m, expanded);
}

export function watchMemberRooms() {
  state.watchedOnce = true;
  connectedSocket()?.emit('watch-member-rooms');
}

export function unwatchMemberRooms() {
  if (state.watchedOnce) connectedSocket()?.emit('unwatch-member-rooms');
}

export function closeAllMembers() {
  unwatchMemberRooms();
  if (isPopout) {
    if (appWindow) appWindow.close().catch(() => {});
    return;
  }
  const modal = byId('all-members-modal');
  if (modal) modal.style.display = 'none';
}

// --- wiring ------------------------------------------------------------------------------------

export function wireList(onAction) {
  const modal = byId('all-members-modal');
  if (!modal) return;
  byId('close-all-members-btn')?.addEventListener('click', closeAllMembers);
  byId('close-all-members-x-btn')?.addEventListener('click', closeAllMembers);
  byId('all-members-min-btn')?.addEventListener('click', () => {
    if (appWindow && typeof appWindow.minimize === 'function') appWindow.minimize().catch(() => {});
  });
  modal.addEventListener('click', (e) => {
    if (e.target !== modal) return;
    unwatchMemberRooms();
    modal.style.display = 'none';
  });
  byId('all-members-search')?.addEventListener('input', filterMembers);
  byId('all-members-filter')?.addEventListener('change', filterMembers);
  byId('all-members-filter-pills')?.addEventListener('click', (e) => {
    const pill = e.target.closest('.aml-pill');
    if (!pill) return;
    const select = byId('all-members-filter');
    markFilter(pill.dataset.filter);
    if (select) {
      select.value = pill.dataset.filter;
      select.dispatchEvent(new Event('change'));
    }
  });
  byId('all-members-stats')?.addEventListener('click', (e) => {
    const stat = e.target.closest('.aml-stat');
    if (!stat) return;
    const target = currentFilter() === stat.dataset.filter ? 'all' : stat.dataset.filter;
    document.querySelector(`#all-members-filter-pills .aml-pill[data-filter="${target}"]`)?.click();
  });
  const list = byId('all-members-list');
  list?.addEventListener('error', (e) => {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || !img.classList.contains('aml-avatar-img')) return;
    const row = img.closest('.aml-member-row');
    const m = row ? findMember(row.dataset.uid) : null;
    const first = Array.from(m ? shownName(m) : '?')[0] || '?';
    const box = document.createElement('span');
    box.className = 'aml-avatar-fallback';
    box.textContent = first.toUpperCase();
    img.replaceWith(box);
  }, true);
  // A right-click on a row opens the user menu for that member.
  list?.addEventListener('contextmenu', (e) => {
    const row = e.target.closest('.aml-member-row');
    const m = row ? findMember(row.dataset.uid) : null;
    if (m) seams.call('openUserContextMenu', e, m.id, null, { name: m.displayName || m.username });
  });
  list?.addEventListener('click', (e) => {
    const toggle = e.target.closest('.aml-rooms-toggle');
    if (toggle) {
      const open = toggle.getAttribute('aria-expanded') !== 'true';
      toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
      const rooms = toggle.parentElement.querySelector('.aml-rooms-list');
      if (rooms) rooms.hidden = !open;
      return;
    }
    const btn = e.target.closest('[data-aml-action]');
    const row = btn ? btn.closest('.aml-member-row') : null;
    const m = row ? findMember(row.dataset.uid) : null;
    if (m) onAction(btn.dataset.amlAction, m, btn);
  });
}
