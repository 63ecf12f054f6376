// The services shop's server side: each member's plans (nickname colour, room colour, crowns,
// badges, special IDs, highlight) with their expiry, purchases paid from the wallet, the badge
// on display, and the gifts between members and rooms. Every money request goes through
// `answered`, so controls can hold, delay or refuse its answer per event and user; a held or
// delayed request is carried out once, when it is let go. Answers go to the requesting socket,
// new state to all the user's sockets. Provides `plans`.
import { registerGifts } from './gifts.mjs';

const DAY_MS = 24 * 60 * 60 * 1000;
const MONTH_DAYS = 30;
const WEEK_DAYS = 7;
// Months offered and the price multiplier of each, in tenths.
const DURATIONS = new Map([[1, 10], [3, 27], [6, 50], [9, 72], [12, 90]]);
const SINGLE = ['user', 'room', 'crown', 'room_crown', 'highlight'];
const LISTED = ['badge', 'id'];
const KINDS = [...SINGLE, ...LISTED];
const SLOT_EVENTS = {
  user: 'my-subscription', room: 'my-room-subscription', crown: 'my-crown-subscription', room_crown: 'my-room-crown-subscription',
  badge: 'my-badge-subscriptions', id: 'my-id-subscriptions', highlight: 'my-highlight-subscription',
};
// The nickname tiers that carry a badge of their own to display.
const BADGE_TIERS = new Set(['mythic', 'apex']);

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');
const int = (v) => (typeof v === 'number' && Number.isSafeInteger(v) ? v : null);

// A duration's total from a monthly price: round(b × k / 10), halves up, in integers.
export function durationTotal(base, months) {
  const k = DURATIONS.get(months);
  if (k === undefined || !Number.isSafeInteger(base) || base <= 0) return 0;
  return Math.floor((base * k + 5) / 10);
}

// A gift's total for a number of days (weeks: at least 1, pro rata of the monthly price) or
// whole months.
export function giftTotal(base, { days = 0, months = 0 } = {}) {
  if (!Number.isSafeInteger(base) || base <= 0) return 0;
  if (days > 0) return Math.max(1, Math.ceil((base * days) / MONTH_DAYS));
  return base * months;
}

export function registerShop({ app, io, state, users, sockets, log, expose, provide, use }) {
  const catalog = use('catalog');
  const wallets = use('wallets');
  const rooms = use('rooms');
  state.plans = new Map(); // user id -> {user, room, crown, room_crown, highlight: plan|null, badge, id: [plan]}
  state.rules = []; // {event, userId (null: everyone), rule: 'hold' | 'refuse' | delay in ms}
  state.held = []; // {event, userId, run}
  state.requests = []; // {event, userId, charged}
  let ref = 1;

  // --- plans -----------------------------------------------------------------------------------

  const idOf = (who) => users.get(who).id;
  // A user fixture's plan fields (subTier, crownSubTier, badgeTiers, highlightTier) are plans
  // without expiry.
  function seededPlans(u) {
    const one = (kind, tier) => (typeof tier === 'string' && tier ? planOf(kind, tier, null) : null);
    return {
      user: one('user', u.subTier), room: null, crown: one('crown', u.crownSubTier), room_crown: null, highlight: one('highlight', u.highlightTier),
      badge: (Array.isArray(u.badgeTiers) ? u.badgeTiers : []).filter((t) => typeof t === 'string' && t).map((t) => planOf('badge', t, null)),
      id: [],
    };
  }
  function plansOf(who) {
    const id = idOf(who);
    if (!state.plans.has(id)) state.plans.set(id, seededPlans(users.get(who)));
    return state.plans.get(id);
  }
  const live = (plan, now = Date.now()) => isObj(plan) && (!plan.expires_at || Date.parse(plan.expires_at) > now);
  const liveOf = (who, kind) => {
    const p = plansOf(who)[kind];
    return Array.isArray(p) ? p.filter((e) => live(e)) : live(p) ? p : null;
  };
  const colorOf = (kind, tier) => {
    const item = catalog.item(kind === 'room_crown' ? 'crown' : kind, tier);
    return item && typeof item.color === 'string' ? item.color : undefined;
  };
  const planOf = (kind, tier, expiresAt) => {
    const color = colorOf(kind, tier);
    return { tier, ...(color ? { color } : {}), ...(expiresAt ? { expires_at: expiresAt } : {}) };
  };

  // The user record and the member lists follow the live plans.
  function syncUser(who) {
    const u = users.get(who);
    const own = liveOf(who, 'user');
    u.subTier = own ? own.tier : null;
    u.subColor = own && own.color ? own.color : null;
    u.mySubscription = own ? { ...own } : null;
    u.crownSubTier = liveOf(who, 'crown')?.tier || null;
    u.badgeTiers = liveOf(who, 'badge').map((b) => b.tier);
    const highlight = liveOf(who, 'highlight');
    u.highlightTier = highlight ? highlight.tier : null;
    rooms.memberChanged(u.id);
  }

  // The seven "my-*" events, to one socket or to all the user's sockets.
  function sendPlans(who, socket = null) {
    const p = plansOf(who);
    for (const kind of KINDS) {
      const value = LISTED.includes(kind) ? p[kind].map((e) => ({ ...e })) : p[kind] ? { ...p[kind] } : null;
      if (socket) socket.emit(SLOT_EVENTS[kind], value);
      else sockets.emitToUser(who, SLOT_EVENTS[kind], value);
    }
  }

  // Grants (or extends) a plan: days from now, or from the live plan's end when it is the same
  // tier. No days: a plan that does not expire. Answers the plan.
  function grant(who, kind, tier, days) {
    const p = plansOf(who);
    const now = Date.now();
    const current = LISTED.includes(kind) ? p[kind].find((e) => e.tier === tier) : p[kind];
    const from = current && current.tier === tier && live(current, now) && current.expires_at ? Date.parse(current.expires_at) : now;
    const expiresAt = days > 0 ? new Date(from + days * DAY_MS).toISOString() : null;
    const plan = planOf(kind, tier, expiresAt);
    if (LISTED.includes(kind)) p[kind] = [...p[kind].filter((e) => e.tier !== tier), plan];
    else p[kind] = plan;
    syncUser(who);
    return plan;
  }

  // A room's owner colour or crown, as the rooms directory and windows show it.
  function applyToRoom(code, kind, tier) {
    const room = rooms.room(code);
    if (!room) return;
    const fields = kind === 'room_crown'
      ? { owner_crown_tier: tier, owner_crown_color: colorOf('crown', tier) || null }
      : { owner_sub_tier: tier, owner_sub_color: colorOf('room', tier) || null };
    Object.assign(room, fields);
    io.emit('room:sub_updated', { channelCode: room.code, ...fields });
  }

  // --- money -----------------------------------------------------------------------------------

  // The wallet in centavos: cash plus 100 per coin.
  const totalOf = (who) => {
    const w = wallets.walletOf(who);
    return w.balance + 100 * w.coins;
  };
  // Takes a price in QZ, coins first, then cash; false (nothing taken) when short.
  function charge(who, qz, row = {}) {
    const u = users.get(who);
    const owed = qz * 100;
    if (totalOf(who) < owed) return false;
    const coins = int(u.qzBalance) ?? 0;
    const fromCoins = Math.min(coins, qz);
    u.qzBalance = coins - fromCoins;
    u.walletCentavos = (int(u.walletCentavos) ?? 0) - (qz - fromCoins) * 100;
    wallets.record(who, { type: 'purchase', amount: -owed, ...row });
    return true;
  }
  const balanceNow = (who) => {
    const w = wallets.walletOf(who);
    return { balance: w.balance, coins: w.coins };
  };
  const nextRef = () => `SVC-${String(ref++).padStart(6, '0')}`;

  const roomRights = (user, room) => !!room && (Number(room.created_by) === user.id
    || (Array.isArray(room.seniorEnforcers) && room.seniorEnforcers.map(Number).includes(user.id)));

  // --- answers under control -------------------------------------------------------------------

  const ruleFor = (event, userId) => {
    const hit = state.rules.find((r) => r.event === event && r.userId === userId) || state.rules.find((r) => r.event === event && r.userId === null);
    return hit ? hit.rule : null;
  };
  // Listens for a money request; `run` carries it out (and is told whether it charged through
  // its return value); `refuse` answers a refused one.
  function answered(socket, event, run, refuse = (s) => s.emit('error-msg', 'The server refused this request.')) {
    const user = socket.data.user;
    socket.on(event, (...args) => {
      const entry = { event, userId: user.id, charged: false, at: Date.now() };
      state.requests.push(entry);
      const go = () => {
        if (!socket.connected) return;
        entry.charged = run(...args) === true;
        log.add({ kind: 'shop-request', event, userId: user.id, charged: entry.charged });
      };
      const rule = ruleFor(event, user.id);
      if (rule === 'hold') state.held.push({ event, userId: user.id, run: go });
      else if (rule === 'refuse') refuse(socket, ...args);
      else if (typeof rule === 'number' && rule > 0) setTimeout(go, rule);
      else go();
    });
  }

  // --- sockets ---------------------------------------------------------------------------------

  function buy(socket, payload) {
    const user = socket.data.user;
    const p = isObj(payload) ? payload : {};
    const tier = str(p.tier);
    const kind = str(p.subType);
    const months = kind === 'id' ? 1 : int(p.months);
    if (!tier || !KINDS.includes(kind) || !DURATIONS.has(months)) return socket.emit('error-msg', 'This plan is not offered.') && false;
    const item = catalog.item(kind, tier);
    const offered = item && (kind === 'highlight' ? item.active !== false : item.active === true);
    if (!offered) return socket.emit('error-msg', 'This plan is not offered.') && false;
    const room = kind === 'room' || kind === 'room_crown' ? rooms.room(p.roomCode) : null;
    if ((kind === 'room' || kind === 'room_crown') && !roomRights(user, room)) {
      return socket.emit('error-msg', 'You need to own or help run this room to do that.') && false;
    }
    // What the shop offers: a single plan only while no other tier of it is live (highlights
    // switch), never the live tier again; badges extend.
    const current = SINGLE.includes(kind) ? liveOf(user.id, kind) : null;
    if (current && kind !== 'highlight' && current.tier !== tier) return socket.emit('error-msg', 'You already have a plan of this kind.') && false;
    if (current && current.tier === tier) return socket.emit('error-msg', 'This plan is already active.') && false;
    const base = int(item.cost_qz) ?? 0;
    const price = kind === 'id' ? Math.max(0, base) : durationTotal(base, months);
    if (!charge(user.id, price, { description: `${str(item.name) || tier} (${kind})` })) {
      socket.emit('wallet-insufficient', { costQZ: price, cost: price * 100 });
      return false;
    }
    const plan = grant(user.id, kind, tier, kind === 'id' ? 0 : months * MONTH_DAYS);
    socket.emit('wallet-purchase-success', {
      tier, subType: kind, months, expiresAt: plan.expires_at || null, cost: price * 100, ...balanceNow(user.id), ref: nextRef(),
    });
    wallets.push(user.id);
    sendPlans(user.id);
    if (kind === 'highlight') io.emit('user-highlight-updated', { userId: user.id, tier });
    if (room) applyToRoom(room.code, kind, tier);
    return true;
  }

  function setBadgeDisplay(socket, payload) {
    const user = socket.data.user;
    if (!isObj(payload) || !Array.isArray(payload.badges)) return;
    const own = liveOf(user.id, 'user');
    const allowed = new Set(liveOf(user.id, 'badge').map((b) => b.tier));
    if (own && BADGE_TIERS.has(own.tier)) allowed.add(own.tier);
    const badges = payload.badges.filter((t) => typeof t === 'string' && allowed.has(t)).slice(0, 1);
    users.get(user.id).badgeDisplay = badges;
    sockets.emitToUser(user.id, 'badge-display-updated', { badges });
    rooms.memberChanged(user.id);
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.on('get-my-subscription', () => sendPlans(user.id, socket));
    socket.on('set-badge-display', (payload) => setBadgeDisplay(socket, payload));
    answered(socket, 'wallet-buy-subscription', (payload) => buy(socket, payload));

    // --- gifts (room gifts, gifts between members, mic gifts) --------------------------------
    // Added by the gifts half: each money request through `answered`, paid with `charge`,
    // granted with `grant`, the recipient told with `sendPlans`.
    gifts.connect(socket);
    // --- end of gifts ------------------------------------------------------------------------
  });

  // --- controls and what others use ------------------------------------------------------------

  // plans: {user, room, crown, room_crown, highlight: {tier, expires_at?} | null, badge, id:
  // [...]}; kinds not given stay. The user's sockets hear the seven events unless silent.
  expose('setPlans', (who, plans = {}, { silent = false } = {}) => {
    const p = plansOf(who);
    const given = isObj(plans) ? plans : {};
    for (const kind of KINDS) {
      if (!Object.hasOwn(given, kind)) continue;
      const v = given[kind];
      if (LISTED.includes(kind)) p[kind] = (Array.isArray(v) ? v : []).filter(isObj).map((e) => planOf(kind, str(e.tier), e.expires_at));
      else p[kind] = isObj(v) && str(v.tier) ? planOf(kind, str(v.tier), v.expires_at) : null;
    }
    syncUser(who);
    if (!silent) sendPlans(who);
    return { ...p };
  });
  expose('plansOf', (who) => {
    const p = plansOf(who);
    return Object.fromEntries(KINDS.map((k) => [k, Array.isArray(p[k]) ? p[k].map((e) => ({ ...e })) : p[k] && { ...p[k] }]));
  });
  // rule: null (answer at once), 'hold' (until released), 'refuse', or a delay in ms; who null
  // for every user.
  expose('setShopAnswer', (event, who = null, rule = null) => {
    const userId = who === null ? null : idOf(who);
    state.rules = state.rules.filter((r) => !(r.event === event && r.userId === userId));
    if (rule !== null) state.rules.push({ event: String(event), userId, rule });
  });
  // Carries out the held requests of an event (and user); answers how many ran.
  expose('releaseShopAnswers', (event = null, who = null) => {
    const userId = who === null ? null : idOf(who);
    const go = state.held.filter((h) => (event === null || h.event === event) && (userId === null || h.userId === userId));
    state.held = state.held.filter((h) => !go.includes(h));
    for (const h of go) h.run();
    return go.length;
  });
  // The money requests received (and whether each charged), for one event and user.
  expose('shopRequests', (event = null, who = null) => {
    const userId = who === null ? null : idOf(who);
    return state.requests.filter((r) => (event === null || r.event === event) && (userId === null || r.userId === userId)).map((r) => ({ ...r }));
  });

  // --- gift controls ---
  const gifts = registerGifts({ app, io, users, sockets, expose, use, provide, state }, {
    answered, charge, grant, sendPlans, liveOf, applyToRoom, durationTotal, giftTotal, colorOf, days: { month: MONTH_DAYS, week: WEEK_DAYS },
  });

  provide('plans', {
    plansOf: (who) => plansOf(who), live, liveOf, grant, sendPlans, syncUser, applyToRoom, charge, totalOf, balanceNow, roomRights, answered,
    durationTotal, giftTotal, colorOf, days: { month: MONTH_DAYS, week: WEEK_DAYS },
  });
}
