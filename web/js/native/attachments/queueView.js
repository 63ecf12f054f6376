// The waiting file of a DM or room window: queueing (button, chooser, drop, paste), the queue
// bar with its thumbnail or chip, the preview, removal.
import { findChannel, safeUrl, seams, serverSettings, showToast } from '../core/index.js';
import { ACCEPTED_FILES, PREVIEW_URL_MS, TEXTS, partId } from './attachmentsStore.js';
import { openLightbox } from './lightboxView.js';

const localPending = new Map(); // code -> file, for a window without a state of its own
const thumbUrls = new Map(); // code -> object URL of the shown thumbnail

export const isDmCode = (code) => !!seams.call('isKnownDmCode', code) || !!findChannel(code)?.is_dm;
export const dmAttachmentsOff = () => String(serverSettings.dm_attachments_enabled) === 'false';

const stateOf = (kind, code) => seams.call(kind === 'dm' ? 'dmState' : 'roomState', code) || null;

export function pendingFile(kind, code) {
  const state = stateOf(kind, code);
  return (state ? state.pendingFile : localPending.get(code)) || null;
}

function setPending(kind, code, file) {
  const state = stateOf(kind, code);
  if (state) state.pendingFile = file;
  else if (file) localPending.set(code, file);
  else localPending.delete(code);
}

// False (and a warning) when this window may not take a file now.
function mayAttach(kind) {
  if (kind !== 'dm' || !dmAttachmentsOff()) return true;
  showToast(TEXTS.dmDisabled, 'warning');
  return false;
}

export function queueAttachment(kind, code, file) {
  if (!file || !mayAttach(kind)) return;
  setPending(kind, code, file);
  renderQueueBar(kind, code);
  document.getElementById(partId(kind, 'input', code))?.focus();
}

export function removeAttachment(kind, code) {
  setPending(kind, code, null);
  renderQueueBar(kind, code);
}

// Opens the file in the viewer through an object URL that lives 5 s.
function previewFile(file) {
  const url = URL.createObjectURL(file);
  openLightbox(url);
  setTimeout(() => URL.revokeObjectURL(url), PREVIEW_URL_MS);
}

export function renderQueueBar(kind, code) {
  const old = thumbUrls.get(code);
  if (old) {
    URL.revokeObjectURL(old);
    thumbUrls.delete(code);
  }
  const bar = document.getElementById(partId(kind, 'file-queue-bar', code));
  if (!bar) return;
  bar.replaceChildren();
  const file = pendingFile(kind, code);
  if (!file) {
    bar.style.display = 'none';
    return;
  }
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'dm-float-file-remove';
  remove.title = 'Remove';
  remove.setAttribute('aria-label', 'Remove');
  remove.textContent = '\u00d7';
  remove.addEventListener('click', (e) => {
    e.stopPropagation();
    removeAttachment(kind, code);
  });
  const item = document.createElement('div');
  item.className = 'dm-float-file-item';
  if (typeof file.type === 'string' && file.type.startsWith('image/')) {
    const url = URL.createObjectURL(file);
    thumbUrls.set(code, url);
    const thumb = document.createElement('img');
    thumb.className = 'dm-float-file-thumb';
    thumb.title = 'Click to preview';
    thumb.alt = '';
    thumb.draggable = false;
    thumb.src = safeUrl(url) || '';
    thumb.addEventListener('click', () => previewFile(file));
    item.append(thumb, remove);
  } else {
    const chip = document.createElement('span');
    chip.className = 'dm-float-file-chip';
    const name = document.createElement('span');
    name.className = 'dm-float-file-name';
    name.textContent = String(file.name || 'file');
    chip.append('\u{1F4CE} ', name);
    item.append(chip, remove);
  }
  bar.append(item);
  bar.style.display = '';
}

// The three ways a window takes a file, for a composer that leaves them to this feature:
// {kind: 'dm'|'room', body, button, input}. The chooser is reset after each choice so the
// same file can be chosen again. Pastes reach queuePastedFile through the rich editor.
export function bindAttachmentInputs(code, { kind = isDmCode(code) ? 'dm' : 'room', body, button, input } = {}) {
  if (button && input) {
    button.title = button.title || 'Attach file';
    button.addEventListener('click', () => {
      if (mayAttach(kind)) input.click();
    });
  }
  if (input) {
    if (!input.accept) input.accept = ACCEPTED_FILES;
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      input.value = '';
      if (file) queueAttachment(kind, code, file);
    });
  }
  if (body) {
    const hasFiles = (e) => !!e.dataTransfer && [...e.dataTransfer.types].includes('Files');
    body.addEventListener('dragover', (e) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      body.classList.add('drag-over');
    });
    body.addEventListener('dragleave', (e) => {
      if (!body.contains(e.relatedTarget)) body.classList.remove('drag-over');
    });
    body.addEventListener('drop', (e) => {
      body.classList.remove('drag-over');
      const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (!file) return;
      e.preventDefault();
      queueAttachment(kind, code, file);
    });
  }
}
