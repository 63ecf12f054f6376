// Message events of the server, routed to the room or DM conversation this window holds, and
// the sending shared by the composers. Drawing is the room and DM windows' (their seams); what
// every window does alike (edits, deletes, previews) happens here on their message elements.
import {
  currentUser, events, findChannel, requestWithAck, seams, showToast,
} from '../core/index.js';
import { outgoingText } from './taggedStore.js';

const OWNER = 'messaging';
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const hasCode = (p) => isObject(p) && p.channelCode !== undefined && p.channelCode !== null && p.channelCode !== '';
const hasId = (p) => isObject(p) && p.messageId !== undefined && p.messageId !== null && p.messageId !== '';
const ownId = () => (currentUser ? Number(currentUser.id) : NaN);
const isOwn = (m) => Number(m.user_id) === ownId();

// Elements of one message id inside a window (room or DM).
function messageElements(win, id) {
  if (!win || typeof win.querySelectorAll !== 'function') return [];
  const key = String(id);
  return [...win.querySelectorAll('[data-msg-id]')].filter((el) => el.getAttribute('data-msg-id') === key);
}

// A message element with an in-place editor open in it.
const beingEdited = (el) => !!el.querySelector('.dm-edit-textarea, [contenteditable="true"]') || el.classList.contains('is-editing');

// "room", "dm" with the partner, or null: who a channel code belongs to in this window.
export function conversationOf(code, message) {
  const channel = findChannel(code);
  if (channel) {
    if (!channel.is_dm) return { kind: 'room' };
    return { kind: 'dm', partner: channel.dm_target || partnerOf(message) };
  }
  if (seams.call('roomState', code)) return { kind: 'room' };
  if (seams.call('isKnownDmCode', code)) {
    const partner = partnerOf(message);
    return partner ? { kind: 'dm', partner } : null;
  }
  return null;
}

function partnerOf(message) {
  if (!isObject(message)) return null;
  if (isObject(message.dm_target)) return message.dm_target;
  if (!isOwn(message) && message.user_id !== undefined) {
    return { id: message.user_id, username: message.username, avatar: message.avatar };
  }
  return null;
}

// Work on one DM waits for the key and decryption; later events of that DM wait behind it, so
// messages keep their order of arrival.
const dmQueues = new Map();
function inDmOrder(code, task) {
  const next = (dmQueues.get(code) || Promise.resolve()).then(task, task);
  dmQueues.set(code, next);
  next.then(() => {
    if (dmQueues.get(code) === next) dmQueues.delete(code);
  }, () => {});
  return next;
}

async function onNewMessage(payload) {
  if (!hasCode(payload) || !isObject(payload.message)) return;
  const code = payload.channelCode;
  const m = payload.message;
  if (isObject(m.mic_gift)) {
    const g = m.mic_gift;
    seams.call('showMicGiftEffect', {
      channelCode: code, giftId: g.giftId, emoji: g.emoji, iconUrl: g.iconUrl, name: g.name,
      fxAnimate: g.fxAnimate, fxSize: g.fxSize, fxConfetti: g.fxConfetti, fxDuration: g.fxDuration,
    });
  }
  const conv = conversationOf(code, m);
  if (!conv) return;
  if (conv.kind === 'room') {
    if (seams.call('showGameAnnouncement', code, m) === true) return;
    seams.call('receiveRoomMessage', code, m);
    return;
  }
  if (m.system && m.gift_event) {
    const state = seams.call('dmState', code);
    if (isOwn(m)) {
      if (state && state.visible) seams.call('appendDmMessage', code, m);
    } else {
      seams.call('receiveDmMessage', code, m, conv.partner);
    }
    return;
  }
  if (isOwn(m)) {
    seams.call('confirmOwnDmMessage', code, m);
    return;
  }
  if (m.system) return;
  await inDmOrder(code, async () => {
    await seams.callAsync('ensurePartnerKey', code, conv.partner);
    await seams.callAsync('decryptMessages', code, [m], conv.partner);
    seams.call('receiveDmMessage', code, m, conv.partner);
  });
}

function onWhisper(payload) {
  if (!hasCode(payload) || !isObject(payload.message)) return;
  const channel = findChannel(payload.channelCode);
  if (channel && !channel.is_dm) seams.call('receiveRoomMessage', payload.channelCode, payload.message);
}

async function onHistory(payload) {
  if (!hasCode(payload)) return;
  const code = payload.channelCode;
  const messages = Array.isArray(payload.messages) ? payload.messages.filter(isObject) : [];
  const dm = seams.call('dmState', code);
  if (dm) {
    const upTo = payload.dmReadReceipts && Number(payload.dmReadReceipts.otherReadUpTo);
    if (payload.dmReadReceipts && Number.isFinite(upTo)) dm.otherReadUpTo = upTo;
    if (!dm.pendingAutoShow && !dm.pendingLoadBefore) return;
    const partner = dm.dmTarget || null;
    await inDmOrder(code, async () => {
      await seams.callAsync('ensurePartnerKey', code, partner);
      await seams.callAsync('decryptMessages', code, messages, partner);
      if (dm.pendingAutoShow) seams.call('renderDmHistory', code, messages);
      else seams.call('prependDmHistory', code, messages);
    });
    return;
  }
  seams.call('applyRoomHistoryMeta', code, {
    enforcers: Array.isArray(payload.enforcers) ? payload.enforcers : undefined,
    seniorEnforcers: Array.isArray(payload.seniorEnforcers) ? payload.seniorEnforcers : undefined,
    settings: isObject(payload.settings) ? payload.settings : undefined,
    restrictions: Array.isArray(payload.restrictions) ? payload.restrictions.filter(isObject) : undefined,
  });
  const room = seams.call('roomState', code);
  if (!room) return;
  if (room.pendingCatchUp) seams.call('appendRoomMessages', code, messages);
  else if (room.pendingHistory) seams.call('renderRoomHistory', code, messages);
}

// The edited body, drawn through the renderer with the "(edited)" tag; the raw text kept for
// copying and editing.
function redraw(el, bodySelector, content) {
  const body = el.querySelector(bodySelector);
  if (!body) return;
  const bodyHtml = seams.call('renderMessageContent', content) + ' <span class="edited-tag">(edited)</span>';
  body.innerHTML = bodyHtml;
  el.setAttribute('data-raw', content);
  el.setAttribute('data-raw-content', content);
}

// DM bodies use their own class; room bodies the renderer's message-content.
export const DM_BODY = '.dm-float-msg-text';
export const ROOM_BODY = '.message-content';

async function onEdited(payload) {
  if (!hasCode(payload) || !hasId(payload) || typeof payload.content !== 'string') return;
  const code = payload.channelCode;
  const dmWin = seams.call('dmWindow', code);
  const dmEls = messageElements(dmWin, payload.messageId);
  if (dmWin && dmEls.length) {
    if (dmEls.some(beingEdited)) return;
    const dm = seams.call('dmState', code);
    const partner = dm && dm.dmTarget;
    const m = { id: payload.messageId, content: payload.content };
    await inDmOrder(code, async () => {
      await seams.callAsync('ensurePartnerKey', code, partner);
      await seams.callAsync('decryptMessages', code, [m], partner, { edit: true });
      for (const el of messageElements(seams.call('dmWindow', code), payload.messageId)) {
        if (beingEdited(el)) continue;
        if (seams.call('showDmEdit', code, el, m.content) !== true) redraw(el, DM_BODY, String(m.content ?? ''));
      }
    });
    return;
  }
  if (seams.call('isKnownDmCode', code) || (findChannel(code) && findChannel(code).is_dm)) return;
  const roomEls = messageElements(seams.call('roomWindow', code), payload.messageId);
  if (roomEls.some(beingEdited)) return;
  for (const el of roomEls) redraw(el, ROOM_BODY, payload.content);
}

function onDeleted(payload) {
  if (!hasCode(payload) || !hasId(payload)) return;
  const code = payload.channelCode;
  const dmEls = messageElements(seams.call('dmWindow', code), payload.messageId);
  const els = dmEls.length ? dmEls : messageElements(seams.call('roomWindow', code), payload.messageId);
  for (const el of els) el.remove();
}

function onReactions(payload) {
  if (!hasCode(payload) || !hasId(payload)) return;
  const code = payload.channelCode;
  const list = Array.isArray(payload.reactions) ? payload.reactions.filter(isObject) : [];
  if (seams.call('roomWindow', code)) seams.call('renderRoomReactions', code, payload.messageId, list);
  else if (seams.call('dmWindow', code)) seams.call('renderDmReactions', code, payload.messageId, list);
}

const FLAG_EVENTS = [
  ['message-pinned', 'pinned', true], ['message-unpinned', 'pinned', false],
  ['message-archived', 'archived', true], ['message-unarchived', 'archived', false],
];

function onTyping(payload) {
  if (!hasCode(payload) || typeof payload.username !== 'string' || !payload.username) return;
  seams.call('showTyping', payload.channelCode, payload.username);
}

function onLinkPreview(payload) {
  if (!hasId(payload) || !isObject(payload.preview)) return;
  const previewHtml = seams.call('linkPreviewHtml', payload.preview);
  if (typeof previewHtml !== 'string' || !previewHtml) return;
  for (const el of messageElements(document, payload.messageId)) {
    const body = el.querySelector(ROOM_BODY);
    if (!body) continue;
    const next = body.nextElementSibling;
    if (next && next.classList.contains('link-preview-card')) continue;
    body.insertAdjacentHTML('afterend', previewHtml);
  }
}

function onAnnouncement(payload) {
  if (!isObject(payload) || typeof payload.content !== 'string' || !payload.content.trim()) return;
  const codes = seams.call('visibleRoomCodes');
  for (const code of Array.isArray(codes) ? codes : []) {
    const win = seams.call('roomWindow', code);
    const shown = win && payload.id !== undefined
      && [...win.querySelectorAll('[data-announcement-id]')].some((el) => el.getAttribute('data-announcement-id') === String(payload.id));
    if (!shown) seams.call('addAdminAnnouncement', code, payload);
  }
}

function onRescinded(payload) {
  if (!isObject(payload) || payload.id === undefined || payload.id === null) return;
  const key = String(payload.id);
  for (const el of document.querySelectorAll('[data-announcement-id]')) {
    if (el.getAttribute('data-announcement-id') === key) el.remove();
  }
}

export function registerMessageHandlers() {
  const on = (event, fn) => events.registerSocketHandler(event, (...args) => {
    const result = fn(...args);
    if (result && typeof result.catch === 'function') result.catch((err) => console.error(`[Messaging] ${event} failed:`, err));
  }, OWNER);
  on('new-message', onNewMessage);
  on('whisper-message', onWhisper);
  on('message-history', onHistory);
  on('message-edited', onEdited);
  on('message-deleted', onDeleted);
  on('reactions-updated', onReactions);
  for (const [event, flag, value] of FLAG_EVENTS) {
    on(event, (p) => {
      if (!hasCode(p) || !hasId(p) || !seams.call('roomWindow', p.channelCode)) return;
      seams.call('setRoomMessageFlag', p.channelCode, p.messageId, flag, value);
    });
  }
  on('user-typing', onTyping);
  on('link-preview-ready', onLinkPreview);
  on('global-announcement', onAnnouncement);
  on('global-announcement-rescinded', onRescinded);
}

// --- sending ---------------------------------------------------------------------------------

// Sends a composer's text: trimmed, slash commands bare, DMs through the encryption rule.
// opts: replyTo (rooms). Resolves to the text sent, or null when nothing went out.
export async function sendComposerText(code, tagged, opts = {}) {
  const text = outgoingText(tagged);
  if (!text) return null;
  const channel = findChannel(code);
  const isDm = !!(channel && channel.is_dm) || !!seams.call('isKnownDmCode', code);
  let content = text;
  if (isDm) {
    const sealed = await seams.callAsync('encryptIfRequired', code, text);
    if (!isObject(sealed) || typeof sealed.content !== 'string') {
      const reason = isObject(sealed) && sealed.error ? String(sealed.error) : 'unknown error';
      showToast(`Encryption failed — message not sent: ${reason}`, 'error');
      return null;
    }
    content = sealed.content;
  }
  const payload = { code, content };
  if (opts.replyTo !== undefined && opts.replyTo !== null && !isDm) payload.replyTo = opts.replyTo;
  const socket = seams.call('getSocket');
  if (!socket) return null;
  socket.emit('send-message', payload);
  return text;
}

export function postAnnouncement(message, bannerUrl) {
  const payload = { message };
  if (bannerUrl) payload.bannerUrl = bannerUrl;
  return requestWithAck('post-announcement', payload).then((answer) => {
    if (answer && answer.success) showToast('Announcement posted', 'success');
    else showToast(`Failed to post announcement: ${(answer && answer.error) || 'unknown error'}`, 'error');
    return !!(answer && answer.success);
  });
}
