// My Connections' rules without the DOM: tabs, relative times, counts, which channels each
// tab lists and the report labels.

export const CONNECTIONS_TABS = ['history', 'blocked', 'favorites', 'reports'];
export const DEFAULT_TAB = 'history';

export const REPORT_STATUS_LABELS = { open: 'Open', reviewed: 'Reviewed', resolved: 'Resolved' };
export const REPORT_CATEGORY_LABELS = {
  harassment: 'Harassment', spam: 'Spam', inappropriate: 'Inappropriate content', impersonation: 'Impersonation', other: 'Other',
};

const own = (table, key) => (typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined);
export const reportStatusLabel = (status) => own(REPORT_STATUS_LABELS, status) ?? String(status ?? '');
export const reportCategoryLabel = (category) => own(REPORT_CATEGORY_LABELS, category) ?? String(category ?? '');
// A status as a class suffix: letters, digits and dashes only.
export const statusClass = (status) => String(status ?? '').toLowerCase().replace(/[^a-z0-9-]/g, '');

// The stored tab, "history" when none; an unknown name stays as it is (no panel shows).
export const storedTab = (value) => (typeof value === 'string' && value ? value : DEFAULT_TAB);

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function parseTime(time) {
  if (time === null || time === undefined || time === '') return NaN;
  if (time instanceof Date) return time.getTime();
  if (typeof time === 'number') return time;
  return Date.parse(String(time));
}

export function timeAgoShort(time, now = Date.now()) {
  const t = parseTime(time);
  if (!Number.isFinite(t)) return '';
  const s = Math.max(0, Math.floor((now - t) / 1000));
  if (s < 60) return 'just now';
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  if (s < 604800) return `${Math.floor(s / 86400)}d ago`;
  const d = new Date(t);
  return `${MONTHS[d.getMonth()]} ${d.getDate()}`;
}

export const countText = (n) => (n > 99 ? '99+' : String(n));

const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);

// DM conversations with a partner, newest message first.
export function historyChannels(list, gone = new Set()) {
  if (!Array.isArray(list)) return [];
  return list.filter((c) => c && c.is_dm && c.dm_target && typeof c.dm_target === 'object' && !gone.has(String(c.code)))
    .map((c, i) => ({ c, i }))
    .sort((a, b) => num(b.c.latestMessageId) - num(a.c.latestMessageId) || a.i - b.i)
    .map(({ c }) => c);
}

export const unreadOf = (channel) => num(channel.unreadCount ?? channel.unread_count);

export function favoriteRooms(list) {
  return Array.isArray(list) ? list.filter((c) => c && !c.is_dm && c.isFavorite) : [];
}

export const isPrivateRoom = (c) => !!c && (!!c.is_private || c.code_visibility === 'private' || c.code_visibility === 'invite_only');
// A favourite row opens its room, except a private room I am not a member of.
export const mayOpenFavorite = (c) => !isPrivateRoom(c) || !!c.is_member;

// The array a list payload carries under key; anything else is empty.
export function entriesOf(payload, key) {
  const v = payload && typeof payload === 'object' ? payload[key] : null;
  return Array.isArray(v) ? v.filter((e) => e && typeof e === 'object') : [];
}

// A user id as a whole number, or null.
export function userIdOf(value) {
  if (typeof value !== 'number' && typeof value !== 'string') return null;
  if (typeof value === 'string' && !value.trim()) return null;
  const n = Number(value);
  return Number.isInteger(n) ? n : null;
}

export const openReportCount = (reports) => reports.filter((r) => r.status === 'open').length;

export function firstLetter(name) {
  const first = Array.from(String(name ?? '').trim())[0];
  return first ? first.toUpperCase() : '?';
}
