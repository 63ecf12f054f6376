// The emoji management window's rules without DOM: the bulk upload's local size check and its
// notices, the search, the preview's size, the category options and the code prompt.

export const EMOJI_SIZES = Object.freeze([
  ['xxs', 'XXS', 'Extra Extra Small'], ['xs', 'XS', 'Extra Small'], ['s', 'S', 'Small'], ['m', 'M', 'Medium'],
  ['l', 'L', 'Large'], ['xl', 'XL', 'Extra Large'], ['xxl', 'XXL', 'Extra Extra Large'],
].map(([key, label, title]) => Object.freeze({ key, label, title })));
export const CODE_MAX = 20;
export const DEFAULT_EMOJI_KB = 256;
export const BUILT_IN_PREFIX = 'yahoo_';

const SIZE_KEYS = EMOJI_SIZES.map((s) => s.key);
const str = (v) => (typeof v === 'string' ? v : '');
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export const isSizeKey = (v) => SIZE_KEYS.includes(v);

// The setting max_emoji_kb as a whole number (256 when unreadable).
export function emojiLimitKb(value) {
  const n = Number.parseInt(String(value ?? ''), 10);
  return Number.isSafeInteger(n) && n > 0 ? n : DEFAULT_EMOJI_KB;
}

// The chosen files split by the limit: {send, skipped} (skipped: how many were too large).
export function splitBySize(files, limitKb) {
  const send = [];
  let skipped = 0;
  for (const f of files) {
    if (f.size > limitKb * 1024) skipped += 1;
    else send.push(f);
  }
  return { send, skipped };
}

export const allTooLargeText = (limitKb) => `All files exceeded the ${limitKb} KB limit`;
export const uploadingText = (k) => `Uploading ${k} emoji${k > 1 ? 's' : ''}...`;

// The notice of a finished upload: {text, kind} from the answer's lists and the local skips.
export function uploadedNotice(data, localSkipped) {
  const uploaded = data && Array.isArray(data.uploaded) ? data.uploaded.length : 0;
  const skipped = (data && Array.isArray(data.errors) ? data.errors.length : 0) + localSkipped;
  const text = `${plural(uploaded, 'emoji')} uploaded${skipped ? ` (${skipped} skipped)` : ''}`;
  return { text, kind: uploaded > 0 ? 'success' : 'error' };
}

// The answer's `error`, else the fallback.
export const answerError = (data, fallback) => (data && typeof data.error === 'string' && data.error ? data.error : fallback);

// The name as shown between colons, without its backquotes.
export const colonName = (name) => `:${str(name).replace(/`/g, '')}:`;

// Emojis whose name or code holds the query (trimmed, lower-cased); all without one.
export function filterEmojis(list, query) {
  const all = Array.isArray(list) ? list : [];
  const q = str(query).trim().toLowerCase();
  if (!q) return all;
  return all.filter((e) => str(e.name).toLowerCase().includes(q) || str(e.code).toLowerCase().includes(q));
}

// The preview's size class: the emoji's own size, else the server's default, else "m".
export function previewSize(emoji, fallback) {
  if (emoji && isSizeKey(emoji.size)) return emoji.size;
  return isSizeKey(fallback) ? fallback : 'm';
}

export const hasCategoryMenu = (name) => !str(name).startsWith(BUILT_IN_PREFIX);

// The category menu's options: {key, label, active}; an emoji without a category is in "others".
export function categoryOptions(categories, current) {
  const mine = str(current) || 'others';
  return (Array.isArray(categories) ? categories : [])
    .filter((c) => c && (typeof c.key === 'string' || typeof c.key === 'number') && String(c.key))
    .map((c) => ({ key: String(c.key), label: str(c.name) || String(c.key), active: String(c.key) === mine }));
}

export const codePromptText = (name) => `Enter emoji code for :${str(name)}: (e.g., smile, :), =D, =->, =8->, =b-), =:bz)`;

// The code as the prompt offers it: without surrounding colons.
export const promptDefault = (code) => str(code).replace(/^:+|:+$/g, '');

// The prompt's answer: null (cancelled), {error} or {code} without any white space.
export function codeFromAnswer(answer) {
  if (answer === null || answer === undefined) return null;
  const code = String(answer).replace(/\s+/g, '');
  if (code.length > CODE_MAX) return { error: `Code too long (max ${CODE_MAX})` };
  return { code };
}

export const codeSetText = (code) => (code ? `Code set: :${code}:` : 'Code cleared');
export const sizeSetText = (size) => `Size set to ${String(size).toUpperCase()}`;
export const categorySetText = (key) => `Category \u2192 ${String(key).toUpperCase()}`;
export const deletedText = (name) => `Emoji :${str(name)}: deleted`;
export const emptyListText = (searching) => (searching ? 'No emojis match your search' : 'No custom emojis uploaded');

// The focus index after an arrow key in a menu of n options, wrapping around.
export function wrappedIndex(current, step, n) {
  if (n <= 0) return -1;
  if (current < 0) return step > 0 ? 0 : n - 1;
  return (((current + step) % n) + n) % n;
}
