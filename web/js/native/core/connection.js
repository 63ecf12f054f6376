// This window's Socket.IO connection: loading the client, connecting with the session token,
// the lost / reconnecting / restored state, liveness checks, the acknowledged request, and
// what the window asks for on (re)connect: the connect steps (main and feature windows) or its
// pop-out kind's row of the pop-out table (utility pop-outs). Features take part through
// addConnectStep and the hooks socketCreated, connected({ first }), connectionLost,
// reconnecting({ attempt }), connectionRestored and channelsChanged(list).
//
// API: socket / getSocket(), connectSocket(), disconnectSocket() (logout and quit: drop the
// connection and the lost state), requestWithAck(event, payload, timeoutMs),
// serverSettings, checkConnection(), reconnectSocket(), resyncAfterWake(),
// fetchChannelsRest(), setConnectionStatus(), addConnectStep(name, fn), CONNECT_STEPS.
import './contracts/index.js';
import { attachSocketHandlers, registerSocketHandler } from './events.js';
import { escapeHtml, ownValue } from './helpers.js';
import { showToast } from './notices.js';
import { popoutRow } from './popoutTable.js';
import { popoutRendered, renderOwnPopoutView } from './popoutViews.js';
import { isPopout, isUtilityPopout, popoutCode, popoutKind } from './query.js';
import { apiGet } from './rest.js';
import * as seams from './seams.js';
import { getServerUrl } from './server.js';
import {
  channelList, currentUser, getTabId, markMaintenanceLogout, patchCurrentUser, sessionToken, setChannelList,
  setSessionToken,
} from './session.js';

const { addHook, call, provide, runHooks } = seams;

export const LOST_BANNER_DELAY_MS = 2500;
export const ACK_TIMEOUT_MS = 8000;
export const LIVENESS_INTERVAL_MS = 20000;
export const PING_TIMEOUT_MS = 5000;
export const LIVENESS_MIN_GAP_MS = 1000;

export const CONNECTION_OPTIONS = Object.freeze({
  transports: ['websocket'],
  reconnection: true,
  reconnectionAttempts: Infinity,
  reconnectionDelay: 1500,
  reconnectionDelayMax: 10000,
  randomizationFactor: 0.4,
  timeout: 30000,
});

export let socket = null;
export let serverSettings = {};
export let hadConnected = false;
export let connectionLost = false;
let lostBannerTimer = null;
let lastLivenessCheckAt = -Infinity;

export function getSocket() {
  return socket;
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isConnected = () => !!(socket && socket.connected);

function emitIfConnected(event, ...args) {
  if (isConnected()) socket.emit(event, ...args);
}

// --- indications ---------------------------------------------------------------------------

export function setConnectionStatus(kind, text) {
  const dot = document.getElementById('home-conn-dot');
  if (dot) dot.className = kind ? `server-status-dot ${kind}` : 'server-status-dot';
  const box = document.getElementById('home-conn');
  if (box) box.title = text || '';
}

// --- the client library --------------------------------------------------------------------

const ioPresent = () => typeof window.io === 'function';

function addEmbeddedClient() {
  return new Promise((resolve) => {
    const s = document.createElement('script');
    s.src = 'js/socket.io.min.js';
    s.async = true;
    s.onload = () => resolve();
    s.onerror = () => resolve();
    document.head.appendChild(s);
  });
}

// Only the embedded copy: a script from the server's address would run with host access.
export function loadSocketIo(callback) {
  const done = (ok) => {
    if (typeof callback === 'function') callback(ok);
    return ok;
  };
  if (ioPresent()) return Promise.resolve(done(true));
  return addEmbeddedClient().then(() => done(ioPresent()));
}

// --- connecting ----------------------------------------------------------------------------

function cancelLostTimer() {
  if (lostBannerTimer) clearTimeout(lostBannerTimer);
  lostBannerTimer = null;
}

let connectGeneration = 0;

export function connectSocket() {
  if (!sessionToken()) return Promise.resolve(false);
  const gen = ++connectGeneration;
  return loadSocketIo().then((ok) => {
    if (gen !== connectGeneration || !sessionToken()) return false;
    if (!ok) {
      setConnectionStatus('offline', 'Realtime connection unavailable');
      fetchChannelsRest();
      call('renderFriends');
      return false;
    }
    dropSocket();
    const s = window.io(getServerUrl(), {
      ...CONNECTION_OPTIONS,
      forceNew: true,
      auth: { token: sessionToken(), sessionId: getTabId(), isNative: true },
    });
    socket = s;
    runHooks('socketCreated', s);
    s.io.on('reconnect_attempt', (n) => {
      if (socket === s) onReconnectAttempt(n);
    });
    attachSocketHandlers(s);
    return true;
  });
}

function dropSocket() {
  const old = socket;
  socket = null;
  cancelLostTimer();
  connectionLost = false;
  if (old) {
    try {
      old.removeAllListeners();
      old.io.removeAllListeners?.();
      old.disconnect();
    } catch {
      // already gone
    }
  }
}

// Logout and quit: no connection, no lost state, no pending connect.
export function disconnectSocket() {
  connectGeneration++;
  dropSocket();
}

function onReconnectAttempt(n) {
  if (!connectionLost) return;
  setConnectionStatus('', 'Reconnecting…');
  runHooks('reconnecting', { attempt: Number(n) || 1 });
}

function onDisconnect(reason) {
  if (reason === 'io client disconnect') return;
  // The server ended the connection and the library will not try again by itself: try at
  // once, so that a revoked session is refused (and signed out with its reason) right away.
  if (reason === 'io server disconnect' && socket) {
    try {
      socket.connect();
    } catch {
      // the lost state below still shows
    }
  }
  cancelLostTimer();
  lostBannerTimer = setTimeout(() => {
    lostBannerTimer = null;
    connectionLost = true;
    setConnectionStatus('', 'Reconnecting…');
    showToast('Connection lost — attempting to reconnect…', 'warning');
    runHooks('connectionLost');
  }, LOST_BANNER_DELAY_MS);
}

function onConnect() {
  setConnectionStatus('online', 'Connected — live');
  cancelLostTimer();
  const restored = hadConnected && connectionLost;
  const first = !hadConnected;
  connectionLost = false;
  hadConnected = true;
  if (restored) {
    showToast('Back online — connection restored.', 'success');
    runHooks('connectionRestored');
  }
  if (isUtilityPopout) requestPopoutData(first);
  else runConnectSteps(first);
  runHooks('connected', { first });
}

function onConnectError(err) {
  setConnectionStatus('offline', 'Realtime connection failed');
  const message = String((err && err.message) || err || '');
  if (/access_restricted/i.test(message)) {
    markMaintenanceLogout();
    call('forceLogout');
  } else if (/invalid token|authentication required/i.test(message)) {
    call('forceLogout');
  } else {
    fetchChannelsRest();
  }
}

// --- requests on connect -------------------------------------------------------------------

// What a main or feature window asks for on each connect, in this order. A step's requests are
// sent first, then the functions features added to it with addConnectStep.
const STEP_TABLE = [
  { name: 'friends', requests: ['get-friends', 'get-blocked-users', 'get-ignored-users'] },
  { name: 'dmWindows' },
  { name: 'channels', requests: ['get-channels', 'get-welcome-room-counts'] },
  { name: 'serverSettings', requests: ['get-server-settings'] },
  { name: 'subscription', requests: ['get-my-subscription'] },
  { name: 'wallet', requests: ['get-wallet-balance'] },
  { name: 'preferences', requests: ['get-preferences'] },
  { name: 'notifications' },
  { name: 'emojis' },
  { name: 'chatFonts' },
  { name: 'gifts' },
  { name: 'e2e' },
  { name: 'services' },
  { name: 'rankings' },
  { name: 'pendingStatus' },
];
export const CONNECT_STEPS = Object.freeze(STEP_TABLE.map((row) => row.name));
const stepFns = new Map(STEP_TABLE.map((row) => [row.name, []]));

// fn({ socket, emit, first }) runs at the named step of every connect of a main or feature window.
export function addConnectStep(name, fn) {
  if (!stepFns.has(name)) throw new Error(`unknown connect step "${name}"`);
  if (typeof fn !== 'function') throw new TypeError(`connect step "${name}" needs a function`);
  stepFns.get(name).push(fn);
}

function runConnectSteps(first) {
  const context = { socket, emit: emitIfConnected, first };
  for (const row of STEP_TABLE) {
    for (const event of row.requests || []) emitIfConnected(event);
    for (const fn of stepFns.get(row.name)) {
      try {
        fn(context);
      } catch (err) {
        console.error(`[connection] step ${row.name} failed:`, err);
      }
    }
  }
}

let popoutConnects = 0;

// A utility pop-out asks for what its kind's row of the pop-out table names.
export function requestPopoutData(first = popoutConnects === 0) {
  popoutConnects++;
  const row = popoutRow(popoutKind);
  if (!row || !row.connect) return; // roominvite, gift, dmcall, auditlogs ask for nothing
  row.connect({
    emit: emitIfConnected, seams, first, code: popoutCode, user: currentUser, render: renderPopoutOnce,
  });
}

// --- channel list over REST ----------------------------------------------------------------

const SIGNAL_ICON_HTML = `<svg width="28" height="28" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M2 8.8a15 15 0 0 1 20 0"/><path d="M5 12.5a10 10 0 0 1 14 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 20h.01"/></svg>`;

export async function fetchChannelsRest() {
  const token = sessionToken();
  try {
    const res = await apiGet('/api/channels', { auth: token });
    if (res.status === 401) {
      call('forceLogout');
      return;
    }
    if (!res.ok) throw new Error(res.error || 'failed');
    setChannelList(Array.isArray(res.data) ? res.data : []);
    call('renderRoomList');
  } catch {
    const box = document.getElementById('home-room-items');
    if (box && channelList.length === 0) {
      const emptyHtml = `<div class="empty-state">${SIGNAL_ICON_HTML}<p>${escapeHtml('Could not load rooms.')}</p></div>`;
      box.innerHTML = emptyHtml;
    }
  }
}

// --- acknowledged requests -----------------------------------------------------------------

export function requestWithAck(event, payload, timeoutMs) {
  return new Promise((resolve) => {
    if (!isConnected()) {
      resolve({ success: false, error: 'Not connected to the server.' });
      return;
    }
    let settled = false;
    const settle = (value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(value);
    };
    const ms = Number(timeoutMs) > 0 ? Number(timeoutMs) : ACK_TIMEOUT_MS;
    const timer = setTimeout(() => settle({ success: false, error: 'No response from server' }), ms);
    try {
      socket.emit(event, payload, (answer) => settle(isObject(answer) ? answer : { success: true }));
    } catch {
      settle({ success: false, error: 'Not connected to the server.' });
    }
  });
}

// --- liveness ------------------------------------------------------------------------------

export function reconnectSocket() {
  if (!socket) {
    connectSocket();
    return;
  }
  try {
    socket.disconnect();
    socket.connect();
  } catch {
    // ignored
  }
}

export function checkConnection() {
  if (!sessionToken()) return;
  const now = Date.now();
  if (now - lastLivenessCheckAt < LIVENESS_MIN_GAP_MS) return;
  lastLivenessCheckAt = now;
  if (!socket) {
    connectSocket();
    return;
  }
  if (!socket.connected) {
    try {
      socket.connect();
    } catch {
      // ignored
    }
    return;
  }
  const s = socket;
  let answered = false;
  const onTimeout = () => {
    if (!answered && socket === s) reconnectSocket();
  };
  if (typeof s.timeout === 'function') {
    s.timeout(PING_TIMEOUT_MS).emit('ping-check', (err) => {
      answered = !err;
      if (err) onTimeout();
    });
  } else {
    s.emit('ping-check', () => {
      answered = true;
    });
    setTimeout(onTimeout, PING_TIMEOUT_MS);
  }
}

export function resyncAfterWake() {
  checkConnection();
  setTimeout(checkConnection, 1500);
  setTimeout(checkConnection, 4000);
  setTimeout(() => {
    if (!isConnected()) return;
    socket.emit('get-channels');
    socket.emit('get-welcome-room-counts');
    runHooks('awake');
  }, 600);
}

function wireLiveness() {
  setInterval(checkConnection, LIVENESS_INTERVAL_MS);
  window.addEventListener('focus', checkConnection);
  window.addEventListener('online', resyncAfterWake);
  window.addEventListener('pageshow', (e) => {
    if (e.persisted) resyncAfterWake();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') resyncAfterWake();
  });
}

// --- this module's server events -----------------------------------------------------------

const SUCCESS_WORDS = /^(?:Banned|Unbanned|Invited|Added|Removed|Kicked|Muted|Unmuted|Promoted|Demoted|Deleted user|Server code accepted)\b/;
const CHANNEL_POPOUT_KINDS = new Set([
  'cam', 'screen', 'karaoke', 'viewers', 'music', 'ntt', 'trivia', 'rooms', 'connections',
  'addfriend', 'leaderboard', 'wallet', 'settings', 'editprofile', 'members', 'subscriptions',
  'auditlogs', 'roominvite', 'services', 'gift', 'profile',
]);

function renderPopoutOnce() {
  if (!isPopout || popoutRendered) return;
  renderOwnPopoutView(popoutKind, popoutCode);
}

function onChannelsList(list) {
  setChannelList(Array.isArray(list) ? list : []);
  runHooks('channelsChanged', channelList);
  call('renderRoomList');
  call('renderFriends');
  if (!isPopout) return;
  if (popoutKind === 'dm' || popoutKind === 'room') {
    // The conversation renders once its channel is listed, and marks itself.
    if (!popoutRendered) call('renderPopoutView', popoutKind, popoutCode);
  } else if (CHANNEL_POPOUT_KINDS.has(popoutKind)) {
    if (popoutRendered) {
      if (popoutKind === 'services') call('refreshServicesView');
    } else {
      renderPopoutOnce();
    }
  }
}

function onSessionInfo(info) {
  if (!isObject(info) || !currentUser) return;
  patchCurrentUser(info);
  if (typeof info.dmCallsOff === 'boolean') call('setDmCallsOff', info.dmCallsOff);
  runHooks('lobbyRenderers', currentUser);
  call('renderFriends');
}

function onTokenRefresh(payload) {
  if (!isObject(payload) || typeof payload.token !== 'string' || !payload.token) return;
  setSessionToken(payload.token);
  if (socket && isObject(socket.auth)) socket.auth.token = payload.token;
}

const PRIVACY_FIELDS = { dm_friends_only: 'dmFriendsOnly', profile_private: 'profilePrivate', dm_calls_off: 'dmCallsOff' };

function onPrivacyUpdated(payload) {
  if (!isObject(payload) || !currentUser) return;
  const field = ownValue(PRIVACY_FIELDS, payload.key);
  if (!field) return;
  const value = !!payload.value;
  if (field === 'dmCallsOff') call('setDmCallsOff', value);
  patchCurrentUser({ [field]: value });
}

const own = (event, handler) => registerSocketHandler(event, handler, 'connection');
own('connect', onConnect);
own('disconnect', onDisconnect);
own('connect_error', onConnectError);
own('channels-list', onChannelsList);
own('session-info', onSessionInfo);
own('force-logout', (payload) => {
  if (isObject(payload) && payload.reason === 'gatekeeper') {
    markMaintenanceLogout();
    call('forceLogout');
  }
});
own('admin-renamed-you', onTokenRefresh);
own('admin-username-changed-you', onTokenRefresh);
own('error-msg', (text) => {
  if (typeof text !== 'string' || !text) return;
  showToast(text, SUCCESS_WORDS.test(text) ? 'success' : 'error');
});
own('toast', (payload) => {
  if (typeof payload === 'string') {
    if (payload) showToast(payload, 'info');
  } else if (isObject(payload) && typeof payload.message === 'string' && payload.message) {
    showToast(payload.message, typeof payload.type === 'string' && payload.type ? payload.type : 'info');
  }
});
own('user-privacy-setting-updated', onPrivacyUpdated);
// The server's dark-theme switch, through the page-wide policy functions of the theme scripts.
function applyDarkThemeSetting(value) {
  if (typeof window.setDarkThemeEnabledCache !== 'function' || typeof window.enforceDarkThemePolicy !== 'function') return;
  try {
    window.setDarkThemeEnabledCache(value);
    window.enforceDarkThemePolicy();
  } catch (err) {
    console.error('[connection] dark-theme policy failed:', err);
  }
}

own('server-settings', (settings) => {
  if (!isObject(settings)) return;
  serverSettings = { ...settings };
  runHooks('serverSettingsApplied', { settings: serverSettings, key: null });
  applyDarkThemeSetting(serverSettings.dark_theme_enabled);
});
own('server-setting-changed', (payload) => {
  if (!isObject(payload) || typeof payload.key !== 'string' || !payload.key) return;
  serverSettings = { ...serverSettings, [payload.key]: payload.value };
  runHooks('serverSettingsApplied', { settings: serverSettings, key: payload.key });
  if (payload.key === 'dark_theme_enabled') applyDarkThemeSetting(payload.value);
});

provide('getSocket', getSocket);
addHook('bootWiring', wireLiveness);
