// The room access notice, the room limit notice and the invitation popup without the DOM: their
// texts and markup from escaped values, and where the popup goes.
import { escapeHtml } from '../core/index.js';

export const ACCESS_NOTICE_MS = 10000;
export const CLOSE_AND_OPEN_DELAY_MS = 80;
export const INVITE_WIDTH_PX = 308;

const ACCESS_KINDS = {
  ban: ['🔨', 'You have been banned from this room.'],
  kick: ['🚪', 'You have been kicked from this room.'],
  invisible: ['🕶️', "You can't be in rooms while your status is Invisible."],
};

const text = (v) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

export const isAccessKind = (kind) => Object.hasOwn(ACCESS_KINDS, kind);

// The notice's box; roomName: the room's shown name (null: no room line).
export function accessNoticeHtml(kind, roomName, reason) {
  const [icon, title] = ACCESS_KINDS[isAccessKind(kind) ? kind : 'kick'];
  const room = roomName === null || roomName === undefined ? '' : text(roomName);
  const why = text(reason);
  return '<div class="room-access-denied-box" role="alertdialog" aria-modal="true" aria-labelledby="room-access-denied-title">'
    + `<div class="room-access-denied-icon" aria-hidden="true">${escapeHtml(icon)}</div>`
    + `<div class="room-access-denied-title" id="room-access-denied-title">${escapeHtml(title)}</div>`
    + (roomName === null || roomName === undefined ? '' : `<div class="room-access-denied-room"># ${escapeHtml(room)}</div>`)
    + (why ? `<div class="room-access-denied-reason">Reason: ${escapeHtml(why)}</div>` : '')
    + '<button type="button" class="room-access-denied-ok">OK</button></div>';
}

// A "room-join-limit-reached" payload as the notice reads it, or null without a room code.
export function readLimitPayload(p) {
  if (!isObject(p)) return null;
  const code = p.channelCode;
  if (code === undefined || code === null || code === '') return null;
  const rooms = (Array.isArray(p.currentRooms) ? p.currentRooms : []).filter(isObject)
    .filter((r) => r.code !== undefined && r.code !== null && r.code !== '')
    .map((r) => ({ code: String(r.code), name: text(r.name) || String(r.code) }));
  const limit = Number(p.roomLimit);
  return {
    channelCode: String(code), channelName: text(p.channelName), subTier: text(p.subTier),
    roomLimit: Number.isFinite(limit) ? limit : 0, currentRooms: rooms,
  };
}

// The one room to close when exactly one is open, else null.
export const singleCurrentRoom = (limit) => (limit.currentRooms.length === 1 ? limit.currentRooms[0] : null);

export function roomLimitHtml(limit) {
  const single = singleCurrentRoom(limit);
  const wanted = escapeHtml(limit.channelName || 'this room');
  const first = limit.subTier
    ? `Your <strong>${escapeHtml(limit.subTier)}</strong> subscription allows ${escapeHtml(String(limit.roomLimit))} room(s) open at once.`
    : `Without a color subscription you can only have ${escapeHtml(String(limit.roomLimit))} room open at a time.`;
  const second = single
    ? `You need to close <strong># ${escapeHtml(single.name)}</strong> in order to open <strong># ${wanted}</strong>.`
    : `Close a room to open <strong># ${wanted}</strong>.`;
  const buttons = single
    ? '<button type="button" class="room-limit-btn room-limit-primary" data-limit="close-open">Close &amp; Open</button>'
      + '<button type="button" class="room-limit-btn room-limit-secondary" data-limit="cancel">Cancel</button>'
    : '<button type="button" class="room-limit-btn room-limit-primary" data-limit="cancel">OK</button>';
  return '<div class="room-limit-box" role="alertdialog" aria-modal="true" aria-labelledby="room-limit-title">'
    + '<div class="room-limit-icon" aria-hidden="true">🚪</div>'
    + '<div class="room-limit-title" id="room-limit-title">Room Limit Reached</div>'
    + `<div class="room-limit-line">${first}</div><div class="room-limit-line">${second}</div>`
    + `<div class="room-limit-actions">${buttons}</div></div>`;
}

// --- invitations -------------------------------------------------------------------------------

const idOf = (v) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
  return Number.isSafeInteger(n) ? n : null;
};

// Accepted friends who are online, as rows: {id, name, avatar, status}.
export function inviteRows(friends, onlineIds) {
  const online = onlineIds instanceof Set ? onlineIds : new Set();
  const seen = new Set();
  const out = [];
  for (const f of Array.isArray(friends) ? friends : []) {
    if (!isObject(f) || f.status !== 'accepted') continue;
    const id = idOf(f.friend_id);
    if (id === null || seen.has(id) || !online.has(id)) continue;
    seen.add(id);
    out.push({
      id, name: text(f.display_name) || text(f.username) || '?', avatar: text(f.avatar),
      status: text(f.userStatus) || 'online',
    });
  }
  return out;
}

export const initialOf = (name) => ([...text(name)][0] || '?').toUpperCase();

const STATUS_CLASSES = ['online', 'away', 'dnd'];
export const statusClass = (status) => (STATUS_CLASSES.includes(status) ? status : 'offline');

// rows: inviteRows; avatarSrc(row) -> a safe image address or ''.
export function invitePopupHtml(rows, avatarSrc) {
  if (!rows.length) {
    return '<div class="room-invite-header">Invite Friends</div><div class="room-invite-empty">No online friends to invite</div>';
  }
  const rowsHtml = rows.map((r) => {
    const src = avatarSrc(r);
    const initialHtml = `<span class="room-invite-initial">${escapeHtml(initialOf(r.name))}</span>`;
    const avatarHtml = src ? `<img class="room-invite-avatar-img" src="${escapeHtml(src)}" alt="">` : initialHtml;
    return `<div class="room-invite-row" data-user-id="${escapeHtml(String(r.id))}">`
      + `<span class="room-invite-avatar" data-initial="${escapeHtml(initialOf(r.name))}">${avatarHtml}`
      + `<span class="room-invite-status ${escapeHtml(statusClass(r.status))}"></span></span>`
      + `<span class="room-invite-name">${escapeHtml(r.name)}</span>`
      + `<button type="button" class="room-invite-btn" data-invite="${escapeHtml(String(r.id))}">Invite</button></div>`;
  }).join('');
  return `<div class="room-invite-header">Invite Friends to Room</div><div class="room-invite-list">${rowsHtml}</div>`;
}

// Where the popup goes, fixed in the page: above the button; a button too near the top (the
// menu bar's) gets it below instead, so the popup never covers its own button.
export function invitePosition(anchorRect, friendCount, pageWidth) {
  const height = Math.min(320, 44 * friendCount + 36);
  const above = anchorRect.top - height - 8;
  const top = above >= 8 ? above : anchorRect.bottom + 8;
  const left = Math.min(anchorRect.left, pageWidth - INVITE_WIDTH_PX);
  return { top, left };
}
