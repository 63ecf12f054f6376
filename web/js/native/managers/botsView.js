// The webhook bot manager and the elite bot manager: two staff windows over the panel's bot
// sections. Webhook lists follow the server's "webhooks-list" (also while closed), drawn into the
// window and the section alike; the elite bot list is loaded on opening and after each action.
import { escapeHtml, getChannelList, getSocket, isStaff, rest, seams, showDialog, showToast } from '../core/index.js';
import {
  assignBody, assignOutcome, createBody, createOutcome, eliteCountBadge, readEliteBots, roleOptions, toggleLook, webhookCreate, webhookRows,
} from './botsStore.js';

const $ = (id) => document.getElementById(id);
const emit = (event, payload) => getSocket()?.emit(event, payload);
const mutedHtml = (text) => `<p class="access-empty">${escapeHtml(text)}</p>`;
const ELITE = '/api/admin/elite-bots';

function show(id) {
  $(id).style.display = 'flex';
}
function hide(id) {
  $(id).style.display = 'none';
}

// The panel keeps each window's room select (filled by its room refresh); the window shows it in
// its toolbar, first option as the window words it.
function adoptRoomSelect(id, before, firstText) {
  let select = $(id);
  if (!select) {
    select = document.createElement('select');
    select.id = id;
    select.appendChild(new Option('', ''));
  }
  if (select.nextElementSibling !== $(before)) $(before).before(select);
  select.hidden = false;
  select.classList.add('bots-input', 'bots-select', 'bots-room-select');
  if (select.options[0]) select.options[0].textContent = firstText;
  return select;
}
// The selects take the rooms known now, and again when the server's room list (asked for here:
// a settings window may not hold one) arrives.
function refreshRooms() {
  seams.call('refreshAdminRoomSelects');
  emit('get-channels');
}
const isOpen = (id) => !!$(id) && $(id).style.display !== 'none';
export function botRoomsChanged() {
  if (isOpen('webhook-modal') || isOpen('elite-bots-modal')) seams.call('refreshAdminRoomSelects');
}

// Webhooks.
function webhookRowHtml(w) {
  const look = toggleLook(w.active);
  return `<div class="access-row bots-row" data-webhook-id="${w.id}"><div class="access-row-main">`
    + `<div class="access-row-name bots-row-name">${escapeHtml(w.name)}${w.active ? '' : ' <span class="bots-badge-off">Disabled</span>'}</div>`
    + `<div class="access-row-meta bots-row-meta">#${escapeHtml(w.room)}</div></div>`
    + `<button type="button" class="bots-act" data-webhook-toggle="${w.id}" title="${look.title}" aria-label="${look.title}">${look.icon}</button>`
    + `<button type="button" class="bots-act bots-act-delete" data-webhook-delete="${w.id}" title="Delete" aria-label="Delete">🗑️</button></div>`;
}

export function renderWebhooks(payload) {
  const rows = webhookRows(payload);
  const rowsHtml = rows.map(webhookRowHtml).join('');
  const windowList = $('webhook-list');
  if (windowList) windowList.innerHTML = rows.length ? rowsHtml : mutedHtml('No bots configured.');
  const sectionList = $('webhooks-list');
  if (sectionList) sectionList.innerHTML = rows.length ? rowsHtml : 'No bots configured';
}

export function openWebhookManager() {
  if (!isStaff()) return;
  show('webhook-modal');
  adoptRoomSelect('webhook-channel-select', 'webhook-create-btn', 'Select room…');
  refreshRooms();
  $('webhook-list').innerHTML = mutedHtml('Loading...');
  emit('get-webhooks');
}

function createWebhook() {
  const name = $('webhook-name-input');
  const outcome = webhookCreate(name.value, $('webhook-channel-select')?.value, getChannelList());
  if (outcome.error) {
    showToast(outcome.error, 'error');
    return;
  }
  emit('create-webhook', outcome.payload);
  name.value = '';
}

async function deleteWebhook(id) {
  const ok = await showDialog({ title: 'Delete Webhook', text: 'Delete this webhook bot?', okLabel: 'Delete', danger: true });
  if (ok) emit('delete-webhook', { id });
}

// The window's list and the section's list answer alike.
function onWebhookListClick(e) {
  const button = e.target instanceof Element ? e.target.closest('button') : null;
  if (!button) return;
  if (button.dataset.webhookToggle) emit('toggle-webhook', { id: Number(button.dataset.webhookToggle) });
  else if (button.dataset.webhookDelete) deleteWebhook(Number(button.dataset.webhookDelete)).catch(() => {});
}

// Elite bots.
let loadSeq = 0;

export async function loadEliteBotRoles() {
  const res = await rest.apiGet('/api/admin/roles', { auth: true });
  const options = res.ok ? roleOptions(res.data) : null;
  const select = $('elite-bot-role-select');
  if (!options || !select) return;
  while (select.options.length > 1) select.remove(1);
  for (const o of options) select.appendChild(new Option(o.name, o.value));
}

function botRowHtml(b) {
  return `<div class="access-row bots-row" data-bot-id="${b.id}">`
    + `<input type="checkbox" class="bots-check" data-bot-check="${b.id}" aria-label="Select ${escapeHtml(b.name)}">`
    + '<div class="access-row-main">'
    + `<div class="access-row-name bots-row-name">${escapeHtml(b.name)}${b.online ? ' <span class="bots-badge-online">Online</span>' : ''}</div>`
    + `<div class="access-row-meta bots-row-meta">${escapeHtml(b.room || 'Unassigned')}</div></div>`
    + `<button type="button" class="bots-act bots-act-delete" data-bot-delete="${b.id}" title="Delete" aria-label="Delete">🗑️</button></div>`;
}

export async function loadEliteBots() {
  const box = $('elite-bots-list');
  box.innerHTML = mutedHtml('Loading...');
  const seq = ++loadSeq;
  const res = await rest.apiGet(ELITE, { auth: true });
  if (seq !== loadSeq) return;
  const list = readEliteBots(res);
  if (list.failed) {
    box.innerHTML = mutedHtml('Failed to load bots.');
    return;
  }
  $('elite-bots-count').textContent = eliteCountBadge(list.bots.length, list.maxCount);
  const rowsHtml = list.bots.map(botRowHtml).join('');
  box.innerHTML = list.bots.length ? rowsHtml : mutedHtml('No elite bots yet.');
}

export async function openEliteBots() {
  if (!isStaff()) return;
  show('elite-bots-modal');
  adoptRoomSelect('elite-bot-room-select', 'elite-bot-assign-btn', 'Assign to room…');
  const roles = loadEliteBotRoles();
  refreshRooms();
  await Promise.all([roles, loadEliteBots()]);
}

const post = (action, body) => rest.apiPost(`${ELITE}/${action}`, body, { auth: true });
function notice(outcome) {
  if (!outcome) return;
  showToast(outcome.message, outcome.kind);
  if (outcome.reload) loadEliteBots();
}

async function createBots() {
  const body = createBody($('elite-bot-count-input').value, $('elite-bot-role-select').value);
  notice(createOutcome(await post('create', body), body.count));
}

async function everyBot(action) {
  const res = await post(action, { botIds: 'all' });
  if (res.status !== 0) await loadEliteBots();
}

async function assignSelected() {
  const checked = [...document.querySelectorAll('#elite-bots-list input[data-bot-check]:checked')].map((el) => Number(el.dataset.botCheck));
  const ask = assignBody($('elite-bot-room-select')?.value, checked);
  if (ask.error) {
    showToast(ask.error, 'error');
    return;
  }
  notice(assignOutcome(await post('assign-room', ask.body)));
}

async function deleteBot(id) {
  const res = await rest.apiRequest(`${ELITE}/${id}`, { method: 'DELETE', auth: true });
  if (res.ok) await loadEliteBots();
  else showToast('Failed to delete bot.', 'error');
}

async function deleteAllBots() {
  const ok = await showDialog({ title: 'Delete All Elite Bots', text: 'This permanently deletes every elite bot account. Continue?', okLabel: 'Delete All', danger: true });
  if (!ok) return;
  await rest.apiRequest(`${ELITE}/delete-all`, { method: 'DELETE', auth: true });
  await loadEliteBots();
}

const BUTTONS = {
  'close-webhook-modal-btn': () => hide('webhook-modal'),
  'webhook-create-btn': createWebhook,
  'close-elite-bots-btn': () => hide('elite-bots-modal'),
  'elite-bot-create-btn': createBots,
  'elite-bot-assign-btn': assignSelected,
  'elite-bot-login-all-btn': () => everyBot('login'),
  'elite-bot-logout-all-btn': () => everyBot('logout'),
  'elite-bot-delete-all-btn': deleteAllBots,
};

function onWindowClick(e) {
  const t = e.target;
  if (!(t instanceof Element)) return;
  if (t.id === 'webhook-modal' || t.id === 'elite-bots-modal') {
    hide(t.id);
    return;
  }
  const button = t.closest('button');
  if (!button) return;
  if (Object.hasOwn(BUTTONS, button.id)) {
    Promise.resolve(BUTTONS[button.id]()).catch((err) => console.error('[bots] action failed:', err));
  } else if (button.dataset.botDelete) {
    deleteBot(Number(button.dataset.botDelete)).catch(() => {});
  }
}

export function installBots() {
  $('webhook-modal')?.addEventListener('click', onWindowClick);
  $('elite-bots-modal')?.addEventListener('click', onWindowClick);
  $('webhook-list')?.addEventListener('click', onWebhookListClick);
  $('webhooks-list')?.addEventListener('click', onWebhookListClick);
}
