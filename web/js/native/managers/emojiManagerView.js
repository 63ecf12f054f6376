// The emoji management window: bulk upload, search, and per emoji its size, category, code and
// deletion. The emoji feature owns the catalogue: it reloads it (fetchCustomEmojis), draws the
// categories section and the count, and asks this list to be drawn again after each reload.
import {
  escapeHtml, hasPermission, isAdmin, isDeveloper, resolveMediaUrl, rest, safeUrl, seams, serverSettings, showToast,
} from '../core/index.js';
import {
  EMOJI_SIZES, allTooLargeText, answerError, categoryOptions, categorySetText, codeFromAnswer, codePromptText, codeSetText, colonName,
  deletedText, emojiLimitKb, emptyListText, filterEmojis, hasCategoryMenu, isSizeKey, previewSize, promptDefault, sizeSetText, splitBySize,
  uploadedNotice, uploadingText, wrappedIndex,
} from './emojiManagerStore.js';

const $ = (id) => document.getElementById(id);
const mayManage = () => isAdmin() || isDeveloper() || hasPermission('manage_emojis');
const emojiPath = (name, tail = '') => `/api/emojis/${encodeURIComponent(name)}${tail}`;
const putField = (name, field, value) => rest.apiRequest(emojiPath(name, `/${field}`), { method: 'PUT', body: { [field]: value }, auth: true });
const reload = () => seams.call('fetchCustomEmojis');
const listOf = (v) => (Array.isArray(v) ? v : []);
const allEmojis = () => listOf(seams.call('customEmojis'));
const searchText = () => ($('emoji-search-input')?.value || '');
const defaultSize = () => (isSizeKey(serverSettings.emoji_size) ? serverSettings.emoji_size : 'm');
let wired = false;

function sizeButtonsHtml(active) {
  return EMOJI_SIZES.map((s) => `<button type="button" class="size-btn-xs${s.key === active ? ' active' : ''}" data-size="${s.key}" title="${escapeHtml(s.title)}">${s.label}</button>`).join('');
}

function categoryMenuHtml(e) {
  if (!hasCategoryMenu(e.name)) return '';
  const optionsHtml = categoryOptions(seams.call('emojiCategoryList'), e.category)
    .map((o) => `<button type="button" class="cat-option${o.active ? ' active' : ''}" role="menuitem" tabindex="-1" data-cat="${escapeHtml(o.key)}">${escapeHtml(o.label)}</button>`).join('');
  return '<span class="emoji-cat-menu-wrap">'
    + '<button type="button" class="emoji-cat-menu-btn" title="Change category" aria-haspopup="menu" aria-expanded="false">🏷️</button>'
    + `<span class="emoji-cat-menu" role="menu">${optionsHtml}</span></span>`;
}

function emojiRowHtml(e, fallbackSize) {
  const size = previewSize(e, fallbackSize);
  const shown = colonName(e.name);
  const code = typeof e.code === 'string' ? e.code : '';
  const src = safeUrl(resolveMediaUrl(e.url));
  return `<div class="custom-sound-item emoji-mgr-row" data-emoji-name="${escapeHtml(e.name)}">`
    + `<img class="emoji-mgr-preview size-${size}"${src ? ` src="${escapeHtml(src)}"` : ''} alt="${escapeHtml(shown)}" title="${escapeHtml(code || shown)}">`
    + '<div class="emoji-mgr-info">'
    + `<div class="emoji-mgr-name">${escapeHtml(code || shown)}</div>`
    + `<div class="emoji-mgr-code">${code ? escapeHtml(code) : '<span class="emoji-mgr-muted">no code</span>'}</div>`
    + '</div>'
    + `<div class="emoji-size-btns">${sizeButtonsHtml(size)}</div>`
    + '<div class="emoji-mgr-actions">'
    + '<button type="button" class="emoji-mgr-btn emoji-edit-code" title="Edit code">✏️</button>'
    + `${categoryMenuHtml(e)}`
    + '<button type="button" class="emoji-mgr-btn emoji-delete" title="Delete">🗑️</button>'
    + '</div></div>';
}

// The list drawn from `list`, or (without one) from the catalogue under the current search.
export function renderEmojiManagerList(list) {
  const box = $('custom-emojis-list');
  if (!box) return;
  const shown = Array.isArray(list) ? list : filterEmojis(allEmojis(), searchText());
  if (!shown.length) {
    box.innerHTML = `<p class="emoji-mgr-empty">${escapeHtml(emptyListText(searchText().trim() !== ''))}</p>`;
    return;
  }
  const fallback = defaultSize();
  const rowsHtml = shown.filter((e) => e && typeof e.name === 'string' && e.name).map((e) => emojiRowHtml(e, fallback)).join('');
  box.innerHTML = rowsHtml;
}

export function openEmojiManager() {
  if (!mayManage()) return;
  const modal = $('emoji-modal');
  if (!modal) return;
  wire();
  modal.style.display = 'flex';
  seams.call('renderEmojiCategoryManager');
  renderEmojiManagerList();
  // The settings window skips the catalogue at connect: an empty one is loaded on opening.
  if (!allEmojis().length) reload();
}

function closeEmojiManager() {
  closeMenus();
  const modal = $('emoji-modal');
  if (modal) modal.style.display = 'none';
}

// --- upload --------------------------------------------------------------------------------------

async function bulkUpload(input) {
  const files = [...(input.files || [])];
  if (!files.length) return;
  const limit = emojiLimitKb(serverSettings.max_emoji_kb);
  const { send, skipped } = splitBySize(files, limit);
  if (!send.length) {
    input.value = '';
    showToast(allTooLargeText(limit), 'error');
    return;
  }
  const form = new FormData();
  for (const f of send) form.append('emojis', f, f.name);
  showToast(uploadingText(send.length), 'info');
  const res = await rest.apiRequest('/api/upload-emojis', { method: 'POST', body: form, auth: true });
  input.value = '';
  if (res.status === 0) {
    showToast('Bulk upload failed', 'error');
    return;
  }
  if (!res.ok) {
    showToast(answerError(res.data, `Upload failed (${res.status})`), 'error');
    return;
  }
  const notice = uploadedNotice(res.data, skipped);
  showToast(notice.text, notice.kind);
  await reload();
}

// --- one emoji's controls ------------------------------------------------------------------------

async function setSize(row, name, button) {
  const size = button.dataset.size;
  if (!isSizeKey(size)) return;
  for (const b of row.querySelectorAll('.size-btn-xs')) b.classList.toggle('active', b === button);
  const img = row.querySelector('.emoji-mgr-preview');
  if (img) {
    for (const s of EMOJI_SIZES) img.classList.remove(`size-${s.key}`);
    img.classList.add(`size-${size}`);
  }
  const res = await putField(name, 'size', size);
  if (res.ok) {
    showToast(sizeSetText(size), 'success');
    await reload();
  } else {
    showToast(res.status === 0 ? `Failed to save size: ${res.error}` : answerError(res.data, 'Failed to save size'), 'error');
  }
}

async function setCategory(option, name) {
  const key = option.dataset.cat;
  const menu = option.closest('.emoji-cat-menu');
  for (const o of menu.querySelectorAll('.cat-option')) o.classList.toggle('active', o === option);
  closeMenus();
  const res = await putField(name, 'category', key);
  if (res.ok) showToast(categorySetText(key), 'success');
  else showToast('Category update failed', 'error');
  await reload();
}

async function editCode(name) {
  const emoji = allEmojis().find((e) => e.name === name);
  // The web view's own prompt: in the desktop host it is a native question window.
  const answer = window.prompt(codePromptText(name), promptDefault(emoji ? emoji.code : ''));
  const outcome = codeFromAnswer(answer);
  if (!outcome) return;
  if (outcome.error) {
    showToast(outcome.error, 'error');
    return;
  }
  const res = await putField(name, 'code', outcome.code);
  if (!res.ok) {
    showToast('Failed to update code', 'error');
    return;
  }
  showToast(codeSetText(outcome.code), 'success');
  await reload();
}

async function deleteEmoji(name) {
  const res = await rest.apiRequest(emojiPath(name), { method: 'DELETE', auth: true });
  if (!res.ok) {
    showToast('Delete failed', 'error');
    return;
  }
  showToast(deletedText(name), 'success');
  await reload();
}

// --- the category menus --------------------------------------------------------------------------

function closeMenus(except) {
  for (const wrap of document.querySelectorAll('#custom-emojis-list .emoji-cat-menu-wrap.open')) {
    if (wrap === except) continue;
    wrap.classList.remove('open');
    wrap.closest('.emoji-mgr-row')?.classList.remove('menu-open');
    wrap.querySelector('.emoji-cat-menu-btn')?.setAttribute('aria-expanded', 'false');
  }
}

// The menu is placed on the screen below its button, at its right: the scrolling list would
// clip it otherwise.
function placeMenu(wrap) {
  const button = wrap.querySelector('.emoji-cat-menu-btn');
  const menu = wrap.querySelector('.emoji-cat-menu');
  if (!button || !menu) return;
  const r = button.getBoundingClientRect();
  menu.style.top = `${Math.round(r.bottom + 8)}px`;
  menu.style.right = `${Math.round(document.documentElement.clientWidth - r.right)}px`;
}

function openMenu(wrap, focusFirst) {
  closeMenus(wrap);
  placeMenu(wrap);
  wrap.classList.add('open');
  wrap.closest('.emoji-mgr-row')?.classList.add('menu-open');
  wrap.querySelector('.emoji-cat-menu-btn')?.setAttribute('aria-expanded', 'true');
  if (focusFirst) wrap.querySelector('.cat-option')?.focus();
}

function toggleMenu(wrap) {
  if (wrap.classList.contains('open')) closeMenus();
  else openMenu(wrap, false);
}

function onMenuButtonKey(e, wrap) {
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    toggleMenu(wrap);
  } else if (e.key === 'Escape') {
    e.preventDefault();
    closeMenus();
  } else if (e.key === 'ArrowDown') {
    e.preventDefault();
    openMenu(wrap, true);
  }
}

function onOptionKey(e, option, name) {
  const wrap = option.closest('.emoji-cat-menu-wrap');
  const options = [...wrap.querySelectorAll('.cat-option')];
  if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    options[wrappedIndex(options.indexOf(option), e.key === 'ArrowDown' ? 1 : -1, options.length)]?.focus();
  } else if (e.key === 'Escape') {
    e.preventDefault();
    closeMenus();
    wrap.querySelector('.emoji-cat-menu-btn')?.focus();
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    setCategory(option, name);
  }
}

// --- wiring --------------------------------------------------------------------------------------

const rowName = (el) => el.closest('.emoji-mgr-row')?.dataset.emojiName || '';

function onListClick(e) {
  const el = e.target instanceof Element ? e.target : null;
  const row = el && el.closest('.emoji-mgr-row');
  if (!row || !mayManage()) return;
  const name = rowName(row);
  const size = el.closest('.size-btn-xs');
  const option = el.closest('.cat-option');
  const menuButton = el.closest('.emoji-cat-menu-btn');
  if (size) setSize(row, name, size);
  else if (option) setCategory(option, name);
  else if (menuButton) toggleMenu(menuButton.closest('.emoji-cat-menu-wrap'));
  else if (el.closest('.emoji-edit-code')) editCode(name);
  else if (el.closest('.emoji-delete')) deleteEmoji(name);
}

function onListKey(e) {
  const el = e.target instanceof Element ? e.target : null;
  if (!el) return;
  const option = el.closest('.cat-option');
  const menuButton = el.closest('.emoji-cat-menu-btn');
  if (option) onOptionKey(e, option, rowName(option));
  else if (menuButton) onMenuButtonKey(e, menuButton.closest('.emoji-cat-menu-wrap'));
}

function onSearchInput() {
  const field = $('emoji-search-input');
  field.closest('.emoji-search-bar')?.classList.toggle('has-input', field.value !== '');
  renderEmojiManagerList(filterEmojis(allEmojis(), field.value));
}

function clearSearch() {
  const field = $('emoji-search-input');
  field.value = '';
  field.closest('.emoji-search-bar')?.classList.remove('has-input');
  renderEmojiManagerList(allEmojis());
  field.focus();
}

function wire() {
  if (wired) return;
  wired = true;
  const modal = $('emoji-modal');
  modal.addEventListener('click', (e) => {
    if (e.target === modal) closeEmojiManager();
  });
  $('close-emoji-modal-btn')?.addEventListener('click', closeEmojiManager);
  $('emoji-bulk-input')?.addEventListener('change', (e) => bulkUpload(e.target));
  $('emoji-search-input')?.addEventListener('input', onSearchInput);
  modal.querySelector('.emoji-search-clear')?.addEventListener('click', clearSearch);
  const list = $('custom-emojis-list');
  list.addEventListener('click', onListClick);
  list.addEventListener('keydown', onListKey);
  // A placed menu follows its button when the list or the window body scrolls.
  const follow = () => document.querySelectorAll('#custom-emojis-list .emoji-cat-menu-wrap.open').forEach(placeMenu);
  for (const el of [list, modal.querySelector('.emoji-mgr-body')]) el?.addEventListener('scroll', follow, { passive: true });
  // A click anywhere outside a category menu closes the open ones.
  document.addEventListener('click', (e) => {
    if (!(e.target instanceof Element) || !e.target.closest('.emoji-cat-menu-wrap')) closeMenus();
  }, true);
}
