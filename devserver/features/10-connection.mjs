// What the client's connection calls: the channel list (Socket.IO and REST), the liveness ping,
// and controls for tests: refused access, revoked tokens, server-side disconnects, unanswered
// pings and scripted acknowledgements.
export function register({ app, io, state, control, controlRoute, auth }) {
  if (!state.channels) state.channels = new Map(); // code -> Channel
  const restricted = new Set(); // user ids refused with ACCESS_RESTRICTED
  const silentPings = new Set(); // user ids whose pings get no answer
  const scriptedAcks = new Map(); // event -> {delayMs, value, times}

  function visibleChannels(user) {
    return [...state.channels.values()].filter((c) => {
      if (!c.is_dm) return true;
      return Array.isArray(c.members) && c.members.includes(user.id);
    }).map(({ members, ...rest }) => {
      void members;
      return { ...rest };
    });
  }

  io.use((socket, next) => {
    const user = socket.data.user;
    if (user && restricted.has(user.id)) {
      next(new Error('ACCESS_RESTRICTED'));
      return;
    }
    next();
  });

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.on('get-channels', () => socket.emit('channels-list', visibleChannels(user)));
    socket.on('ping-check', (...args) => {
      const ack = args[args.length - 1];
      if (typeof ack === 'function' && !silentPings.has(user.id)) ack({ ok: true });
    });
    socket.onAny((event, ...args) => {
      const ack = args[args.length - 1];
      const script = scriptedAcks.get(event);
      if (!script || typeof ack !== 'function' || script.times <= 0) return;
      script.times -= 1;
      setTimeout(() => ack(script.value), script.delayMs);
    });
  });

  app.get('/api/channels', auth.requireUser, (req, res) => {
    res.json(visibleChannels(req.user));
  });

  Object.assign(control, {
    addChannel(fields = {}) {
      const code = String(fields.code || `room${state.channels.size + 1}`);
      const channel = { id: state.channels.size + 1, name: code, is_dm: false, voice_enabled: 1, ...fields, code };
      state.channels.set(code, channel);
      return channel;
    },
    restrictAccess(userId, on = true) {
      if (on) restricted.add(Number(userId));
      else restricted.delete(Number(userId));
    },
    revokeTokens(userId) {
      auth.revokeTokens(Number(userId));
    },
    // Ends the user's connections from the server side ("io server disconnect").
    disconnectUser(userId) {
      for (const s of control.socketsOf(Number(userId))) s.disconnect(true);
    },
    silencePings(userId, on = true) {
      if (on) silentPings.add(Number(userId));
      else silentPings.delete(Number(userId));
    },
    // The next `times` acknowledged requests of `event` are answered with value after delayMs.
    scriptAck(event, { delayMs = 0, value = { success: true }, times = 1 } = {}) {
      scriptedAcks.set(String(event), { delayMs: Number(delayMs) || 0, value, times: Number(times) || 1 });
    },
  });

  controlRoute('addChannel', (f) => control.addChannel(f));
  controlRoute('restrictAccess', (id, on) => control.restrictAccess(id, on));
  controlRoute('revokeTokens', (id) => control.revokeTokens(id));
  controlRoute('disconnectUser', (id) => control.disconnectUser(id));
  controlRoute('silencePings', (id, on) => control.silencePings(id, on));
  controlRoute('scriptAck', (event, o) => control.scriptAck(event, o));
}
