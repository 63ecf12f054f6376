// Gifts as the chat server takes them: room colours and crowns for another member's room,
// colours, badges, crowns and highlights for another member, and mic gifts to the member who
// holds a room's microphone. Each is a money request through the shop's `answered` (so the
// controls hold, delay or refuse it) and is charged once, only with the funds and the right.
const MONTHS = new Set([1, 3, 6, 9, 12]);
const WEEKS = { w1: 7, w2: 14 };
const USER_KINDS = { color: 'user', badge: 'badge', crown: 'crown', highlight: 'highlight' };
const ROOM_KINDS = { color: { plan: 'room', list: 'room' }, crown: { plan: 'room_crown', list: 'crown' } };

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const int = (v) => (typeof v === 'number' && Number.isSafeInteger(v) ? v : null);

export function defaultMicGifts() {
  return [
    { id: 'rose', name: 'Rose', emoji: '🌹', iconUrl: null, cost: 10, fxSize: 100, fxDuration: 5, fxAnimate: true, fxConfetti: true, enabled: true, isSystem: true },
    { id: 'pizza', name: 'Pizza', emoji: '🍕', iconUrl: null, cost: 22, fxSize: 150, fxDuration: 4, fxAnimate: true, fxConfetti: true, enabled: true, isSystem: true },
    { id: 'rocket', name: 'Rocket', emoji: '🚀', iconUrl: null, cost: 45, fxSize: 200, fxDuration: 6, fxAnimate: true, fxConfetti: true, enabled: true, isSystem: true },
  ];
}

// ctx: the shop feature's context; plans: its helpers (answered, charge, grant, sendPlans,
// liveOf, applyToRoom, durationTotal, giftTotal, colorOf, days).
export function registerGifts({ app, io, users, sockets, expose, use, provide, state }, plans) {
  const catalog = use('catalog');
  const wallets = use('wallets');
  const rooms = use('rooms');
  const channels = use('channels');
  const blocklists = use('blocklists');
  const messages = use('messages');
  const voiceFloor = use('voiceFloor');
  state.micGifts = defaultMicGifts();
  state.micOwners = new Map(); // room code -> user id set by a test, over the voice feature's floor

  const find = (list, tier) => (Array.isArray(catalog.lists()[list]) ? catalog.lists()[list] : [])
    .find((e) => isObj(e) && e.active === true && str(e.id) === tier) || null;
  const price = (item) => Math.max(0, int(item.cost_qz) ?? 0);
  const have = (who) => wallets.spendable(who);
  const nameOf = (u) => u.displayName || u.display_name || u.username;

  // --- room gifts ------------------------------------------------------------------------------

  function giftRoom(socket, kind, payload) {
    const user = socket.data.user;
    const p = isObj(payload) ? payload : {};
    const spec = ROOM_KINDS[kind];
    const room = rooms.room(p.roomCode);
    const tier = str(p.tier);
    const months = int(p.duration);
    const refuse = (text) => socket.emit('error-msg', text) && false;
    if (!room || room.created_by === undefined || room.created_by === null) return refuse('That room cannot receive gifts.');
    if (Number(room.created_by) === user.id) return refuse('Gift another member\'s room.');
    const item = find(spec.list, tier);
    if (!item || !MONTHS.has(months)) return refuse('This gift is not offered.');
    const cost = plans.durationTotal(price(item), months);
    if (!plans.charge(user.id, cost, { description: `${str(item.name) || tier} gifted to ${room.name || room.code}` })) {
      socket.emit(`gift-room-${kind}-insufficient`, { tier, need: cost });
      return false;
    }
    plans.applyToRoom(room.code, spec.plan, tier);
    socket.emit(`gift-room-${kind}-sent`, { roomCode: room.code, tier });
    wallets.push(user.id);
    const owner = users.get(Number(room.created_by));
    const expiresAt = new Date(Date.now() + months * plans.days.month * 86400000).toISOString();
    sockets.emitToUser(owner.id, `gift-room-${kind}-received`, {
      from: nameOf(user), tier, color: plans.colorOf(spec.list === 'crown' ? 'crown' : 'room', tier) || null,
      duration: months, expiresAt, roomName: room.name || room.code,
    });
    return true;
  }

  // --- gifts between members -------------------------------------------------------------------

  function giftUser(socket, kind, payload) {
    const user = socket.data.user;
    const p = isObj(payload) ? payload : {};
    const refuse = (text) => socket.emit('error-msg', text) && false;
    const targetId = Number(p.targetUserId);
    const target = Number.isSafeInteger(targetId) ? users.resolve(targetId) : null;
    if (!target || target.id === user.id) return refuse('That member cannot receive gifts.');
    if (blocklists.isBlockedBetween(user.id, target.id)) return refuse('That member cannot receive gifts.');
    const planKind = USER_KINDS[kind];
    const tier = str(p.tier);
    const item = find(planKind, tier);
    const days = Object.hasOwn(WEEKS, str(p.duration)) ? WEEKS[str(p.duration)] : 0;
    const months = days ? 0 : int(p.duration);
    if (!item || (!days && !MONTHS.has(months))) return refuse('This gift is not offered.');
    if (kind === 'color') {
      // Only a colour above the member's own.
      const list = catalog.lists().user.filter((e) => isObj(e) && e.active === true);
      const own = plans.liveOf(target.id, 'user');
      const at = own ? list.findIndex((e) => e.id === own.tier) : -1;
      if (list.findIndex((e) => e.id === tier) <= at) return refuse('They already have this color or a higher one.');
    }
    const cost = plans.giftTotal(price(item), days ? { days } : { months });
    const wallet = have(user.id);
    if (!plans.charge(user.id, cost, { description: `${str(item.name) || tier} gifted to ${target.username}` })) {
      socket.emit(`gift-${kind}-insufficient`, { need: cost, have: wallet });
      return false;
    }
    const plan = plans.grant(target.id, planKind, tier, days || months * plans.days.month);
    wallets.push(user.id);
    plans.sendPlans(target.id);
    if (kind === 'highlight') io.emit('user-highlight-updated', { userId: target.id, tier });
    const channel = p.channelCode ? channels.get(p.channelCode) : null;
    const fromDm = !!channel && !!channel.is_dm;
    sockets.emitToUser(target.id, `gift-${kind}-received`, {
      from: nameOf(user), fromDm, tier, color: str(item.color) || null, emoji: str(item.badge) || null,
      duration: days ? str(p.duration) : months, expiresAt: plan.expires_at || null, channelCode: channel ? channel.code : null,
    });
    if (channel && (channel.is_dm ? channel.members?.includes(user.id) : rooms.admits(channel, user.id))) {
      messages.post(channel.code, user, `🎁 ${nameOf(user)} gifted ${nameOf(target)} ${str(item.name) || tier}!`, { system: true, gift_event: kind });
    }
    return true;
  }

  // --- mic gifts ---------------------------------------------------------------------------------

  const micOwnerOf = (code) => (state.micOwners.has(code) ? state.micOwners.get(code) : voiceFloor.micOwner(code));
  const refusedAck = (_socket, _payload, ack) => typeof ack === 'function' && ack({ ok: false, reason: 'error', message: 'The server refused this request.' });

  function micGift(socket, payload, ack) {
    const answer = typeof ack === 'function' ? ack : () => {};
    const user = socket.data.user;
    const p = isObj(payload) ? payload : {};
    const code = str(p.code);
    const room = rooms.room(code);
    const gift = state.micGifts.find((g) => isObj(g) && str(g.id) === str(p.giftId) && g.enabled !== false);
    if (!room || !gift) return answer({ ok: false, reason: 'error', message: 'That gift is not offered here.' }) && false;
    if (!rooms.onlineIds(code).includes(user.id)) return answer({ ok: false, reason: 'not_viewing' }) && false;
    const owner = micOwnerOf(code);
    if (owner === null || owner === undefined) return answer({ ok: false, reason: 'no_mic_owner' }) && false;
    if (Number(p.targetUserId) !== owner) return answer({ ok: false, reason: 'target_changed' }) && false;
    if (owner === user.id) return answer({ ok: false, reason: 'error', message: 'You hold the mic yourself.' }) && false;
    const cost = Math.max(0, int(gift.cost) ?? 0);
    const wallet = have(user.id);
    if (!plans.charge(user.id, cost, { description: `Mic gift: ${str(gift.name)}` })) {
      answer({ ok: false, reason: 'insufficient', need: cost, have: wallet });
      return false;
    }
    answer({ ok: true, name: str(gift.name) });
    wallets.push(user.id);
    const fx = {
      giftId: str(gift.id), emoji: str(gift.emoji), iconUrl: gift.iconUrl || null, name: str(gift.name),
      fxAnimate: gift.fxAnimate !== false, fxConfetti: gift.fxConfetti !== false, fxSize: gift.fxSize ?? 100, fxDuration: gift.fxDuration ?? 5,
    };
    for (const id of rooms.onlineIds(code)) sockets.emitToUser(id, 'mic-gift-fx', { channelCode: code, ...fx });
    const ownerUser = users.resolve(owner);
    messages.post(code, user, `🎁 ${nameOf(user)} sent ${fx.name} to ${ownerUser ? nameOf(ownerUser) : 'the speaker'}`, {
      system: true, gift_event: 'mic', mic_gift: fx,
    });
    return true;
  }

  // Disabled gifts only for staff asking for all of them.
  app.get('/api/gifts', users.requireUser, (req, res) => {
    const all = req.query.all === '1' && (req.user.isAdmin || req.user.isDev);
    res.json({ gifts: all || !Array.isArray(state.micGifts) ? state.micGifts : state.micGifts.filter((g) => !isObj(g) || g.enabled !== false) });
  });
  // The catalogue for the administration's gift manager (`list` read at each call: a control may replace it).
  provide('micGifts', {
    list: () => (Array.isArray(state.micGifts) ? state.micGifts : (state.micGifts = [])),
    changed: () => io.emit('gifts-updated', {}),
  });

  // The catalogue (any body a test wants served); everyone hears "gifts-updated".
  expose('setMicGifts', (list) => {
    state.micGifts = list;
    io.emit('gifts-updated', {});
    return list;
  });
  // The microphone owner of a room as this feature sees it (null: nobody; undefined: the voice
  // feature's floor again).
  expose('setMicOwner', (code, who) => {
    if (who === undefined) state.micOwners.delete(String(code));
    else state.micOwners.set(String(code), who === null ? null : users.get(who).id);
  });

  return {
    connect(socket) {
      for (const kind of Object.keys(ROOM_KINDS)) plans.answered(socket, `gift-room-${kind}`, (payload) => giftRoom(socket, kind, payload));
      for (const kind of Object.keys(USER_KINDS)) plans.answered(socket, `gift-user-${kind}`, (payload) => giftUser(socket, kind, payload));
      plans.answered(socket, 'mic-gift-send', (payload, ack) => micGift(socket, payload, ack), refusedAck);
    },
  };
}
