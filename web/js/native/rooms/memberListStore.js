// The room member list's rules without the DOM: who is listed and in which order, what a row's
// signature holds (a row is rebuilt only when it changes), the restriction record of a member,
// and the type-ahead search over the rows' names.
import { isObject } from './roomsStore.js';

export const RENDER_DELAY_MS = 33;
export const TYPE_AHEAD_RESET_MS = 900;

const idOf = (v) => {
  const n = Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(n) ? null : n;
};
const text = (v) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const list = (v) => (Array.isArray(v) ? v : []);

export const memberId = (m) => (isObject(m) ? idOf(m.id) : null);
export const isOnline = (m) => isObject(m) && m.online !== false;

// The record's own name: display name, else user name, else ''.
export const memberOwnName = (m) => (isObject(m) ? text(m.display_name) || text(m.username) : '');

// Queue entries ({userId}) as user id -> position from 1.
export function queuePositions(queue) {
  const out = new Map();
  for (const entry of list(queue)) {
    const id = idOf(isObject(entry) ? entry.userId : entry);
    if (id !== null && !out.has(id)) out.set(id, out.size + 1);
  }
  return out;
}

// The members shown in the list: valid records with an id, each id once, the microphone
// owner left out.
export function listedMembers(members, micOwnerId) {
  const owner = idOf(micOwnerId);
  const seen = new Set();
  const out = [];
  for (const m of list(members)) {
    const id = memberId(m);
    if (id === null || id === owner || seen.has(id)) continue;
    seen.add(id);
    out.push(m);
  }
  return out;
}

export const onlineCount = (members) => list(members).filter((m) => isObject(m) && m.online !== false).length;

// ctx: positions (Map), crownRank(tier) -> the catalogue's sort key (smaller is better, none or
// unknown after every crown), previousOwner
// (id or null), leftAt(id) -> time or 0.
export function compareMembers(a, b, ctx) {
  const ida = memberId(a);
  const idb = memberId(b);
  const pa = ctx.positions.get(ida);
  const pb = ctx.positions.get(idb);
  if (pa !== undefined && pb !== undefined) return pa - pb;
  if (pa !== undefined) return -1;
  if (pb !== undefined) return 1;
  const crown = (m) => {
    const r = ctx.crownRank(typeof m.crownSubTier === 'string' ? m.crownSubTier : null);
    return typeof r === 'number' && Number.isFinite(r) ? r : Infinity;
  };
  const ca = crown(a);
  const cb = crown(b);
  if (ca !== cb) return ca < cb ? -1 : 1;
  const prev = idOf(ctx.previousOwner);
  if (prev !== null && (ida === prev) !== (idb === prev)) return ida === prev ? -1 : 1;
  const la = Number(ctx.leftAt(ida)) || 0;
  const lb = Number(ctx.leftAt(idb)) || 0;
  if (la !== lb) return lb - la;
  return (Number(a.joinOrder) || 0) - (Number(b.joinOrder) || 0);
}

export function orderMembers(members, ctx) {
  const full = {
    positions: ctx.positions || new Map(),
    crownRank: typeof ctx.crownRank === 'function' ? ctx.crownRank : () => null,
    previousOwner: ctx.previousOwner ?? null,
    leftAt: typeof ctx.leftAt === 'function' ? ctx.leftAt : () => 0,
  };
  return members.map((m, i) => ({ m, i })).sort((x, y) => compareMembers(x.m, y.m, full) || x.i - y.i).map((e) => e.m);
}

// A member's restrictions in a room from the room's entries ({user_id, voice_disabled, ...}) or
// a map by user id of {voice, text, camera}: only the kinds that are on.
export function restrictionOf(entries, userId) {
  const id = idOf(userId);
  const out = {};
  if (id === null || !entries) return out;
  let raw = null;
  if (Array.isArray(entries)) {
    raw = entries.find((e) => isObject(e) && idOf(e.user_id ?? e.userId) === id) || null;
  } else if (isObject(entries) && Object.prototype.hasOwnProperty.call(entries, String(id))) {
    raw = entries[String(id)];
  }
  if (!isObject(raw)) return out;
  for (const kind of ['voice', 'text', 'camera']) {
    const on = raw[kind] ?? raw[`${kind}_disabled`];
    if (on === true || on === 1 || on === '1') out[kind] = true;
  }
  return out;
}

// The room's entries with one kind of one member's restriction set or cleared.
export function withRestriction(entries, userId, type, disabled) {
  const id = idOf(userId);
  const rows = list(entries).filter(isObject).map((e) => ({ ...e }));
  if (id === null || !['voice', 'text', 'camera'].includes(type)) return rows;
  let row = rows.find((e) => idOf(e.user_id ?? e.userId) === id);
  if (!row) {
    row = { user_id: id };
    rows.push(row);
  }
  row[`${type}_disabled`] = disabled ? 1 : 0;
  return rows;
}

const RESTRICTION_NAMES = [['voice', 'Voice'], ['text', 'Text'], ['camera', 'Camera']];
export function restrictionTitle(r) {
  const kinds = RESTRICTION_NAMES.filter(([k]) => r && r[k]).map(([, name]) => name);
  return kinds.length ? `${kinds.join(', ')} disabled in this room` : '';
}

// The room role shown on a row: the creator first, then a senior enforcer, then an enforcer.
export function roomRoleOf(roles) {
  if (roles.creator) return 'kapitan';
  if (roles.senior) return 'kagawad';
  if (roles.enforcer) return 'tanod';
  return null;
}

// ctx: shownName (after local nicknames), position (leaderboard, 0 none), roles {enforcer,
// senior, creator}, restrictions ({voice?, text?, camera?}).
export function memberRowSignature(m, ctx) {
  const flag = (v) => (v ? '1' : '0');
  return [
    text(m.id), memberOwnName(m), text(ctx.shownName), text(m.avatar), text(m.avatarShape), m.online === false ? '0' : '1',
    text(m.status), text(m.crownSubTier), list(m.badgeTiers).map(text).join(','), list(m.badgeDisplay).map(text).join(','),
    String((Number(m.patronSpent) || 0) + (Number(m.patronReceived) || 0)), String(Number(m.patronRankDeduction) || 0),
    String(Number(ctx.position) || 0), flag(ctx.roles.enforcer), flag(ctx.roles.senior), flag(ctx.roles.creator),
    JSON.stringify(ctx.restrictions || {}),
  ].join('|');
}

// The badge tier a row shows: the first displayed tier (when the record lists its choice,
// even an empty one) else the first owned tier, and only one the member owns.
export function shownBadgeTier(m) {
  const owned = list(m.badgeTiers).map(text).filter(Boolean);
  if (!owned.length) return null;
  const wanted = Array.isArray(m.badgeDisplay) ? m.badgeDisplay.map(text)[0] : owned[0];
  return wanted && owned.includes(wanted) ? wanted : null;
}

// A status dot's extra class: away while offline, else the status when it is one of three.
export function statusDotClass(m) {
  if (m.online === false) return 'away';
  return ['dnd', 'away', 'invisible'].includes(m.status) ? m.status : '';
}

// --- type-ahead --------------------------------------------------------------------------------

export const freshTypeAhead = () => ({ buf: '', idx: -1, ts: 0 });

const firstMatch = (names, prefix, from) => {
  for (let n = 0; n < names.length; n++) {
    const i = (from + n) % names.length;
    if (names[i].startsWith(prefix)) return i;
  }
  return -1;
};

// One key of the type-ahead over rows' names (trimmed, lower case): answers the next state;
// its idx is the found row (-1 for none).
export function typeAheadStep(state, names, key, now) {
  const k = String(key).toLowerCase();
  const kept = state && now - state.ts < TYPE_AHEAD_RESET_MS ? state : freshTypeAhead();
  let buf = kept.buf;
  let idx;
  if (buf && [...buf].every((c) => c === k)) {
    buf += k;
    const from = kept.idx >= 0 ? kept.idx + 1 : 0;
    idx = firstMatch(names, k, from % Math.max(names.length, 1));
  } else {
    buf += k;
    idx = names.findIndex((n) => n.startsWith(buf));
    if (idx < 0 && buf.length > 1) {
      buf = k;
      idx = names.findIndex((n) => n.startsWith(buf));
    }
  }
  return { buf, idx, ts: now };
}

// The state a row picked by the user leaves: its first letter, its index, the time.
export function typeAheadAt(name, index, now) {
  return { buf: Array.from(String(name).toLowerCase())[0] || '', idx: index, ts: now };
}

// Whether a key may start or continue a type-ahead: one letter or digit, no Ctrl, Meta or Alt.
export function isTypeAheadKey(e) {
  if (!e || e.ctrlKey || e.metaKey || e.altKey) return false;
  return typeof e.key === 'string' && /^[\p{L}\p{N}]$/u.test(e.key);
}
