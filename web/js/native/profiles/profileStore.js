// Profile rules without the DOM: display-name checks by tier and level, avatar files and
// shapes, the profile-change keys, local nicknames, status labels and the viewer's accent.
import { safeHexColor, serverNumber, serverText } from '../core/index.js';

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = serverText;

export const NOT_CONNECTED_TEXT = 'Not connected to the server.';
export const BIO_MAX = 190;
export const AVATAR_MAX_BYTES = 5 * 1024 * 1024;
export const RENAME_WAIT_MS = 8000;
export const SAVED_CLEAR_MS = 3000;

// --- display names ---------------------------------------------------------------------------

export function levelOf(user) {
  if (!isObject(user)) return 0;
  const eff = serverNumber(user.effectiveLevel);
  if (Number.isFinite(eff)) return eff;
  const roles = Array.isArray(user.roles) ? user.roles : [];
  let best = 0;
  for (const r of roles) {
    const n = serverNumber(r && r.level);
    if (Number.isFinite(n) && n > best) best = n;
  }
  return best;
}

export function nameMaxLength(user) {
  return (isObject(user) && user.isAdmin) || levelOf(user) >= 30 ? 40 : 20;
}

export const NAME_MIN = 5;

export function nameHint(user) {
  if (!isObject(user) || !user.subTier) return 'Get a color subscription to set a custom nickname.';
  return `Letters, numbers, symbols/emoji, and spaces (5–${nameMaxLength(user)} chars)`;
}

// White space (tabs included) collapses to one space before any check.
export function normaliseName(value) {
  return text(value).trim().replace(/\s+/g, ' ');
}

const NAME_CHARS = /^[\p{L}\p{N}\p{S}\p{M}\p{P} _]*$/u;

// null when the (normalised) name may be sent, else the notice text.
export function nameProblem(name, user) {
  const max = nameMaxLength(user);
  if (name.length < NAME_MIN) return 'Display name must be at least 5 characters';
  if (name.length > max) return `Display name too long (max ${max} chars)`;
  if (!NAME_CHARS.test(name)) return 'Display name has invalid characters';
  return null;
}

export function shownName(user) {
  if (!isObject(user)) return '';
  return text(user.displayName) || text(user.username);
}

// What "Save" sends: {error} or {rename: name|null, bio}. Without a tier the name is never read.
export function profileSave(user, nameInput, bioInput) {
  let rename = null;
  if (isObject(user) && user.subTier) {
    const name = normaliseName(nameInput);
    const error = nameProblem(name, user);
    if (error) return { error };
    if (name !== normaliseName(shownName(user))) rename = name;
  }
  return { rename, bio: bioInput === null || bioInput === undefined ? null : text(bioInput) };
}

export function showsRemove(user) {
  return isObject(user) && !!text(user.displayName) && text(user.displayName) !== text(user.username);
}

// --- avatars ----------------------------------------------------------------------------------

export const SHAPES = Object.freeze([
  { value: 'circle', label: 'Circle' },
  { value: 'rounded', label: 'Rounded' },
  { value: 'squircle', label: 'Squircle' },
  { value: 'hex', label: 'Hexagon' },
  { value: 'diamond', label: 'Diamond' },
]);
const SHAPE_NAMES = new Set(SHAPES.map((s) => s.value));
const SHAPE_ALIASES = { square: 'rounded', hexagon: 'hex' };

export function shapeOf(value) {
  if (typeof value !== 'string') return 'circle';
  if (SHAPE_NAMES.has(value)) return value;
  return Object.prototype.hasOwnProperty.call(SHAPE_ALIASES, value) ? SHAPE_ALIASES[value] : 'circle';
}

export const avatarShapeClass = (value) => `avatar-${shapeOf(value)}`;

export function isPickerShape(value) {
  return typeof value === 'string' && SHAPE_NAMES.has(value);
}

export function avatarFileProblem(file) {
  if (!file) return 'Not an image file';
  if (!(serverNumber(file.size) <= AVATAR_MAX_BYTES)) return 'Image too large (max 5 MB)';
  if (!text(file.type).startsWith('image/')) return 'Not an image file';
  return null;
}

export function initialOf(name, fallback = '?') {
  const first = Array.from(text(name).trim())[0];
  return first ? first.toUpperCase() : fallback;
}

// --- profile changes --------------------------------------------------------------------------

const CHANGE_KEYS = ['displayName', 'username', 'avatar', 'avatarShape', 'bio', 'badgeDisplay'];

// The keys present in a "user-profile-changed" payload, or null without a user id.
export function readChange(payload) {
  if (!isObject(payload)) return null;
  const id = serverNumber(payload.userId);
  if (!Number.isFinite(id)) return null;
  const change = {};
  for (const k of CHANGE_KEYS) if (Object.prototype.hasOwnProperty.call(payload, k)) change[k] = payload[k];
  return { userId: id, change };
}

export const has = (change, key) => isObject(change) && Object.prototype.hasOwnProperty.call(change, key);

export function touchesDrawing(change) {
  return has(change, 'displayName') || has(change, 'avatar') || has(change, 'avatarShape');
}

// The own record after a change (bio null becomes empty).
export function applyToOwn(user, change) {
  const next = { ...user };
  for (const k of CHANGE_KEYS) {
    if (!has(change, k)) continue;
    next[k] = k === 'bio' && change[k] === null ? '' : change[k];
  }
  return next;
}

// DM channels whose partner is the user take the change (a new display name is also the
// partner's user name there); true when any matched and the list shows something new.
export function patchDmTargets(list, userId, change) {
  let shown = false;
  for (const c of Array.isArray(list) ? list : []) {
    const target = isObject(c) && c.is_dm && isObject(c.dm_target) ? c.dm_target : null;
    if (!target || serverNumber(target.id) !== userId) continue;
    if (has(change, 'displayName')) {
      target.display_name = text(change.displayName);
      target.username = text(change.displayName);
    }
    if (has(change, 'avatar')) target.avatar = text(change.avatar);
    if (has(change, 'avatarShape')) target.avatarShape = text(change.avatarShape);
    if (has(change, 'displayName') || has(change, 'avatar')) shown = true;
  }
  return shown;
}

// --- local nicknames --------------------------------------------------------------------------

export function parseNicknames(stored) {
  if (typeof stored !== 'string' || !stored) return {};
  try {
    const obj = JSON.parse(stored);
    if (!isObject(obj)) return {};
    const out = {};
    for (const [k, v] of Object.entries(obj)) if (typeof v === 'string' && v) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

export function withNickname(map, userId, answer) {
  const next = { ...map };
  const key = String(userId);
  const v = typeof answer === 'string' ? answer.trim() : '';
  if (v) next[key] = v;
  else delete next[key];
  return next;
}

export function nicknameOf(map, userId) {
  if (userId === undefined || userId === null) return null;
  const key = String(userId);
  return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : null;
}

// --- the viewer -------------------------------------------------------------------------------

const STATUS_LABELS = { online: 'Online', away: 'Away', dnd: 'Do Not Disturb', invisible: 'Offline', offline: 'Offline' };

export function statusLabel(status) {
  return Object.prototype.hasOwnProperty.call(STATUS_LABELS, status) ? STATUS_LABELS[status] : 'Online';
}

export function dotState(profile) {
  if (!isObject(profile) || !profile.online) return 'offline';
  const s = text(profile.status) || 'online';
  return Object.prototype.hasOwnProperty.call(STATUS_LABELS, s) ? s : 'online';
}

export function profileAccent(profile) {
  if (!isObject(profile)) return null;
  const first = Array.isArray(profile.roles) && isObject(profile.roles[0]) ? profile.roles[0].color : null;
  return safeHexColor(profile.subColor) || safeHexColor(first) || null;
}

export function roleChips(profile) {
  if (!isObject(profile) || !Array.isArray(profile.roles)) return [];
  return profile.roles.filter(isObject).map((r) => ({ name: text(r.name), color: safeHexColor(r.color) || '#888' }))
    .filter((r) => r.name);
}

export function tierLabel(tier) {
  const t = text(tier);
  return t ? t[0].toUpperCase() + t.slice(1) : '';
}

export function joinedText(profile, locale) {
  if (!isObject(profile) || profile.isPrivate || !profile.createdAt) return '';
  const d = new Date(profile.createdAt);
  if (Number.isNaN(d.getTime())) return '';
  return d.toLocaleDateString(locale, { year: 'numeric', month: 'short', day: 'numeric' });
}

export function profileTitle(name) {
  const n = text(name);
  return n ? `${n}’s Profile` : 'Profile';
}

// A "user-profile" record with the defaults for missing or wrong-typed fields.
export function readProfile(p) {
  if (!isObject(p)) return null;
  const id = serverNumber(p.id);
  if (!Number.isFinite(id)) return null;
  const num = (v) => (Number.isFinite(serverNumber(v)) ? serverNumber(v) : 0);
  return {
    id,
    username: text(p.username),
    displayName: text(p.displayName),
    avatar: text(p.avatar),
    avatarShape: shapeOf(p.avatarShape),
    status: text(p.status) || 'online',
    online: p.online === true,
    bio: text(p.bio),
    roles: Array.isArray(p.roles) ? p.roles.filter(isObject) : [],
    subTier: text(p.subTier),
    subColor: text(p.subColor),
    isPrivate: p.isPrivate === true,
    createdAt: text(p.createdAt),
    patronSpent: num(p.patronSpent),
    patronReceived: num(p.patronReceived),
    patronRankDeduction: num(p.patronRankDeduction),
  };
}
