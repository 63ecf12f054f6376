// The sound manager: the server's notification sounds listed and previewed by everyone; staff
// upload new ones and delete uploaded ones. Loaded each time it opens and after each change.
import {
  escapeHtml, isStaff, resolveMediaUrl, rest, safeUrl, showDialog, showToast,
} from '../core/index.js';
import { deleteQuestion, soundsOf, uploadOutcome } from './soundManagerStore.js';

const $ = (id) => document.getElementById(id);
const noteHtml = (text) => `<p class="sound-manager-note">${escapeHtml(text)}</p>`;
let sounds = [];
let playing = null;
let wired = false;

function soundRowHtml(s, i, staff) {
  const deleteHtml = staff && s.uploaded ? `<button type="button" class="sound-row-btn sound-delete-btn" title="Delete" data-i="${i}">🗑️</button>` : '';
  return `<div class="sound-row" style="--i:${i}"><span class="sound-row-icon" aria-hidden="true">${s.uploaded ? '🎵' : '🔔'}</span>`
    + `<span class="sound-row-name">${escapeHtml(s.name)}</span>`
    + `<button type="button" class="sound-row-btn sound-preview-btn" title="Preview" data-i="${i}">▶️</button>${deleteHtml}</div>`;
}

export async function loadSounds() {
  const list = $('sound-manager-list');
  if (!list) return;
  list.innerHTML = noteHtml('Loading...');
  const got = soundsOf(await rest.apiGet('/api/sounds', { auth: true }));
  sounds = got || [];
  if (!got) list.innerHTML = noteHtml('Failed to load sounds.');
  else if (!got.length) list.innerHTML = noteHtml('No sounds available.');
  else {
    const rowsHtml = got.map((s, i) => soundRowHtml(s, i, isStaff())).join('');
    list.innerHTML = rowsHtml;
  }
}

export function openSoundManager() {
  const modal = $('sound-manager-modal');
  if (!modal) return;
  wire();
  $('sound-upload-row').style.display = isStaff() ? '' : 'none';
  modal.style.display = 'flex';
  loadSounds();
}

function closeSoundManager() {
  $('sound-manager-modal').style.display = 'none';
}

function preview(s) {
  const src = safeUrl(resolveMediaUrl(s.url));
  if (!src) return;
  if (playing) playing.pause();
  playing = new Audio(src);
  // A playback the engine refuses (no output, autoplay rules) is not the user's concern here.
  Promise.resolve(playing.play()).catch(() => {});
}

async function remove(s) {
  const ok = await showDialog({ title: 'Delete Sound', text: deleteQuestion(s.name), okLabel: 'Delete', danger: true });
  if (ok !== true) return;
  const res = await rest.apiRequest(`/api/sounds/${encodeURIComponent(s.name)}`, { method: 'DELETE', auth: true });
  if (!res.ok) {
    showToast('Failed to delete.', 'error');
    return;
  }
  await loadSounds();
}

async function upload() {
  const input = $('sound-upload-input');
  const nameField = $('sound-upload-name');
  const file = input.files && input.files[0];
  if (!file) {
    showToast('Choose an audio file.', 'error');
    return;
  }
  const form = new FormData();
  form.append('sound', file, file.name);
  const name = nameField.value.trim();
  if (name) form.append('name', name);
  const outcome = uploadOutcome(await rest.apiRequest('/api/upload-sound', { method: 'POST', body: form, auth: true }));
  if (outcome.error) {
    showToast(outcome.error, 'error');
    return;
  }
  input.value = '';
  nameField.value = '';
  await loadSounds();
  showToast('Sound uploaded.', 'success');
}

function onListClick(e) {
  const button = e.target instanceof Element ? e.target.closest('.sound-row-btn') : null;
  const s = button && sounds[Number(button.dataset.i)];
  if (!s) return;
  if (button.classList.contains('sound-preview-btn')) preview(s);
  else if (button.classList.contains('sound-delete-btn') && isStaff() && s.uploaded) remove(s);
}

function wire() {
  if (wired) return;
  wired = true;
  $('close-sound-manager-btn').addEventListener('click', closeSoundManager);
  $('sound-manager-modal').addEventListener('click', (e) => {
    if (e.target === e.currentTarget) closeSoundManager();
  });
  $('sound-upload-btn').addEventListener('click', () => {
    if (isStaff()) upload();
  });
  $('sound-manager-list').addEventListener('click', onListClick);
}
