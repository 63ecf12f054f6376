// The edit-profile view (pop-out kind editprofile): display name by tier and level, bio, avatar
// upload and shape. A rename waits for the server's answer: "renamed" closes the window, a
// refusal or silence is shown under the name and the window stays.
import {
  appWindow, escapeHtml, getCurrentUser, isPopout, LOCAL_KEYS, popoutKind, mediaAddress, rest, safeUrl, saveCurrentUser,
  seams, setCurrentUser, showToast, storage,
} from '../core/index.js';
import {
  avatarFileProblem, initialOf, isPickerShape, nameHint, nameMaxLength, NOT_CONNECTED_TEXT, profileSave,
  RENAME_WAIT_MS, SAVED_CLEAR_MS, shapeOf, shownName, showsRemove,
} from './profileStore.js';

const byId = (id) => document.getElementById(id);
const state = { pendingFile: null, pendingPreview: null, shape: 'circle', renameTimer: null, renameWaiting: false, statusTimer: null };

function connectedSocket() {
  const socket = seams.call('getSocket');
  return socket && socket.connected ? socket : null;
}

export const editProfileShown = () => byId('rename-modal')?.style.display === 'flex';
const inEditPopout = () => isPopout && popoutKind === 'editprofile';

function storedShape() {
  const s = storage.local.get(LOCAL_KEYS.avatarShape);
  return isPickerShape(s) ? s : null;
}

function ownShape(user) {
  return user && isPickerShape(user.avatarShape) ? user.avatarShape : storedShape() || 'circle';
}

function markShape(shape) {
  state.shape = shape;
  for (const b of document.querySelectorAll('#avatar-shape-picker .profile-shape-btn')) b.classList.toggle('active', b.dataset.shape === shape);
}

export function renderAvatarPreview() {
  const box = byId('avatar-upload-preview');
  if (!box) return;
  const user = getCurrentUser();
  const src = state.pendingPreview || (user ? safeUrl(mediaAddress(user.avatar)) : null);
  if (src) {
    box.innerHTML = `<img class="avatar-preview-img" alt="" src="${escapeHtml(src)}">`;
    box.querySelector('img').addEventListener('error', (e) => e.target.remove(), { once: true });
  } else {
    box.innerHTML = `<span class="avatar-preview-initial">${escapeHtml(initialOf(shownName(user)))}</span>`;
  }
}

function setStatus(text, kind) {
  const el = byId('avatar-save-status');
  if (!el) return;
  el.textContent = text;
  el.className = `avatar-save-status${kind ? ` is-${kind}` : ''}`;
}

function setRenameError(text) {
  const el = byId('rename-error');
  if (!el) return;
  el.textContent = text || '';
  el.style.display = text ? '' : 'none';
}

function setSaveBusy(on) {
  const btn = byId('save-rename-btn');
  if (!btn) return;
  btn.disabled = on;
  btn.textContent = on ? 'Saving…' : 'Save';
}

function stopRenameWait() {
  if (state.renameTimer) clearTimeout(state.renameTimer);
  state.renameTimer = null;
  state.renameWaiting = false;
}

function renderRemoveButton(user) {
  const btn = byId('remove-display-name-btn');
  if (!btn) return;
  btn.style.display = showsRemove(user) ? '' : 'none';
  btn.disabled = false;
}

export function openEditProfile() {
  const user = getCurrentUser();
  if (!user) return;
  const input = byId('rename-input');
  const hint = byId('rename-hint');
  if (input) {
    input.minLength = 5;
    input.maxLength = nameMaxLength(user);
    input.disabled = !user.subTier;
    input.value = shownName(user);
  }
  if (hint) hint.textContent = nameHint(user);
  renderRemoveButton(user);
  const bio = byId('edit-profile-bio');
  if (bio) bio.value = '';
  const count = byId('bio-char-count');
  if (count) count.textContent = '0';
  state.pendingFile = null;
  state.pendingPreview = null;
  renderAvatarPreview();
  markShape(ownShape(user));
  setStatus('', null);
  setRenameError('');
  stopRenameWait();
  setSaveBusy(false);
  const view = byId('rename-modal');
  if (view) view.style.display = 'flex';
  connectedSocket()?.emit('get-user-profile', { userId: user.id });
}

export function renderEditProfilePopout() {
  if (appWindow) appWindow.setTitle('Edit Profile').catch(() => {});
  openEditProfile();
}

export function closeEditProfile() {
  stopRenameWait();
  if (inEditPopout()) {
    appWindow?.close().catch(() => {});
    return;
  }
  const view = byId('rename-modal');
  if (view) view.style.display = 'none';
}

// The server's profile of the user fills the bio box while the view is shown.
export function onOwnProfile(profile) {
  const user = getCurrentUser();
  if (!user || !editProfileShown() || Number(profile.id) !== Number(user.id)) return;
  const bio = byId('edit-profile-bio');
  if (bio) bio.value = profile.bio || '';
  const count = byId('bio-char-count');
  if (count) count.textContent = String(bio ? bio.value.length : 0);
}

export function saveProfile() {
  const socket = connectedSocket();
  if (!socket) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  const user = getCurrentUser();
  const bioBox = byId('edit-profile-bio');
  const result = profileSave(user, byId('rename-input')?.value, bioBox ? bioBox.value : null);
  if (result.error) {
    showToast(result.error, 'error');
    return;
  }
  setRenameError('');
  if (result.rename !== null) socket.emit('rename-user', { username: result.rename });
  if (result.bio !== null) socket.emit('set-bio', { bio: result.bio });
  if (result.rename === null) {
    closeEditProfile();
    return;
  }
  setSaveBusy(true);
  state.renameWaiting = true;
  state.renameTimer = setTimeout(() => {
    stopRenameWait();
    setSaveBusy(false);
    setRenameError('No response from server');
  }, RENAME_WAIT_MS);
}

// A refusal while a rename waits stays in this window, under the name.
export function onErrorWhileRenaming(text) {
  if (!state.renameWaiting || typeof text !== 'string' || !text) return;
  stopRenameWait();
  setSaveBusy(false);
  setRenameError(text);
}

// "renamed" in every window; the edit-profile window closes when it was waiting for it.
export function onRenamed() {
  const user = getCurrentUser();
  renderRemoveButton(user);
  if (editProfileShown()) {
    const input = byId('rename-input');
    if (input) input.value = shownName(user);
  }
  if (state.renameWaiting) {
    stopRenameWait();
    setSaveBusy(false);
    if (inEditPopout()) closeEditProfile();
  }
}

function chooseFile(file) {
  const problem = avatarFileProblem(file);
  if (problem) {
    showToast(problem, 'error');
    return;
  }
  state.pendingFile = file;
  const reader = new FileReader();
  reader.onload = () => {
    state.pendingPreview = safeUrl(typeof reader.result === 'string' ? reader.result : '');
    renderAvatarPreview();
  };
  reader.readAsDataURL(file);
}

export async function saveAvatarSettings() {
  const user = getCurrentUser();
  if (!user) return;
  let ran = false;
  try {
    if (state.pendingFile) {
      ran = true;
      setStatus('Saving…', 'pending');
      const form = new FormData();
      form.append('avatar', state.pendingFile);
      const res = await rest.apiPost('/api/upload-avatar', form, { auth: true });
      if (!res.ok || !res.data || typeof res.data.url !== 'string') throw new Error((res.data && res.data.error) || 'Upload failed');
      setCurrentUser({ ...getCurrentUser(), avatar: res.data.url });
      saveCurrentUser();
      state.pendingFile = null;
      state.pendingPreview = null;
      seams.call('renderHomeUser');
      renderAvatarPreview();
      connectedSocket()?.emit('set-avatar', { url: res.data.url });
    }
    const current = getCurrentUser();
    if (state.shape !== shapeOf(current.avatarShape || 'circle')) {
      ran = true;
      const res = await rest.apiPost('/api/set-avatar-shape', { shape: state.shape }, { auth: true });
      if (!res.ok) throw new Error('Failed to save shape');
      setCurrentUser({ ...getCurrentUser(), avatarShape: state.shape });
      saveCurrentUser();
      storage.local.set(LOCAL_KEYS.avatarShape, state.shape);
      connectedSocket()?.emit('set-avatar-shape', { shape: state.shape });
    }
    if (!ran) return;
    setStatus('✅ Saved!', 'success');
    if (state.statusTimer) clearTimeout(state.statusTimer);
    state.statusTimer = setTimeout(() => setStatus('', null), SAVED_CLEAR_MS);
  } catch (err) {
    console.error('[profiles] avatar save failed:', err);
    setStatus('Failed to save', 'danger');
    showToast('Failed to save avatar settings', 'error');
  }
}

export function wireEditProfile() {
  byId('avatar-upload-btn')?.addEventListener('click', () => {
    const input = byId('avatar-file-input');
    if (!input) return;
    input.value = '';
    input.click();
  });
  byId('avatar-file-input')?.addEventListener('change', (e) => {
    const file = e.target.files && e.target.files[0];
    if (file) chooseFile(file);
  });
  byId('avatar-shape-picker')?.addEventListener('click', (e) => {
    const btn = e.target instanceof Element ? e.target.closest('.profile-shape-btn') : null;
    if (btn && isPickerShape(btn.dataset.shape)) markShape(btn.dataset.shape);
  });
  byId('avatar-save-btn')?.addEventListener('click', () => {
    saveAvatarSettings();
  });
  byId('save-rename-btn')?.addEventListener('click', saveProfile);
  byId('rename-input')?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !byId('save-rename-btn')?.disabled) saveProfile();
  });
  byId('edit-profile-bio')?.addEventListener('input', (e) => {
    const count = byId('bio-char-count');
    if (count) count.textContent = String(e.target.value.length);
  });
  byId('remove-display-name-btn')?.addEventListener('click', (e) => {
    e.currentTarget.disabled = true;
    connectedSocket()?.emit('remove-display-name');
  });
  byId('cancel-rename-btn')?.addEventListener('click', closeEditProfile);
  byId('edit-profile-modal-close')?.addEventListener('click', closeEditProfile);
  byId('edit-profile-modal-min')?.addEventListener('click', () => appWindow?.minimize().catch(() => {}));
  byId('rename-modal')?.addEventListener('click', (e) => {
    if (e.target === e.currentTarget) closeEditProfile();
  });
}
