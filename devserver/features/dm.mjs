// Direct-message conversations of the chat server: one channel per pair of users, each side
// seeing the other as dm_target; opening, windows shown, read marks and the unread counts they
// leave, BUZZ, deletion, offline notices at connect (also for DMs that came while the user had
// no connection), the friends-only rule with its grace. No DM between a blocked pair.
// Controls hold back or delay an echo, a history page or a BUZZ acknowledgement.
export function register({ io, state, users, log, expose, use, onLoaded }) {
  const channels = use('channels');
  const friendships = use('friendships');
  const messageHooks = use('messageHooks');
  const messages = use('messages');
  state.nextCode = 1;
  state.reads = new Map(); // "code:userId" -> highest message id read
  state.openWindows = new Map(); // socket id -> Set of codes
  state.grace = new Set(); // "userId>partnerId": userId may write to partnerId for now
  state.offline = new Map(); // user id -> threads pushed at the next connect
  state.holds = { echo: new Map(), history: new Map(), buzzAck: new Map(), deleted: new Map() }; // user id -> {held: [], delayMs} | undefined
  state.buzzAnswer = new Map(); // user id -> answer of the next BUZZ

  const toUser = (id, event, payload) => io.to(`user:${id}`).emit(event, payload);
  const isDmWith = (c, a, b) => c.is_dm && Array.isArray(c.members) && c.members.includes(a) && c.members.includes(b) && a !== b;
  const dmBetween = (a, b) => channels.all().find((c) => isDmWith(c, a, b)) || null;
  const partnerId = (channel, id) => channel.members.find((m) => m !== id);
  const codeOf = (p) => (p && typeof p === 'object' && (typeof p.code === 'string' || typeof p.code === 'number') ? String(p.code) : null);

  function targetCard(viewerId, otherId) {
    const u = users.resolve(otherId);
    if (!u) return null;
    return {
      id: u.id, username: u.username, display_name: u.displayName || u.username, avatar: u.avatar || '',
      subColor: u.subColor || null, role: u.role || null, status: u.status || 'online',
      dmFriendsOnly: !!u.dmFriendsOnly, friendsOnlyGrace: state.grace.has(`${viewerId}>${u.id}`),
    };
  }

  // What the viewer has not read: the partner's messages after the viewer's read mark.
  const unreadFor = (channel, viewerId) => {
    const read = state.reads.get(`${channel.code}:${viewerId}`) || 0;
    return messages.of(channel.code).filter((m) => m.user_id !== viewerId && Number(m.id) > read).length;
  };
  onLoaded(() => channels.addView((channel, viewer) => {
    if (!channel.is_dm || !Array.isArray(channel.members)) return {};
    // A channel made without a partner member keeps the partner it was made with.
    const card = targetCard(viewer.id, partnerId(channel, viewer.id));
    const unread = { unread_count: unreadFor(channel, viewer.id) };
    return card ? { dm_target: card, ...unread } : unread;
  }));

  // Why a user may not write to the partner of a DM now, or null.
  function refusal(user, channel) {
    if (!channel || !channel.is_dm || !Array.isArray(channel.members)) return null;
    const other = users.resolve(partnerId(channel, user.id));
    if (!other) return null;
    if (friendships.isBlocked(user.id, other.id)) return 'You cannot message this user';
    if (other.dmFriendsOnly && !user.isAdmin && !friendships.areFriends(user.id, other.id) && !state.grace.has(`${user.id}>${other.id}`)) {
      return `${other.displayName || other.username} only accepts messages from friends`;
    }
    return null;
  }
  onLoaded(() => messageHooks.set('refuseSend', refusal));

  // A hold for a user: held deliveries wait for release; a delay sends each after delayMs.
  function take(kind, userId, send) {
    const hold = state.holds[kind].get(userId);
    if (!hold) return false;
    if (hold.delayMs > 0) setTimeout(send, hold.delayMs);
    else hold.held.push(send);
    return true;
  }
  onLoaded(() => {
    messageHooks.set('takeDelivery', ({ userId, channel, event, payload, send }) => {
      if (event !== 'new-message' || !channel.is_dm) return false;
      if (!online(userId) && payload && payload.message && payload.message.user_id !== userId) missed(userId, channel);
      return take('echo', userId, send);
    });
    messageHooks.set('takeHistory', ({ user, channel, answer, send }) => {
      if (!channel.is_dm) return false;
      const other = partnerId(channel, user.id);
      answer.dmReadReceipts = { otherReadUpTo: state.reads.get(`${channel.code}:${other}`) || 0 };
      return take('history', user.id, send);
    });
  });

  const online = (id) => (io.sockets.adapter.rooms.get(`user:${id}`)?.size || 0) > 0;
  // A DM that reaches a user with no connection (a short reconnect included) waits as an
  // offline thread for the next connect, one per conversation.
  function missed(userId, channel) {
    const threads = state.offline.get(userId) || [];
    if (!threads.some((t) => t.code === channel.code)) {
      threads.push({ code: channel.code, dm_target: targetCard(userId, partnerId(channel, userId)) });
    }
    state.offline.set(userId, threads);
  }

  function opened(channel, viewerId, silent) {
    return { is_dm: true, code: channel.code, id: channel.id, name: channel.name, dm_target: targetCard(viewerId, partnerId(channel, viewerId)), silent };
  }

  function openDm(a, b) {
    let channel = dmBetween(a, b);
    if (!channel) {
      const code = `dm${state.nextCode++}x${a}x${b}`;
      channel = channels.add({ id: channels.nextId(), code, name: code, is_dm: true, members: [a, b] });
    }
    return channel;
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);
    const threads = state.offline.get(user.id);
    if (threads) {
      state.offline.delete(user.id);
      socket.emit('offline-dms', { threads });
    }
    const own = (payload) => {
      const code = codeOf(payload);
      const channel = code === null ? null : channels.get(code);
      return channel && channel.is_dm && Array.isArray(channel.members) && channel.members.includes(user.id) ? channel : null;
    };

    socket.on('start-dm', (payload) => {
      const raw = payload && typeof payload === 'object' ? payload.targetUserId : undefined;
      const target = Number.isSafeInteger(Number(raw)) ? users.resolve(Number(raw)) : null;
      if (!target || target.id === user.id) return refuse('User not found');
      if (friendships.isBlocked(user.id, target.id)) return refuse('You cannot message this user');
      const channel = openDm(user.id, target.id);
      toUser(user.id, 'dm-opened', opened(channel, user.id, false));
      toUser(target.id, 'dm-opened', opened(channel, target.id, true));
      return undefined;
    });

    socket.on('dm-window-open', (payload) => {
      const channel = own(payload);
      if (!channel) return;
      if (!state.openWindows.has(socket.id)) state.openWindows.set(socket.id, new Set());
      state.openWindows.get(socket.id).add(channel.code);
    });
    socket.on('dm-window-close', (payload) => {
      const channel = own(payload);
      if (channel) state.openWindows.get(socket.id)?.delete(channel.code);
    });
    socket.on('disconnect', () => state.openWindows.delete(socket.id));

    socket.on('mark-read', (payload) => {
      const channel = own(payload);
      const id = payload && Number(payload.messageId);
      if (!channel || !Number.isSafeInteger(id) || id <= 0) return;
      const key = `${channel.code}:${user.id}`;
      if ((state.reads.get(key) || 0) >= id) return;
      state.reads.set(key, id);
      toUser(partnerId(channel, user.id), 'dm-message-read', { channelCode: channel.code, messageId: id });
    });

    socket.on('dm-buzz', (payload, ack) => {
      const answer = (value) => {
        if (typeof ack !== 'function') return;
        const send = () => {
          ack(value);
          log.add({ kind: 'ack', event: 'dm-buzz', userId: user.id, socketId: socket.id });
        };
        if (!take('buzzAck', user.id, send)) send();
      };
      const channel = own(payload);
      if (!channel) return answer({ ok: false, error: 'Conversation not found' });
      const scripted = state.buzzAnswer.get(user.id);
      if (scripted) {
        state.buzzAnswer.delete(user.id);
        return answer(scripted);
      }
      const why = refusal(user, channel);
      if (why) return answer({ ok: false, error: why });
      toUser(partnerId(channel, user.id), 'dm-buzz', { channelCode: channel.code, fromUserId: user.id, fromUsername: user.displayName || user.username });
      return answer({ ok: true });
    });

    socket.on('delete-dm', (payload) => {
      const channel = own(payload);
      if (!channel) return refuse('Conversation not found');
      channels.remove(channel.code);
      for (const id of channel.members) {
        const send = () => toUser(id, 'channel-deleted', { code: channel.code });
        if (!take('deleted', id, send)) send();
      }
      return undefined;
    });
  });

  const idOf = (who) => users.get(who).id;
  // The DM channel of two users (made when missing), as the first user sees it.
  expose('openDm', (a, b) => {
    const channel = openDm(idOf(a), idOf(b));
    return { ...opened(channel, idOf(a), false), members: [...channel.members] };
  });
  expose('setDmFriendsOnly', (who, on = true) => {
    users.get(who).dmFriendsOnly = !!on;
  });
  // The server allows `who` to write to `partner` for now, and tells `who`.
  expose('setFriendsGrace', (who, partner, active = true) => {
    const key = `${idOf(who)}>${idOf(partner)}`;
    if (active) state.grace.add(key);
    else state.grace.delete(key);
    toUser(idOf(who), 'dm-friends-grace', { partnerId: idOf(partner), active: !!active });
  });
  // Threads pushed as "offline-dms" at the user's next connect.
  expose('setOfflineDms', (who, threads) => {
    state.offline.set(idOf(who), threads);
  });
  // kind: "echo" (DM new-message deliveries to the user), "history" (DM history answers to
  // the user), "buzzAck" (the user's BUZZ acknowledgements), "deleted" (the "channel-deleted"
  // of a deleted DM to the user). delayMs 0 holds until release.
  expose('holdDm', (kind, who, { delayMs = 0 } = {}) => {
    if (!state.holds[kind]) throw new Error(`no hold ${kind}`);
    state.holds[kind].set(idOf(who), { held: [], delayMs: Number(delayMs) || 0 });
  });
  expose('releaseDm', (kind, who) => {
    const hold = state.holds[kind] && state.holds[kind].get(idOf(who));
    if (!hold) return 0;
    state.holds[kind].delete(idOf(who));
    for (const send of hold.held) send();
    return hold.held.length;
  });
  expose('heldDm', (kind, who) => state.holds[kind]?.get(idOf(who))?.held.length || 0);
  expose('answerNextBuzz', (who, value) => {
    state.buzzAnswer.set(idOf(who), value);
  });
  expose('dmReadUpTo', (code, who) => state.reads.get(`${code}:${idOf(who)}`) || 0);
  expose('openDmWindowsOf', (who) => {
    const id = idOf(who);
    const codes = new Set();
    for (const s of io.of('/').sockets.values()) {
      if (s.data.user.id === id) for (const c of state.openWindows.get(s.id) || []) codes.add(c);
    }
    return [...codes];
  });
}
