// Room voice of the chat server: per room the roster (each member's voice socket is the one
// that sent "voice-join"), the floor with its rights and locks, raised hands, jump arming,
// webcams and screen shares; the signalling relayed to the target's voice socket with `from`
// taken from the sender's socket; the stream windows' handshake between members' sockets by
// socket id, the sender's id set by the server, only within a pair that a request made; who
// watches each webcam and screen, told to the sharer; the ICE server list over REST. Every
// room-scoped event carries both `code` and `channelCode`. Controls drop a voice socket, lock
// the floor, withhold answers, script the ICE list's answer and push events, refuse stream
// requests, drop a viewer's pairs and push viewer lists.
const SEAT_GRACE_MS = 5000;
const DEFAULT_ICE = [{ urls: 'stun:127.0.0.1:3478' }];

export function register({ app, io, state, users, log, expose, provide, use }) {
  const rooms = use('rooms');
  const settings = use('serverSettings');
  const turnRelay = use('turnRelay');
  state.rooms = new Map(); // code -> voice record
  state.iceServers = DEFAULT_ICE.map((e) => ({ ...e }));
  // rule: null | 'fail' | 'empty' | 'malformed' | delay ms; a list never answered is the route
  // faults' 'hang' (failRoute), which the server ends when it closes.
  state.iceAnswer = { rule: null, times: Infinity };
  state.withheld = { answers: 0 }; // voice answers to drop
  state.refusedStreamRequests = 0; // stream-window requests to answer "unavailable"
  let stamp = 0;

  const codeOf = (p) => {
    if (!p || typeof p !== 'object') return null;
    const v = p.code ?? p.channelCode;
    return typeof v === 'string' || typeof v === 'number' ? String(v) : null;
  };
  const idOf = (v) => (v !== null && v !== '' && Number.isFinite(Number(v)) ? Number(v) : null);
  // The stream windows name their members by number only.
  const numberOf = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  const voiceOn = (room) => room.voice_enabled !== 0 && room.voice_enabled !== '0' && settings.get('voice_global_enabled') !== 'false';

  function voiceOf(code) {
    if (!state.rooms.has(code)) {
      state.rooms.set(code, {
        code, seats: new Map(), micOwnerId: null, hands: [], jumps: [], locked: false, cams: new Set(), screens: new Map(), timestamp: 0,
        // Stream windows: each pair {viewer: socket id, sharerId, kind} a request made; who
        // watches each stream, by kind and sharer: socket id -> user id.
        pairs: [], watchers: { cam: new Map(), screen: new Map() },
      });
    }
    return state.rooms.get(code);
  }
  const scoped = (code, payload = {}) => ({ ...payload, code, channelCode: code });
  const participant = (u) => ({
    id: u.id, username: u.username, display_name: u.displayName, subColor: u.subColor || null, role: u.role || null,
    patronSpent: Number(u.patronSpent) || 0, patronReceived: Number(u.patronReceived) || 0, patronRankDeduction: Number(u.patronRankDeduction) || 0,
  });
  const socketById = (id) => io.of('/').sockets.get(id) || null;
  const seatSocket = (v, userId) => {
    const seat = v.seats.get(userId);
    return seat ? socketById(seat.socketId) : null;
  };
  const toSeat = (v, userId, event, payload) => {
    const s = seatSocket(v, userId);
    if (s) s.emit(event, payload);
  };
  const toVoice = (v, event, payload, except = null) => {
    for (const id of v.seats.keys()) if (id !== except) toSeat(v, id, event, payload);
  };
  // Everyone with the room open, and everyone in its voice.
  const toRoom = (v, event, payload) => {
    for (const id of new Set([...rooms.onlineIds(v.code), ...v.seats.keys()])) io.to(`user:${id}`).emit(event, payload);
  };
  const queueOf = (v) => v.hands.map((h) => ({ userId: h.userId, username: h.username, raisedAt: h.raisedAt }));
  const usersUpdate = (v) => scoped(v.code, {
    users: [...v.seats.values()].map((s) => participant(users.get(s.userId))), micOwnerId: v.micOwnerId,
    raisedHandQueue: queueOf(v), timestamp: v.timestamp,
  });
  const handsChanged = (v) => {
    v.timestamp = ++stamp;
    toRoom(v, 'raised-hands-update', scoped(v.code, { timestamp: v.timestamp, queue: queueOf(v) }));
  };
  const dropHand = (v, userId) => {
    const before = v.hands.length;
    v.hands = v.hands.filter((h) => h.userId !== userId);
    if (v.hands.length === before) return false;
    toVoice(v, 'hand-lowered', scoped(v.code, { userId }));
    return true;
  };
  const jumpsChanged = (v) => toVoice(v, 'jump-state-updated', scoped(v.code, { jumpUsers: [...v.jumps] }));

  function giveFloor(v, userId) {
    v.micOwnerId = userId;
    if (userId !== null) {
      if (dropHand(v, userId)) handsChanged(v);
      if (v.jumps.includes(userId)) {
        v.jumps = v.jumps.filter((j) => j !== userId);
        jumpsChanged(v);
      }
      toVoice(v, 'mic-owner-changed', scoped(v.code, { newOwner: userId }));
    } else {
      toVoice(v, 'mic-ownership-released', scoped(v.code));
    }
    toRoom(v, 'mic-owner-update', scoped(v.code, { micOwnerId: userId }));
    toRoom(v, 'voice-users-update', usersUpdate(v));
  }

  // The floor is free again: the first armed member still in voice takes it.
  function releaseFloor(v) {
    const next = v.locked ? undefined : v.jumps.find((id) => v.seats.has(id));
    giveFloor(v, next === undefined ? null : next);
  }

  function leaveSeat(v, userId, { keepHand = false } = {}) {
    const seat = v.seats.get(userId);
    if (!seat) return;
    clearTimeout(seat.lost);
    endStreams(v, userId, null);
    v.seats.delete(userId);
    toVoice(v, 'voice-user-left', scoped(v.code, { user: { id: userId } }));
    if (v.cams.delete(userId)) toRoom(v, 'webcam-stopped', scoped(v.code, { userId }));
    if (v.screens.delete(userId)) toRoom(v, 'screen-share-stopped', scoped(v.code, { userId }));
    if (v.jumps.includes(userId)) {
      v.jumps = v.jumps.filter((j) => j !== userId);
      jumpsChanged(v);
    }
    if (!keepHand && dropHand(v, userId)) handsChanged(v);
    if (v.micOwnerId === userId) releaseFloor(v);
    else toRoom(v, 'voice-users-update', usersUpdate(v));
  }

  // --- stream windows: pairs and viewer lists ---

  // The viewers of one stream, each user once, in the order they came.
  const viewerList = (v, kind, sharerId) => {
    const sockets = v.watchers[kind].get(sharerId);
    const ids = [...new Set(sockets ? sockets.values() : [])];
    return ids.map((id) => ({ id, username: users.get(id).username }));
  };
  const tellViewers = (v, kind, sharerId) => {
    const payload = kind === 'cam'
      ? scoped(v.code, { cameraUserId: sharerId, viewers: viewerList(v, kind, sharerId) })
      : scoped(v.code, { streams: [{ sharerId, viewers: viewerList(v, kind, sharerId) }] });
    io.to(`user:${sharerId}`).emit(kind === 'cam' ? 'webcam-viewers-update' : 'stream-viewers-update', payload);
  };
  const setWatching = (v, kind, sharerId, socketId, userId) => {
    const lists = v.watchers[kind];
    if (!lists.has(sharerId)) lists.set(sharerId, new Map());
    const sockets = lists.get(sharerId);
    if (userId === null ? !sockets.delete(socketId) : sockets.get(socketId) === userId) return;
    if (userId !== null) sockets.set(socketId, userId);
    tellViewers(v, kind, sharerId);
  };
  // Ends the pairs with one viewer socket (with one sharer only, when given), telling the viewer
  // that the stream is closed.
  const endPairs = (v, keep) => {
    const ended = v.pairs.filter((p) => !keep(p));
    v.pairs = v.pairs.filter(keep);
    return ended;
  };
  const closeForViewers = (v, ended, sharerSocketId) => {
    for (const p of ended) {
      const to = socketById(p.viewer);
      const from = sharerSocketId ?? (v.seats.get(p.sharerId) || {}).socketId;
      if (to && from) to.emit('stream-window-closed', scoped(v.code, { fromSocketId: from }));
    }
  };
  // A stream stopped (kind null: every stream of the sharer): its pairs end, its viewers are told
  // and its lists are emptied.
  function endStreams(v, sharerId, kind) {
    const seat = v.seats.get(sharerId);
    const ended = endPairs(v, (p) => p.sharerId !== sharerId || (kind !== null && p.kind !== kind));
    closeForViewers(v, ended, seat ? seat.socketId : null);
    for (const k of kind === null ? ['cam', 'screen'] : [kind]) v.watchers[k].delete(sharerId);
  }
  // Whether a relayed stream-window event may go from one socket to the other: one is a
  // viewer's socket and the other the voice socket of the sharer it asked.
  const paired = (v, a, b) => v.pairs.some((p) => {
    const seat = v.seats.get(p.sharerId);
    const sharerSocket = seat ? seat.socketId : null;
    return (p.viewer === a.id && sharerSocket === b.id) || (p.viewer === b.id && sharerSocket === a.id);
  });
  const addPair = (v, viewer, sharerId, kind) => {
    if (!v.pairs.some((p) => p.viewer === viewer && p.sharerId === sharerId && p.kind === kind)) v.pairs.push({ viewer, sharerId, kind });
  };
  function forgetViewerSocket(socketId) {
    for (const v of state.rooms.values()) {
      endPairs(v, (p) => p.viewer !== socketId);
      for (const kind of ['cam', 'screen']) {
        for (const [sharerId, sockets] of v.watchers[kind]) if (sockets.has(socketId)) setWatching(v, kind, sharerId, socketId, null);
      }
    }
  }

  // A request of a member in the room's voice: [record, room] or null.
  function inVoice(socket, payload) {
    const code = codeOf(payload);
    if (code === null) return null;
    const v = state.rooms.get(code);
    const seat = v && v.seats.get(socket.data.user.id);
    return seat && seat.socketId === socket.id ? [v, rooms.room(code)] : null;
  }
  const reply = (ack, value) => {
    if (typeof ack === 'function') ack(value);
  };

  io.on('connection', (socket) => {
    const user = socket.data.user;
    // A dropped voice socket's seat moves to a new connection of the same session.
    for (const v of state.rooms.values()) {
      const seat = v.seats.get(user.id);
      if (seat && seat.lost && seat.sessionId && seat.sessionId === socket.data.sessionId) {
        clearTimeout(seat.lost);
        seat.lost = null;
        seat.socketId = socket.id;
        log.add({ kind: 'voice-seat-kept', userId: user.id, code: v.code });
      }
    }

    socket.on('voice-join', (payload) => {
      const code = codeOf(payload);
      const room = rooms.room(code);
      if (!room || !rooms.admits(room, user.id) || !voiceOn(room)) return;
      const v = voiceOf(room.code);
      const old = v.seats.get(user.id);
      if (old) clearTimeout(old.lost);
      const others = [...v.seats.values()].filter((s) => s.userId !== user.id);
      v.seats.set(user.id, { userId: user.id, socketId: socket.id, sessionId: socket.data.sessionId, lost: null });
      socket.emit('voice-existing-users', scoped(v.code, {
        voiceBitrate: Number(room.voice_bitrate) || 0, micOwnerId: v.micOwnerId, users: others.map((s) => participant(users.get(s.userId))),
      }));
      socket.emit('active-webcam-users', scoped(v.code, { users: [...v.cams].filter((id) => id !== user.id).map((id) => ({ id })) }));
      socket.emit('active-screen-sharers', scoped(v.code, {
        sharers: [...v.screens].filter(([id]) => id !== user.id).map(([id, username]) => ({ id, username })),
      }));
      if (!old) toVoice(v, 'voice-user-joined', scoped(v.code, { user: participant(user) }), user.id);
      toRoom(v, 'voice-users-update', usersUpdate(v));
    });

    socket.on('voice-leave', (payload) => {
      const hit = inVoice(socket, payload);
      if (hit) leaveSeat(hit[0], user.id, { keepHand: !!(payload && payload.keepHand) });
    });

    for (const [event, field] of [['voice-offer', 'offer'], ['voice-answer', 'answer'], ['voice-ice-candidate', 'candidate']]) {
      socket.on(event, (payload) => {
        const hit = inVoice(socket, payload);
        const target = idOf(payload && payload.targetUserId);
        if (!hit || target === null || !hit[0].seats.has(target) || payload[field] === undefined) return;
        if (event === 'voice-answer' && state.withheld.answers > 0) {
          state.withheld.answers--;
          log.add({ kind: 'withheld', event, userId: user.id });
          return;
        }
        toSeat(hit[0], target, event, scoped(hit[0].code, { from: { id: user.id, username: user.username }, [field]: payload[field] }));
      });
    }

    socket.on('voice-peer-ready', (payload) => {
      const hit = inVoice(socket, payload);
      if (!hit) return;
      const [v] = hit;
      const target = idOf(payload.targetUserId);
      if (target !== null && target === v.micOwnerId && v.seats.has(target)) {
        toSeat(v, target, 'renegotiate-audio', scoped(v.code, { targetUserId: user.id }));
      }
      for (const id of v.cams) if (id !== user.id) toSeat(v, id, 'renegotiate-webcam', scoped(v.code, { targetUserId: user.id }));
      for (const id of v.screens.keys()) if (id !== user.id) toSeat(v, id, 'renegotiate-screen', scoped(v.code, { targetUserId: user.id }));
    });

    socket.on('request-voice-users', (payload) => {
      const room = rooms.room(codeOf(payload));
      if (room && rooms.admits(room, user.id)) socket.emit('voice-users-update', usersUpdate(voiceOf(room.code)));
    });

    socket.on('mic-claim-ownership', (payload, ack) => {
      const hit = inVoice(socket, payload);
      if (!hit || rooms.restricted(hit[1], user.id, 'voice') || hit[0].locked) return reply(ack, { ok: false });
      const [v] = hit;
      if (v.micOwnerId !== null && v.micOwnerId !== user.id) {
        socket.emit('error-msg', 'Mic is already in use');
        return undefined;
      }
      reply(ack, { ok: true });
      if (v.micOwnerId !== user.id) giveFloor(v, user.id);
      return undefined;
    });

    socket.on('mic-release-ownership', (payload) => {
      const hit = inVoice(socket, payload);
      if (hit && hit[0].micOwnerId === user.id) releaseFloor(hit[0]);
    });

    socket.on('raise-hand', (payload, ack) => {
      const hit = inVoice(socket, payload);
      if (!hit || hit[0].micOwnerId === user.id || rooms.restricted(hit[1], user.id, 'voice')) return reply(ack, { ok: false });
      const [v] = hit;
      if (!v.hands.some((h) => h.userId === user.id)) {
        v.hands.push({ userId: user.id, username: user.username, raisedAt: Date.now() });
        toVoice(v, 'hand-raised', scoped(v.code, { userId: user.id }));
        handsChanged(v);
      }
      return reply(ack, { ok: true });
    });

    socket.on('lower-hand', (payload, ack) => {
      const hit = inVoice(socket, payload);
      if (!hit) return reply(ack, { ok: false });
      if (dropHand(hit[0], user.id)) handsChanged(hit[0]);
      return reply(ack, { ok: true });
    });

    socket.on('jump_activate', (payload, ack) => {
      const hit = inVoice(socket, payload);
      if (!hit) return reply(ack, { ok: false, error: 'Not in voice' });
      const [v, room] = hit;
      if (v.micOwnerId === user.id) return reply(ack, { ok: false, error: 'You already have the mic' });
      if (rooms.restricted(room, user.id, 'voice')) return reply(ack, { ok: false, error: 'Your voice is disabled in this room' });
      if (!v.jumps.includes(user.id)) v.jumps.push(user.id);
      reply(ack, { ok: true });
      jumpsChanged(v);
      return undefined;
    });

    socket.on('jump_deactivate', (payload, ack) => {
      const hit = inVoice(socket, payload);
      if (!hit) return reply(ack, { ok: false, error: 'Not in voice' });
      hit[0].jumps = hit[0].jumps.filter((j) => j !== user.id);
      reply(ack, { ok: true });
      jumpsChanged(hit[0]);
      return undefined;
    });

    socket.on('jump_release_mic', (payload, ack) => {
      const hit = inVoice(socket, payload);
      if (!hit) return reply(ack, { ok: false, error: 'Not in voice' });
      if (hit[0].micOwnerId !== user.id) return reply(ack, { ok: false, error: 'You do not have the mic' });
      hit[0].jumps = hit[0].jumps.filter((j) => j !== user.id);
      reply(ack, { ok: true });
      releaseFloor(hit[0]);
      return undefined;
    });

    const stream = (event, on, set) => socket.on(event, (payload) => {
      const hit = inVoice(socket, payload);
      if (!hit) return;
      const [v, room] = hit;
      if (on && set === 'cams' && rooms.restricted(room, user.id, 'camera')) return;
      const had = set === 'cams' ? v.cams.has(user.id) : v.screens.has(user.id);
      if (on === had) return;
      if (!on) endStreams(v, user.id, set === 'cams' ? 'cam' : 'screen');
      if (set === 'cams') {
        if (on) v.cams.add(user.id);
        else v.cams.delete(user.id);
        toRoom(v, event, scoped(v.code, { userId: user.id }));
      } else {
        if (on) v.screens.set(user.id, user.username);
        else v.screens.delete(user.id);
        toRoom(v, event, scoped(v.code, { userId: user.id, username: user.username, ...(on ? { hasAudio: !!payload.hasAudio } : {}) }));
      }
    });
    stream('webcam-started', true, 'cams');
    stream('webcam-stopped', false, 'cams');
    stream('screen-share-started', true, 'screens');
    stream('screen-share-stopped', false, 'screens');

    // A stream window asks the sharer's voice socket for a webcam or screen that is on; the
    // two sockets are paired from then on.
    socket.on('stream-window-request', (payload) => {
      const room = rooms.room(codeOf(payload));
      const target = numberOf(payload && payload.targetUserId);
      if (!room || !rooms.admits(room, user.id) || target === null) return;
      const v = state.rooms.get(room.code);
      const kind = payload.kind;
      const on = !!v && ((kind === 'cam' && v.cams.has(target)) || (kind === 'screen' && v.screens.has(target)));
      let sharer = on ? seatSocket(v, target) : null;
      if (sharer && state.refusedStreamRequests > 0) {
        state.refusedStreamRequests--;
        sharer = null;
      }
      if (!sharer) {
        socket.emit('stream-window-unavailable', scoped(room.code));
        return;
      }
      addPair(v, socket.id, target, kind);
      sharer.emit('stream-window-request', scoped(room.code, { fromSocketId: socket.id, kind }));
    });
    for (const [event, field] of [['stream-window-offer', 'offer'], ['stream-window-answer', 'answer'], ['stream-window-ice', 'candidate'],
      ['stream-window-closed', null]]) {
      socket.on(event, (payload) => {
        const room = rooms.room(codeOf(payload));
        if (!room || !rooms.admits(room, user.id) || (field && payload[field] === undefined)) return;
        const v = state.rooms.get(room.code);
        const to = typeof payload.toSocketId === 'string' ? socketById(payload.toSocketId) : null;
        if (!v || !to || !rooms.admits(room, to.data.user.id) || !paired(v, socket, to)) return;
        if (event === 'stream-window-closed') endPairs(v, (p) => p.viewer !== to.id || p.sharerId !== user.id);
        to.emit(event, scoped(room.code, { fromSocketId: socket.id, ...(field ? { [field]: payload[field] } : {}) }));
      });
    }
    // Who watches a screen or a webcam that is on, told to the sharer's sockets.
    for (const [event, kind, field, watching] of [['stream-watch', 'screen', 'sharerId', true], ['stream-unwatch', 'screen', 'sharerId', false],
      ['webcam-view-start', 'cam', 'cameraUserId', true], ['webcam-view-stop', 'cam', 'cameraUserId', false]]) {
      socket.on(event, (payload) => {
        const room = rooms.room(codeOf(payload));
        const sharerId = numberOf(payload && payload[field]);
        if (!room || !rooms.admits(room, user.id) || sharerId === null) return;
        const v = state.rooms.get(room.code);
        const live = !!v && (kind === 'cam' ? v.cams.has(sharerId) : v.screens.has(sharerId));
        if (live) setWatching(v, kind, sharerId, socket.id, watching ? user.id : null);
      });
    }

    socket.on('disconnect', () => {
      forgetViewerSocket(socket.id);
      for (const v of state.rooms.values()) {
        const seat = v.seats.get(user.id);
        if (!seat || seat.socketId !== socket.id) continue;
        clearTimeout(seat.lost);
        seat.lost = setTimeout(() => leaveSeat(v, user.id), SEAT_GRACE_MS);
      }
    });
  });

  // The administrators' saved relay joins the list.
  const iceList = () => {
    const relay = turnRelay.iceServers();
    return relay ? [...state.iceServers, ...relay] : state.iceServers;
  };
  function iceFor(res) {
    const { rule } = state.iceAnswer;
    if (rule !== null && state.iceAnswer.times > 0) state.iceAnswer.times--;
    else return res.json({ iceServers: iceList() });
    if (rule === 'fail') return res.status(503).json({ error: 'Unavailable' });
    if (rule === 'empty') return res.json({ iceServers: [] });
    if (rule === 'malformed') return res.type('application/json').send('{"iceServers": [');
    return setTimeout(() => res.json({ iceServers: iceList() }), Number(rule) || 0);
  }
  app.get('/api/ice-servers', users.requireUser, (req, res) => iceFor(res));

  // The ICE list (a non-empty list of entries on loopback); a TURN entry with its credential.
  // Who sits in a room's voice, for the features that need a seat (the shared music).
  provide('voiceSeats', { has: (code, userId) => !!state.rooms.get(String(code))?.seats.has(Number(userId)) });

  expose('setIceServers', (list) => {
    if (!Array.isArray(list) || !list.length) throw new Error('the ICE list must be a non-empty list');
    state.iceServers = list;
  });
  expose('useTurnServer', ({ url, username, credential }) => {
    state.iceServers = [...DEFAULT_ICE, { urls: url, username, credential }];
  });
  // How the next `times` ICE requests are answered (rule null: normally).
  expose('setIceAnswer', (rule = null, times = Infinity) => {
    state.iceAnswer = { rule, times };
  });
  expose('withholdVoiceAnswers', (n = 1) => {
    state.withheld.answers = Number(n) || 0;
  });
  expose('lockMic', (code, on = true) => {
    const v = voiceOf(String(code));
    v.locked = !!on;
    toRoom(v, on ? 'mic-locked' : 'mic-unlocked', scoped(v.code));
  });
  // Closes the transport of a user's voice socket in a room (the client sees a lost connection).
  expose('dropVoiceSocket', (code, who) => {
    const v = voiceOf(String(code));
    const s = seatSocket(v, users.get(who).id);
    if (s) s.conn.close();
  });
  // An event to the room's voice sockets (or one member's), carrying the room code.
  expose('pushVoiceEvent', (code, event, payload = {}, who = null) => {
    const v = voiceOf(String(code));
    const body = scoped(v.code, payload);
    if (who === null) toVoice(v, event, body);
    else toSeat(v, users.get(who).id, event, body);
    log.add({ kind: 'push', event, userId: who === null ? null : users.get(who).id, payload: body });
  });
  // The next `n` stream-window requests are answered "unavailable" however the stream stands.
  expose('refuseStreamRequests', (n = 1) => {
    state.refusedStreamRequests = Number(n) || 0;
  });
  // Ends a viewer's pairs in a room (with one sharer, when given): the viewer's window hears
  // "stream-window-closed" from the sharer's voice socket; the sharer is not told.
  expose('dropStreamPair', (code, viewer, sharer = null) => {
    const v = voiceOf(String(code));
    const viewerId = users.get(viewer).id;
    const sharerId = sharer === null ? null : users.get(sharer).id;
    const mine = (p) => socketById(p.viewer)?.data.user.id === viewerId && (sharerId === null || p.sharerId === sharerId);
    closeForViewers(v, endPairs(v, (p) => !mine(p)), null);
  });
  // A viewers update to a user's sockets as the server sends it for one stream, `viewers` as
  // given (nonsense included); `fields` overrides any field (undefined ones are left out).
  expose('pushViewersUpdate', (code, who, kind, viewers, fields = {}) => {
    const id = users.get(who).id;
    const body = kind === 'cam' ? { cameraUserId: id, viewers } : { streams: [{ sharerId: id, viewers }] };
    const payload = { ...scoped(String(code), body), ...fields };
    const event = kind === 'cam' ? 'webcam-viewers-update' : 'stream-viewers-update';
    io.to(`user:${id}`).emit(event, payload);
    log.add({ kind: 'push', event, userId: id, payload });
  });
  // Who holds a room's microphone (null: nobody), for the mic gifts.
  provide('voiceFloor', { micOwner: (code) => (state.rooms.has(String(code)) ? state.rooms.get(String(code)).micOwnerId : null) });
  expose('voiceState', (code) => {
    const v = voiceOf(String(code));
    const lists = (kind) => Object.fromEntries([...v.watchers[kind]].map(([id]) => [id, viewerList(v, kind, id).map((w) => w.id)]));
    return {
      users: [...v.seats.keys()], micOwnerId: v.micOwnerId, hands: v.hands.map((h) => h.userId), jumps: [...v.jumps],
      locked: v.locked, cams: [...v.cams], screens: [...v.screens.keys()],
      pairs: v.pairs.map((p) => ({ viewerId: socketById(p.viewer)?.data.user.id ?? null, sharerId: p.sharerId, kind: p.kind })),
      watchers: { cam: lists('cam'), screen: lists('screen') },
    };
  });
}
