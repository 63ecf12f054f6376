// The settings window's server side: password change (the new token replaces every older one),
// the second factor's setup and management, recovery codes, server themes, privacy switches,
// badge display and account deletion. Controls for tests: themes, the recovery count.
import crypto from 'node:crypto';
import { totpAt } from './11-auth.mjs';

const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
const PRIVACY_FIELDS = { dm_friends_only: 'dmFriendsOnly', profile_private: 'profilePrivate' };

const str = (v) => (typeof v === 'string' ? v : '');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// n random base32 characters (each byte's low five bits pick one).
const base32 = (n) => Array.from(crypto.randomBytes(n), (b) => BASE32[b & 31]).join('');

function sameText(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

const codeOf = (n) => Array.from({ length: n }, () => {
  const raw = base32(8);
  return `${raw.slice(0, 4)}-${raw.slice(4)}`;
});

// A small picture of the secret as an image data address (a stand-in for a QR code).
function pictureOf(secret) {
  const digest = crypto.createHash('sha256').update(secret).digest();
  let cells = '';
  for (let i = 0; i < 64; i++) {
    if ((digest[i >> 3] >> (i & 7)) & 1) cells += `<rect x="${(i % 8) * 4}" y="${Math.floor(i / 8) * 4}" width="4" height="4"/>`;
  }
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="160" height="160">${cells}</svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

export function register({ app, io, state, control, controlRoute, auth, log }) {
  const pendingSetups = new Map(); // user id -> secret waiting for its first code
  const factors = new Map(); // user id -> {secret, backupCodes} as this file last set them
  const recovery = new Map(); // user id -> Set of unused recovery codes
  state.themes = []; // {file, name, author, css}

  // Second factors set through the control API are seen here too.
  const enableTotp = control.enableTotp;
  const disableTotp = control.disableTotp;
  control.enableTotp = (who, opts) => {
    const r = enableTotp(who, opts);
    const u = typeof who === 'number' || /^\d+$/.test(String(who)) ? state.users.get(Number(who)) : auth.findUserByName(who);
    if (u) factors.set(u.id, { secret: r.secret, backupCodes: r.backupCodes.length });
    return r;
  };
  control.disableTotp = (who) => {
    disableTotp(who);
    const u = typeof who === 'number' || /^\d+$/.test(String(who)) ? state.users.get(Number(who)) : auth.findUserByName(who);
    if (u) factors.delete(u.id);
  };
  const totpOn = (user) => {
    try {
      control.totpCode(user.id);
      return true;
    } catch {
      return false;
    }
  };

  const passwordOk = (user, password) => typeof password === 'string' && password !== '' && sameText(user.password, password);
  // After a credential change the server keeps one session: the new token.
  const freshToken = (user) => {
    auth.revokeTokens(user.id);
    return auth.issueToken(user);
  };

  app.post('/api/auth/change-password', auth.requireUser, (req, res) => {
    const current = str(req.body && req.body.currentPassword);
    const next = str(req.body && req.body.newPassword);
    if (!current || !next) return res.status(400).json({ error: 'Current and new password are required.' });
    if (!passwordOk(req.user, current)) return res.status(401).json({ error: 'Current password is incorrect.' });
    if (next.length < 8 || next.length > 128) return res.status(400).json({ error: 'Password must be 8 to 128 characters.' });
    req.user.password = next;
    return res.json({ success: true, token: freshToken(req.user) });
  });

  app.get('/api/auth/totp/status', auth.requireUser, (req, res) => {
    const on = totpOn(req.user);
    const f = factors.get(req.user.id);
    res.json(on ? { enabled: true, ...(f ? { backupCodesRemaining: f.backupCodes } : {}) } : { enabled: false });
  });

  app.post('/api/auth/totp/setup', auth.requireUser, (req, res) => {
    if (totpOn(req.user)) return res.status(400).json({ error: 'Two-factor authentication is already enabled.' });
    const secret = base32(32);
    pendingSetups.set(req.user.id, secret);
    return res.json({ qrDataUrl: pictureOf(secret), base32Secret: secret });
  });

  app.post('/api/auth/totp/verify-setup', auth.requireUser, (req, res) => {
    const secret = pendingSetups.get(req.user.id);
    const code = str(req.body && req.body.code).trim();
    if (!secret) return res.status(400).json({ error: 'Start the setup first.' });
    const now = Date.now();
    if (!/^\d{6}$/.test(code) || ![-1, 0, 1].some((d) => totpAt(secret, now, d) === code)) {
      return res.status(400).json({ error: 'Invalid authentication code.' });
    }
    pendingSetups.delete(req.user.id);
    const { backupCodes } = control.enableTotp(req.user.id, { secret, backupCodes: codeOf(8) });
    return res.json({ success: true, backupCodes, token: freshToken(req.user) });
  });

  app.post('/api/auth/totp/disable', auth.requireUser, (req, res) => {
    if (!passwordOk(req.user, req.body && req.body.password)) return res.status(401).json({ error: 'Incorrect password.' });
    control.disableTotp(req.user.id);
    return res.json({ success: true });
  });

  app.post('/api/auth/totp/regenerate-backup', auth.requireUser, (req, res) => {
    if (!passwordOk(req.user, req.body && req.body.password)) return res.status(401).json({ error: 'Incorrect password.' });
    const f = factors.get(req.user.id);
    if (!totpOn(req.user) || !f) return res.status(400).json({ error: 'Two-factor authentication is not enabled.' });
    const { backupCodes } = control.enableTotp(req.user.id, { secret: f.secret, backupCodes: codeOf(8) });
    return res.json({ success: true, backupCodes });
  });

  app.get('/api/auth/recovery-codes/status', auth.requireUser, (req, res) => {
    const codes = recovery.get(req.user.id);
    res.json(codes ? { remaining: codes.size } : {});
  });

  app.post('/api/auth/recovery-codes/generate', auth.requireUser, (req, res) => {
    if (!passwordOk(req.user, req.body && req.body.password)) return res.status(401).json({ error: 'Incorrect password.' });
    const codes = codeOf(10);
    recovery.set(req.user.id, new Set(codes));
    return res.json({ success: true, codes });
  });

  app.get('/api/themes', (req, res) => {
    res.json(state.themes.map(({ file, name, author }) => ({ file, name, author })));
  });

  app.get('/themes/:file', (req, res) => {
    const theme = state.themes.find((t) => t.file === req.params.file);
    if (!theme) return res.status(404).type('text/plain').send('Not found');
    return res.type('text/css').send(theme.css || '');
  });

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.on('update-user-privacy-setting', (payload) => {
      if (!isObject(payload) || !PRIVACY_FIELDS[payload.key] || typeof payload.value !== 'boolean') return;
      user[PRIVACY_FIELDS[payload.key]] = payload.value;
      io.to(`user:${user.id}`).emit('user-privacy-setting-updated', { key: payload.key, value: payload.value });
    });
    socket.on('set-badge-display', (payload) => {
      if (!isObject(payload) || !Array.isArray(payload.badges)) return;
      const owned = Array.isArray(user.badgeTiers) ? user.badgeTiers.map(String) : [];
      user.badgeDisplay = payload.badges.map(String).filter((t) => owned.includes(t)).slice(0, 1);
    });
    socket.on('self-delete-account', (...args) => {
      const ack = typeof args[args.length - 1] === 'function' ? args[args.length - 1] : () => {};
      const payload = isObject(args[0]) ? args[0] : {};
      if (!state.users.has(user.id)) return ack({ success: false, error: 'Account not found.' });
      if (!passwordOk(user, payload.password)) return ack({ success: false, error: 'Incorrect password.' });
      state.users.delete(user.id);
      auth.revokeTokens(user.id);
      recovery.delete(user.id);
      factors.delete(user.id);
      log.add({ kind: 'deleted', userId: user.id, scrubMessages: !!payload.scrubMessages });
      ack({ success: true });
      // The server ends the deleted account's connections.
      setTimeout(() => {
        for (const s of control.socketsOf(user.id)) s.disconnect(true);
      }, 50);
      return undefined;
    });
  });

  Object.assign(control, {
    setThemes(list) {
      state.themes = (Array.isArray(list) ? list : []).map((t) => ({ file: str(t.file), name: t.name, author: t.author, css: str(t.css) }));
    },
    recoveryCodesOf(who) {
      const u = typeof who === 'number' ? state.users.get(who) : auth.findUserByName(who);
      const codes = u && recovery.get(u.id);
      return codes ? [...codes] : null;
    },
  });
  controlRoute('setThemes', (list) => control.setThemes(list));
  controlRoute('recoveryCodesOf', (who) => control.recoveryCodesOf(who));
}
