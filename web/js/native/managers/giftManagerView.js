// The mic-gift manager window (staff): add a gift, search, rename, switch on or off, delete
// the custom ones, and the editor of price, art and on-screen effect with its live preview.
// Every change reloads the room's gift catalogue and then this list.
import { escapeHtml, isStaff, resolveMediaUrl, rest, safeUrl, seams, showDialog, showToast } from '../core/index.js';
import { catalogCall, managerWindow, onRowButtons, sendAddForm, setStatus, switchHtml } from './catalogManagerView.js';
import {
  addGiftProblem, costOf, createStamps, deleteGiftText, editorChanges, editorProblem, editorStart, giftBadges, giftCountText,
  giftMatches, giftQuery, noResultsText, previewEffect, readManagedGifts, sliderPct,
} from './giftManagerStore.js';

let gifts = []; // the last loaded list
let editor = null; // {id, fields, file, fileUrl, el}
let wired = false;
const stamp = createStamps();

const $ = (id) => document.getElementById(id);
const giftPath = (id) => `/api/admin/gifts/${encodeURIComponent(id)}`;
const failed = (message) => showToast(message || 'Failed', 'error');
const giftOf = (row) => gifts.find((g) => g.id === row.getAttribute('data-id')) || null;
const iconSrc = (g) => (g.iconUrl ? safeUrl(resolveMediaUrl(g.iconUrl)) : null);

function artHtml(g) {
  const src = iconSrc(g);
  if (src) return `<img class="gm-icon" alt="" src="${escapeHtml(src)}">`;
  return `<span class="gm-emoji">${escapeHtml(g.emoji || '🎁')}</span>`;
}

function rowHtml(g) {
  const badges = giftBadges(g).map(([label, cls]) => `<span class="gm-badge ${cls}">${escapeHtml(label)}</span>`).join('');
  const del = g.isSystem
    ? '<button type="button" class="gm-row-btn gm-del-btn" title="Built-in gifts can\'t be deleted" aria-label="Delete gift" hidden disabled>🗑</button>'
    : '<button type="button" class="gm-row-btn gm-del-btn" data-act="delete" title="Delete" aria-label="Delete gift">🗑</button>';
  return `<div class="gift-mgr-row${g.enabled ? '' : ' is-disabled'}" data-id="${escapeHtml(g.id)}">`
    + `<div class="gm-preview">${artHtml(g)}</div>`
    + '<div class="gm-row-main">'
    + `<input type="text" class="gm-name-input" maxlength="40" aria-label="Gift name" value="${escapeHtml(g.name)}">`
    + `<div class="gm-badges">${badges}</div></div>`
    + '<div class="gm-row-actions">'
    + '<button type="button" class="gm-row-btn" data-act="edit" title="Edit gift" aria-label="Edit gift">✏️</button>'
    + switchHtml(g.enabled, g.enabled ? 'Enabled' : 'Disabled')
    + del
    + '</div></div>';
}

// Rows stay visible when their name or id holds the query; an open editor follows its row.
function applySearch() {
  const field = $('gift-mgr-search');
  const list = $('gift-mgr-list');
  if (!field || !list) return;
  const query = giftQuery(field.value);
  let shown = 0;
  for (const row of list.querySelectorAll('.gift-mgr-row')) {
    const g = giftOf(row);
    const keep = !!g && giftMatches(g, query);
    row.hidden = !keep;
    if (keep) shown += 1;
    if (editor && editor.id === row.getAttribute('data-id')) editor.el.hidden = !keep;
  }
  $('gift-mgr-noresults')?.remove();
  if (query && !shown && gifts.length) {
    const p = document.createElement('p');
    p.id = 'gift-mgr-noresults';
    p.className = 'gm-empty';
    p.textContent = noResultsText(query);
    list.appendChild(p);
  }
}

function closeEditor() {
  if (!editor) return;
  if (editor.fileUrl) URL.revokeObjectURL(editor.fileUrl);
  editor.el.remove();
  const row = [...document.querySelectorAll('.gift-mgr-row')].find((r) => r.getAttribute('data-id') === editor.id);
  if (row) row.classList.remove('is-editing');
  editor = null;
}

// Loads the whole catalogue and draws it; a failed load counts as an empty list.
export async function renderGiftManager() {
  const list = $('gift-mgr-list');
  if (!list) return;
  const res = await rest.apiGet('/api/gifts?all=1', { auth: true });
  gifts = res.ok ? readManagedGifts(res.data) : [];
  closeEditor();
  $('gift-mgr-count').textContent = giftCountText(gifts);
  const listHtml = gifts.length ? gifts.map(rowHtml).join('') : '<div class="gm-empty">No gifts yet</div>';
  list.innerHTML = listHtml;
  applySearch();
}

async function afterChange() {
  await seams.callAsync('fetchGifts');
  await renderGiftManager();
}

function chooseIcon() {
  const file = $('gift-file-input').files[0] || null;
  $('gift-file-name').textContent = file ? file.name : 'Upload icon (optional)';
}

function addGift() {
  const input = $('gift-file-input');
  const file = input.files[0] || null;
  const name = $('gift-name-input').value.trim();
  const cost = $('gift-cost-input').value;
  const emoji = $('gift-emoji-input').value.trim();
  return sendAddForm({
    status: $('gift-add-status'),
    button: $('gift-add-btn'),
    problem: addGiftProblem({ name, cost, emoji, file }),
    path: '/api/admin/gifts',
    form: () => {
      const form = new FormData();
      form.append('name', name);
      form.append('cost', String(costOf(cost)));
      if (emoji) form.append('emoji', emoji);
      if (file) form.append('icon', file);
      return form;
    },
    added: async () => {
      for (const id of ['gift-file-input', 'gift-name-input', 'gift-cost-input', 'gift-emoji-input']) $(id).value = '';
      $('gift-file-name').textContent = 'Upload icon (optional)';
      setStatus($('gift-add-status'), 'Gift added', 'success');
      await afterChange();
    },
  });
}

const sliderHtml = (kind, min, max, step, value, unit, label) => `<input type="range" class="gm-slider" data-fx="${kind}" min="${min}" max="${max}" step="${step}"`
  + ` value="${value}" aria-label="${label}" style="--pct:${sliderPct(kind, value).toFixed(2)}%"><span class="gm-value" data-fx-value="${kind}">${value}${unit}</span>`;

function editorHtml(g, f) {
  const choice = (on, value, label) => `<button type="button" class="gm-choice${on ? ' is-on' : ''}" data-animate="${value}">${label}</button>`;
  return '<div class="gm-ed-grid">'
    + `<label class="gm-field"><span class="gm-field-label">Cost (QZ)</span><input type="number" class="fm-input" data-ed="cost" min="1" max="100000" step="1" value="${escapeHtml(f.cost)}"></label>`
    + `<label class="gm-field"><span class="gm-field-label">Emoji</span><input type="text" class="fm-input" data-ed="emoji" maxlength="16" placeholder="${g.iconUrl ? '(using icon)' : '🎁'}" value="${escapeHtml(f.emoji)}"></label>`
    + '<div class="gm-field"><span class="gm-field-label">Icon image</span><label class="fm-btn gm-icon-btn">'
    + `<span data-ed="icon-name">${g.iconUrl ? 'Replace icon…' : 'Upload icon…'}</span><input type="file" data-ed="icon" accept="image/jpeg,image/png,image/gif,image/webp" hidden></label></div>`
    + `<div class="gm-field"><span class="gm-field-label">In room</span><div class="gm-choices">${choice(f.animate, 'true', 'Animated')}${choice(!f.animate, 'false', 'Steady')}</div></div>`
    + '<div class="gm-field"><span class="gm-field-label">Confetti</span><span class="gm-hint">Burst around the gift</span>'
    + `<label class="fm-switch"><input type="checkbox" class="fm-switch-input gm-confetti" data-ed="confetti"${f.confetti ? ' checked' : ''} aria-label="Confetti"><span class="fm-switch-track" aria-hidden="true"></span></label></div>`
    + `<div class="gm-field"><span class="gm-field-label">Size</span>${sliderHtml('size', 25, 300, 5, f.size, '%', 'Size')}</div>`
    + `<div class="gm-field"><span class="gm-field-label">Duration</span><span class="gm-hint">Seconds on screen</span>${sliderHtml('duration', 1, 30, 1, f.duration, 's', 'Seconds on screen')}</div>`
    + '</div>'
    + '<div class="gm-ed-foot"><div class="fm-status gm-ed-status" style="display:none"></div>'
    + '<button type="button" class="fm-btn" data-ed-act="preview">Preview</button>'
    + '<button type="button" class="fm-btn" data-ed-act="cancel">Cancel</button>'
    + '<button type="button" class="fm-btn fm-btn-primary gm-save-btn" data-ed-act="save">Save</button></div>';
}

function openEditor(row, g) {
  const again = editor && editor.id === g.id;
  closeEditor();
  if (again) return;
  const el = document.createElement('div');
  el.className = 'gift-mgr-editor';
  editor = { id: g.id, fields: editorStart(g), file: null, fileUrl: null, el };
  el.innerHTML = editorHtml(g, editor.fields);
  row.after(el);
  row.classList.add('is-editing');
  wireEditor(el, g);
}

function wireEditor(el, g) {
  const part = (sel) => el.querySelector(sel);
  const f = editor.fields;
  part('[data-ed="cost"]').addEventListener('input', (e) => { f.cost = e.target.value; });
  part('[data-ed="emoji"]').addEventListener('input', (e) => { f.emoji = e.target.value; });
  part('[data-ed="confetti"]').addEventListener('change', (e) => { f.confetti = e.target.checked; });
  part('[data-ed="icon"]').addEventListener('change', (e) => {
    const file = e.target.files[0] || null;
    if (editor.fileUrl) URL.revokeObjectURL(editor.fileUrl);
    editor.file = file;
    editor.fileUrl = file ? URL.createObjectURL(file) : null;
    part('[data-ed="icon-name"]').textContent = file ? file.name : g.iconUrl ? 'Replace icon…' : 'Upload icon…';
  });
  for (const b of el.querySelectorAll('.gm-choice')) {
    b.addEventListener('click', () => {
      f.animate = b.getAttribute('data-animate') === 'true';
      for (const c of el.querySelectorAll('.gm-choice')) c.classList.toggle('is-on', c === b);
    });
  }
  for (const s of el.querySelectorAll('.gm-slider')) {
    s.addEventListener('input', () => {
      const kind = s.getAttribute('data-fx');
      const value = Number(s.value);
      f[kind] = value;
      s.style.setProperty('--pct', `${sliderPct(kind, value).toFixed(2)}%`);
      el.querySelector(`[data-fx-value="${kind}"]`).textContent = `${value}${kind === 'size' ? '%' : 's'}`;
    });
  }
  el.addEventListener('click', (e) => {
    const button = e.target instanceof Element ? e.target.closest('[data-ed-act]') : null;
    if (!button) return;
    const act = button.getAttribute('data-ed-act');
    if (act === 'cancel') closeEditor();
    else if (act === 'preview') preview(g);
    else if (act === 'save') save(g, button).catch(() => {});
  });
}

function preview(g) {
  const host = document.querySelector('#gift-modal .gift-mgr-modal');
  const local = editor.fileUrl ? safeUrl(editor.fileUrl) : null;
  seams.call('showMicGiftEffect', previewEffect(g, editor.fields, local, stamp()), host);
}

async function save(g, button) {
  const ed = editor;
  const status = ed.el.querySelector('.gm-ed-status');
  const problem = editorProblem(g, ed.fields, ed.file);
  if (problem) {
    setStatus(status, problem, 'error');
    return;
  }
  const changes = editorChanges(g, ed.fields, ed.file);
  if (!changes.length) {
    closeEditor();
    return;
  }
  button.disabled = true;
  setStatus(status, 'Saving…');
  const form = new FormData();
  for (const [name, value] of changes) form.append(name, value);
  const error = await catalogCall('PUT', giftPath(g.id), form);
  if (!error) {
    await afterChange();
    return;
  }
  if (editor === ed) {
    setStatus(status, error || 'Save failed', 'error');
    button.disabled = false;
  }
}

async function rowAction(row, act) {
  const g = giftOf(row);
  if (!g) return;
  if (act === 'edit') {
    openEditor(row, g);
    return;
  }
  if (act === 'delete' && !g.isSystem) {
    const ok = await showDialog({ title: 'Delete Gift', text: deleteGiftText(g), okLabel: 'Delete', danger: true });
    if (!ok) return;
    const error = await catalogCall('DELETE', giftPath(g.id));
    if (error) failed(error);
    await afterChange();
  }
}

// A form of the one changed field, as the gift routes take them.
function oneField(name, value) {
  const form = new FormData();
  form.append(name, value);
  return form;
}

function wire() {
  if (wired) return;
  wired = true;
  $('gift-file-input').addEventListener('change', chooseIcon);
  $('gift-add-btn').addEventListener('click', () => addGift().catch(() => {}));
  $('gift-mgr-search').addEventListener('input', applySearch);
  $('close-gift-modal-btn').addEventListener('click', () => {
    closeEditor();
    $('gift-modal').style.display = 'none';
  });
  const list = $('gift-mgr-list');
  onRowButtons(list, '.gift-mgr-row', rowAction);
  list.addEventListener('change', async (e) => {
    const el = e.target;
    const row = el instanceof Element ? el.closest('.gift-mgr-row') : null;
    const g = row && giftOf(row);
    if (!g) return;
    if (el.classList.contains('gm-name-input')) {
      const name = el.value.trim();
      if (!name) return;
      const error = await catalogCall('PUT', giftPath(g.id), oneField('name', name));
      if (error) failed(error);
      else await afterChange();
    } else if (el.classList.contains('fm-switch-input')) {
      const error = await catalogCall('PUT', giftPath(g.id), oneField('enabled', String(el.checked)));
      if (error) failed(error);
      await afterChange();
    }
  });
}

// Opened by staff; redrawn on "gifts-updated" only while on screen.
const giftWindow = managerWindow('gift-modal', () => isStaff(), wire, renderGiftManager);
export const openGiftManager = giftWindow.open;
export const giftsUpdated = giftWindow.updated;
