// The emoji picker of the DM and room windows (and of any editable that passes its own
// element): built anew on every opening, the grid alone refilled on a tab change or a search.
import { escapeHtml, seams } from '../core/index.js';
import {
  chooseTab, emojiKeywords, emojiText, PICKS_TAB, pickerTabs, SEARCH_MAX, searchEmojis,
} from './emojiStore.js';
import { customImageHtml, iconHtml } from './emojiHtml.js';

export const PICKS_CHANGED = 'emoji-picks-changed';
const ROOM_RECENT_SHOWN = 5;
const FAV_HINT = 'Tap \u2606 on any emoji to add it to your Favorites tab';

const states = new WeakMap(); // picker -> {layout, target, range, tab}
const built = new Set();
const rememberedTab = { dm: null, room: null };
let ctx = null;

// c: {catalogue, recents(), remember(text), clearRecents(), toggleFavorite(name)}.
export function initPickers(c) {
  ctx = c;
  document.addEventListener(PICKS_CHANGED, () => {
    for (const picker of [...built]) {
      if (!picker.isConnected) built.delete(picker);
      else if (isEmojiPickerShown(picker)) redraw(picker);
    }
  });
}

export function isEmojiPickerShown(picker) {
  return !!picker && picker.isConnected && states.has(picker) && getComputedStyle(picker).display !== 'none';
}

export function hideEmojiPicker(picker) {
  if (picker && picker.style) picker.style.display = 'none';
}

const isTextField = (el) => !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');

function rangeInside(target) {
  const sel = window.getSelection();
  if (!target || isTextField(target) || !sel || !sel.rangeCount) return null;
  const range = sel.getRangeAt(0);
  return target.contains(range.startContainer) ? range.cloneRange() : null;
}

export function toggleEmojiPicker(picker, opts = {}) {
  if (!picker || !ctx) return;
  if (isEmojiPickerShown(picker)) {
    hideEmojiPicker(picker);
    return;
  }
  const target = opts.target || null;
  states.set(picker, { layout: opts.layout === 'room' ? 'room' : 'dm', target, range: rangeInside(target), tab: null });
  wire(picker);
  build(picker, '');
  picker.style.display = 'flex';
  const search = searchField(picker);
  if (search) search.focus();
}

const searchField = (picker) => picker.querySelector('.emoji-search-input, .rep-search');

function redraw(picker) {
  const search = searchField(picker);
  const focused = search && document.activeElement === search;
  build(picker, search ? search.value : '');
  const again = searchField(picker);
  if (focused && again) again.focus();
}

// --- markup ------------------------------------------------------------------------------------

function recentItemHtml(entry, cls) {
  const emoji = /^[:=]/.test(entry) ? ctx.catalogue.find(entry) : null;
  const face = emoji ? customImageHtml(emoji) : escapeHtml(entry);
  return `<button type="button" class="${cls}" data-recent="${escapeHtml(entry)}" title="${escapeHtml(emoji ? emoji.name : entry)}">${face}</button>`;
}

function dmTopHtml(value) {
  const recents = ctx.recents();
  const itemsHtml = recents.map((r) => recentItemHtml(r, 'emoji-btn-inline emoji-recent-item')).join('');
  const clearHtml = recents.length ? '<button type="button" class="emoji-recent-clear" title="Clear recently used emojis">\u{1F5D1}\uFE0F</button>' : '';
  return `<div class="emoji-picker-top"><input type="text" class="emoji-search-input" maxlength="${SEARCH_MAX}" placeholder="Search emoji\u2026" value="${escapeHtml(value)}" autocomplete="off" spellcheck="false">`
    + `<div class="emoji-recent-inline"><span class="emoji-recent-label">Recently Used</span><span class="emoji-recent-list">${itemsHtml}</span>${clearHtml}</div></div>`;
}

function roomTopHtml(value) {
  const recents = ctx.recents().slice(0, ROOM_RECENT_SHOWN);
  const searchHtml = `<input type="text" class="rep-search" maxlength="${SEARCH_MAX}" placeholder="Search emojis\u2026" value="${escapeHtml(value)}" autocomplete="off" spellcheck="false">`;
  if (!recents.length) return searchHtml;
  const itemsHtml = recents.map((r) => recentItemHtml(r, 'rep-recent-item')).join('');
  return `${searchHtml}<div class="rep-recent-row"><span class="rep-recent-label">Recent</span>${itemsHtml}<button type="button" class="rep-recent-clear" title="Clear recently used">\u{1F5D1}\uFE0F</button></div>`;
}

function tabsHtml(tabs, selected, room) {
  const buttonsHtml = tabs.map((t) => {
    const faceHtml = t.key === PICKS_TAB ? '\u2605' : iconHtml(t.icon, t.label, ctx.catalogue.find, { upper: room });
    return `<button type="button" class="emoji-tab${t.key === selected ? ' active' : ''}" data-tab="${escapeHtml(t.key)}" title="${escapeHtml(t.label)}">${faceHtml}</button>`;
  }).join('');
  return `<div class="emoji-tab-row">${buttonsHtml}</div>`;
}

function itemHtml(entry, dm) {
  const cls = dm ? 'emoji-item emoji-btn-inline' : 'emoji-item';
  if (entry.emoji) return `<button type="button" class="${cls}" data-emoji="${escapeHtml(entry.emoji)}">${escapeHtml(entry.emoji)}</button>`;
  const e = entry.custom;
  const fav = ctx.catalogue.picks.includes(e.name);
  const starHtml = `<span class="emoji-fav-star${fav ? ' is-fav' : ''}" title="Toggle Favorites tab">${fav ? '\u2605' : '\u2606'}</span>`;
  return `<button type="button" class="${cls} emoji-item-custom" data-name="${escapeHtml(e.name)}" title="${escapeHtml(e.name)}">${customImageHtml(e)}${starHtml}</button>`;
}

function gridHtml(st, value) {
  const dm = st.layout === 'dm';
  const q = String(value || '').trim();
  if (q) {
    const results = searchEmojis(q, ctx.catalogue.emojis);
    return results.length ? results.map((r) => itemHtml(r, dm)).join('') : '<div class="emoji-grid-empty">No results</div>';
  }
  const tabs = pickerTabs(ctx.catalogue);
  const tab = tabs.find((t) => t.key === st.tab);
  // A server without custom emojis has no tab: the standard emojis fill the grid instead.
  if (!tabs.length) return emojiKeywords.map(([emoji]) => itemHtml({ emoji }, dm)).join('');
  if (!tab) return '';
  if (!tab.emojis.length) return tab.key === PICKS_TAB ? `<div class="emoji-grid-empty">${escapeHtml(FAV_HINT)}</div>` : '';
  return tab.emojis.map((e) => itemHtml({ custom: e }, dm)).join('');
}

function build(picker, value) {
  const st = states.get(picker);
  const room = st.layout === 'room';
  const tabs = pickerTabs(ctx.catalogue);
  st.tab = chooseTab(tabs, rememberedTab[st.layout], st.layout);
  picker.classList.add('emoji-picker');
  picker.classList.toggle('emoji-picker-room', room);
  picker.classList.toggle('emoji-picker-dm', !room);
  const topHtml = room ? roomTopHtml(value) : dmTopHtml(value);
  picker.innerHTML = `${topHtml}${tabsHtml(tabs, st.tab, room)}<div class="emoji-grid">${gridHtml(st, value)}</div>`;
  built.add(picker);
}

function fillGrid(picker) {
  const grid = picker.querySelector('.emoji-grid');
  const search = searchField(picker);
  if (grid) grid.innerHTML = gridHtml(states.get(picker), search ? search.value : '');
}

// --- use -----------------------------------------------------------------------------------

// Types the text into the picker's target: a text field's selection is replaced; an editable
// takes it at its saved selection.
function insert(st, text) {
  const t = st.target;
  if (!t || !t.isConnected || !text) return;
  if (isTextField(t)) {
    const start = typeof t.selectionStart === 'number' ? t.selectionStart : t.value.length;
    const end = typeof t.selectionEnd === 'number' ? t.selectionEnd : start;
    t.focus();
    t.setRangeText(text, start, end, 'end');
    t.dispatchEvent(new Event('input', { bubbles: true }));
    return;
  }
  if (seams.call('typeIntoEditor', t, text) === true) return;
  // An editable without a rich editor: the selection it had when the picker opened.
  t.focus();
  const sel = window.getSelection();
  if (st.range && t.contains(st.range.startContainer)) {
    sel.removeAllRanges();
    sel.addRange(st.range);
  } else {
    sel.selectAllChildren(t);
    sel.collapseToEnd();
  }
  document.execCommand('insertText', false, text);
  st.range = rangeInside(t);
}

function pick(picker, text) {
  const st = states.get(picker);
  ctx.remember(text);
  insert(st, text);
}

function clearRecents(picker, st) {
  ctx.clearRecents();
  if (st.layout === 'room') {
    const row = picker.querySelector('.rep-recent-row');
    if (row) row.remove();
    return;
  }
  const list = picker.querySelector('.emoji-recent-list');
  if (list) list.textContent = '';
  const label = picker.querySelector('.emoji-recent-label');
  if (label) label.textContent = '';
  const clear = picker.querySelector('.emoji-recent-clear');
  if (clear) clear.remove();
}

function onClick(e) {
  const picker = e.currentTarget;
  const st = states.get(picker);
  const el = e.target instanceof Element ? e.target : null;
  if (!st || !el) return;
  const star = el.closest('.emoji-fav-star');
  if (star) {
    e.preventDefault();
    e.stopPropagation();
    const item = star.closest('.emoji-item');
    if (item && item.dataset.name) ctx.toggleFavorite(item.dataset.name);
    return;
  }
  const tab = el.closest('.emoji-tab');
  if (tab) {
    st.tab = tab.dataset.tab;
    rememberedTab[st.layout] = st.tab;
    for (const b of picker.querySelectorAll('.emoji-tab')) b.classList.toggle('active', b === tab);
    const search = searchField(picker);
    if (search) search.value = '';
    fillGrid(picker);
    return;
  }
  if (el.closest('.emoji-recent-clear, .rep-recent-clear')) {
    clearRecents(picker, st);
    return;
  }
  const recent = el.closest('[data-recent]');
  if (recent) {
    pick(picker, recent.dataset.recent);
    return;
  }
  const item = el.closest('.emoji-item');
  if (!item) return;
  if (item.dataset.emoji) {
    pick(picker, item.dataset.emoji);
    return;
  }
  const emoji = ctx.catalogue.emojis.find((x) => x.name === item.dataset.name);
  if (emoji) pick(picker, emojiText(emoji));
}

function wire(picker) {
  if (picker.dataset.emojiWired) return;
  picker.dataset.emojiWired = '1';
  picker.addEventListener('click', onClick);
  // Escape in the search field closes the picker and gives the composer its caret back.
  picker.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || !isEmojiPickerShown(picker)) return;
    e.preventDefault();
    e.stopPropagation();
    hideEmojiPicker(picker);
    const st = states.get(picker);
    if (st && st.target && st.target.isConnected) st.target.focus();
  });
  picker.addEventListener('input', (e) => {
    if (e.target instanceof Element && e.target.matches('.emoji-search-input, .rep-search')) fillGrid(picker);
  });
}
