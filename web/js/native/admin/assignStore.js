// The role assignment center without the DOM: the server's data as read, the users, channel
// rows and chips, the configuration of one user in one scope (roles on offer, the level cap,
// which permission boxes are checked and which are locked), the pending changes the edits make,
// and the requests "Save Changes" sends.
import { PERMISSION_KEYS, RESTRICTED_PERMISSIONS, permissionLabel } from './rolesStore.js';
import { safeHexColor, serverText } from '../core/index.js';

export const SERVER_SCOPE = 'server';
const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : Number.isFinite(Number(v)) && v !== '' && v !== null ? Number(v) : null);
const strList = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []);
const same = (a, b) => String(a) === String(b);

// The answer of "get-role-assignment-data" as records, or {error}.
export function readAssignmentData(answer) {
  if (!isObj(answer)) return { error: 'Failed to load.' };
  if (typeof answer.error === 'string' && answer.error) return { error: answer.error };
  const roles = (Array.isArray(answer.roles) ? answer.roles : []).filter((r) => isObj(r) && num(r.id) !== null)
    .map((r) => ({ id: num(r.id), name: serverText(r.name), level: num(r.level) ?? 0, color: safeHexColor(r.color), permissions: strList(r.permissions) }));
  const users = (Array.isArray(answer.users) ? answer.users : []).filter((u) => isObj(u) && num(u.id) !== null).map((u) => ({
    id: num(u.id),
    username: serverText(u.username),
    displayName: serverText(u.displayName) || serverText(u.username),
    avatar: serverText(u.avatar),
    avatarShape: u.avatarShape === 'square' ? 'square' : 'circle',
    serverLevel: num(u.serverLevel) ?? 0,
    currentRoles: (Array.isArray(u.currentRoles) ? u.currentRoles : []).filter(isObj).map((r) => ({
      roleId: num(r.role_id), name: serverText(r.name), color: safeHexColor(r.color), level: num(r.level) ?? 0,
      scope: r.channel_id === null || r.channel_id === undefined || r.channel_id === '' ? SERVER_SCOPE : String(r.channel_id),
    })),
  }));
  const channels = (Array.isArray(answer.channels) ? answer.channels : []).filter((c) => isObj(c) && num(c.id) !== null)
    .map((c) => ({ id: num(c.id), name: serverText(c.name), parentId: num(c.parentId) }));
  const map = isObj(answer.userChannelMap) ? answer.userChannelMap : {};
  const userChannelMap = new Map(Object.keys(map).map((k) => [String(k), (Array.isArray(map[k]) ? map[k] : []).map(String)]));
  const callerIsAdmin = answer.callerIsAdmin === true;
  return { users, channels, roles, userChannelMap, callerIsAdmin, callerLevel: num(answer.callerLevel) ?? 0, callerPerms: strList(answer.callerPerms) };
}

export const levelCap = (data) => (data.callerIsAdmin ? 99 : Math.max(1, data.callerLevel - 1));
export const assignableRoles = (data) => (data.callerIsAdmin ? data.roles : data.roles.filter((r) => r.level < data.callerLevel));
export const findUser = (data, id) => data.users.find((u) => same(u.id, id)) || null;
export const findRole = (data, id) => data.roles.find((r) => same(r.id, id)) || null;
export const pendingKey = (userId, scope) => `${userId}:${scope}`;
export const rolesInScope = (user, scope) => (user ? user.currentRoles.filter((r) => r.scope === String(scope)) : []);
export const subChannels = (data, channelId) => data.channels.filter((c) => c.parentId !== null && same(c.parentId, channelId));

// Users whose user name, display name or local nickname holds the search text.
export function filterUsers(data, search, nicknameOf = () => null) {
  const q = String(search || '').toLowerCase();
  if (!q) return data.users;
  return data.users.filter((u) => [u.username, u.displayName, nicknameOf(u.id) || ''].some((s) => String(s).toLowerCase().includes(q)));
}

// "Mod, Helper – Lv.40", or "No role – Lv.0".
export function userRoleLine(user) {
  const names = rolesInScope(user, SERVER_SCOPE).map((r) => r.name);
  return `${names.length ? names.join(', ') : 'No role'} – Lv.${user.serverLevel}`;
}

// The chip of a scope: a pending change first, else the roles held there.
export function chipText(user, scope, pending) {
  const change = pending.get(pendingKey(user.id, scope));
  if (change && change.action === 'revoke') return 'revoked';
  if (change && change.action === 'assign') return `${change.roleName} ✎`;
  return rolesInScope(user, scope).map((r) => r.name).join(', ');
}

// The channel pane's rows for a user: "Server-wide" for administrators, then each top-level
// channel followed by its sub-channels, each shown when shared with the caller (or to an
// administrator).
export function channelRows(data, user) {
  const shared = new Set(data.userChannelMap.get(String(user.id)) || []);
  const shown = (c) => data.callerIsAdmin || shared.has(String(c.id));
  const rows = data.callerIsAdmin ? [{ scope: SERVER_SCOPE, name: 'Server-wide', kind: 'server' }] : [];
  const ids = new Set(data.channels.map((c) => String(c.id)));
  for (const top of data.channels.filter((c) => c.parentId === null || !ids.has(String(c.parentId)))) {
    if (shown(top)) rows.push({ scope: String(top.id), name: top.name, kind: 'top' });
    for (const sub of subChannels(data, top.id)) if (shown(sub)) rows.push({ scope: String(sub.id), name: sub.name, kind: 'sub' });
  }
  return rows;
}

// What the configuration pane shows for a user in a scope.
export function configFor(data, user, scope, pending) {
  const change = pending.get(pendingKey(user.id, scope)) || null;
  const held = rolesInScope(user, scope);
  const current = held[0] || null;
  let role = null;
  if (change) role = change.action === 'assign' ? findRole(data, change.roleId) : null;
  else if (current) role = findRole(data, current.roleId);
  const cap = levelCap(data);
  const level = change && change.action === 'assign' ? change.level : role ? role.level : null;
  const checked = change && change.action === 'assign' && change.customPerms ? change.customPerms : role ? role.permissions : [];
  const holdsAll = data.callerPerms.includes('*');
  const boxes = PERMISSION_KEYS.map((key) => ({
    key,
    label: permissionLabel(key),
    checked: checked.includes(key),
    disabled: !role || (!data.callerIsAdmin && (RESTRICTED_PERMISSIONS.includes(key) || !(holdsAll || data.callerPerms.includes(key)))),
  }));
  const subs = scope === SERVER_SCOPE ? [] : subChannels(data, scope);
  return {
    current, modified: !!change, role, cap, level,
    roles: assignableRoles(data),
    showSubs: !!role && subs.length > 0,
    applyToSubs: !!(change && change.applyToSubs),
    boxes,
  };
}

// Edits. Each changes `pending` (a Map by pendingKey) and answers nothing.
export function chooseRole(data, user, scope, roleId, pending) {
  const key = pendingKey(user.id, scope);
  const before = pending.get(key);
  const role = roleId === null || roleId === '' ? null : findRole(data, roleId);
  if (role) {
    pending.set(key, {
      userId: user.id, scope, action: 'assign', roleId: role.id, roleName: role.name, level: Math.min(role.level, levelCap(data)),
      customPerms: [...role.permissions], applyToSubs: !!(before && before.applyToSubs),
    });
    return;
  }
  const held = rolesInScope(user, scope);
  if (held.length) pending.set(key, { userId: user.id, scope, action: 'revoke', revokeRoleIds: held.map((r) => r.roleId) });
  else pending.delete(key);
}

// An assignment of what the pane shows, for the level field and the boxes to change.
function shownAssignment(data, user, scope, pending) {
  const key = pendingKey(user.id, scope);
  const change = pending.get(key);
  if (change && change.action === 'assign') return change;
  const cfg = configFor(data, user, scope, pending);
  if (!cfg.role) return null;
  const made = {
    userId: user.id, scope, action: 'assign', roleId: cfg.role.id, roleName: cfg.role.name, level: cfg.level,
    customPerms: cfg.boxes.filter((b) => b.checked).map((b) => b.key), applyToSubs: false,
  };
  pending.set(key, made);
  return made;
}

// The level field's text as the level kept: a whole number from 1 to the cap.
export function readLevel(text, cap) {
  const n = parseInt(String(text), 10);
  return Math.min(Number.isNaN(n) || n < 1 ? 1 : n, cap);
}

export function setLevel(data, user, scope, text, pending) {
  const level = readLevel(text, levelCap(data));
  const change = shownAssignment(data, user, scope, pending);
  if (change) change.level = level;
  return level;
}

export function setApplyToSubs(user, scope, on, pending) {
  const change = pending.get(pendingKey(user.id, scope));
  if (change && change.action === 'assign') change.applyToSubs = !!on;
}

export function togglePermission(data, user, scope, key, on, pending) {
  const change = shownAssignment(data, user, scope, pending);
  if (!change) return;
  const list = change.customPerms || [];
  change.customPerms = on ? PERMISSION_KEYS.filter((k) => k === key || list.includes(k)) : list.filter((k) => k !== key);
}

// The requests of "Save Changes": sub-channel copies of assignments first expanded, then one
// "revoke-role" per held role and one "assign-role" per assignment.
export function saveRequests(data, pending) {
  const changes = [...pending.values()];
  for (const c of [...changes]) {
    if (c.action !== 'assign' || !c.applyToSubs || c.scope === SERVER_SCOPE) continue;
    for (const sub of subChannels(data, c.scope)) {
      if (!pending.has(pendingKey(c.userId, String(sub.id)))) changes.push({ ...c, scope: String(sub.id), applyToSubs: false });
    }
  }
  const channelId = (scope) => (scope === SERVER_SCOPE ? null : Number(scope));
  const requests = [];
  for (const c of changes) {
    if (c.action === 'revoke') {
      for (const roleId of c.revokeRoleIds) requests.push({ event: 'revoke-role', payload: { userId: c.userId, roleId, channelId: channelId(c.scope) } });
    } else {
      requests.push({
        event: 'assign-role',
        payload: { userId: c.userId, roleId: c.roleId, channelId: channelId(c.scope), customLevel: c.level, customPerms: c.customPerms ? [...c.customPerms] : null },
      });
    }
  }
  return requests;
}
