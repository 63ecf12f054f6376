// Mic gifts without the DOM: the built-in catalogue and the server's replacing it, the cards
// a balance allows, the acknowledgement's texts, the effect's clamps, its one-per-duplicate
// memory and its confetti.
import { escapeHtml, ownValue } from '../core/index.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

const BUILT_IN = [
  ['rose', 'Rose', '🌹', 10], ['balloon', 'Balloon', '🎈', 11], ['coffee', 'Coffee', '☕', 12], ['donut', 'Donut', '🍩', 13],
  ['lollipop', 'Lollipop', '🍭', 14], ['heart', 'Heart', '❤️', 15], ['cupcake', 'Cupcake', '🧁', 16], ['clap', 'Applause', '👏', 18],
  ['bouquet', 'Bouquet', '💐', 19], ['star', 'Star', '⭐', 20], ['pizza', 'Pizza', '🍕', 22], ['teddybear', 'Teddy Bear', '🧸', 24],
  ['fire', 'Fire', '🔥', 25], ['cocktail', 'Cocktail', '🍹', 27], ['kiss', 'Kiss', '💋', 29], ['trophy', 'Trophy', '🏆', 30],
  ['partypopper', 'Party Popper', '🎉', 32], ['medal', 'Medal', '🥇', 34], ['diamond', 'Diamond', '💎', 35], ['unicorn', 'Unicorn', '🦄', 38],
  ['crown', 'Crown', '👑', 40], ['fireworks', 'Fireworks', '🎆', 42], ['rocket', 'Rocket', '🚀', 45], ['ufo', 'UFO', '🛸', 47],
  ['champagne', 'Champagne', '🍾', 50],
];
export const DEFAULT_MIC_GIFTS = Object.freeze(BUILT_IN.map(([id, name, emoji, cost]) => Object.freeze({ id, name, emoji, iconUrl: null, cost })));

// A catalogue entry as the dialog reads it (missing fields: empty texts, no image, 0 QZ).
export function readMicGift(e) {
  if (!isObject(e)) return null;
  const cost = Number(e.cost);
  return {
    id: text(e.id),
    name: text(e.name),
    emoji: text(e.emoji),
    iconUrl: text(e.iconUrl) || null,
    cost: Number.isFinite(cost) && cost > 0 ? Math.ceil(cost) : 0,
  };
}

// The catalogue in use: built-in until a non-empty list arrives, then the server's.
export function createMicGiftCatalog() {
  let gifts = DEFAULT_MIC_GIFTS.map((g) => ({ ...g }));
  return {
    list: () => gifts,
    // Answers whether the body replaced the catalogue.
    replace(body) {
      const list = isObject(body) && Array.isArray(body.gifts) ? body.gifts.map(readMicGift).filter(Boolean) : [];
      if (!list.length) return false;
      gifts = list;
      return true;
    },
    find: (id) => gifts.find((g) => g.id === text(id)) || null,
  };
}

export const affordable = (gift, balance) => gift.cost <= balance;

export const SELECT_TEXT = 'Select a gift to send';
export const SENDING_LABEL = 'Sending…';
export const NOT_CONNECTED_TEXT = 'Not connected to the server.';

export const chosenHtml = (gift) => `Send <strong>${escapeHtml(gift.name)}</strong> for <strong>${escapeHtml(gift.cost)} QZ</strong>?`;
export const sentHtml = (name) => `🎉 Sent <strong>${escapeHtml(text(name))}</strong>!`;

const REASONS = {
  no_mic_owner: "They're no longer on the mic.",
  target_changed: 'The mic changed hands — reopen to gift the new speaker.',
  not_viewing: 'Reopen this room, then try again.',
};

// The acknowledgement's line as markup, and whether the gift went through.
export function ackOutcome(ack) {
  const a = isObject(ack) ? ack : {};
  if (a.ok === true) return { ok: true, html: sentHtml(a.name) };
  const reason = text(a.reason);
  if (reason === 'insufficient') {
    return { ok: false, html: `Not enough QZ — you need <strong>${escapeHtml(text(a.need))}</strong>, have <strong>${escapeHtml(text(a.have))}</strong>.` };
  }
  const plain = ownValue(REASONS, reason);
  if (plain) return { ok: false, html: escapeHtml(plain) };
  if (reason === 'error' && text(a.message)) return { ok: false, html: `Couldn't send that gift: ${escapeHtml(text(a.message))}` };
  return { ok: false, html: escapeHtml("Couldn't send that gift. Try again.") };
}

// The owner's shown name: from the room's voice list, else "User #{id}".
export function ownerName(users, ownerId, nameOf) {
  const list = Array.isArray(users) ? users : [];
  const u = list.find((x) => isObject(x) && Number(x.id ?? x.userId) === Number(ownerId));
  if (!u) return `User #${ownerId}`;
  return text(nameOf(u)) || text(u.displayName) || text(u.username) || `User #${ownerId}`;
}

// --- the effect -------------------------------------------------------------------------------

export const EFFECT_REPEAT_MS = 1500;
export const EFFECT_OUT_MS = 500;
export const MIC_GIFT_CONFETTI_COLORS = Object.freeze(['#ef476f', '#ffd166', '#06d6a0', '#118ab2', '#f78c6b', '#c77dff']);
export const CONFETTI_PIECES = 28;

// A whole number from a value of any type (a number or a numeric text), else null.
function whole(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? Math.trunc(n) : null;
}
const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));

// Percent 25..300 (missing, unreadable or 0: 100) as a scale.
export function effectScale(fxSize) {
  const n = whole(fxSize);
  return clamp(n ? n : 100, 25, 300) / 100;
}
// Seconds 1..30 (missing, unreadable or 0: 5) as milliseconds.
export function effectDurationMs(fxDuration) {
  const n = whole(fxDuration);
  return clamp(n ? n : 5, 1, 30) * 1000;
}

export const effectKey = (e) => `${text(e.channelCode)}|${text(e.giftId) || text(e.emoji)}`;

// The window's memory of its last effect: the same key within 1.5 s is dropped.
export function createEffectMemory() {
  let last = null;
  return {
    admit(key, now) {
      if (last && last.key === key && now - last.at < EFFECT_REPEAT_MS && now >= last.at) return false;
      last = { key, at: now };
      return true;
    },
  };
}

// The effect's reading of an event: null when it has no room.
export function readEffect(e) {
  if (!isObject(e) || !text(e.channelCode)) return null;
  return {
    channelCode: text(e.channelCode),
    key: effectKey(e),
    emoji: text(e.emoji) || '🎁',
    iconUrl: text(e.iconUrl) || null,
    name: text(e.name),
    steady: e.fxAnimate === false,
    confetti: e.fxConfetti !== false,
    scale: effectScale(e.fxSize),
    durationMs: effectDurationMs(e.fxDuration),
  };
}

// One confetti piece's style values from a random source.
export function confettiPiece(i, random = Math.random) {
  const a = random() * 2 * Math.PI;
  const d = 90 + random() * 110;
  const m = Math.round(Math.cos(a) * d);
  const p = Math.round(Math.sin(a) * d * 0.8 - 40);
  return {
    mx: Math.round(m * 0.55), my: Math.round(p * 0.55 - 30), dx: m, dy: p + 120,
    rot: Math.round(random() * 720 - 360),
    color: MIC_GIFT_CONFETTI_COLORS[i % MIC_GIFT_CONFETTI_COLORS.length],
    width: 6 + Math.floor(random() * 5), height: 8 + Math.floor(random() * 8),
    round: i % 3 === 0,
    delay: (random() * 0.25).toFixed(2),
  };
}
