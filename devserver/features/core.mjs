// What the page boot, the sign-in card's server check and the client's connection call: the
// server version, the channel list (Socket.IO and REST), the server's settings map (pushed on
// connect and on request), the liveness ping, and controls for tests: the version, a setting,
// refused access, revoked tokens, server-side disconnects, unanswered pings and scripted
// acknowledgements.

// The server's settings as the client reads them: flat keys, text values.
export const DEFAULT_SERVER_SETTINGS = Object.freeze({
  server_name: 'BramLYNE',
  dark_theme_enabled: 'true',
  services_enabled: 'true',
  voice_global_enabled: 'true',
  camera_global_enabled: 'true',
  dm_auto_popup: 'true',
  max_upload_mb: '25',
});
export function register({ app, io, state, users, sockets, log, options, expose, provide }) {
  state.serverVersion = options.serverVersion || '1.0.0';
  state.channels = new Map(); // code -> channel
  state.restricted = new Set(); // user ids refused with ACCESS_RESTRICTED
  state.silentPings = new Set(); // user ids whose pings get no answer
  state.scriptedAcks = new Map(); // event -> {delayMs, value, times}
  state.serverSettings = { ...DEFAULT_SERVER_SETTINGS, ...(options.serverSettings || {}) };

  app.get('/api/version', (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    res.json({ version: state.serverVersion });
  });

  // A feature holding per-user room fields (membership) may give each listed room its view.
  let roomView = (user, channel) => channel;
  const asRecord = (c) => (c && typeof c === 'object' ? c : null);
  // Other features add what a channel shows one viewer (a DM's partner) through addView.
  const views = [];
  function visibleChannels(user) {
    return [...state.channels.values()].filter((c) => {
      if (!c.is_dm) return true;
      return Array.isArray(c.members) && c.members.includes(user.id);
    }).map((c) => {
      const { members, ...rest } = c;
      void members;
      const shown = views.reduce((acc, view) => ({ ...acc, ...view(c, user) }), { ...rest });
      return asRecord(roomView(user, shown));
    }).filter(Boolean);
  }

  io.use((socket, next) => {
    const user = socket.data.user;
    if (user && state.restricted.has(user.id)) {
      next(new Error('ACCESS_RESTRICTED'));
      return;
    }
    next();
  });

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const sendSettings = () => socket.emit('server-settings', { ...state.serverSettings });
    sendSettings();
    socket.on('get-server-settings', sendSettings);
    socket.on('get-channels', () => socket.emit('channels-list', visibleChannels(user)));
    socket.on('ping-check', (...args) => {
      const ack = args[args.length - 1];
      if (typeof ack === 'function' && !state.silentPings.has(user.id)) ack({ ok: true });
    });
    socket.onAny((event, ...args) => {
      const ack = args[args.length - 1];
      const script = state.scriptedAcks.get(event);
      if (!script || typeof ack !== 'function' || script.times <= 0) return;
      script.times -= 1;
      setTimeout(() => {
        ack(script.value);
        log.add({ kind: 'ack', event, userId: user.id, socketId: socket.id });
      }, script.delayMs);
    });
  });

  // The channel records for other features (messages need to know who is in a channel).
  function addChannel(fields = {}) {
    const code = String(fields.code || `room${state.channels.size + 1}`);
    const channel = { id: state.channels.size + 1, name: code, is_dm: false, voice_enabled: 1, ...fields, code };
    state.channels.set(code, channel);
    return channel;
  }
  provide('channels', {
    get: (code) => state.channels.get(String(code)) || null,
    byId: (id) => [...state.channels.values()].find((c) => String(c.id) === String(id)) || null,
    // The room (not a DM) a payload names by its `channelId`, or null.
    roomOfPayload: (payload) => {
      const id = payload && typeof payload === 'object' ? payload.channelId : undefined;
      const channel = id === undefined || id === null ? null : [...state.channels.values()].find((c) => String(c.id) === String(id));
      return channel && !channel.is_dm ? channel : null;
    },
    all: () => [...state.channels.values()],
    add: addChannel,
    put: (channel) => state.channels.set(String(channel.code), channel),
    remove: (code) => state.channels.delete(String(code)),
    nextId: () => Math.max(0, ...[...state.channels.values()].map((c) => Number(c.id) || 0)) + 1,
    listFor: (user) => visibleChannels(user),
    setRoomView: (fn) => {
      roomView = fn;
    },
    addView: (fn) => views.push(fn),
  });
  // set stores a text value and tells every connection, as the server's save does.
  const setSetting = (key, value) => {
    const k = String(key);
    const v = String(value);
    state.serverSettings[k] = v;
    sockets.controls.emitToAll('server-setting-changed', { key: k, value: v });
  };
  provide('serverSettings', { get: (key) => state.serverSettings[String(key)], set: setSetting, all: () => ({ ...state.serverSettings }) });

  app.get('/api/channels', users.requireUser, (req, res) => {
    res.json(visibleChannels(req.user));
  });

  const toggle = (set, who, on) => {
    const id = users.idOf(who);
    if (on) set.add(id);
    else set.delete(id);
  };

  expose('setServerVersion', (v) => {
    state.serverVersion = String(v);
  });
  expose('addChannel', addChannel);
  // Changes one setting and tells every connection, as an administrator's save does.
  expose('setServerSetting', (key, value) => {
    setSetting(key, value);
    return { ...state.serverSettings };
  });
  expose('serverSettingsNow', () => ({ ...state.serverSettings }));
  expose('restrictAccess', (who, on = true) => toggle(state.restricted, who, on));
  expose('revokeTokens', (who) => users.revokeTokens(who));
  // Ends the user's connections from the server side ("io server disconnect").
  expose('disconnectUser', (who) => {
    for (const s of sockets.socketsOf(who)) s.disconnect(true);
  });
  expose('silencePings', (who, on = true) => toggle(state.silentPings, who, on));
  // The next `times` acknowledged requests of `event` are answered with value after delayMs.
  expose('scriptAck', (event, { delayMs = 0, value = { success: true }, times = 1 } = {}) => {
    state.scriptedAcks.set(String(event), { delayMs: Number(delayMs) || 0, value, times: Number(times) || 1 });
  });
}
