// Entering the application for a session, and the session's sync between windows.
//
// API:
//   enterApp(user)                    turns the page into a signed-in window and connects;
//                                     the sign-in card calls it 600 ms after a sign-in
//   enterStoredSession()              the boot's end: enters the session this window holds
//   broadcastSession(token, user)     tells every window (null when either is missing)
//   requestSessionFromMain(), applySessionSync(payload, senderLabel)
//
// A sign-in therefore runs: storeSession(token, user) (session.js); broadcastSession(token,
// user); then enterApp(user). A logout: disconnectSocket() (connection.js),
// resetSessionState(), clearStoredSession(), broadcastSession(null), closeAllPopouts().
import './contracts/index.js';
import { connectSocket, fetchChannelsRest, getSocket, setConnectionStatus } from './connection.js';
import { emit, hasHost, onWindowEvent } from './hostBridge.js';
import { markGiftPopoutStarted, renderOwnPopoutView } from './popoutViews.js';
import { isPopout, popoutCode, popoutKind } from './query.js';
import { addHook, call, runHooks } from './seams.js';
import { getServerUrl, isHttpOrigin, setServerUrl, stripTrailingSlashes } from './server.js';
import {
  clearStoredSession, currentUser, sessionToken, setCurrentUser, storedOrigin, storedUser, storedUserText,
  storeSession,
} from './session.js';
import { appVersion } from './version.js';
import { fitWindowToCard } from './windowFrame.js';

export const SESSION_REQUEST_WAIT_MS = 1500;

let pendingSessionRequest = null;
// The boot has tried to enter a stored session (finishBoot). A pop-out whose session comes
// later than its wait (a busy main window answers late) enters when it arrives.
let bootEntryTried = false;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function quiet(p) {
  if (p && typeof p.catch === 'function') p.catch(() => {});
}

// A window whose session came from another window uses that window's server: the token is
// only valid there. Applied before any connection is made with it.
function adoptSessionOrigin(origin) {
  const target = stripTrailingSlashes(origin);
  if (!target || target === getServerUrl()) return false;
  setServerUrl(target);
  return true;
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

// Who may hand this window a session: the main window signs in and out; the settings window
// refreshes the token of the same user (password change) and ends the session (deletion).
export const SESSION_SENDERS = Object.freeze(['main', 'settings-self']);

const sameId = (a, b) => a !== undefined && a !== null && b !== undefined && b !== null && Number(a) === Number(b);

// The sync as this window takes it, or null when it is not acceptable from that sender.
function acceptedSync(payload, source) {
  if (payload === null || payload === undefined) return { session: null };
  if (!isObject(payload) || typeof payload.token !== 'string' || !payload.token || !isObject(payload.user)) return null;
  const origin = payload.serverUrl === undefined ? getServerUrl() : payload.serverUrl;
  if (typeof origin !== 'string') return null;
  const target = stripTrailingSlashes(origin);
  if (source === 'main') return isHttpOrigin(target) ? { session: payload, origin: target } : null;
  // A token refresh: same user, same server.
  const known = currentUser || storedUser();
  if (!known || !sameId(known.id, payload.user.id) || target !== getServerUrl()) return null;
  return { session: payload, origin: target };
}

export function applySessionSync(payload, source) {
  if (!SESSION_SENDERS.includes(source)) return;
  const sync = acceptedSync(payload, source);
  if (!sync) return;
  if (sync.session) {
    const { token, user } = sync.session;
    const originChanged = adoptSessionOrigin(sync.origin);
    storeSession(token, user);
    const socket = getSocket();
    if (socket) {
      // A connection to another server must never carry this token: start over there.
      if (originChanged) connectSocket();
      else if (socket.auth && typeof socket.auth === 'object') socket.auth.token = token;
    }
    if (currentUser && sameId(currentUser.id, user.id)) {
      setCurrentUser({ ...currentUser, ...user });
      if (!isPopout) {
        runHooks('lobbyRenderers', currentUser);
        call('renderFriends');
      }
    } else if (isPopout && bootEntryTried && !currentUser) {
      enterApp(user);
    }
  } else {
    clearStoredSession();
  }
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
  const origin = storedOrigin();
  if (origin && sessionToken()) adoptSessionOrigin(origin);
}

function registerSessionListeners() {
  if (!hasHost()) return;
  sessionListenReady = onWindowEvent('bramlyne-session-sync', { from: SESSION_SENDERS }, (payload, meta) => {
    applySessionSync(payload, meta.source);
  }).then(() => {}, () => {});
  if (!isPopout) {
    quiet(onWindowEvent('bramlyne-session-request', { from: (label) => label !== 'host' && label !== 'main' }, () => {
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
  setCurrentUser(user);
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

// A stored session whose user record does not parse is signed out.
export function enterStoredSession() {
  bootEntryTried = true;
  const text = storedUserText();
  if (!sessionToken() || !text) return;
  let user = null;
  try {
    user = JSON.parse(text);
  } catch {
    user = null;
  }
  if (isObject(user)) enterApp(user);
  else call('forceLogout', 'unreadable');
}

addHook('windowListeners', registerSessionListeners);
