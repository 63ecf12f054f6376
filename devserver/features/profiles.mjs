// Profiles on the user records: the profile look-up, renames checked by the client's own rules
// (tier, length by level, character categories), bio, avatar and shape with their broadcasts,
// and the avatar upload (PNG, JPEG, GIF or WebP by content, at most 5 MiB, served under
// /uploads/). A malformed or refused request gets "error-msg" or an error status and changes
// nothing.
import crypto from 'node:crypto';
import express from 'express';

const AVATAR_MAX = 5 * 1024 * 1024;
const BIO_MAX = 190;
const SHAPES = new Set(['circle', 'rounded', 'squircle', 'hex', 'diamond']);
const NAME_CHARS = /^[\p{L}\p{N}\p{S}\p{M}\p{P} _]*$/u;

// The image kind by its first bytes, else null.
export function imageKind(buf) {
  const starts = (bytes, at = 0) => bytes.every((b, i) => buf[at + i] === b);
  if (buf.length >= 8 && starts([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return { ext: 'png', type: 'image/png' };
  if (buf.length >= 3 && starts([0xff, 0xd8, 0xff])) return { ext: 'jpg', type: 'image/jpeg' };
  if (buf.length >= 6 && (buf.subarray(0, 6).toString('latin1') === 'GIF87a' || buf.subarray(0, 6).toString('latin1') === 'GIF89a')) return { ext: 'gif', type: 'image/gif' };
  if (buf.length >= 12 && buf.subarray(0, 4).toString('latin1') === 'RIFF' && buf.subarray(8, 12).toString('latin1') === 'WEBP') return { ext: 'webp', type: 'image/webp' };
  return null;
}

// The named file part of a multipart body, or null.
export function filePart(body, contentType, field) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType || '');
  if (!m || !Buffer.isBuffer(body)) return null;
  const boundary = Buffer.from(`--${m[1] || m[2]}`);
  let at = body.indexOf(boundary);
  while (at !== -1) {
    const next = body.indexOf(boundary, at + boundary.length);
    if (next === -1) break;
    const part = body.subarray(at + boundary.length + 2, next - 2);
    const split = part.indexOf('\r\n\r\n');
    if (split !== -1) {
      const head = part.subarray(0, split).toString('utf8');
      const name = /name="([^"]*)"/i.exec(head);
      if (name && name[1] === field && /filename=/i.test(head)) return part.subarray(split + 4);
    }
    at = next;
  }
  return null;
}

export function register({ app, io, state, users, expose, use, provide }) {
  // The upload readers, for the other features' image routes.
  provide('uploads', { imageKind, filePart });
  const rooms = use('rooms');
  state.files = new Map(); // name -> { type, data }
  state.issued = new Map(); // user id -> Set of addresses uploaded by them

  // A profile change reaches everyone, and the rooms the user is in get the new member record.
  const toAll = (event, payload) => {
    io.emit(event, payload);
    if (event === 'user-profile-changed' && payload && payload.userId !== undefined) rooms.memberChanged(payload.userId);
  };
  const liveIds = () => new Set([...io.sockets.sockets.values()].map((s) => s.data.user && s.data.user.id));
  const levelOf = (u) => {
    if (Number.isFinite(Number(u.effectiveLevel)) && u.effectiveLevel !== undefined && u.effectiveLevel !== null) return Number(u.effectiveLevel);
    const roles = Array.isArray(u.roles) ? u.roles : [u.role];
    return Math.max(0, ...roles.map((r) => Number(r && r.level)).filter(Number.isFinite));
  };
  const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);

  function profileOf(u) {
    return {
      id: u.id, username: u.username, displayName: u.displayName || u.username, avatar: u.avatar || '',
      avatarShape: u.avatarShape || 'circle', status: u.status || 'online', online: liveIds().has(u.id), bio: u.bio || '',
      roles: Array.isArray(u.roles) ? u.roles : u.role && u.role.name ? [u.role] : [], subTier: u.subTier || '', subColor: u.subColor || '',
      isPrivate: !!u.isPrivate, createdAt: u.createdAt || '2024-01-15T10:00:00.000Z',
      patronSpent: num(u.patronSpent), patronReceived: num(u.patronReceived), patronRankDeduction: num(u.patronRankDeduction),
    };
  }

  // null when the name may be used, else the refusal.
  function nameProblem(u, raw) {
    if (!u.subTier) return 'A color subscription is required to set a display name';
    if (typeof raw !== 'string') return 'Invalid display name';
    const name = raw.trim().replace(/\s+/g, ' ');
    const max = u.isAdmin || levelOf(u) >= 30 ? 40 : 20;
    if (name.length < 5) return 'Display name must be at least 5 characters';
    if (name.length > max) return `Display name too long (max ${max} chars)`;
    if (!NAME_CHARS.test(name)) return 'Display name has invalid characters';
    return null;
  }

  function renamed(u, displayName) {
    u.displayName = displayName;
    io.to(`user:${u.id}`).emit('renamed', { user: users.publicUser(u) });
    toAll('user-profile-changed', { userId: u.id, displayName });
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);

    socket.on('get-user-profile', (payload, ack) => {
      const id = payload && typeof payload === 'object' ? payload.userId : undefined;
      const target = Number.isSafeInteger(id) ? users.resolve(id) : null;
      if (typeof ack === 'function') {
        if (!state.silentLookups) ack(target ? profileOf(target) : null);
        return;
      }
      if (!target) return refuse('User not found');
      socket.emit('user-profile', profileOf(target));
    });
    socket.on('rename-user', (payload) => {
      if (state.silentRenames) return;
      const raw = payload && typeof payload === 'object' ? payload.username : undefined;
      const problem = nameProblem(user, raw);
      if (problem) return refuse(problem);
      renamed(user, raw.trim().replace(/\s+/g, ' '));
    });
    socket.on('remove-display-name', () => renamed(user, user.username));
    socket.on('set-bio', (payload) => {
      const bio = payload && typeof payload === 'object' ? payload.bio : undefined;
      if (typeof bio !== 'string' || bio.length > BIO_MAX) return refuse('Invalid bio');
      user.bio = bio;
      toAll('user-profile-changed', { userId: user.id, bio });
    });
    socket.on('set-avatar', (payload) => {
      const url = payload && typeof payload === 'object' ? payload.url : undefined;
      if (typeof url !== 'string' || !state.issued.get(user.id)?.has(url)) return refuse('Invalid avatar');
      user.avatar = url;
      toAll('user-profile-changed', { userId: user.id, avatar: url });
    });
    socket.on('set-avatar-shape', (payload) => {
      const shape = payload && typeof payload === 'object' ? payload.shape : undefined;
      if (!SHAPES.has(shape)) return refuse('Invalid avatar shape');
      user.avatarShape = shape;
      toAll('user-profile-changed', { userId: user.id, avatarShape: shape });
    });
  });

  const multipart = express.raw({ type: 'multipart/form-data', limit: AVATAR_MAX + 64 * 1024 });
  app.post('/api/upload-avatar', users.requireUser, (req, res, next) => {
    multipart(req, res, (err) => {
      if (err) {
        res.status(err.status === 413 ? 413 : 400).json({ error: err.status === 413 ? 'Image too large (max 5 MB)' : 'Bad upload' });
        return;
      }
      next();
    });
  }, (req, res) => {
    const data = filePart(req.body, req.headers['content-type'], 'avatar');
    if (!data || data.length === 0) return res.status(400).json({ error: 'No image' });
    if (data.length > AVATAR_MAX) return res.status(413).json({ error: 'Image too large (max 5 MB)' });
    const kind = imageKind(data);
    if (!kind) return res.status(415).json({ error: 'Only PNG, JPEG, GIF or WebP images' });
    const name = `${crypto.randomBytes(12).toString('hex')}.${kind.ext}`;
    state.files.set(name, { type: kind.type, data: Buffer.from(data) });
    const url = `/uploads/avatars/${name}`;
    if (!state.issued.has(req.user.id)) state.issued.set(req.user.id, new Set());
    state.issued.get(req.user.id).add(url);
    res.json({ url });
  });
  app.get('/uploads/avatars/:name', (req, res) => {
    const file = state.files.get(req.params.name);
    if (!file) return res.status(404).end();
    res.setHeader('Content-Type', file.type);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.end(file.data);
  });
  app.post('/api/set-avatar-shape', users.requireUser, (req, res) => {
    const shape = req.body && typeof req.body === 'object' ? req.body.shape : undefined;
    if (!SHAPES.has(shape)) return res.status(400).json({ error: 'Invalid avatar shape' });
    req.user.avatarShape = shape;
    res.json({ success: true });
  });

  // Test controls: fields of a user's record, renames and look-ups that get no answer.
  expose('setProfile', (who, fields = {}) => {
    const u = users.get(who);
    Object.assign(u, fields);
    return profileOf(u);
  });
  expose('profileOf', (who) => profileOf(users.get(who)));
  expose('silenceRenames', (on = true) => {
    state.silentRenames = !!on;
  });
  // Acknowledged profile look-ups get no answer while on (a caller's own fallback is tested).
  expose('silenceProfileLookups', (on = true) => {
    state.silentLookups = !!on;
  });
  expose('pushProfileChange', (change) => toAll('user-profile-changed', change));
}
