// The client's own confirm and prompt modal. The page never uses the browser's alert/confirm.
import { ROOM_Z_BASE } from './config.js';
import { call } from './seams.js';

const PROMPT_MAX = 60;
const PASSWORD_MAX = 128;

function els() {
  return {
    overlay: document.getElementById('native-dialog'),
    title: document.getElementById('native-dialog-title'),
    text: document.getElementById('native-dialog-text'),
    input: document.getElementById('native-dialog-input'),
    ok: document.getElementById('native-dialog-ok'),
    cancel: document.getElementById('native-dialog-cancel'),
  };
}

function isShown(el) {
  const cs = getComputedStyle(el);
  return cs.display !== 'none' && cs.visibility !== 'hidden' && el.getClientRects().length > 0;
}

function dialogZ(overlay) {
  let z = Math.max(ROOM_Z_BASE, Number(call('topRoomZ')) || 0);
  for (const el of document.querySelectorAll('.modal-overlay')) {
    if (el === overlay || overlay.contains(el) || !isShown(el)) continue;
    const cz = parseInt(getComputedStyle(el).zIndex, 10);
    if (Number.isFinite(cz) && cz > z) z = cz;
  }
  return z + 1000;
}

// options: title, text, value, inputType, placeholder, okLabel, danger, maxLength.
// Resolves to the trimmed text (prompt: `value` given, even empty), true (confirmation) or
// null (cancelled). A second call while one is open takes over the same elements; the one
// answer then resolves both. Never rejects.
export function showDialog(options = {}) {
  const d = els();
  if (!d.overlay || !d.ok || !d.cancel) {
    console.error('[dialog] dialog markup missing');
    return Promise.resolve(null);
  }
  const isPrompt = Object.prototype.hasOwnProperty.call(options, 'value') && options.value !== undefined;
  const text = options.text == null ? '' : String(options.text);

  if (d.title) d.title.textContent = options.title == null ? '' : String(options.title);
  if (d.text) {
    d.text.textContent = text;
    d.text.style.display = text ? '' : 'none';
  }
  if (d.input) {
    if (isPrompt) {
      d.input.type = options.inputType || 'text';
      // Passwords may be as long as registration allows; other prompts keep the short limit.
      d.input.maxLength = options.maxLength || (d.input.type === 'password' ? PASSWORD_MAX : PROMPT_MAX);
      d.input.value = options.value == null ? '' : String(options.value);
      d.input.placeholder = options.placeholder == null ? '' : String(options.placeholder);
      d.input.style.display = '';
    } else {
      d.input.value = '';
      d.input.style.display = 'none';
    }
  }
  d.ok.textContent = options.okLabel ? String(options.okLabel) : 'OK';
  d.ok.classList.toggle('danger', !!options.danger);

  d.overlay.style.zIndex = String(dialogZ(d.overlay));
  d.overlay.style.display = 'flex';

  if (isPrompt && d.input) {
    d.input.focus();
    d.input.select();
  } else {
    d.ok.focus();
  }

  return new Promise((resolve) => {
    const finish = (answer) => {
      d.overlay.style.display = 'none';
      // A password typed into the prompt does not stay behind in the page.
      if (d.input && d.input.type === 'password') d.input.value = '';
      d.ok.removeEventListener('click', onOk);
      d.cancel.removeEventListener('click', onCancel);
      d.overlay.removeEventListener('click', onOverlay);
      document.removeEventListener('keydown', onKey);
      resolve(answer);
    };
    const accept = () => finish(isPrompt ? (d.input ? d.input.value.trim() : '') : true);
    const onOk = () => accept();
    const onCancel = () => finish(null);
    const onOverlay = (e) => {
      if (e.target === d.overlay) finish(null);
    };
    const onKey = (e) => {
      if (e.isComposing) return;
      if (e.key === 'Enter') {
        e.preventDefault();
        accept();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        finish(null);
      }
    };
    d.ok.addEventListener('click', onOk);
    d.cancel.addEventListener('click', onCancel);
    d.overlay.addEventListener('click', onOverlay);
    document.addEventListener('keydown', onKey);
  });
}
