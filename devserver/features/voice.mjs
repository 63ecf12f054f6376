// Room voice of the chat server: per room the roster (each member's voice socket is the one
// that sent "voice-join"), the floor with its rights and locks, raised hands, jump arming,
// webcams and screen shares; the signalling relayed to the target's voice socket with `from`
// taken from the sender's socket; the stream windows' handshake between members' sockets by
// socket id, the sender's id set by the server; the ICE server list over REST. Every room-scoped event
// carries both `code` and `channelCode`. Controls drop a voice socket, lock the floor, withhold
// answers, script the ICE list's answer and push events.
const SEAT_GRACE_MS = 5000;
const DEFAULT_ICE = [{ urls: 'stun:127.0.0.1:3478' }];

export function register({ app, io, state, users, log, expose, use }) {
  const rooms = use('rooms');
  const settings = use('serverSettings');
  state.rooms = new Map(); // code -> voice record
  state.iceServers = DEFAULT_ICE.map((e) => ({ ...e }));
  // rule: null | 'fail' | 'empty' | 'malformed' | delay ms; a list never answered is the route
  // faults' 'hang' (failRoute), which the server ends when it closes.
  state.iceAnswer = { rule: null, times: Infinity };
  state.withheld = { answers: 0 }; // voice answers to drop
  let stamp = 0;

  const codeOf = (p) => {
    if (!p || typeof p !== 'object') return null;
    const v = p.code ?? p.channelCode;
    return typeof v === 'string' || typeof v === 'number' ? String(v) : null;
  };
  const idOf = (v) => (v !== null && v !== '' && Number.isFinite(Number(v)) ? Number(v) : null);
  const voiceOn = (room) => room.voice_enabled !== 0 && room.voice_enabled !== '0' && settings.get('voice_global_enabled') !== 'false';

  function voiceOf(code) {
    if (!state.rooms.has(code)) {
      state.rooms.set(code, {
        code, seats: new Map(), micOwnerId: null, hands: [], jumps: [], locked: false, cams: new Set(), screens: new Map(), timestamp: 0,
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

    // A stream window asks the sharer's voice socket for a webcam or screen that is on.
    socket.on('stream-window-request', (payload) => {
      const room = rooms.room(codeOf(payload));
      if (!room || !rooms.admits(room, user.id)) return;
      const v = state.rooms.get(room.code);
      const target = idOf(payload.targetUserId);
      const kind = payload.kind;
      const on = !!v && target !== null && ((kind === 'cam' && v.cams.has(target)) || (kind === 'screen' && v.screens.has(target)));
      const sharer = on ? seatSocket(v, target) : null;
      if (sharer) sharer.emit('stream-window-request', scoped(room.code, { fromSocketId: socket.id, kind }));
      else socket.emit('stream-window-unavailable', scoped(room.code));
    });
    for (const [event, field] of [['stream-window-offer', 'offer'], ['stream-window-answer', 'answer'], ['stream-window-ice', 'candidate'],
      ['stream-window-closed', null]]) {
      socket.on(event, (payload) => {
        const room = rooms.room(codeOf(payload));
        if (!room || !rooms.admits(room, user.id) || (field && payload[field] === undefined)) return;
        const to = typeof payload.toSocketId === 'string' ? socketById(payload.toSocketId) : null;
        if (!to || !rooms.admits(room, to.data.user.id)) return;
        to.emit(event, scoped(room.code, { fromSocketId: socket.id, ...(field ? { [field]: payload[field] } : {}) }));
      });
    }

    socket.on('disconnect', () => {
      for (const v of state.rooms.values()) {
        const seat = v.seats.get(user.id);
        if (!seat || seat.socketId !== socket.id) continue;
        clearTimeout(seat.lost);
        seat.lost = setTimeout(() => leaveSeat(v, user.id), SEAT_GRACE_MS);
      }
    });
  });

  function iceFor(res) {
    const { rule } = state.iceAnswer;
    if (rule !== null && state.iceAnswer.times > 0) state.iceAnswer.times--;
    else return res.json({ iceServers: state.iceServers });
    if (rule === 'fail') return res.status(503).json({ error: 'Unavailable' });
    if (rule === 'empty') return res.json({ iceServers: [] });
    if (rule === 'malformed') return res.type('application/json').send('{"iceServers": [');
    return setTimeout(() => res.json({ iceServers: state.iceServers }), Number(rule) || 0);
  }
  app.get('/api/ice-servers', users.requireUser, (req, res) => iceFor(res));

  // The ICE list (a non-empty list of entries on loopback); a TURN entry with its credential.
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
  expose('voiceState', (code) => {
    const v = voiceOf(String(code));
    return {
      users: [...v.seats.keys()], micOwnerId: v.micOwnerId, hands: v.hands.map((h) => h.userId), jumps: [...v.jumps],
      locked: v.locked, cams: [...v.cams], screens: [...v.screens.keys()],
    };
  });
}
