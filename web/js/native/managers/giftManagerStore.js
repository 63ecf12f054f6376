// The mic-gift manager's rules without a page: the add form's and the editor's checks in
// their order, the list as the server sends it, the rows' badges, the search, and the
// editor's change set and preview.

export const ICON_MAX_BYTES = 2 * 1024 * 1024;
export const GIFT_NAME_MAX = 40;
export const GIFT_EMOJI_MAX = 16;
export const COST_MIN = 1;
export const COST_MAX = 100000;
export const PREVIEW_ROOM = '__preview__';
export const FX_DEFAULTS = Object.freeze({ size: 100, duration: 5 });

const COST_TEXT = 'Cost must be between 1 and 100000 QZ';
const ICON_TEXT = 'Icon image is larger than 2 MB';
const ART_TEXT = 'Provide an emoji or upload an icon image';

const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

// The cost field's whole number, or null ("2.5", "1e3" and "" are none).
export function costOf(value) {
  const t = String(value ?? '').trim();
  if (!/^\d{1,6}$/.test(t)) return null;
  const n = Number(t);
  return n >= COST_MIN && n <= COST_MAX ? n : null;
}

// The add form's first problem, or null: name, cost, art, icon size.
export function addGiftProblem({ name, cost, emoji, file }) {
  if (!String(name || '').trim()) return 'Enter a name';
  if (costOf(cost) === null) return COST_TEXT;
  if (!String(emoji || '').trim() && !file) return ART_TEXT;
  if (file && file.size > ICON_MAX_BYTES) return ICON_TEXT;
  return null;
}

const clampStep = (v, min, max, step, fallback) => {
  const n = typeof v === 'number' ? v : Number(text(v));
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, Math.round((n - min) / step) * step + min));
};

// The answer's gifts that have an id, in the order received.
export function readManagedGifts(data) {
  const list = data && typeof data === 'object' && Array.isArray(data.gifts) ? data.gifts : [];
  return list.filter((g) => !!g && typeof g === 'object' && text(g.id) !== '').map((g) => ({
    id: text(g.id),
    name: text(g.name),
    cost: Number.isSafeInteger(g.cost) ? g.cost : costOf(g.cost) ?? 0,
    emoji: text(g.emoji),
    iconUrl: text(g.iconUrl) || null,
    enabled: g.enabled !== false,
    isSystem: g.isSystem === true,
    fxAnimate: g.fxAnimate !== false,
    fxConfetti: g.fxConfetti !== false,
    fxSize: g.fxSize === undefined || g.fxSize === null ? FX_DEFAULTS.size : clampStep(g.fxSize, 25, 300, 5, FX_DEFAULTS.size),
    fxDuration: g.fxDuration === undefined || g.fxDuration === null ? FX_DEFAULTS.duration : clampStep(g.fxDuration, 1, 30, 1, FX_DEFAULTS.duration),
  }));
}

// The row's badges: [text, class].
export function giftBadges(g) {
  const out = [[`🪙 ${g.cost} QZ`, 'is-cost'], g.isSystem ? ['Built-in', 'is-system'] : ['Custom', 'is-custom']];
  if (!g.fxAnimate) out.push(['Steady', 'is-fx']);
  if (!g.fxConfetti) out.push(['No confetti', 'is-fx']);
  if (g.fxSize !== FX_DEFAULTS.size) out.push([`${g.fxSize}%`, 'is-fx']);
  if (g.fxDuration !== FX_DEFAULTS.duration) out.push([`${g.fxDuration}s`, 'is-fx']);
  return out;
}

export const giftQuery = (value) => String(value || '').trim().toLowerCase();
export const giftMatches = (g, query) => !query || g.name.toLowerCase().includes(query) || g.id.includes(query);
export const noResultsText = (query) => `No gifts match “${query}”`;

export function giftCountText(list) {
  if (!list.length) return '';
  return `${list.length} gifts · ${list.filter((g) => g.enabled).length} live`;
}

export const deleteGiftText = (g) => `Delete "${g.name || g.id}"?`;

// The editor's fields as they open.
export const editorStart = (g) => ({
  cost: String(g.cost), emoji: g.emoji, animate: g.fxAnimate, confetti: g.fxConfetti, size: g.fxSize, duration: g.fxDuration,
});

// The slider's fill in percent.
export const sliderPct = (kind, value) => (kind === 'size' ? (value - 25) / 2.75 : (value - 1) / 0.29);

// The editor's first problem, or null: cost, icon size, art.
export function editorProblem(gift, fields, file) {
  if (costOf(fields.cost) === null) return COST_TEXT;
  if (file && file.size > ICON_MAX_BYTES) return ICON_TEXT;
  if (!String(fields.emoji || '').trim() && !file && !gift.iconUrl) return ART_TEXT;
  return null;
}

// Only the changed fields, as the form sends them: [[name, text or file]].
export function editorChanges(gift, fields, file) {
  const out = [];
  const cost = costOf(fields.cost);
  if (cost !== gift.cost) out.push(['cost', String(cost)]);
  const emoji = String(fields.emoji || '').trim();
  if (emoji !== gift.emoji) out.push(['emoji', emoji]);
  if (file) out.push(['icon', file]);
  if (fields.animate !== gift.fxAnimate) out.push(['fx_animate', String(fields.animate)]);
  if (fields.confetti !== gift.fxConfetti) out.push(['fx_confetti', String(fields.confetti)]);
  if (fields.size !== gift.fxSize) out.push(['fx_size', String(fields.size)]);
  if (fields.duration !== gift.fxDuration) out.push(['fx_duration', String(fields.duration)]);
  return out;
}

// The preview's effect. `stamp` makes each preview its own (never merged with the last one).
export function previewEffect(gift, fields, localIconUrl, stamp) {
  return {
    channelCode: PREVIEW_ROOM,
    giftId: `${gift.id}|${stamp}`,
    name: gift.name,
    iconUrl: localIconUrl || gift.iconUrl || null,
    emoji: String(fields.emoji || '').trim() || gift.emoji,
    fxAnimate: fields.animate,
    fxConfetti: fields.confetti,
    fxSize: fields.size,
    fxDuration: fields.duration,
  };
}

// The preview's time stamps: the current time, one past the last when the clock has not moved.
export function createStamps(now = () => Date.now()) {
  let last = -Infinity;
  return () => {
    last = Math.max(now(), last + 1);
    return last;
  };
}
