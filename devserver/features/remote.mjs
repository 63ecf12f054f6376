// Remote control between two members: the request (refused while `remote_control_enabled` is
// not "true", for oneself and for a target unknown or offline) sent to every socket of the
// target, the first answer from one of them honoured and the accepting socket remembered, the
// requester told of a missing answer after ttlMs; then the offer, answer, candidates and end
// relayed only between the requesting and the accepting socket. Anything else is dropped and
// logged with its payload. Controls set ttlMs, hold or delay the acknowledgement, drop a kind
// and end a session from the server.
import crypto from 'node:crypto';

const DEFAULT_TTL_MS = 30000;
const KINDS = ['remote-control-request', 'remote-control-response', 'remote-offer', 'remote-answer', 'remote-ice-candidate', 'remote-control-end'];
// The field each relayed kind must carry besides `sessionId`.
const CARRIES = { 'remote-offer': 'offer', 'remote-answer': 'answer', 'remote-ice-candidate': 'candidate' };

export function register({ io, state, users, log, expose, use }) {
  const settings = use('serverSettings');
  state.ttlMs = DEFAULT_TTL_MS;
  state.requests = new Map(); // requestId -> {fromId, fromSocketId, targetId, code, timer, settled}
  state.sessions = new Map(); // sessionId -> {controllerId, controllerSocketId, targetId, targetSocketId}
  state.held = new Map(); // user id -> {queue, delayMs}
  state.drops = new Map(); // kind -> times left

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const socketById = (id) => io.of('/').sockets.get(id) || null;
  const fromOf = (u) => ({ id: u.id, username: u.username });
  const reply = (ack, value) => {
    if (typeof ack === 'function') ack(value);
  };
  // A user id given as a number or as a text of digits, else null.
  const userIdOf = (v) => {
    if (typeof v === 'number' && Number.isSafeInteger(v)) return v;
    if (typeof v === 'string' && /^\d{1,15}$/.test(v)) return Number(v);
    return null;
  };
  const online = (id) => [...io.of('/').sockets.values()].some((s) => s.data.user.id === id);

  function dropped(event, socket, reason, payload) {
    log.add({ kind: 'remote-dropped', event, userId: socket ? socket.data.user.id : null, socketId: socket ? socket.id : null, reason, payload });
  }
  // Sends through the drop rule of its kind; every push is logged with its payload.
  function push(event, to, payload) {
    const left = state.drops.get(event);
    if (left !== undefined) {
      if (left <= 1) state.drops.delete(event);
      else state.drops.set(event, left - 1);
      return dropped(event, null, 'rule', payload);
    }
    if (to.socket) to.socket.emit(event, payload);
    else io.to(`user:${to.userId}`).emit(event, payload);
    return log.add({ kind: 'push', event, userId: to.userId, socketId: to.socket ? to.socket.id : null, payload });
  }

  function request(socket, payload, ack) {
    const user = socket.data.user;
    if (!socket.connected) return undefined;
    const targetId = isObject(payload) ? userIdOf(payload.targetUserId) : null;
    const code = isObject(payload) ? payload.code : undefined;
    const codeOk = code === undefined || code === null || typeof code === 'string' || (typeof code === 'number' && Number.isFinite(code));
    if (targetId === null || !codeOk) {
      dropped('remote-control-request', socket, 'malformed', payload);
      return reply(ack, { ok: false });
    }
    if (settings.get('remote_control_enabled') !== 'true') return reply(ack, { ok: false, error: 'Remote control is disabled on this server' });
    if (targetId === user.id) return reply(ack, { ok: false, error: 'You cannot control your own screen' });
    const target = users.resolve(targetId);
    if (!target || !online(target.id)) return reply(ack, { ok: false, error: 'That user is not online' });
    const requestId = crypto.randomUUID();
    const ttlMs = state.ttlMs;
    const req = { requestId, fromId: user.id, fromSocketId: socket.id, targetId: target.id, code: code === undefined || code === null ? null : String(code), settled: false };
    req.timer = setTimeout(() => {
      if (req.settled) return;
      req.settled = true;
      const back = socketById(req.fromSocketId);
      if (back) push('remote-control-response', { userId: user.id, socket: back }, { from: fromOf(target), timedOut: true });
    }, ttlMs);
    state.requests.set(requestId, req);
    reply(ack, { ok: true });
    push('remote-control-request', { userId: target.id }, { requestId, from: fromOf(user), ttlMs, code: req.code });
    return undefined;
  }

  function respond(socket, payload) {
    const user = socket.data.user;
    const req = isObject(payload) && typeof payload.requestId === 'string' ? state.requests.get(payload.requestId) : null;
    if (!req || typeof payload.accepted !== 'boolean') return dropped('remote-control-response', socket, req ? 'malformed' : 'unknown request', payload);
    if (user.id !== req.targetId) return dropped('remote-control-response', socket, 'not the target', payload);
    if (req.settled) return dropped('remote-control-response', socket, 'answered', payload);
    req.settled = true;
    clearTimeout(req.timer);
    const back = socketById(req.fromSocketId);
    const answer = { from: fromOf(user), accepted: payload.accepted, timedOut: false };
    if (payload.accepted) {
      answer.sessionId = crypto.randomUUID();
      state.sessions.set(answer.sessionId, { controllerId: req.fromId, controllerSocketId: req.fromSocketId, targetId: user.id, targetSocketId: socket.id });
    }
    if (back) push('remote-control-response', { userId: req.fromId, socket: back }, answer);
    return undefined;
  }

  // The offer from the controller's socket, the answer from the accepting one, candidates and
  // the end from either: each to the other socket of its session.
  function relay(event, socket, payload) {
    const session = isObject(payload) && typeof payload.sessionId === 'string' ? state.sessions.get(payload.sessionId) : null;
    if (!session) return dropped(event, socket, 'unknown session', payload);
    const field = CARRIES[event];
    const body = field ? payload[field] : undefined;
    if (field && !(isObject(body) || typeof body === 'string')) return dropped(event, socket, 'malformed', payload);
    const fromController = socket.id === session.controllerSocketId;
    const fromTarget = socket.id === session.targetSocketId;
    const allowed = event === 'remote-offer' ? fromController : event === 'remote-answer' ? fromTarget : fromController || fromTarget;
    if (!allowed) return dropped(event, socket, 'not in the session', payload);
    const other = fromController
      ? { userId: session.targetId, socket: socketById(session.targetSocketId) }
      : { userId: session.controllerId, socket: socketById(session.controllerSocketId) };
    const out = { sessionId: payload.sessionId };
    if (field) out[field] = body;
    if (event === 'remote-offer') out.from = fromOf(socket.data.user);
    if (event === 'remote-control-end') state.sessions.delete(payload.sessionId);
    if (other.socket) push(event, other, out);
    return undefined;
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.on('remote-control-request', (payload, ack) => {
      const hold = state.held.get(user.id);
      if (!hold) return request(socket, payload, ack);
      if (hold.delayMs > 0) setTimeout(() => request(socket, payload, ack), hold.delayMs);
      else hold.queue.push(() => request(socket, payload, ack));
      return undefined;
    });
    socket.on('remote-control-response', (payload) => respond(socket, payload));
    for (const event of ['remote-offer', 'remote-answer', 'remote-ice-candidate', 'remote-control-end']) {
      socket.on(event, (payload) => relay(event, socket, payload));
    }
  });

  const idOf = (who) => users.get(who).id;
  // The time to answer that later requests carry and wait; null restores 30 s.
  expose('setRemoteControlTtl', (ms) => {
    const n = Number(ms);
    state.ttlMs = ms === null || ms === undefined ? DEFAULT_TTL_MS : Number.isFinite(n) && n >= 0 ? n : DEFAULT_TTL_MS;
    return state.ttlMs;
  });
  // Requests from `who` wait until released, or are handled after delayMs when given.
  expose('holdRemoteControlRequests', (who, { delayMs = 0 } = {}) => {
    state.held.set(idOf(who), { queue: [], delayMs: Number(delayMs) || 0 });
  });
  expose('releaseRemoteControlRequests', (who) => {
    const hold = state.held.get(idOf(who));
    state.held.delete(idOf(who));
    for (const run of hold ? hold.queue : []) run();
    return hold ? hold.queue.length : 0;
  });
  expose('heldRemoteControlRequests', (who) => state.held.get(idOf(who))?.queue.length || 0);
  // The next `times` sends of `kind` by the server are dropped (logged); times 0 or null removes the rule.
  expose('dropRemoteControlKind', (kind, times = Infinity) => {
    if (!KINDS.includes(kind)) throw new Error(`no remote control kind ${kind}`);
    if (times === null || times === 0) state.drops.delete(kind);
    else state.drops.set(kind, Number(times) || Infinity);
  });
  expose('remoteControlSessions', () => [...state.sessions.entries()].map(([sessionId, s]) => ({ sessionId, ...s })));
  // The server ends the session: both sockets hear "remote-control-end".
  expose('endRemoteControlSession', (sessionId) => {
    const s = state.sessions.get(String(sessionId));
    if (!s) return false;
    state.sessions.delete(String(sessionId));
    for (const [userId, socketId] of [[s.controllerId, s.controllerSocketId], [s.targetId, s.targetSocketId]]) {
      const socket = socketById(socketId);
      if (socket) push('remote-control-end', { userId, socket }, { sessionId: String(sessionId) });
    }
    return true;
  });
}
