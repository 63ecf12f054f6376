// Roles without the DOM: the forty permission names, their labels, the role records as the
// manager reads them, the form's request, the settings previews' rows and "roles-updated".
import { hexWithAlpha, safeHexColor, serverText } from '../core/index.js';

export const PERMISSION_KEYS = Object.freeze([
  'edit_own_messages', 'delete_own_messages', 'delete_message', 'delete_lower_messages', 'pin_message', 'archive_messages',
  'kick_user', 'mute_user', 'ban_user', 'rename_channel', 'rename_sub_channel', 'set_channel_topic', 'manage_sub_channels',
  'create_channel', 'create_channel_x1', 'create_channel_x3', 'create_channel_x5', 'create_channel_x10', 'create_temp_channel',
  'upload_files', 'use_voice', 'use_tts', 'manage_webhooks', 'mention_everyone', 'view_history', 'view_all_members',
  'view_network_info', 'manage_emojis', 'manage_soundboard', 'manage_services', 'manage_music_queue', 'promote_user',
  'transfer_admin', 'manage_roles', 'manage_server', 'delete_channel', 'edit_username', 'announcement', 'custom_channel_code',
  'change_login_username',
]);
export const RESTRICTED_PERMISSIONS = Object.freeze(['transfer_admin', 'manage_roles', 'manage_server', 'delete_channel']);

export const DEFAULT_LEVEL = 25;
export const DEFAULT_COLOR = '#7c9dff';
export const ROLE_FALLBACK_COLOR = '#888';
export const TIER_FALLBACK_COLOR = '#aaa';
export const PREVIEW_COUNT = 8;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

// "create_channel_x10" reads "Create Channel X10".
export function permissionLabel(key) {
  return String(key).split('_').map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w)).join(' ');
}

export const roleColor = (c) => safeHexColor(c) || ROLE_FALLBACK_COLOR;

// The server's role list as records with every field readable; entries that are no object,
// or have no id, are left out.
export function readRoles(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((r) => isObj(r) && (typeof r.id === 'number' || typeof r.id === 'string')).map((r) => {
    const level = Number(r.level);
    return {
      id: r.id,
      name: serverText(r.name),
      level: Number.isFinite(level) ? level : null,
      color: safeHexColor(r.color),
      auto_assign: r.auto_assign === true,
      permissions: Array.isArray(r.permissions) ? r.permissions.filter((p) => typeof p === 'string') : [],
    };
  });
}

// What the form shows for a role (or for a new one without).
export function roleFormValues(role) {
  if (!role) return { name: 'New Role', level: DEFAULT_LEVEL, color: DEFAULT_COLOR, autoAssign: false, permissions: [] };
  return {
    name: role.name,
    level: role.level === null ? DEFAULT_LEVEL : role.level,
    color: role.color && /^#[0-9a-fA-F]{6}$/.test(role.color) ? role.color : expandColor(role.color) || DEFAULT_COLOR,
    autoAssign: role.auto_assign,
    permissions: role.permissions,
  };
}
// The colour picker takes only "#rrggbb".
function expandColor(c) {
  return typeof c === 'string' && /^#[0-9a-fA-F]{3}$/.test(c) ? `#${[...c.slice(1)].map((d) => d + d).join('')}` : null;
}

// The request of "Save Role" from the form's values, or {error} for the status line.
export function rolePayload({ name, level, color, autoAssign, checked }, selectedId) {
  const trimmed = String(name ?? '').trim();
  if (!trimmed) return { error: 'Name is required.' };
  const n = parseInt(String(level ?? ''), 10);
  const payload = {
    name: trimmed,
    level: Number.isNaN(n) ? DEFAULT_LEVEL : n,
    color: String(color ?? ''),
    autoAssign: !!autoAssign,
    permissions: PERMISSION_KEYS.filter((k) => checked.includes(k)),
  };
  return selectedId === null || selectedId === undefined
    ? { event: 'create-role', payload }
    : { event: 'update-role', payload: { roleId: selectedId, ...payload } };
}

// An acknowledgement's failure text, or null for success.
export function ackFailure(answer, fallback) {
  if (!isObj(answer)) return fallback;
  if (typeof answer.error === 'string' && answer.error) return answer.error;
  return answer.success === false ? fallback : null;
}

// The settings section's subscription rows: the active colour tiers, each with its colour and
// the alpha variants of its glow, chip and border.
export function subscriptionRows(tiers) {
  if (!Array.isArray(tiers)) return [];
  return tiers.filter((t) => isObj(t) && t.active !== false).map((t) => {
    const color = safeHexColor(t.color) && hexWithAlpha(t.color, '66') ? t.color : TIER_FALLBACK_COLOR;
    return {
      name: serverText(t.name) || serverText(t.id),
      color,
      glow: hexWithAlpha(color, '66'),
      chip: hexWithAlpha(color, '22'),
      border: hexWithAlpha(color, '44'),
    };
  });
}

// The fields of the user's record that a "roles-updated" replaces, or null when it has none.
export function rolesUpdate(payload) {
  if (!isObj(payload)) return null;
  const fields = {};
  if (Array.isArray(payload.roles)) fields.roles = payload.roles.filter(isObj);
  if (typeof payload.effectiveLevel === 'number' && Number.isFinite(payload.effectiveLevel)) fields.effectiveLevel = payload.effectiveLevel;
  if (Array.isArray(payload.permissions)) fields.permissions = payload.permissions.filter((p) => typeof p === 'string');
  return Object.keys(fields).length ? fields : null;
}
