// Direct calls between the two members of a DM: the invite that rings the partner (or is
// refused with a text: not a member, a blocked pair, a friends-only partner not befriended,
// calls off by the server's camera or voice switch for non-administrators, a partner whose
// calls are off, who then hears "dm-call-auto-declined"), the signals relayed within the DM
// with the sender's identity set by the server (to one socket of the partner when addressed,
// plus a `fromSelf` copy to the sender's other sockets), and "dm-call-gone" when a socket that
// took part goes away. Controls hold or script invite answers, drop or delay signals by kind
// and push "dm-call-gone". The ICE list is room voice's route.
const KINDS = new Set(['query', 'ring', 'accept', 'decline', 'busy', 'cancel', 'hangup', 'offer', 'answer', 'restart', 'ice', 'media', 'rebind']);
// Fields a kind may carry, each with its type; a field of another type makes the signal malformed.
const FIELDS = { sdp: 'string', candidate: 'string', mic: 'boolean', cam: 'boolean', reason: 'string' };
const NEEDED = { offer: 'sdp', answer: 'sdp', ice: 'candidate' };

export function register({ io, state, users, log, expose, use }) {
  const channels = use('channels');
  const friendships = use('friendships');
  const settings = use('serverSettings');
  state.took = new Map(); // socket id -> Set of DM codes it invited or signalled in
  state.invites = { held: new Map(), scripted: new Map() }; // user id -> {queue, delayMs} | answer
  state.rules = new Map(); // signal kind -> {rule: 'drop' | delay ms, from: user id | null, times}

  const codeOf = (p) => (p && typeof p === 'object' && (typeof p.code === 'string' || typeof p.code === 'number') ? String(p.code) : null);
  const partnerOf = (channel, id) => channel.members.find((m) => m !== id);
  const nameOf = (u) => u.displayName || u.username;
  const socketById = (id) => io.of('/').sockets.get(id) || null;
  const reply = (ack, value) => {
    if (typeof ack === 'function') ack(value);
  };
  const callsOff = () => settings.get('camera_global_enabled') === 'false' || settings.get('voice_global_enabled') === 'false';

  // The DM of a payload's code when the user is one of its two members, else null.
  function dmOf(user, payload) {
    const code = codeOf(payload);
    const channel = code === null ? null : channels.get(code);
    return channel && channel.is_dm && Array.isArray(channel.members) && channel.members.includes(user.id) ? channel : null;
  }
  function tookPart(socket, code) {
    if (!state.took.has(socket.id)) state.took.set(socket.id, new Set());
    state.took.get(socket.id).add(code);
  }
  // What the server adds to every relayed signal: who sent it, from which socket.
  const fromFields = (channel, user, socket) => ({
    channelCode: channel.code, fromUserId: user.id, fromSocketId: socket.id, fromUsername: nameOf(user), fromAvatar: user.avatar || null,
  });

  // A signal's own fields, or null when it is malformed.
  function readSignal(payload) {
    if (!KINDS.has(payload.kind)) return null;
    const { callId, toSocketId } = payload;
    if (!(typeof callId === 'string' && callId) && !(payload.kind === 'query' && (callId === null || callId === undefined))) return null;
    if (toSocketId !== undefined && toSocketId !== null && typeof toSocketId !== 'string') return null;
    const out = { kind: payload.kind, callId: typeof callId === 'string' ? callId : null, toSocketId: toSocketId || null };
    for (const [field, type] of Object.entries(FIELDS)) {
      if (payload[field] === undefined) continue;
      if (typeof payload[field] !== type) return null;
      out[field] = payload[field];
    }
    const needed = NEEDED[payload.kind];
    return needed && out[needed] === undefined ? null : out;
  }

  // A relayed signal (the server's ring included) goes through the rules of its kind.
  function pass(kind, fromUserId, send) {
    const r = state.rules.get(kind);
    if (!r || (r.from !== null && r.from !== fromUserId)) return send();
    if (--r.times <= 0) state.rules.delete(kind);
    if (r.rule === 'drop') {
      log.add({ kind: 'dm-call-signal-dropped', signal: kind, userId: fromUserId });
      return undefined;
    }
    return setTimeout(send, Number(r.rule) || 0);
  }

  // Why the user may not call the partner of this DM, or null; a partner whose calls are off
  // hears of the attempt.
  function refusal(user, channel) {
    const other = users.resolve(partnerOf(channel, user.id));
    if (!other) return 'Conversation not found';
    if (friendships.isBlocked(user.id, other.id)) return 'You cannot call this user';
    if (!user.isAdmin && callsOff()) return 'Video calls are disabled by an administrator';
    // As the client's lock: administrators too, and only an accepted friendship opens it.
    if (other.dmFriendsOnly && !friendships.areFriends(user.id, other.id)) return `${nameOf(other)} only accepts video calls from friends`;
    if (other.dmCallsOff) {
      io.to(`user:${other.id}`).emit('dm-call-auto-declined', { channelCode: channel.code, fromUsername: nameOf(user) });
      log.add({ kind: 'push', event: 'dm-call-auto-declined', userId: other.id });
      return `${nameOf(other)} is not taking video calls`;
    }
    return null;
  }

  function invite(socket, payload, ack) {
    const user = socket.data.user;
    if (!socket.connected) return undefined;
    if (state.invites.scripted.has(user.id)) {
      const value = state.invites.scripted.get(user.id);
      state.invites.scripted.delete(user.id);
      return reply(ack, value);
    }
    const channel = dmOf(user, payload);
    if (!channel) return reply(ack, { ok: false, error: 'Conversation not found' });
    const callId = payload.callId;
    if (typeof callId !== 'string' || !callId) return reply(ack, { ok: false, error: 'Call failed' });
    const why = refusal(user, channel);
    if (why) return reply(ack, { ok: false, error: why });
    tookPart(socket, channel.code);
    reply(ack, { ok: true });
    const ring = { ...fromFields(channel, user, socket), kind: 'ring', callId, fromSelf: false, toSocketId: null };
    const partner = partnerOf(channel, user.id);
    pass('ring', user.id, () => io.to(`user:${partner}`).emit('dm-call-signal', ring));
    return undefined;
  }

  function relay(socket, payload) {
    const user = socket.data.user;
    const channel = dmOf(user, payload);
    const signal = channel && readSignal(payload);
    if (!signal) return log.add({ kind: 'dm-call-signal-dropped', signal: payload && payload.kind, userId: user.id, reason: 'malformed' });
    const partner = partnerOf(channel, user.id);
    const to = signal.toSocketId ? socketById(signal.toSocketId) : null;
    if (signal.toSocketId && (!to || to.data.user.id !== partner)) {
      return log.add({ kind: 'dm-call-signal-dropped', signal: signal.kind, userId: user.id, reason: 'addressee' });
    }
    tookPart(socket, channel.code);
    const body = { ...signal, ...fromFields(channel, user, socket), fromSelf: false };
    return pass(signal.kind, user.id, () => {
      if (to) to.emit('dm-call-signal', body);
      else io.to(`user:${partner}`).emit('dm-call-signal', body);
      // The copy names no addressee: the partner's socket id would make the own sockets drop it.
      socket.to(`user:${user.id}`).emit('dm-call-signal', { ...body, fromSelf: true, toSocketId: null });
    });
  }

  function gone(channelCode, toUserId, fromSocketId) {
    io.to(`user:${toUserId}`).emit('dm-call-gone', { channelCode, fromSocketId });
    log.add({ kind: 'push', event: 'dm-call-gone', userId: toUserId, payload: { channelCode, fromSocketId } });
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.on('dm-call-invite', (payload, ack) => {
      const hold = state.invites.held.get(user.id);
      if (!hold) return invite(socket, payload, ack);
      if (hold.delayMs > 0) setTimeout(() => invite(socket, payload, ack), hold.delayMs);
      else hold.queue.push(() => invite(socket, payload, ack));
      return undefined;
    });
    socket.on('dm-call-signal', (payload) => relay(socket, payload));
    socket.on('disconnect', () => {
      const codes = state.took.get(socket.id);
      state.took.delete(socket.id);
      for (const code of codes || []) {
        const channel = channels.get(code);
        if (channel && Array.isArray(channel.members)) gone(code, partnerOf(channel, user.id), socket.id);
      }
    });
  });

  const idOf = (who) => users.get(who).id;
  // Invites from `who` wait until released, or are handled after delayMs when given.
  expose('holdCallInvites', (who, { delayMs = 0 } = {}) => {
    state.invites.held.set(idOf(who), { queue: [], delayMs: Number(delayMs) || 0 });
  });
  expose('releaseCallInvites', (who) => {
    const hold = state.invites.held.get(idOf(who));
    state.invites.held.delete(idOf(who));
    for (const run of hold ? hold.queue : []) run();
    return hold ? hold.queue.length : 0;
  });
  expose('heldCallInvites', (who) => state.invites.held.get(idOf(who))?.queue.length || 0);
  // The next invite from `who` is answered with `value` as it is (null: an empty answer), and rings nobody.
  expose('answerNextCallInvite', (who, value = null) => {
    state.invites.scripted.set(idOf(who), value);
  });
  // rule: 'drop' or a delay in ms for the signals of `kind` (from one user when `from` is
  // given) for the next `times` of them; null removes the rule.
  expose('setCallSignalRule', (kind, rule, { from = null, times = Infinity } = {}) => {
    if (!KINDS.has(kind)) throw new Error(`no signal kind ${kind}`);
    if (rule === null) state.rules.delete(kind);
    else state.rules.set(kind, { rule, from: from === null ? null : idOf(from), times: Number(times) || Infinity });
  });
  expose('pushCallGone', (who, channelCode, fromSocketId) => gone(String(channelCode), idOf(who), String(fromSocketId)));
  // The user's own switch, as "update-user-privacy-setting" sets it.
  expose('setDmCallsOff', (who, on = true) => {
    users.get(who).dmCallsOff = !!on;
  });
}
