// Gifts between members without the DOM: the four kinds, the durations and their integer
// totals, the tiers a kind offers and which are owned, targets read from a query or a
// retarget, the window's choice state, one request in flight per kind, the received events'
// notices, the received card's marker (counted only while it is young) and its text.
import { escapeHtml, ownValue, safeHexColor } from '../core/index.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

export const GIFT_KINDS = Object.freeze({
  color: { kind: 'color', list: 'user', icon: '🎁', title: 'Gift a Color', noun: 'color', button: 'Gift Color', event: 'gift-user-color', locksLower: true, fallback: '#a78bfa' },
  badge: { kind: 'badge', list: 'badge', icon: '🏅', title: 'Gift a Badge', noun: 'badge', button: 'Gift Badge', event: 'gift-user-badge', locksLower: false, fallback: '#a78bfa' },
  crown: { kind: 'crown', list: 'crown', icon: '👑', title: 'Gift a Crown', noun: 'crown', button: 'Gift Crown', event: 'gift-user-crown', locksLower: false, fallback: '#facc15' },
  highlight: { kind: 'highlight', list: 'highlight', icon: '✨', title: 'Gift a Highlight', noun: 'highlight', button: 'Gift Highlight', event: 'gift-user-highlight', locksLower: false, fallback: '#F5B301' },
});
export const GIFT_KIND_NAMES = Object.freeze(Object.keys(GIFT_KINDS));

// Any other kind is a colour gift; only the window title says "Send a Gift" for it.
export const giftKind = (kind) => ownValue(GIFT_KINDS, kind) || GIFT_KINDS.color;
export const giftTitle = (kind) => ownValue(GIFT_KINDS, kind)?.title || 'Send a Gift';

// Weeks are priced by days of a 30-day month, months by whole months.
export const GIFT_DURATIONS = Object.freeze([
  { value: 'w1', label: '1 Week', sub: '≈¼ mo', days: 7 },
  { value: 'w2', label: '2 Weeks', sub: '≈½ mo', days: 14 },
  { value: 1, label: '1 Month', sub: '', months: 1 },
  { value: 3, label: '3 Months', sub: '×3', months: 3 },
  { value: 6, label: '6 Months', sub: '×6', months: 6 },
  { value: 9, label: '9 Months', sub: '×9', months: 9 },
  { value: 12, label: '1 Year', sub: '×12', months: 12 },
]);
export const DEFAULT_DURATION = GIFT_DURATIONS[2];

export const giftDuration = (value) => GIFT_DURATIONS.find((d) => String(d.value) === text(value)) || DEFAULT_DURATION;

// A monthly price as a whole number of QZ (missing, negative or unreadable: 0).
export function monthlyPrice(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) && n > 0 ? Math.ceil(n) : 0;
}

// Integers only: a week of a 10 QZ tier is ceil(70 / 30) = 3, never less than 1.
export function giftTotal(price, duration) {
  const c = monthlyPrice(price);
  const d = giftDuration(duration);
  if (d.days) return Math.max(1, Math.ceil((c * d.days) / 30));
  return c * d.months;
}

// The active tiers of a kind's catalogue list.
export function giftTiers(list, kind) {
  const k = giftKind(kind);
  if (!Array.isArray(list)) return [];
  return list.filter((e) => isObject(e) && e.active === true && text(e.id) !== '').map((e) => ({
    id: text(e.id),
    name: text(e.name) || text(e.id),
    color: safeHexColor(e.color) || k.fallback,
    price: monthlyPrice(e.cost_qz),
    icon: text(e.badge),
  }));
}

// Colour gifts lock every tier up to and including the recipient's current one.
export function ownedTierIds(tiers, kind, currentTier) {
  if (!giftKind(kind).locksLower) return new Set();
  const at = tiers.findIndex((t) => t.id === text(currentTier));
  return new Set(at < 0 ? [] : tiers.slice(0, at + 1).map((t) => t.id));
}

const wholeOrNull = (v) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^-?\d+$/.test(v.trim()) ? Number(v) : NaN;
  return Number.isSafeInteger(n) ? n : null;
};

// The pop-out's first target, from its page query (a URLSearchParams or a plain object).
export function targetFromQuery(q) {
  const get = (k) => text(typeof q?.get === 'function' ? q.get(k) : q?.[k]);
  return {
    kind: ownValue(GIFT_KINDS, get('giftKind')) ? get('giftKind') : 'color',
    uid: get('targetUserId'),
    name: get('name') || 'this user',
    tier: get('tier'),
    code: get('room'),
    bal: wholeOrNull(get('bal')) ?? 0,
  };
}

// A retarget's payload over the previous target; null when it is no object.
export function retarget(payload, prev) {
  if (!isObject(payload)) return null;
  const kind = text(payload.kind);
  return {
    kind: ownValue(GIFT_KINDS, kind) ? kind : 'color',
    uid: text(payload.uid),
    name: text(payload.name) || 'this user',
    tier: text(payload.tier),
    code: text(payload.code),
    bal: wholeOrNull(payload.bal) ?? (prev && wholeOrNull(prev.bal)) ?? 0,
  };
}

// The balance the window shows: this window's, else in the pop-out what the opener knew.
export function shownBalance(spendable, target, inPopout) {
  const own = Math.max(0, Math.floor(Number(spendable) || 0));
  if (inPopout && own === 0 && target && Number(target.bal) > 0) return Math.floor(Number(target.bal));
  return own;
}

// "r, g, b" of a #rrggbb colour, for the tints (no color-mix() in the host's engine).
export function rgbTriplet(hex) {
  const m = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(typeof hex === 'string' ? hex : '');
  return m ? [m[1], m[2], m[3]].map((h) => parseInt(h, 16)).join(', ') : null;
}

export const groupDigits = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

export const NOT_CONNECTED_TEXT = 'Not connected to the server.';
export const SENDING_TEXT = 'Gifting…';

// What the foot shows for a choice. busy: a gift of this kind is still unanswered;
// connected: whether a send could go out now.
export function choiceState({ kind, tier, duration, balance, busy = false, connected = true }) {
  const k = giftKind(kind);
  const what = k.kind === 'badge' ? 'a badge' : 'a tier';
  if (!tier) {
    return { totalText: '— QZ', hint: `Pick ${what} to see the price`, short: false, canSend: false, accent: null };
  }
  const d = giftDuration(duration);
  const total = giftTotal(tier.price, d.value);
  const base = { total, totalText: `${groupDigits(total)} QZ`, accent: tier.color };
  if (balance < total) {
    return { ...base, hint: `Need ${groupDigits(total - balance)} more QZ — top up first`, short: true, canSend: false };
  }
  if (!connected) return { ...base, hint: NOT_CONNECTED_TEXT, short: true, canSend: false };
  return { ...base, hint: `${tier.name} ${k.noun} · ${d.label}`, short: false, canSend: !busy };
}

// The payload of a kind's gift event.
export function giftPayload(target, tierId, duration) {
  return {
    targetUserId: target.uid,
    tier: tierId,
    duration: giftDuration(duration).value,
    channelCode: target.code ? target.code : null,
  };
}

const amount = (v) => {
  const n = wholeOrNull(v);
  return n === null ? 0 : n;
};
export const insufficientNotice = (p) => `Insufficient QZ — need ${amount(p?.need)}, have ${amount(p?.have)}.`;
export const insufficientHint = (p) => `Not enough QZ — need ${amount(p?.need)} QZ`;

// The received events: the notice (none for a DM gift of the member kinds) and the card's kind.
export const RECEIVED_EVENTS = Object.freeze({
  'gift-color-received': { card: 'color', notice: (from, tier) => `🎁 ${from} gifted you the ${tier} color!`, dmQuiet: true },
  'gift-badge-received': { card: 'badge', notice: (from) => `🎁 ${from} gifted you a badge!`, dmQuiet: true },
  'gift-crown-received': { card: 'crown', notice: (from) => `🎁 ${from} gifted you a crown!`, dmQuiet: true },
  'gift-highlight-received': { card: 'highlight', notice: (from) => `🎁 ${from} gifted you a highlight!`, dmQuiet: true },
  'gift-room-color-received': { card: 'room_color', notice: (from, tier) => `🎁 ${from} gifted your room the ${tier} color!`, dmQuiet: false },
  'gift-room-crown-received': { card: 'room_crown', notice: (from) => `🎁 ${from} gifted your room a crown!`, dmQuiet: false },
});

// The notice of a received event, or null (a missing payload, a DM gift of a member kind).
export function receivedNotice(event, payload) {
  const e = ownValue(RECEIVED_EVENTS, event);
  if (!e || !isObject(payload)) return null;
  if (e.dmQuiet && payload.fromDm === true) return null;
  return e.notice(text(payload.from) || 'Someone', text(payload.tier));
}

// The card's de-duplication marker: shared by the windows through local storage; one younger
// than this counts, an older one is stale (a window closed before removing it).
export const MARKER_LIFE_MS = 8000;
export function markerKey(kind, p) {
  const expiry = text(p?.expiresAt) || text(p?.duration);
  return `morva_gift_seen_${text(kind)}_${text(p?.tier)}_${expiry}_${text(p?.from)}`;
}
// A marker's value: the time of showing in milliseconds, then ":" and the claiming window's token.
export const markerValue = (now, token) => `${now}:${token}`;
export function markerFresh(value, now) {
  const t = Number(String(value).split(':')[0]);
  return Number.isFinite(t) && now - t >= 0 && now - t < MARKER_LIFE_MS;
}

export function giftDurationText(v) {
  if (typeof v === 'number' && Number.isFinite(v)) return v === 12 ? '1 year' : v === 1 ? '1 month' : `${v} months`;
  return text(v);
}

export const CARD_FALLBACK_COLOR = '#faa61a';
export const cardColor = (c) => (typeof c === 'string' && /^#[0-9a-fA-F]{6}$/.test(c) ? c : CARD_FALLBACK_COLOR);

const upperFirst = (s) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : '');
const prettyTier = (tier) => (tier ? tier.charAt(0).toUpperCase() + tier.slice(1).replace(/_/g, ' ') : '');

export const CARD_KINDS = Object.freeze({
  color: { list: 'user', word: 'Color', suffix: ' Color', icon: 'swatch' },
  room_color: { list: 'room', word: 'Color', suffix: ' Room Color', icon: 'swatch' },
  badge: { list: 'badge', word: 'Badge', suffix: ' Badge', icon: 'badge' },
  highlight: { list: 'highlight', word: 'Highlight', suffix: ' Highlight', icon: 'swatch' },
  crown: { list: 'crown', word: 'Crown', suffix: ' Crown', icon: 'crown' },
  room_crown: { list: 'crown', word: 'Crown', suffix: ' Room Crown', icon: 'crown' },
});

// The card's icon and description as markup, or null for an unknown kind. look: {itemName(list,
// tier), crownName(tier), crownHtml(tier, color, className), imageHtml(src, className) for an
// image badge or null}.
export function cardContent(kind, p, look) {
  const k = ownValue(CARD_KINDS, kind);
  if (!k || !isObject(p)) return null;
  const tier = text(p.tier);
  const color = cardColor(p.color);
  let name;
  if (k.icon === 'crown') name = text(look.crownName(tier)) || k.word;
  else name = text(look.itemName(k.list, tier)) || prettyTier(tier) || k.word;
  let iconHtml;
  if (k.icon === 'swatch') {
    iconHtml = `<span class="gift-popup-swatch" style="--sw:${escapeHtml(color)}"></span>`;
  } else if (k.icon === 'crown') {
    iconHtml = look.crownHtml(tier, color, 'gift-popup-crown-icon') || '';
  } else {
    const emoji = text(p.emoji) || '🏅';
    iconHtml = look.imageHtml(emoji, 'gift-popup-badge-img') || `<span class="gift-popup-emoji">${escapeHtml(emoji)}</span>`;
  }
  const from = text(p.from) || 'Someone';
  const room = text(p.roomName);
  const dur = giftDurationText(p.duration);
  const descHtml = `<strong>${escapeHtml(from)}</strong> gifted you a <strong>${escapeHtml(name + k.suffix)}</strong>`
    + (room ? ` for <strong>${escapeHtml(room)}</strong>` : '')
    + (dur ? ` for ${escapeHtml(dur)}` : '') + '!';
  return { iconHtml, descHtml, color };
}

// One gift of each kind in flight per window: while one waits, nothing else of that kind goes
// out. A wait ends by its answer or, unanswered, once fresh state has come back.
export function createFlights() {
  const busy = new Map(); // kind -> {id, unknown}
  let next = 0;
  return {
    start(kind) {
      if (busy.has(kind)) return null;
      const id = ++next;
      busy.set(kind, { id, unknown: false });
      return id;
    },
    busy: (kind) => busy.has(kind),
    unknown: (kind) => !!busy.get(kind)?.unknown,
    markUnknown(kind, id) {
      const f = busy.get(kind);
      if (f && f.id === id) f.unknown = true;
    },
    end(kind, id) {
      const f = busy.get(kind);
      if (f && (id === undefined || f.id === id)) busy.delete(kind);
    },
    clear: () => busy.clear(),
  };
}

// Waits for both of a set of events after an unanswered request: done() once each has come.
export function createRefreshWait(names) {
  const left = new Set(names);
  return {
    seen(name) {
      left.delete(name);
      return left.size === 0;
    },
    done: () => left.size === 0,
  };
}

// --- room gifts (the shop's "Gift Room" tab) -----------------------------------------------

export const ROOM_GIFT_WAIT_MS = 9000;
export const ROOM_GIFT_TEXTS = Object.freeze({
  pending: '🎁 Sending your gift…',
  timedOut: '✕ Gift timed out — please try again.',
  unknown: '⏳ No answer yet — check your wallet before gifting again.',
  failed: 'Gift failed. Please try again.',
});
// The shop's kinds and the wire's.
export const roomGiftKind = (giftKind) => (giftKind === 'room_crown' ? 'crown' : 'color');
export const roomGiftEvents = (kind) => ({
  send: `gift-room-${kind}`, sent: `gift-room-${kind}-sent`, insufficient: `gift-room-${kind}-insufficient`,
});

// A room gift's outcome for an event that reached the shop, or null when the event is not
// this gift's. gift: {kind: "color" | "crown", roomCode, tier, targetName, cost}.
export function roomGiftOutcome(gift, event, payload) {
  const ev = roomGiftEvents(gift.kind);
  const p = isObject(payload) ? payload : {};
  if (event === ev.sent) {
    if (text(p.roomCode) !== gift.roomCode || text(p.tier) !== gift.tier) return null;
    return { state: 'ok', text: `✓ ${upperFirst(gift.tier)} ${gift.kind} gifted to ${gift.targetName}!` };
  }
  if (event === ev.insufficient) {
    if (text(p.tier) !== gift.tier) return null;
    const need = wholeOrNull(p.need);
    return { state: 'err', text: `✕ Not enough QZ — you need ${need === null ? gift.cost : need} QZ` };
  }
  if (event === 'error-msg') {
    const msg = typeof payload === 'string' ? payload : isObject(payload) ? text(payload.message) : '';
    return { state: 'err', text: `✕ ${msg || ROOM_GIFT_TEXTS.failed}` };
  }
  return null;
}
