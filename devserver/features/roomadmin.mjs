// Room administration on the room records: who holds which right in a room (decided here for
// every action, as a real server would), the room's settings and category, its avatar upload
// and removal, the options window's data, the moderation log in pages, and the parts in
// roomadmin/ (moderation, invitations) that get the same helpers. A refused or malformed
// request gets "error-msg" or an error status and changes nothing.
import crypto from 'node:crypto';
import express from 'express';
import { register as registerModeration } from './roomadmin/moderation.mjs';

const AVATAR_MAX = 2 * 1024 * 1024;
const SWITCHES = ['voice_enabled', 'mic_enabled', 'cameras_enabled', 'streams_enabled', 'games_enabled', 'queue_enabled', 'text_enabled',
  'music_enabled', 'media_enabled', 'youtube_enabled', 'ytmusic_enabled', 'ntt_enabled', 'trivia_enabled'];
const CATEGORIES = new Set(['general', 'adult']);
const LOG_PAGE = 20;

export function register(ctx) {
  const { app, io, state, users, log, expose, use } = ctx;
  const rooms = use('rooms');
  const rights = use('memberRights');
  const uploads = use('uploads');
  state.logs = new Map(); // code -> [entry], oldest first
  state.files = new Map(); // name -> { type, data }
  state.answers = new Map(); // answer event -> 'withhold' | delay in ms
  state.logPage = LOG_PAGE;
  const listProviders = [];
  let logId = 0;

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const codeOf = (p) => (isObject(p) && (typeof p.channelCode === 'string' || typeof p.channelCode === 'number') && p.channelCode !== ''
    ? String(p.channelCode) : null);
  const ids = (list) => (Array.isArray(list) ? list.map(Number).filter(Number.isFinite) : []);
  const nameOf = (u) => (u ? u.displayName || u.username : null);

  function roles(user, room) {
    const id = Number(user.id);
    return {
      admin: !!user.isAdmin,
      creator: Number(room.created_by) === id,
      kagawad: ids(room.seniorEnforcers).includes(id),
      tanod: ids(room.enforcers).includes(id),
      level: rights.levelOf(user),
    };
  }
  const holdsOptionsRule = (user, room) => {
    const r = roles(user, room);
    return r.admin || r.creator || r.kagawad || r.level >= 50;
  };
  const mayViewLogs = (user, room) => {
    const r = roles(user, room);
    return r.admin || r.creator;
  };

  function logAction(room, actor, action, target = null, metadata = {}) {
    if (!state.logs.has(room.code)) state.logs.set(room.code, []);
    state.logs.get(room.code).push({
      id: ++logId, actor_id: actor ? actor.id : null, actor_name: nameOf(actor), action, target_user_id: target ? target.id : null,
      target_user_name: nameOf(target), created_at: new Date().toISOString(), metadata: JSON.stringify(isObject(metadata) ? metadata : {}),
    });
  }

  // Everyone with the room open, and anyone else named.
  function toRoom(room, event, payload, extra = []) {
    for (const id of new Set([...rooms.onlineIds(room.code), ...extra.map(Number)])) io.to(`user:${id}`).emit(event, payload);
  }

  // Sends now, later or never, as the control for that answer says.
  function answer(event, send) {
    const rule = state.answers.get(event);
    if (rule === 'withhold') {
      log.add({ kind: 'withheld', event });
      return;
    }
    if (typeof rule === 'number' && rule > 0) setTimeout(send, rule);
    else send();
  }

  const refuse = (socket, text) => socket.emit('error-msg', text);
  const settingsOf = (room) => ({ ...(isObject(room.settings) ? room.settings : {}), room_category: CATEGORIES.has(room.room_category) ? room.room_category : 'general' });

  function listsFor(room) {
    const out = { bans: [], kicks: [], disabled: [] };
    for (const fn of listProviders) Object.assign(out, fn(room) || {});
    return out;
  }

  const admin = {
    room: (code) => (code === null || code === undefined ? null : rooms.room(String(code))), codeOf, roles, holdsOptionsRule, mayViewLogs,
    logAction, toRoom, answer, refuse, addLists: (fn) => listProviders.push(fn),
  };

  io.on('connection', (socket) => {
    const user = socket.data.user;
    // The room a payload names, when the user holds the right; else refused.
    const roomFor = (p, allowed, text) => {
      const room = admin.room(codeOf(p));
      if (!room) {
        refuse(socket, 'Room not found');
        return null;
      }
      if (!allowed(user, room)) {
        refuse(socket, text);
        return null;
      }
      return room;
    };

    socket.on('room-save-settings', (p) => {
      const room = roomFor(p, holdsOptionsRule, 'You cannot change the settings of this room');
      if (!room) return;
      const next = { ...(isObject(room.settings) ? room.settings : {}) };
      for (const key of SWITCHES) if (p[key] === 0 || p[key] === 1) next[key] = p[key];
      room.settings = next;
      if (CATEGORIES.has(p.room_category)) room.room_category = p.room_category;
      toRoom(room, 'room:settings_updated', { channelCode: room.code, settings: settingsOf(room) }, [user.id]);
    });

    socket.on('get-room-options-data', (p) => {
      const room = roomFor(p, holdsOptionsRule, 'You cannot manage this room');
      if (!room) return;
      answer('room-options-data', () => socket.emit('room-options-data', { channelCode: room.code, settings: settingsOf(room), ...listsFor(room) }));
    });

    socket.on('get-room-logs', (p) => {
      const room = roomFor(p, mayViewLogs, 'You cannot view the logs of this room');
      if (!room) return;
      const offset = Number.isInteger(p.offset) && p.offset > 0 ? p.offset : 0;
      const all = [...(state.logs.get(room.code) || [])].reverse();
      const logs = all.slice(offset, offset + state.logPage);
      answer('room-logs-data', () => socket.emit('room-logs-data', { channelCode: room.code, logs, offset, hasMore: offset + logs.length < all.length }));
    });
  });

  // The avatar: its owner-rule holder only, an image by its content, 2 MB at most.
  const avatarChanged = (room, avatar) => io.emit('channel-avatar-changed', { code: room.code, avatar });
  const roomOfQuery = (req, res, value) => {
    const room = admin.room(typeof value === 'string' && value ? value : null);
    if (!room) {
      res.status(404).json({ error: 'Room not found' });
      return null;
    }
    if (!holdsOptionsRule(req.user, room)) {
      res.status(403).json({ error: 'You cannot change this room' });
      return null;
    }
    return room;
  };
  const multipart = express.raw({ type: 'multipart/form-data', limit: AVATAR_MAX + 64 * 1024 });
  app.post('/api/upload-room-avatar', users.requireUser, (req, res, next) => {
    if (!roomOfQuery(req, res, req.query.channelCode)) return;
    multipart(req, res, (err) => {
      if (err) {
        res.status(err.status === 413 ? 413 : 400).json({ error: err.status === 413 ? 'Image too large (max 2 MB)' : 'Bad upload' });
        return;
      }
      next();
    });
  }, (req, res) => {
    const room = admin.room(req.query.channelCode);
    const data = uploads.filePart(req.body, req.headers['content-type'], 'avatar');
    if (!data || data.length === 0) return res.status(400).json({ error: 'No image' });
    if (data.length > AVATAR_MAX) return res.status(413).json({ error: 'Image too large (max 2 MB)' });
    const kind = uploads.imageKind(data);
    if (!kind) return res.status(415).json({ error: 'Only JPEG, PNG, GIF or WebP images' });
    const name = `${crypto.randomBytes(12).toString('hex')}.${kind.ext}`;
    state.files.set(name, { type: kind.type, data: Buffer.from(data) });
    room.avatar = `/uploads/room-avatars/${name}`;
    log.add({ kind: 'room-avatar', code: room.code, type: kind.type, bytes: data.length });
    avatarChanged(room, room.avatar);
    res.json({ url: room.avatar });
  });
  app.post('/api/remove-room-avatar', users.requireUser, (req, res) => {
    const room = roomOfQuery(req, res, isObject(req.body) && typeof req.body.channelCode === 'string' ? req.body.channelCode : null);
    if (!room) return;
    room.avatar = null;
    avatarChanged(room, null);
    res.json({ success: true });
  });
  app.get('/uploads/room-avatars/:name', (req, res) => {
    const file = state.files.get(req.params.name);
    if (!file) return res.status(404).end();
    res.setHeader('Content-Type', file.type);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.end(file.data);
  });

  // Test controls: answers held or delayed, the log's page size, log entries, any room event.
  expose('setRoomAdminAnswer', (event, rule = null) => {
    if (rule === null) state.answers.delete(String(event));
    else state.answers.set(String(event), rule);
  });
  expose('setRoomLogPage', (n) => {
    state.logPage = Math.max(1, Number(n) || LOG_PAGE);
  });
  expose('addRoomLog', (code, actor, action, target = null, metadata = {}) => {
    const room = admin.room(code);
    if (!room) throw new Error(`no such room: ${code}`);
    logAction(room, actor ? users.get(actor) : null, action, target ? users.get(target) : null, metadata);
  });
  expose('roomLogs', (code) => [...(state.logs.get(String(code)) || [])]);
  expose('pushRoomEvent', (who, event, payload) => {
    if (who === null || who === undefined) io.emit(event, payload);
    else io.to(`user:${users.get(who).id}`).emit(event, payload);
  });
  expose('roomAvatarFile', (url) => {
    const file = state.files.get(String(url).split('/').pop());
    return file ? { type: file.type, bytes: file.data.length } : null;
  });

  // --- the further parts: register(ctx, admin) ----------------------------------------------------
  registerModeration(ctx, admin);
  return admin;
}
