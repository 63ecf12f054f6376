// The service catalogue's rules without the DOM: reading the server's answer, the look-ups
// every screen uses, the highlight colours and the badge, crown and icon markup. Each rule
// takes the catalogue it reads; malformed entries read as missing, nothing throws.
import { escapeHtml, ownValue, resolveMediaUrl, safeHexColor, safeUrl } from '../core/index.js';

export const CATEGORIES = Object.freeze(['user', 'room', 'crown', 'badge', 'id', 'highlight', 'icon']);
export const DEFAULT_HIGHLIGHT = '#F5B301';
export const DEFAULT_ROOM_NAME_LIMIT = 50;
export const DEFAULT_CROWN_GLOW = '#FFD700';
// A tier id that may name a style property (--hl--<id>) and a data attribute.
export const TIER_ID = /^[A-Za-z0-9_-]{1,40}$/;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function emptyCatalog() {
  return Object.fromEntries(CATEGORIES.map((c) => [c, []]));
}

// An entry's id as text: a non-empty text or a finite number; else null (the entry is skipped).
function entryId(v) {
  if (typeof v === 'string') return v === '' ? null : v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return null;
}

// The catalogue of a 2xx answer's body, or null when the body is no object (the caller keeps
// what it had). A list that is not a list reads as empty; entries without an id are skipped.
export function readCatalog(body) {
  if (!isObject(body)) return null;
  const out = {};
  for (const c of CATEGORIES) {
    const list = Array.isArray(body[c]) ? body[c] : [];
    out[c] = [];
    for (const e of list) {
      if (!isObject(e)) continue;
      const id = entryId(e.id);
      if (id !== null) out[c].push({ ...e, id });
    }
  }
  return out;
}

const listOf = (catalog, category) => {
  const key = category === 'room_crown' ? 'crown' : category;
  if (!CATEGORIES.includes(key) || !isObject(catalog)) return [];
  const list = ownValue(catalog, key);
  return Array.isArray(list) ? list : [];
};

export function catalogItem(catalog, category, id) {
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  const key = String(id);
  if (key === '') return null;
  return listOf(catalog, category).find((e) => e.id === key) || null;
}

const text = (v) => (typeof v === 'string' ? v : '');

export function crownTierName(catalog, tier) {
  const entry = catalogItem(catalog, 'crown', tier);
  if (entry && text(entry.name)) return entry.name;
  const id = typeof tier === 'string' ? tier : '';
  return id ? id.charAt(0).toUpperCase() + id.slice(1) : null;
}

export const activeCrownTiers = (catalog) => listOf(catalog, 'crown').filter((e) => e.active !== false);

// Count minus position among the active crowns: the last (highest) 1, none or unknown count + 1.
export function crownTierRank(catalog, tier) {
  const active = activeCrownTiers(catalog);
  const key = typeof tier === 'string' || typeof tier === 'number' ? String(tier) : '';
  const i = key ? active.findIndex((e) => e.id === key) : -1;
  return i < 0 ? active.length + 1 : active.length - i;
}

const FEATURE_FIELDS = { ytmusic: 'featureYtmusic', karaoke: 'featureKaraoke', screen: 'featureScreenshare', image: 'featureImage' };

export function tierHasFeature(catalog, tier, feature) {
  const field = typeof feature === 'string' ? ownValue(FEATURE_FIELDS, feature) : undefined;
  const entry = catalogItem(catalog, 'user', tier);
  return !!(field && entry && entry[field] === true);
}

export const roomTierHasGames = (catalog, tier) => catalogItem(catalog, 'room', tier)?.featureGame === true;
export const roomTierCanRename = (catalog, tier) => catalogItem(catalog, 'room', tier)?.canRename === true;

// A positive whole number, or its digits as text; else null.
function positiveCount(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

export function roomNameLimitOf(entry) {
  return isObject(entry) ? positiveCount(entry.roomNameCharLimit) : null;
}

export function roomNameLimitFor(catalog, tier) {
  return roomNameLimitOf(catalogItem(catalog, 'room', tier)) ?? DEFAULT_ROOM_NAME_LIMIT;
}

// --- highlights -----------------------------------------------------------------------------

// A server colour as "#rrggbb": three or four digits expanded, an alpha pair dropped; anything
// else (five or seven digits included) null.
export function opaqueHex(value) {
  const c = safeHexColor(value);
  if (!c) return null;
  const d = c.slice(1);
  if (d.length === 3 || d.length === 4) return `#${[...d.slice(0, 3)].map((x) => x + x).join('')}`;
  if (d.length === 6 || d.length === 8) return `#${d.slice(0, 6)}`;
  return null;
}

export function highlightColor(catalog, tier) {
  const list = listOf(catalog, 'highlight');
  const entry = tier === undefined || tier === null
    ? list.find((e) => e.active !== false) || list[0]
    : catalogItem(catalog, 'highlight', tier);
  return (entry && opaqueHex(entry.color)) || DEFAULT_HIGHLIGHT;
}

// The root's style properties: [name, colour] for each highlight tier with a usable id and
// colour, then the default "--premium-highlight".
export function highlightProperties(catalog) {
  const out = [];
  for (const e of listOf(catalog, 'highlight')) {
    const colour = opaqueHex(e.color);
    if (colour && TIER_ID.test(e.id)) out.push([`--hl--${e.id}`, colour]);
  }
  out.push(['--premium-highlight', highlightColor(catalog)]);
  return out;
}

// The tier a "user-highlight-updated" sets: a usable id, else none (null).
export function highlightTierOf(tier) {
  return typeof tier === 'string' && TIER_ID.test(tier) ? tier : null;
}

// The member's id of that event: a positive whole number (or its digits); else null.
export function highlightUserId(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\s*\d+\s*$/.test(v) ? Number(v) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

// The marker a highlighted message carries: its style value follows the tier's root colour.
export const highlightStyleValue = (tier) => `var(--hl--${tier}, ${DEFAULT_HIGHLIGHT})`;

// --- badges, crowns and icons -----------------------------------------------------------------

// A web address: the plain or secure scheme, in lower case, then "://".
const isWebAddress = (v) => v.startsWith('http://') || v.startsWith('https://');
export const isImageBadge = (v) => typeof v === 'string' && (v.startsWith('/') || isWebAddress(v));

const badgeText = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

export function clampBadgeScale(scale) {
  if (typeof scale !== 'number' || !Number.isFinite(scale) || scale <= 0) return 1;
  return Math.min(3, Math.max(0.5, scale));
}

const imageSrc = (badge) => safeUrl(resolveMediaUrl(badge));

function scaledImageHtml(src, height, className) {
  const cls = className ? ` class="${escapeHtml(className)}"` : '';
  return `<img${cls} src="${escapeHtml(src)}" alt="" style="height:${escapeHtml(String(height))}em;width:auto;vertical-align:middle">`;
}

export function badgeHtml(badge, scale) {
  const b = badgeText(badge);
  if (!b) return '';
  if (!isImageBadge(b)) return escapeHtml(b);
  const src = imageSrc(b);
  return src ? scaledImageHtml(src, clampBadgeScale(scale), 'svc-badge-img') : '';
}

export function idBadgeHtml(catalog, key, fallbackHtml) {
  const fallback = typeof fallbackHtml === 'string' ? fallbackHtml : '';
  const entry = catalogItem(catalog, 'icon', key);
  const b = entry ? badgeText(entry.badge) : '';
  if (!b) return fallback;
  if (!isImageBadge(b)) return escapeHtml(b);
  const src = imageSrc(b);
  const s = entry.badgeScale;
  const height = typeof s === 'number' && Number.isFinite(s) && s > 0 ? s : 1;
  return src ? scaledImageHtml(src, height, 'svc-icon-img') : fallback;
}

// The crown's image or emoji in the given colour (else the tier's, else gold) as the glow.
export function crownBadgeHtml(catalog, tier, color, className) {
  const entry = catalogItem(catalog, 'crown', tier);
  const cls = typeof className === 'string' && className ? className : 'crown-badge-img';
  const glow = opaqueHex(color) || opaqueHex(entry && entry.color) || DEFAULT_CROWN_GLOW;
  const glowStyle = `--cglow:${escapeHtml(glow)}`;
  const b = entry ? badgeText(entry.badge) : '';
  if (b && isImageBadge(b)) {
    const src = imageSrc(b);
    if (src) return `<img class="${escapeHtml(cls)}" src="${escapeHtml(src)}" alt="" style="${glowStyle}">`;
  }
  return `<span class="${escapeHtml(cls)} crown-badge-emoji" style="${glowStyle}">${escapeHtml(b || '👑')}</span>`;
}
