// The window's glue around its key store: opening it on each connection, partners' keys, the
// encryption rule of outgoing DM text, decryption of incoming messages, and the password
// prompts that repair or enable the store. The wrap secret is held here, in memory only.
import {
  appWindow, currentUser, findChannel, getChannelList, getServerUrl, isPopout, popoutCode, popoutKind, seams,
  showDialog, showToast, WebviewWindowFactory, windowLabel,
} from '../core/index.js';
import { isEncrypted, retryDelayMs, TEXTS } from './e2eStore.js';
import { QuenfellE2E } from './keyStore.js';

const log = (...args) => console.warn('[E2E]', ...args);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

let wrapSecret = null;
let e2e = null;
const partnerKeys = new Map(); // partner user id -> public JWK
const listenedSockets = new WeakSet();
let enableOffered = false;
let generation = 0;
let settling = Promise.resolve();
const retry = { timer: null, attempt: 0, noticeFiled: false };

export function setWrapSecret(secret) {
  wrapSecret = typeof secret === 'string' && /^[0-9a-f]{64}$/.test(secret) ? secret : null;
}
export const getWrapSecret = () => wrapSecret;
export const currentStore = () => e2e;

const socketNow = () => seams.call('getSocket');
const connected = (socket) => !!(socket && socket.connected);

function isDm(code) {
  const channel = findChannel(code);
  return !!(channel && channel.is_dm) || !!seams.call('isKnownDmCode', code);
}

// The partner's user id of a DM, from the caller's partner or the channel entry.
function partnerIdOf(code, partner) {
  const channel = findChannel(code);
  const target = isObject(partner) ? partner : channel && isObject(channel.dm_target) ? channel.dm_target : null;
  const id = target ? Number(target.id) : NaN;
  return Number.isFinite(id) && id > 0 ? id : null;
}

function stopRetry() {
  clearTimeout(retry.timer);
  retry.timer = null;
}

// Asks the server for a partner's key; only answers to this request count. A changed key
// drops the cached conversation keys of that partner.
export async function fetchPartnerKey(id) {
  const socket = socketNow();
  const store = e2e;
  if (!store || !store.ready || !connected(socket)) return partnerKeys.get(id) || null;
  const jwk = await store.requestPartnerKey(socket, id);
  if (jwk === undefined) return partnerKeys.get(id) || null;
  const before = partnerKeys.get(id);
  if (jwk === null) {
    if (before) store.clearSharedKey(id);
    partnerKeys.delete(id);
    return null;
  }
  if (before && JSON.stringify(before) !== JSON.stringify(jwk)) store.clearSharedKey(id);
  partnerKeys.set(id, jwk);
  return jwk;
}

// The DM window of a code, if this page holds it, draws its history again.
function reloadHistory(code) {
  const state = seams.call('dmState', code);
  if (!isObject(state)) return;
  state.pendingAutoShow = findChannel(code) || { code };
  const socket = socketNow();
  if (connected(socket)) socket.emit('get-messages', { code });
}

function reloadShownDms() {
  for (const channel of getChannelList()) {
    if (!isObject(channel) || !channel.is_dm) continue;
    const state = seams.call('dmState', channel.code);
    if (isObject(state) && state.visible) reloadHistory(channel.code);
  }
}

function listen(socket) {
  if (listenedSockets.has(socket)) return;
  listenedSockets.add(socket);
  socket.on('e2e-key-sync', () => {
    const store = e2e;
    if (!store || !wrapSecret) return;
    store.syncFromServer(socket, wrapSecret).then((ok) => {
      if (ok) partnerKeys.clear();
      else log('sync after a key change elsewhere failed');
    }, () => {});
  });
}

async function afterReady(socket, gen) {
  listen(socket);
  const published = await e2e.publishKey(socket, false);
  if (gen !== generation) return;
  if (published.conflict) {
    log('Server has a different key — syncing from server backup...');
    const ok = await resyncE2eKeys();
    if (!ok && gen === generation) e2e = null;
  }
}

// One try to settle the store of this connection; an unanswered backup question tries again
// later with a growing wait while the window stays connected.
async function settle(store, socket, gen) {
  const result = await store.init(socket, wrapSecret);
  if (gen !== generation) return;
  if (result === 'unknown') {
    if (!retry.noticeFiled) {
      retry.noticeFiled = true;
      showToast(TEXTS.retrying, 'warning');
    }
    const delay = retryDelayMs(retry.attempt++);
    stopRetry();
    retry.timer = setTimeout(() => {
      retry.timer = null;
      if (gen !== generation || !connected(socket)) return;
      settling = settle(store, socket, gen).catch((err) => log('init failed:', err && err.message));
    }, delay);
    return;
  }
  const waited = retry.attempt > 0;
  retry.attempt = 0;
  if (!result) {
    e2e = null;
    return;
  }
  await afterReady(socket, gen);
  if (waited && gen === generation && e2e) reloadShownDms();
}

// On every connection of a window: a new store over the same database.
export function startE2eStore(socket) {
  if (!socket || !currentUser || !currentUser.username) return settling;
  generation += 1;
  stopRetry();
  retry.attempt = 0;
  const store = new QuenfellE2E(currentUser.username, getServerUrl());
  e2e = store;
  settling = settle(store, socket, generation).catch((err) => {
    log('init failed:', err && err.message);
    if (e2e === store) e2e = null;
  });
  return settling;
}

export function resetE2e() {
  generation += 1;
  stopRetry();
  retry.attempt = 0;
  retry.noticeFiled = false;
  e2e = null;
  wrapSecret = null;
  partnerKeys.clear();
  settling = Promise.resolve();
}

async function askPassword(title, text, okLabel) {
  const answer = await showDialog({
    title, text, value: '', inputType: 'password', placeholder: TEXTS.password, okLabel,
  });
  return typeof answer === 'string' && answer ? answer : null;
}

export async function resyncE2eKeys() {
  const socket = socketNow();
  const store = e2e;
  if (!store || !socket) return false;
  let secret = wrapSecret;
  if (!secret) {
    const password = await askPassword(TEXTS.resyncTitle, TEXTS.resyncText, TEXTS.resyncButton);
    if (!password) {
      showToast(TEXTS.resyncCancelled, 'error');
      return false;
    }
    secret = await seams.callAsync('deriveWrapKey', password);
  }
  const ok = !!secret && await store.syncFromServer(socket, secret);
  if (!ok) {
    showToast(TEXTS.syncFailed, 'error');
    return false;
  }
  await store.publishKey(socket, true);
  partnerKeys.clear();
  showToast(TEXTS.synced, 'success');
  return true;
}

export async function promptEnableE2e(code) {
  const socket = socketNow();
  if (!socket || !currentUser) return false;
  const password = await askPassword(TEXTS.enableTitle, TEXTS.enableText, TEXTS.enableButton);
  if (!password) return false;
  const secret = await seams.callAsync('deriveWrapKey', password);
  if (!secret) {
    showToast(TEXTS.couldNotVerify, 'error');
    return false;
  }
  generation += 1;
  const gen = generation;
  const store = e2e || new QuenfellE2E(currentUser.username, getServerUrl());
  e2e = store;
  const result = await store.init(socket, secret);
  if (gen !== generation) return false;
  if (result !== true) {
    e2e = null;
    showToast(result === 'unknown' ? TEXTS.notReady : TEXTS.wrongPassword, 'error');
    return false;
  }
  listen(socket);
  const published = await store.publishKey(socket, false);
  if (published.conflict && !(await resyncE2eKeys())) {
    e2e = null;
    return false;
  }
  partnerKeys.clear();
  showToast(TEXTS.enabled, 'success');
  if (code) {
    const id = partnerIdOf(code);
    if (id) await fetchPartnerKey(id);
    reloadHistory(code);
  }
  return true;
}

let repairing = null;

// A click on a decryption-failure mark: the code of the DM list that holds it, if any.
export function repairE2eForDm(code) {
  if (repairing) return repairing;
  repairing = (async () => {
    await settling;
    if (!e2e) return promptEnableE2e(code);
    const ok = await resyncE2eKeys();
    if (ok && code && findChannel(code)) {
      const id = partnerIdOf(code);
      if (id) await fetchPartnerKey(id);
      reloadHistory(code);
    }
    return ok;
  })().finally(() => {
    repairing = null;
  });
  return repairing;
}

// --- the seams of the message pipeline ---------------------------------------------------------

export async function ensurePartnerKey(code, partner) {
  if (!socketNow()) return;
  await settling;
  if (!isDm(code)) return;
  const id = partnerIdOf(code, partner);
  if (!id) return;
  if (!e2e) {
    // Taken before the window check awaits, so a second caller (the history's answer) does not
    // wait behind a second prompt.
    if (enableOffered) return;
    enableOffered = true;
    if (!(await showsConversation(code))) {
      enableOffered = false;
      return;
    }
    raiseOwnWindow();
    await promptEnableE2e(code);
    return;
  }
  if (e2e.ready) await fetchPartnerKey(id);
}

// The enable prompt belongs to the window that shows the conversation: its DM window, else
// the main window; a room or other window that merely hears the message stays quiet.
async function showsConversation(code) {
  if (isPopout) return popoutKind === 'dm' && String(popoutCode) === String(code);
  if (!WebviewWindowFactory) return true;
  try {
    return !(await WebviewWindowFactory.getByLabel(windowLabel('dm', code)));
  } catch {
    return true;
  }
}

// The prompt waits for an answer: its window comes to the front so that it is seen.
function raiseOwnWindow() {
  if (!appWindow) return;
  for (const op of ['unminimize', 'show', 'setFocus']) {
    try {
      Promise.resolve(appWindow[op]()).catch(() => {});
    } catch {
      // a window without the operation stays where it is
    }
  }
}

export async function encryptIfRequired(code, content) {
  if (!isDm(code) || !currentUser || currentUser.differentCountryLogin !== true) return { content };
  await settling;
  const store = e2e;
  if (!store || !store.ready) return { error: TEXTS.notReady };
  const id = partnerIdOf(code);
  if (!id) return { error: TEXTS.noPartner };
  const jwk = partnerKeys.get(id) || await fetchPartnerKey(id);
  if (!jwk) return { error: TEXTS.noPartnerKey };
  try {
    return { content: await store.encrypt(String(content), id, jwk) };
  } catch (err) {
    log('encryption failed:', err && (err.name || err.message));
    return { error: (err && err.message) || 'encryption failed' };
  }
}

// Envelopes among the messages become their text, or a failure text; never partial plaintext.
// An edit (opts.edit) without the partner's key fails at once instead of waiting for it.
export async function decryptMessages(code, messages, partner, opts = {}) {
  if (!Array.isArray(messages) || !messages.length) return;
  await settling;
  if (!isDm(code)) return;
  const id = partnerIdOf(code, partner);
  const store = e2e;
  for (const m of messages) {
    if (!isObject(m) || !isEncrypted(m.content)) continue;
    m._e2e = true;
    if (!store || !store.ready || !id) {
      m.content = TEXTS.unableToDecrypt;
      continue;
    }
    const jwk = partnerKeys.get(id);
    if (!jwk) {
      m.content = isObject(opts) && opts.edit ? TEXTS.unableToDecrypt : TEXTS.waitingForKey;
      continue;
    }
    const plain = await store.decrypt(m.content, id, jwk);
    m.content = typeof plain === 'string' ? plain : TEXTS.unableToDecrypt;
  }
}

// The settings window's new secret: the backup wrapped with it, uploaded over the old one.
export async function reWrapKey(secret) {
  setWrapSecret(secret);
  const socket = socketNow();
  await settling;
  if (!e2e || !e2e.ready || !connected(socket) || !wrapSecret) return 'not-ready';
  return e2e.reWrapKey(socket, wrapSecret);
}

// Partner id and key of a DM for the image path; null when either is missing.
export async function partnerKeyFor(code, partner) {
  const id = partnerIdOf(code, partner);
  if (!id) return null;
  const jwk = partnerKeys.get(id) || await fetchPartnerKey(id);
  return jwk ? { id, jwk } : null;
}

export const requiresEncryption = (code) => isDm(code) && !!currentUser && currentUser.differentCountryLogin === true;
