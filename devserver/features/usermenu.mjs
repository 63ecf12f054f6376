// The user menu's server side: each user's blocked and ignored lists, reports, private-room
// invitations and new private rooms. A block ends the friendship on both sides and refuses
// friend requests, DMs and whispers between the pair (provided as "blocklists" to the features
// that carry them). Refused requests get "error-msg" and change nothing.
const REPORT_REASON_MAX = 1000;
const ROOM_NAME_MAX = 48;
const CATEGORIES = {
  user: ['harassment', 'spam', 'inappropriate', 'impersonation', 'other'],
  room: ['inappropriate', 'spam', 'harassment', 'other'],
  issue: ['bug', 'inappropriate', 'harassment', 'other'],
};
const str = (v) => (typeof v === 'string' ? v : '');
const isObj = (v) => !!v && typeof v === 'object';
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

export function register({ io, state, users, expose, provide, use }) {
  const channels = use('channels');
  const friendships = use('friendships');
  const rights = use('memberRights');
  const reportsCount = use('reportsCount');
  const roomInvitations = use('roomInvitations');
  state.blocked = new Map(); // user id -> Set of ids
  state.ignored = new Map();
  state.reports = [];
  state.invitations = []; // {channelId, targetUserId, invitedBy}
  state.nextReportId = 1;

  const setOf = (map, id) => {
    if (!map.has(id)) map.set(id, new Set());
    return map.get(id);
  };
  const isBlockedBetween = (a, b) => setOf(state.blocked, a).has(b) || setOf(state.blocked, b).has(a);
  const toUser = (id, event, payload) => io.to(`user:${id}`).emit(event, payload);
  const listOf = (map, id) => [...setOf(map, id)].map((other) => {
    const u = users.resolve(other);
    return u ? { user_id: u.id, username: u.username, display_name: u.displayName || u.username, avatar: u.avatar || '' } : null;
  }).filter(Boolean);

  function targetOf(payload, key) {
    const v = isObj(payload) ? payload[key] : undefined;
    const id = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
    return Number.isSafeInteger(id) ? users.resolve(id) : null;
  }
  const invite = (channel, target, by) => {
    if (!state.invitations.some((i) => i.channelId === channel.id && i.targetUserId === target.id)) {
      state.invitations.push({ channelId: channel.id, targetUserId: target.id, invitedBy: by.id });
    }
    roomInvitations.create(channel, target, by);
  };

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);

    socket.on('get-blocked-users', () => socket.emit('blocked-users-list', { blocked: listOf(state.blocked, user.id) }));
    socket.on('get-ignored-users', () => socket.emit('ignored-users-list', { ignored: listOf(state.ignored, user.id) }));

    // One list's add or remove: [map, on, answer event].
    const LIST_EVENTS = {
      'block-user': [state.blocked, true, 'user-blocked'],
      'unblock-user': [state.blocked, false, 'user-unblocked'],
      'ignore-user': [state.ignored, true, 'user-ignored'],
      'unignore-user': [state.ignored, false, 'user-unignored'],
    };
    for (const [event, [map, on, answer]] of Object.entries(LIST_EVENTS)) {
      socket.on(event, (payload) => {
        const t = targetOf(payload, 'targetUserId');
        if (!t) return refuse('User not found');
        if (t.id === user.id) return refuse(on ? 'You cannot do that to yourself' : 'User not found');
        const set = setOf(map, user.id);
        if (set.has(t.id) === on) return refuse(on ? 'Already on your list' : 'Not on your list');
        if (on) set.add(t.id);
        else set.delete(t.id);
        if (map === state.blocked && on) friendships.endFriendship(user.id, t.id);
        toUser(user.id, answer, { targetUserId: t.id });
        return undefined;
      });
    }

    socket.on('submit-report', (payload) => {
      if (!isObj(payload)) return refuse('Invalid report');
      const type = Object.hasOwn(CATEGORIES, payload.type) ? payload.type : 'issue';
      const category = CATEGORIES[type].includes(payload.category) ? payload.category : 'other';
      const reason = str(payload.reason).trim();
      if (!reason || reason.length > REPORT_REASON_MAX) return refuse('Report details must be 1-1000 characters.');
      const report = { type, category, reason, reporterId: user.id };
      if (type === 'user') {
        const t = targetOf(payload, 'targetUserId');
        if (!t || t.id === user.id) return refuse('User not found');
        report.targetUserId = t.id;
      }
      if (typeof payload.channelCode === 'string' && channels.get(payload.channelCode)) report.channelCode = payload.channelCode;
      fileReport(report);
      return refuse('Report submitted. Thank you.');
    });

    socket.on('invite-to-channel', (payload) => {
      const t = targetOf(payload, 'targetUserId');
      const channel = isObj(payload) ? channels.all().find((c) => c.id === Number(payload.channelId) && !c.is_dm) : null;
      if (!t || !channel) return refuse('User or channel not found');
      const ownPrivate = channel.code_visibility === 'invite_only' && channel.created_by === user.id;
      const mayAdd = rights.callerPerms(user).canKick && !t.banned;
      if (t.id === user.id || !(ownPrivate || mayAdd)) return refuse('You do not have permission to do that');
      if (isBlockedBetween(user.id, t.id)) return refuse('You cannot invite this user');
      if (Array.isArray(channel.members) && channel.members.includes(t.id)) return refuse('Already in that channel');
      invite(channel, t, user);
      return refuse(`Invited ${t.username} to #${channel.name}`);
    });

    socket.on('create-private-room', (payload) => {
      const t = targetOf(payload, 'targetUserId');
      const name = str(isObj(payload) ? payload.name : '').trim();
      if (!t || t.id === user.id) return refuse('User not found');
      if (!name || [...name].length > ROOM_NAME_MAX || CONTROL.test(name)) return refuse('Room name must be 1-48 characters.');
      if (isBlockedBetween(user.id, t.id)) return refuse('You cannot invite this user');
      const code = `p${Date.now().toString(36)}${state.invitations.length}`;
      const channel = channels.add({ code, name, code_visibility: 'invite_only', is_private: 1, created_by: user.id, members: [user.id] });
      invite(channel, t, user);
      return undefined;
    });
  });

  // One store of filed reports: those about a user reach that user's My Connections, the
  // open count reaches the staff.
  function fileReport(fields) {
    const report = { id: state.nextReportId++, createdAt: new Date().toISOString(), status: 'open', resolutionNote: null, ...fields };
    state.reports.push(report);
    if (report.status === 'open') reportsCount.add(1);
    return report;
  }
  provide('reports', {
    file: fileReport,
    about: (userId) => state.reports.filter((r) => r.type === 'user' && r.targetUserId === userId),
    find: (id) => state.reports.find((r) => r.id === Number(id)) || null,
  });

  provide('blocklists', {
    isBlockedBetween,
    isIgnoring: (a, b) => setOf(state.ignored, a).has(b),
  });

  const idOf = (who) => users.get(who).id;
  expose('blockedBy', (who) => [...setOf(state.blocked, idOf(who))]);
  expose('ignoredBy', (who) => [...setOf(state.ignored, idOf(who))]);
  expose('isBlockedBetween', (a, b) => isBlockedBetween(idOf(a), idOf(b)));
  expose('reports', () => state.reports.map((r) => ({ ...r })));
  expose('invitations', () => state.invitations.map((i) => ({ ...i })));
}
