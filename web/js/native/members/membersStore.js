// The members list's rules without the DOM: who is new, who the caller outranks, the stats,
// the filter and search, the row actions as one table, and the name and coin dialogs' checks.
export const NEW_MEMBER_MS = 604800000;
export const FILTERS = ['all', 'online', 'offline', 'new', 'banned'];
export const USERNAME_MAX = 26;
export const COINS_LIMIT = 10000000;

const str = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));
const list = (v) => (Array.isArray(v) ? v : []);

// A member record with every field the list reads, defaults for the missing ones; null for a
// record without a numeric id.
export function normalizeMember(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const id = typeof raw.id === 'number' ? raw.id : typeof raw.id === 'string' && /^\d+$/.test(raw.id) ? Number(raw.id) : NaN;
  if (!Number.isSafeInteger(id)) return null;
  const country = raw.country && typeof raw.country === 'object' ? raw.country : null;
  return {
    ...raw,
    id,
    username: str(raw.username),
    displayName: str(raw.displayName),
    isAdmin: raw.isAdmin === true,
    banned: raw.banned === true,
    online: raw.online === true,
    roles: list(raw.roles).filter((r) => r && typeof r === 'object'),
    channels: Number.isFinite(Number(raw.channels)) ? Number(raw.channels) : 0,
    channelList: list(raw.channelList).filter((c) => c && typeof c === 'object'),
    currentRooms: Array.isArray(raw.currentRooms) ? raw.currentRooms.filter((r) => r && typeof r === 'object') : null,
    statusText: str(raw.statusText),
    country: country ? { name: str(country.name), code: str(country.code), city: str(country.city), flag: str(country.flag) } : null,
  };
}

export const normalizeMembers = (raw) => list(raw).map(normalizeMember).filter(Boolean);

export function isNewMember(member, now = Date.now()) {
  const t = Date.parse(member && member.createdAt);
  return Number.isFinite(t) && now - t < NEW_MEMBER_MS;
}

export function highestRoleLevel(member) {
  let top = 0;
  for (const r of list(member && member.roles)) {
    const n = Number(r.level);
    if (Number.isFinite(n) && n > top) top = n;
  }
  return top;
}

// Whether the caller (its rights and its own level) may act on a member.
export function outranks(perms, callerLevel, member) {
  if (perms && perms.isAdmin) return true;
  if (member && member.isAdmin) return false;
  const own = Number(callerLevel);
  if (!Number.isFinite(own) || own === 0) return true;
  return own > highestRoleLevel(member);
}

export function memberStats(members, now = Date.now()) {
  const s = { online: 0, offline: 0, new: 0, banned: 0 };
  for (const m of members) {
    if (m.banned) s.banned += 1;
    else if (m.online) s.online += 1;
    else s.offline += 1;
    if (isNewMember(m, now)) s.new += 1;
  }
  return s;
}

export function passesFilter(member, filter, now = Date.now()) {
  switch (filter) {
    case 'online': return member.online && !member.banned;
    case 'offline': return !member.online && !member.banned;
    case 'new': return isNewMember(member, now);
    case 'banned': return member.banned;
    default: return true;
  }
}

// Everything the search looks in, lower-cased and joined by blanks.
export function searchText(member, { nickname = '', joined = '' } = {}) {
  const c = member.country || {};
  return [
    member.username, member.displayName, nickname, member.ip, member.mac, c.name, c.code, c.city, member.subLabel,
    member.subTier, member.isAdmin ? 'admin' : '', member.banned ? 'banned' : '', member.online ? 'online' : 'offline',
    member.statusText, joined, ...member.roles.map((r) => r.name), ...member.channelList.map((ch) => ch.name),
  ].map(str).filter(Boolean).join(' ').toLowerCase();
}

// opts: filter, search, now, nicknameOf(id), joinedText(member).
export function filterMembers(members, { filter = 'all', search = '', now = Date.now(), nicknameOf = () => '', joinedText = () => '' } = {}) {
  const needle = str(search).trim().toLowerCase();
  return members.filter((m) => passesFilter(m, filter, now)
    && (!needle || searchText(m, { nickname: nicknameOf(m.id) || '', joined: joinedText(m) }).includes(needle)));
}

export const countText = (shown, total, locale) => `${Number(shown).toLocaleString(locale)} / ${Number(total).toLocaleString(locale)}`;

// The row's buttons in order: [{action, title}]. ctx: perms (callerPerms), selfId, callerLevel,
// mayChangeLoginName (the caller's "change_login_username" permission).
export const ROW_ACTIONS = [
  { action: 'dm', title: 'Direct Message', shown: () => true },
  { action: 'username', title: 'Edit Username', shown: (m, c) => c.perms.isAdmin || (c.mayChangeLoginName && c.outranks) },
  { action: 'coins', title: 'Edit QZ Balance', shown: (m, c) => c.perms.isAdmin },
  { action: 'password', title: 'Change Password', shown: (m, c) => c.perms.canChangePassword },
  { action: 'nickname', title: 'Set Nickname', shown: () => true },
  { action: 'role', title: 'Assign Role', shown: (m, c) => c.perms.canPromote && !m.banned && c.outranks },
  { action: 'add-channel', title: 'Add to Channel', shown: (m, c) => c.perms.canKick && !m.banned },
  { action: 'remove-channel', title: 'Remove from Channel', shown: (m, c) => c.perms.canKick && !m.banned && c.outranks },
  { action: 'ban', title: 'Ban', shown: (m, c) => c.perms.canBan && !m.banned && c.outranks },
  { action: 'unban', title: 'Unban', shown: (m, c) => c.perms.canBan && m.banned },
  { action: 'delete', title: 'Delete from Server', shown: (m, c) => c.perms.isAdmin && !m.isAdmin },
];

export function rowActions(member, { perms = {}, selfId = null, callerLevel = 0, mayChangeLoginName = false } = {}) {
  if (selfId !== null && member.id === Number(selfId)) return [];
  const p = {
    isAdmin: perms.isAdmin === true, canChangePassword: perms.canChangePassword === true, canPromote: perms.canPromote === true,
    canKick: perms.canKick === true, canBan: perms.canBan === true,
  };
  const c = { perms: p, mayChangeLoginName, outranks: outranks(p, callerLevel, member) };
  return ROW_ACTIONS.filter((a) => a.shown(member, c)).map(({ action, title }) => ({ action, title }));
}

// Channels the picker offers: top-level channels the member is not in ("add"), or the member's.
export function channelCandidates(member, allChannels, mode) {
  const mine = list(member && member.channelList);
  if (mode === 'remove') return mine.filter((c) => c.id != null);
  const inIds = new Set(mine.map((c) => String(c.id)));
  return list(allChannels).filter((c) => c && c.id != null && (c.parentId == null) && !inIds.has(String(c.id)));
}

// The login-name field's verdict: {state: 'neutral'|'error'|'success', text}.
export const USERNAME_HINT = '1-26 characters — letters, numbers, spaces, symbols all allowed';
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;
export function checkUsername(value, current) {
  const name = str(value).trim();
  if (!name) return { state: 'neutral', text: USERNAME_HINT };
  if ([...name].length > USERNAME_MAX) return { state: 'error', text: 'Too long — maximum 26 characters' };
  if (CONTROL.test(name)) return { state: 'error', text: 'No control characters allowed' };
  if (name === str(current).trim()) return { state: 'error', text: "That's already their username" };
  return { state: 'success', text: 'Looks good' };
}

// A typed coin amount as a whole number, or 0 when unreadable.
export function coinAmount(value) {
  const n = Math.round(Number(str(value).trim() === '' ? NaN : value));
  return Number.isFinite(n) ? n : 0;
}

export const newBalance = (balance, amount) => Math.max(0, (Number(balance) || 0) + amount);
export const coinPreviewText = (balance, amount, locale) => (amount === 0 ? ''
  : `New balance: ${newBalance(balance, amount).toLocaleString(locale)} QZ`);

export const roomsToggleText = (n) => (n === 1 ? 'In 1 room' : `In ${n} rooms`);
export const channelsText = (n) => (n === 1 ? '1 channel' : `${n} channels`);
