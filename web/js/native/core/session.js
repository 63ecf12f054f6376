// Session state of this window and its sync with the other windows.
//
// API (sign-in, logout and features use these; nothing else writes the session keys):
//   currentUser / getCurrentUser()    the signed-in user record of this window, or null
//   setCurrentUser(user)              replaces it (no storage write)
//   patchCurrentUser(fields)          merges fields into it and stores it as "morva_user"
//   saveCurrentUser()                 stores the current record as "morva_user"
//   storeSession(token, user)         keeps token and user in this window's session storage,
//                                     with the server origin the token belongs to
//   clearStoredSession()              removes them (logout, account deletion)
//   sessionToken(), storedUser()      what session storage holds (storedUser: parsed or null)
//   broadcastSession(token, user)     tells every window (null when either is missing)
//   enterApp(user)                    turns the page into a signed-in window and connects;
//                                     the sign-in card calls it 600 ms after a sign-in
//   resetSessionState()               currentUser = null, channelList emptied (logout)
//   channelList, getChannelList(), setChannelList(list), upsertChannel(channel),
//   findChannel(code)
//   getTabId()                        this window's tab id (socket sessionId, session-logout)
//   markMaintenanceLogout(), takeMaintenanceLogout()
//                                     the coming forced logout is an access restriction
//   requestSessionFromMain(), applySessionSync(payload), applyThemeBroadcast(payload)
//
// A sign-in therefore runs: storeSession(token, user); broadcastSession(token, user);
// then enterApp(user). A logout: disconnectSocket() (connection.js), resetSessionState(),
// clearStoredSession(), broadcastSession(null), closeAllPopouts() (popouts.js).
import { connectSocket, fetchChannelsRest, getSocket, setConnectionStatus } from './connection.js';
import { emit, hasHost, listen } from './hostBridge.js';
import { isPopout, popoutCode, popoutKind } from './query.js';
import { hasPopoutView } from './popoutViews.js';
import { addHook, call, provide, runHooks } from './seams.js';
import { getServerUrl, setServerUrl, stripTrailingSlashes } from './server.js';
import { local, session } from './storage.js';
import { fitWindowToCard, syncWindowTheme } from './windowFrame.js';
import { appVersion, markGiftPopoutStarted, markPopoutRendered } from './boot.js';

export const TOKEN_KEY = 'morva_token';
export const USER_KEY = 'morva_user';
export const TAB_ID_KEY = 'morva_tab_id';
// The origin the stored token was issued by; a token is only ever sent there.
export const SESSION_ORIGIN_KEY = 'bramlyne_session_origin';
export const SESSION_REQUEST_WAIT_MS = 1500;

export let currentUser = null;
export let channelList = [];
let pendingSessionRequest = null;
let maintenanceLogout = false;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function getCurrentUser() {
  return currentUser;
}

export function setCurrentUser(user) {
  currentUser = isObject(user) ? user : null;
}

export function saveCurrentUser() {
  if (currentUser) session.set(USER_KEY, JSON.stringify(currentUser));
}

export function patchCurrentUser(fields) {
  if (!currentUser || !isObject(fields)) return;
  currentUser = { ...currentUser, ...fields };
  saveCurrentUser();
}

export function sessionToken() {
  return session.get(TOKEN_KEY) || '';
}

export function storedUser() {
  const text = session.get(USER_KEY);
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
  session.set(TOKEN_KEY, token);
  session.set(USER_KEY, JSON.stringify(user));
  session.set(SESSION_ORIGIN_KEY, getServerUrl());
}

export function clearStoredSession() {
  session.remove(TOKEN_KEY);
  session.remove(USER_KEY);
  session.remove(SESSION_ORIGIN_KEY);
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
  let id = session.get(TAB_ID_KEY);
  if (!id) {
    id = tabIdInMemory || uuid4();
    session.set(TAB_ID_KEY, id);
  }
  tabIdInMemory = id;
  return id;
}

// A window whose session came from another window uses that window's server: the token is
// only valid there. Applied before any connection is made with it.
function adoptSessionOrigin(origin) {
  const target = stripTrailingSlashes(origin);
  if (!target || target === getServerUrl()) return false;
  setServerUrl(target);
  return true;
}

function quiet(p) {
  if (p && typeof p.catch === 'function') p.catch(() => {});
}

export function broadcastSession(token, user) {
  if (!hasHost()) return;
  const payload = token && user ? { token, user, serverUrl: getServerUrl() } : null;
  quiet(emit('bramlyne-session-sync', payload));
}

function settlePendingRequest() {
  const resolve = pendingSessionRequest;
  pendingSessionRequest = null;
  if (resolve) resolve();
}

export function applySessionSync(payload) {
  if (isObject(payload) && typeof payload.token === 'string' && payload.token && isObject(payload.user)) {
    const { token, user } = payload;
    const originChanged = typeof payload.serverUrl === 'string' && adoptSessionOrigin(payload.serverUrl);
    session.set(TOKEN_KEY, token);
    session.set(USER_KEY, JSON.stringify(user));
    session.set(SESSION_ORIGIN_KEY, getServerUrl());
    const socket = getSocket();
    if (socket) {
      // A connection to another server must never carry this token: start over there.
      if (originChanged) connectSocket();
      else if (socket.auth && typeof socket.auth === 'object') socket.auth.token = token;
    }
    if (currentUser && user.id !== undefined && currentUser.id === user.id) {
      currentUser = { ...currentUser, ...user };
      if (!isPopout) {
        runHooks('lobbyRenderers', currentUser);
        call('renderFriends');
      }
    }
  } else if (payload === null || payload === undefined) {
    clearStoredSession();
  }
  // A malformed sync changes nothing, but a waiting pop-out need not wait on.
  settlePendingRequest();
}

let sessionListenReady = Promise.resolve();

export function requestSessionFromMain() {
  if (!isPopout || !hasHost()) return Promise.resolve();
  if (sessionToken()) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      if (pendingSessionRequest === done) pendingSessionRequest = null;
      resolve();
    }, SESSION_REQUEST_WAIT_MS);
    function done() {
      clearTimeout(timer);
      resolve();
    }
    pendingSessionRequest = done;
    sessionListenReady.then(() => quiet(emit('bramlyne-session-request', {})));
  });
}

// A reloaded window keeps talking to the server its stored session belongs to.
function restoreSessionOrigin() {
  const origin = session.get(SESSION_ORIGIN_KEY);
  if (origin && sessionToken()) adoptSessionOrigin(origin);
}

export function applyThemeBroadcast(payload) {
  if (!isObject(payload) || typeof payload.theme !== 'string' || !payload.theme) return;
  const { theme } = payload;
  document.documentElement.setAttribute('data-theme', theme);
  local.set('morva_theme', theme);
  if (typeof payload.nordAccent === 'string') local.set('nord_accent', payload.nordAccent);
  if (typeof payload.cloudyAccent === 'string') local.set('cloudy_accent', payload.cloudyAccent);
  for (const btn of document.querySelectorAll('.theme-btn')) {
    btn.classList.toggle('active', btn.getAttribute('data-theme') === theme);
  }
  for (const name of ['morvaRestoreAccent', 'morvaApplyThemeLabel']) {
    if (typeof window[name] === 'function') {
      try {
        window[name](theme);
      } catch (err) {
        console.error(`[session] ${name} failed:`, err);
      }
    }
  }
  syncWindowTheme();
  runHooks('themeApplied', theme);
}

function applyFontSizeBroadcast(payload) {
  if (!isObject(payload) || typeof payload.fontsize !== 'string' || !payload.fontsize) return;
  document.documentElement.setAttribute('data-fontsize', payload.fontsize);
}

function broadcastTheme() {
  if (!hasHost()) return;
  quiet(emit('bramlyne-theme-changed', {
    theme: document.documentElement.getAttribute('data-theme') || 'nord',
    nordAccent: local.get('nord_accent'),
    cloudyAccent: local.get('cloudy_accent'),
  }));
}

function registerWindowListeners() {
  if (!hasHost()) return;
  const guarded = (fn) => (payload) => fn(payload);
  quiet(listen('bramlyne-theme-changed', guarded(applyThemeBroadcast)));
  quiet(listen('bramlyne-fontsize-changed', guarded(applyFontSizeBroadcast)));
  sessionListenReady = listen('bramlyne-session-sync', guarded(applySessionSync)).then(() => {}, () => {});
  if (!isPopout) {
    quiet(listen('bramlyne-session-request', () => {
      const token = sessionToken();
      const user = storedUser();
      if (token && user) broadcastSession(token, user);
    }));
  }
}

// Pop-out kinds whose view renders as soon as the session is entered.
const RENDER_ON_ENTRY = new Set([
  'leaderboard', 'wallet', 'settings', 'editprofile', 'profile', 'roominvite', 'addfriend',
  'services', 'dmcall', 'auditlogs',
]);
const RENDER_AFTER_REST_LIST = new Set(['rooms', 'connections']);

// Renders this pop-out's view; it counts as rendered when a feature drew it (a provider of the
// seam may say so by returning true), so a kind nobody draws still closes as blank.
export function renderOwnPopoutView(kind, code) {
  const drawn = call('renderPopoutView', kind, code);
  if (drawn === true || hasPopoutView(kind)) markPopoutRendered();
}

function renderPopoutOnEntry() {
  if (!isPopout) return;
  const kind = popoutKind;
  const render = () => renderOwnPopoutView(kind, popoutCode);
  if (kind === 'gift') {
    markGiftPopoutStarted();
    call('renderPopoutView', kind, popoutCode);
  } else if (RENDER_ON_ENTRY.has(kind)) {
    render();
  } else if (RENDER_AFTER_REST_LIST.has(kind)) {
    fetchChannelsRest().then(render, render);
  }
}

function showView(id, display) {
  const el = document.getElementById(id);
  if (el) el.style.display = display;
}

export function enterApp(user) {
  if (!isObject(user)) return;
  restoreSessionOrigin();
  currentUser = user;
  showView('auth-screen', 'none');
  showView('home-screen', isPopout ? 'none' : 'flex');
  runHooks('lobbyRenderers', currentUser);
  call('renderFriends');
  setConnectionStatus('', 'Connecting…');
  if (!isPopout) quiet(fitWindowToCard());
  const version = document.getElementById('home-server-url');
  if (version) version.textContent = `v${appVersion}`;
  renderPopoutOnEntry();
  connectSocket();
}

provide('getCurrentUser', getCurrentUser);
provide('getChannelList', getChannelList);
provide('enterApp', enterApp);
provide('requestSessionFromMain', requestSessionFromMain);
addHook('windowListeners', registerWindowListeners);

if (typeof window !== 'undefined') {
  window.bramlyneBroadcastTheme = broadcastTheme;
}
