// The user menu's rules without the DOM: its items as one function of who is asking about whom,
// the report dialog's types and categories, the block and ignore sets and the staff dialogs'
// checks.

const item = (id, label, extra = {}) => ({ type: 'item', id, label, ...extra });
const SEPARATOR = Object.freeze({ type: 'separator' });
const submenu = (id, label, items) => ({ type: 'submenu', id, label, items });

// The Manage Tanod items for a target: [id, label, isSenior, remove, danger].
function tanodItems(managerIsSenior, target) {
  if (managerIsSenior) {
    if (target.senior) return [];
    return target.enforcer ? [item('tanod-remove', 'Remove Tanod', { danger: true, arg: { isSenior: false, remove: true } })]
      : [item('tanod-make', 'Make Tanod', { arg: { isSenior: false, remove: false } })];
  }
  if (target.senior) {
    return [
      item('tanod-demote', 'Demote to Tanod', { arg: { isSenior: false, remove: false } }),
      item('kagawad-remove', 'Remove Kagawad', { danger: true, arg: { isSenior: true, remove: true } }),
    ];
  }
  if (target.enforcer) {
    return [
      item('kagawad-promote', 'Promote to Kagawad', { arg: { isSenior: true, remove: false } }),
      item('tanod-remove', 'Remove Tanod', { danger: true, arg: { isSenior: false, remove: true } }),
    ];
  }
  return [
    item('kagawad-make', 'Make Kagawad', { arg: { isSenior: true, remove: false } }),
    item('tanod-make', 'Make Tanod', { arg: { isSenior: false, remove: false } }),
  ];
}

const RESTRICTIONS = [['voice', 'Voice'], ['text', 'Text'], ['camera', 'Camera']];

// ctx: self, inRoom, relation ("accepted", "pending_sent", "pending_received", "none"), blocked,
// ignored, caller {isAdmin, isDev, isModerator, level, mayChangeLoginName}, services,
// remoteControl, has(seam) (a seam that is not provided draws nothing), inviteRooms
// [{id, name, title}], room {isCreator, callerEnforcer, callerSenior, targetEnforcer,
// targetSenior, raisedHand, disabled, restricted: {voice, text, camera}, webcamOn}.
export function menuItems(ctx) {
  const has = typeof ctx.has === 'function' ? ctx.has : () => true;
  const caller = ctx.caller || {};
  const room = ctx.room || {};
  const level = Number(caller.level) || 0;
  const self = !!ctx.self;
  const inRoom = !!ctx.inRoom;
  const out = [item('profile', 'View Profile')];
  if (has('startDmWith')) out.push(item('dm', 'Direct Message'));
  if (inRoom && !self && has('startWhisper')) out.push(item('whisper', 'Whisper'));
  if (!self) {
    const rel = ctx.relation;
    if (rel === 'accepted') out.push(item('friend-remove', 'Remove Friend'));
    else if (rel === 'pending_sent') out.push(item('friend-sent', 'Request Sent', { disabled: true }));
    else if (rel === 'pending_received') out.push(item('friend-accept', 'Accept Friend Request'));
    else out.push(item('friend-add', 'Add Friend'));
    out.push(SEPARATOR);
    out.push(ctx.blocked ? item('unblock', 'Unblock User') : item('block', 'Block User', { danger: true }));
    out.push(ctx.ignored ? item('unignore', 'Unignore User') : item('ignore', 'Ignore User'));
    out.push(item('report', '🚩 Report User', { danger: true }));
  }
  const gifts = [['gift-color', 'Gift Color', 'openGiftColor'], ['gift-badge', 'Gift Badge', 'openGiftBadge'],
    ['gift-crown', 'Gift Crown', 'openGiftCrown'], ['gift-highlight', 'Gift Highlight', 'openGiftHighlight']]
    .filter(([, , seam]) => has(seam)).map(([id, label]) => item(id, label));
  if (!self && ctx.services && gifts.length) out.push(SEPARATOR, submenu('gifts', 'Send a Gift', gifts));
  if (!self && inRoom && room.webcamOn && has('openCameraPopout')) out.push(SEPARATOR, item('camera', 'View Camera'));
  if (!self && ctx.remoteControl && has('requestRemoteControl')) out.push(item('remote', 'Request Remote Control'));
  if (!self) {
    const rooms = (ctx.inviteRooms || []).map((r) => item('invite-room', String(r.name), { title: r.title || String(r.name), arg: { channelId: r.id } }));
    out.push(SEPARATOR, submenu('invite', 'Invite to Private Room', [...rooms, ...(rooms.length ? [SEPARATOR] : []), item('private-room', '+ New Private Room')]));
  }
  const staff = !!caller.isAdmin || !!caller.isDev;
  const tools = [];
  if (staff && has('promptLocalNickname')) tools.push(item('nickname', 'Set Nickname'));
  if (!self) {
    if (staff || caller.isModerator) tools.push(item('rename', 'Change Display Name'));
    if (caller.mayChangeLoginName) tools.push(item('username', 'Edit Username'));
    if (caller.isAdmin || level >= 99) tools.push(item('currency', 'Add Currency', { wallet: true }));
    if (staff && level >= 99) tools.push(item('transfer', 'Transfer Admin', { danger: true }));
  }
  if (tools.length) out.push(SEPARATOR, submenu('admin', 'Admin Tools', tools));
  if (inRoom && !self && has('roomModerationState')) {
    const enforcer = !!room.callerEnforcer || !!room.callerSenior;
    if (caller.isAdmin || caller.isModerator || room.isCreator || enforcer) {
      const mod = [item('room-kick', 'Kick from Room'), item('room-ban', 'Ban from Room', { danger: true })];
      if (room.raisedHand && has('raisedHandQueue')) mod.push(item('unraise', 'Unraise Hand'));
      mod.push(room.disabled ? item('room-enable', 'Re-enable in Room', { warn: true }) : item('room-disable', 'Disable in Room', { danger: true }));
      const restricted = room.restricted || {};
      for (const [type, label] of RESTRICTIONS) {
        mod.push(restricted[type] ? item('restrict', `Re-enable ${label}`, { warn: true, arg: { type, disabled: false } })
          : item('restrict', `Disable ${label}`, { danger: true, arg: { type, disabled: true } }));
      }
      out.push(SEPARATOR, submenu('room-mod', 'Room Moderation', mod));
    }
    if (caller.isAdmin || room.isCreator || room.callerSenior) {
      const manager = caller.isAdmin || room.isCreator ? false : true;
      out.push(SEPARATOR, submenu('tanod', 'Manage Tanod', tanodItems(manager, { senior: !!room.targetSenior, enforcer: !!room.targetEnforcer })));
    }
  }
  return out;
}

// The labels of a menu, submenus as [label, [...]]: what the tests compare.
export function menuOutline(items) {
  return items.map((i) => (i.type === 'separator' ? '—' : i.type === 'submenu' ? [i.label, menuOutline(i.items)]
    : i.disabled ? `${i.label} (disabled)` : i.label));
}

// --- reports -----------------------------------------------------------------------------------

export const REPORT_CATEGORIES = {
  user: [['harassment', 'Harassment or bullying'], ['spam', 'Spam'], ['inappropriate', 'Inappropriate content'],
    ['impersonation', 'Impersonation'], ['other', 'Other']],
  room: [['inappropriate', 'Inappropriate name / topic / content'], ['spam', 'Spam or scam room'],
    ['harassment', 'Harassment hub'], ['other', 'Other']],
  issue: [['bug', 'Bug / technical issue'], ['inappropriate', 'Inappropriate content'], ['harassment', 'Harassment or abuse'],
    ['other', 'Other']],
};
export const REPORT_REASON_MAX = 1000;
export const reportType = (type) => (type === 'user' || type === 'room' ? type : 'issue');
export const REPORT_PLACEHOLDERS = { user: 'What happened?', room: "What's wrong with this room?", issue: 'Describe the issue…' };

// The report's title text (the caller escapes it).
export function reportTitle(type, name) {
  const n = typeof name === 'string' && name ? name : '';
  if (type === 'user') return `Report ${n || 'User'}`;
  if (type === 'room') return n ? `Report #${n}` : 'Report Room';
  return 'Report an Issue';
}

// What "submit-report" carries, or null when the details are blank.
export function reportPayload(type, { category, reason, targetUserId, channelCode } = {}) {
  const t = reportType(type);
  const text = typeof reason === 'string' ? reason.trim().slice(0, REPORT_REASON_MAX) : '';
  if (!text) return null;
  const known = REPORT_CATEGORIES[t].some(([v]) => v === category);
  const payload = { type: t, category: known ? category : 'other', reason: text };
  if (t === 'user' && targetUserId != null) payload.targetUserId = targetUserId;
  if (channelCode) payload.channelCode = channelCode;
  return payload;
}

// --- block and ignore sets ---------------------------------------------------------------------

export const userIdOf = (v) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
  return Number.isSafeInteger(n) ? n : null;
};

export function createBlockStore() {
  const blocked = new Set();
  const ignored = new Set();
  const setOf = (kind) => (kind === 'blocked' ? blocked : ignored);
  const idsOf = (listValue) => (Array.isArray(listValue) ? listValue : []).map((r) => userIdOf(r && typeof r === 'object' ? r.user_id : r)).filter((id) => id !== null);
  return {
    replace(kind, listValue) {
      const s = setOf(kind);
      s.clear();
      for (const id of idsOf(listValue)) s.add(id);
    },
    // Adds or removes one id; false for a payload without a valid id.
    patch(kind, payload, on) {
      const id = userIdOf(payload && typeof payload === 'object' ? payload.targetUserId : undefined);
      if (id === null) return false;
      if (on) setOf(kind).add(id);
      else setOf(kind).delete(id);
      return true;
    },
    isBlocked: (id) => blocked.has(userIdOf(id)),
    isIgnored: (id) => ignored.has(userIdOf(id)),
    isHidden: (id) => {
      const n = userIdOf(id);
      return n !== null && (blocked.has(n) || ignored.has(n));
    },
    reset() {
      blocked.clear();
      ignored.clear();
    },
  };
}

// --- staff dialogs -----------------------------------------------------------------------------

export const RENAME_MIN = 5;
export const renameAccepted = (answer) => typeof answer === 'string' && [...answer.trim()].length >= RENAME_MIN;
// The add-currency amount: a whole number from 1, or null.
export function currencyAmount(value) {
  const n = Math.round(Number(String(value ?? '').trim() === '' ? NaN : value));
  return Number.isFinite(n) && n >= 1 && n <= 1000000 ? n : null;
}

// Keeps a menu inside the window: left/top of a box of size w × h put at (x, y).
export const EDGE_PX = 8;
export function placeMenu(x, y, w, h, vw, vh) {
  let left = x;
  let top = y;
  if (left + w > vw - EDGE_PX) left = vw - EDGE_PX - w;
  if (top + h > vh - EDGE_PX) top = vh - EDGE_PX - h;
  return { left: Math.max(EDGE_PX, left), top: Math.max(EDGE_PX, top) };
}

// Where a submenu opens next to its trigger's box: {left: bool, up: bool}.
export function submenuSide(trigger, listW, listH, vw, vh) {
  const w = Math.max(listW || 0, 180);
  const h = Math.min(listH || 240, 280);
  return { left: trigger.right + w > vw, up: trigger.top + h > vh };
}
