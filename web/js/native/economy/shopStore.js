// The services shop's rules without the DOM: the member's plans as the server sends them and
// which of them are live, room rights, the tabs, duration prices in whole coins, and what each
// card offers (its button, in the order a card decides it), the settings panel's plan cards and
// badge picker, the room-gift targets and hint. Malformed input reads as none; nothing throws.
import { ownValue, safeHexColor } from '../core/index.js';

export const REFRESH_MS = 50;
export const PURCHASE_WAIT_MS = 6000;
export const SAVED_MS = 2000;

export const DISABLED_NOTICE = 'Subscription services are currently disabled by the server admin.';
export const GIFT_HINT_START = 'Select a room to see its current color & crown.';
export const GIFT_HINT_EMPTY = 'No other rooms available to gift to yet.';

// Months, labels, savings and the multiplier in tenths (k): a total is round(b × k / 10).
export const DURATIONS = Object.freeze([
  { months: 1, label: '1 Month', save: '', multiplier: '1', k: 10 },
  { months: 3, label: '3 Months', save: 'Save 10%', multiplier: '2.7', k: 27 },
  { months: 6, label: '6 Months', save: 'Save 17%', multiplier: '5', k: 50 },
  { months: 9, label: '9 Months', save: 'Save 20%', multiplier: '7.2', k: 72 },
  { months: 12, label: '1 Year', save: 'Save 25%', multiplier: '9', k: 90 },
]);
export const MONTHS = Object.freeze(DURATIONS.map((d) => d.months));

// The slots and the events that fill them.
export const SLOT_EVENTS = Object.freeze({
  'my-subscription': 'user', 'my-room-subscription': 'room', 'my-crown-subscription': 'crown',
  'my-room-crown-subscription': 'room_crown', 'my-badge-subscriptions': 'badge', 'my-id-subscriptions': 'id',
  'my-highlight-subscription': 'highlight',
});
const LIST_SLOTS = new Set(['badge', 'id']);
// Nickname tiers that carry a badge of their own for the badge picker.
const BADGE_TIERS = new Set(['mythic', 'apex']);

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : '');
export const capitalise = (s) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : '');

// A price in whole coins: a non-negative safe integer, else 0.
export function priceOf(entry) {
  const v = isObject(entry) ? entry.cost_qz : undefined;
  return typeof v === 'number' && Number.isSafeInteger(v) && v > 0 ? v : 0;
}
export const hasPrice = (entry) => priceOf(entry) > 0;

// round(b × k / 10) with halves up, in integers.
export function durationTotal(base, months) {
  const d = DURATIONS.find((x) => x.months === months) || DURATIONS[0];
  if (!Number.isSafeInteger(base) || base <= 0) return 0;
  return Math.floor((base * d.k + 5) / 10);
}
// A card's total for the chosen duration; IDs are one-time and never follow it.
export const totalFor = (kind, entry, months) => (kind === 'id' ? priceOf(entry) : durationTotal(priceOf(entry), months || 1));
export const periodText = (months) => (months === 1 ? '/mo' : `/${months}mo`);

// --- plans -------------------------------------------------------------------------------------

export function readPlan(v) {
  if (!isObject(v)) return null;
  const tier = typeof v.tier === 'number' && Number.isFinite(v.tier) ? String(v.tier) : text(v.tier);
  if (!tier) return null;
  const out = { tier };
  const color = safeHexColor(v.color);
  if (color) out.color = color;
  if (typeof v.expires_at === 'string' || typeof v.expires_at === 'number') out.expires_at = v.expires_at;
  return out;
}
export const readPlanList = (v) => (Array.isArray(v) ? v.map(readPlan).filter(Boolean) : []);

export function emptyPlans() {
  return { user: null, room: null, crown: null, room_crown: null, badge: [], id: [], highlight: null };
}

// The slot an event fills and its new value, or null for an event of no slot.
export function readSlotEvent(event, payload) {
  const slot = ownValue(SLOT_EVENTS, event);
  if (!slot) return null;
  return { slot, value: LIST_SLOTS.has(slot) ? readPlanList(payload) : readPlan(payload) };
}

function expiryTime(plan) {
  if (!plan || plan.expires_at === undefined || plan.expires_at === null || plan.expires_at === '') return null;
  const t = new Date(plan.expires_at).getTime();
  return Number.isNaN(t) ? -Infinity : t;
}
// Live: present and without an expiry, or expiring after now. An unreadable expiry is past.
export function isLive(plan, now) {
  if (!plan) return false;
  const t = expiryTime(plan);
  return t === null || t > now;
}
export const liveOrNull = (plan, now) => (isLive(plan, now) ? plan : null);

export function expiryDate(plan, opts) {
  const t = expiryTime(plan);
  if (t === null || !Number.isFinite(t)) return '';
  return new Date(t).toLocaleDateString(undefined, opts);
}

// --- rights, money, tabs -------------------------------------------------------------------------

// The owner, or one of the senior enforcers the opener passed.
export function hasRoomRights(userId, room, seniorIds) {
  const me = Number(userId);
  if (!Number.isFinite(me) || !isObject(room)) return false;
  if (room.created_by !== undefined && room.created_by !== null && Number(room.created_by) === me) return true;
  return (Array.isArray(seniorIds) ? seniorIds : []).some((id) => Number(id) === me);
}

// Senior enforcer ids as the query and the retarget payload carry them.
export function readSeniorIds(v) {
  const list = Array.isArray(v) ? v : typeof v === 'string' ? v.split(',') : [];
  return list.map((x) => Number(x)).filter((n) => Number.isSafeInteger(n) && n > 0);
}

// W in centavos against a price in coins.
export const affords = (cents, price) => cents >= 100n * BigInt(price);
export const balanceCoins = (cents) => (cents < 0n ? 0n : cents / 100n);

const active = (list) => (Array.isArray(list) ? list : []).filter((e) => isObject(e) && e.active === true);
const activeHighlights = (catalog) => (Array.isArray(catalog?.highlight) ? catalog.highlight : []).filter((e) => isObject(e) && e.active !== false);

export function shopTabs({ rights, catalog }) {
  const tabs = [['user', '👤 User']];
  if (rights) tabs.push(['room', '🏠 Room']);
  tabs.push(['crown', '👑 Crown'], ['giftroom', '🎁 Gift Room'], ['badge', '🏅 Badge'], ['id', '🪪 ID']);
  if (activeHighlights(catalog).length) tabs.push(['highlight', '✨ Highlight']);
  tabs.push(['my', '⚙️ Settings']);
  return tabs.map(([tab, label]) => ({ tab, label }));
}
export const durationHidden = (tab) => tab === 'my' || tab === 'id';

// --- cards ---------------------------------------------------------------------------------------

const UNLIMITED = 999999;
const grouped = (n) => Number(n).toLocaleString();
const wholeOr = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? Math.floor(v) : fallback);

export function capacityText(kind, entry) {
  if (kind === 'room') {
    const max = isObject(entry) ? entry.maxUsers : undefined;
    return `👥 ${typeof max === 'number' && Number.isFinite(max) ? grouped(Math.floor(max)) : 'Unlimited'}`;
  }
  const limit = wholeOr(isObject(entry) ? entry.roomOwnerLimit : undefined, 1);
  return `🏠 ${limit >= UNLIMITED ? 'Unlimited' : grouped(limit)}`;
}

export function featureLines(kind, entry) {
  const out = [];
  if (kind === 'user') {
    const n = wholeOr(isObject(entry) ? entry.roomOwnerLimit : undefined, 1);
    out.push(n >= UNLIMITED ? '🏠 Join or own unlimited rooms' : `🏠 Join or own up to ${n} room${n === 1 ? '' : 's'} at once`);
  }
  for (const f of Array.isArray(entry?.features) ? entry.features : []) if (typeof f === 'string' || typeof f === 'number') out.push(String(f));
  return out;
}

// A card's button, decided in the card's order. state: unavailable | active | subscribed |
// own-room | pay | need; pay carries its label (Get, Extend, Collect, Buy, Switch, Gift).
export function cardButton(card, ctx) {
  const { kind, entry, gift } = card;
  const { enabled, plans, now, cents, rights } = ctx;
  if (!enabled) return { state: 'unavailable' };
  const base = priceOf(entry);
  const price = totalFor(kind, entry, ctx.months);
  // Which button shows is decided on the monthly price; the duration's total may disable it.
  const can = affords(cents, base);
  if (gift) return can ? { state: 'pay', action: 'Gift', price } : { state: 'need', price };
  if (kind === 'badge') {
    const owned = (plans.badge || []).some((p) => p.tier === entry.id && isLive(p, now));
    if (owned) return { state: 'pay', action: 'Extend', price };
    return can ? { state: 'pay', action: 'Collect', price } : { state: 'need', price };
  }
  if (kind === 'id') return can ? { state: 'pay', action: 'Buy', price } : { state: 'need', price };
  const plan = liveOrNull(plans[kind], now);
  if (plan && plan.tier === entry.id) return { state: 'active', plan };
  if (kind === 'highlight') return can ? { state: 'pay', action: plan ? 'Switch' : 'Get', price } : { state: 'need', price };
  if (plan) return { state: 'subscribed' };
  if (kind === 'room_crown' && !rights) return { state: 'own-room' };
  return can ? { state: 'pay', action: 'Get', price } : { state: 'need', price };
}

export const payDisabled = (button, cents) => button.state === 'pay' && !affords(cents, button.price);
export const needTooltip = (price, cents) => `Need ${grouped(price)} QZ (Balance: ${balanceCoins(cents).toLocaleString()} QZ)`;

// The shop's lists: active tiers in the server's order; badges and IDs grouped by price.
export const userTiers = (catalog) => active(catalog?.user);
export const roomTiers = (catalog) => active(catalog?.room);
export const crownTiers = (catalog) => active(catalog?.crown);
export const highlightTiers = activeHighlights;
export function priceGroups(list) {
  const sorted = active(list).map((e, i) => ({ e, i })).sort((a, b) => priceOf(a.e) - priceOf(b.e) || a.i - b.i).map((x) => x.e);
  const groups = [];
  for (const e of sorted) {
    const last = groups[groups.length - 1];
    if (last && last.price === priceOf(e)) last.items.push(e);
    else groups.push({ price: priceOf(e), items: [e] });
  }
  return groups;
}
// "#{n} Priority": the first active crown gets the highest number.
export const crownPriority = (tiers, index) => tiers.length - index;

export function hexToRgbTriplet(color) {
  const hex = typeof color === 'string' && /^#[0-9a-fA-F]{6}$/.test(color) ? color : '#888888';
  return [1, 3, 5].map((i) => Number.parseInt(hex.slice(i, i + 2), 16) || 0).join(',');
}

// --- settings panel ------------------------------------------------------------------------------

export function planCards({ plans, catalog, now, rights }) {
  const rows = [['👤', 'User', 'user', plans.user], ['👑', 'Crown', 'crown', plans.crown]];
  if (rights) rows.push(['🏠', 'Room', 'room', plans.room]);
  if (activeHighlights(catalog).length) rows.push(['✨', 'Message Highlight', 'highlight', plans.highlight]);
  return rows.map(([icon, label, kind, plan]) => {
    const live = liveOrNull(plan, now);
    const entry = live ? (catalog?.[kind] || []).find((e) => isObject(e) && e.id === live.tier) : null;
    return {
      icon, label, kind, on: !!live,
      color: safeHexColor(entry?.color) || '#888',
      name: live ? text(entry?.name) || capitalise(live.tier) : '',
      expires: live ? expiryDate(live, { month: 'short', day: 'numeric', year: 'numeric' }) : '',
    };
  });
}

// The badge picker's options and the display list's starting choice (at most one).
export function badgeOptions({ plans, catalog, now, display }) {
  const list = Array.isArray(display) ? display.filter((t) => typeof t === 'string') : null;
  const options = [];
  const own = liveOrNull(plans.user, now);
  if (own && BADGE_TIERS.has(own.tier)) {
    const entry = (catalog?.user || []).find((e) => isObject(e) && e.id === own.tier);
    options.push({ tier: own.tier, badge: text(entry?.badge), name: capitalise(own.tier), on: list === null || list.includes(own.tier) });
  }
  const owned = [];
  for (const p of plans.badge || []) if (isLive(p, now) && !owned.includes(p.tier)) owned.push(p.tier);
  for (const tier of owned) {
    const entry = (catalog?.badge || []).find((e) => isObject(e) && e.id === tier);
    options.push({ tier, badge: text(entry?.badge), scale: entry?.badgeScale, name: text(entry?.name) || tier, on: !!list && list.includes(tier) });
  }
  // At most one chosen.
  let seen = false;
  for (const o of options) {
    if (o.on && seen) o.on = false;
    if (o.on) seen = true;
  }
  const count = list && list.some((t) => owned.includes(t)) ? 1 : 0;
  return { options, count };
}
export const badgeCountHint = (n) => `(${n} / 1 showing)`;

// A badge is shown as displayed when it is in the display list, or, with no list, the first owned.
export function badgeDisplayed(tier, plans, now, display) {
  if (Array.isArray(display)) return display.includes(tier);
  const first = (plans.badge || []).find((p) => isLive(p, now));
  return !!first && first.tier === tier;
}

// --- room gifts ----------------------------------------------------------------------------------

export function giftRoomTargets(channels, userId) {
  const me = Number(userId);
  return (Array.isArray(channels) ? channels : [])
    .filter((c) => isObject(c) && !c.is_dm && (typeof c.code === 'string' || typeof c.code === 'number') && String(c.code) !== ''
      && c.created_by !== undefined && c.created_by !== null && Number(c.created_by) !== me)
    .map((c) => ({ code: String(c.code), name: text(c.name) || String(c.code), room: c }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

const nameIn = (list, id) => {
  if (!id) return 'None';
  const entry = (Array.isArray(list) ? list : []).find((e) => isObject(e) && e.id === id);
  return text(entry?.name) || id;
};
export function giftRoomHint(room, catalog) {
  if (!isObject(room)) return GIFT_HINT_START;
  return `Current color: ${nameIn(catalog?.room, text(room.owner_sub_tier))} · Current crown: ${nameIn(catalog?.crown, text(room.owner_crown_tier))}`;
}

// --- the confirmation ----------------------------------------------------------------------------

export function confirmTexts({ name, action, cost, months }) {
  const n = Number(months) || 1;
  return {
    title: `${action} ${name}?`,
    cost: `${grouped(Number(cost) || 0)} QZ`,
    tail: `${n > 1 ? ` for ${n} months` : ''}. This will be deducted from your wallet immediately.`,
    yes: `Yes, ${action}`,
  };
}
