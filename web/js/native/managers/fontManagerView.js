// The chat font manager window (administrators): upload a font, rename, switch on or off,
// move up or down, delete the uploaded ones. Every change reloads the composer's catalogue
// and then this list.
import { escapeHtml, isAdmin, rest, seams, showDialog, showToast } from '../core/index.js';
import { catalogCall, managerWindow, onRowButtons, sendAddForm, setStatus, switchHtml } from './catalogManagerView.js';
import { deleteFontText, fontNameFromFile, fontRowLook, fontUploadProblem, readManagedFonts, swapWrites } from './fontManagerStore.js';

let fonts = []; // the last loaded list
let wired = false;

const $ = (id) => document.getElementById(id);
const fontPath = (key) => `/api/fonts/${encodeURIComponent(key)}`;
const failed = (message) => showToast(message || 'Failed', 'error');

function rowHtml(font, i, count) {
  const look = fontRowLook(font, i, count);
  const family = seams.call('fontFamilyCss', font) || 'cursive';
  return `<div class="font-mgr-row${font.enabled ? '' : ' is-disabled'}" data-key="${escapeHtml(font.key)}">`
    + `<div class="fm-preview" style="font-family:${escapeHtml(family)}">Aa</div>`
    + '<div class="fm-row-main">'
    + `<input type="text" class="fm-name-input" maxlength="40" aria-label="Font name" value="${escapeHtml(font.label)}">`
    + `<div class="fm-meta">${escapeHtml(look.meta)}</div></div>`
    + '<div class="fm-row-actions">'
    + `<button type="button" class="fm-row-btn" data-act="up" title="Move up" aria-label="Move up"${look.upDisabled ? ' disabled' : ''}>↑</button>`
    + `<button type="button" class="fm-row-btn" data-act="down" title="Move down" aria-label="Move down"${look.downDisabled ? ' disabled' : ''}>↓</button>`
    + switchHtml(font.enabled, font.enabled ? 'Enabled' : 'Disabled')
    + (look.deletable
      ? '<button type="button" class="fm-row-btn fm-del-btn" data-act="delete" title="Delete" aria-label="Delete">🗑</button>'
      : '<button type="button" class="fm-row-btn fm-del-btn" title="Built-in fonts can\'t be deleted" aria-label="Delete" disabled>🗑</button>')
    + '</div></div>';
}

// Loads the whole catalogue and draws it; a failed load counts as an empty list.
export async function renderFontManager() {
  const list = $('font-mgr-list');
  if (!list) return;
  const res = await rest.apiGet('/api/fonts?all=1', { auth: true });
  fonts = res.ok ? readManagedFonts(res.data) : [];
  const listHtml = fonts.length
    ? fonts.map((f, i) => rowHtml(f, i, fonts.length)).join('')
    : '<div class="fm-empty">No fonts yet</div>';
  list.innerHTML = listHtml;
}

async function afterChange() {
  await seams.callAsync('fetchChatFonts');
  await renderFontManager();
}

function chooseFile() {
  const file = $('font-file-input').files[0] || null;
  $('font-file-name').textContent = file ? file.name : 'Choose a font file';
  const label = $('font-label-input');
  if (file && !label.value) label.value = fontNameFromFile(file.name);
}

function addFont() {
  const input = $('font-file-input');
  const file = input.files[0] || null;
  return sendAddForm({
    status: $('font-add-status'),
    button: $('font-add-btn'),
    problem: fontUploadProblem(file),
    path: '/api/upload-font',
    form: () => {
      const form = new FormData();
      form.append('font', file);
      form.append('label', $('font-label-input').value.trim());
      form.append('fallback', $('font-fallback-input').value || 'cursive');
      return form;
    },
    added: async () => {
      input.value = '';
      $('font-label-input').value = '';
      $('font-file-name').textContent = 'Choose a font file';
      setStatus($('font-add-status'), 'Font added', 'success');
      await afterChange();
    },
  });
}

// Swaps the orders of a row and its neighbour. When the second write fails the first is put
// back, so that no two fonts are left sharing one order.
async function move(index, step) {
  const writes = swapWrites(fonts, index, step);
  if (!writes) return;
  const [first, second] = writes;
  const before = fonts[index].sort_order;
  let error = await catalogCall('PUT', fontPath(first.key), { sort_order: first.sort_order });
  if (!error) {
    error = await catalogCall('PUT', fontPath(second.key), { sort_order: second.sort_order });
    if (error) await catalogCall('PUT', fontPath(first.key), { sort_order: before });
  }
  if (error) failed(error);
  await afterChange();
}

async function rowAction(row, act) {
  const index = fonts.findIndex((f) => f.key === row.getAttribute('data-key'));
  const font = fonts[index];
  if (!font) return;
  if (act === 'up' || act === 'down') {
    await move(index, act === 'up' ? -1 : 1);
    return;
  }
  if (act === 'delete' && !font.is_system) {
    const ok = await showDialog({ title: 'Delete Font', text: deleteFontText(font), okLabel: 'Delete', danger: true });
    if (!ok) return;
    const error = await catalogCall('DELETE', fontPath(font.key));
    if (error) failed(error);
    await afterChange();
  }
}

async function rename(row, field) {
  const font = fonts.find((f) => f.key === row.getAttribute('data-key'));
  const label = field.value.trim();
  if (!font || !label) return;
  const error = await catalogCall('PUT', fontPath(font.key), { label });
  if (error) failed(error);
  else await afterChange();
}

async function toggle(row, box) {
  const font = fonts.find((f) => f.key === row.getAttribute('data-key'));
  if (!font) return;
  const error = await catalogCall('PUT', fontPath(font.key), { enabled: box.checked });
  if (error) failed(error);
  await afterChange();
}

function wire() {
  if (wired) return;
  wired = true;
  $('font-file-input').addEventListener('change', chooseFile);
  $('font-add-btn').addEventListener('click', () => addFont().catch(() => {}));
  $('close-font-modal-btn').addEventListener('click', () => {
    $('font-modal').style.display = 'none';
  });
  const list = $('font-mgr-list');
  onRowButtons(list, '.font-mgr-row', rowAction);
  list.addEventListener('change', (e) => {
    const el = e.target;
    const row = el instanceof Element ? el.closest('.font-mgr-row') : null;
    if (!row) return;
    if (el.classList.contains('fm-name-input')) rename(row, el).catch(() => {});
    else if (el.classList.contains('fm-switch-input')) toggle(row, el).catch(() => {});
  });
}

// Opened by administrators; redrawn on "fonts-updated" only while on screen.
const fontWindow = managerWindow('font-modal', () => isAdmin(), wire, renderFontManager);
export const openFontManager = fontWindow.open;
export const fontsUpdated = fontWindow.updated;
