// The settings window's server side: password change (the new token replaces every older one),
// the second factor's setup and management (the factor itself is the account feature's),
// recovery codes, server themes, privacy switches and account deletion (the badge on display is the shop's).
// Controls for tests: themes, the recovery codes of a user.
import crypto from 'node:crypto';
import { backupCodes as newBackupCodes, newSecret, totpMatches } from '../lib/totp.mjs';

const PRIVACY_FIELDS = { dm_friends_only: 'dmFriendsOnly', profile_private: 'profilePrivate', dm_calls_off: 'dmCallsOff' };

const str = (v) => (typeof v === 'string' ? v : '');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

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

export function register({ app, io, state, users, sockets, log, expose, use }) {
  const account = use('account');
  state.pendingSetups = new Map(); // user id -> secret waiting for its first code
  state.recovery = new Map(); // user id -> Set of unused recovery codes
  state.themes = []; // {file, name, author, css}
  const { pendingSetups, recovery } = state;

  const passwordOk = (user, password) => users.passwordMatches(user, password);
  // After a credential change the server keeps one session: the new token.
  const freshToken = (user) => {
    users.revokeTokens(user.id);
    return users.issueToken(user);
  };

  app.post('/api/auth/change-password', users.requireUser, (req, res) => {
    const current = str(req.body && req.body.currentPassword);
    const next = str(req.body && req.body.newPassword);
    if (!current || !next) return res.status(400).json({ error: 'Current and new password are required.' });
    if (!passwordOk(req.user, current)) return res.status(401).json({ error: 'Current password is incorrect.' });
    if (next.length < 8 || next.length > 128) return res.status(400).json({ error: 'Password must be 8 to 128 characters.' });
    req.user.password = next;
    return res.json({ success: true, token: freshToken(req.user) });
  });

  app.get('/api/auth/totp/status', users.requireUser, (req, res) => {
    const f = account.secondFactorOf(req.user);
    res.json(f ? { enabled: true, backupCodesRemaining: f.backupCodesRemaining } : { enabled: false });
  });

  app.post('/api/auth/totp/setup', users.requireUser, (req, res) => {
    if (account.secondFactorOf(req.user)) return res.status(400).json({ error: 'Two-factor authentication is already enabled.' });
    const secret = newSecret();
    pendingSetups.set(req.user.id, secret);
    return res.json({ qrDataUrl: pictureOf(secret), base32Secret: secret });
  });

  app.post('/api/auth/totp/verify-setup', users.requireUser, (req, res) => {
    const secret = pendingSetups.get(req.user.id);
    const code = str(req.body && req.body.code).trim();
    if (!secret) return res.status(400).json({ error: 'Start the setup first.' });
    if (!totpMatches(secret, code)) {
      return res.status(400).json({ error: 'Invalid authentication code.' });
    }
    pendingSetups.delete(req.user.id);
    const { backupCodes } = account.enableTotp(req.user.id, { secret, backupCodes: newBackupCodes(8) });
    return res.json({ success: true, backupCodes, token: freshToken(req.user) });
  });

  app.post('/api/auth/totp/disable', users.requireUser, (req, res) => {
    if (!passwordOk(req.user, req.body && req.body.password)) return res.status(401).json({ error: 'Incorrect password.' });
    account.disableTotp(req.user.id);
    return res.json({ success: true });
  });

  app.post('/api/auth/totp/regenerate-backup', users.requireUser, (req, res) => {
    if (!passwordOk(req.user, req.body && req.body.password)) return res.status(401).json({ error: 'Incorrect password.' });
    const f = account.secondFactorOf(req.user);
    if (!f) return res.status(400).json({ error: 'Two-factor authentication is not enabled.' });
    const { backupCodes } = account.enableTotp(req.user.id, { secret: f.secret, backupCodes: newBackupCodes(8) });
    return res.json({ success: true, backupCodes });
  });

  app.get('/api/auth/recovery-codes/status', users.requireUser, (req, res) => {
    const codes = recovery.get(req.user.id);
    res.json(codes ? { remaining: codes.size } : {});
  });

  app.post('/api/auth/recovery-codes/generate', users.requireUser, (req, res) => {
    if (!passwordOk(req.user, req.body && req.body.password)) return res.status(401).json({ error: 'Incorrect password.' });
    const codes = newBackupCodes(10);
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
    socket.on('self-delete-account', (...args) => {
      const ack = typeof args[args.length - 1] === 'function' ? args[args.length - 1] : () => {};
      const payload = isObject(args[0]) ? args[0] : {};
      if (!users.resolve(user.id)) return ack({ success: false, error: 'Account not found.' });
      if (!passwordOk(user, payload.password)) return ack({ success: false, error: 'Incorrect password.' });
      users.remove(user.id);
      recovery.delete(user.id);
      log.add({ kind: 'deleted', userId: user.id, scrubMessages: !!payload.scrubMessages });
      ack({ success: true });
      // The server ends the deleted account's connections once the answer is on its way.
      setTimeout(() => {
        for (const s of sockets.socketsOf(user.id)) s.disconnect(true);
      }, 500);
      return undefined;
    });
  });

  expose('setThemes', (list) => {
    state.themes = (Array.isArray(list) ? list : []).map((t) => ({ file: str(t.file), name: t.name, author: t.author, css: str(t.css) }));
  });
  expose('recoveryCodesOf', (who) => {
    const u = users.resolve(who);
    const codes = u && recovery.get(u.id);
    return codes ? [...codes] : null;
  });
}
