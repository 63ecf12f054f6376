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
    if (e.target && e.target.closest && e.target.closest('.e2e-decrypt-fail')) seams.call('startKeyRepair');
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
