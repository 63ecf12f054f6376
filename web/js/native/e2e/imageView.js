// Encrypted images of DMs: the sender's path (encrypt, upload as an opaque file, send the
// reference inside an envelope) and the receiver's (fetch, decrypt, draw from a local blob).
import {
  readCappedBody, rest, resolveMediaUrl, safeUrl, seams, showToast,
} from '../core/index.js';
import { IV_BYTES, TAG_BYTES, imageReference, parseImageReference, TEXTS } from './e2eStore.js';
import { currentStore, partnerKeyFor } from './glue.js';

const DM_LIST_PREFIX = 'dm-float-messages-';
const log = (...args) => console.warn('[E2E]', ...args);

// The code of the DM message list that holds a clicked element, or null.
export function codeOfMark(mark) {
  const list = mark && typeof mark.closest === 'function' ? mark.closest(`[id^="${DM_LIST_PREFIX}"]`) : null;
  const code = list ? list.id.slice(DM_LIST_PREFIX.length) : '';
  return code || null;
}

export async function sendEncryptedImage(code, file) {
  const store = currentStore();
  if (!store || !store.ready) {
    showToast(TEXTS.imageNotReady, 'error');
    return null;
  }
  const partner = await partnerKeyFor(code);
  if (!partner) {
    showToast(TEXTS.imageNoKey, 'error');
    return null;
  }
  const type = file && typeof file.type === 'string' ? file.type : '';
  if (!type.startsWith('image/')) {
    showToast(TEXTS.imageNotImage, 'error');
    return null;
  }
  try {
    const sealed = await store.encryptBytes(new Uint8Array(await file.arrayBuffer()), partner.id, partner.jwk);
    const form = new FormData();
    form.append('file', new Blob([sealed], { type: 'application/octet-stream' }), 'e2e-image.enc');
    const res = await rest.apiRequest('/api/upload-file', { method: 'POST', body: form, auth: true });
    const answer = res.data && typeof res.data === 'object' ? res.data : {};
    if (!res.ok || answer.error || typeof answer.url !== 'string' || !answer.url) {
      showToast(typeof answer.error === 'string' && answer.error ? answer.error : TEXTS.uploadFailed, 'error');
      return null;
    }
    const reference = imageReference(type, answer.url);
    const content = await store.encrypt(reference, partner.id, partner.jwk);
    const socket = seams.call('getSocket');
    if (!socket) throw new Error('not connected');
    socket.emit('send-message', { code, content, encrypted: true });
    return reference;
  } catch (err) {
    log('image not sent:', err && (err.name || err.message));
    showToast(TEXTS.imageFailed, 'error');
    return null;
  }
}

function fail(box) {
  box.classList.remove('e2e-img-loading');
  box.classList.add('e2e-img-failed');
}

// The body shows a placeholder until the image is decrypted; any failure leaves it marked.
export function showEncryptedImage(body, text, code, partner) {
  if (!body || typeof body.replaceChildren !== 'function') return Promise.resolve(false);
  const box = document.createElement('div');
  box.className = 'e2e-img-loading';
  body.replaceChildren(box);
  return drawImage(box, text, code, partner).catch((err) => {
    log('image not shown:', err && (err.name || err.message));
    return false;
  }).then((shown) => {
    if (!shown) fail(box);
    return shown;
  });
}

async function drawImage(box, text, code, partner) {
  const ref = parseImageReference(text);
  const store = currentStore();
  if (!ref || !ref.shown || !store || !store.ready) return false;
  const key = await partnerKeyFor(code, partner);
  const address = safeUrl(resolveMediaUrl(ref.url) || '');
  if (!key || !address) return false;
  const res = await fetch(address, { credentials: 'omit' });
  if (!res.ok) return false;
  // An image the sender could upload is at most the limit, sealed with its IV and tag.
  const sealed = await readCappedBody(res, Number(seams.call('uploadLimitBytes')) + IV_BYTES + TAG_BYTES);
  if (!sealed) return false;
  const plain = await store.decryptBytes(sealed, key.id, key.jwk);
  // The blob keeps the declared image type: it is only ever drawn by an image element.
  const objectUrl = URL.createObjectURL(new Blob([plain], { type: ref.type }));
  const img = document.createElement('img');
  img.className = 'chat-image';
  img.alt = '';
  img.decoding = 'async';
  img.src = safeUrl(objectUrl);
  box.replaceWith(img);
  return true;
}
