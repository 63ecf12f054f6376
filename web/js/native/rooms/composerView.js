// The room composer: sending (text, "/play", announcements, whispers and replies, the waiting
// file), its keys, the typing notice, the emoji picker and the ":" completion, files chosen,
// dropped or pasted.
import {
  getSocket, hasPermission, isAdmin, rest, seams, showToast,
} from '../core/index.js';
import { cancelReply, cancelWhisper } from './menuView.js';
import { roomEditors, roomUiState, typingSentAt } from './registryStore.js';
import {
  BANNER_TYPES, TYPING_SEND_GAP_MS, announcementText, commandText, isObject, playQuery,
} from './roomsStore.js';

const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
const stripZwsp = (s) => String(s ?? '').replace(/\u200B/g, '');

export function clearEditor(editable) {
  if (!editable) return;
  editable.textContent = '';
  editable.classList.add('is-empty');
}

function clearComposer(code) {
  const editor = roomEditors.get(code);
  if (editor && typeof editor.clearKeepingStyle === 'function') editor.clearKeepingStyle();
  else clearEditor(part(code, 'input'));
}

function focusComposer(code) {
  const input = part(code, 'input');
  if (input) input.focus();
}

function composerText(code) {
  const editor = roomEditors.get(code);
  if (editor && typeof editor.getTaggedText === 'function') {
    const tagged = editor.getTaggedText();
    return stripZwsp(isObject(tagged) ? tagged.text : tagged).trim();
  }
  const input = part(code, 'input');
  return stripZwsp(input ? input.textContent : '').trim();
}

export function clearPendingFile(code) {
  roomUiState(code).pendingFile = null;
  const bar = part(code, 'file-queue-bar');
  if (bar) {
    bar.style.display = 'none';
    bar.replaceChildren();
  }
}

// The banner of an announcement: an image uploaded first; null stops the announcement.
async function uploadBanner(file) {
  if (!file || !BANNER_TYPES.has(file.type)) return null;
  const form = new FormData();
  form.append('image', file);
  const res = await rest.apiRequest('/api/upload', { method: 'POST', body: form, auth: true });
  if (!res.ok || !isObject(res.data) || res.data.error || typeof res.data.url !== 'string' || !res.data.url) return null;
  return res.data.url;
}

function postAnnouncement(payload) {
  const socket = getSocket();
  if (!socket) return;
  // No answer files nothing.
  socket.emit('post-announcement', payload, (answer) => {
    if (isObject(answer) && answer.success) showToast('Announcement posted', 'success');
    else showToast(`Failed to post announcement: ${(isObject(answer) && answer.error) || 'unknown error'}`, 'error');
  });
}

const mayAnnounce = () => isAdmin() || hasPermission('announcement');

export async function sendRoomMessage(code) {
  const state = roomUiState(code);
  const raw = composerText(code);
  const hasFile = !!state.pendingFile;
  if (!raw && !hasFile) return;
  seams.call('hideEmojiPicker', part(code, 'emoji-picker'));
  const text = commandText(raw);
  const query = text ? playQuery(text) : null;
  if (query !== null) {
    seams.call('playFromCommand', code, query);
    clearComposer(code);
    return;
  }
  if (text && !state.whisperTarget && mayAnnounce()) {
    const input = part(code, 'input');
    const message = announcementText(text, input ? input.textContent : undefined);
    if (message) {
      const payload = { message };
      if (state.pendingFile) {
        const url = await uploadBanner(state.pendingFile);
        if (!url) return;
        clearPendingFile(code);
        payload.bannerUrl = url;
      }
      postAnnouncement(payload);
      clearComposer(code);
      focusComposer(code);
      return;
    }
  }
  const socket = getSocket();
  if (text && socket) {
    if (state.whisperTarget) {
      socket.emit('whisper-message', { code, targetUserId: state.whisperTarget.id, content: text });
      cancelWhisper(code);
    } else {
      const payload = { code, content: text };
      if (state.replyingTo) payload.replyTo = state.replyingTo.id;
      socket.emit('send-message', payload);
      cancelReply(code);
    }
    clearComposer(code);
  }
  if (state.pendingFile) {
    const file = state.pendingFile;
    clearPendingFile(code);
    seams.callAsync('uploadAndSend', file, code);
  }
  focusComposer(code);
}

export function toggleRoomEmojiPicker(code, picker, target) {
  const box = picker || part(code, 'emoji-picker');
  const editable = target || part(code, 'input');
  if (!box) return;
  seams.call('toggleEmojiPicker', box, { layout: 'room', target: editable });
}

function sendTyping(code) {
  const socket = getSocket();
  if (!socket || !socket.connected) return;
  const now = Date.now();
  const last = typingSentAt.get(code);
  if (last !== undefined && now - last <= TYPING_SEND_GAP_MS) return;
  typingSentAt.set(code, now);
  socket.emit('typing', { code });
}

const FREEZE_HTML = '<button type="button" class="room-float-freeze-btn" title="Pause auto-scroll" aria-pressed="false">⏸</button>';

function toolbarHtml() {
  const out = seams.call('composerToolbarHtml');
  return (typeof out === 'string' ? out : '') + FREEZE_HTML;
}

const hasText = (el) => stripZwsp(el.textContent).length > 0 || !!el.querySelector('img');

// ctx.listen(target, event, fn, capture): a document listener the room's teardown removes.
export function wireComposer(code, ctx) {
  const input = part(code, 'input');
  const toolbar = part(code, 'fmt-toolbar');
  if (!input) return;
  if (toolbar) {
    const barHtml = toolbarHtml();
    toolbar.innerHTML = barHtml;
    const freeze = toolbar.querySelector('.room-float-freeze-btn');
    freeze.id = `room-float-freeze-btn-${code}`;
    freeze.addEventListener('click', () => {
      const state = roomUiState(code);
      state.scrollFrozen = !state.scrollFrozen;
      freeze.classList.toggle('active', state.scrollFrozen);
      freeze.setAttribute('aria-pressed', state.scrollFrozen ? 'true' : 'false');
    });
  }
  const editor = seams.call('createRichEditor', toolbar, input, code);
  if (editor) roomEditors.set(code, editor);
  const list = part(code, 'emoji-ac');
  const completion = seams.call('createEmojiCompletion', { list, editable: input, itemClass: 'room-emoji-ac-item' });
  const acOpen = () => !!(completion && completion.isOpen());
  const on = (name, event, fn) => {
    const el = part(code, name);
    if (el) el.addEventListener(event, fn);
  };
  on('send-btn', 'click', () => sendRoomMessage(code));
  on('reply-cancel', 'click', () => cancelReply(code));
  on('whisper-cancel', 'click', () => cancelWhisper(code));
  on('emoji-btn', 'click', () => toggleRoomEmojiPicker(code));
  input.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    const state = roomUiState(code);
    if (acOpen() && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      completion.move(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Escape') {
      const picker = part(code, 'emoji-picker');
      if (picker && seams.call('isEmojiPickerShown', picker)) seams.call('hideEmojiPicker', picker);
      else if (acOpen()) completion.hide();
      else if (state.replyingTo) cancelReply(code);
      else if (state.whisperTarget) cancelWhisper(code);
      else return;
      e.preventDefault();
    } else if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      if (acOpen()) {
        completion.accept();
        input.dispatchEvent(new Event('input', { bubbles: true }));
      } else {
        if (completion) completion.hide();
        sendRoomMessage(code);
      }
    }
  });
  input.addEventListener('input', () => {
    input.classList.toggle('is-empty', !hasText(input));
    if (completion) completion.update();
    sendTyping(code);
  });
  seams.call('bindAttachmentInputs', code, {
    kind: 'room', body: part(code, 'body'), button: part(code, 'attach-btn'), input: part(code, 'file-input'),
  });
  ctx.listen(document, 'click', (e) => {
    const picker = part(code, 'emoji-picker');
    const btn = part(code, 'emoji-btn');
    const t = e.target;
    if (picker && !picker.contains(t) && !(btn && btn.contains(t)) && seams.call('isEmojiPickerShown', picker)) seams.call('hideEmojiPicker', picker);
    if (completion && list && !list.contains(t)) completion.hide();
  });
}
