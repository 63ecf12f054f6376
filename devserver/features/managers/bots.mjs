// Webhook bots and elite bots as the chat server keeps them, for administrators only.
// Webhooks: one per room and name, each with a secret the server keeps to itself (never in a
// list); "webhooks-list" to every administrator after each change. Elite bots: member accounts
// with the "Elite" role (or a chosen one) under a cap, signed in and out on command and seated
// in a room. A refused request gets 403 {error} or "error-msg" and changes nothing.
import crypto from 'node:crypto';

const NAME_MAX = 32;
const COUNT_MIN = 1;
const COUNT_MAX = 20;
const DEFAULT_CAP = 50;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;
const NO_RIGHT = 'You do not have permission to do that';
const ADMIN_ONLY = 'Admin access required.';
const DEFAULT_ROLE = Object.freeze({ name: 'Elite', color: '#f1c40f', level: 10 });

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const lower = (s) => s.toLowerCase();

export function registerBots({ app, io, state: shared, users, log, expose, use }) {
  const channels = use('channels');
  const roles = use('roles');
  const state = (shared.bots = { webhooks: [], nextWebhookId: 1, elite: new Map(), cap: DEFAULT_CAP });

  const isAdminUser = (id) => !!users.resolve(id)?.isAdmin;
  const topRoom = (c) => (c && !c.is_dm && !c.parent_channel_id ? c : null);

  // Only the fields a client draws: the secret stays here.
  const webhookList = () => ({
    webhooks: state.webhooks.map((w) => ({ id: w.id, name: w.name, channel_name: channels.get(w.channelCode)?.name ?? w.channelCode, is_active: w.active })),
  });
  function sendWebhooksToAdmins() {
    const list = webhookList();
    for (const s of io.of('/').sockets.values()) {
      const id = s.data.user?.id;
      if (id === undefined || !isAdminUser(id)) continue;
      s.emit('webhooks-list', list);
      log.add({ kind: 'push', event: 'webhooks-list', userId: id, payload: list });
    }
  }
  const webhookOf = (payload) => (isObj(payload) && Number.isSafeInteger(payload.id) ? state.webhooks.find((w) => w.id === payload.id) || null : null);

  io.on('connection', (socket) => {
    const userId = socket.data.user.id;
    const push = (event, payload) => {
      socket.emit(event, payload);
      log.add({ kind: 'push', event, userId, payload });
    };
    // fn answers an error text or nothing; refused requests change nothing.
    const asAdmin = (event, fn) => socket.on(event, (payload) => {
      const error = isAdminUser(userId) ? fn(payload) : NO_RIGHT;
      if (error) push('error-msg', error);
    });
    asAdmin('get-webhooks', () => push('webhooks-list', webhookList()));
    asAdmin('create-webhook', (payload) => {
      const name = isObj(payload) && typeof payload.name === 'string' ? payload.name.trim() : '';
      if (!name || name.length > NAME_MAX || CONTROL.test(name)) return `Bot names are 1 to ${NAME_MAX} characters.`;
      const room = isObj(payload) && Number.isSafeInteger(payload.channel_id) ? topRoom(channels.byId(payload.channel_id)) : null;
      if (!room) return 'Room not found.';
      if (state.webhooks.some((w) => w.channelCode === room.code && lower(w.name) === lower(name))) return 'A bot with that name already exists in this room.';
      state.webhooks.push({ id: state.nextWebhookId++, name, channelCode: room.code, active: true, secret: crypto.randomBytes(24).toString('hex') });
      sendWebhooksToAdmins();
      return null;
    });
    asAdmin('toggle-webhook', (payload) => {
      const hook = webhookOf(payload);
      if (!hook) return 'Webhook not found.';
      hook.active = !hook.active;
      sendWebhooksToAdmins();
      return null;
    });
    asAdmin('delete-webhook', (payload) => {
      const hook = webhookOf(payload);
      if (!hook) return 'Webhook not found.';
      state.webhooks = state.webhooks.filter((w) => w !== hook);
      sendWebhooksToAdmins();
      return null;
    });
  });

  // Elite bots.
  const admins = (req, res, next) => (req.user.isAdmin ? next() : res.status(403).json({ error: ADMIN_ONLY }));
  const route = (method, path, fn) => app[method](path, users.requireUser, admins, fn);
  const botRecord = (id) => (state.elite.has(id) ? users.resolve(id) : null);
  function botEntry(id) {
    const u = botRecord(id);
    const seat = state.elite.get(id);
    return { id, username: u.username, displayName: u.displayName, online: seat.online, ...(seat.roomCode ? { roomCode: seat.roomCode } : {}) };
  }
  const liveBots = () => [...state.elite.keys()].filter((id) => botRecord(id));
  function roleFor(roleId) {
    if (roleId === null || roleId === undefined) {
      const elite = roles.all().find((r) => typeof r.name === 'string' && lower(r.name) === 'elite');
      return elite ? { name: elite.name, color: elite.color, level: elite.level } : { ...DEFAULT_ROLE };
    }
    if (typeof roleId !== 'string' || !/^\d+$/.test(roleId)) return null;
    const r = roles.all().find((x) => String(x.id) === roleId);
    return r ? { name: r.name, color: r.color, level: r.level } : null;
  }
  function freeName() {
    let n = state.elite.size + 1;
    while (users.resolve(`elite_bot_${n}`)) n += 1;
    return n;
  }
  // "all" or a list of bot ids: the ids, or null when the list names no bot of ours.
  function botIdsOf(v) {
    if (v === 'all') return liveBots();
    if (!Array.isArray(v) || !v.length || !v.every((id) => Number.isSafeInteger(id) && botRecord(id))) return null;
    return [...new Set(v)];
  }
  function setOnline(ids, online) {
    for (const id of ids) {
      state.elite.get(id).online = online;
      users.resolve(id).status = online ? 'online' : 'offline';
    }
  }
  function removeBot(id) {
    state.elite.delete(id);
    users.remove(id);
  }

  route('get', '/api/admin/elite-bots', (req, res) => {
    res.json({ bots: liveBots().map(botEntry), ...(state.cap === null ? {} : { maxCount: state.cap }) });
  });
  route('post', '/api/admin/elite-bots/create', (req, res) => {
    const body = isObj(req.body) ? req.body : {};
    const count = body.count;
    if (!Number.isSafeInteger(count) || count < COUNT_MIN || count > COUNT_MAX) return res.status(400).json({ error: `Count must be between ${COUNT_MIN} and ${COUNT_MAX}.` });
    const role = roleFor(body.roleId);
    if (!role) return res.status(400).json({ error: 'Role not found.' });
    if (state.cap !== null && liveBots().length + count > state.cap) return res.status(400).json({ error: `Elite bot limit reached (max ${state.cap}).` });
    const created = [];
    for (let i = 0; i < count; i += 1) {
      const n = freeName();
      const { user } = users.create({ username: `elite_bot_${n}`, displayName: `Elite ${n}`, role, extra: { isBot: true, status: 'offline' } });
      // A bot signs in only on command.
      users.revokeTokens(user.id);
      state.elite.set(user.id, { online: false, roomCode: null });
      created.push(botEntry(user.id));
    }
    return res.json({ created });
  });
  for (const [action, online] of [['login', true], ['logout', false]]) {
    route('post', `/api/admin/elite-bots/${action}`, (req, res) => {
      const ids = botIdsOf(isObj(req.body) ? req.body.botIds : undefined);
      if (!ids) return res.status(400).json({ error: 'Bot not found.' });
      setOnline(ids, online);
      return res.json({ success: true, count: ids.length });
    });
  }
  route('post', '/api/admin/elite-bots/assign-room', (req, res) => {
    const body = isObj(req.body) ? req.body : {};
    const ids = Array.isArray(body.botIds) ? botIdsOf(body.botIds) : null;
    if (!ids) return res.status(400).json({ error: 'Bot not found.' });
    const room = typeof body.roomCode === 'string' ? topRoom(channels.get(body.roomCode)) : null;
    if (!room) return res.status(400).json({ error: 'Room not found.' });
    for (const id of ids) state.elite.get(id).roomCode = room.code;
    return res.json({ success: true });
  });
  // Before /:id, which would take "delete-all" for an id.
  route('delete', '/api/admin/elite-bots/delete-all', (req, res) => {
    const ids = liveBots();
    for (const id of ids) removeBot(id);
    res.json({ success: true, deleted: ids.length });
  });
  route('delete', '/api/admin/elite-bots/:id', (req, res) => {
    const id = /^\d{1,15}$/.test(req.params.id) ? Number(req.params.id) : null;
    if (id === null || !botRecord(id)) return res.status(404).json({ error: 'Bot not found.' });
    removeBot(id);
    return res.json({ success: true });
  });

  // Controls for tests.
  expose('webhookList', () => state.webhooks.map((w) => ({ id: w.id, name: w.name, channelCode: w.channelCode, active: w.active })));
  expose('clearBots', () => {
    state.webhooks = [];
    for (const id of liveBots()) removeBot(id);
    state.elite.clear();
    state.cap = DEFAULT_CAP;
  });
  expose('eliteBots', () => liveBots().map((id) => ({ ...botEntry(id), role: users.resolve(id).role, status: users.resolve(id).status })));
  // The cap the list reports and creation keeps to; null: none.
  expose('setEliteBotCap', (cap) => {
    state.cap = Number.isSafeInteger(cap) && cap >= 0 ? cap : null;
  });
  // Sends a raw "webhooks-list" payload to every administrator (bad input for the clients).
  expose('pushWebhooksRaw', (payload) => {
    for (const s of io.of('/').sockets.values()) if (isAdminUser(s.data.user?.id)) s.emit('webhooks-list', payload);
  });
}
