// Administration: "update-server-setting" checked by rights and by each key's rule (stored and
// told to everyone through core's settings), the server icon upload, and the sub-files under
// admin/: upkeep and the TURN relay, roles, access control.
import crypto from 'node:crypto';
import { registerAccess } from './admin/access.mjs';
import { registerMaintenance } from './admin/maintenance.mjs';
import { registerRoles } from './admin/roles.mjs';
import { parseMultipart } from './attachments.mjs';

const SWITCH = (v) => v === 'true' || v === 'false';
const INT = (min, max) => (v) => /^\d{1,9}$/.test(v) && Number(v) >= min && Number(v) <= max;
const NUM = (min, max) => (v) => /^\d{1,9}(\.\d{1,4})?$/.test(v) && Number(v) >= min && Number(v) <= max;
const TEXT = (min, max) => (v) => v.length >= min && v.length <= max;
const ONE = (...values) => (v) => values.includes(v);
const VERSION = (v) => v === '' || /^\d{1,6}\.\d{1,6}\.\d{1,6}$/.test(v);
const HTTPS = (v) => v === '' || (/^https:\/\/[^\s]+$/.test(v) && v.length <= 500);
const ICON = (v) => v === '' || (/^\/server-icons\/[A-Za-z0-9._-]+$/.test(v));

// Every key a client may write: [rule, administrators only].
export const SETTING_RULES = Object.freeze({
  server_name: [TEXT(1, 32), true],
  server_title: [TEXT(0, 40), true],
  server_icon: [ICON, true],
  default_theme: [ONE('', 'nord', 'daylight'), true],
  dark_theme_enabled: [SWITCH, true],
  username_prefix_enabled: [SWITCH, true],
  member_visibility: [ONE('online', 'all', 'none'), false],
  update_banner_admin_only: [SWITCH, false],
  whitelist_enabled: [SWITCH, false],
  gatekeeper_enabled: [SWITCH, true],
  cleanup_enabled: [SWITCH, true],
  cleanup_max_age_days: [INT(0, 3650), true],
  cleanup_max_size_mb: [INT(0, 100000), true],
  max_upload_mb: [INT(1, 2048), false],
  max_sound_kb: [INT(256, 10240), false],
  max_emoji_kb: [INT(64, 1024), false],
  max_poll_options: [INT(2, 25), false],
  services_enabled: [SWITCH, false],
  qz_conversion_rate: [NUM(0.1, 100), false],
  points_per_hour: [NUM(0, 10000), false],
  referral_enabled: [SWITCH, false],
  referral_reward_qz: [INT(0, 10000000), false],
  referral_batch_size: [INT(1, 1000), false],
  referral_active_days: [INT(0, 365), false],
  native_latest_version: [VERSION, true],
  native_min_version: [VERSION, true],
  native_download_url: [HTTPS, true],
  native_release_notes: [TEXT(0, 500), true],
  dm_auto_popup: [SWITCH, false],
  dm_sound_alerts: [SWITCH, false],
  dm_read_status: [SWITCH, false],
  dm_attachments_enabled: [SWITCH, false],
  voice_global_enabled: [SWITCH, false],
  camera_global_enabled: [SWITCH, false],
  screen_share_global_enabled: [SWITCH, false],
  link_preview_enabled: [SWITCH, false],
  remote_control_enabled: [SWITCH, true],
  tunnel_enabled: [SWITCH, false],
  tunnel_provider: [ONE('localtunnel', 'cloudflared'), false],
});

export const isStaffUser = (u) => !!u && (!!u.isAdmin || !!u.isDev);

// The refusal's text, or null when the user may write that value.
export function settingRefusal(user, payload) {
  if (!isStaffUser(user)) return 'Admin access required.';
  const p = payload && typeof payload === 'object' ? payload : {};
  if (typeof p.key !== 'string' || !Object.hasOwn(SETTING_RULES, p.key)) return 'Unknown setting.';
  const [rule, adminOnly] = SETTING_RULES[p.key];
  if (adminOnly && !user.isAdmin) return 'Only an administrator can change this setting.';
  if (typeof p.value !== 'string' || !rule(p.value)) return `Invalid value for ${p.key}.`;
  return null;
}

const ICON_MAX = 2 * 1024 * 1024;
// The picture's type by its first bytes: PNG, JPEG, GIF or WebP, else null.
export function imageTypeOf(data) {
  const b = Buffer.from(data || []);
  if (b.length >= 8 && b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'image/png';
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return 'image/jpeg';
  if (b.length >= 6 && /^GIF8[79]a$/.test(b.subarray(0, 6).toString('latin1'))) return 'image/gif';
  if (b.length >= 12 && b.subarray(0, 4).toString('latin1') === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WEBP') return 'image/webp';
  return null;
}

function readBody(req, max) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= max) chunks.push(c);
    });
    req.on('end', () => resolve(size > max ? null : Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export async function register(ctx) {
  const { app, io, state, users, log, use } = ctx;
  const settings = use('serverSettings');
  state.icons = new Map(); // name -> {type, data}

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.on('update-server-setting', (payload, ack) => {
      const reply = typeof ack === 'function' ? ack : () => {};
      const refusal = settingRefusal(users.get(user.id), payload);
      if (refusal) {
        log.add({ kind: 'admin-refused', event: 'update-server-setting', userId: user.id, reason: refusal });
        reply({ success: false, error: refusal });
        return;
      }
      settings.set(payload.key, payload.value);
      reply({ success: true });
    });
  });

  app.post('/api/upload-server-icon', users.requireUser, async (req, res) => {
    if (!req.user.isAdmin) {
      req.resume();
      res.status(403).json({ error: 'Admin access required.' });
      return;
    }
    const body = await readBody(req, ICON_MAX + 16384);
    const part = body && (parseMultipart(body, req.headers['content-type']) || []).find((p) => p.name === 'image' && p.filename !== undefined);
    if (!body || (part && part.data.length > ICON_MAX)) {
      res.status(413).json({ error: 'Image too large (max 2 MB).' });
      return;
    }
    const type = part ? imageTypeOf(part.data) : null;
    if (!type) {
      res.status(400).json({ error: 'Only PNG, JPEG, GIF or WebP images can be used.' });
      return;
    }
    const name = `${crypto.randomBytes(8).toString('hex')}.${type.slice(6)}`;
    state.icons.set(name, { type, data: Buffer.from(part.data) });
    res.json({ url: `/server-icons/${name}` });
  });

  app.get('/server-icons/:name', (req, res) => {
    const icon = state.icons.get(req.params.name);
    res.setHeader('Access-Control-Allow-Origin', '*');
    if (!icon) {
      res.status(404).json({ error: 'Not found' });
      return;
    }
    res.setHeader('Content-Type', icon.type);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.send(icon.data);
  });

  registerMaintenance(ctx);
  // roles and access: begin
  registerRoles(ctx);
  registerAccess(ctx);
  // roles and access: end
}
