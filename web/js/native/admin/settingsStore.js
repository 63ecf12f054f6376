// The server settings form without the DOM: keys and client defaults, the snapshot taken when
// the form opens, the values Save computes (clamps, defaults, switches), the diff against the
// snapshot, the outcome of the answers, who sees which section, and the server pages' address.

// The 27 keys the snapshot holds, with the client defaults.
export const SNAPSHOT_DEFAULTS = Object.freeze({
  server_name: 'BramLYNE',
  server_title: '',
  default_theme: '',
  dark_theme_enabled: 'true',
  username_prefix_enabled: 'false',
  member_visibility: 'online',
  update_banner_admin_only: 'false',
  whitelist_enabled: 'false',
  gatekeeper_enabled: 'false',
  cleanup_enabled: 'false',
  cleanup_max_age_days: '0',
  cleanup_max_size_mb: '0',
  max_upload_mb: '25',
  max_sound_kb: '1024',
  max_emoji_kb: '256',
  max_poll_options: '10',
  services_enabled: 'false',
  qz_conversion_rate: '1',
  points_per_hour: '0',
  referral_enabled: 'true',
  referral_reward_qz: '1000',
  referral_batch_size: '10',
  referral_active_days: '14',
  native_latest_version: '',
  native_min_version: '',
  native_download_url: '',
  native_release_notes: '',
});

// The 20 keys of the form in Save's order: kind text (with its default), switch or clamp.
export const FORM_FIELDS = Object.freeze([
  { key: 'server_name', id: 'server-name-input', kind: 'text', fallback: 'BramLYNE' },
  { key: 'server_title', id: 'server-title-input', kind: 'text', fallback: '' },
  { key: 'member_visibility', id: 'member-visibility-select', kind: 'text', fallback: 'online' },
  { key: 'cleanup_enabled', id: 'cleanup-enabled', kind: 'switch' },
  { key: 'cleanup_max_age_days', id: 'cleanup-max-age', kind: 'clamp', min: 0, max: 3650 },
  { key: 'cleanup_max_size_mb', id: 'cleanup-max-size', kind: 'clamp', min: 0, max: 100000 },
  { key: 'whitelist_enabled', id: 'whitelist-enabled', kind: 'switch' },
  { key: 'gatekeeper_enabled', id: 'gatekeeper-enabled', kind: 'switch' },
  { key: 'max_upload_mb', id: 'max-upload-mb', kind: 'clamp', min: 1, max: 2048 },
  { key: 'max_sound_kb', id: 'max-sound-kb', kind: 'clamp', min: 256, max: 10240 },
  { key: 'max_emoji_kb', id: 'max-emoji-kb', kind: 'clamp', min: 64, max: 1024 },
  { key: 'max_poll_options', id: 'max-poll-options', kind: 'clamp', min: 2, max: 25 },
  { key: 'update_banner_admin_only', id: 'update-banner-admin-only', kind: 'switch' },
  { key: 'default_theme', id: 'default-theme-select', kind: 'text', fallback: '' },
  { key: 'dark_theme_enabled', id: 'dark-theme-enabled-toggle', kind: 'switch' },
  { key: 'username_prefix_enabled', id: 'username-prefix-enabled', kind: 'switch' },
  { key: 'native_latest_version', id: 'native-latest-version-input', kind: 'text', fallback: '' },
  { key: 'native_min_version', id: 'native-min-version-input', kind: 'text', fallback: '' },
  { key: 'native_download_url', id: 'native-download-url-input', kind: 'text', fallback: '' },
  { key: 'native_release_notes', id: 'native-release-notes-input', kind: 'text', fallback: '' },
]);

// Sent as typed (the inputs' bounds are hints only): trimmed, the default when empty.
export const TYPED_FIELDS = Object.freeze([
  { key: 'qz_conversion_rate', id: 'qz-conversion-rate', kind: 'text', fallback: '1' },
  { key: 'points_per_hour', id: 'points-per-hour', kind: 'text', fallback: '0' },
  { key: 'referral_enabled', id: 'referral-enabled-toggle', kind: 'switch' },
  { key: 'referral_reward_qz', id: 'referral-reward-qz', kind: 'text', fallback: '1000' },
  { key: 'referral_batch_size', id: 'referral-batch-size', kind: 'text', fallback: '10' },
  { key: 'referral_active_days', id: 'referral-active-days', kind: 'text', fallback: '14' },
]);

// The switches written the moment they are flipped: [element id, key, on unless "false"].
export const IMMEDIATE_SWITCHES = Object.freeze([
  ['dm-auto-popup-toggle', 'dm_auto_popup', true],
  ['dm-sound-alerts-toggle', 'dm_sound_alerts', true],
  ['dm-read-status-toggle', 'dm_read_status', true],
  ['dm-attachments-toggle', 'dm_attachments_enabled', true],
  ['voice-global-toggle', 'voice_global_enabled', true],
  ['camera-global-toggle', 'camera_global_enabled', true],
  ['screen-share-global-toggle', 'screen_share_global_enabled', true],
  ['link-preview-toggle', 'link_preview_enabled', true],
  ['remote-control-toggle', 'remote_control_enabled', false],
  ['services-enabled-toggle', 'services_enabled', false],
]);

export const ADMIN_ONLY_SECTIONS = Object.freeze([
  'section-gatekeeper', 'section-force-update', 'section-turn', 'section-audit-logs', 'section-elite-bots',
  'section-bots', 'section-roles', 'section-cleanup', 'section-branding', 'section-fonts',
]);
export const EMOJI_SECTION = 'section-emojis';

const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

// A settings map as received: only an object counts; values that are no text read as absent.
export function readSettings(payload) {
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return {};
  const out = {};
  for (const [k, v] of Object.entries(payload)) if (typeof v === 'string') out[k] = v;
  return out;
}

export function takeSnapshot(settings) {
  const map = readSettings(settings);
  const snap = {};
  for (const [key, fallback] of Object.entries(SNAPSHOT_DEFAULTS)) {
    const v = Object.hasOwn(map, key) ? map[key] : '';
    snap[key] = v === '' ? fallback : v;
  }
  snap.referral_enabled = map.referral_enabled === 'false' ? 'false' : 'true';
  return snap;
}

// The integer the text begins with, bounded; the minimum when there is none or it is 0.
export function clampText(raw, min, max) {
  const m = /^\s*([+-]?\d+)/.exec(text(raw));
  const n = m ? parseInt(m[1], 10) : 0;
  if (!n) return String(min);
  return String(Math.min(max, Math.max(min, n)));
}

// The value a field gives: raw is the control's text or, for a switch, its checked state.
export function fieldValue(field, raw) {
  if (field.kind === 'switch') return raw === true ? 'true' : 'false';
  if (field.kind === 'clamp') return clampText(raw, field.min, field.max);
  const t = text(raw).trim();
  return t === '' ? field.fallback : t;
}

// What Save sends: [{key, value}] of the fields whose value differs from the snapshot.
// read(field) answers the control's raw value.
export function changedSettings(snapshot, read) {
  const snap = snapshot && typeof snapshot === 'object' ? snapshot : {};
  const out = [];
  for (const field of FORM_FIELDS) {
    const value = fieldValue(field, read(field));
    const was = typeof snap[field.key] === 'string' ? snap[field.key] : '';
    if (value !== was) out.push({ key: field.key, value });
  }
  for (const field of TYPED_FIELDS) {
    const value = fieldValue(field, read(field));
    const was = typeof snap[field.key] === 'string' ? snap[field.key] : (field.fallback ?? '');
    if (value !== was) out.push({ key: field.key, value });
  }
  return out;
}

const failed = (a) => !a || typeof a !== 'object' || a.success === false;

// The notice after every answer came: {ok, message, kind}.
export function saveOutcome(sent, answers) {
  const bad = (answers || []).filter(failed);
  if (bad.length) {
    const texts = bad.map((a) => (a && typeof a.error === 'string' ? a.error.trim() : '')).filter(Boolean);
    return { ok: false, message: texts.length ? texts.join(' ') : 'Some settings failed to save.', kind: 'error' };
  }
  return sent > 0 ? { ok: true, message: 'Settings saved.', kind: 'success' } : { ok: true, message: 'No changes to save.', kind: 'info' };
}

// Who sees what: {sees, staff, emojiOnly, admin, devOnly}. The rights are read from the record.
export function panelRights(user, has) {
  const u = user && typeof user === 'object' ? user : null;
  const admin = !!(u && u.isAdmin);
  const staff = !!(u && (u.isAdmin || u.isDev));
  const emojiOnly = !staff && !!u && !!has('manage_emojis');
  return { admin, staff, emojiOnly, sees: staff || emojiOnly, devOnly: staff };
}

// Whether a section of the panel is shown for these rights.
export function sectionShown(rights, id, devOnly) {
  if (!rights.sees) return false;
  if (rights.emojiOnly) return id === EMOJI_SECTION;
  if (ADMIN_ONLY_SECTIONS.includes(id)) return rights.admin;
  if (devOnly) return rights.devOnly;
  return true;
}

// A nav item or the "Admin" heading (target null) of the panel.
export function navShown(rights, target, devOnly) {
  if (!rights.sees) return false;
  if (rights.emojiOnly) return target === null || target === EMOJI_SECTION;
  if (target === null) return true;
  return sectionShown(rights, target, devOnly);
}

// Only an https origin or this machine's own (the development server) receives the token.
export function mayCarryToken(origin) {
  let u;
  try {
    u = new URL(origin);
  } catch {
    return false;
  }
  if (u.protocol === 'https:') return true;
  if (u.protocol !== 'http:') return false;
  const host = u.hostname.replace(/^\[|\]$/g, '');
  return host === 'localhost' || host === '::1' || /^127(\.\d{1,3}){3}$/.test(host);
}

// The server page's address: {url, bare}; the token travels only in the fragment.
export function serverPageUrl(serverUrl, path, token) {
  const bare = `${text(serverUrl).replace(/\/+$/, '')}${path}`;
  const url = mayCarryToken(bare) ? `${bare}#token=${encodeURIComponent(text(token))}` : bare;
  return { url, bare };
}
