// A room message's context menu (react, quote, copy, edit, delete), editing in place, and the
// composer's reply and whisper modes.
import {
  currentUser, escapeHtml, getSocket, isAdmin, seams, showDialog, showToast,
} from '../core/index.js';
import { showQuickReact } from './reactionsView.js';
import { roomUiState } from './registryStore.js';
import { REPLY_BAR_MAX, cut } from './roomsStore.js';

const MENU_MARGIN = 8;
const OUTSIDE_DELAY_MS = 10;
const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
const connectedSocket = () => {
  const s = getSocket();
  return s && s.connected ? s : null;
};
const myId = () => (currentUser ? Number(currentUser.id) : NaN);
const level = () => {
  const n = Number(currentUser && currentUser.effectiveLevel);
  return Number.isFinite(n) ? n : 0;
};

const messageEl = (code, id) => {
  const list = part(code, 'messages');
  if (!list) return null;
  return [...list.querySelectorAll('[data-msg-id]')].find((el) => el.getAttribute('data-msg-id') === String(id)) || null;
};

// --- reply and whisper ---------------------------------------------------------------------------

function focusInput(code) {
  const input = part(code, 'input');
  if (input) input.focus();
}

export function cancelReply(code) {
  roomUiState(code).replyingTo = null;
  const bar = part(code, 'reply-bar');
  if (bar) bar.style.display = 'none';
}

export function cancelWhisper(code) {
  roomUiState(code).whisperTarget = null;
  const bar = part(code, 'whisper-bar');
  if (bar) bar.style.display = 'none';
  const input = part(code, 'input');
  if (input) input.setAttribute('data-placeholder', 'Message…');
}

export function startReply(code, messageId, username, previewText) {
  const id = Number(messageId);
  if (!Number.isFinite(id)) return;
  cancelWhisper(code);
  roomUiState(code).replyingTo = { id, username: String(username ?? '') };
  const name = part(code, 'reply-name');
  const preview = part(code, 'reply-preview');
  if (name) name.textContent = String(username ?? '');
  if (preview) preview.textContent = cut(String(previewText ?? '').trim(), REPLY_BAR_MAX);
  const bar = part(code, 'reply-bar');
  if (bar) bar.style.display = 'flex';
  focusInput(code);
}

export function startWhisper(code, userId, username) {
  if (userId === undefined || userId === null || Number(userId) === myId()) return;
  cancelReply(code);
  const name = String(username ?? '');
  roomUiState(code).whisperTarget = { id: userId, username: name };
  const label = part(code, 'whisper-name');
  if (label) label.textContent = name;
  const bar = part(code, 'whisper-bar');
  if (bar) bar.style.display = 'flex';
  const input = part(code, 'input');
  if (input) input.setAttribute('data-placeholder', `Whisper to ${name}…`);
  focusInput(code);
}

// --- the menu -----------------------------------------------------------------------------------

let menu = null;
let menuListeners = [];
let menuTimer = null;

export function closeRoomMessageMenu() {
  clearTimeout(menuTimer);
  menuTimer = null;
  for (const [target, event, fn, capture] of menuListeners) target.removeEventListener(event, fn, capture);
  menuListeners = [];
  if (menu) menu.remove();
  menu = null;
}

const ICONS = { react: '😊', quote: '↩', copy: '📋', edit: '✏️', delete: '🗑️' };

function itemHtml(action, label, danger = false) {
  return `<button type="button" class="dm-ctx-item${danger ? ' dm-ctx-danger' : ''}" data-action="${action}">`
    + `<span class="dm-ctx-icon" aria-hidden="true">${ICONS[action]}</span><span class="dm-ctx-label">${escapeHtml(label)}</span></button>`;
}
const dividerHtml = () => '<div class="dm-ctx-divider"></div>';

// message: {id, user_id, username}; element: the message's element.
export function openRoomMessageMenu(x, y, message, code, element) {
  closeRoomMessageMenu();
  const mine = Number(message.user_id) === myId();
  const raw = element ? element.getAttribute('data-raw-content') || '' : '';
  const mayCopy = raw !== '' && !raw.startsWith('[Encrypted');
  const mayDelete = mine || isAdmin() || level() >= 50;
  const el = document.createElement('div');
  el.id = 'room-msg-ctx';
  el.className = 'dm-msg-ctx-menu room-msg-ctx';
  el.setAttribute('role', 'menu');
  el.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + 100);
  const menuHtml = itemHtml('react', 'React') + itemHtml('quote', 'Quote')
    + (mayCopy ? dividerHtml() + itemHtml('copy', 'Copy text') : '')
    + (mine ? dividerHtml() + itemHtml('edit', 'Edit') : '')
    + (mayDelete ? dividerHtml() + itemHtml('delete', 'Delete', true) : '');
  el.innerHTML = menuHtml;
  el.addEventListener('click', (e) => {
    const btn = e.target.closest('.dm-ctx-item');
    if (!btn) return;
    e.stopPropagation();
    runItem(btn.getAttribute('data-action'), btn, { message, code, element, raw });
    closeRoomMessageMenu();
  });
  document.body.appendChild(el);
  menu = el;
  requestAnimationFrame(() => {
    if (menu !== el) return;
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    const pageW = document.documentElement.clientWidth || window.innerWidth;
    const pageH = document.documentElement.clientHeight || window.innerHeight;
    el.style.left = `${Math.max(MENU_MARGIN, Math.min(x, pageW - w - MENU_MARGIN))}px`;
    el.style.top = `${Math.max(MENU_MARGIN, Math.min(y, pageH - h - MENU_MARGIN))}px`;
  });
  menuTimer = setTimeout(() => {
    menuTimer = null;
    const outside = (e) => {
      if (menu && !menu.contains(e.target)) closeRoomMessageMenu();
    };
    const onKey = (e) => {
      if (e.key === 'Escape') closeRoomMessageMenu();
    };
    document.addEventListener('click', outside, true);
    document.addEventListener('keydown', onKey);
    menuListeners = [[document, 'click', outside, true], [document, 'keydown', onKey, false]];
  }, OUTSIDE_DELAY_MS);
}

function runItem(action, btn, { message, code, element, raw }) {
  if (action === 'react') {
    showQuickReact(btn, code, message.id);
  } else if (action === 'quote') {
    const content = element && element.querySelector('.message-content');
    startReply(code, message.id, message.username, content ? content.textContent : '');
  } else if (action === 'copy') {
    Promise.resolve(seams.call('copyMessageText', raw)).then((ok) => {
      if (ok) showToast('Copied!', 'success');
    });
  } else if (action === 'edit') {
    editRoomMessage(code, message.id);
  } else if (action === 'delete') {
    showDialog({ title: 'Delete Message', text: 'Delete this message?', okLabel: 'Delete', danger: true }).then((yes) => {
      const socket = connectedSocket();
      if (yes && socket) socket.emit('delete-message', { code, messageId: Number(message.id) });
    });
  }
}

// The list's context menu: whispers and system lines have none.
export function openMenuFromEvent(code, e) {
  const el = e.target.closest('.message');
  if (!el || e.target.closest('.chat-image') || el.classList.contains('whisper-message') || el.classList.contains('user-blocked-hidden')) return;
  if (el.classList.contains('room-editing')) return;
  e.preventDefault();
  const author = el.querySelector('.message-author');
  openRoomMessageMenu(e.clientX, e.clientY, {
    id: el.getAttribute('data-msg-id'),
    user_id: Number(el.getAttribute('data-user-id')),
    username: (author && author.textContent) || 'User',
  }, code, el);
}

// --- editing in place -------------------------------------------------------------------------

const inlineToolbarHtml = () => {
  const out = seams.call('richToolbarHtml');
  return typeof out === 'string' && out ? out : '<div class="rt-toolbar"></div>';
};
const editTextHtml = (text) => {
  const out = seams.call('taggedTextToHtml', text);
  return typeof out === 'string' ? out : escapeHtml(text);
};
const renderedHtml = (text) => {
  const out = seams.call('renderMessageContent', text);
  return typeof out === 'string' ? out : escapeHtml(text);
};
const editedTagHtml = () => '<span class="edited-tag" title="Edited">(edited)</span>';

function caretToEnd(editable) {
  editable.focus();
  const sel = window.getSelection();
  if (!sel) return;
  const range = document.createRange();
  range.selectNodeContents(editable);
  range.collapse(false);
  sel.removeAllRanges();
  sel.addRange(range);
}

export function editRoomMessage(code, messageId) {
  const el = messageEl(code, messageId);
  if (!el || el.classList.contains('room-editing')) return;
  const content = el.querySelector('.message-content');
  if (!content) return;
  const keptHtml = content.innerHTML;
  const original = el.getAttribute('data-raw-content') ?? content.textContent;
  el.classList.add('room-editing');
  const editorHtml = `${inlineToolbarHtml()}<div class="rt-editor room-float-inline-edit" contenteditable="true" role="textbox" aria-multiline="true">${editTextHtml(original)}</div>`
    + '<div class="dm-edit-actions"><span class="dm-edit-hint">Esc to cancel · Enter to save</span>'
    + '<button type="button" class="dm-edit-cancel">Cancel</button><button type="button" class="dm-edit-save">Save</button></div>';
  content.innerHTML = editorHtml;
  const editable = content.querySelector('.room-float-inline-edit');
  const toolbar = content.querySelector('.rt-toolbar');
  const editor = seams.call('createRichEditor', toolbar, editable, code);
  const finish = () => {
    if (editor && typeof editor.destroy === 'function') editor.destroy();
    el.classList.remove('room-editing');
  };
  const cancel = () => {
    finish();
    content.innerHTML = keptHtml;
  };
  const save = () => {
    const tagged = editor && typeof editor.getTaggedText === 'function' ? editor.getTaggedText().text : editable.textContent;
    const text = String(tagged || '').replace(/\u200B/g, '').trim();
    if (!text || text === original.trim()) {
      cancel();
      return;
    }
    const socket = connectedSocket();
    if (socket) socket.emit('edit-message', { code, messageId: Number(messageId), content: text });
    finish();
    const newHtml = `${renderedHtml(text)} ${editedTagHtml()}`;
    content.innerHTML = newHtml;
    el.setAttribute('data-raw-content', text);
  };
  editable.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.isComposing) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      cancel();
    } else if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      save();
    }
  });
  editable.addEventListener('keyup', (e) => e.stopPropagation());
  content.querySelector('.dm-edit-cancel').addEventListener('click', cancel);
  content.querySelector('.dm-edit-save').addEventListener('click', save);
  caretToEnd(editable);
}
