// Rooms of the chat server: their records in the shared channel list (creator, members,
// enforcers and senior enforcers, privacy, voice, topic, settings, restrictions), who has
// which room open, joining and admission (with a per-user room limit), leaving, the topic by
// right, and what a room's history answer adds. Controls hold back or delay the join, the
// admission and the leave answers, rename, delete, kick, ban and the owner colour change.
const TOPIC_MAX = 500;

export function register({ io, state, users, log, expose, provide, use }) {
  const channels = use('channels');
  const admission = use('roomAdmission');
  const greeter = use('greeter');
  const roomCounts = use('roomCounts');
  state.openRooms = new Map(); // user id -> Set of room codes
  state.roomLimits = new Map(); // user id -> number of rooms
  state.banned = new Map(); // code -> Set of user ids
  state.answers = { joined: null, admission: null, leave: null }; // null | 'withhold' | delay in ms
  state.joinOrders = new Map(); // code -> Map(user id -> order of entering the room)
  let joinCount = 0;

  const codeOf = (p) => (p && typeof p === 'object' && (typeof p.code === 'string' || typeof p.code === 'number') ? String(p.code) : null);
  const roomOf = (code) => {
    const c = code === null ? null : channels.get(code);
    return c && !c.is_dm ? c : null;
  };
  const openOf = (id) => {
    if (!state.openRooms.has(id)) state.openRooms.set(id, new Set());
    return state.openRooms.get(id);
  };
  const isPrivate = (room) => !!room.is_private || ['private', 'invite-only', 'invite_only'].includes(room.visibility)
    || ['private', 'invite_only'].includes(room.code_visibility);
  const isMember = (room, id) => !Array.isArray(room.members) || room.members.includes(id);
  const isBanned = (room, id) => !!state.banned.get(room.code)?.has(id);
  const mayJoin = (room, user) => !isBanned(room, user.id) && (!isPrivate(room) || (Array.isArray(room.members) && room.members.includes(user.id)));
  const idsIn = (list) => (Array.isArray(list) ? list.map(Number) : []);
  const permitted = (user, name) => !!user.isAdmin
    || (Array.isArray(user.permissions) && user.permissions.some((p) => p === name || p === '*' || (p && p.name === name)));

  const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
  const texts = (v) => (Array.isArray(v) ? v.map(String) : []);
  // A room member as the room's lists carry it; `online` false only when a test says so.
  const memberRecord = (u, code) => ({
    id: u.id, username: u.username, display_name: u.displayName, avatar: u.avatar || '', avatarShape: u.avatarShape || 'circle',
    online: u.online !== false, status: u.status || 'online', role: u.role || null, isAdmin: !!u.isAdmin,
    subColor: u.subColor || null, subTier: u.subTier || null, crownSubTier: u.crownSubTier || null,
    badgeTiers: texts(u.badgeTiers), badgeDisplay: Array.isArray(u.badgeDisplay) ? texts(u.badgeDisplay) : null,
    highlightTier: u.highlightTier || null, patronSpent: num(u.patronSpent), patronReceived: num(u.patronReceived),
    patronRankDeduction: num(u.patronRankDeduction), joinOrder: state.joinOrders.get(code)?.get(u.id) || 0,
  });

  function onlineIn(code) {
    const out = [];
    for (const [id, codes] of state.openRooms) {
      if (!codes.has(code)) continue;
      const u = users.resolve(id);
      if (u) out.push(memberRecord(u, code));
    }
    return out;
  }

  function noteJoin(code, id) {
    if (!state.joinOrders.has(code)) state.joinOrders.set(code, new Map());
    state.joinOrders.get(code).set(id, ++joinCount);
  }

  // Sends now, later, or never, as the control for that answer says.
  function answer(kind, send) {
    const rule = state.answers[kind];
    if (rule === 'withhold') {
      log.add({ kind: 'withheld', event: kind });
      return;
    }
    if (typeof rule === 'number' && rule > 0) setTimeout(send, rule);
    else send();
  }

  function membersChanged(code) {
    const list = onlineIn(code);
    for (const u of list) io.to(`user:${u.id}`).emit('online-users', { channelCode: code, users: list });
    roomCounts.changed();
  }

  // Users with each room open; a room that had someone in it stays listed at 0.
  function occupancy() {
    const out = {};
    for (const code of state.joinOrders.keys()) if (roomOf(code)) out[code] = 0;
    for (const codes of state.openRooms.values()) {
      for (const code of codes) if (roomOf(code)) out[code] = (out[code] || 0) + 1;
    }
    return out;
  }

  function leave(id, code) {
    const open = openOf(id);
    if (!open.delete(code)) return;
    state.joinOrders.get(code)?.delete(id);
    membersChanged(code);
  }

  // Every room a user has open hears the user's new record.
  function memberChanged(id) {
    for (const code of openOf(id)) membersChanged(code);
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;

    socket.on('join-channel', (payload) => {
      const room = roomOf(codeOf(payload));
      if (!room) return socket.emit('error-msg', 'Room not found');
      if (isBanned(room, user.id)) return;
      if (!mayJoin(room, user) && !admission.mayEnterPrivate(room, user)) return socket.emit('error-msg', 'This room is invite-only');
      admission.joined(room, user);
      answer('joined', () => socket.emit('channel-joined', { code: room.code }));
    });

    socket.on('request-online-users', (payload) => {
      const room = roomOf(codeOf(payload));
      if (!room || !isMember(room, user.id) || isBanned(room, user.id)) return;
      const open = openOf(user.id);
      const limit = state.roomLimits.get(user.id);
      if (!open.has(room.code) && limit !== undefined && open.size >= limit) {
        answer('admission', () => socket.emit('room-join-limit-reached', {
          channelCode: room.code, channelName: room.name, subTier: user.subTier || null, roomLimit: limit,
          currentRooms: [...open].map((c) => ({ code: c, name: (channels.get(c) || {}).name || c })),
        }));
        return;
      }
      const fresh = !open.has(room.code);
      open.add(room.code);
      if (fresh) noteJoin(room.code, user.id);
      answer('admission', () => socket.emit('room-modal-online-users', { channelCode: room.code, users: onlineIn(room.code) }));
      if (!fresh) return;
      membersChanged(room.code);
      // Entering the room: its greeting, when it has one on.
      greeter.greetJoin(room.code, user.id);
    });

    socket.on('leave-room-modal', (payload, ack) => {
      const code = codeOf(payload);
      if (code !== null) leave(user.id, code);
      if (typeof ack === 'function') answer('leave', () => ack({ success: true }));
    });

    socket.on('set-channel-topic', (payload) => {
      const room = roomOf(codeOf(payload));
      const topic = payload && typeof payload.topic === 'string' ? payload.topic.trim() : null;
      const allowed = room && (permitted(user, 'set_channel_topic') || Number(room.created_by) === user.id
        || idsIn(room.enforcers).includes(user.id));
      if (!allowed || topic === null || topic.length > TOPIC_MAX) {
        socket.emit('error-msg', 'You cannot set the topic of this room');
        return;
      }
      room.topic = topic;
      io.emit('channel-topic-changed', { code: room.code, topic });
    });
  });

  // A member out of a room: the room and the member hear it, the member leaves; a ban bars
  // re-entry until lifted.
  function ban(room, id) {
    if (!state.banned.has(room.code)) state.banned.set(room.code, new Set());
    state.banned.get(room.code).add(id);
  }
  function removeMember(room, id, { bans = false, reason = '' } = {}) {
    if (bans) ban(room, id);
    const present = onlineIn(room.code).map((u) => u.id);
    openOf(id).delete(room.code);
    state.joinOrders.get(room.code)?.delete(id);
    const event = bans ? 'room:user_banned' : 'room:user_kicked';
    for (const to of new Set([...present, id])) io.to(`user:${to}`).emit(event, { channelCode: room.code, userId: id, reason });
    membersChanged(room.code);
  }
  const flag = (v) => (v === true || Number(v) === 1 ? 1 : 0);

  provide('rooms', {
    removeMember,
    ban,
    unban: (room, id) => state.banned.get(room.code)?.delete(id),
    // A room's record (null for none or a DM), whether a user may be in it, who has it open,
    // and whether the user carries a restriction of a kind (voice, text, camera) there.
    room: (code) => roomOf(code === null || code === undefined ? null : String(code)),
    admits: (room, id) => isMember(room, id) && !isBanned(room, id),
    onlineIds: (code) => onlineIn(String(code)).map((u) => u.id),
    restricted: (room, id, kind) => (Array.isArray(room.restrictions) ? room.restrictions : [])
      .some((r) => r && Number(r.userId) === id && (r[`${kind}_disabled`] === true || Number(r[`${kind}_disabled`]) === 1)),
    occupancy,
    // A user's record changed (name, avatar, ...): the rooms they are in hear it.
    memberChanged: (id) => memberChanged(Number(id)),
    // What a room's history answer carries besides its messages.
    historyMeta: (room) => ({
      enforcers: idsIn(room.enforcers),
      seniorEnforcers: idsIn(room.seniorEnforcers),
      settings: { ...(room.settings || {}) },
      // Every member's, so moderators see each member's marks.
      restrictions: (Array.isArray(room.restrictions) ? room.restrictions : []).filter((r) => r && Number.isSafeInteger(Number(r.userId)))
        .map((r) => ({ user_id: Number(r.userId), voice_disabled: flag(r.voice_disabled), text_disabled: flag(r.text_disabled), camera_disabled: flag(r.camera_disabled) })),
    }),
  });

  const roomOrThrow = (code) => {
    const room = roomOf(String(code));
    if (!room) throw new Error(`no such room: ${code}`);
    return room;
  };

  // A room: fields as the channel list shows them; created_by and members given as users (the
  // creator's name goes with it unless the fields give creator_username, null for none).
  expose('addRoom', (fields = {}) => {
    const { creator, members, ...rest } = fields;
    const owner = creator === undefined ? null : users.get(creator);
    const creatorId = owner ? owner.id : undefined;
    const memberIds = members === undefined ? undefined : members.map((m) => users.get(m).id);
    const list = memberIds && creatorId !== undefined && !memberIds.includes(creatorId) ? [creatorId, ...memberIds] : memberIds;
    const byCreator = owner ? { created_by: owner.id, creator_username: owner.username } : {};
    return channels.add({ topic: '', ...byCreator, ...rest, ...(list ? { members: list } : {}) });
  });
  // kind: joined | admission | leave; rule: null (answer), 'withhold', or a delay in ms.
  expose('setRoomAnswer', (kind, rule = null) => {
    if (!Object.hasOwn(state.answers, kind)) throw new Error(`no such answer: ${kind}`);
    state.answers[kind] = rule;
  });
  expose('setRoomLimit', (who, n) => {
    const id = users.get(who).id;
    if (n === null || n === undefined) state.roomLimits.delete(id);
    else state.roomLimits.set(id, Number(n));
  });
  expose('openRoomsOf', (who) => [...openOf(users.get(who).id)]);
  expose('roomOnline', (code) => onlineIn(String(code)).map((u) => u.id));
  expose('renameRoom', (code, name) => {
    const room = roomOrThrow(code);
    room.name = String(name);
    io.emit('channel-renamed', { code: room.code, name: room.name });
  });
  expose('deleteRoom', (code) => {
    const room = roomOrThrow(code);
    channels.remove(room.code);
    for (const open of state.openRooms.values()) open.delete(room.code);
    io.emit('channel-deleted', { code: room.code });
  });
  for (const [name, bans] of [['kickFromRoom', false], ['banFromRoom', true]]) {
    expose(name, (code, who, reason = '') => removeMember(roomOrThrow(code), users.get(who).id, { bans, reason }));
  }
  expose('roomSubUpdated', (code, fields = {}) => {
    const room = roomOrThrow(code);
    Object.assign(room, fields);
    io.emit('room:sub_updated', { channelCode: room.code, ...fields });
  });
  expose('setRoomFields', (code, fields = {}) => Object.assign(roomOrThrow(code), fields));
  // A user enters a room without a window of their own (the room's members hear it).
  expose('seatInRoom', (code, who) => {
    const room = roomOrThrow(code);
    const id = users.get(who).id;
    if (openOf(id).has(room.code)) return;
    openOf(id).add(room.code);
    noteJoin(room.code, id);
    membersChanged(room.code);
  });
  expose('unseatFromRoom', (code, who) => leave(users.get(who).id, String(code)));
  // Fields of a user's member record (online, status, crownSubTier, badgeTiers, ...), sent to
  // every room the user is in.
  expose('setMemberFields', (who, fields = {}) => {
    const u = users.get(who);
    Object.assign(u, fields);
    memberChanged(u.id);
    return memberRecord(u, null);
  });
}
