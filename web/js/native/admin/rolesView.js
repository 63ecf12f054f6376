// The role manager window, the roles previews of the settings section and "roles-updated".
import {
  escapeHtml, events, getCurrentUser, getSocket, hasPermission, isStaff, patchCurrentUser, requestWithAck, rest, seams,
  showDialog, showToast,
} from '../core/index.js';
import {
  PERMISSION_KEYS, PREVIEW_COUNT, ackFailure, permissionLabel, readRoles, roleColor, roleFormValues, rolePayload, rolesUpdate,
  subscriptionRows,
} from './rolesStore.js';
import { addPanelStep } from './panelView.js';

let roleEditorRoles = [];
let selectedRoleId = null;

const $ = (id) => document.getElementById(id);
const shown = (el) => !!el && el.style.display !== 'none';
// Staff, and holders of "manage_roles", whom the server lets change roles below their level.
export const mayOpenRoleEditor = () => isStaff() || hasPermission('manage_roles');

function listHtml() {
  if (!roleEditorRoles.length) return '<p class="role-list-empty">No roles yet.</p>';
  return roleEditorRoles.map((r) => `<button type="button" class="role-list-row${r.id === selectedRoleId ? ' active' : ''}" data-role-id="${escapeHtml(r.id)}">`
    + `<span class="role-dot" style="background:${escapeHtml(roleColor(r.color))}"></span>`
    + `<span class="role-list-name">${escapeHtml(r.name)}</span><span class="role-list-level">lv.${escapeHtml(r.level ?? '')}</span></button>`).join('');
}
function drawList() {
  const list = $('role-list');
  if (list) list.innerHTML = listHtml();
}

export async function loadRoles() {
  const list = $('role-list');
  if (list) list.innerHTML = '<p class="role-list-empty">Loading...</p>';
  const answer = await requestWithAck('get-roles', {});
  roleEditorRoles = readRoles(answer && answer.roles);
  drawList();
}

function permissionsHtml(checked) {
  return PERMISSION_KEYS.map((k) => `<label class="role-perm"><input type="checkbox" value="${escapeHtml(k)}"${checked.includes(k) ? ' checked' : ''}>`
    + `<span>${escapeHtml(permissionLabel(k))}</span></label>`).join('');
}

function showForm(role) {
  const v = roleFormValues(role);
  $('role-name-input').value = v.name;
  $('role-level-input').value = String(v.level);
  $('role-color-input').value = v.color;
  $('role-autoassign-input').checked = v.autoAssign;
  $('role-permissions-grid').innerHTML = permissionsHtml(v.permissions);
  $('role-delete-btn').style.display = role ? '' : 'none';
  $('role-form-status').textContent = '';
  $('role-form-col').style.display = '';
}

export function selectRole(id) {
  const role = roleEditorRoles.find((r) => String(r.id) === String(id));
  if (!role) return;
  selectedRoleId = role.id;
  drawList();
  showForm(role);
}

function newRole() {
  selectedRoleId = null;
  drawList();
  showForm(null);
}

export function openRoleEditor() {
  if (!mayOpenRoleEditor()) return;
  $('role-modal').style.display = 'flex';
  $('role-form-col').style.display = 'none';
  selectedRoleId = null;
  loadRoles().catch(() => {});
}
function closeRoleEditor() {
  $('role-modal').style.display = 'none';
}

async function saveRole() {
  const status = $('role-form-status');
  const checked = [...$('role-permissions-grid').querySelectorAll('input:checked')].map((b) => b.value);
  const req = rolePayload({
    name: $('role-name-input').value, level: $('role-level-input').value, color: $('role-color-input').value,
    autoAssign: $('role-autoassign-input').checked, checked,
  }, selectedRoleId);
  if (req.error) {
    status.textContent = req.error;
    return;
  }
  const failure = ackFailure(await requestWithAck(req.event, req.payload), 'Failed to save role.');
  if (failure) {
    status.textContent = failure;
    return;
  }
  showToast('Role saved.', 'success');
  await loadRoles();
  renderRolesPreview();
}

async function deleteRole() {
  if (selectedRoleId === null) return;
  const ok = await showDialog({ title: 'Delete Role', text: 'Delete this role? This cannot be undone.', okLabel: 'Delete', danger: true });
  if (!ok) return;
  const failure = ackFailure(await requestWithAck('delete-role', { roleId: selectedRoleId }), 'Failed to delete role.');
  if (failure) {
    showToast(failure, 'error');
    return;
  }
  showToast('Role deleted.', 'success');
  selectedRoleId = null;
  $('role-form-col').style.display = 'none';
  await loadRoles();
  renderRolesPreview();
}

async function resetRoles() {
  const ok = await showDialog({ title: 'Reset Roles to Default', text: 'This replaces all custom roles with deployment defaults. Continue?', okLabel: 'Reset', danger: true });
  if (!ok) return;
  const failure = ackFailure(await requestWithAck('reset-roles-to-default', {}), 'Failed to reset roles.');
  if (failure) {
    showToast(failure, 'error');
    return;
  }
  showToast('Roles reset to default.', 'success');
  renderRolesPreview();
}

function previewHtml(roles) {
  if (!roles.length) return '<span class="roles-preview-empty">No roles yet.</span>';
  return roles.slice(0, PREVIEW_COUNT).map((r) => {
    const c = escapeHtml(roleColor(r.color));
    return `<span class="aml-role-badge" style="color:${c};border-color:${c}">${escapeHtml(r.name)}</span>`;
  }).join(' ');
}

function tierRowsHtml(rows) {
  if (!rows.length) return '<span class="roles-preview-empty">No subscription tiers configured.</span>';
  return rows.map((t) => `<div class="sub-role-row"><span class="sub-role-dot" style="background:${escapeHtml(t.color)};box-shadow:0 0 8px ${escapeHtml(t.glow)}"></span>`
    + `<b class="sub-role-name" style="color:${escapeHtml(t.color)}">${escapeHtml(t.name)}</b>`
    + `<span class="sub-role-chip" style="background:${escapeHtml(t.chip)};border-color:${escapeHtml(t.border)};color:${escapeHtml(t.color)}">Subscription</span></div>`).join('');
}

async function renderSubscriptionRolesPreview() {
  const box = $('subscription-roles-preview');
  if (!box) return;
  const res = await rest.apiGet('/api/services', { auth: true });
  const tiers = res && res.ok && res.data && typeof res.data === 'object' ? res.data.user : null;
  if (!res || !res.ok) {
    box.innerHTML = '';
    return;
  }
  box.innerHTML = tierRowsHtml(subscriptionRows(tiers));
}

// Called by the panel when the form loads and after role changes.
export function renderRolesPreview() {
  const box = $('roles-list-preview');
  if (!box) return;
  requestWithAck('get-roles', {}).then((answer) => {
    roleEditorRoles = readRoles(answer && answer.roles);
    box.innerHTML = previewHtml(roleEditorRoles);
    if (shown($('role-modal'))) drawList();
  }).catch(() => {});
  renderSubscriptionRolesPreview().catch(() => {});
}

function onRolesUpdated(payload) {
  const fields = rolesUpdate(payload);
  if (!fields || !getCurrentUser()) return;
  patchCurrentUser(fields);
  getSocket()?.emit('get-reports-count');
  renderRolesPreview();
  if (shown($('role-modal'))) loadRoles().catch(() => {});
}

function onClick(e) {
  const t = e.target;
  if (!(t instanceof Element)) return;
  if (t.closest('#open-role-editor-btn')) openRoleEditor();
  else if (t.closest('#reset-roles-btn')) resetRoles().catch(() => {});
  else if (t.closest('#close-role-modal-btn') || t.id === 'role-modal') closeRoleEditor();
  else if (t.closest('#create-role-btn')) newRole();
  else if (t.closest('#role-save-btn')) saveRole().catch(() => {});
  else if (t.closest('#role-delete-btn')) deleteRole().catch(() => {});
  else {
    const row = t.closest('#role-list .role-list-row');
    if (row) selectRole(row.dataset.roleId);
  }
}

export function installRoles() {
  events.registerSocketHandler('roles-updated', onRolesUpdated, 'admin');
  document.addEventListener('click', onClick);
  addPanelStep(() => renderRolesPreview());
  seams.addHook('logoutTeardown', () => {
    const modal = $('role-modal');
    if (modal) modal.style.display = 'none';
  });
}
