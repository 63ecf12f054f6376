// The greeter card of a room's message list and the greeter editor of a room's owner.
import {
  ROOM_Z_BASE, escapeHtml, findChannel, getCurrentUser, getSocket, hasPermission, rest, resolveMediaUrl, safeHexColor, safeUrl, seams,
  userNameColor,
} from '../core/index.js';
import {
  GREETER_CUSTOM_START, GREETER_SWATCHES, NAME_PLACEHOLDER, cardSegments, countText, createRunCollector, cssColorToHex,
  emojiPieces, greeterPayload, hasStyle, isBoldWeight, overLimit, parseGreeterConfig, previewRuns, segmentStyle,
} from './greeterStore.js';

const byId = (id) => document.getElementById(id);
// The highest room frame's z-index; room frames stack from ROOM_Z_BASE up.
export const roomTopZ = () => Math.max(ROOM_Z_BASE, Number(seams.call('topRoomZ')) || 0);

// --- card ------------------------------------------------------------------------------------

function emojiImgHtml(emoji, code) {
  const src = safeUrl(resolveMediaUrl(emoji.url)) || '';
  return `<img class="custom-emoji size-m" src="${escapeHtml(src)}" alt="${escapeHtml(code)}" title="${escapeHtml(code)}" draggable="false">`;
}

function segmentTextHtml(text) {
  const find = (code) => seams.call('findCustomEmoji', code);
  const list = () => seams.call('customEmojis');
  return emojiPieces(text, find, list).map((p) => ('emoji' in p ? emojiImgHtml(p.emoji, p.code) : escapeHtml(p.text))).join('');
}

// One segment's markup: escaped text in a span carrying its style when it has one.
export function segmentHtml(seg, { emoji = true } = {}) {
  const inner = emoji ? segmentTextHtml(seg.text) : escapeHtml(seg.text);
  const style = hasStyle(seg) ? segmentStyle({ ...seg, color: safeHexColor(seg.color) }) : '';
  return style ? `<span style="${escapeHtml(style)}">${inner}</span>` : inner;
}

function timestampOf(message) {
  const t = message && message.created_at ? Date.parse(message.created_at) : NaN;
  return Number.isFinite(t) ? String(t) : '';
}

// The card's markup for a greeter message; segment texts are shown as they came.
export function greeterCardHtml(message, { segments = null, image = undefined } = {}) {
  const m = message && typeof message === 'object' ? message : {};
  const runs = segments || cardSegments(m.greeter_segments);
  const imagePath = image === undefined ? m.greeter_image : image;
  const ts = timestampOf(m);
  const attrs = [
    m.id !== undefined && m.id !== null ? ` data-msg-id="${escapeHtml(m.id)}"` : '',
    m.user_id !== undefined && m.user_id !== null ? ` data-user-id="${escapeHtml(m.user_id)}"` : '',
    ts ? ` data-timestamp="${escapeHtml(ts)}"` : '',
  ].join('');
  const src = typeof imagePath === 'string' && imagePath ? safeUrl(resolveMediaUrl(imagePath)) : null;
  const banner = src ? `<img class="greeter-announcement-image" src="${escapeHtml(src)}" alt="" loading="lazy">` : '';
  return `<div class="greeter-announcement"${attrs}><div class="greeter-announcement-icon" aria-hidden="true">👋</div>`
    + '<div class="greeter-announcement-body"><div class="greeter-announcement-head"><span class="greeter-announcement-tag">Greeter</span></div>'
    + `<div class="greeter-announcement-text">${runs.map((seg) => segmentHtml(seg)).join('')}</div>${banner}</div></div>`;
}

function wireBanner(card) {
  const img = card.querySelector('.greeter-announcement-image');
  if (img) img.addEventListener('click', () => seams.call('openLightbox', img.src));
}

export function buildGreeterCard(message, opts) {
  if (typeof document === 'undefined') return null;
  const holder = document.createElement('div');
  holder.innerHTML = greeterCardHtml(message, opts);
  const card = holder.firstElementChild;
  wireBanner(card);
  return card;
}

// A live greeting: the list keeps only the newest card.
export function showGreeterCard(message, code) {
  const list = byId(`room-float-messages-${code}`);
  if (!list) return;
  for (const old of list.querySelectorAll('.greeter-announcement')) old.remove();
  for (const empty of list.querySelectorAll('.room-float-empty')) empty.remove();
  list.appendChild(buildGreeterCard(message));
  const state = seams.call('roomState', code);
  if (!(state && state.scrollFrozen)) list.scrollTop = list.scrollHeight;
}

// --- editor ----------------------------------------------------------------------------------

export function mayEditGreeter(channel, user = getCurrentUser()) {
  if (!channel || !user) return false;
  if (user.isAdmin) return true;
  if (channel.created_by !== undefined && channel.created_by !== null && String(channel.created_by) === String(user.id)) return true;
  return hasPermission('create_channel', user);
}

const HINT_HTML = 'Sent to everyone in the room when someone joins. Select any letter, word, or phrase below and use the toolbar to color it, bold it, italicize it, or underline it — mix as many styles as you like in one message. Use <code>{{username}}</code> anywhere to insert the joining user\'s name.';

function swatchesHtml() {
  return GREETER_SWATCHES.map((c) => `<button type="button" class="greeter-swatch" data-color="${escapeHtml(c)}" title="${escapeHtml(c)}" style="background:${escapeHtml(c)}"></button>`).join('');
}

function editorHtml(code) {
  return '<div class="greeter-box" role="dialog" aria-modal="true" aria-labelledby="greeter-title">'
    + '<div class="greeter-header"><span id="greeter-title" class="greeter-title">🎉 Room Greeter</span>'
    + '<button type="button" class="greeter-close" data-greeter-action="close" aria-label="Close">×</button></div>'
    + '<div class="greeter-body">'
    + '<label class="greeter-toggle"><input type="checkbox" id="greeter-enabled-toggle"> Enable auto-greeter</label>'
    + `<div class="greeter-hint">${HINT_HTML}</div>`
    + '<div class="greeter-builder"><div class="greeter-toolbar">'
    + '<button type="button" class="greeter-fmt-btn" data-cmd="bold" title="Bold"><b>B</b></button>'
    + '<button type="button" class="greeter-fmt-btn" data-cmd="italic" title="Italic"><i>I</i></button>'
    + '<button type="button" class="greeter-fmt-btn" data-cmd="underline" title="Underline"><u>U</u></button>'
    + `<span class="greeter-swatches">${swatchesHtml()}<button type="button" class="greeter-swatch greeter-swatch-none" data-color="" title="Default color"></button></span>`
    + `<input type="color" id="greeter-custom-color" class="greeter-custom-color" title="Custom color" value="${GREETER_CUSTOM_START}">`
    + '</div>'
    + '<div id="greeter-rich-input" class="greeter-rich-input is-empty" contenteditable="true" spellcheck="true" role="textbox" aria-multiline="true"'
    + ' data-placeholder="Type your greeter message — select text and use the toolbar above to style it…"></div>'
    + '<div class="greeter-builder-foot"><button type="button" class="greeter-small-btn" data-greeter-action="name">👤 Insert Name</button>'
    + '<button type="button" class="greeter-small-btn" data-greeter-action="emoji">😀 Emoji</button>'
    + '<span id="greeter-char-count" class="greeter-char-count">0/500</span></div>'
    + `<div id="room-float-emoji-picker-greeter-${escapeHtml(code)}" class="room-float-emoji-picker greeter-emoji-picker" style="display:none"></div>`
    + '</div>'
    + '<div class="greeter-image-section"><label class="greeter-attach-btn">📎 Attach Image / GIF'
    + '<input type="file" id="greeter-image-input" accept="image/jpeg,image/png,image/gif" hidden></label>'
    + '<span class="greeter-image-hint">PNG, JPEG or GIF</span>'
    + '<div id="greeter-image-preview" class="greeter-image-preview" style="display:none"><img class="greeter-image-thumb" alt="">'
    + '<button type="button" class="greeter-small-btn" data-greeter-action="remove-image">Remove</button></div>'
    + '<div id="greeter-image-status" class="greeter-image-status" style="display:none"></div></div>'
    + '<div class="greeter-preview-section"><div class="greeter-section-label">Preview</div><div id="greeter-preview-bubble" class="greeter-preview-bubble"></div></div>'
    + '</div>'
    + '<div class="greeter-footer"><button type="button" class="greeter-btn" data-greeter-action="cancel">Cancel</button>'
    + '<button type="button" class="greeter-btn greeter-btn-primary" data-greeter-action="save">Save</button></div>'
    + '</div>';
}

// The style in force at a text node: from its parent up to the area.
function styleAt(el, area) {
  const style = { color: null, bold: false, italic: false, underline: false };
  let colorSeen = false;
  for (let n = el; n && n !== area; n = n.parentElement) {
    const tag = n.nodeName;
    if (tag === 'B' || tag === 'STRONG') style.bold = true;
    if (tag === 'I' || tag === 'EM') style.italic = true;
    if (tag === 'U') style.underline = true;
    const s = n.style;
    if (!s) continue;
    if (isBoldWeight(s.fontWeight)) style.bold = true;
    if (s.fontStyle === 'italic') style.italic = true;
    if (String(s.textDecoration || s.textDecorationLine || '').includes('underline')) style.underline = true;
    const c = s.color || (tag === 'FONT' ? n.getAttribute('color') : '');
    if (!colorSeen && c && c !== 'inherit') {
      colorSeen = true;
      style.color = cssColorToHex(c);
    }
  }
  return style;
}

// The editable read back into segments.
export function readSegments(area) {
  const runs = createRunCollector();
  const walk = (node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === 3) {
        runs.text(child.nodeValue, styleAt(child.parentElement, area));
      } else if (child.nodeType === 1) {
        if (child.nodeName === 'BR') {
          runs.text('\n', {});
          continue;
        }
        if ((child.nodeName === 'DIV' || child.nodeName === 'P') && child.previousSibling && runs.any) runs.text('\n', {});
        walk(child);
      }
    }
  };
  walk(area);
  return runs.segments();
}

let editor = null; // {code, channel, modal, area, image, range, onSelection}

function myName() {
  const u = getCurrentUser() || {};
  return u.display_name || u.displayName || u.username || 'User';
}

function renderPreview() {
  const bubble = byId('greeter-preview-bubble');
  if (!bubble || !editor) return;
  const segments = readSegments(editor.area);
  if (!segments.length && !editor.image) {
    bubble.innerHTML = '<div class="greeter-preview-empty">Nothing yet — type a message below or attach an image.</div>';
    return;
  }
  const runs = previewRuns(segments, myName(), safeHexColor(userNameColor(getCurrentUser())));
  bubble.innerHTML = greeterCardHtml({}, { segments: runs, image: editor.image });
  wireBanner(bubble);
}

function refresh() {
  if (!editor) return;
  const segments = readSegments(editor.area);
  editor.area.classList.toggle('is-empty', !editor.area.textContent);
  const count = byId('greeter-char-count');
  if (count) {
    count.textContent = countText(segments);
    count.classList.toggle('over-limit', overLimit(segments));
  }
  renderPreview();
}

function setStatus(textValue, kind) {
  const el = byId('greeter-image-status');
  if (!el) return;
  el.className = `greeter-image-status${textValue ? ` greeter-image-status-${kind}` : ''}`;
  el.textContent = textValue || '';
  el.style.display = textValue ? '' : 'none';
}

function showImage() {
  const preview = byId('greeter-image-preview');
  if (!preview || !editor) return;
  const src = editor.image ? safeUrl(resolveMediaUrl(editor.image)) : null;
  const thumb = preview.querySelector('.greeter-image-thumb');
  if (src) thumb.src = safeUrl(src);
  else thumb.removeAttribute('src');
  preview.style.display = src ? '' : 'none';
  renderPreview();
}

async function uploadImage(file) {
  setStatus('Uploading…', 'info');
  const form = new FormData();
  form.append('image', file);
  const res = await rest.apiRequest('/api/upload', { method: 'POST', body: form, auth: true });
  if (!editor) return;
  const data = res.data && typeof res.data === 'object' ? res.data : {};
  if (res.status === 0) {
    setStatus('Upload failed', 'error');
    return;
  }
  if (!res.ok || data.error) {
    setStatus(typeof data.error === 'string' && data.error ? data.error : 'Upload failed', 'error');
    return;
  }
  if (typeof data.url !== 'string' || !data.url) {
    setStatus('Upload failed', 'error');
    return;
  }
  editor.image = data.url;
  setStatus('', 'info');
  showImage();
}

function saveRange() {
  const sel = window.getSelection();
  if (!editor || !sel || !sel.rangeCount) return;
  const range = sel.getRangeAt(0);
  if (editor.area.contains(range.commonAncestorContainer)) editor.range = range.cloneRange();
}

function restoreRange() {
  if (!editor) return;
  editor.area.focus({ preventScroll: true });
  if (!editor.range) return;
  const sel = window.getSelection();
  sel.removeAllRanges();
  sel.addRange(editor.range);
}

function refreshButtons() {
  if (!editor) return;
  for (const btn of editor.modal.querySelectorAll('.greeter-fmt-btn')) {
    let on = false;
    try {
      on = document.queryCommandState(btn.dataset.cmd);
    } catch {
      on = false;
    }
    btn.classList.toggle('active', !!on);
  }
}

function applyCommand(cmd) {
  restoreRange();
  document.execCommand('styleWithCSS', false, true);
  document.execCommand(cmd, false, null);
  saveRange();
  refresh();
  refreshButtons();
}

function applyColor(hex) {
  restoreRange();
  if (hex) {
    document.execCommand('styleWithCSS', false, true);
    document.execCommand('foreColor', false, hex);
  } else {
    clearColor();
  }
  saveRange();
  refresh();
}

// The default colour: every styled element the selection touches loses its colour.
function clearColor() {
  const sel = window.getSelection();
  if (!sel || !sel.rangeCount) return;
  const range = sel.getRangeAt(0);
  if (range.collapsed) return;
  for (const el of editor.area.querySelectorAll('[style], font[color]')) {
    if (!range.intersectsNode(el)) continue;
    el.style.removeProperty('color');
    el.removeAttribute('color');
    if (!el.getAttribute('style')) el.removeAttribute('style');
  }
  for (let n = range.commonAncestorContainer; n && n !== editor.area; n = n.parentNode) {
    if (n.nodeType !== 1) continue;
    n.style.removeProperty('color');
    if (!n.getAttribute('style')) n.removeAttribute('style');
  }
}

export function closeGreeterEditor() {
  if (!editor) return;
  document.removeEventListener('selectionchange', editor.onSelection);
  seams.call('hideEmojiPicker', byId(`room-float-emoji-picker-greeter-${editor.code}`));
  editor.modal.remove();
  editor = null;
}

function save() {
  if (!editor) return;
  const enabled = !!byId('greeter-enabled-toggle')?.checked;
  const payload = greeterPayload(editor.channel.id, enabled, readSegments(editor.area), editor.image);
  const socket = getSocket();
  if (socket) socket.emit('update-channel-greeter-settings', payload);
  closeGreeterEditor();
}

function wireEditor() {
  const { modal, area } = editor;
  modal.addEventListener('click', (e) => {
    if (e.target === modal) {
      closeGreeterEditor();
      return;
    }
    const t = e.target instanceof Element ? e.target : null;
    const action = t && t.closest('[data-greeter-action]')?.dataset.greeterAction;
    const fmt = t && t.closest('.greeter-fmt-btn');
    const swatch = t && t.closest('.greeter-swatch');
    if (fmt) applyCommand(fmt.dataset.cmd);
    else if (swatch) applyColor(swatch.dataset.color || '');
    else if (action === 'close' || action === 'cancel') closeGreeterEditor();
    else if (action === 'save') save();
    else if (action === 'name') {
      restoreRange();
      document.execCommand('insertText', false, NAME_PLACEHOLDER);
      saveRange();
      refresh();
    } else if (action === 'emoji') {
      restoreRange();
      seams.call('toggleEmojiPicker', byId(`room-float-emoji-picker-greeter-${editor.code}`), { layout: 'room', target: area });
    } else if (action === 'remove-image') {
      editor.image = null;
      showImage();
    }
  });
  // Toolbar and side buttons keep the area's selection.
  modal.addEventListener('mousedown', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (t && t.closest('.greeter-fmt-btn, .greeter-swatch, [data-greeter-action="name"], [data-greeter-action="emoji"]')) e.preventDefault();
  });
  for (const ev of ['keyup', 'mouseup', 'focus']) area.addEventListener(ev, saveRange);
  area.addEventListener('input', refresh);
  const custom = byId('greeter-custom-color');
  custom?.addEventListener('input', () => applyColor(cssColorToHex(custom.value) || ''));
  const file = byId('greeter-image-input');
  file?.addEventListener('change', () => {
    const chosen = file.files && file.files[0];
    file.value = '';
    if (!chosen) return;
    uploadImage(chosen).catch(() => setStatus('Upload failed', 'error'));
  });
  editor.onSelection = () => {
    const sel = window.getSelection();
    if (editor && sel && sel.rangeCount && area.contains(sel.getRangeAt(0).commonAncestorContainer)) refreshButtons();
  };
  document.addEventListener('selectionchange', editor.onSelection);
}

export function openGreeterEditor(code) {
  if (editor || byId('greeter-modal')) {
    if (editor) closeGreeterEditor();
    else byId('greeter-modal').remove();
    return;
  }
  const channel = findChannel(code);
  if (!channel || !mayEditGreeter(channel)) return;
  const config = parseGreeterConfig(channel.greeter_config);
  const modal = document.createElement('div');
  modal.id = 'greeter-modal';
  modal.className = 'greeter-modal';
  modal.style.zIndex = String(roomTopZ() + 1);
  modal.innerHTML = editorHtml(String(code));
  document.body.appendChild(modal);
  const area = byId('greeter-rich-input');
  const segmentsHtml = config.segments.map((seg) => segmentHtml(seg, { emoji: false })).join('');
  area.innerHTML = segmentsHtml;
  byId('greeter-enabled-toggle').checked = !!channel.greeter_enabled;
  editor = { code: String(code), channel, modal, area, image: config.image, range: null, onSelection: null };
  wireEditor();
  showImage();
  refresh();
}

export function greeterEditorOpen() {
  return !!editor;
}
