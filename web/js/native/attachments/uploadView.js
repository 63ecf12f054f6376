// uploadAndSend: the limit, the encrypted path's hand-over, the upload and the message that
// carries the file.
import { currentUser, getSocket, rest, seams, serverSettings, showToast } from '../core/index.js';
import { TEXTS, sizeRefusal, uploadOutcome } from './attachmentsStore.js';
import { isDmCode } from './queueView.js';

// A DM whose messages must be encrypted: the encryption feature says so, or the current user
// signed in from another country.
const encryptionRequired = (code) =>
  seams.call('requiresEncryption', code) === true || (isDmCode(code) && !!(currentUser && currentUser.differentCountryLogin));

function fail(text) {
  showToast(text, 'error');
  return null;
}

// Resolves to the text the sender's window draws, or null when it failed (a notice was filed).
export async function uploadAndSend(file, code) {
  if (!file) return null;
  const refusal = sizeRefusal(file.size, serverSettings.max_upload_mb);
  if (refusal) return fail(refusal);
  if (encryptionRequired(code)) {
    if (!seams.isProvided('sendEncryptedImage')) return fail(TEXTS.encryptionNotReady);
    const sent = await seams.callAsync('sendEncryptedImage', code, file);
    return typeof sent === 'string' && sent ? sent : null;
  }
  const form = new FormData();
  form.append('file', file, file.name || 'file');
  const res = await rest.apiRequest('/api/upload-file', { method: 'POST', body: form, auth: true });
  const outcome = uploadOutcome(res);
  if (outcome.error) return fail(outcome.error);
  const socket = getSocket();
  if (!socket) return fail(TEXTS.uploadUnreadable);
  socket.emit('send-message', { code, content: outcome.content });
  return outcome.content;
}
