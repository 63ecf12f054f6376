// The emoji feature: the keyword table's short codes, the custom emoji catalogue with its
// categories and favourites, recents, the pickers, the ":" completion and the category manager.
// Installs its seams, server events and connect step when the main script loads.
import {
  addConnectStep, events, isUtilityPopout, LOCAL_KEYS, rest, seams, sessionToken, storage,
} from '../core/index.js';
import {
  createCatalogue, EMOJI_SIZES, emojiShortcode, emojiText, parseRecents, withRecent,
} from './emojiStore.js';
import {
  hideEmojiPicker, initPickers, isEmojiPickerShown, PICKS_CHANGED, toggleEmojiPicker,
} from './pickerView.js';
import { createCompletion } from './completionView.js';
import { initCategoryManager, renderCategoryManager } from './categoryManagerView.js';

export const catalogue = createCatalogue();

// --- recents -------------------------------------------------------------------------------------

export const recentEmojis = () => parseRecents(storage.local.get(LOCAL_KEYS.recentEmojis));

export function rememberEmoji(item) {
  const text = emojiText(item);
  if (text) storage.local.set(LOCAL_KEYS.recentEmojis, JSON.stringify(withRecent(recentEmojis(), text)));
}

const clearRecentEmojis = () => storage.local.remove(LOCAL_KEYS.recentEmojis);

// --- loading -------------------------------------------------------------------------------------

// The newest request of each list wins; an older answer arriving later is dropped.
const latest = { categories: 0, picks: 0, emojis: 0 };

async function load(list, path, field, apply) {
  const mine = ++latest[list];
  const res = await rest.apiGet(path, { auth: true });
  if (mine !== latest[list] || !res.ok || !res.data || typeof res.data !== 'object') return false;
  return apply(res.data[field]);
}

export const fetchEmojiCategories = () => load('categories', '/api/emoji-categories', 'categories', catalogue.setCategories);
export const fetchEmojiPicks = () => (sessionToken() ? load('picks', '/api/emoji-picks', 'names', (names) => Array.isArray(names) && catalogue.setPicks(names)) : Promise.resolve(false));

export async function fetchCustomEmojis() {
  await Promise.all([fetchEmojiCategories(), fetchEmojiPicks()]);
  if (!(await load('emojis', '/api/emojis', 'emojis', catalogue.setEmojis))) return false;
  seams.call('renderEmojiManagerList');
  renderCategoryManager();
  return true;
}

const picksChanged = () => document.dispatchEvent(new Event(PICKS_CHANGED));

export function toggleFavorite(name) {
  if (!sessionToken() || typeof name !== 'string' || !name) return;
  const names = catalogue.toggledPicks(name);
  catalogue.setPicks(names);
  rest.apiRequest('/api/emoji-picks', { method: 'PUT', body: { names }, auth: true });
  picksChanged();
}

// --- server events -------------------------------------------------------------------------------

// Shown images of an emoji take its new size class and code title before the list reloads.
function patchShownEmoji(p) {
  const name = typeof p.name === 'string' ? p.name : '';
  if (!name) return;
  const size = EMOJI_SIZES.includes(p.size) ? p.size : null;
  const hasCode = Object.prototype.hasOwnProperty.call(p, 'code');
  const title = hasCode && p.code ? String(p.code) : `:${name}:`;
  for (const img of document.querySelectorAll('img.custom-emoji')) {
    if (!(img.getAttribute('alt') || '').includes(name)) continue;
    if (size) {
      for (const s of EMOJI_SIZES) img.classList.remove(`size-${s}`);
      img.classList.add(`size-${size}`);
    }
    if (hasCode) img.title = title;
  }
}

async function onEmojiUpdated(payload) {
  const p = payload && typeof payload === 'object' ? payload : {};
  patchShownEmoji(p);
  await fetchCustomEmojis();
  const added = Array.isArray(p.added) ? p.added.filter((n) => typeof n === 'string') : [];
  if (added.length) seams.call('replaceNewCustomEmojis', catalogue.emojis.filter((e) => added.includes(e.name)));
  picksChanged();
  renderCategoryManager();
}

async function onCategoriesUpdated() {
  await Promise.all([fetchEmojiCategories(), fetchEmojiPicks()]);
  renderCategoryManager();
  seams.call('renderEmojiManagerList');
  picksChanged();
}

function onPicksUpdated(payload) {
  catalogue.setPicks(payload && Array.isArray(payload.names) ? payload.names : []);
  picksChanged();
}

// --- wiring --------------------------------------------------------------------------------------

initPickers({
  catalogue, recents: recentEmojis, remember: rememberEmoji, clearRecents: clearRecentEmojis, toggleFavorite,
});
initCategoryManager({ catalogue, fetchCategories: fetchEmojiCategories });

export const createEmojiCompletion = (opts) => createCompletion(opts, () => catalogue.emojis);

seams.provide('findCustomEmoji', (key) => catalogue.find(key));
seams.provide('customEmojis', () => catalogue.emojis);
seams.provide('emojiShortcode', emojiShortcode);
seams.provide('toggleEmojiPicker', toggleEmojiPicker);
seams.provide('isEmojiPickerShown', isEmojiPickerShown);
seams.provide('hideEmojiPicker', hideEmojiPicker);
seams.provide('createEmojiCompletion', createEmojiCompletion);
seams.provide('fetchCustomEmojis', fetchCustomEmojis);
seams.provide('renderEmojiCategoryManager', renderCategoryManager);
seams.provide('emojiCategoryList', () => catalogue.categories);

events.registerSocketHandler('emoji-updated', onEmojiUpdated, 'emoji');
events.registerSocketHandler('emoji-categories-updated', onCategoriesUpdated, 'emoji');
events.registerSocketHandler('emoji-picks-updated', onPicksUpdated, 'emoji');
if (!isUtilityPopout) addConnectStep('emojis', () => fetchCustomEmojis());

export {
  emojiShortcode, hideEmojiPicker, isEmojiPickerShown, renderCategoryManager, toggleEmojiPicker,
};
export {
  completionMatches, completionQuery, emojiCategoryLabel, emojiKeywords, emojiShortcodes, findCustomEmoji, pickerTabs, searchEmojis,
} from './emojiStore.js';
