// After a password change the key backup must be wrapped with the new secret. The settings
// window opens no key store of its own, so it hands the new secret to the main window, which
// holds the store. The secret travels only as an event between this instance's windows (in
// memory), addressed to the main window alone, and is never stored.
import { getCurrentUser, hostBridge, isPopout, seams } from '../core/index.js';

export const REWRAP_REQUEST = 'bramlyne-e2e-rewrap';
export const REWRAP_RESULT = 'bramlyne-e2e-rewrap-result';
export const REWRAP_WAIT_MS = 15000;
// Sent by the settings window to the main window once the account is deleted.
export const ACCOUNT_DELETED_EVENT = 'bramlyne-account-deleted';
// Only the settings window changes the password.
export const REWRAP_SENDER = 'settings-self';
export const REWRAP_WARNING = 'Password changed, but your encrypted message backup could not be updated. '
  + 'Sign in again with the new password so your other devices can read your encrypted messages.';

const OUTCOMES = new Set(['done', 'failed', 'not-ready']);
const SECRET = /^[0-9a-f]{64}$/;

function newRequestId() {
  const b = new Uint8Array(8);
  crypto.getRandomValues(b);
  return [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
}

// Settings window side: resolves to "done", "failed", "not-ready" or "no-window".
export async function requestReWrap(secret) {
  if (!hostBridge.hasHost()) return 'no-window';
  try {
    const labels = await hostBridge.allWindowLabels();
    if (!labels.includes('main')) return 'no-window';
  } catch {
    return 'no-window';
  }
  const requestId = newRequestId();
  return new Promise((resolve) => {
    let unlisten = null;
    let done = false;
    const finish = (outcome) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (unlisten) unlisten();
      resolve(outcome);
    };
    const timer = setTimeout(() => finish('no-window'), REWRAP_WAIT_MS);
    hostBridge.onWindowEvent(REWRAP_RESULT, { from: 'main' }, (payload) => {
      if (!payload || payload.requestId !== requestId) return;
      finish(OUTCOMES.has(payload.result) ? payload.result : 'failed');
    }).then((off) => {
      unlisten = off;
      if (done) off();
      else hostBridge.emitTo('main', REWRAP_REQUEST, { requestId, secret }).catch(() => finish('no-window'));
    }, () => finish('no-window'));
  });
}

// Main window side: takes the new secret and lets its key store upload the re-wrapped backup.
async function answerReWrap(payload, meta) {
  const source = meta && meta.source;
  if (source !== REWRAP_SENDER) return;
  if (!payload || typeof payload.requestId !== 'string' || typeof payload.secret !== 'string') return;
  let result = 'not-ready';
  if (getCurrentUser() && SECRET.test(payload.secret)) {
    seams.call('setWrapSecret', payload.secret);
    const outcome = await seams.callAsync('reWrapKey', payload.secret);
    result = OUTCOMES.has(outcome) ? outcome : 'failed';
  }
  hostBridge.emitTo(source, REWRAP_RESULT, { requestId: payload.requestId, result }).catch(() => {});
}

export function listenForReWrap() {
  if (isPopout || !hostBridge.hasHost()) return;
  hostBridge.onWindowEvent(REWRAP_REQUEST, { from: REWRAP_SENDER }, (payload, meta) => {
    answerReWrap(payload, meta).catch((err) => console.error('[settings] re-wrap failed:', err));
  }).catch(() => {});
}
