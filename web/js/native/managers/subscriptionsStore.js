// The staff view of plans and payments, without DOM: the subscriptions grouped and searched,
// each plan's state and expiry line, the counters, the GCash cards and the wallet rich list.

export const SUB_TYPES = Object.freeze(['user', 'room', 'crown']);
export const FALLBACK_TIER_COLOR = '#9aa4b2';
const DAY_MS = 86400000;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

// {user, room, crown} in the order received; a missing type is "user", others are dropped.
export function groupSubscriptions(list) {
  const out = { user: [], room: [], crown: [] };
  for (const e of Array.isArray(list) ? list : []) {
    if (!isObj(e)) continue;
    const type = e.sub_type === undefined || e.sub_type === null ? 'user' : e.sub_type;
    if (SUB_TYPES.includes(type)) out[type].push(e);
  }
  return out;
}

const capitalised = (s) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : s);

// The catalogue's name and colour of a tier, else its id capitalised and the grey.
export function tierLook(item, tier, safeColor) {
  const id = text(tier);
  const name = isObj(item) && text(item.name) ? text(item.name) : capitalised(id);
  const color = (isObj(item) && safeColor(item.color)) || FALLBACK_TIER_COLOR;
  return { name, color };
}

// Entries whose user name, or tier name, holds the query (trimmed, lower-cased).
export function searchSubscriptions(entries, query, nameOfTier) {
  const q = text(query).trim().toLowerCase();
  if (!q) return entries;
  return entries.filter((e) => text(e.username).toLowerCase().includes(q) || text(nameOfTier(e.tier)).toLowerCase().includes(q));
}

export const expiryDate = (d) => d.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });

// {state: lifetime | expired | soon | ok, days, line, meter} of a plan now. An expiry that does
// not read as a date counts as none.
export function planState(expiresAt, now = Date.now()) {
  const t = expiresAt === undefined || expiresAt === null || expiresAt === '' ? NaN : Date.parse(text(expiresAt));
  if (Number.isNaN(t)) return { state: 'lifetime', days: null, line: '∞ No expiry', meter: 100 };
  const days = Math.ceil((t - now) / DAY_MS);
  const date = expiryDate(new Date(t));
  if (days <= 0) return { state: 'expired', days, line: `Expired ${date}`, meter: 0 };
  return {
    state: days <= 7 ? 'soon' : 'ok',
    days,
    line: `${days === 1 ? '1 day left' : `${days} days left`} · ${date}`,
    meter: Math.min(100, Math.round((days / 30) * 100)),
  };
}

export const isLive = (e, now = Date.now()) => planState(e.expires_at, now).state !== 'expired';

export function avatarInitial(name) {
  const first = [...text(name).trim()][0];
  return first ? first.toUpperCase() : '?';
}

export const isPendingPayment = (p) => isObj(p) && (p.status === 'submitted' || p.status === 'pending');
export const pendingCount = (list) => (Array.isArray(list) ? list.filter(isPendingPayment).length : 0);

// The four counters: live plans of each kind and the payments waiting.
export function heroCards(data, pending, now = Date.now()) {
  const live = (kind) => data[kind].filter((e) => isLive(e, now)).length.toLocaleString();
  return [
    { key: 'user', icon: '👤', value: live('user'), label: 'Member subs' },
    { key: 'room', icon: '🏠', value: live('room'), label: 'Room subs' },
    { key: 'crown', icon: '👑', value: live('crown'), label: 'Crowns' },
    { key: 'gcash', icon: '⏳', value: pending.toLocaleString(), label: 'Pending GCash', hot: pending > 0 },
  ];
}

const PH_TIME = { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit', hour12: true };

// What a GCash card shows of a payment.
export function gcashCard(p) {
  const t = Date.parse(text(p.created_at));
  return {
    tier: capitalised(text(p.tier)),
    subType: text(p.sub_type),
    username: text(p.username),
    ref: text(p.ref_code),
    txn: text(p.gcash_ref),
    amount: `₱${text(p.amount_php)}`,
    time: Number.isNaN(t) ? '' : new Date(t).toLocaleString('en-PH', PH_TIME),
    status: text(p.status),
    pending: isPendingPayment(p),
  };
}

const MEDALS = ['🥇', '🥈', '🥉'];
const centavos = (v) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) && n > 0 ? n : 0;
};

// Rows of the rich list: rank, name, pesos with two decimals, a bar of at least 2 %.
export function richRows(list) {
  const rows = (Array.isArray(list) ? list : []).filter(isObj);
  const top = Math.max(1, ...rows.map((r) => centavos(r.balance)));
  return rows.map((r, i) => {
    const balance = centavos(r.balance);
    return {
      rank: MEDALS[i] || `#${i + 1}`,
      username: text(r.username),
      amount: `₱${(balance / 100).toLocaleString('en-PH', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`,
      pct: Math.max(2, Math.round((balance / top) * 100)),
    };
  });
}
