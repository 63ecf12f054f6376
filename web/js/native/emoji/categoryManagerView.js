// The category manager of the emoji management window: rename, tab icon, order, delete and
// add, for administrators, developers and holders of "manage_emojis". The window's markup is
// administration's; this draws into its elements when they are on the page.
import {
  hasPermission, isAdmin, isDeveloper, rest, seams, showDialog, showToast, escapeHtml,
} from '../core/index.js';
import { CATEGORY_NAME_MAX, managerCountText, movedOrder } from './emojiStore.js';
import { iconHtml } from './emojiHtml.js';

const ICON_PROMPT = 'Tab icon \u2014 a custom emoji code (e.g. :biggrin:) or =)) or a plain emoji. Leave blank to clear.';
const byId = (id) => document.getElementById(id);
const categoryPath = (key) => `/api/emoji-categories/${encodeURIComponent(key)}`;
const put = (key, body) => rest.apiRequest(categoryPath(key), { method: 'PUT', body, auth: true });

let ctx = null;

export const mayManageEmoji = () => isAdmin() || isDeveloper() || hasPermission('manage_emojis');

function rowHtml(c, i, count) {
  const label = c.name || c.key;
  const deleteHtml = c.is_system ? '' : '<button type="button" class="emoji-cat-btn emoji-cat-delete" title="Delete category">\u{1F5D1}\uFE0F</button>';
  return `<div class="emoji-cat-row" data-idx="${i}" data-key="${escapeHtml(c.key)}">`
    + `<span class="emoji-cat-icon">${iconHtml(c.icon, label, ctx.catalogue.find, { whole: true })}</span>`
    + `<input type="text" class="emoji-cat-name" maxlength="${CATEGORY_NAME_MAX}" value="${escapeHtml(label)}" aria-label="Category name">`
    + '<button type="button" class="emoji-cat-btn emoji-cat-set-icon" title="Set tab icon">\u{1F3F7}\uFE0F</button>'
    + `<button type="button" class="emoji-cat-btn emoji-cat-up" title="Move up"${i === 0 ? ' disabled' : ''}>\u25B2</button>`
    + `<button type="button" class="emoji-cat-btn emoji-cat-down" title="Move down"${i === count - 1 ? ' disabled' : ''}>\u25BC</button>`
    + `${deleteHtml}</div>`;
}

function renderCount() {
  const line = byId('emoji-mgr-count');
  if (!line) return;
  const text = managerCountText(ctx.catalogue.emojis.length, ctx.catalogue.serverCategories.length);
  line.textContent = text;
  line.style.display = text ? '' : 'none';
}

export function renderCategoryManager() {
  if (!ctx) return;
  renderCount();
  const list = byId('emoji-cat-manager');
  if (!list) return;
  const section = byId('emoji-cat-section');
  const addRow = byId('emoji-cat-add-wrap');
  const allowed = mayManageEmoji();
  for (const el of [section, addRow]) if (el) el.style.display = allowed ? '' : 'none';
  if (!allowed) {
    list.textContent = '';
    return;
  }
  const cats = ctx.catalogue.serverCategories;
  const rowsHtml = cats.map((c, i) => rowHtml(c, i, cats.length)).join('');
  list.innerHTML = rowsHtml;
}

// Categories fetched again, then the manager and the management list drawn again.
async function refresh() {
  await ctx.fetchCategories();
  renderCategoryManager();
  seams.call('renderEmojiManagerList');
}

const categoryAt = (row) => ctx.catalogue.serverCategories[Number(row.dataset.idx)] || null;

async function rename(row, input) {
  const c = categoryAt(row);
  const name = input.value.trim().slice(0, CATEGORY_NAME_MAX);
  if (!c || !name) return;
  const res = await put(c.key, { name });
  if (res.ok) await refresh();
}

async function setIcon(c) {
  const answer = await showDialog({ title: 'Tab icon', text: ICON_PROMPT, value: '', placeholder: ':biggrin:' });
  if (answer === null || typeof answer !== 'string') return;
  const res = await put(c.key, { icon_code: answer.trim() });
  if (res.ok) await refresh();
}

async function move(i, step) {
  const order = movedOrder(ctx.catalogue.serverCategories, i, step);
  if (!order) return;
  await Promise.all(order.map((o) => put(o.key, { sort_order: o.sort_order })));
  await refresh();
}

async function remove(c) {
  const ok = await showDialog({ title: 'Delete category', text: `Delete category "${c.key}"? Its emojis move to Others.`, okLabel: 'Delete', danger: true });
  if (ok !== true) return;
  const res = await rest.apiRequest(categoryPath(c.key), { method: 'DELETE', auth: true });
  if (res.ok) await refresh();
  else showToast('Failed to delete category', 'error');
}

async function add() {
  const field = byId('emoji-cat-new-name');
  if (!field) return;
  const name = field.value.trim().slice(0, CATEGORY_NAME_MAX);
  if (!name) return;
  const res = await rest.apiPost('/api/emoji-categories', { name }, { auth: true });
  if (res.ok) {
    field.value = '';
    await refresh();
  } else if (res.status !== 0) {
    const text = res.data && typeof res.data.error === 'string' && res.data.error ? res.data.error : 'Failed to add category';
    showToast(text, 'error');
  }
}

function onClick(e) {
  const el = e.target instanceof Element ? e.target : null;
  if (!el) return;
  if (el.closest('#emoji-cat-add-btn')) {
    add();
    return;
  }
  const button = el.closest('#emoji-cat-manager .emoji-cat-btn');
  const row = button && button.closest('.emoji-cat-row');
  const c = row && categoryAt(row);
  if (!c || button.disabled || !mayManageEmoji()) return;
  const i = Number(row.dataset.idx);
  if (button.classList.contains('emoji-cat-set-icon')) setIcon(c);
  else if (button.classList.contains('emoji-cat-up')) move(i, -1);
  else if (button.classList.contains('emoji-cat-down')) move(i, 1);
  else if (button.classList.contains('emoji-cat-delete')) remove(c);
}

function onChange(e) {
  const input = e.target instanceof Element ? e.target.closest('#emoji-cat-manager .emoji-cat-name') : null;
  const row = input && input.closest('.emoji-cat-row');
  if (row && mayManageEmoji()) rename(row, input);
}

// c: {catalogue, fetchCategories()}.
export function initCategoryManager(c) {
  ctx = c;
  document.addEventListener('click', onClick);
  document.addEventListener('change', onChange);
}
