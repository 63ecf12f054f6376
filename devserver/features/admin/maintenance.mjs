// Upkeep for administrators: cleanup, the connected clients' versions, the minimum version,
// update broadcasts, and the TURN relay's configuration (saved here over the start options'
// TURN_* values; secrets never leave whole) with its test list built like coturn expects.
import crypto from 'node:crypto';

const TURN_FIELDS = ['urls', 'username', 'password', 'secret'];
const ENV_NAMES = { urls: 'TURN_URLS', username: 'TURN_USERNAME', password: 'TURN_PASSWORD', secret: 'TURN_SECRET' };
const SECRET_FIELDS = new Set(['password', 'secret']);
const VERSION = /^\d{1,6}\.\d{1,6}\.\d{1,6}$/;
const TEST_CREDENTIAL_S = 600;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const textOf = (v) => (typeof v === 'string' ? v : '');

// At most two characters of a secret, and only of one long enough to keep the rest unguessable.
export const previewOf = (secret) => (secret.length >= 8 ? `${secret.slice(0, 2)}…` : '…');

// One address per line; a bare host:port becomes turn:host:port. Null when one is no address.
export function readTurnUrls(text) {
  const out = [];
  for (const raw of textOf(text).split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    const url = /^(turns?|stuns?):/i.test(line) ? line : `turn:${line}`;
    if (!/^(turns?|stuns?):[A-Za-z0-9.\-[\]:]+(\?transport=(udp|tcp))?$/i.test(url)) return null;
    out.push(url);
  }
  return out;
}

// Time-limited credentials from a shared secret, as coturn's use-auth-secret checks them.
export function secretCredentials(secret, nowS = Math.floor(Date.now() / 1000)) {
  const username = `${nowS + TEST_CREDENTIAL_S}:bramlyne`;
  const credential = crypto.createHmac('sha1', secret).update(username).digest('base64');
  return { username, credential };
}

export function registerMaintenance({ app, io, state, users, log, options, expose, provide, use }) {
  const settings = use('serverSettings');
  const rooms = use('rooms');
  const m = { minVersion: '', saved: {}, broadcasts: [], cleanups: 0 };
  state.maintenance = m;
  const env = {};
  for (const f of TURN_FIELDS) env[f] = textOf(options.turnEnv && options.turnEnv[ENV_NAMES[f]]);

  const adminOnly = (req, res, next) => {
    if (!req.user.isAdmin) {
      res.status(403).json({ error: 'Admin access required.' });
      return;
    }
    next();
  };
  const guard = [users.requireUser, adminOnly];

  io.on('connection', (socket) => {
    socket.on('run-cleanup-now', () => {
      const u = users.get(socket.data.user.id);
      if (!u.isAdmin) return;
      m.cleanups += 1;
      log.add({ kind: 'cleanup', userId: u.id });
    });
  });

  app.get('/api/admin/version-info', ...guard, (req, res) => {
    const byVersion = new Map();
    const seen = new Set();
    for (const s of io.of('/').sockets.values()) {
      const auth = isObject(s.handshake.auth) ? s.handshake.auth : {};
      const version = typeof auth.clientVersion === 'string' && auth.clientVersion ? auth.clientVersion : 'unknown';
      const key = `${s.data.user.id} ${version}`;
      if (seen.has(key)) continue;
      seen.add(key);
      byVersion.set(version, (byVersion.get(version) || 0) + 1);
    }
    const list = [...byVersion].map(([version, count]) => ({ version, count }));
    res.json({ serverVersion: options.serverVersion || '1.0.0', minVersion: m.minVersion, totalConnected: list.reduce((n, v) => n + v.count, 0), byVersion: list });
  });

  app.post('/api/admin/min-version', ...guard, (req, res) => {
    const v = isObject(req.body) ? req.body.minVersion : undefined;
    if (typeof v !== 'string' || !VERSION.test(v)) {
      res.status(400).json({ error: 'Enter a version like 3.1.0' });
      return;
    }
    m.minVersion = v;
    res.json({ success: true, minVersion: v });
  });

  app.post('/api/admin/force-update', ...guard, (req, res) => {
    const b = isObject(req.body) ? req.body : {};
    const bad = (error) => res.status(400).json({ error });
    if (b.updateType !== 'mandatory' && b.updateType !== 'optional') return bad('Unknown update type.');
    if (typeof b.message !== 'string' || b.message.length > 500) return bad('The message must be text of at most 500 characters.');
    if (typeof b.autoRefresh !== 'boolean') return bad('autoRefresh must be true or false.');
    if (!Number.isInteger(b.countdownSecs) || b.countdownSecs < 3 || b.countdownSecs > 60) return bad('The countdown must be 3 to 60 seconds.');
    let targets;
    if (b.targetRoom !== undefined) {
      const room = typeof b.targetRoom === 'string' ? rooms.room(b.targetRoom) : null;
      if (!room) return bad('No such room.');
      targets = rooms.onlineIds(room.code);
    } else if (b.targetUserId !== undefined) {
      const target = typeof b.targetUserId === 'string' ? users.resolve(b.targetUserId) : null;
      if (!target) return bad('No such user.');
      targets = [target.id];
    } else {
      targets = null;
    }
    const payload = { updateType: b.updateType, message: b.message, autoRefresh: b.autoRefresh, countdownSecs: b.countdownSecs };
    const sockets = [...io.of('/').sockets.values()].filter((s) => targets === null || targets.includes(s.data.user.id));
    for (const s of sockets) s.emit('force-update', payload);
    const recipients = new Set(sockets.map((s) => s.data.user.id)).size;
    m.broadcasts.push({ ...payload, targetRoom: b.targetRoom, targetUserId: b.targetUserId, recipients });
    res.json({ success: true, recipients });
  });

  // --- TURN -----------------------------------------------------------------------------------
  const effective = (f) => (Object.hasOwn(m.saved, f) ? m.saved[f] : env[f]);
  const sourceOf = (f) => (Object.hasOwn(m.saved, f) ? 'db' : env[f] ? 'env' : undefined);
  const modeOf = (secret, username, password) => (secret ? 'secret' : username && password ? 'static' : null);

  // The ICE entry a call or a test dials, or null without an address or credentials.
  function relayEntry(values) {
    const urls = readTurnUrls(values.urls) || [];
    const mode = modeOf(values.secret, values.username, values.password);
    if (!urls.length || !mode) return { urls, mode, entry: null };
    const cred = mode === 'secret' ? secretCredentials(values.secret) : { username: values.username, credential: values.password };
    return { urls, mode, entry: { urls, ...cred } };
  }
  const savedValues = () => Object.fromEntries(TURN_FIELDS.map((f) => [f, effective(f)]));
  provide('turnRelay', { iceServers: () => {
    const { entry } = relayEntry(savedValues());
    return entry ? [entry] : null;
  } });

  app.get('/api/admin/turn', ...guard, (req, res) => {
    const fields = {};
    for (const f of TURN_FIELDS) {
      const v = effective(f);
      const source = sourceOf(f);
      fields[f] = SECRET_FIELDS.has(f) ? { configured: !!v, preview: v ? previewOf(v) : '', source } : { value: v, source };
    }
    const { mode, entry } = relayEntry(savedValues());
    res.json({ success: true, fields, relayActive: !!entry, mode });
  });

  app.post('/api/admin/turn', ...guard, (req, res) => {
    const b = isObject(req.body) ? req.body : {};
    const fields = b.fields === undefined ? {} : b.fields;
    const clear = b.clear === undefined ? [] : b.clear;
    const bad = (error) => res.status(400).json({ ok: false, error });
    if (!isObject(fields) || !Array.isArray(clear)) return bad('fields must be an object and clear a list.');
    for (const [f, v] of Object.entries(fields)) {
      if (!TURN_FIELDS.includes(f) || typeof v !== 'string' || v.length > 2000) return bad(`Invalid field ${f}.`);
    }
    if (clear.some((f) => !TURN_FIELDS.includes(f))) return bad('Unknown field to clear.');
    if (fields.urls !== undefined && readTurnUrls(fields.urls) === null) return bad('A server URL is not a TURN address.');
    for (const f of clear) delete m.saved[f];
    for (const [f, v] of Object.entries(fields)) m.saved[f] = f === 'urls' ? readTurnUrls(v).join('\n') : v;
    log.add({ kind: 'turn-saved', userId: req.user.id, fields: Object.keys(fields), clear });
    res.json({ ok: true });
  });

  app.post('/api/admin/turn/test', ...guard, (req, res) => {
    const given = isObject(req.body) && isObject(req.body.fields) ? req.body.fields : {};
    const values = {};
    for (const f of TURN_FIELDS) {
      const v = textOf(given[f]).trim();
      values[f] = v || effective(f);
    }
    if (readTurnUrls(values.urls) === null) return res.status(400).json({ error: 'A server URL is not a TURN address.' });
    const { urls, mode, entry } = relayEntry(values);
    if (!urls.length) return res.status(400).json({ error: 'No TURN server URL is set.' });
    if (!entry) return res.status(400).json({ error: 'No credentials: set a username and password or a shared secret.' });
    res.json({ iceServers: [entry], urls, mode });
  });

  expose('maintenanceState', () => ({ minVersion: m.minVersion, cleanups: m.cleanups, broadcasts: m.broadcasts.map((b) => ({ ...b })) }));
  void settings;
}
