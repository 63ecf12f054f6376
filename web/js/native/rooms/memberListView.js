// The room member list in a frame's sidebar: a debounced render that keeps rows by user id and
// rebuilds a row only when its signature changes, the raised-hand and camera marks toggled in
// place, the online and hand-count chips, the list's clicks and the keyboard type-ahead.
import {
  escapeHtml, findChannel, getCurrentUser, isPopout, nameEffectClass, popoutCode, popoutKind, resolveMediaUrl, safeHexColor, safeUrl, seams,
  serverSettings, userNameColor,
} from '../core/index.js';
import {
  freshTypeAhead, isTypeAheadKey, listedMembers, memberId, memberOwnName, memberRowSignature, onlineCount, orderMembers,
  queuePositions, RENDER_DELAY_MS, restrictionOf, restrictionTitle, roomRoleOf, shownBadgeTier, statusDotClass, typeAheadAt,
  typeAheadStep,
} from './memberListStore.js';
import { roomEnforcers, roomOnlineUsers, roomSeniorEnforcers, roomStates, roomUserRestrictions } from './registryStore.js';
import { isObject } from './roomsStore.js';
import { renderRoomOwnerChip } from './headerView.js';

const memberListTimers = new Map();
const memberRows = new Map(); // code -> Map(user id -> row)
const memberRowSignatures = new Map(); // code -> Map(user id -> signature)
const memberListContainers = new Map();
const memberTypeAheadState = new Map();

const listOf = (code) => document.getElementById(`room-float-sidebar-users-${code}`);
const chipOf = (code, name) => document.getElementById(`room-float-${name}-${code}`);
const asList = (v) => (Array.isArray(v) ? v : []);
const ids = (v) => asList(v).map(Number).filter(Number.isFinite);

function voiceState(code) {
  const s = seams.call('roomVoiceState', code);
  return isObject(s) ? s : null;
}
const queueOf = (code) => asList(voiceState(code)?.queue);
const camUsersOf = (code) => new Set(ids(voiceState(code)?.camUsers));
const micOwnerOf = (code) => {
  const id = voiceState(code)?.micOwnerId;
  return id === null || id === undefined ? null : Number(id);
};

export function findRoomMember(code, userId) {
  const members = roomOnlineUsers.get(String(code));
  return asList(members).find((m) => isObject(m) && Number(m.id) === Number(userId)) || null;
}

// A member's name colour for reactions and the voice section.
export function memberNameColor(code, userId) {
  const m = findRoomMember(code, userId);
  if (!m) return 'var(--text-muted)';
  return safeHexColor(m.subColor) || (m.isAdmin ? '#e74c3c' : null) || safeHexColor(isObject(m.role) ? m.role.color : null) || 'var(--text-muted)';
}

const shownName = (m) => String(seams.call('displayNameFor', memberId(m), memberOwnName(m)) || memberOwnName(m) || '');

// The room's roles once per render: (id) -> {creator, senior, enforcer}.
function roomRoles(code) {
  const channel = findChannel(code);
  const creator = channel && channel.created_by !== undefined && channel.created_by !== null ? Number(channel.created_by) : null;
  const seniors = new Set(ids(roomSeniorEnforcers.get(code)));
  const enforcers = new Set(ids(roomEnforcers.get(code)));
  return (id) => ({ creator: creator !== null && creator === id, senior: seniors.has(id), enforcer: enforcers.has(id) });
}

const positionOf = (id) => Number(seams.call('patronPosition', id)) || 0;

// --- rows --------------------------------------------------------------------------------------

const iconHtml = (key, fallbackHtml) => String(seams.call('idBadgeHtml', key, fallbackHtml) || fallbackHtml);

const CROWN_SVG_HTML = '<svg viewBox="0 0 24 24" width="12" height="12" aria-hidden="true"><defs><linearGradient id="rpb-teal-k" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#2dd4bf"/><stop offset="1" stop-color="#0f766e"/></linearGradient></defs><path fill="url(#rpb-teal-k)" d="M3 18h18l-1.5-10-4.5 4-3-7-3 7-4.5-4z"/></svg>';
const shieldSvgHtml = (stars) => '<svg viewBox="0 0 24 24" width="12" height="12" aria-hidden="true"><path fill="#14b8a6" d="M12 2l8 3v6c0 5-3.4 9.4-8 11-4.6-1.6-8-6-8-11V5z"/>'
  + (stars === 2
    ? '<path fill="#fff" d="M8.5 9l.7 1.4 1.5.2-1.1 1 .3 1.5-1.4-.7-1.4.7.3-1.5-1.1-1 1.5-.2zM15.5 9l.7 1.4 1.5.2-1.1 1 .3 1.5-1.4-.7-1.4.7.3-1.5-1.1-1 1.5-.2z"/>'
    : '<path fill="#fff" d="M12 7.5l1.1 2.3 2.5.4-1.8 1.7.4 2.5-2.2-1.2-2.2 1.2.4-2.5-1.8-1.7 2.5-.4z"/>')
  + '</svg>';
const ROLE_BADGES = {
  kapitan: ['Kapitan', CROWN_SVG_HTML],
  kagawad: ['Kagawad', shieldSvgHtml(2)],
  tanod: ['Tanod', shieldSvgHtml(1)],
};
const cameraSvgHtml = (colour) => `<svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true"><path fill="${colour}" d="M3 7h11a2 2 0 0 1 2 2v1.5l5-3v9l-5-3V15a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V9a2 2 0 0 1 2-2z"/></svg>`;
// One image for dark themes (a light drawing) and one for the light theme; the sheet shows one.
const cameraHtml = () => `<span class="cam-img-dark">${iconHtml('camera_dark', cameraSvgHtml('#f3f4f6'))}</span>`
  + `<span class="cam-img-light">${iconHtml('camera_light', cameraSvgHtml('#1f2937'))}</span>`;

export function roomRoleBadgeHtml(roles) {
  const key = roomRoleOf(roles);
  if (!key) return '';
  const [title, drawingHtml] = ROLE_BADGES[key];
  return `<span class="role-pin-badge role-pin-${key}" title="${escapeHtml(title)}">${iconHtml(key, drawingHtml)}</span>`;
}

export function memberRestrictionHtml(r) {
  const title = restrictionTitle(r);
  return title ? `<span class="member-restriction-mark" title="${escapeHtml(title)}">✕</span>` : '';
}

function avatarHtml(m, name) {
  const shape = escapeHtml(String(seams.call('avatarShapeClass', m.avatarShape || 'circle') || 'avatar-circle'));
  const src = m.avatar ? safeUrl(resolveMediaUrl(String(m.avatar))) : null;
  if (src) return `<img class="user-avatar ${shape}" alt="" src="${escapeHtml(src)}">`;
  const first = Array.from(name)[0];
  const bg = userNameColor(m);
  return `<span class="user-avatar user-avatar-letter ${shape}" style="background:${escapeHtml(bg)}">${escapeHtml(first ? first.toUpperCase() : '?')}</span>`;
}

export function memberBadgeHtml(m) {
  if (serverSettings.services_enabled !== 'true') return '';
  const tier = shownBadgeTier(m);
  if (!tier) return '';
  const catalog = seams.call('badgeCatalog');
  const entry = asList(catalog).find((e) => isObject(e) && String(e.id) === tier);
  if (!entry) return '';
  const title = typeof entry.name === 'string' && entry.name ? entry.name : tier.charAt(0).toUpperCase() + tier.slice(1);
  const badgeHtml = String(seams.call('badgeHtml', entry.badge, entry.badgeScale) || '');
  return badgeHtml ? `<span class="member-sub-badge" title="${escapeHtml(title)}">${badgeHtml}</span>` : '';
}

function crownHtml(m) {
  const tier = typeof m.crownSubTier === 'string' ? m.crownSubTier : '';
  if (!tier || !seams.call('catalogItem', 'crown', tier)) return '';
  const name = String(seams.call('crownTierName', tier) || tier);
  const badgeHtml = String(seams.call('crownBadgeHtml', tier, null, 'member-crown-img') || '');
  return `<span class="member-crown" title="${escapeHtml(`${name} Crown`)}">${badgeHtml}</span>`;
}

// ctx: roles, restrictions, queuePosition (0 when not queued), camera (bool).
export function memberRowHtml(m, ctx) {
  const id = memberId(m);
  const name = shownName(m) || '?';
  const cls = ['user-item'];
  if (m.online === false) cls.push('offline');
  if (ctx.queuePosition) cls.push('has-raised-hand');
  if (ctx.camera) cls.push('has-camera-on');
  const camHtml = cameraHtml();
  const handTitle = ctx.queuePosition ? ` title="${escapeHtml(`Raise Hand Queue #${ctx.queuePosition}`)}"` : '';
  const dot = statusDotClass(m);
  return `<div class="${cls.join(' ')}" data-user-id="${escapeHtml(id)}">`
    + `<span class="user-indicators"><span class="voice-badge cam-active" title="Camera On"${ctx.camera ? '' : ' style="display:none"'}>${camHtml}</span></span>`
    + memberRestrictionHtml(ctx.restrictions)
    + `<span class="raise-hand-indicator${ctx.queuePosition ? '' : ' raise-hand-indicator--empty'}"${handTitle}>${iconHtml('raise_hand', '✋')}</span>`
    + `<span class="user-avatar-wrapper">${roomRoleBadgeHtml(ctx.roles)}${avatarHtml(m, name)}<span class="user-status-dot${dot ? ` ${dot}` : ''}"></span></span>`
    + `<span class="user-item-name${escapeHtml(nameEffectClass(m))}" style="color:${escapeHtml(userNameColor(m))}"><b>${escapeHtml(name)}</b></span>`
    + memberBadgeHtml(m) + crownHtml(m) + String(seams.call('patronMiniBadgeHtml', m) || '')
    + '</div>';
}

function rowFromHtml(rowHtml) {
  const tpl = document.createElement('template');
  tpl.innerHTML = rowHtml;
  return tpl.content.firstElementChild;
}

// --- marks and chips ---------------------------------------------------------------------------

function setChipValue(chip, n) {
  if (!chip) return;
  let value = chip.querySelector('.room-float-chip-value');
  if (!value) {
    value = document.createElement('span');
    value.className = 'room-float-chip-value';
    chip.appendChild(value);
  }
  value.textContent = String(n);
}

export function renderHandCount(code, queue = queueOf(code)) {
  const chip = chipOf(code, 'hand-count');
  if (!chip) return;
  const n = asList(queue).length;
  setChipValue(chip, n);
  chip.style.display = n > 0 ? '' : 'none';
}

function setHandMark(row, position) {
  row.classList.toggle('has-raised-hand', !!position);
  const mark = row.querySelector('.raise-hand-indicator');
  if (!mark) return;
  mark.classList.toggle('raise-hand-indicator--empty', !position);
  if (position) mark.title = `Raise Hand Queue #${position}`;
  else mark.removeAttribute('title');
}

function setCameraMark(row, on) {
  row.classList.toggle('has-camera-on', on);
  const mark = row.querySelector('.voice-badge.cam-active');
  if (mark) mark.style.display = on ? '' : 'none';
}

const rowsIn = (list) => [...list.querySelectorAll('.user-item[data-user-id]')];

export function renderRaisedHandQueue(code, queue) {
  const key = String(code);
  renderHandCount(key, queue);
  const list = listOf(key);
  if (!list) return;
  scheduleMemberListRender(key);
  const positions = queuePositions(queue);
  for (const row of rowsIn(list)) setHandMark(row, positions.get(Number(row.dataset.userId)) || 0);
}

export function renderCameraMarks(code) {
  const key = String(code);
  seams.call('renderCameraCount', key);
  const list = listOf(key);
  if (!list) return;
  const cams = camUsersOf(key);
  for (const row of rowsIn(list)) setCameraMark(row, cams.has(Number(row.dataset.userId)));
}

export function setMemberCamera(code, userId, on) {
  const key = String(code);
  const state = seams.call('roomVoiceState', key, { create: true });
  const id = Number(userId);
  if (isObject(state) && Number.isFinite(id)) {
    const cams = ids(state.camUsers).filter((u) => u !== id);
    if (on) cams.push(id);
    state.camUsers = cams;
  }
  renderCameraMarks(key);
}

// --- rendering ---------------------------------------------------------------------------------

const mapOf = (registry, code) => {
  if (!registry.has(code)) registry.set(code, new Map());
  return registry.get(code);
};

function resetMaps(code) {
  memberRows.set(code, new Map());
  memberRowSignatures.set(code, new Map());
}

function refreshChips(code, members) {
  setChipValue(chipOf(code, 'usercount'), onlineCount(members));
  renderRoomOwnerChip(code);
  seams.call('renderCameraCount', code);
  renderHandCount(code);
}

// Puts the elements in order as the children of parent, moving only those out of place.
function arrange(parent, elements, offset = 0) {
  elements.forEach((el, i) => {
    const at = parent.children[offset + i];
    if (at !== el) parent.insertBefore(el, at || null);
  });
}

export function renderMemberList(code) {
  const key = String(code);
  const list = listOf(key);
  if (!list) return;
  const members = asList(roomOnlineUsers.get(key)).filter(isObject);
  const queue = queueOf(key);
  const positions = queuePositions(queue);
  const listed = listedMembers(members, micOwnerOf(key));
  if (memberListContainers.get(key) !== list) {
    memberListContainers.set(key, list);
    resetMaps(key);
    list.replaceChildren();
  }
  if (!listed.length) {
    list.innerHTML = '<div class="room-members-empty">No one here</div>';
    resetMaps(key);
    refreshChips(key, members);
    return;
  }
  const rows = mapOf(memberRows, key);
  const signatures = mapOf(memberRowSignatures, key);
  const keep = new Set(listed.map(memberId));
  for (const [id, row] of rows) {
    if (keep.has(id)) continue;
    row.remove();
    rows.delete(id);
    signatures.delete(id);
  }
  if (list.firstChild && !list.querySelector('.user-item')) {
    list.replaceChildren();
    rows.clear();
    signatures.clear();
  }
  const restrictions = roomUserRestrictions.get(key);
  const ordered = orderMembers(listed, {
    positions,
    crownRank: (tier) => seams.call('crownTierRank', tier),
    previousOwner: seams.call('lastMicOwner', key),
    leftAt: (id) => seams.call('handQueueLeftAt', key, id),
  });
  const cams = camUsersOf(key);
  const rolesOf = roomRoles(key);
  const ordRows = ordered.map((m) => {
    const id = memberId(m);
    const ctx = { roles: rolesOf(id), restrictions: restrictionOf(restrictions, id), queuePosition: positions.get(id) || 0, camera: cams.has(id) };
    const signature = memberRowSignature(m, { ...ctx, shownName: shownName(m), position: positionOf(id) });
    let row = rows.get(id);
    if (!row || signatures.get(id) !== signature) {
      const fresh = rowFromHtml(memberRowHtml(m, ctx));
      if (row && row.isConnected) row.replaceWith(fresh);
      row = fresh;
      rows.set(id, row);
      signatures.set(id, signature);
    }
    setHandMark(row, ctx.queuePosition);
    setCameraMark(row, ctx.camera);
    return { row, queued: !!ctx.queuePosition };
  });
  for (const stray of list.querySelectorAll('.room-queue-divider')) stray.remove();
  const queued = ordRows.filter((r) => r.queued).map((r) => r.row);
  const others = ordRows.filter((r) => !r.queued).map((r) => r.row);
  let sticky = list.querySelector(':scope > .room-queue-sticky');
  if (queued.length) {
    if (!sticky) {
      sticky = document.createElement('div');
      sticky.className = 'room-queue-sticky';
    }
    if (list.firstElementChild !== sticky) list.insertBefore(sticky, list.firstChild);
    arrange(sticky, queued);
    for (const extra of [...sticky.children].slice(queued.length)) list.appendChild(extra);
    arrange(list, others, 1);
  } else {
    if (sticky) {
      for (const el of [...sticky.children]) list.appendChild(el);
      sticky.remove();
    }
    arrange(list, others);
  }
  refreshChips(key, members);
}

// Renders the list 33 ms after the last call for the room.
export function scheduleMemberListRender(code) {
  const key = String(code);
  clearTimeout(memberListTimers.get(key));
  memberListTimers.set(key, setTimeout(() => {
    memberListTimers.delete(key);
    renderMemberList(key);
  }, RENDER_DELAY_MS));
}

export function cancelMemberListRender(code) {
  const key = String(code);
  clearTimeout(memberListTimers.get(key));
  memberListTimers.delete(key);
}

// Everything the list kept of a room.
export function forgetMemberList(code) {
  const key = String(code);
  cancelMemberListRender(key);
  for (const r of [memberRows, memberRowSignatures, memberListContainers, memberTypeAheadState]) r.delete(key);
}

export const memberListCodes = () => [...memberListContainers.keys()];

// --- keyboard selection --------------------------------------------------------------------------

// Only the nearest box that scrolls up and down moves to show the row; scrollIntoView would
// also push the frame around it sideways.
function revealRow(row) {
  for (let box = row.parentElement; box && !box.classList.contains('room-float-modal'); box = box.parentElement) {
    if (box.scrollHeight <= box.clientHeight) continue;
    const r = row.getBoundingClientRect();
    const b = box.getBoundingClientRect();
    if (r.top < b.top) box.scrollTop -= b.top - r.top;
    else if (r.bottom > b.bottom) box.scrollTop += r.bottom - b.bottom;
    return;
  }
}

function markSelected(list, row) {
  for (const el of list.querySelectorAll('.user-item.kbd-nav-selected')) if (el !== row) el.classList.remove('kbd-nav-selected');
  row.classList.add('kbd-nav-selected');
  revealRow(row);
}

function rowName(code, row) {
  const m = findRoomMember(code, row.dataset.userId);
  const name = m ? shownName(m) : '';
  return (name || row.querySelector('.user-item-name')?.textContent || '').trim().toLowerCase();
}

export function selectMemberByKey(code, list, row) {
  const key = String(code);
  const index = rowsIn(list).indexOf(row);
  if (index < 0) return;
  markSelected(list, row);
  memberTypeAheadState.set(key, typeAheadAt(rowName(key, row), index, Date.now()));
}

// true when the key was taken (a row found or not), false when the list has no rows.
export function typeAheadSelect(code, list, key) {
  const room = String(code);
  const rows = rowsIn(list);
  if (!rows.length) return false;
  const next = typeAheadStep(memberTypeAheadState.get(room) || freshTypeAhead(), rows.map((r) => rowName(room, r)), key, Date.now());
  memberTypeAheadState.set(room, next);
  if (next.idx >= 0) markSelected(list, rows[next.idx]);
  return true;
}

const isEditable = (el) => el instanceof Element && (el.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName));
const isShown = (el) => !!el && el.getClientRects().length > 0;

export function memberTypeAhead(e) {
  if (!isTypeAheadKey(e) || isEditable(e.target)) return;
  const audible = seams.call('audibleRoom');
  const code = audible !== null && audible !== undefined && audible !== ''
    ? String(audible) : isPopout && popoutKind === 'room' ? String(popoutCode) : null;
  const state = code ? roomStates.get(code) : null;
  if (!state || !state.visible || state.minimized) return;
  const frame = document.getElementById(`room-float-modal-${code}`);
  const t = e.target;
  const onPage = t === document || t === document.body || t === document.documentElement;
  if (!onPage && !(frame && t instanceof Node && frame.contains(t))) return;
  const list = listOf(code);
  if (!isShown(list)) return;
  if (typeAheadSelect(code, list, e.key)) e.preventDefault();
}

let typeAheadInstalled = false;

// The list's events, wired once per frame; the type-ahead listener once per page.
export function wireMemberList(code) {
  const key = String(code);
  const list = listOf(key);
  if (!typeAheadInstalled) {
    typeAheadInstalled = true;
    document.addEventListener('keydown', memberTypeAhead);
  }
  if (!list) return;
  list.tabIndex = -1;
  const rowOf = (e) => (e.target instanceof Element ? e.target.closest('.user-item[data-user-id]') : null);
  const idOfRow = (row) => Number(row.dataset.userId);
  const isMe = (id) => {
    const me = getCurrentUser();
    return !!me && Number(me.id) === id;
  };
  list.addEventListener('pointerdown', () => list.focus({ preventScroll: true }));
  list.addEventListener('click', (e) => {
    const row = rowOf(e);
    if (!row) return;
    const id = idOfRow(row);
    if (e.shiftKey) {
      if (!isMe(id)) seams.call('toggleMemberRestriction', key, id);
      return;
    }
    const cam = e.target.closest('.voice-badge.cam-active');
    if (cam && cam.style.display !== 'none' && !isMe(id)) {
      const m = findRoomMember(key, id);
      seams.call('openCameraPopout', key, id, m ? shownName(m) : '');
      return;
    }
    if (e.target.closest('.user-item-name')) selectMemberByKey(key, list, row);
  });
  list.addEventListener('dblclick', (e) => {
    const row = rowOf(e);
    if (row && !isMe(idOfRow(row))) seams.call('startDmWith', idOfRow(row));
  });
  list.addEventListener('contextmenu', (e) => {
    const row = rowOf(e);
    if (!row) return;
    e.preventDefault();
    seams.call('openUserContextMenu', e, idOfRow(row), key);
  });
}
