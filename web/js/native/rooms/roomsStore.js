// Room rules without the page: the per-room state record, the recently closed list, reaction
// groups and their labels, the composer's commands and announcements, the mention test, banner
// paths and the history's layout limits.

export const CLOSED_ROOM_CACHE_SIZE = 6;
export const HISTORY_LIMIT = 80;
export const LIST_LIMIT = 120;
export const JOIN_WAIT_MS = 8000;
export const ADMISSION_WAIT_MS = 8000;
export const LEAVE_ACK_MS = 1500;
export const TYPING_SEND_GAP_MS = 2000;
export const TYPING_SHOW_MS = 3000;
export const REACTOR_LABELS_MAX = 12;
export const REPLY_BANNER_MAX = 80;
export const REPLY_BAR_MAX = 60;
export const ROOM_Z_BASE = 10000009;
export const QUICK_REACTIONS = Object.freeze(['\u{1F44D}', '\u{1F44E}', '\u{1F602}', '\u2764\uFE0F', '\u{1F525}', '\u{1F4AF}', '\u{1F62E}', '\u{1F622}']);

export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const HEX = /^#[0-9a-fA-F]{3,8}$/;
const hex = (v) => (typeof v === 'string' && HEX.test(v) ? v : null);

export function createRoomUiState(code, { showTimestamps = true } = {}) {
  return {
    channelCode: code,
    visible: false,
    minimized: false,
    isDragging: false,
    hasDragged: false,
    pendingDragTimer: null,
    pendingStartX: 0,
    pendingStartY: 0,
    dragStartX: 0,
    dragStartY: 0,
    toleranceCleared: false,
    dragOffsetX: 0,
    dragOffsetY: 0,
    resizing: null,
    resizeStartX: 0,
    resizeStartY: 0,
    resizeStartW: 0,
    resizeStartH: 0,
    resizeStartLeft: 0,
    resizeStartTop: 0,
    resizeStartSbW: 0,
    dragHandler: null,
    dragEndHandler: null,
    resizeMoveHandler: null,
    resizeEndHandler: null,
    unreadCount: 0,
    pendingFile: null,
    pendingHistory: false,
    pendingCatchUp: false,
    newestMsgId: null,
    replyingTo: null,
    whisperTarget: null,
    showTimestamps,
    scrollFrozen: false,
  };
}

// The recently closed list: `closed` moves the code to the end; `prune` answers the codes to
// destroy (those before the last six that are not open) and the list kept.
export function noteClosed(list, code) {
  return [...list.filter((c) => c !== code), code];
}

export function pruneClosed(list, isOpen, size = CLOSED_ROOM_CACHE_SIZE) {
  if (list.length <= size) return { destroy: [], keep: list.slice() };
  const cut = list.length - size;
  return { destroy: list.slice(0, cut).filter((c) => !isOpen(c)), keep: list.slice(cut) };
}

// Reaction groups by emoji in the order first seen. me: my user id; nameOf(id, name) the label
// of another user; colourOf(reaction) a member-list colour or null.
export function reactionGroups(reactions, me, nameOf, colourOf = () => null) {
  const groups = new Map();
  for (const r of Array.isArray(reactions) ? reactions : []) {
    if (!isObject(r) || typeof r.emoji !== 'string' || !r.emoji) continue;
    if (!groups.has(r.emoji)) groups.set(r.emoji, []);
    groups.get(r.emoji).push(r);
  }
  return [...groups].map(([emoji, list]) => {
    const own = list.some((r) => me !== null && me !== undefined && Number(r.user_id) === Number(me));
    const labels = list.map((r) => {
      const mine = me !== null && me !== undefined && Number(r.user_id) === Number(me);
      const label = mine ? 'You' : nameOf(r.user_id, r.username || 'Someone') || 'Someone';
      const colour = hex(r.subColor) || hex(r.roleColor) || hex(colourOf(r));
      return { mine, pair: [label, colour] };
    });
    const ordered = [...labels.filter((l) => l.mine), ...labels.filter((l) => !l.mine)].map((l) => l.pair);
    const kept = ordered.slice(0, REACTOR_LABELS_MAX);
    const more = ordered.length - kept.length;
    const reactors = more > 0 ? [...kept, [`+${more} more`, null]] : kept;
    let aria = kept.map((p) => p[0]).join(', ');
    if (more > 0) aria += ` +${more} more`;
    aria += ` reacted with ${emoji}`;
    return { emoji, count: list.length, own, reactors, aria };
  });
}

// "@name" followed by a word boundary, any letter case, the name taken literally.
export function mentionsName(text, name) {
  if (typeof text !== 'string' || typeof name !== 'string' || !name) return false;
  const quoted = name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp(`@${quoted}(?![\\p{L}\\p{N}_])`, 'iu').test(text);
}

const OPENING_TAGS = /\[(?:b|i|u|color=[^\]]*|size=[^\]]*|font=[^\]]*)\]/gi;
const CLOSING_TAGS = /\[\/(?:b|i|u|color|size|font)\]/gi;
const LEADING_TAGS = /^(?:\[(?:b|i|u|color=[^\]]*|size=[^\]]*|font=[^\]]*)\])+/i;

export function stripTags(text) {
  return String(text).replace(OPENING_TAGS, '').replace(CLOSING_TAGS, '');
}

// The composer's text as sent: a slash command goes without its tags.
export function commandText(tagged) {
  const text = String(tagged || '').trim();
  const plain = stripTags(text).trim();
  return plain.startsWith('/') ? plain : text;
}

// "/play" and its query (trimmed, '' when none), else null.
export function playQuery(text) {
  const m = /^\/play(?:\s+([\s\S]*))?$/i.exec(text);
  return m ? (m[1] || '').trim() : null;
}

const zwsp = (s) => s.replace(/\u200B/g, '');

// The announcement text of a composer's text, or null. visible: the editor's visible text.
export function announcementText(text, visible) {
  const s = zwsp(String(visible ?? stripTags(text))).trim();
  if (/^\/post\s+\S/i.test(s)) return zwsp(String(text)).trim().replace(/^\/post\s+/i, '').trim() || null;
  if (s.startsWith('!') && s.length > 1) {
    const raw = zwsp(text).trim();
    const lead = LEADING_TAGS.exec(raw);
    const head = lead ? lead[0] : '';
    const rest = raw.slice(head.length);
    if (rest.startsWith('!')) return `${head}${rest.slice(1)}`.trim() || null;
    return s.slice(1).trim() || null;
  }
  return null;
}

const BANNER_PATH = /^\/uploads\/[A-Za-z0-9_-]+\.(?:jpg|png|gif|webp)$/;
export const isBannerPath = (v) => typeof v === 'string' && BANNER_PATH.test(v);
export const BANNER_TYPES = new Set(['image/jpeg', 'image/png', 'image/webp', 'image/gif']);

export function cut(text, max) {
  const s = String(text ?? '');
  return s.length > max ? `${s.slice(0, max)}…` : s;
}

export const timeOf = (value) => {
  const t = Date.parse(value);
  return Number.isFinite(t) ? t : 0;
};

// The list's new newest id: ids compare as numbers.
export function newerId(current, id) {
  const n = Number(id);
  if (!Number.isFinite(n)) return current;
  return current === null || current === undefined || n > Number(current) ? n : current;
}

const JOIN_LEAVE = / (joined|left) the room\.$/;
export const isJoinLeave = (text) => JOIN_LEAVE.test(String(text || ''));
const AWAY = /^(⏳|💤|🕐) (\S+) ([\s\S]*(?:will be right back|is away from keyboard|will be back soon))$/u;
export function awayLine(text) {
  const m = AWAY.exec(String(text || ''));
  return m ? { icon: m[1], body: `${m[2]} ${m[3]}` } : null;
}

// Who may set a room's topic.
export function maySetTopic(user, channel, enforcers, hasTopicRight) {
  if (!user) return false;
  if (user.isAdmin || hasTopicRight) return true;
  if (channel && channel.created_by !== undefined && Number(channel.created_by) === Number(user.id)) return true;
  return Array.isArray(enforcers) && enforcers.some((id) => Number(id) === Number(user.id));
}

export const isPrivateRoom = (c) => !!(c && (c.is_private || c.visibility === 'private' || c.visibility === 'invite-only' || c.visibility === 'invite_only'));
