// The rooms directory's rules without the DOM: which rooms a tab lists, the search, the crown
// order, the row's badges and owner colours, the create payload and who may manage a room.
import { hexRgb, isAdmin, safeHexColor, serverNumber, serverText } from '../core/index.js';

export const TABS = Object.freeze(['general', 'adult', 'private']);
export const REFRESH_DELAY_MS = 450;
export const NOT_CONNECTED_TEXT = 'Not connected to the server.';

const isObject = (v) => !!v && typeof v === 'object';
const text = serverText;
const truthy = (v) => v === true || v === 1 || v === '1' || v === 'true';

export function isPrivateRoom(channel) {
  if (!isObject(channel)) return false;
  return truthy(channel.is_private) || channel.code_visibility === 'private' || channel.code_visibility === 'invite_only';
}

function levelOf(user) {
  const n = serverNumber(user && user.effectiveLevel);
  return Number.isFinite(n) ? n : 0;
}

function sameId(a, b) {
  const x = text(a);
  return x !== '' && x === text(b);
}

export function mayManageRoom(channel, user) {
  if (!isObject(channel) || !isObject(user)) return false;
  return isAdmin(user) || levelOf(user) >= 50 || sameId(channel.created_by, user.id);
}

// Rooms only: no DM and no sub-room.
export function roomsOf(list) {
  return (Array.isArray(list) ? list : []).filter((c) => isObject(c) && !truthy(c.is_dm) && !c.parent_channel_id && text(c.code) !== '');
}

export function roomsForTab(list, tab, user) {
  const rooms = roomsOf(list);
  if (tab === 'private') {
    return rooms.filter((c) => isPrivateRoom(c)
      && (truthy(c.is_member) || (isObject(user) && sameId(c.created_by, user.id)) || isAdmin(user)));
  }
  const adult = (c) => c.room_category === 'adult';
  return rooms.filter((c) => !isPrivateRoom(c) && (tab === 'adult' ? adult(c) : !adult(c)));
}

export function searchRooms(rooms, search) {
  const q = text(search).trim().toLowerCase();
  if (!q) return rooms;
  return rooms.filter((c) => text(c.name).toLowerCase().includes(q) || text(c.topic).toLowerCase().includes(q));
}

// crownRank(tier) is the catalogue's sort key of the owner's crown (the highest crown 1; none
// or unknown after every crown): ascending, ties in list order; no key (not a number) last.
export function sortByCrown(rooms, crownRank) {
  const key = (c) => {
    const r = typeof crownRank === 'function' ? crownRank(c.owner_crown_tier) : null;
    return typeof r === 'number' && Number.isFinite(r) ? r : Infinity;
  };
  return rooms.map((c, i) => ({ c, i, k: key(c) }))
    .sort((a, b) => (a.k === b.k ? a.i - b.i : a.k < b.k ? -1 : 1))
    .map((e) => e.c);
}

export function roomCountText(n) {
  return n === 1 ? '· 1 room' : `· ${n} rooms`;
}

export function unreadText(channel) {
  const raw = channel.unreadCount !== undefined ? channel.unreadCount : channel.unread_count;
  const n = Math.floor(serverNumber(raw));
  if (!Number.isFinite(n) || n <= 0) return '';
  return n > 99 ? '99+' : String(n);
}

export function onlineCount(channel, counts) {
  const code = text(channel.code);
  const own = isObject(counts) && Object.prototype.hasOwnProperty.call(counts, code) ? serverNumber(counts[code]) : NaN;
  if (Number.isFinite(own)) return Math.max(0, Math.floor(own));
  const n = serverNumber(channel.online_user_count);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

export const roomName = (channel) => text(channel && channel.name);

export function roomInitial(name) {
  const first = Array.from(text(name))[0];
  return first ? first.toUpperCase() : '#';
}

// The row's owner-colour style values, or null when the owner colour is not valid.
export function ownerColourVars(colour) {
  const c = safeHexColor(colour);
  const rgb = c && hexRgb(c);
  if (!rgb) return null;
  const luminance = (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]) / 255;
  const light = luminance > 0.58;
  return {
    '--room-color': c,
    '--room-color-rgb': rgb.join(','),
    '--header-fg': light ? 'rgba(0,0,0,0.85)' : '#ffffff',
    '--header-fg-muted': light ? 'rgba(0,0,0,0.58)' : 'rgba(255,255,255,0.74)',
  };
}

export const CATEGORIES = Object.freeze(['general', 'adult', 'private']);

export function createPayload(name, category) {
  const n = text(name).trim();
  if (!n) return null;
  return { name: n, isPrivate: category === 'private', roomCategory: category === 'adult' ? 'adult' : 'general' };
}

// A rename answer worth sending: not empty and not the current name.
export function renameTarget(answer, current) {
  if (typeof answer !== 'string') return null;
  const n = answer.trim();
  return n && n !== text(current) ? n : null;
}

export function visibilityItem(channel) {
  return truthy(channel && channel.is_private) ? { icon: '🌐', label: 'Make Public' } : { icon: '🔒', label: 'Make Private' };
}

// Whether a double-click opens the room: never a private room the user is not a member of.
export function opensOnDoubleClick(channel) {
  return isObject(channel) && !(isPrivateRoom(channel) && !truthy(channel.is_member));
}

// "channel-created": the record to keep (a member of it), or null without a code.
export function createdChannel(payload) {
  if (!isObject(payload) || text(payload.code) === '') return null;
  return { ...payload, is_member: 1 };
}

export function deletedCode(payload) {
  const code = text(isObject(payload) ? payload.code : payload);
  return code === '' ? null : code;
}

// Keeps only what is worth reading of a "channel-user-counts" payload.
export function userCounts(payload) {
  const out = {};
  if (!isObject(payload)) return out;
  for (const [k, v] of Object.entries(payload)) {
    const n = serverNumber(v);
    if (Number.isFinite(n)) out[k] = n;
  }
  return out;
}

