// DM conversations without the DOM: the per-code state, and the rules the windows apply
// (grouping, paging, read receipts, the unread mark, echo matching, the friends-only lock,
// BUZZ timing, offline notices, the header tint).

export const GROUP_WINDOW_MS = 300000;
export const FIRST_PAGE_FULL = 100;
export const OLDER_PAGE = 50;
export const MAX_LIVE_ELEMENTS = 150;
export const READ_DELAY_MS = 500;
export const BUZZ_COOLDOWN_MS = 5000;
export const BUZZ_TIMEOUT_MS = 6000;
export const BUZZ_SENT_CLASS_MS = 500;
export const BUZZ_FX_MS = 700;
export const FOCUS_DELAY_MS = 80;
export const MENU_ARM_MS = 10;
export const LOAD_OLDER_PX = 60;
export const DM_Z_BASE = 9000009;
export const FAILURE_TEXT = '[Encrypted — unable to decrypt]';
export const BUZZ_TEXT = '⚡ BUZZ!';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function newDmState(code) {
  return {
    channelCode: code,
    visible: false,
    dmTarget: null,
    unreadCount: 0,
    readTimers: new Map(),
    pendingFile: null,
    oldestMsgId: null,
    noMoreHistory: false,
    loadingHistory: false,
    pendingLoadBefore: false,
    pendingAutoShow: null,
    otherReadUpTo: 0,
    dmWinOpenSent: false,
    buzzCooldownUntil: 0,
  };
}

export const dmRegistry = createDmRegistry();

// The registry of one page: states created on first use, never removed; the known DM codes.
export function createDmRegistry() {
  const states = new Map();
  const known = new Set();
  return {
    state(code) {
      const key = String(code);
      if (!states.has(key)) states.set(key, newDmState(key));
      return states.get(key);
    },
    existing: (code) => states.get(String(code)) || null,
    all: () => [...states.values()],
    know(code) {
      if (code !== undefined && code !== null && code !== '') known.add(String(code));
    },
    isKnown: (code) => known.has(String(code)),
  };
}

// A server setting is on unless its value is the text "false".
export const settingOn = (settings, key) => !(isObject(settings) && settings[key] === 'false');

// A positive whole message id, or null (optimistic ids are text).
export function serverId(value) {
  const n = typeof value === 'number' ? value : typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

export const sameUser = (a, b) => a !== undefined && a !== null && b !== undefined && b !== null && Number(a) === Number(b);

// The envelope test of encrypted DM content.
export function isEnvelope(text) {
  if (typeof text !== 'string' || text.length < 20) return false;
  try {
    const v = JSON.parse(text);
    return isObject(v) && (v.v === 1 || v.v === 2) && typeof v.iv === 'string' && !!v.iv && typeof v.ct === 'string' && !!v.ct;
  } catch {
    return false;
  }
}

// The text a message body shows: objects and envelopes as the failure text.
export function shownText(content) {
  if (content === undefined || content === null) return '';
  if (typeof content !== 'string') return FAILURE_TEXT;
  return isEnvelope(content) ? FAILURE_TEXT : content;
}

const timeOf = (m) => {
  const t = Date.parse(m && m.created_at);
  return Number.isFinite(t) ? t : 0;
};

// A history page laid out: [{kind: 'date', text} | {kind: 'marker'} | {kind: 'message', message, grouped}].
// dateText(ms) gives the local date; mark is the unread mark's id (or null).
export function layoutHistory(messages, { dateText, mark = null }) {
  const out = [];
  let lastDate = null;
  let prev = null;
  for (const m of messages) {
    if (!isObject(m)) continue;
    const t = timeOf(m);
    const date = dateText(t);
    if (date !== lastDate) {
      out.push({ kind: 'date', text: date });
      lastDate = date;
      prev = null;
    }
    const grouped = !!prev && !prev.system && sameUser(prev.user_id, m.user_id) && t - timeOf(prev) < GROUP_WINDOW_MS && t >= timeOf(prev);
    if (mark !== null && mark !== undefined && String(m.id) === String(mark)) out.push({ kind: 'marker' });
    out.push({ kind: 'message', message: m, grouped });
    prev = m;
  }
  return out;
}

// Whether a live message groups under the last shown one ({userId, timestamp} or null).
export function groupsAfter(last, message) {
  if (!last || !isObject(message)) return false;
  const t = timeOf(message);
  return sameUser(last.userId, message.user_id) && t - last.timestamp < GROUP_WINDOW_MS && t >= last.timestamp;
}

// What a first page means for paging.
export const firstPagePaging = (messages) => ({
  oldestMsgId: messages.length ? messages[0].id : null,
  noMoreHistory: messages.length < FIRST_PAGE_FULL,
});

// What an older page means: {stop} for an empty page, else the new oldest id and the end flag.
export function olderPagePaging(messages) {
  if (!messages.length) return { empty: true, noMoreHistory: true };
  return { empty: false, noMoreHistory: messages.length < OLDER_PAGE, oldestMsgId: messages[0].id };
}

// Whether an older page should be asked for now.
export const shouldLoadOlder = (state, scrollTop) => scrollTop < LOAD_OLDER_PX && !state.loadingHistory
  && !state.noMoreHistory && state.oldestMsgId !== null && state.oldestMsgId !== undefined && !state.pendingAutoShow;

// The unread marks of every code, from their stored text.
export function parseUnreadMarks(text) {
  if (typeof text !== 'string' || !text) return {};
  try {
    const v = JSON.parse(text);
    return isObject(v) ? v : {};
  } catch {
    return {};
  }
}

// The pending own element an echo confirms: the oldest pending with equal text, or null.
// pending: [{id, text}] in list order.
export function matchPending(pending, text) {
  if (typeof text !== 'string') return null;
  return pending.find((p) => /^(?:sending|sent-file)-/.test(p.id) && p.text === text) || null;
}

// The own message "Seen" belongs to: the last own server id at most otherReadUpTo.
export function seenTarget(ownIds, otherReadUpTo) {
  let found = null;
  for (const id of ownIds) {
    const n = serverId(id);
    if (n !== null && n <= otherReadUpTo) found = id;
  }
  return found;
}

// The friends-only lock of a partner. me: the current user; friendState: the partner's state;
// grace: the stored grace flag (true/false/undefined).
export function lockOf(partner, { me, friendState, grace }) {
  const friendsOnly = !!(partner && partner.dmFriendsOnly);
  const id = partner ? partner.id : undefined;
  const hasId = id !== undefined && id !== null && id !== '';
  const locked = friendsOnly && hasId && !sameUser(id, me && me.id) && !(me && me.isAdmin) && grace !== true && friendState !== 'accepted';
  return { friendsOnly, target: friendsOnly && hasId ? String(id) : '', locked };
}

export const LOCK_TEXT_DEFAULT = 'This user only accepts messages from friends. Send them a friend request to start the conversation.';
export const lockText = (name) => (name ? `${name} only accepts messages from friends. Send them a friend request to start the conversation.` : LOCK_TEXT_DEFAULT);

// The add-friend button for a state.
export function friendButtonOf(state) {
  if (state === 'accepted') return { hidden: true, state };
  if (state === 'pending_sent') return { hidden: false, state, cls: 'state-pending', title: 'Cancel Friend Request' };
  if (state === 'pending_received') return { hidden: false, state, cls: 'state-accept', title: 'Accept Friend Request' };
  return { hidden: false, state: 'none', cls: 'state-add', title: 'Add Friend' };
}

// The header's tint for a name colour: null unless a six-digit hex colour.
export function headerTint(color) {
  const m = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(typeof color === 'string' ? color : '');
  if (!m) return null;
  const [r, g, b] = m.slice(1).map((h) => parseInt(h, 16));
  return {
    background: `linear-gradient(160deg, rgba(${r},${g},${b},0.08) 0%, rgba(${r},${g},${b},0.02) 60%, transparent 100%)`,
    borderBottom: `1px solid rgba(${r},${g},${b},0.08)`,
  };
}

export const partnerName = (t) => (t && (t.display_name || t.displayName || t.username)) || '';

// The first letter of a name, upper case, "?" when empty.
export function initialOf(name) {
  const first = Array.from(String(name || '').trim())[0];
  return first ? first.toUpperCase() : '?';
}

// The offline notice for a list of threads, or null.
export function offlineNotice(threads) {
  const list = Array.isArray(threads) ? threads.filter(isObject) : [];
  if (!list.length) return null;
  const last = list[list.length - 1];
  const who = isObject(last.dm_target) ? last.dm_target : last;
  const name = partnerName(who) || 'someone';
  if (list.length === 1) return `New message from ${name}`;
  const others = list.length - 1;
  return `New messages from ${name} and ${others} other${others > 1 ? 's' : ''}`;
}

// Presence dot of a partner: null (hidden) or the extra class ('' | 'away' | 'dnd').
export function presenceOf(partner, onlineIds) {
  if (!partner || partner.id === undefined || partner.id === null) return null;
  const online = [...(onlineIds || [])].some((id) => sameUser(id, partner.id));
  if (!online || partner.status === 'invisible') return null;
  return partner.status === 'away' || partner.status === 'dnd' ? partner.status : '';
}

// The BUZZ send rule: whether a BUZZ may go at now.
export const mayBuzz = (state, now, locked) => !locked && now >= (Number(state.buzzCooldownUntil) || 0);
