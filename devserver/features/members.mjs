// The members list and its moderation actions, as the chat server enforces them: every action
// is allowed exactly when the client would offer it, for the caller's own record; a forged
// request gets "error-msg" (or an acknowledged error) and changes nothing.
// Provides "memberRights" (callerPerms, outranks, levels) and "memberRooms" (live room
// membership that the room features report).
const USERNAME_MAX = 26;
const RENAME_MIN = 5;
const DISPLAY_NAME_MAX = 32;
const PASSWORD_MAX = 128;
const NOTE_MAX = 200;
const REASON_MAX = 200;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

const str = (v) => (typeof v === 'string' ? v : '');
const isObj = (v) => !!v && typeof v === 'object';

function permissionNames(u) {
  return (Array.isArray(u.permissions) ? u.permissions : [])
    .map((p) => (typeof p === 'string' ? p : p && typeof p.name === 'string' ? p.name : null)).filter(Boolean);
}
export const hasPermission = (u, name) => !!u.isAdmin || permissionNames(u).some((p) => p === '*' || p === name);
// The caller's own level, as the client reads it from the signed-in record.
export const levelOf = (u) => {
  const n = Number(u.effectiveLevel);
  return Number.isFinite(n) ? n : 0;
};
export const rolesOf = (u) => (Array.isArray(u.roles) ? u.roles : u.role && Number(u.role.level) > 0 ? [u.role] : [])
  .filter(isObj).map((r) => ({ name: str(r.name), color: r.color || null, level: Number(r.level) || 0 }));
const highestLevel = (u) => rolesOf(u).reduce((top, r) => Math.max(top, r.level), 0);

export function callerPerms(u) {
  const mod = levelOf(u) >= 50;
  return {
    isAdmin: !!u.isAdmin,
    canChangePassword: !!u.isAdmin,
    canPromote: !!u.isAdmin || hasPermission(u, 'manage_roles'),
    canKick: !!u.isAdmin || mod || hasPermission(u, 'kick_users'),
    canBan: !!u.isAdmin || mod || hasPermission(u, 'ban_users'),
  };
}
export function outranks(caller, target) {
  if (caller.isAdmin) return true;
  if (target.isAdmin) return false;
  const own = levelOf(caller);
  return own === 0 || own > highestLevel(target);
}
export const mayViewAllMembers = (u) => !!u.isAdmin || levelOf(u) >= 25 || hasPermission(u, 'view_all_members');

export function register({ app, io, state, users, sockets, expose, provide, use }) {
  const channels = use('channels');
  const wallets = use('wallets');
  state.rooms = new Map(); // user id -> [{name}]
  state.watchers = new Set(); // socket ids
  state.startedAt = new Date().toISOString();
  state.listUnanswered = false;
  state.heldAcks = new Map(); // event -> answers held back by a test

  const liveSockets = (id) => [...io.sockets.sockets.values()].filter((s) => s.data.user && s.data.user.id === id);
  // A user id from a payload: a whole number naming a known user, else null.
  function targetOf(payload, key) {
    const v = isObj(payload) ? payload[key] : undefined;
    const id = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
    return Number.isSafeInteger(id) ? users.resolve(id) : null;
  }
  const inChannel = (u, c) => Array.isArray(c.members) && c.members.includes(u.id);
  const channelListOf = (u) => channels.all().filter((c) => !c.is_dm && inChannel(u, c)).map((c) => ({ id: c.id, name: c.name }));

  function memberRecord(u, admin) {
    const list = channelListOf(u);
    const rec = {
      id: u.id, username: u.username, displayName: u.displayName || u.username, avatar: u.avatar || '',
      avatarShape: u.avatarShape || 'circle', isAdmin: !!u.isAdmin, banned: !!u.banned, online: liveSockets(u.id).length > 0,
      createdAt: u.createdAt || state.startedAt, roles: rolesOf(u), subLabel: u.subLabel || '', subTier: u.subTier || '',
      subColor: u.subColor || '', channels: list.length, channelList: list, currentRooms: state.rooms.get(u.id) || [],
      statusText: str(u.statusText),
    };
    if (admin) {
      for (const key of ['ip', 'mac', 'country']) if (u[key] !== undefined) rec[key] = u[key];
      rec.qzBalance = wallets.spendable(u.id);
    }
    return rec;
  }

  function signOut(u) {
    users.revokeTokens(u.id);
    for (const s of liveSockets(u.id)) s.disconnect(true);
  }

  io.use((socket, next) => {
    if (socket.data.user && socket.data.user.banned) next(new Error('You have been banned from this server.'));
    else next();
  });

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);
    const ackOf = (args) => {
      const ack = typeof args[args.length - 1] === 'function' ? args[args.length - 1] : () => {};
      const event = currentEvent;
      return (value) => {
        const held = state.heldAcks.get(event);
        if (held) held.push(() => ack(value));
        else ack(value);
      };
    };
    // The event being handled, so that its acknowledgement can be held.
    let currentEvent = null;
    socket.use(([event], next) => {
      currentEvent = event;
      next();
    });
    // A moderation target the caller may act on, or null after refusing.
    function actionTarget(payload, key, allowed) {
      const target = targetOf(payload, key);
      if (!target) return refuse('User not found'), null;
      if (target.id === user.id) return refuse('You cannot do that to yourself'), null;
      if (!allowed(target)) return refuse('You do not have permission to do that'), null;
      return target;
    }

    socket.on('get-all-members', (...args) => {
      const ack = ackOf(args);
      if (state.listUnanswered) return undefined;
      if (!mayViewAllMembers(user)) return ack({ error: 'You do not have permission to view all members.' });
      const members = users.all().map((u) => memberRecord(u, !!user.isAdmin));
      const allChannels = channels.all().filter((c) => !c.is_dm).map((c) => ({ id: c.id, name: c.name, parentId: c.parentId ?? null }));
      return ack({ members, callerPerms: callerPerms(user), allChannels, total: members.length });
    });

    socket.on('watch-member-rooms', () => {
      if (mayViewAllMembers(user)) state.watchers.add(socket.id);
    });
    socket.on('unwatch-member-rooms', () => state.watchers.delete(socket.id));
    socket.on('disconnect', () => state.watchers.delete(socket.id));

    socket.on('ban-user', (payload) => {
      const t = actionTarget(payload, 'userId', (x) => callerPerms(user).canBan && !x.banned && outranks(user, x));
      if (!t) return;
      t.banned = true;
      t.banReason = str(payload.reason).trim().slice(0, REASON_MAX);
      signOut(t);
      refuse(`Banned ${t.username}`);
    });

    socket.on('unban-user', (payload) => {
      const t = actionTarget(payload, 'userId', (x) => callerPerms(user).canBan && x.banned);
      if (!t) return;
      t.banned = false;
      refuse(`Unbanned ${t.username}`);
    });

    socket.on('delete-user', (payload) => {
      const t = actionTarget(payload, 'userId', (x) => !!user.isAdmin && !x.isAdmin);
      if (!t) return;
      users.remove(t.id);
      for (const s of liveSockets(t.id)) s.disconnect(true);
      for (const c of channels.all()) if (Array.isArray(c.members)) c.members = c.members.filter((id) => id !== t.id);
      refuse(`Deleted ${t.username}`);
    });

    socket.on('remove-from-channel', (...args) => {
      const ack = ackOf(args);
      const payload = args[0];
      const t = targetOf(payload, 'userId');
      const channel = isObj(payload) ? channels.all().find((c) => c.id === Number(payload.channelId) && !c.is_dm) : null;
      if (!t || !channel) return ack({ error: 'User or channel not found' });
      if (t.id === user.id || !callerPerms(user).canKick || t.banned || !outranks(user, t)) return ack({ error: 'You do not have permission to do that' });
      if (!inChannel(t, channel)) return ack({ error: 'User is not in that channel' });
      channel.members = channel.members.filter((id) => id !== t.id);
      return ack({ success: true });
    });

    socket.on('admin-rename-username', (...args) => {
      const ack = ackOf(args);
      const payload = args[0];
      const t = targetOf(payload, 'userId');
      if (!t) return ack({ error: 'User not found' });
      if (t.id === user.id || !(user.isAdmin || (hasPermission(user, 'change_login_username') && outranks(user, t)))) {
        return ack({ error: 'You do not have permission to do that' });
      }
      if (!users.passwordMatches(user, str(payload.password).trim())) return ack({ error: 'Incorrect password.' });
      const name = str(payload.newUsername).trim();
      if (!name || [...name].length > USERNAME_MAX) return ack({ error: 'Username must be 1-26 characters.' });
      if (CONTROL.test(name)) return ack({ error: 'No control characters allowed.' });
      if (name === t.username) return ack({ error: "That's already their username." });
      const taken = users.resolve(name);
      if (taken && taken.id !== t.id) return ack({ error: 'That username is taken.' });
      t.username = name;
      signOut(t);
      return ack({ success: true, username: t.username, displayName: t.displayName || t.username });
    });

    socket.on('admin-add-wallet-currency', (...args) => {
      const ack = ackOf(args);
      const payload = args[0];
      const t = targetOf(payload, 'userId');
      if (!t) return ack({ error: 'User not found' });
      if (t.id === user.id || !(user.isAdmin || levelOf(user) >= 99)) return ack({ error: 'You do not have permission to do that' });
      const currency = isObj(payload) && payload.currency !== undefined ? payload.currency : 'coins';
      if (currency !== 'coins') return ack({ error: 'Unknown currency' });
      const amount = isObj(payload) ? payload.amount : undefined;
      if (typeof amount !== 'number' || !Number.isSafeInteger(amount) || amount === 0) return ack({ error: 'Amount must be a whole number other than 0.' });
      t.lastWalletNote = str(payload.note).slice(0, NOTE_MAX);
      return ack({ ok: true, qzBalance: wallets.adjustCoins(t.id, amount, t.lastWalletNote) });
    });

    socket.on('admin-rename-user', (payload) => {
      const t = actionTarget(payload, 'userId', () => !!user.isAdmin || !!user.isDev || levelOf(user) >= 50);
      if (!t) return;
      const name = str(payload.displayName).trim();
      if ([...name].length < RENAME_MIN || [...name].length > DISPLAY_NAME_MAX || CONTROL.test(name)) {
        refuse(`Display name must be ${RENAME_MIN}-${DISPLAY_NAME_MAX} characters.`);
        return;
      }
      t.displayName = name;
      refuse(`Renamed ${t.username} to ${name}`);
    });

    socket.on('transfer-admin', (...args) => {
      const ack = ackOf(args);
      const payload = args[0];
      const t = targetOf(payload, 'userId');
      if (!t || t.banned) return ack({ error: 'User not found' });
      if (t.id === user.id || !user.isAdmin) return ack({ error: 'Only the administrator can transfer admin.' });
      if (!users.passwordMatches(user, str(payload.password).trim())) return ack({ error: 'Incorrect password.' });
      user.isAdmin = false;
      t.isAdmin = true;
      return ack({ success: true });
    });
  });

  app.post('/api/admin-change-password', users.requireUser, (req, res) => {
    if (!req.user.isAdmin) return res.status(403).json({ error: 'Only administrators can change passwords.' });
    const body = isObj(req.body) ? req.body : {};
    const t = users.resolve(Number(body.userId));
    if (!t || !Number.isSafeInteger(Number(body.userId))) return res.status(404).json({ error: 'User not found' });
    const pw = str(body.newPassword);
    if (!pw.trim() || pw.length > PASSWORD_MAX) return res.status(400).json({ error: 'Password must be 1-128 characters.' });
    t.password = pw;
    return res.json({ success: true });
  });

  function setRooms(userId, rooms) {
    const list = (Array.isArray(rooms) ? rooms : []).filter(isObj).map((r) => ({ name: str(r.name) }));
    state.rooms.set(userId, list);
    for (const id of state.watchers) io.sockets.sockets.get(id)?.emit('member-rooms-changed', { userId, rooms: list });
  }

  provide('memberRights', { callerPerms, outranks, levelOf, hasPermission, mayViewAllMembers });
  provide('memberRooms', { set: setRooms });

  // A user's live rooms ([{name}]), streamed to every watching list.
  expose('setMemberRooms', (who, rooms) => setRooms(users.get(who).id, rooms));
  expose('memberRecord', (who, admin = true) => memberRecord(users.get(who), admin));
  expose('roomWatchers', () => state.watchers.size);
  // Holds the acknowledgements of an event until released (in order).
  expose('holdAcks', (event) => {
    if (!state.heldAcks.has(event)) state.heldAcks.set(event, []);
  });
  expose('releaseAcks', (event) => {
    const held = state.heldAcks.get(event) || [];
    state.heldAcks.delete(event);
    for (const answer of held) answer();
  });
  // Leaves "get-all-members" unanswered while on.
  expose('leaveMembersListUnanswered', (on = true) => {
    state.listUnanswered = !!on;
  });
  void sockets;
}
