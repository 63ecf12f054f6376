// The rooms directory's side of the server: who is a member of which room (each user sees
// `is_member` of their own), online counts, creating, renaming, hiding and deleting rooms, and
// room invitations with their answers. Room records live in core's channel store, membership in
// each record's `members` (behind `roomMembers` until a rooms store takes it over); the online
// counts are who has each room open (the rooms part's `occupancy`), sent again to every client
// when one changes; a new room reaches the others through their channel lists. The user menu's
// invitation requests send through `roomInvitations`. Refusals answer "error-msg" and change
// nothing.
const NAME_MAX = 50;

export function register({ app, io, state, users, sockets, expose, provide, use }) {
  state.counts = {}; // code -> online users set by a test; they win over the rooms' own counts
  state.invitations = new Map(); // id -> { id, room, inviter, invited, state }
  let nextInvitation = 1;
  const channels = use('channels');
  const rooms = use('rooms');
  // What "channel-user-counts" says: who has each room open, as the rooms part counts them.
  const counts = () => ({ ...rooms.occupancy(), ...state.counts });
  let countsSent = '';
  // Every client hears the counts again when one of them changed.
  function countsChanged() {
    const now = counts();
    const text = JSON.stringify(now);
    if (text === countsSent) return;
    countsSent = text;
    io.emit('channel-user-counts', now);
  }

  const membersOf = (code) => {
    const rec = channels.get(code);
    return rec && Array.isArray(rec.members) ? rec.members : null;
  };
  const isMember = (code, id) => !!membersOf(code)?.includes(id);
  function addMember(code, id) {
    const rec = channels.get(code);
    if (!rec) return;
    if (!Array.isArray(rec.members)) rec.members = [];
    if (!rec.members.includes(id)) rec.members.push(id);
  }
  const roomView = (user, c) => {
    if (c.is_dm) return c;
    const list = membersOf(c.code);
    const n = counts()[c.code];
    const seen = n === undefined ? c : { ...c, online_user_count: n };
    return list ? { ...seen, is_member: list.includes(user.id) ? 1 : 0 } : seen;
  };
  // Set at the first request: the channel store may register after this feature.
  let viewSet = false;
  const setView = () => {
    if (!viewSet) channels.setRoomView(roomView);
    viewSet = true;
  };
  app.use((req, res, next) => {
    setView();
    next();
  });
  io.use((socket, next) => {
    setView();
    next();
  });

  const toUser = (id, event, payload) => io.to(`user:${id}`).emit(event, payload);
  const level = (u) => (Number.isFinite(Number(u.effectiveLevel)) ? Number(u.effectiveLevel) : 0);
  const perms = (u) => (Array.isArray(u.permissions) ? u.permissions : []).map((p) => (typeof p === 'string' ? p : p && p.name)).filter((p) => typeof p === 'string');
  const mayCreateRooms = (u) => !!u.isAdmin || perms(u).some((p) => p.startsWith('create_channel'));
  const mayManageRoom = (u, c) => !!u.isAdmin || level(u) >= 50 || String(c.created_by) === String(u.id);
  const isRoom = (c) => !!c && !c.is_dm;
  const nameOf = (v) => (typeof v === 'string' && v.trim() && v.trim().length <= NAME_MAX ? v.trim() : null);
  const codeOf = (p) => (p && typeof p === 'object' ? p.code : p);
  const roomOf = (code) => (typeof code === 'string' || typeof code === 'number' ? channels.get(code) : null);
  const listTo = (id) => {
    const u = users.resolve(id);
    if (u) toUser(id, 'channels-list', channels.listFor(u));
  };
  const othersOnline = (id) => new Set([...io.of('/').sockets.values()].map((s) => s.data.user.id).filter((other) => other !== id));

  function makeRoom(user, name, fields) {
    const code = `r${channels.nextId()}-${Math.random().toString(36).slice(2, 8)}`;
    const room = {
      id: channels.nextId(), code, name, topic: '', is_dm: 0, parent_channel_id: null, created_by: user.id, creator_username: user.username,
      room_category: 'general', is_private: 0, code_visibility: 'public', online_user_count: 0, voice_enabled: 1, ...fields,
    };
    channels.put(room);
    addMember(code, user.id);
    return room;
  }

  function invite(inviter, room, invited, notify = true) {
    const inv = { id: nextInvitation++, room: room.code, inviter: inviter.id, invited: invited.id, state: 'pending' };
    state.invitations.set(inv.id, inv);
    if (notify) toUser(invited.id, 'room-invitation', {
      id: inv.id, channelId: room.id, channelName: room.name, inviterUsername: inviter.displayName || inviter.username,
    });
    return inv;
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);
    const on = (event, fn) => socket.on(event, (payload) => fn(payload));

    on('get-welcome-room-counts', () => socket.emit('channel-user-counts', counts()));

    on('create-channel', (p) => {
      if (!mayCreateRooms(user)) return refuse('You do not have permission to create rooms');
      const name = nameOf(p && p.name);
      if (!name || typeof p.isPrivate !== 'boolean' || !['adult', 'general'].includes(p.roomCategory)) return refuse('Invalid room');
      const room = makeRoom(user, name, { is_private: p.isPrivate ? 1 : 0, room_category: p.roomCategory });
      toUser(user.id, 'channel-created', { ...room, is_member: 1 });
      // Everyone else finds the new room in their own channel list.
      for (const id of othersOnline(user.id)) listTo(id);
    });

    const managed = (p, fn) => {
      const room = roomOf(codeOf(p));
      if (!isRoom(room)) return refuse('Room not found');
      if (!mayManageRoom(user, room)) return refuse('You cannot manage this room');
      fn(room);
    };
    on('rename-channel', (p) => managed(p, (room) => {
      const name = nameOf(p && p.name);
      if (!name) return refuse('Invalid room name');
      room.name = name;
      io.emit('channel-renamed', { code: room.code, name });
    }));
    on('toggle-channel-private', (p) => managed(p, (room) => {
      room.is_private = room.is_private ? 0 : 1;
      io.emit('channel-code-rotated', { code: room.code });
    }));
    on('delete-channel', (p) => managed(p, (room) => {
      channels.remove(room.code);
      io.emit('channel-deleted', { code: room.code });
    }));

    on('respond-room-invitation', (p) => {
      const inv = p && typeof p === 'object' && Number.isSafeInteger(p.invitationId) ? state.invitations.get(p.invitationId) : null;
      if (!inv || inv.invited !== user.id || inv.state !== 'pending' || typeof p.accept !== 'boolean') return refuse('Invalid invitation');
      inv.state = p.accept ? 'accepted' : 'declined';
      const room = channels.get(inv.room);
      if (p.accept && room) {
        addMember(room.code, user.id);
        listTo(user.id);
      }
      toUser(inv.inviter, 'room-invitation-response', {
        invitedUsername: user.displayName || user.username, accepted: p.accept, channelName: room ? room.name : '',
      });
    });
  });

  provide('roomMembers', { isMember, add: addMember, of: (code) => [...(membersOf(code) || [])] });
  // What the rooms part's join asks: a private room opens to an invited user and to one who
  // may manage it; a new member's channel list is sent again.
  provide('roomAdmission', {
    mayEnterPrivate: (room, user) => mayManageRoom(user, room)
      || [...state.invitations.values()].some((i) => i.room === room.code && i.invited === user.id && i.state === 'pending'),
    joined: (room, user) => {
      const fresh = !isMember(room.code, user.id);
      addMember(room.code, user.id);
      if (fresh) listTo(user.id);
    },
  });
  // An invitation recorded and sent to the invited user (the user menu's requests, after their
  // rights are checked there).
  provide('roomInvitations', {
    create: (room, invited, inviter) => ({ ...invite(inviter, room, invited) }),
    pendingFor: (code, id) => [...state.invitations.values()].some((i) => i.room === code && i.invited === id && i.state === 'pending'),
  });

  expose('addRoomMember', (code, who) => addMember(code, users.idOf(who)));
  // A room's count changed (someone entered or left it): the rooms part calls this.
  provide('roomCounts', { changed: countsChanged });
  // Counts that win over who is really in each room ({} to go back to those).
  expose('setRoomUserCounts', (given) => {
    state.counts = { ...given };
  });
  expose('roomInvitations', () => [...state.invitations.values()].map((i) => ({ ...i })));
  // notify false records the invitation without telling the invited user.
  expose('sendRoomInvitation', (inviter, code, invited, { notify = true } = {}) => {
    const room = channels.get(code);
    const from = users.resolve(inviter);
    const to = users.resolve(invited);
    if (!room || !from || !to) throw new Error('no such room or user');
    return { ...invite(from, room, to, notify) };
  });
  // A plain call to join a room, as a member's "invite here" sends it.
  expose('sendRoomPing', (inviter, code, invited) => {
    const room = channels.get(code);
    const from = users.resolve(inviter);
    if (!room || !from) throw new Error('no such room or user');
    sockets.controls.emitToUser(users.idOf(invited), 'room-invite-received', {
      channelCode: room.code, channelName: room.name, inviterUsername: from.displayName || from.username,
    });
  });
}
