// Room moderation without the DOM: the options window's member lists (Banned, Kicked, Disabled)
// as markup from escaped values, the disabled set from a list, the moderation state other
// features read, and who may flip a member's camera restriction from the member list.
import { escapeHtml } from '../core/index.js';

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));

// A user id as a number: a whole number or its digits as text; else null.
export function idOf(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v.trim()) : NaN;
  return Number.isSafeInteger(n) ? n : null;
}
const ids = (list) => (Array.isArray(list) ? list.map(idOf).filter((id) => id !== null) : []);

// The lists of "room-options-data": payload field, tab, texts, button and what it sends.
export const MODERATION_LISTS = [
  { field: 'disabled', tab: 'disabled', empty: 'No disabled users', noReason: 'No reason given', by: 'disabled_by_name', button: 'Re-enable', action: 'enable' },
  { field: 'bans', tab: 'banned', empty: 'No banned users', noReason: 'No reason', by: 'banned_by_name', button: 'Unban', action: 'unban' },
  { field: 'kicks', tab: 'kicked', empty: 'No kicked users', noReason: 'No reason', by: 'banned_by_name', button: 'Unkick', action: 'unkick' },
];

// What a row's button sends: [event, extra payload fields].
export const ROW_ACTIONS = {
  unban: ['room-unban-user', {}],
  unkick: ['unkick-user', {}],
  enable: ['room-disable-user', { remove: true }],
};

// The user ids of a disabled list's entries, or null when it is no list.
export function disabledIdsOf(list) {
  if (!Array.isArray(list)) return null;
  return [...new Set(list.filter(isObject).map((e) => idOf(e.user_id)).filter((id) => id !== null))];
}

// Short month, day and year in the user's locale; a value that is no date as it came; none: ''.
export function formatListDate(value, locale) {
  if (value === undefined || value === null || value === '') return '';
  const d = new Date(value);
  if (typeof value === 'boolean' || Number.isNaN(d.getTime())) return text(value);
  return d.toLocaleDateString(locale, { month: 'short', day: 'numeric', year: 'numeric' });
}

// One list's markup; entries that are no records are left out.
export function moderationListHtml(list, entries, locale) {
  const rows = (Array.isArray(entries) ? entries : []).filter(isObject);
  if (!rows.length) return `<div class="room-mod-empty">${escapeHtml(list.empty)}</div>`;
  return `<div class="room-mod-list" data-list="${escapeHtml(list.tab)}">${rows.map((e) => {
    const id = idOf(e.user_id);
    const by = text(e[list.by]) || 'Unknown';
    const date = formatListDate(e.created_at, locale);
    const reason = text(e.reason) || list.noReason;
    const buttonHtml = id === null ? ''
      : `<button type="button" class="room-mod-btn" data-room-mod="${escapeHtml(list.action)}" data-user-id="${escapeHtml(String(id))}">${escapeHtml(list.button)}</button>`;
    return '<div class="room-mod-row"><div class="room-mod-info">'
      + `<div class="room-mod-name">${escapeHtml(text(e.username) || 'Unknown')}</div>`
      + `<div class="room-mod-meta">By ${escapeHtml(by)} · ${escapeHtml(date)}</div>`
      + `<div class="room-mod-reason" title="${escapeHtml(reason)}">${escapeHtml(reason)}</div></div>${buttonHtml}</div>`;
  }).join('')}</div>`;
}

const truthy = (v) => v === true || v === 1 || v === '1' || v === 'true';

// A room's restriction entries ({user_id, voice_disabled, ...}) as user id -> {voice, text, camera}.
export function restrictionsById(entries) {
  const out = {};
  for (const e of Array.isArray(entries) ? entries : []) {
    if (!isObject(e)) continue;
    const id = idOf(e.user_id ?? e.userId);
    if (id === null) continue;
    out[id] = {
      voice: truthy(e.voice_disabled ?? e.voice), text: truthy(e.text_disabled ?? e.text), camera: truthy(e.camera_disabled ?? e.camera),
    };
  }
  return out;
}

// What the user menu reads of a room.
export function moderationState({ channel, enforcers, seniors, disabled, restrictions }) {
  return {
    creatorId: channel ? idOf(channel.created_by) : null,
    enforcerIds: ids(enforcers),
    seniorEnforcerIds: ids(seniors),
    disabledIds: ids(disabled),
    restrictions: restrictionsById(restrictions),
  };
}

// The member-list shortcut's right: an administrator, a moderator, the room's creator or one of
// its enforcers (either list), never for oneself. me: {id, isAdmin, isModerator}.
export function mayToggleRestriction(me, state, targetId) {
  const self = me ? idOf(me.id) : null;
  const target = idOf(targetId);
  if (self === null || target === null || self === target) return false;
  return !!me.isAdmin || !!me.isModerator || state.creatorId === self
    || state.enforcerIds.includes(self) || state.seniorEnforcerIds.includes(self);
}

export const disabledOverlayHtml = '<div class="room-disabled-overlay-icon" aria-hidden="true">🚫</div>'
  + '<div class="room-disabled-overlay-title">You have been disabled in this room</div>'
  + '<div class="room-disabled-overlay-text">A moderator has restricted your ability to interact in this room.</div>';
