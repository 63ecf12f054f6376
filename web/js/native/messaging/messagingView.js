// What messaging wires on the page: the default text style of the composers, the key repair
// of a decryption failure, and copying selections out of message lists.
import {
  LOCAL_KEYS, seams, showToast, storage,
} from '../core/index.js';
import { copyEditorSelection } from './clipboardView.js';
import { liveEditors, storedDefaultStyle } from './editorView.js';
import { normalizeStyle, readStoredStyle } from './taggedStore.js';

const DEFAULT_PREFIX = `${LOCAL_KEYS.textStyleDefault}_`;
// In-place edits keep their own style.
const isComposer = (editor) => !editor.editable.classList.contains('dm-edit-textarea');

export function applyDefaultStyleToEditors(style) {
  for (const editor of liveEditors().filter(isComposer)) {
    try {
      editor.applyDefault(style);
    } catch (err) {
      console.error('[Messaging] an editor refused the default style:', err);
    }
  }
}

// "preferences" from the server: a readable default style is stored and applied.
export function applyServerPreferences(payload) {
  if (!payload || typeof payload !== 'object') return;
  const raw = payload.default_room_settings;
  if (raw === undefined || raw === null || raw === '') return;
  const text = typeof raw === 'string' ? raw : JSON.stringify(raw);
  const style = readStoredStyle(text);
  if (!style) return;
  storage.local.set(LOCAL_KEYS.textStyleDefault, text);
  applyDefaultStyleToEditors(style);
}

function composerOf(roomCode) {
  return liveEditors().find((e) => isComposer(e) && e.code === roomCode) || null;
}

export function saveDefaultStyle(roomCode) {
  const editor = composerOf(roomCode);
  const style = normalizeStyle(editor ? editor.getFormat() : storedDefaultStyle());
  const text = JSON.stringify(style);
  storage.local.set(LOCAL_KEYS.textStyleDefault, text);
  try {
    for (let i = window.localStorage.length - 1; i >= 0; i--) {
      const key = window.localStorage.key(i);
      if (key && key.startsWith(DEFAULT_PREFIX)) window.localStorage.removeItem(key);
    }
  } catch {
    // storage unavailable: nothing stored to remove
  }
  const socket = seams.call('getSocket');
  if (socket && socket.connected) socket.emit('set-preference', { key: 'default_room_settings', value: text });
  applyDefaultStyleToEditors(style);
  showToast('Saved as your default room settings', 'success');
}

export function wireMessageViews() {
  document.addEventListener('click', (e) => {
    const mark = e.target && e.target.closest ? e.target.closest('.e2e-decrypt-fail') : null;
    if (mark) seams.call('startKeyRepair', mark);
  });
  document.addEventListener('copy', (e) => {
    const sel = window.getSelection();
    if (!sel || !sel.rangeCount) return;
    const node = sel.getRangeAt(0).commonAncestorContainer;
    const el = node.nodeType === 1 ? node : node.parentElement;
    const list = el && el.closest('[data-message-list]');
    if (list) copyEditorSelection(e, list);
  });
}

const SKIP_INSIDE = 'code, pre, a, img.custom-emoji, .spoiler';
const BODIES = '.message-content, .dm-float-msg-text';

// Custom emojis announced after messages were drawn: their ":name:" and codes, longest first,
// become images in every text piece of every shown body, except inside code, links, emoji
// images and spoilers.
export function replaceNewCustomEmojis(list, imageHtml) {
  const tokens = [];
  for (const e of Array.isArray(list) ? list : []) {
    if (!e || typeof e.url !== 'string' || !e.url) continue;
    if (typeof e.name === 'string' && e.name) tokens.push([`:${e.name.replace(/`/g, '')}:`, e]);
    if (typeof e.code === 'string' && e.code) tokens.push([e.code, e]);
  }
  if (!tokens.length) return;
  tokens.sort((a, b) => b[0].length - a[0].length);
  for (const body of document.querySelectorAll(BODIES)) {
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    const texts = [];
    while (walker.nextNode()) {
      const node = walker.currentNode;
      if (!node.parentElement.closest(SKIP_INSIDE)) texts.push(node);
    }
    for (const node of texts) {
      const text = node.nodeValue;
      if (!tokens.some(([t]) => text.includes(t))) continue;
      const fragment = document.createDocumentFragment();
      let rest = text;
      while (rest) {
        let at = -1;
        let hit = null;
        for (const tok of tokens) {
          const i = rest.indexOf(tok[0]);
          if (i >= 0 && (at < 0 || i < at)) {
            at = i;
            hit = tok;
          }
        }
        if (!hit) {
          fragment.appendChild(document.createTextNode(rest));
          break;
        }
        if (at > 0) fragment.appendChild(document.createTextNode(rest.slice(0, at)));
        const holder = document.createElement('span');
        holder.innerHTML = imageHtml(hit[1], hit[0]);
        while (holder.firstChild) fragment.appendChild(holder.firstChild);
        rest = rest.slice(at + hit[0].length);
      }
      node.replaceWith(fragment);
    }
  }
}
