// The Discord import window (`discord-import-modal`): the upload path and the bot-token path,
// both ending in the channel picker and its action button. The chosen file goes into the form
// as the File itself: the browser streams it, the page never reads it. The token stays in
// page memory (importStore's state) and goes only to the chat server.
import { escapeHtml, getCurrentUser, getSocket, isStaff, rest } from '../core/index.js';
import {
  BUTTON_TEXT, STAGE_EXECUTE, STAGE_FETCH, TEXTS, actionFor, doneText, failureText, fetchedText, freshImportState, readConnect,
  readGuildChannels, readImport, succeeded, uploadedText,
} from './importStore.js';

const $ = (id) => document.getElementById(id);
let state = freshImportState();
// Bumped at every opening and by each newer upload, connect or server choice: a late answer of
// an earlier one is dropped.
const latest = { open: 0, upload: 0, connect: 0, guild: 0 };
let guilds = [];
let discordRows = [];

const setStatus = (msg) => {
  $('import-status-msg').textContent = msg;
};
const show = (id, on) => {
  $(id).style.display = on ? '' : 'none';
};
function setStage(stage) {
  state.stage = stage;
  const btn = $('import-execute-btn');
  btn.textContent = BUTTON_TEXT[stage];
  btn.dataset.stage = stage;
}

function showTab(tab) {
  for (const btn of document.querySelectorAll('#discord-import-modal .import-tab-btn')) btn.classList.toggle('active', btn.dataset.importTab === tab);
  show('import-panel-upload', tab === 'upload');
  show('import-panel-connect', tab === 'connect');
}

export function openDiscordImport() {
  if (!isStaff(getCurrentUser())) return;
  state = freshImportState();
  latest.open += 1;
  guilds = [];
  discordRows = [];
  $('import-file-input').value = '';
  $('import-discord-token').value = '';
  $('import-guild-list').innerHTML = '';
  $('import-channel-list').innerHTML = '';
  show('import-channel-picker', false);
  setStatus('');
  setStage(STAGE_EXECUTE);
  $('import-execute-btn').disabled = false;
  showTab('upload');
  $('discord-import-modal').style.display = 'flex';
}

export function closeDiscordImport() {
  $('discord-import-modal').style.display = 'none';
}

// A call whose answer still counts when it arrives: same opening, and no newer call of its kind.
async function post(kind, path, body) {
  const open = latest.open;
  const mine = kind ? (latest[kind] += 1) : 0;
  const res = await rest.apiPost(path, body, { auth: true });
  const current = open === latest.open && (!kind || latest[kind] === mine);
  return { res, current };
}

const importRowsHtml = (list) => list.map((c) => `<label class="import-ch-row"><input type="checkbox" class="import-ch-check" value="${escapeHtml(c.discordId)}" checked>`
  + `<span class="import-ch-name">#${escapeHtml(c.name)}</span><small class="import-ch-count"> (${escapeHtml(c.messageCount)} msgs)</small></label>`).join('');
const discordRowsHtml = (rows) => rows.map((c, i) => `<label class="import-ch-row"><input type="checkbox" class="import-discord-ch-check" value="${escapeHtml(c.id)}"`
  + ` data-row="${i}" data-name="${escapeHtml(c.name)}" data-topic="${escapeHtml(c.topic)}" data-category="${escapeHtml(c.category)}" checked>`
  + `<span class="import-ch-name">#${escapeHtml(c.name)}</span></label>`).join('');
const guildRowsHtml = (list) => list.map((g, i) => `<div class="access-row import-guild-row" role="button" tabindex="0" data-guild="${i}">`
  + `<div class="access-row-main"><div class="access-row-name">${escapeHtml(g.name)}</div></div></div>`).join('');

export function renderImportChannels(list) {
  state.channels = list;
  $('import-channel-list').innerHTML = importRowsHtml(list);
  show('import-channel-picker', true);
}

function renderDiscordChannels(rows) {
  discordRows = rows;
  $('import-channel-list').innerHTML = discordRowsHtml(rows);
  show('import-channel-picker', true);
}

async function uploadExport() {
  const file = $('import-file-input').files?.[0];
  if (!file) {
    setStatus(TEXTS.noFile);
    return;
  }
  setStatus(TEXTS.uploading);
  const form = new FormData();
  form.append('file', file, file.name);
  const { res, current } = await post('upload', '/api/import/discord/upload', form);
  if (!current) return;
  if (!succeeded(res)) {
    setStatus(failureText(res, TEXTS.uploadFailed));
    return;
  }
  const found = readImport(res.data);
  state.importId = found.importId;
  setStatus(uploadedText(found));
  setStage(STAGE_EXECUTE);
  renderImportChannels(found.channels);
}

async function connect() {
  const token = $('import-discord-token').value.trim();
  if (!token) {
    setStatus(TEXTS.noToken);
    return;
  }
  state.discordToken = token;
  setStatus(TEXTS.connecting);
  const { res, current } = await post('connect', '/api/import/discord/connect', { discordToken: token });
  if (!current) return;
  if (!succeeded(res)) {
    setStatus(failureText(res, TEXTS.connectFailed));
    return;
  }
  const answer = readConnect(res.data);
  guilds = answer.guilds;
  setStatus(answer.status);
  $('import-guild-list').innerHTML = guildRowsHtml(guilds);
}

export async function loadGuildChannels(guild) {
  state.selectedGuild = { id: guild.id, name: guild.name };
  setStatus(TEXTS.loadingChannels);
  const { res, current } = await post('guild', '/api/import/discord/guild-channels', { discordToken: state.discordToken, guildId: guild.id });
  if (!current) return;
  if (!succeeded(res)) {
    setStatus(failureText(res, TEXTS.channelsFailed));
    return;
  }
  const answer = readGuildChannels(res.data);
  renderDiscordChannels(answer.rows);
  setStage(STAGE_FETCH);
  setStatus(answer.status);
}

function tickedRows() {
  if (state.stage === STAGE_FETCH) {
    return [...document.querySelectorAll('#import-channel-list .import-discord-ch-check:checked')].map((el) => discordRows[Number(el.dataset.row)]).filter(Boolean);
  }
  return [...document.querySelectorAll('#import-channel-list .import-ch-check:checked')].map((el) => el.value);
}

async function runAction() {
  const btn = $('import-execute-btn');
  const stage = state.stage;
  const action = actionFor(state, tickedRows());
  if (action.refuse) {
    setStatus(action.refuse);
    return;
  }
  setStatus(action.busy);
  btn.disabled = true;
  const { res, current } = await post(null, action.path, action.body);
  if (!current) return;
  btn.disabled = false;
  if (!succeeded(res)) {
    setStatus(failureText(res, action.failed));
    return;
  }
  if (stage === STAGE_FETCH) {
    const found = readImport(res.data);
    state.importId = found.importId;
    setStatus(fetchedText(found));
    renderImportChannels(found.channels);
    setStage(STAGE_EXECUTE);
    return;
  }
  setStatus(doneText(res.data));
  getSocket()?.emit('get-channels');
}

const BUTTONS = {
  'close-import-btn': closeDiscordImport,
  'import-tab-upload-btn': () => showTab('upload'),
  'import-tab-connect-btn': () => showTab('connect'),
  'import-upload-btn': uploadExport,
  'import-connect-btn': connect,
  'import-execute-btn': runAction,
};

function chooseGuild(row) {
  const guild = guilds[Number(row.dataset.guild)];
  if (guild) loadGuildChannels(guild);
}

export function initDiscordImport() {
  const modal = $('discord-import-modal');
  if (!modal) return;
  modal.addEventListener('click', (e) => {
    const t = e.target;
    if (!(t instanceof Element)) return;
    if (t === modal) {
      closeDiscordImport();
      return;
    }
    const button = t.closest('button[id]');
    if (button && Object.hasOwn(BUTTONS, button.id)) {
      BUTTONS[button.id]();
      return;
    }
    const row = t.closest('.import-guild-row');
    if (row) chooseGuild(row);
  });
  modal.addEventListener('keydown', (e) => {
    const row = e.target instanceof Element ? e.target.closest('.import-guild-row') : null;
    if (row && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      chooseGuild(row);
    }
  });
}
