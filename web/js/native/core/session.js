// Session state of this window: the signed-in user, the channel list, the tab id and what
// session storage holds. State only: entering the app and the sync between windows are
// enter.js; nothing else writes the session keys.
//
// API:
//   currentUser / getCurrentUser()    the signed-in user record of this window, or null
//   setCurrentUser(user)              replaces it (no storage write)
//   patchCurrentUser(fields)          merges fields into it, stores it and runs the hook
//                                     currentUserChanged
//   saveCurrentUser()                 stores the current record
//   storeSession(token, user)         keeps token and user in this window's session storage,
//                                     with the server origin the token belongs to
//   clearStoredSession()              removes them (logout, account deletion)
//   sessionToken(), setSessionToken(token), storedUser(), storedUserText(), storedOrigin()
//   resetSessionState()               currentUser = null, channelList emptied (logout)
//   channelList, getChannelList(), setChannelList(list), upsertChannel(channel),
//   findChannel(code)
//   getTabId()                        this window's tab id (socket sessionId, session-logout)
//   markMaintenanceLogout(), takeMaintenanceLogout()
//                                     the coming forced logout is an access restriction
import { runHooks } from './seams.js';
import { getServerUrl } from './server.js';
import { session } from './storage.js';
import { SESSION_KEYS } from './storageKeys.js';

export let currentUser = null;
export let channelList = [];
let maintenanceLogout = false;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function getCurrentUser() {
  return currentUser;
}

export function setCurrentUser(user) {
  currentUser = isObject(user) ? user : null;
}

export function saveCurrentUser() {
  if (currentUser) session.set(SESSION_KEYS.user, JSON.stringify(currentUser));
}

export function patchCurrentUser(fields) {
  if (!currentUser || !isObject(fields)) return;
  currentUser = { ...currentUser, ...fields };
  saveCurrentUser();
  runHooks('currentUserChanged', currentUser);
}

export function sessionToken() {
  return session.get(SESSION_KEYS.token) || '';
}

// A token refreshed by the server replaces the stored one.
export function setSessionToken(token) {
  if (typeof token === 'string' && token) session.set(SESSION_KEYS.token, token);
}

export function storedUserText() {
  return session.get(SESSION_KEYS.user) || '';
}

export function storedOrigin() {
  return session.get(SESSION_KEYS.sessionOrigin) || '';
}

export function storedUser() {
  const text = session.get(SESSION_KEYS.user);
  if (!text) return null;
  try {
    const user = JSON.parse(text);
    return isObject(user) ? user : null;
  } catch {
    return null;
  }
}

export function storeSession(token, user) {
  if (typeof token !== 'string' || !token || !isObject(user)) return;
  session.set(SESSION_KEYS.token, token);
  session.set(SESSION_KEYS.user, JSON.stringify(user));
  session.set(SESSION_KEYS.sessionOrigin, getServerUrl());
}

export function clearStoredSession() {
  session.remove(SESSION_KEYS.token);
  session.remove(SESSION_KEYS.user);
  session.remove(SESSION_KEYS.sessionOrigin);
}

export function getChannelList() {
  return channelList;
}

export function setChannelList(list) {
  channelList = Array.isArray(list) ? list.filter(isObject) : [];
}

export function findChannel(code) {
  if (code === undefined || code === null) return null;
  return channelList.find((c) => c.code === code) || null;
}

export function upsertChannel(channel) {
  if (!isObject(channel) || channel.code === undefined) return;
  const i = channelList.findIndex((c) => c.code === channel.code);
  if (i >= 0) channelList[i] = channel;
  else channelList.push(channel);
}

export function resetSessionState() {
  currentUser = null;
  channelList = [];
}

export function markMaintenanceLogout() {
  maintenanceLogout = true;
}

// Reads and clears the flag; the logout picks its notice by it.
export function takeMaintenanceLogout() {
  const was = maintenanceLogout;
  maintenanceLogout = false;
  return was;
}

function uuid4() {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0'));
  return `${h.slice(0, 4).join('')}-${h.slice(4, 6).join('')}-${h.slice(6, 8).join('')}-${h.slice(8, 10).join('')}-${h.slice(10).join('')}`;
}

let tabIdInMemory = null;
export function getTabId() {
  let id = session.get(SESSION_KEYS.tabId);
  if (!id) {
    id = tabIdInMemory || uuid4();
    session.set(SESSION_KEYS.tabId, id);
  }
  tabIdInMemory = id;
  return id;
}

