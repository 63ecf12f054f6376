// The emoji rules without the DOM: short codes from the keyword table, the custom emoji
// catalogue with its categories and favourites, lookups, picker tabs, search, recents and the
// ":" completion's matches.
import { emojiKeywords } from './emojiTable.js';

export { emojiKeywords };

export const EMOJI_SIZES = Object.freeze(['xxs', 'xs', 's', 'm', 'l', 'xl', 'xxl']);
export const PICKS_TAB = '__picks';
export const RECENT_MAX = 10;
export const SEARCH_MAX = 30;
export const CATEGORY_NAME_MAX = 30;
export const COMPLETION_SHOWN = 10;
const COMPLETION_COLLECT = 20;

// Stand in while the server sends no category.
export const DEFAULT_CATEGORIES = Object.freeze([
  { key: 'Yahoo', name: 'Yahoo', icon: '=))', is_system: false },
  { key: 'cuties', name: 'Cuties', icon: ':biggrin:', is_system: false },
  { key: 'whities', name: 'Whities', icon: ':jump:', is_system: false },
  { key: 'Others', name: 'Others', icon: ':bilis:', is_system: false },
].map((c) => Object.freeze(c)));

// Lower-case name -> emoji, the first row winning a name.
export const emojiShortcodes = (() => {
  const map = new Map();
  for (const [emoji, words] of emojiKeywords) {
    const name = words.trim().split(/\s+/)[0].toLowerCase();
    if (name && !map.has(name)) map.set(name, emoji);
  }
  return map;
})();

export const emojiShortcode = (name) => (typeof name === 'string' ? emojiShortcodes.get(name) || null : null);
export const emojiName = (words) => words.trim().split(/\s+/)[0];

const sizeOf = (size) => (EMOJI_SIZES.includes(size) ? size : 'm');
// A server path or an http(s) address; anything else draws no image.
const usableUrl = (url) => typeof url === 'string' && (/^\/(?!\/)/.test(url) || /^https?:\/\//i.test(url));

// One custom emoji as the client keeps it, or null when it cannot be drawn.
export function normalizeEmoji(raw) {
  if (!raw || typeof raw !== 'object' || typeof raw.name !== 'string' || !raw.name || !usableUrl(raw.url)) return null;
  return {
    name: raw.name,
    code: typeof raw.code === 'string' ? raw.code : '',
    url: raw.url,
    size: sizeOf(raw.size),
    category: typeof raw.category === 'string' ? raw.category : '',
  };
}

export function normalizeCategory(raw) {
  if (!raw || typeof raw !== 'object' || (typeof raw.key !== 'string' && typeof raw.key !== 'number')) return null;
  const key = String(raw.key);
  if (!key) return null;
  return {
    key,
    name: typeof raw.name === 'string' ? raw.name : '',
    icon: typeof raw.icon === 'string' ? raw.icon : '',
    is_system: !!raw.is_system,
  };
}

// The first custom emoji matching a key: ":name:" (code or name in any case), "=code", or a
// bare word ("=" word "=" as code, or the name in any case).
export function findCustomEmoji(list, key) {
  if (!Array.isArray(list) || !list.length || typeof key !== 'string' || !key) return null;
  if (key.length > 1 && key.startsWith(':') && key.endsWith(':')) {
    const name = key.slice(1, -1).toLowerCase();
    return list.find((e) => e.code === key || e.name.toLowerCase() === name) || null;
  }
  if (key.startsWith('=')) return list.find((e) => e.code === key) || null;
  const lower = key.toLowerCase();
  return list.find((e) => e.code === `=${key}=` || e.name.toLowerCase() === lower) || null;
}

export function emojiCategoryLabel(key) {
  if (key === undefined || key === null || key === '' || key === 'others') return 'Others';
  if (key === 'ym') return 'Yahoo';
  return String(key);
}

// What a pick inserts and remembers: the custom emoji's code, else ":name:", or the emoji.
export function emojiText(item) {
  if (typeof item === 'string') return item;
  if (!item || typeof item !== 'object') return '';
  return item.code || `:${item.name}:`;
}

// The catalogue of one page: lists replaced only by arrays.
export function createCatalogue() {
  const state = { emojis: [], categories: [], picks: [] };
  return {
    get emojis() {
      return state.emojis;
    },
    get serverCategories() {
      return state.categories;
    },
    // The server's categories, or the defaults while it sends none.
    get categories() {
      return state.categories.length ? state.categories : DEFAULT_CATEGORIES;
    },
    get picks() {
      return state.picks;
    },
    setEmojis(list) {
      if (!Array.isArray(list)) return false;
      state.emojis = list.map(normalizeEmoji).filter(Boolean);
      return true;
    },
    setCategories(list) {
      if (!Array.isArray(list)) return false;
      state.categories = list.map(normalizeCategory).filter(Boolean);
      return true;
    },
    setPicks(list) {
      state.picks = Array.isArray(list) ? list.filter((n) => typeof n === 'string' && n) : [];
      return Array.isArray(list);
    },
    // The favourites with `name` added at the end or taken out.
    toggledPicks(name) {
      return state.picks.includes(name) ? state.picks.filter((n) => n !== name) : [...state.picks, name];
    },
    find: (key) => findCustomEmoji(state.emojis, key),
  };
}

// The picker's tabs in order: Favorites when a favourite resolves, then each category holding
// an emoji. Each {key, label, icon, emojis}.
export function pickerTabs(catalogue) {
  const tabs = [];
  const byName = new Map();
  for (const e of catalogue.emojis) if (!byName.has(e.name)) byName.set(e.name, e);
  const picked = catalogue.picks.map((n) => byName.get(n)).filter(Boolean);
  if (picked.length) tabs.push({ key: PICKS_TAB, label: 'Favorites', icon: '\u2605', emojis: picked });
  const cats = catalogue.categories;
  const keys = new Set(cats.map((c) => c.key));
  const members = new Map(cats.map((c) => [c.key, []]));
  for (const e of catalogue.emojis) {
    const label = emojiCategoryLabel(e.category);
    const key = keys.has(label) ? label : 'Others';
    if (members.has(key)) members.get(key).push(e);
  }
  for (const c of cats) {
    const emojis = members.get(c.key);
    if (emojis.length) tabs.push({ key: c.key, label: c.name || c.key, icon: c.icon, emojis });
    members.delete(c.key);
  }
  return tabs;
}

// The tab a picker shows: the remembered one while it exists, else Favorites, else (room
// layout) "cuties", else the first.
export function chooseTab(tabs, remembered, layout) {
  if (!tabs.length) return null;
  const has = (key) => tabs.some((t) => t.key === key);
  if (remembered && has(remembered)) return remembered;
  if (has(PICKS_TAB)) return PICKS_TAB;
  if (layout === 'room' && has('cuties')) return 'cuties';
  return tabs[0].key;
}

// Search: standard emojis by keyword in table order, then custom ones by name or code.
// Each {emoji} or {custom}.
export function searchEmojis(text, customs) {
  const q = String(text || '').trim().toLowerCase().slice(0, SEARCH_MAX);
  if (!q) return [];
  const out = [];
  for (const [emoji, words] of emojiKeywords) if (words.includes(q)) out.push({ emoji });
  for (const e of customs) {
    if (e.name.toLowerCase().includes(q) || (e.code && e.code.toLowerCase().includes(q))) out.push({ custom: e });
  }
  return out;
}

// The recent list from its stored text: [] when missing, unreadable or not an array.
export function parseRecents(text) {
  if (typeof text !== 'string' || !text) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list.filter((x) => typeof x === 'string' && x).slice(0, RECENT_MAX) : [];
  } catch {
    return [];
  }
}

export function withRecent(list, text) {
  if (!text) return list.slice(0, RECENT_MAX);
  return [text, ...list.filter((x) => x !== text)].slice(0, RECENT_MAX);
}

// The ":" query before the caret: {query, length} (length counts the colon), or null.
export function completionQuery(before) {
  if (typeof before !== 'string') return null;
  const at = before.lastIndexOf(':');
  if (at < 0) return null;
  const rest = before.slice(at + 1);
  if (rest.length < 2 || /\s/.test(rest)) return null;
  return { query: rest.toLowerCase(), length: rest.length + 1 };
}

// Completion matches: custom emojis first (names beginning "=" left out), then standard ones
// while fewer than 20 are collected; the first 10 kept. Each {custom, value, name, emoji|image}.
export function completionMatches(query, customs) {
  const out = [];
  for (const e of customs) {
    if (e.name.startsWith('=') || !e.name.toLowerCase().includes(query)) continue;
    out.push({ custom: true, value: emojiText(e), name: e.name, emoji: e });
  }
  for (const [emoji, words] of emojiKeywords) {
    if (out.length >= COMPLETION_COLLECT) break;
    if (words.includes(query)) out.push({ custom: false, value: emoji, name: emojiName(words) });
  }
  return out.slice(0, COMPLETION_SHOWN);
}

// The category order after moving row i by step: [{key, sort_order}] for every category, or
// null when the move leaves the list.
export function movedOrder(categories, i, step) {
  const j = i + step;
  if (i < 0 || i >= categories.length || j < 0 || j >= categories.length) return null;
  const copy = categories.slice();
  [copy[i], copy[j]] = [copy[j], copy[i]];
  return copy.map((c, index) => ({ key: c.key, sort_order: index }));
}

// The count line of the emoji management window, or '' while there is no emoji.
export function managerCountText(emojiCount, categoryCount) {
  if (!emojiCount) return '';
  let text = `${emojiCount} ${emojiCount === 1 ? 'emoji' : 'emojis'}`;
  if (categoryCount) text += ` \u00B7 ${categoryCount} ${categoryCount === 1 ? 'category' : 'categories'}`;
  return text;
}

// The first whole character of a text (an emoji sequence stays entire).
export function firstGrapheme(text) {
  if (typeof text !== 'string' || !text) return '';
  if (typeof Intl !== 'undefined' && Intl.Segmenter) {
    const first = new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text)[Symbol.iterator]().next();
    return first.done ? '' : first.value.segment;
  }
  return [...text][0];
}
