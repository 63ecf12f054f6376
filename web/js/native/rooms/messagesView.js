// A room's message list: histories, catch-up pages and live messages, one message's markup,
// announcement cards, flags, reactions, the typing line and link preview cards.
import {
  currentUser, escapeHtml, getSocket, hasPermission, isAdmin, LOCAL_KEYS, nameEffectClass, requestWithAck, resolveMediaUrl,
  safeHexColor, safeUrl, seams, userNameColor,
} from '../core/index.js';
import { reactionsRowHtml } from './reactionsView.js';
import { roomOnlineUsers, roomUiState, typingTimers } from './registryStore.js';
import {
  HISTORY_LIMIT, LIST_LIMIT, REPLY_BANNER_MAX, TYPING_SHOW_MS, awayLine, cut, isBannerPath, isJoinLeave, isObject, mentionsName,
  newerId, timeOf,
} from './roomsStore.js';

const MESSAGE_SIZES = { 1: 11, 2: 13.5, 3: 17 };
const BASE_SIZE = 13.5;
const TIER = /^[A-Za-z0-9_-]{1,40}$/;

export const messageList = (code) => document.getElementById(`room-float-messages-${code}`);
const renderHtml = (text) => {
  const out = seams.call('renderMessageContent', text);
  return typeof out === 'string' ? out : escapeHtml(text);
};
const myId = () => (currentUser ? Number(currentUser.id) : NaN);
const isMine = (m) => Number(m.user_id) === myId();
const nameFor = (id, name, fallback) => {
  const shown = seams.call('displayNameFor', id, name || fallback);
  return typeof shown === 'string' && shown ? shown : (name || fallback);
};

export function authorColor(m) {
  return userNameColor({ username: m.username, role: isObject(m.role) ? m.role : null, subColor: m.subColor });
}

const localTime = (t) => new Date(t).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
const localDate = (t) => new Date(t).toLocaleDateString();

// --- parts of a message --------------------------------------------------------------------

// Parsed inert: a template loads no images.
function plainOf(contentHtml) {
  const box = document.createElement('template');
  box.innerHTML = contentHtml;
  return box.content.textContent || '';
}

export function replyBannerHtml(ctx) {
  if (!isObject(ctx)) return '';
  const colour = userNameColor({ role: isObject(ctx.role) ? ctx.role : null, subColor: ctx.subColor });
  const preview = cut(plainOf(renderHtml(String(ctx.content ?? ''))), REPLY_BANNER_MAX);
  return `<div class="reply-banner" data-reply-msg-id="${escapeHtml(ctx.id)}"><span class="reply-line"></span>`
    + `<span class="reply-author" style="color:${colour}">${escapeHtml(nameFor(ctx.user_id, ctx.username, 'User'))}</span>`
    + `<span class="reply-preview">${escapeHtml(preview)}</span></div>`;
}

export function messageAvatarHtml(m) {
  const shape = /^[a-z-]{1,20}$/.test(m.avatar_shape || '') ? m.avatar_shape : 'circle';
  const src = typeof m.avatar === 'string' && m.avatar ? safeUrl(resolveMediaUrl(m.avatar)) : null;
  if (src) return `<img class="message-avatar message-avatar-img avatar-${shape}" src="${escapeHtml(src)}" alt="" loading="lazy" decoding="async">`;
  const initial = typeof m.username === 'string' && m.username ? m.username[0].toUpperCase() : '?';
  return `<div class="message-avatar avatar-${shape}" style="background:${authorColor(m)}">${escapeHtml(initial)}</div>`;
}

export function roleBadgeHtml(m) {
  const role = isObject(m.role) ? m.role : null;
  if (!role || typeof role.name !== 'string' || !role.name) return '';
  const colour = safeHexColor(m.subColor) || safeHexColor(role.color) || 'var(--text-muted)';
  return `<span class="user-role-badge msg-role-badge" style="color:${colour}">${escapeHtml(role.name)}</span>`;
}

export function whisperTagHtml(m) {
  if (!m.is_whisper) return '';
  if (isMine(m)) {
    const role = isObject(m.whisper_to_role) ? m.whisper_to_role : null;
    const colour = userNameColor({ role, subColor: m.whisper_to_sub_color });
    return `<span class="whisper-tag">🤫 Whisper to <span class="whisper-target" style="color:${colour}">${escapeHtml(nameFor(m.whisper_to, m.whisper_to_username, 'User'))}</span></span>`;
  }
  return `<span class="whisper-tag">🤫 Whisper from <span class="whisper-target" style="color:${authorColor(m)}">${escapeHtml(nameFor(m.user_id, m.username, 'User'))}</span></span>`;
}

const pinTagHtml = () => '<span class="msg-flag-tag msg-pin-tag" title="Pinned">📌</span>';
const archiveTagHtml = () => '<span class="msg-flag-tag msg-archive-tag" title="Protected">🛡️</span>';
const editedTagHtml = () => '<span class="edited-tag" title="Edited">(edited)</span>';

const webAddress = (v) => {
  if (typeof v !== 'string') return null;
  const safe = safeUrl(v);
  return safe && /^https?:\/\//i.test(safe) ? safe : null;
};

export function linkPreviewHtml(preview) {
  if (!isObject(preview) || typeof preview.title !== 'string' || !preview.title.trim()) return '';
  const href = webAddress(preview.url);
  const image = webAddress(preview.image);
  const imageHtml = image ? `<div class="link-preview-image"><img src="${escapeHtml(image)}" alt="" loading="lazy" decoding="async"></div>` : '';
  const desc = typeof preview.description === 'string' && preview.description ? `<div class="link-preview-desc">${escapeHtml(preview.description)}</div>` : '';
  const site = typeof preview.siteName === 'string' ? preview.siteName : '';
  const body = `${imageHtml}<div class="link-preview-body"><div class="link-preview-site">${escapeHtml(site)}</div>`
    + `<div class="link-preview-title">${escapeHtml(preview.title)}</div>${desc}</div>`;
  const cls = `link-preview-card${image ? '' : ' link-preview-no-image'}`;
  return href
    ? `<a class="${cls}" href="${escapeHtml(href)}" target="_blank" rel="noopener noreferrer nofollow">${body}</a>`
    : `<div class="${cls}">${body}</div>`;
}

// A preview image that fails leaves its card without the image block, whoever drew the card.
export function watchPreviewImages() {
  document.addEventListener('error', (e) => {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || !img.closest('.link-preview-image')) return;
    const card = img.closest('.link-preview-card');
    if (card) card.classList.add('link-preview-no-image');
  }, true);
}

export function applyMessageStyles(el, styles) {
  if (!el || !isObject(styles)) return;
  if (styles.bold) el.style.fontWeight = 'bold';
  if (styles.italic) el.style.fontStyle = 'italic';
  if (styles.underline) el.style.textDecoration = 'underline';
  const family = typeof styles.font === 'string' && styles.font ? seams.call('chatFontFamily', styles.font) : null;
  if (styles.size !== undefined && styles.size !== null) {
    let px = MESSAGE_SIZES[styles.size] || BASE_SIZE;
    if (family) px *= 1.5;
    if (px !== BASE_SIZE) el.style.fontSize = `${px}px`;
  }
  if (typeof styles.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(styles.color)) {
    el.style.color = styles.color;
    el.setAttribute('data-original-color', styles.color);
  }
  if (typeof family === 'string' && family) el.style.fontFamily = family;
}

function dataAttrs(el, m) {
  el.setAttribute('data-msg-id', String(m.id));
  el.setAttribute('data-user-id', String(m.user_id ?? 0));
  const t = timeOf(m.created_at);
  if (t) el.setAttribute('data-timestamp', String(t));
}

function systemTextHtml(m) {
  const text = String(m.content ?? '');
  let html = escapeHtml(text);
  const wrap = (name, colour) => `<span style="color:${colour};font-weight:600">${name}</span>`;
  if (isObject(m.name_colors) && Object.keys(m.name_colors).length) {
    const names = Object.keys(m.name_colors).filter((n) => n).sort((a, b) => b.length - a.length);
    const escaped = names.map((n) => escapeHtml(n));
    const pattern = new RegExp(escaped.map((n) => n.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|'), 'g');
    html = html.replace(pattern, (hit) => {
      const i = escaped.indexOf(hit);
      return wrap(hit, safeHexColor(m.name_colors[names[i]]) || 'var(--text-muted)');
    });
  } else if (typeof m.username === 'string' && m.username && text.includes(m.username)) {
    const name = escapeHtml(m.username);
    const at = html.indexOf(name);
    if (at >= 0) {
      const colour = safeHexColor(m.sub_color) || safeHexColor(m.role_color) || 'var(--text-muted)';
      html = html.slice(0, at) + wrap(name, colour) + html.slice(at + name.length);
    }
  }
  const icon = typeof m.badge_icon === 'string' ? safeUrl(resolveMediaUrl(m.badge_icon)) : null;
  if (icon) html = html.split('{{badge_icon}}').join(`<img class="system-badge-icon" src="${escapeHtml(icon)}" alt="" style="height:1em">`);
  return html;
}

function buildSystemMessage(m) {
  const el = document.createElement('div');
  el.className = 'system-message';
  dataAttrs(el, m);
  const text = String(m.content ?? '');
  if (isJoinLeave(text)) el.classList.add('join-leave-msg');
  if (m.gift_event) {
    el.classList.add('gift-message');
    if (m.mic_gift) el.classList.add('mic-gift-message');
    const giftHtml = systemTextHtml({ ...m, content: text.replace(/^🎁\s*/u, '') });
    el.innerHTML = `<span class="gift-message-icon">🎁</span><span class="gift-message-text">${giftHtml}</span>`;
    return el;
  }
  const away = awayLine(text);
  if (away) {
    el.classList.add('system-presence');
    const bodyHtml = systemTextHtml({ ...m, content: away.body });
    el.innerHTML = `<span class="system-presence-pill"><span class="system-presence-ico">${escapeHtml(away.icon)}</span><span class="system-presence-body">${bodyHtml}</span></span>`;
    return el;
  }
  const textHtml = systemTextHtml(m);
  el.innerHTML = textHtml;
  return el;
}

function highlightTier(m, code) {
  if (m.highlightTier !== undefined && m.highlightTier !== null && m.highlightTier !== '') return m.highlightTier;
  if (m.is_webhook || m.imported_from) return null;
  const members = roomOnlineUsers.get(String(code));
  const entry = Array.isArray(members) ? members.find((u) => isObject(u) && Number(u.id) === Number(m.user_id)) : null;
  if (entry && entry.highlightTier) return entry.highlightTier;
  if (isMine(m) && currentUser && currentUser.highlightTier) return currentUser.highlightTier;
  return null;
}

function messageHeaderHtml(m, state) {
  const t = timeOf(m.created_at);
  const timeHtml = t ? `<span class="message-time${state.showTimestamps ? ' msg-ts-visible' : ''}"${state.showTimestamps ? '' : ' style="display:none"'}>${escapeHtml(localTime(t))}</span>` : '';
  const author = nameFor(m.user_id, m.username, 'User');
  const fx = nameEffectClass({ role: isObject(m.role) ? m.role : null });
  return `<div class="message-header"><span class="message-author${fx}" style="color:${authorColor(m)}">${escapeHtml(author)}</span>`
    + `${roleBadgeHtml(m)}${timeHtml}${whisperTagHtml(m)}${m.pinned ? pinTagHtml() : ''}${m.is_archived ? archiveTagHtml() : ''}</div>`;
}

export function buildRoomMessage(m, code) {
  if (!isObject(m) || m.id === undefined || m.id === null) return null;
  if (m.system && Array.isArray(m.greeter_segments)) return null;
  if (m.system) return buildSystemMessage(m);
  const el = document.createElement('div');
  dataAttrs(el, m);
  if (!isMine(m) && seams.call('isHiddenUser', m.user_id) === true) {
    el.className = 'message user-blocked-hidden';
    return el;
  }
  const state = roomUiState(code);
  el.className = 'message';
  if (m.pinned) el.classList.add('pinned');
  if (m.is_archived) el.classList.add('archived');
  if (m.is_webhook) el.classList.add('webhook-message');
  if (m.imported_from) el.classList.add('imported-message');
  if (m.is_whisper) el.classList.add('whisper-message', isMine(m) ? 'whisper-outgoing' : 'whisper-incoming');
  const tier = highlightTier(m, code);
  if (tier !== null && TIER.test(String(tier))) {
    el.classList.add('premium-highlight');
    el.setAttribute('data-hl-tier', String(tier));
    // css-checked: tier passed TIER above
    el.style.setProperty('--premium-highlight', `var(--hl--${tier}, #F5B301)`);
  }
  const raw = typeof m.content === 'string' ? m.content : '';
  el.setAttribute('data-raw-content', raw);
  if (m.pinned) el.setAttribute('data-pinned', '1');
  if (m.is_archived) el.setAttribute('data-archived', '1');
  const contentHtml = renderHtml(raw) + (m.edited_at ? ` ${editedTagHtml()}` : '');
  const reactions = m.is_whisper ? '' : reactionsRowHtml(m.id, m.reactions, code);
  const reactionsHtml = typeof reactions === 'string' ? reactions : '';
  const messageHtml = replyBannerHtml(m.replyContext)
    + `<div class="message-row">${messageAvatarHtml(m)}<div class="message-body">${messageHeaderHtml(m, state)}`
    + `<div class="message-content">${contentHtml}</div>${linkPreviewHtml(m.link_preview)}</div>${reactionsHtml}</div>`;
  el.innerHTML = messageHtml;
  applyMessageStyles(el.querySelector('.message-content'), m.msg_styles);
  return el;
}

// --- the list ------------------------------------------------------------------------------

export function scrollToBottom(list) {
  if (!list) return;
  const down = () => {
    list.scrollTop = list.scrollHeight;
  };
  requestAnimationFrame(() => {
    down();
    requestAnimationFrame(down);
  });
}

function emptyStateHtml() {
  return '<div class="room-float-empty"><div class="room-float-empty-icon">#</div>'
    + '<div class="room-float-empty-title">No messages yet</div><div class="room-float-empty-line">Be the first to say something!</div></div>';
}

function dateSep(text) {
  const el = document.createElement('div');
  el.className = 'room-float-date-sep';
  el.textContent = text;
  return el;
}

function trim(list) {
  while (list.children.length > LIST_LIMIT) list.firstElementChild.remove();
}

const shownIds = (list) => new Set([...list.querySelectorAll('[data-msg-id]')].map((el) => el.getAttribute('data-msg-id')));
const cardTime = (el) => Number(el.getAttribute('data-timestamp')) || 0;

export function renderRoomHistory(code, messages) {
  const list = messageList(code);
  if (!list) return;
  const state = roomUiState(code);
  const cards = [...list.querySelectorAll('.room-admin-announcement')];
  const greeters = list.querySelectorAll('.greeter-announcement');
  const greeter = greeters.length ? greeters[greeters.length - 1] : null;
  list.textContent = '';
  const all = (Array.isArray(messages) ? messages : []).filter((m) => isObject(m) && !(m.system && Array.isArray(m.greeter_segments)));
  if (!all.length) {
    if (!cards.length && !greeter) {
      list.innerHTML = emptyStateHtml();
    } else {
      for (const c of cards) list.appendChild(c);
      if (greeter) list.appendChild(greeter);
    }
    scrollToBottom(list);
    return;
  }
  const shown = all.slice(-HISTORY_LIMIT);
  const pending = cards.slice().sort((a, b) => cardTime(a) - cardTime(b));
  let greeterPlaced = !greeter;
  let lastDate = null;
  for (const m of shown) {
    const t = timeOf(m.created_at);
    if (!greeterPlaced && t >= cardTime(greeter)) {
      list.appendChild(greeter);
      greeterPlaced = true;
    }
    while (pending.length && cardTime(pending[0]) && cardTime(pending[0]) <= t) list.appendChild(pending.shift());
    const day = t ? localDate(t) : lastDate;
    if (day !== lastDate && day !== null) list.appendChild(dateSep(day));
    lastDate = day;
    const el = buildRoomMessage(m, code);
    if (el) list.appendChild(el);
  }
  if (!greeterPlaced) list.appendChild(greeter);
  for (const c of pending) list.appendChild(c);
  trim(list);
  scrollToBottom(list);
  state.newestMsgId = null;
  state.newestMsgId = newerId(null, shown[shown.length - 1].id);
}

function removeEmpty(list) {
  for (const el of list.querySelectorAll('.room-float-empty')) el.remove();
}

export function appendRoomMessages(code, messages) {
  const list = messageList(code);
  const page = (Array.isArray(messages) ? messages : []).filter(isObject);
  if (!list || !page.length) return;
  const state = roomUiState(code);
  removeEmpty(list);
  const seps = list.querySelectorAll('.room-float-date-sep');
  let lastDate = seps.length ? seps[seps.length - 1].textContent : null;
  const ids = shownIds(list);
  for (const m of page) {
    if (ids.has(String(m.id))) continue;
    const t = timeOf(m.created_at);
    const day = t ? localDate(t) : lastDate;
    if (day !== lastDate && day !== null) list.appendChild(dateSep(day));
    lastDate = day;
    const el = buildRoomMessage(m, code);
    if (!el) continue;
    list.appendChild(el);
    ids.add(String(m.id));
    state.newestMsgId = newerId(state.newestMsgId, m.id);
  }
  trim(list);
  if (!state.scrollFrozen) scrollToBottom(list);
}

export function appendRoomMessage(code, m) {
  const list = messageList(code);
  if (!list || !isObject(m)) return;
  const state = roomUiState(code);
  removeEmpty(list);
  if (shownIds(list).has(String(m.id))) return;
  const el = buildRoomMessage(m, code);
  if (!el) return;
  list.appendChild(el);
  trim(list);
  state.newestMsgId = newerId(state.newestMsgId, m.id);
  if (!state.scrollFrozen) scrollToBottom(list);
}

export function markRoomRead(code, messageId) {
  const socket = getSocket();
  if (socket && socket.connected && messageId !== undefined && messageId !== null) socket.emit('mark-read', { code, messageId });
}

// A live message or whisper. hooks: { isCollapsed(code), setRoomUnread(code, n), showUnreadBadge(code, n) }.
export function receiveRoomMessage(code, m, hooks) {
  if (!isObject(m)) return;
  const state = roomUiState(code);
  const open = !!state.visible;
  const collapsed = open && hooks.isCollapsed(code);
  const focused = open && !collapsed && document.visibilityState !== 'hidden';
  const mine = isMine(m);
  const greeter = !!m.system && Array.isArray(m.greeter_segments);
  const special = !!m.ntt_announcement || !!m.trivia_announcement || greeter;
  if (open) {
    if (greeter) seams.runHooks('greeterMessage', code, m);
    else if (!m.ntt_announcement && !m.trivia_announcement) appendRoomMessage(code, m);
  }
  const myName = currentUser && currentUser.username;
  if (!mine && !special && mentionsName(m.content, myName)) seams.call('playNotifySound', 'mention', LOCAL_KEYS.mentionVolume);
  if (focused) {
    markRoomRead(code, m.id);
    return;
  }
  if (open && collapsed) {
    state.unreadCount += 1;
    hooks.showUnreadBadge(code, state.unreadCount);
  }
  if (!mine && !special) hooks.bumpChannelUnread(code);
}

export function renderRoomReactions(code, messageId, reactions) {
  const list = messageList(code);
  if (!list) return;
  for (const el of list.querySelectorAll('[data-msg-id]')) {
    if (el.getAttribute('data-msg-id') !== String(messageId) || el.classList.contains('whisper-message')) continue;
    const row = el.querySelector('.message-row');
    if (!row) continue;
    for (const old of row.querySelectorAll('.message-reactions')) old.remove();
    const rowHtml = reactionsRowHtml(messageId, reactions, code);
    if (rowHtml) row.insertAdjacentHTML('beforeend', rowHtml);
  }
}

const FLAG_TAGS = {
  pinned: { cls: 'pinned', attr: 'data-pinned', tag: '.msg-pin-tag', tagHtml: pinTagHtml },
  archived: { cls: 'archived', attr: 'data-archived', tag: '.msg-archive-tag', tagHtml: archiveTagHtml },
};

export function applyMessageFlag(code, messageId, flag, on) {
  const spec = FLAG_TAGS[flag];
  const list = messageList(code);
  if (!spec || !list) return;
  for (const el of list.querySelectorAll('[data-msg-id]')) {
    if (el.getAttribute('data-msg-id') !== String(messageId)) continue;
    el.classList.toggle(spec.cls, !!on);
    el.setAttribute(spec.attr, on ? '1' : '');
    const header = el.querySelector('.message-header');
    if (!header) continue;
    const tag = header.querySelector(spec.tag);
    if (on && !tag) header.insertAdjacentHTML('beforeend', spec.tagHtml());
    if (!on && tag) tag.remove();
  }
}

export function showTyping(code, username) {
  const line = document.getElementById(`room-float-typing-${code}`);
  if (!line) return;
  line.textContent = `${username} is typing…`;
  line.style.display = '';
  clearTimeout(typingTimers.get(code));
  typingTimers.set(code, setTimeout(() => {
    typingTimers.delete(code);
    line.style.display = 'none';
    line.textContent = '';
  }, TYPING_SHOW_MS));
}

// --- announcements -------------------------------------------------------------------------

const mayRescind = () => isAdmin() || hasPermission('announcement');

function announcementCardHtml(a) {
  const t = timeOf(a.createdAt);
  const sender = typeof a.senderName === 'string' && a.senderName ? a.senderName : 'Admin';
  const banner = isBannerPath(a.bannerUrl) ? safeUrl(resolveMediaUrl(a.bannerUrl)) : null;
  const bannerHtml = banner ? `<img class="room-admin-announcement-banner" src="${escapeHtml(banner)}" alt="">` : '';
  const rescind = a.id !== undefined && a.id !== null && mayRescind()
    ? `<button type="button" class="room-admin-announcement-rescind" title="Rescind announcement" data-rescind-id="${escapeHtml(a.id)}">✕</button>` : '';
  return '<div class="room-admin-announcement-icon" aria-hidden="true">🔔</div><div class="room-admin-announcement-main">'
    + `<div class="room-admin-announcement-head"><span class="room-admin-announcement-tag">Announcement</span>`
    + `<span class="room-admin-announcement-from">${escapeHtml(`from ${sender}`)}</span>`
    + `${t ? `<span class="room-admin-announcement-time">${escapeHtml(localTime(t))}</span>` : ''}${rescind}</div>`
    + `${bannerHtml}<div class="room-admin-announcement-text">${renderHtml(String(a.content ?? ''))}</div></div>`;
}

export function announcementCard(a) {
  const el = document.createElement('div');
  el.className = 'room-admin-announcement';
  if (a.id !== undefined && a.id !== null) el.setAttribute('data-announcement-id', String(a.id));
  const t = timeOf(a.createdAt);
  if (t) el.setAttribute('data-timestamp', String(t));
  const cardHtml = announcementCardHtml(a);
  el.innerHTML = cardHtml;
  return el;
}

export function addAdminAnnouncement(code, a) {
  const list = messageList(code);
  if (!list || !isObject(a) || typeof a.content !== 'string' || !a.content.trim()) return;
  if (a.id !== undefined && a.id !== null && [...list.querySelectorAll('[data-announcement-id]')].some((el) => el.getAttribute('data-announcement-id') === String(a.id))) return;
  removeEmpty(list);
  // By its time among the messages shown; without one, after them all.
  const card = announcementCard(a);
  const t = cardTime(card);
  const next = t ? [...list.querySelectorAll('[data-timestamp]')].find((el) => el !== card && cardTime(el) > t) : null;
  list.insertBefore(card, next || null);
  trim(list);
  if (!roomUiState(code).scrollFrozen) scrollToBottom(list);
}

export async function rescindAnnouncement(id) {
  const key = String(id);
  const buttons = [...document.querySelectorAll('.room-admin-announcement-rescind')].filter((b) => b.getAttribute('data-rescind-id') === key);
  for (const b of buttons) b.disabled = true;
  const answer = await requestWithAck('rescind-announcement', { id: Number.isFinite(Number(id)) ? Number(id) : id });
  if (answer && answer.success) return;
  for (const b of buttons) b.disabled = false;
}

// Clicks inside a list: the image viewer, reaction badges, banner images and rescind buttons.
export function onListClick(code, e) {
  const t = e.target;
  const rescind = t.closest('.room-admin-announcement-rescind');
  if (rescind) {
    rescindAnnouncement(rescind.getAttribute('data-rescind-id'));
    return;
  }
  const badge = t.closest('.reaction-badge');
  if (badge) {
    const msg = badge.closest('[data-msg-id]');
    const socket = getSocket();
    if (msg && socket && socket.connected) socket.emit('toggle-reaction', { code, messageId: Number(msg.getAttribute('data-msg-id')), emoji: badge.getAttribute('data-emoji') });
    return;
  }
  if (t.classList && (t.classList.contains('chat-image') || t.classList.contains('room-admin-announcement-banner'))) {
    seams.call('openLightbox', t.getAttribute('src'));
  }
}
