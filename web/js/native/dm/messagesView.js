// The conversation inside a DM window: message elements, history pages with date separators
// and grouping, live appends, the "New Messages" mark, read receipts and "Seen", reactions,
// the message menu and editing in place.
import {
  LOCAL_KEYS, currentUser, escapeHtml, findChannel, seams, serverSettings, showDialog,
  showToast, storage, userNameColor,
} from '../core/index.js';
import {
  FAILURE_TEXT, MAX_LIVE_ELEMENTS, MENU_ARM_MS, READ_DELAY_MS, dmRegistry, firstPagePaging, groupsAfter,
  layoutHistory, matchPending, olderPagePaging, parseUnreadMarks, partnerName, sameUser, seenTarget, serverId,
  settingOn, shouldLoadOlder, shownText,
} from './dmStore.js';
import { emitIfConnected, isDmFocused, mediaImage, part, setUnreadBadge, topDmZ } from './windowView.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isMine = (m) => sameUser(m && m.user_id, currentUser && currentUser.id);
const TIER = /^[A-Za-z0-9_-]{1,40}$/;
const timeMs = (m) => {
  const t = Date.parse(m && m.created_at);
  return Number.isFinite(t) ? t : 0;
};
export const dateText = (ms) => new Date(ms).toLocaleDateString();
export const timeText = (ms) => new Date(ms).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
const listOf = (code) => part(code, 'messages');
export const readStatusOn = () => settingOn(serverSettings, 'dm_read_status');

// --- elements ----------------------------------------------------------------------------

function avatarCircle(message, dmTarget, name) {
  const circle = document.createElement('div');
  circle.className = 'dm-float-av-circle';
  const mine = isMine(message);
  const avatar = mine ? currentUser && currentUser.avatar : message.avatar || (dmTarget && dmTarget.avatar);
  const img = mediaImage('dm-float-av-img', avatar);
  if (img) {
    circle.appendChild(img);
  } else {
    circle.textContent = (Array.from(String(name).trim())[0] || '?').toUpperCase();
    circle.style.background = userNameColor(message);
  }
  return circle;
}

function giftNotice(message) {
  const el = document.createElement('div');
  el.className = 'dm-float-msg-wrap dm-gift-notice';
  el.setAttribute('data-msg-id', String(message.id ?? ''));
  el.setAttribute('data-timestamp', String(timeMs(message)));
  const text = document.createElement('span');
  text.className = 'dm-gift-notice-text';
  const pieces = String(typeof message.content === 'string' ? message.content : '').split('{{badge_icon}}');
  pieces.forEach((piece, i) => {
    if (i > 0) text.appendChild(mediaImage('dm-gift-notice-badge', message.badge_icon) || document.createTextNode('{{badge_icon}}'));
    text.appendChild(document.createTextNode(piece));
  });
  el.appendChild(text);
  return el;
}

function placeholder(message, cls, withSender) {
  const el = document.createElement('div');
  el.className = `dm-float-msg-wrap ${cls}`;
  el.setAttribute('data-msg-id', String(message.id ?? ''));
  if (withSender) {
    el.setAttribute('data-user-id', String(message.user_id ?? ''));
    el.setAttribute('data-timestamp', String(timeMs(message)));
  }
  return el;
}

// A body's markup: the grouped time first, the rendered text, the "(edited)" tag.
function bodyMarkup(text, { groupedTime, edited }) {
  const timeHtml = groupedTime ? `<span class="dm-float-grouped-time">${escapeHtml(groupedTime)}</span>` : '';
  const contentHtml = seams.call('renderMessageContent', text);
  const editedHtml = edited ? ' <span class="dm-edited-tag">(edited)</span>' : '';
  return timeHtml + contentHtml + editedHtml;
}

export function buildDmMessage(message, { isGrouped = false, dmTarget = null } = {}, code = '') {
  if (message.system && message.gift_event) return giftNotice(message);
  if (message.system) return placeholder(message, 'dm-system-hidden', false);
  const mine = isMine(message);
  if (!mine && seams.call('isHiddenUser', message.user_id)) return placeholder(message, 'user-blocked-hidden', true);
  const ms = timeMs(message);
  const time = timeText(ms);
  const el = document.createElement('div');
  el.className = 'dm-float-msg-wrap';
  if (mine) el.classList.add('dm-float-msg-wrap-own');
  if (isGrouped) el.classList.add('dm-float-msg-wrap-grouped');
  if (message.is_buzz) el.classList.add('dm-float-msg-wrap-buzz');
  el.setAttribute('data-msg-id', String(message.id ?? ''));
  el.setAttribute('data-user-id', String(message.user_id ?? ''));
  el.setAttribute('data-timestamp', String(ms));
  const tier = message.highlightTier || (mine && currentUser ? currentUser.highlightTier : null);
  if (tier && TIER.test(String(tier)) && !message.is_buzz) {
    el.classList.add('premium-highlight');
    el.setAttribute('data-hl-tier', String(tier));
    // css-checked: tier passed TIER above
    el.style.setProperty('--premium-highlight', `var(--hl--${tier}, #F5B301)`);
  }
  const name = seams.call('displayNameFor', message.user_id, message.username || 'User') || message.username || 'User';
  const col = document.createElement('div');
  col.className = 'dm-float-av-col';
  if (!isGrouped) col.appendChild(avatarCircle(message, dmTarget, name));
  const bubble = document.createElement('div');
  bubble.className = 'dm-float-bubble';
  if (!isGrouped) {
    const meta = document.createElement('div');
    meta.className = 'dm-float-meta';
    const n = document.createElement('span');
    n.className = 'dm-float-msg-name';
    n.textContent = name;
    const c = userNameColor(message);
    if (c !== 'var(--text-muted)' && !mine) n.style.color = c;
    const t = document.createElement('span');
    t.className = 'dm-float-msg-time';
    t.textContent = time;
    meta.append(n, t);
    bubble.appendChild(meta);
  }
  const text = shownText(message.content);
  const body = document.createElement('div');
  body.className = 'dm-float-msg-text';
  const bodyHtml = bodyMarkup(text, { groupedTime: isGrouped ? time : '', edited: !!message.edited_at });
  body.innerHTML = bodyHtml;
  // A decrypted image reference: the encryption feature fetches, decrypts and draws it.
  if (text.startsWith('e2e-img:')) {
    const holder = document.createElement('div');
    body.replaceChildren(...body.querySelectorAll('.dm-float-grouped-time'), holder);
    seams.call('showEncryptedImage', holder, text, code, dmTarget);
  }
  bubble.appendChild(body);
  el.setAttribute('data-raw-content', text);
  const reactions = document.createElement('div');
  reactions.className = 'dm-float-reactions';
  const rowHtml = String(seams.call('reactionsRowHtml', message.id, Array.isArray(message.reactions) ? message.reactions : []) || '');
  reactions.innerHTML = rowHtml;
  bubble.appendChild(reactions);
  el.append(col, bubble);
  void code;
  return el;
}

// --- history -----------------------------------------------------------------------------

function readMarks() {
  return parseUnreadMarks(storage.local.get(LOCAL_KEYS.dmUnread));
}
function writeMarks(marks) {
  storage.local.set(LOCAL_KEYS.dmUnread, JSON.stringify(marks));
}
const markOf = (code) => {
  const v = readMarks()[code];
  return v === undefined ? null : v;
};

function markerElement() {
  const el = document.createElement('div');
  el.className = 'dm-float-unread-marker';
  const label = document.createElement('span');
  label.className = 'dm-float-unread-marker-label';
  label.textContent = 'New Messages';
  el.appendChild(label);
  return el;
}
function dateSeparator(text) {
  const el = document.createElement('div');
  el.className = 'dm-float-date-sep';
  el.textContent = text;
  return el;
}
function emptyState() {
  const el = document.createElement('div');
  el.className = 'dm-float-empty';
  const icon = document.createElement('div');
  icon.className = 'dm-float-empty-icon';
  icon.textContent = '💬';
  const title = document.createElement('div');
  title.className = 'dm-float-empty-title';
  title.textContent = 'No messages yet';
  const hint = document.createElement('div');
  hint.className = 'dm-float-empty-text';
  hint.textContent = 'Say hello! 👋';
  el.append(icon, title, hint);
  return el;
}

function buildPage(code, messages, mark) {
  const s = dmRegistry.state(code);
  const frag = document.createDocumentFragment();
  for (const item of layoutHistory(messages, { dateText, mark })) {
    if (item.kind === 'date') frag.appendChild(dateSeparator(item.text));
    else if (item.kind === 'marker') frag.appendChild(markerElement());
    else frag.appendChild(buildDmMessage(item.message, { isGrouped: item.grouped, dmTarget: s.dmTarget }, code));
  }
  return frag;
}

export function setChannelUnread(code, n) {
  const ch = findChannel(code);
  if (ch) ch.unreadCount = n;
  seams.call('renderFriends');
}

// A history seen in a focused window: the count is what lies below the unread mark, and the
// newest message is read.
export function readShownHistory(code) {
  const list = listOf(code);
  const s = dmRegistry.existing(code);
  const all = list ? list.querySelectorAll('[data-msg-id]') : [];
  if (!s || !all.length) return;
  const marker = list.querySelector('.dm-float-unread-marker');
  let n = 0;
  if (marker) for (let el = marker.nextElementSibling; el; el = el.nextElementSibling) if (el.classList.contains('dm-float-msg-wrap')) n++;
  s.unreadCount = n;
  setChannelUnread(code, n);
  setUnreadBadge(code, 0);
  markDmRead(code, all[all.length - 1].getAttribute('data-msg-id'), true);
}

export function renderDmHistory(code, messages) {
  const list = listOf(code);
  const s = dmRegistry.state(code);
  s.pendingAutoShow = null;
  if (!list) return;
  const page = (Array.isArray(messages) ? messages : []).filter(isObject);
  list.replaceChildren();
  if (!page.length) {
    list.appendChild(emptyState());
    s.oldestMsgId = null;
    s.noMoreHistory = false;
    return;
  }
  const mark = markOf(code);
  Object.assign(s, firstPagePaging(page));
  list.appendChild(buildPage(code, page, mark));
  refreshDmSeen(code);
  const marker = list.querySelector('.dm-float-unread-marker');
  if (isDmFocused(code)) readShownHistory(code);
  requestAnimationFrame(() => {
    if (marker) list.scrollTop = marker.offsetTop - list.offsetTop;
    else list.scrollTop = list.scrollHeight;
  });
}

export function prependDmHistory(code, messages) {
  const list = listOf(code);
  const s = dmRegistry.state(code);
  s.pendingLoadBefore = false;
  s.loadingHistory = false;
  if (!list) return;
  // Measured as the user saw it, placeholder included, so the view stays where it was.
  const oldHeight = list.scrollHeight;
  const oldTop = list.scrollTop;
  list.querySelector('.dm-float-history-loading')?.remove();
  const page = (Array.isArray(messages) ? messages : []).filter(isObject);
  const paging = olderPagePaging(page);
  s.noMoreHistory = paging.noMoreHistory;
  if (paging.empty) return;
  s.oldestMsgId = paging.oldestMsgId;
  const frag = buildPage(code, page, null);
  // One date is separated once: the shown page's first separator goes when the older page ends on its day.
  const first = list.firstElementChild;
  const seps = frag.querySelectorAll('.dm-float-date-sep');
  if (first && first.classList.contains('dm-float-date-sep') && seps.length && seps[seps.length - 1].textContent === first.textContent) first.remove();
  list.insertBefore(frag, list.firstChild);
  list.scrollTop = list.scrollHeight - oldHeight + oldTop;
}

export function requestOlderPage(code) {
  const list = listOf(code);
  const s = dmRegistry.state(code);
  s.loadingHistory = true;
  s.pendingLoadBefore = true;
  const ph = document.createElement('div');
  ph.className = 'dm-float-history-loading';
  ph.textContent = 'Loading older messages…';
  list.insertBefore(ph, list.firstChild);
  emitIfConnected('get-messages', { code, before: s.oldestMsgId, limit: 50 });
}

function lastMessageInfo(list) {
  const all = list.querySelectorAll('[data-msg-id]');
  const last = all[all.length - 1];
  if (!last) return null;
  return {
    userId: last.getAttribute('data-user-id'),
    timestamp: Number(last.getAttribute('data-timestamp')) || 0,
  };
}

export function appendDmMessage(code, message) {
  const list = listOf(code);
  if (!list || !isObject(message)) return null;
  const s = dmRegistry.state(code);
  list.querySelector('.dm-float-empty')?.remove();
  const last = lastMessageInfo(list);
  const ms = timeMs(message);
  const sameDay = last && dateText(last.timestamp) === dateText(ms);
  if (!sameDay && (last || !list.querySelector('.dm-float-date-sep'))) list.appendChild(dateSeparator(dateText(ms)));
  const grouped = !!sameDay && !message.system && last.userId !== null && groupsAfter(last, message);
  const el = buildDmMessage(message, { isGrouped: grouped, dmTarget: s.dmTarget }, code);
  list.appendChild(el);
  while (list.children.length > MAX_LIVE_ELEMENTS) list.firstElementChild.remove();
  list.scrollTop = list.scrollHeight;
  return el;
}

// --- read receipts -----------------------------------------------------------------------

export function markDmRead(code, messageId, immediate = false) {
  if (!readStatusOn()) return;
  const s = dmRegistry.state(code);
  clearTimeout(s.readTimers.get(code));
  s.readTimers.delete(code);
  const ch = findChannel(code);
  const id = serverId(messageId) ?? serverId(ch && ch.latestMessageId);
  if (id === null) return;
  const send = () => {
    s.readTimers.delete(code);
    emitIfConnected('mark-read', { code, messageId: id });
  };
  if (immediate) send();
  else s.readTimers.set(code, setTimeout(send, READ_DELAY_MS));
}

// The window gained focus: the badge and counts go, the newest element is read.
export function readOnFocus(code) {
  const s = dmRegistry.existing(code);
  if (!s || !s.visible) return;
  setUnreadBadge(code, 0);
  s.unreadCount = 0;
  setChannelUnread(code, 0);
  const list = listOf(code);
  const all = list ? list.querySelectorAll('[data-msg-id]') : [];
  const last = all[all.length - 1];
  if (last) markDmRead(code, last.getAttribute('data-msg-id'), true);
}

export function onDmMessageRead(payload) {
  if (!isObject(payload)) return;
  const s = dmRegistry.existing(payload.channelCode);
  const id = serverId(payload.messageId);
  if (!s || id === null) return;
  if (id > s.otherReadUpTo) s.otherReadUpTo = id;
  refreshDmSeen(s.channelCode);
}

export function refreshDmSeen(code) {
  const list = listOf(code);
  if (!list) return;
  for (const el of list.querySelectorAll('.dm-seen-indicator')) el.remove();
  for (const el of list.querySelectorAll('.dm-seen-shown')) el.classList.remove('dm-seen-shown');
  if (!readStatusOn()) return;
  const s = dmRegistry.state(code);
  const own = [...list.querySelectorAll('.dm-float-msg-wrap-own[data-msg-id]')];
  const target = seenTarget(own.map((el) => el.getAttribute('data-msg-id')), Number(s.otherReadUpTo) || 0);
  if (target === null) return;
  const el = own.filter((e) => e.getAttribute('data-msg-id') === target).pop();
  const seen = document.createElement('span');
  seen.className = 'dm-seen-indicator';
  seen.textContent = 'Seen';
  seen.title = `Seen by ${partnerName(s.dmTarget) || '?'}`;
  el.appendChild(seen);
  el.classList.add('dm-seen-shown');
}

// --- own messages ------------------------------------------------------------------------

const confirmQueues = new Map();

// The echo of an own message: the oldest pending element with its text takes the server id;
// one that matches nothing was sent from elsewhere and is shown once.
export function confirmOwnDmMessage(code, message) {
  const key = String(code);
  const prev = confirmQueues.get(key) || Promise.resolve();
  const next = prev.then(() => confirmNow(key, message), () => confirmNow(key, message));
  confirmQueues.set(key, next.catch(() => {}));
  return next;
}

async function confirmNow(code, message) {
  const s = dmRegistry.existing(code);
  const list = listOf(code);
  if (!s || !s.visible || !list || !isObject(message)) return;
  const m = { ...message };
  if (typeof m.content === 'string') await seams.callAsync('decryptMessages', code, [m], s.dmTarget);
  const id = serverId(m.id);
  if (id !== null && [...list.querySelectorAll('[data-msg-id]')].some((el) => el.getAttribute('data-msg-id') === String(id))) return;
  const text = shownText(m.content);
  const pending = [...list.querySelectorAll('.dm-float-msg-wrap-own[data-msg-id]')]
    .map((el) => ({ id: el.getAttribute('data-msg-id'), text: el.getAttribute('data-raw-content'), el }));
  const hit = text === FAILURE_TEXT ? null : matchPending(pending, text);
  if (hit) hit.el.setAttribute('data-msg-id', String(m.id));
  else appendDmMessage(code, m);
  refreshDmSeen(code);
}

// --- edits from the server, reactions ----------------------------------------------------

function elementsOf(code, id) {
  const list = listOf(code);
  if (!list) return [];
  return [...list.querySelectorAll('[data-msg-id]')].filter((el) => el.getAttribute('data-msg-id') === String(id));
}

export function setDmMessageBody(el, text, { edited = true } = {}) {
  const body = el.querySelector('.dm-float-msg-text');
  if (!body) return;
  const grouped = body.querySelector('.dm-float-grouped-time');
  const bodyHtml = bodyMarkup(text, { groupedTime: grouped ? grouped.textContent : '', edited });
  body.innerHTML = bodyHtml;
  el.setAttribute('data-raw-content', text);
}

// An edit announced by the server, already decrypted by routing.
export function showDmEdit(code, el, content) {
  setDmMessageBody(el, shownText(content));
  return true;
}

export function renderDmReactions(code, messageId, reactions) {
  for (const el of elementsOf(code, messageId)) {
    const box = el.querySelector('.dm-float-reactions');
    if (!box) continue;
    const rowHtml = String(seams.call('reactionsRowHtml', messageId, Array.isArray(reactions) ? reactions : []) || '');
    box.innerHTML = rowHtml;
  }
}

// --- the unread mark ---------------------------------------------------------------------

function markUnreadFrom(code, el) {
  const id = el.getAttribute('data-msg-id');
  const marks = readMarks();
  marks[code] = serverId(id) ?? id;
  writeMarks(marks);
  const list = listOf(code);
  list.querySelector('.dm-float-unread-marker')?.remove();
  list.insertBefore(markerElement(), el);
  showToast('Marked as unread', 'info');
}

function clearUnreadMark(code) {
  const marks = readMarks();
  delete marks[code];
  writeMarks(marks);
  listOf(code)?.querySelector('.dm-float-unread-marker')?.remove();
}

// --- the message menu --------------------------------------------------------------------

let menu = null;

export function closeDmMessageMenu() {
  if (!menu) return;
  menu.cleanup();
  menu.el.remove();
  menu = null;
}
export const dmMessageMenuOpen = () => !!menu;

const currentId = (el) => {
  const id = el.getAttribute('data-msg-id');
  return serverId(id) ?? id;
};

export function openDmMessageMenu(x, y, code, el) {
  closeDmMessageMenu();
  const raw = el.getAttribute('data-raw-content');
  const mine = el.classList.contains('dm-float-msg-wrap-own');
  const admin = !!(currentUser && currentUser.isAdmin);
  const markedId = markOf(code);
  const items = [['react', 'React'], ['mark', 'Mark as unread from here']];
  if (markedId !== null && String(markedId) === el.getAttribute('data-msg-id')) items.push(['clear', 'Clear unread mark']);
  const canCopy = typeof raw === 'string' && raw !== '' && !raw.startsWith('[Encrypted');
  if (canCopy) items.push(['-'], ['copy', 'Copy text']);
  if (mine || admin) {
    items.push(['-']);
    if (mine) items.push(['edit', 'Edit']);
    items.push(['delete', 'Delete']);
  }
  const box = document.createElement('div');
  box.id = 'dm-msg-ctx';
  box.className = 'dm-msg-ctx-menu';
  box.setAttribute('role', 'menu');
  const itemsHtml = items.map(([action, label]) => (action === '-'
    ? '<div class="dm-msg-ctx-divider"></div>'
    : `<button type="button" class="dm-msg-ctx-item${action === 'delete' ? ' danger' : ''}" role="menuitem" data-action="${escapeHtml(action)}">${escapeHtml(label)}</button>`)).join('');
  box.innerHTML = itemsHtml;
  box.style.zIndex = String(topDmZ() + 100);
  box.style.maxHeight = `${Math.max(0, window.innerHeight - 16)}px`;
  document.body.appendChild(box);
  const w = box.offsetWidth;
  const h = box.offsetHeight;
  box.style.left = `${Math.max(8, Math.min(x, window.innerWidth - w - 8))}px`;
  box.style.top = `${Math.max(8, Math.min(y, window.innerHeight - h - 8))}px`;
  box.addEventListener('click', (e) => {
    const item = e.target instanceof Element ? e.target.closest('[data-action]') : null;
    if (!item) return;
    const action = item.getAttribute('data-action');
    if (action === 'react') {
      seams.call('showQuickReact', item, code, currentId(el));
      closeDmMessageMenu();
      return;
    }
    closeDmMessageMenu();
    runMenuAction(action, code, el, raw);
  });
  let armed = false;
  const arm = setTimeout(() => {
    armed = true;
  }, MENU_ARM_MS);
  const onDown = (e) => {
    if (!armed || box.contains(e.target)) return;
    e.stopPropagation();
    closeDmMessageMenu();
  };
  const onKey = (e) => {
    if (!armed || e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    closeDmMessageMenu();
  };
  document.addEventListener('pointerdown', onDown, true);
  document.addEventListener('keydown', onKey, true);
  menu = {
    el: box,
    cleanup: () => {
      clearTimeout(arm);
      document.removeEventListener('pointerdown', onDown, true);
      document.removeEventListener('keydown', onKey, true);
    },
  };
}

async function runMenuAction(action, code, el, raw) {
  if (action === 'mark') markUnreadFrom(code, el);
  else if (action === 'clear') clearUnreadMark(code);
  else if (action === 'copy') {
    if (seams.call('copyMessageText', raw)) showToast('Copied!', 'success');
  } else if (action === 'edit') editDmMessage(code, el);
  else if (action === 'delete') {
    const yes = await showDialog({ title: 'Delete Message', text: 'Delete this message?', okLabel: 'Delete', danger: true });
    if (yes) emitIfConnected('delete-message', { messageId: currentId(el), code });
  }
}

// --- editing -----------------------------------------------------------------------------

const STILL_SENDING = 'Message is still sending — try again in a moment.';

function rawOf(el) {
  const raw = el.getAttribute('data-raw-content');
  if (typeof raw === 'string' && raw && !raw.startsWith('[Encrypted')) return raw;
  const body = el.querySelector('.dm-float-msg-text');
  if (!body) return '';
  const copy = body.cloneNode(true);
  for (const x of copy.querySelectorAll('.dm-float-grouped-time, .dm-edited-tag')) x.remove();
  return copy.textContent.trim();
}

export function editDmMessage(code, el) {
  if (!el || !el.isConnected || el.classList.contains('dm-editing')) return;
  if (serverId(el.getAttribute('data-msg-id')) === null) {
    showToast(STILL_SENDING, 'error');
    return;
  }
  const body = el.querySelector('.dm-float-msg-text');
  if (!body) return;
  const raw = rawOf(el);
  const saved = [...body.childNodes];
  el.classList.add('dm-editing');
  const toolbar = document.createElement('div');
  const toolbarHtml = String(seams.call('richToolbarHtml') || '');
  toolbar.innerHTML = toolbarHtml;
  const bar = toolbar.firstElementChild || toolbar;
  const area = document.createElement('div');
  area.className = 'rt-editor dm-edit-textarea';
  area.setAttribute('contenteditable', 'true');
  const areaHtml = String(seams.call('taggedTextToHtml', raw) || '');
  area.innerHTML = areaHtml;
  const save = document.createElement('button');
  save.type = 'button';
  save.className = 'dm-edit-save';
  save.textContent = 'Save';
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.className = 'dm-edit-cancel';
  cancel.textContent = 'Cancel';
  const buttons = document.createElement('div');
  buttons.className = 'dm-edit-actions';
  buttons.append(save, cancel);
  body.replaceChildren(bar, area, buttons);
  const editor = seams.call('createRichEditor', bar, area, code);
  area.focus();
  const sel = window.getSelection();
  if (sel) {
    const r = document.createRange();
    r.selectNodeContents(area);
    r.collapse(false);
    sel.removeAllRanges();
    sel.addRange(r);
  }
  let done = false;
  const restore = () => {
    done = true;
    if (editor && typeof editor.destroy === 'function') editor.destroy();
    el.classList.remove('dm-editing');
    body.replaceChildren(...saved);
  };
  const doSave = async () => {
    if (done) return;
    const tagged = editor && typeof editor.getTaggedText === 'function' ? editor.getTaggedText().text : area.textContent;
    const next = String(tagged || '').trim();
    if (!next || next === raw) {
      restore();
      return;
    }
    const sealed = await seams.callAsync('encryptIfRequired', code, next);
    if (!isObject(sealed) || typeof sealed.content !== 'string') {
      showToast(`Encryption failed — edit not sent: ${(isObject(sealed) && sealed.error) || 'unknown error'}`, 'error');
      return;
    }
    const id = serverId(el.getAttribute('data-msg-id'));
    if (id === null) {
      showToast(STILL_SENDING, 'error');
      return;
    }
    emitIfConnected('edit-message', { messageId: id, content: sealed.content, code });
    restore();
    setDmMessageBody(el, next);
  };
  area.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      doSave();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      restore();
    }
  });
  save.addEventListener('click', doSave);
  cancel.addEventListener('click', restore);
}

// --- list wiring -------------------------------------------------------------------------

export function wireMessageList(code) {
  const list = listOf(code);
  list.addEventListener('contextmenu', (e) => {
    const el = e.target instanceof Element ? e.target.closest('.dm-float-msg-wrap[data-msg-id]') : null;
    if (!el || el.classList.contains('dm-gift-notice') || el.classList.contains('dm-system-hidden')
      || el.classList.contains('user-blocked-hidden') || el.classList.contains('dm-float-msg-wrap-buzz')) return;
    if (e.target.closest('.chat-image') || el.classList.contains('dm-editing')) return;
    e.preventDefault();
    openDmMessageMenu(e.clientX, e.clientY, code, el);
  });
  list.addEventListener('click', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (!t) return;
    const img = t.closest('.chat-image');
    if (img && img.getAttribute('src')) {
      seams.call('openLightbox', img.getAttribute('src'));
      return;
    }
    const badge = t.closest('.dm-float-reactions [data-emoji]');
    const el = t.closest('[data-msg-id]');
    if (badge && el) {
      const id = serverId(el.getAttribute('data-msg-id'));
      if (id !== null) emitIfConnected('toggle-reaction', { code, messageId: id, emoji: badge.getAttribute('data-emoji') });
    }
  });
  list.addEventListener('scroll', () => {
    if (shouldLoadOlder(dmRegistry.state(code), list.scrollTop)) requestOlderPage(code);
  }, { passive: true });
}
