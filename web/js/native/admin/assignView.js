// The role assignment center: users, their channels and one scope's role configuration, the
// pending changes and "Save Changes".
import {
  escapeHtml, getSocket, hasPermission, isAdmin, resolveMediaUrl, safeUrl, seams, showToast,
} from '../core/index.js';
import {
  channelRows, chipText, chooseRole, configFor, filterUsers, findUser, readAssignmentData, saveRequests,
  setApplyToSubs, setLevel, togglePermission, userRoleLine,
} from './assignStore.js';
import { roleColor } from './rolesStore.js';
import { openRoleEditor } from './rolesView.js';

const MEMBERS_RELOAD_MS = 400;
const OUT_OF_REACH = 'You can only manage roles for users below your rank that you share a channel with.';
const $ = (id) => document.getElementById(id);
const center = { data: null, userId: null, scope: null, pending: new Map(), opening: 0 };

const placeholderHtml = (text) => `<p class="rac-placeholder">${escapeHtml(text)}</p>`;
const selectedUser = () => (center.data && center.userId !== null ? findUser(center.data, center.userId) : null);
const displayName = (u) => seams.call('displayNameFor', u.id, u.displayName || u.username) || u.displayName || u.username;

// Asks the server (no timeout: the answer decides); resolves the answer, or null when unsent.
function ask(event, payload) {
  const socket = getSocket();
  if (!socket) return Promise.resolve(null);
  return new Promise((resolve) => socket.emit(event, payload, resolve));
}

function usersHtml() {
  const list = filterUsers(center.data, $('rac-user-search').value.trim(), (id) => seams.call('localNickname', id));
  if (!list.length) return placeholderHtml('No users you can manage.');
  return list.map((u) => {
    const name = displayName(u);
    const img = safeUrl(u.avatar ? resolveMediaUrl(u.avatar) : '');
    const face = img ? `<img src="${escapeHtml(img)}" alt="">` : escapeHtml((name[0] || '?').toUpperCase());
    return `<button type="button" class="rac-user-row${u.id === center.userId ? ' selected' : ''}" data-user-id="${escapeHtml(u.id)}">`
      + `<span class="rac-avatar${u.avatarShape === 'square' ? ' square' : ''}">${face}</span>`
      + `<span class="rac-user-text"><span class="rac-user-name">${escapeHtml(name)}</span>`
      + `<span class="rac-user-roles">${escapeHtml(userRoleLine(u))}</span></span></button>`;
  }).join('');
}
function renderUsers() {
  $('rac-user-list').innerHTML = usersHtml();
  for (const img of $('rac-user-list').querySelectorAll('.rac-avatar img')) img.addEventListener('error', () => img.remove(), { once: true });
}

function channelsHtml(user) {
  const rows = channelRows(center.data, user);
  if (!rows.length) return placeholderHtml('No shared channels.');
  return rows.map((r) => {
    const chip = chipText(user, r.scope, center.pending);
    const icon = r.kind === 'server' ? '🌐' : r.kind === 'sub' ? '└' : '#';
    return `<button type="button" class="rac-channel-row rac-${r.kind}${r.scope === center.scope ? ' selected' : ''}" data-scope="${escapeHtml(r.scope)}">`
      + `<span class="rac-channel-icon">${escapeHtml(icon)}</span><span class="rac-channel-name">${escapeHtml(r.name)}</span>`
      + `${chip ? `<span class="rac-chip">${escapeHtml(chip)}</span>` : ''}</button>`;
  }).join('');
}
function renderChannels() {
  const user = selectedUser();
  $('rac-channel-list').innerHTML = user ? channelsHtml(user) : placeholderHtml('← Select a user');
}

function configHtml(user) {
  const cfg = configFor(center.data, user, center.scope, center.pending);
  const current = cfg.current
    ? `<span class="rac-current-pill"><span class="rac-dot" style="background:${escapeHtml(roleColor(cfg.current.color))}"></span>${escapeHtml(cfg.current.name)} — Lv.${escapeHtml(cfg.current.level)}</span>`
    : '<span class="rac-no-role">No role assigned</span>';
  const selected = cfg.role ? String(cfg.role.id) : '';
  const options = ['<option value="">-- No Role --</option>', ...cfg.roles.map((r) => `<option value="${escapeHtml(r.id)}"${String(r.id) === selected ? ' selected' : ''}>● ${escapeHtml(r.name)} — Lv.${escapeHtml(r.level)}</option>`)];
  let html = `<div class="rac-current">${current}${cfg.modified ? '<span class="rac-modified">Modified</span>' : ''}</div>`
    + `<label class="rac-field"><span>Role</span><select id="rac-role-dropdown">${options.join('')}</select></label>`;
  if (cfg.role) {
    html += `<label class="rac-field"><span>Level (max ${cfg.cap})</span><input type="number" id="rac-level-input" min="1" max="${cfg.cap}" value="${escapeHtml(cfg.level)}">`
      + `<small class="rac-hint">preset Lv.${escapeHtml(cfg.role.level)}</small></label>`;
  }
  if (cfg.showSubs) html += `<label class="toggle-row rac-subs"><input type="checkbox" id="rac-apply-subs"${cfg.applyToSubs ? ' checked' : ''}><span>Apply to sub-channels</span></label>`;
  html += '<div class="rac-perms-title">Permissions <small>(customize)</small></div><div class="rac-perms-grid">'
    + cfg.boxes.map((b) => `<label class="rac-perm${b.checked ? ' checked' : ''}${b.disabled ? ' disabled' : ''}"><input type="checkbox" value="${escapeHtml(b.key)}"${b.checked ? ' checked' : ''}${b.disabled ? ' disabled' : ''}><span>${escapeHtml(b.label)}</span></label>`).join('')
    + '</div>';
  return html;
}
function renderConfig() {
  const user = selectedUser();
  if (!user) $('rac-config-body').innerHTML = placeholderHtml('← Select a user');
  else if (center.scope === null) $('rac-config-body').innerHTML = placeholderHtml('← Select a channel');
  else $('rac-config-body').innerHTML = configHtml(user);
}
function edited() {
  $('rac-save-btn').disabled = center.pending.size === 0;
  renderChannels();
  renderConfig();
}

function selectUser(id) {
  center.userId = findUser(center.data, id) ? findUser(center.data, id).id : null;
  center.scope = null;
  renderUsers();
  renderChannels();
  renderConfig();
}

async function loadData() {
  const opening = center.opening;
  const data = readAssignmentData(await ask('get-role-assignment-data', { channelId: null }));
  if (opening !== center.opening) return null;
  if (data.error) {
    $('rac-user-list').innerHTML = placeholderHtml(data.error);
    return null;
  }
  center.data = data;
  return data;
}

export async function openRoleAssignCenter(targetId) {
  const modal = $('role-assign-center-modal');
  if (!modal) return;
  modal.style.zIndex = String(Number(seams.call('topRoomZ')) + 2000 || 2000);
  center.opening += 1;
  Object.assign(center, { data: null, userId: null, scope: null });
  center.pending.clear();
  $('rac-user-search').value = '';
  $('rac-user-list').innerHTML = placeholderHtml('Loading…');
  $('rac-channel-list').innerHTML = placeholderHtml('← Select a user');
  $('rac-config-body').innerHTML = placeholderHtml('← Select a channel');
  $('rac-save-btn').disabled = true;
  $('rac-manage-roles-btn').style.display = isAdmin() || hasPermission('manage_roles') ? '' : 'none';
  modal.style.display = 'flex';
  const data = await loadData();
  if (!data) return;
  renderUsers();
  if (targetId === undefined || targetId === null) return;
  if (!findUser(data, targetId)) showToast(OUT_OF_REACH, 'warning');
  else selectUser(targetId);
}

function hide() {
  center.pending.clear();
  $('role-assign-center-modal').style.display = 'none';
}

export async function saveRoleAssignments() {
  if (!center.pending.size || !center.data) return;
  const requests = saveRequests(center.data, center.pending);
  const answers = await Promise.all(requests.map((r) => ask(r.event, r.payload)));
  const errors = answers.map((a) => (a && typeof a === 'object' && typeof a.error === 'string' && a.error ? a.error : null)).filter(Boolean);
  if (errors.length) showToast(errors[0], 'error');
  else $('role-assign-center-modal').style.display = 'none';
  center.pending.clear();
  $('rac-save-btn').disabled = true;
  if (await loadData()) {
    if (center.userId !== null && !findUser(center.data, center.userId)) Object.assign(center, { userId: null, scope: null });
    renderUsers();
    renderChannels();
    renderConfig();
  }
  setTimeout(() => seams.call('openAllMembers'), MEMBERS_RELOAD_MS);
}

function onClick(e) {
  const t = e.target;
  if (!(t instanceof Element) || !t.closest('#role-assign-center-modal')) return;
  if (t.id === 'role-assign-center-modal' || t.closest('#rac-cancel-btn')) hide();
  else if (t.closest('#rac-save-btn')) saveRoleAssignments().catch(() => {});
  else if (t.closest('#rac-manage-roles-btn')) {
    hide();
    openRoleEditor();
  } else if (t.closest('.rac-user-row')) selectUser(t.closest('.rac-user-row').dataset.userId);
  else if (t.closest('.rac-channel-row')) {
    center.scope = t.closest('.rac-channel-row').dataset.scope;
    renderChannels();
    renderConfig();
  }
}

function onChange(e) {
  const t = e.target;
  const user = selectedUser();
  if (!(t instanceof HTMLInputElement || t instanceof HTMLSelectElement) || !user || center.scope === null || !t.closest('#rac-config-body')) return;
  if (t.id === 'rac-role-dropdown') chooseRole(center.data, user, center.scope, t.value || null, center.pending);
  else if (t.id === 'rac-level-input') t.value = String(setLevel(center.data, user, center.scope, t.value, center.pending));
  else if (t.id === 'rac-apply-subs') setApplyToSubs(user, center.scope, t.checked, center.pending);
  else if (t.closest('.rac-perms-grid')) togglePermission(center.data, user, center.scope, t.value, t.checked, center.pending);
  edited();
}

export function installAssign() {
  document.addEventListener('click', onClick);
  document.addEventListener('change', onChange);
  document.addEventListener('input', (e) => {
    if (e.target instanceof Element && e.target.id === 'rac-user-search' && center.data) renderUsers();
  });
  seams.provide('openRoleAssignment', (userId) => {
    openRoleAssignCenter(userId).catch(() => {});
  });
  seams.addHook('logoutTeardown', hide);
}
