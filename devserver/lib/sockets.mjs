// Socket.IO on the chat origin: a valid token in the handshake, each user's sockets in the room
// user:<id>, every event and push logged; controls to push, drop and refuse transports.
import { Server as IoServer } from 'socket.io';

export function createSockets(httpServer, { origins, log, users }) {
  let refuseUntil = 0;
  const io = new IoServer(httpServer, {
    cors: { origin: (origin, cb) => cb(null, !origin || origins.has(origin)) },
    allowRequest: (req, cb) => {
      if (Date.now() < refuseUntil) cb('transports refused', false);
      else cb(null, true);
    },
  });
  // Each feature adds its own connection listener.
  io.of('/').setMaxListeners(50);
  io.use((socket, next) => {
    const a = socket.handshake.auth || {};
    const user = users.fromToken(a.token);
    log.add({ kind: 'handshake', userId: user ? user.id : null, sessionId: a.sessionId || null, ok: !!user });
    if (!user) {
      next(new Error(a.token ? 'Invalid token' : 'Authentication required'));
      return;
    }
    socket.data.user = user;
    socket.data.sessionId = a.sessionId || null;
    next();
  });
  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.join(`user:${user.id}`);
    log.add({ kind: 'connect', userId: user.id, socketId: socket.id });
    socket.onAny((event, ...args) => {
      const payload = args.length && typeof args[args.length - 1] === 'function' ? args.slice(0, -1) : args;
      log.add({ kind: 'event', event, userId: user.id, socketId: socket.id, payload: payload.length <= 1 ? payload[0] : payload });
    });
    socket.on('disconnect', (reason) => log.add({ kind: 'disconnect', userId: user.id, socketId: socket.id, reason }));
  });

  const all = () => [...io.of('/').sockets.values()];
  const socketsOf = (who) => {
    const id = users.idOf(who);
    return all().filter((s) => s.data.user.id === id);
  };
  const payloadOf = (args) => (args.length <= 1 ? args[0] : args);

  // Pushes an event to every socket of a user.
  function emitToUser(who, event, ...args) {
    const u = users.get(who);
    io.to(`user:${u.id}`).emit(event, ...args);
    log.add({ kind: 'push', event, userId: u.id, payload: payloadOf(args) });
  }

  return {
    io,
    socketsOf,
    emitToUser,
    stopRefusing() {
      refuseUntil = 0;
    },
    close: () => new Promise((r) => io.close(() => r())),
    controls: {
      emitToUser,
      emitToAll(event, ...args) {
        io.emit(event, ...args);
        log.add({ kind: 'push', event, userId: null, payload: payloadOf(args) });
      },
      // Refuses new transports for ms milliseconds; dropExisting also closes live connections.
      refuseTransports(ms, { dropExisting = false } = {}) {
        refuseUntil = Date.now() + Number(ms || 0);
        if (dropExisting) for (const s of all()) s.conn.close();
      },
      // Closes the transports of a user's sockets (all sockets without `who`): the client
      // sees a lost connection and reconnects.
      dropConnections(who) {
        for (const s of who === undefined ? all() : socketsOf(who)) s.conn.close();
      },
    },
  };
}
