// Messages of the chat server: per channel in memory with growing ids and ISO times, sent to
// every socket of every member; edits by the author, deletes by the author or staff,
// reactions, history pages, typing, whispers; pins, archive flags and link previews pushed by
// control; global announcements; the user's preferences; the chat font catalogue and its files.
const PAGE = 50;
const PAGE_MAX = 100;
const CONTENT_MAX = 20000;
const PREF_KEY = /^[a-z0-9_]{1,64}$/;
// Names every object inherits: never keys of a preferences record.
const RESERVED_KEYS = new Set(['__proto__', 'constructor', 'prototype']);

export function register({ app, io, state, users, sockets, expose, use, provide }) {
  const channels = use('channels');
  const blocklists = use('blocklists');
  const rooms = use('rooms');
  // What other features decide about messages: a refusal of a send (its text), a delivery to
  // one member taken over (held or delayed; true when taken), a history answer taken over.
  const hooks = { refuseSend: null, takeDelivery: null, takeHistory: null };
  // Observers of every room or DM message a member sent ({user, channel, message}), after delivery.
  const observers = [];
  const refusals = [];
  provide('messageHooks', {
    set: (name, fn) => {
      if (!Object.hasOwn(hooks, name)) throw new Error(`no message hook ${name}`);
      hooks[name] = fn;
    },
    observe: (fn) => observers.push(fn),
    // A further refusal rule beside refuseSend: the first rule that refuses gives the text.
    addRefusal: (fn) => refusals.push(fn),
  });
  state.messages = new Map(); // code -> messages, oldest first
  state.nextId = 1;
  state.announcements = []; // active, oldest first
  state.nextAnnouncementId = 1;
  state.preferences = new Map(); // user id -> {key: text}
  state.fonts = []; // the catalogue GET /api/fonts answers
  state.fontFiles = new Map(); // file name -> {type, body}

  const listOf = (code) => {
    if (!state.messages.has(code)) state.messages.set(code, []);
    return state.messages.get(code);
  };
  const codeOf = (p) => (p && typeof p === 'object' && (typeof p.code === 'string' || typeof p.code === 'number') ? String(p.code) : null);
  const isMember = (user, channel) => !!channel && (!Array.isArray(channel.members) || channel.members.includes(user.id));
  // Member ids of a channel; a room without a member list is open to every user.
  const memberIds = (channel) => (Array.isArray(channel.members) ? channel.members : users.all().map((u) => u.id));
  const level = (user) => Math.max(Number(user.effectiveLevel) || 0, Number(user.role && user.role.level) || 0);
  const permitted = (user, name) => !!user.isAdmin
    || (Array.isArray(user.permissions) && user.permissions.some((p) => p === name || p === '*' || (p && p.name === name)));
  const refuse = (socket, message) => socket.emit('error-msg', message);

  function toMembers(channel, event, payloadFor) {
    for (const id of memberIds(channel)) {
      const payload = payloadFor(id);
      const send = () => io.to(`user:${id}`).emit(event, payload);
      if (hooks.takeDelivery && hooks.takeDelivery({ userId: id, channel, event, payload, send })) continue;
      send();
    }
  }

  function partnerFor(channel, id) {
    const other = channel.members.find((m) => m !== id);
    const u = users.resolve(other);
    return u ? { id: u.id, username: u.username, display_name: u.displayName, avatar: u.avatar || '' } : null;
  }

  function record(user, content, extra = {}) {
    return {
      id: state.nextId++,
      user_id: user.id,
      username: user.username,
      avatar: user.avatar || '',
      role: user.role || null,
      subColor: user.subColor || null,
      created_at: new Date().toISOString(),
      content,
      reactions: [],
      ...extra,
    };
  }

  function deliver(channel, message) {
    toMembers(channel, 'new-message', (id) => ({
      channelCode: channel.code,
      message: channel.is_dm ? { ...message, dm_target: partnerFor(channel, id) } : { ...message },
    }));
  }

  // The channel of a request and its message, when the user may touch them.
  function access(socket, user, payload, { needMessage = false } = {}) {
    const code = codeOf(payload);
    const channel = code === null ? null : channels.get(code);
    if (!channel || !isMember(user, channel)) {
      refuse(socket, 'You are not a member of this conversation');
      return null;
    }
    if (!needMessage) return { channel };
    const message = listOf(channel.code).find((m) => m.id === Number(payload.messageId));
    if (!message) {
      refuse(socket, 'Message not found');
      return null;
    }
    return { channel, message };
  }

  const validContent = (c) => typeof c === 'string' && c.trim() !== '' && c.length <= CONTENT_MAX;

  io.on('connection', (socket) => {
    const user = socket.data.user;

    socket.on('send-message', (payload) => {
      const a = access(socket, user, payload);
      if (!a) return;
      if (!validContent(payload.content)) {
        refuse(socket, 'Message is empty or too long');
        return;
      }
      if (a.channel.is_dm && a.channel.members.some((id) => id !== user.id && blocklists.isBlockedBetween(user.id, id))) {
        refuse(socket, 'You cannot message this user');
        return;
      }
      const refusal = (hooks.refuseSend && hooks.refuseSend(user, a.channel)) || refusals.reduce((r, fn) => r || fn(user, a.channel), null);
      if (refusal) {
        socket.emit('error-msg', refusal);
        return;
      }
      const extra = {};
      const answered = payload.replyTo !== undefined && listOf(a.channel.code).find((m) => m.id === Number(payload.replyTo));
      if (answered) {
        extra.replyContext = {
          id: answered.id, content: answered.content, user_id: answered.user_id, username: answered.username,
          subColor: answered.subColor, role: answered.role,
        };
      }
      const message = record(user, payload.content, extra);
      listOf(a.channel.code).push(message);
      deliver(a.channel, message);
      for (const fn of observers) fn({ user, channel: a.channel, message: { ...message } });
    });

    socket.on('whisper-message', (payload) => {
      const a = access(socket, user, payload);
      if (!a) return;
      const target = users.resolve(Number(payload.targetUserId));
      if (a.channel.is_dm || !target || !isMember(target, a.channel) || !validContent(payload.content)
        || blocklists.isBlockedBetween(user.id, target.id)) {
        refuse(socket, 'Whisper not sent');
        return;
      }
      const message = record(user, payload.content, {
        is_whisper: true, whisper_to: target.id, whisper_to_username: target.username, whisper_to_sub_color: target.subColor || null,
      });
      for (const id of new Set([user.id, target.id])) {
        io.to(`user:${id}`).emit('whisper-message', { channelCode: a.channel.code, message: { ...message } });
      }
    });

    socket.on('edit-message', (payload) => {
      const a = access(socket, user, payload, { needMessage: true });
      if (!a) return;
      if (a.message.user_id !== user.id || !validContent(payload.content)) {
        refuse(socket, 'You can only edit your own messages');
        return;
      }
      a.message.content = payload.content;
      a.message.edited_at = new Date().toISOString();
      toMembers(a.channel, 'message-edited', () => ({ channelCode: a.channel.code, messageId: a.message.id, content: a.message.content }));
    });

    socket.on('delete-message', (payload) => {
      const a = access(socket, user, payload, { needMessage: true });
      if (!a) return;
      if (a.message.user_id !== user.id && !user.isAdmin && level(user) < 50) {
        refuse(socket, 'You cannot delete this message');
        return;
      }
      const list = listOf(a.channel.code);
      list.splice(list.indexOf(a.message), 1);
      toMembers(a.channel, 'message-deleted', () => ({ channelCode: a.channel.code, messageId: a.message.id }));
    });

    socket.on('toggle-reaction', (payload) => {
      const a = access(socket, user, payload, { needMessage: true });
      if (!a) return;
      if (typeof payload.emoji !== 'string' || !payload.emoji || payload.emoji.length > 64) {
        refuse(socket, 'Invalid reaction');
        return;
      }
      const list = a.message.reactions;
      const i = list.findIndex((r) => r.user_id === user.id && r.emoji === payload.emoji);
      if (i >= 0) list.splice(i, 1);
      else list.push({ emoji: payload.emoji, user_id: user.id, username: user.username, subColor: user.subColor || null, roleColor: (user.role && user.role.color) || null });
      toMembers(a.channel, 'reactions-updated', () => ({ channelCode: a.channel.code, messageId: a.message.id, reactions: list.map((r) => ({ ...r })) }));
    });

    socket.on('get-messages', (payload) => {
      const a = access(socket, user, payload);
      if (!a) return;
      const all = listOf(a.channel.code);
      // A room's history comes whole (up to the largest page), so does a DM's latest page; older
      // DM pages without a limit hold PAGE.
      const older = a.channel.is_dm && (payload.before !== undefined || payload.after !== undefined);
      const limit = Math.min(PAGE_MAX, Math.max(1, Number(payload.limit) || (older ? PAGE : PAGE_MAX)));
      let page;
      if (payload.after !== undefined) page = all.filter((m) => m.id > Number(payload.after));
      else if (payload.before !== undefined) page = all.filter((m) => m.id < Number(payload.before)).slice(-limit);
      else page = all.slice(-limit);
      const answer = { channelCode: a.channel.code, messages: page.map((m) => ({ ...m })) };
      if (a.channel.is_dm) answer.dmReadReceipts = { otherReadUpTo: 0 };
      else Object.assign(answer, rooms.historyMeta(a.channel, user));
      const send = () => socket.emit('message-history', answer);
      if (hooks.takeHistory && hooks.takeHistory({ user, socket, channel: a.channel, answer, send })) return;
      send();
    });

    socket.on('typing', (payload) => {
      const a = access(socket, user, payload);
      if (!a) return;
      for (const id of memberIds(a.channel)) {
        if (id !== user.id) io.to(`user:${id}`).emit('user-typing', { channelCode: a.channel.code, username: user.username });
      }
    });

    socket.on('mark-read', () => {});

    socket.on('get-active-announcements', (...args) => {
      const ack = args[args.length - 1];
      if (typeof ack === 'function') ack({ success: true, announcements: state.announcements.map((x) => ({ ...x })) });
    });

    socket.on('post-announcement', (payload, ack) => {
      const answer = typeof ack === 'function' ? ack : () => {};
      if (!permitted(user, 'announcement')) {
        answer({ success: false, error: 'Not allowed' });
        return;
      }
      const text = payload && typeof payload.message === 'string' ? payload.message : '';
      if (!text.trim()) {
        answer({ success: false, error: 'Announcement is empty' });
        return;
      }
      const item = {
        id: state.nextAnnouncementId++, content: text, createdAt: new Date().toISOString(),
        senderName: user.displayName || user.username,
        bannerUrl: typeof payload.bannerUrl === 'string' && payload.bannerUrl.startsWith('/uploads/') ? payload.bannerUrl : null,
      };
      state.announcements.push(item);
      io.emit('global-announcement', { ...item });
      answer({ success: true });
    });

    socket.on('rescind-announcement', (payload, ack) => {
      const answer = typeof ack === 'function' ? ack : () => {};
      const id = payload && Number(payload.id);
      const i = state.announcements.findIndex((x) => x.id === id);
      if (!permitted(user, 'announcement') || i < 0) {
        answer({ success: false });
        return;
      }
      state.announcements.splice(i, 1);
      io.emit('global-announcement-rescinded', { id });
      answer({ success: true });
    });

    socket.on('get-preferences', () => socket.emit('preferences', { ...(state.preferences.get(user.id) || {}) }));
    socket.on('set-preference', (payload) => {
      if (!payload || typeof payload.key !== 'string' || !PREF_KEY.test(payload.key) || RESERVED_KEYS.has(payload.key) || typeof payload.value !== 'string' || payload.value.length > CONTENT_MAX) {
        refuse(socket, 'Invalid preference');
        return;
      }
      const prefs = state.preferences.get(user.id) || {};
      prefs[payload.key] = payload.value;
      state.preferences.set(user.id, prefs);
    });
  });

  // Sorted by `sort_order`; disabled fonts only for administrators asking for all of them.
  app.get('/api/fonts', (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    const all = req.query.all === '1' && !!users.fromRequest(req)?.isAdmin;
    const order = (f) => (f && Number.isFinite(f.sort_order) ? f.sort_order : Infinity);
    const fonts = state.fonts.map((f, i) => [f, i]).sort(([a, i], [b, j]) => order(a) - order(b) || i - j).map(([f]) => f);
    res.json({ fonts: fonts.filter((f) => all || !f || f.enabled !== false).map((f) => ({ ...f })) });
  });
  // The catalogue and its files for the administration's font manager.
  provide('chatFonts', {
    list: () => state.fonts,
    addFile: (name, type, body) => state.fontFiles.set(name, { type, body }),
    removeFile: (name) => state.fontFiles.delete(name),
    changed: () => io.emit('fonts-updated', {}),
  });
  app.get('/fonts/:name', (req, res) => {
    const file = state.fontFiles.get(req.params.name);
    if (!file) {
      res.status(404).end();
      return;
    }
    res.setHeader('Content-Type', file.type);
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.end(file.body);
  });

  const channelOrThrow = (code) => {
    const channel = channels.get(code);
    if (!channel) throw new Error(`no such channel: ${code}`);
    return channel;
  };
  const messageOrThrow = (code, id) => {
    const m = listOf(String(code)).find((x) => x.id === Number(id));
    if (!m) throw new Error(`no message ${id} in ${code}`);
    return m;
  };

  // Stores messages as sent by a user (fields may override), without pushing them.
  expose('seedMessages', (code, who, texts) => {
    const channel = channelOrThrow(code);
    const u = users.get(who);
    return texts.map((t) => {
      const m = record(u, typeof t === 'string' ? t : t.content, typeof t === 'string' ? {} : t);
      listOf(channel.code).push(m);
      return { ...m };
    });
  });
  // Sends as the user would, to every member.
  expose('postMessage', (code, who, content, extra = {}) => {
    const channel = channelOrThrow(code);
    const m = record(users.get(who), content, extra);
    listOf(channel.code).push(m);
    deliver(channel, m);
    return { ...m };
  });
  // Other features' messages (system lines): stored in the room's history and sent to its members.
  provide('messages', {
    of: (code) => (state.messages.get(String(code)) || []).map((m) => ({ ...m })),
    post(code, user, content, extra = {}) {
      const channel = channelOrThrow(code);
      const m = record(user, content, extra);
      listOf(channel.code).push(m);
      deliver(channel, m);
      return { ...m };
    },
  });
  expose('messagesOf', (code) => listOf(String(code)).map((m) => ({ ...m })));
  for (const [name, event, field, on] of [
    ['pinMessage', 'message-pinned', 'pinned', true], ['unpinMessage', 'message-unpinned', 'pinned', false],
    ['archiveMessage', 'message-archived', 'is_archived', true], ['unarchiveMessage', 'message-unarchived', 'is_archived', false],
  ]) {
    expose(name, (code, id) => {
      const channel = channelOrThrow(code);
      const m = messageOrThrow(code, id);
      m[field] = on;
      toMembers(channel, event, () => ({ channelCode: channel.code, messageId: m.id }));
    });
  }
  expose('linkPreviewReady', (code, id, preview) => {
    const channel = channelOrThrow(code);
    const m = messageOrThrow(code, id);
    m.link_preview = preview;
    toMembers(channel, 'link-preview-ready', () => ({ messageId: m.id, preview: { ...preview } }));
  });
  expose('preferencesOf', (who) => ({ ...(state.preferences.get(users.get(who).id) || {}) }));
  expose('setFonts', (list) => {
    state.fonts = Array.isArray(list) ? list : [];
  });
  expose('addFontFile', (name, base64, type = 'font/ttf') => {
    state.fontFiles.set(String(name), { type, body: Buffer.from(String(base64), 'base64') });
  });
  expose('fontsUpdated', () => sockets.controls.emitToAll('fonts-updated', {}));
}
