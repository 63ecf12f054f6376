// This window's Socket.IO connection: loading the client, connecting with the session token,
// the lost / reconnecting / restored indications, liveness checks, what each kind of window
// asks for on (re)connect, catch-up of open conversations, and the acknowledged request.
//
// API: socket / getSocket(), connectSocket(), disconnectSocket() (logout and quit: drop the
// connection and the lost state), requestWithAck(event, payload, timeoutMs),
// serverSettings, checkConnection(), reconnectSocket(), resyncAfterWake(),
// catchUpConversations(), rejoinVoiceRooms(), fetchChannelsRest(), setConnectionStatus(),
// showConnectionBanner(), setRoomConnectionBanner(), roomBannerState.
import { attachSocketHandlers, registerSocketHandler } from './events.js';
import { escapeHtml } from './helpers.js';
import { showToast } from './notices.js';
import { isPopout, isUtilityPopout, popoutCode, popoutKind } from './query.js';
import { apiGet } from './rest.js';
import { addHook, call, callAsync, provide, runHooks } from './seams.js';
import { getServerUrl } from './server.js';
import { session } from './storage.js';
import {
  currentUser, findChannel, getTabId, markMaintenanceLogout, patchCurrentUser, renderOwnPopoutView,
  sessionToken, setChannelList, channelList,
} from './session.js';
import { popoutRendered } from './boot.js';

export const LOST_BANNER_DELAY_MS = 2500;
export const RESTORED_BANNER_MS = 3200;
export const BANNER_HIDE_MS = 200;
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
export let roomBannerState = null;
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

const BANNER_TEXT = {
  lost: 'Connection lost — attempting to reconnect…',
  reconnecting: 'Reconnecting…',
  restored: 'Back online — connection restored',
};
const ICON_ATTRS = 'width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"';
const BANNER_ICON_HTML = {
  lost: `<svg class="room-float-conn-banner__icon" ${ICON_ATTRS}><path d="M2 8.8a15 15 0 0 1 20 0"/><path d="M5 12.5a10 10 0 0 1 14 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 20h.01"/><path d="M3 3l18 18"/></svg>`,
  reconnecting: `<svg class="room-float-conn-banner__icon" ${ICON_ATTRS}><path d="M21 12a9 9 0 0 1-15.5 6.2"/><path d="M3 12A9 9 0 0 1 18.5 5.8"/><path d="M18 2v4h-4"/><path d="M6 22v-4h4"/></svg>`,
  restored: `<svg class="room-float-conn-banner__icon" ${ICON_ATTRS}><path d="M20 6L9 17l-5-5"/></svg>`,
};
const bannerHideTimers = new Map();

function bannerPrefix() {
  return 'room-float-conn-banner-';
}

function openRoomBannerCodes() {
  const prefix = bannerPrefix();
  return [...document.querySelectorAll(`[id^="${prefix}"]`)].map((el) => el.id.slice(prefix.length));
}

export function setRoomConnectionBanner(code, kind, text) {
  const el = document.getElementById(bannerPrefix() + code);
  if (!el) return;
  clearTimeout(bannerHideTimers.get(el));
  bannerHideTimers.delete(el);
  if (!kind || !BANNER_TEXT[kind]) {
    el.classList.add('room-float-conn-banner--hiding');
    bannerHideTimers.set(el, setTimeout(() => {
      bannerHideTimers.delete(el);
      if (el.classList.contains('room-float-conn-banner--hiding')) el.style.display = 'none';
    }, BANNER_HIDE_MS));
    return;
  }
  el.className = `room-float-conn-banner room-float-conn-banner--${kind}`;
  el.style.display = 'flex';
  const iconHtml = BANNER_ICON_HTML[kind];
  const textHtml = `<span class="room-float-conn-banner__text">${escapeHtml(text || BANNER_TEXT[kind])}</span>`;
  const bannerHtml = iconHtml + textHtml;
  el.innerHTML = bannerHtml;
  if (kind === 'restored') {
    bannerHideTimers.set(el, setTimeout(() => {
      bannerHideTimers.delete(el);
      setRoomConnectionBanner(code, null);
    }, RESTORED_BANNER_MS));
  }
}

export function showConnectionBanner(kind, text) {
  roomBannerState = kind === 'lost' || kind === 'reconnecting' ? kind : null;
  for (const code of openRoomBannerCodes()) setRoomConnectionBanner(code, kind, text);
}

// --- the client library --------------------------------------------------------------------

const ioPresent = () => typeof window.io === 'function';

function addScript(src) {
  return new Promise((resolve) => {
    const s = document.createElement('script');
    s.src = src;
    s.async = true;
    s.onload = () => resolve();
    s.onerror = () => resolve();
    document.head.appendChild(s);
  });
}

let serverCopyTried = false;
export function loadSocketIo(callback) {
  const done = (ok) => {
    if (typeof callback === 'function') callback(ok);
    return ok;
  };
  if (ioPresent()) return Promise.resolve(done(true));
  return addScript('js/socket.io.min.js').then(async () => {
    if (ioPresent()) return done(true);
    if (!serverCopyTried) {
      serverCopyTried = true;
      await addScript(`${getServerUrl()}/socket.io/socket.io.js`);
    }
    return done(ioPresent());
  });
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
    call('bindDmCallSocket', s);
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
  roomBannerState = null;
}

function onReconnectAttempt(n) {
  if (!connectionLost) return;
  setConnectionStatus('', 'Reconnecting…');
  const attempt = Number(n) || 1;
  showConnectionBanner('reconnecting', attempt >= 2 ? `Reconnecting (attempt ${attempt})…` : 'Reconnecting…');
}

function onDisconnect(reason) {
  if (reason === 'io client disconnect') return;
  cancelLostTimer();
  lostBannerTimer = setTimeout(() => {
    lostBannerTimer = null;
    connectionLost = true;
    setConnectionStatus('', 'Reconnecting…');
    showConnectionBanner('lost');
    showToast('Connection lost — attempting to reconnect…', 'warning');
    call('voiceConnectionLost');
  }, LOST_BANNER_DELAY_MS);
}

function onConnect() {
  setConnectionStatus('online', 'Connected — live');
  cancelLostTimer();
  if (hadConnected && connectionLost) {
    showConnectionBanner('restored');
    showToast('Back online — connection restored.', 'success');
  }
  const first = !hadConnected;
  connectionLost = false;
  hadConnected = true;
  if (isUtilityPopout) requestPopoutData(first);
  else requestWindowData();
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

let popoutConnects = 0;

export function requestPopoutData(first = popoutConnects === 0) {
  popoutConnects++;
  const e = (...a) => emitIfConnected(...a);
  switch (popoutKind) {
    case 'rooms':
      e('get-channels');
      e('get-welcome-room-counts');
      callAsync('reloadServicesCatalogue').then(() => call('renderRoomList'));
      break;
    case 'connections':
      e('get-channels');
      if (call('connectionsActiveTab') === 'blocked') call('reloadBlockedAndIgnored');
      break;
    case 'addfriend':
      e('get-friends');
      e('get-blocked-users');
      e('get-ignored-users');
      break;
    case 'leaderboard':
      call('reloadRankings');
      break;
    case 'services':
      e('get-server-settings');
      e('get-my-subscription');
      e('get-wallet-balance');
      e('get-channels');
      break;
    case 'wallet':
      e('get-wallet-balance');
      e('get-my-subscription');
      break;
    case 'settings':
      e('get-server-settings');
      e('get-my-subscription');
      break;
    case 'editprofile':
      if (currentUser && currentUser.id !== undefined) e('get-user-profile', { userId: currentUser.id });
      break;
    case 'profile': {
      const userId = Number(popoutCode);
      e('get-user-profile', { userId: Number.isFinite(userId) ? userId : popoutCode });
      break;
    }
    case 'members':
      renderPopoutOnce();
      break;
    case 'subscriptions':
      if (first) renderPopoutOnce();
      else e('admin-get-subscriptions');
      break;
    default:
      // roominvite, gift, dmcall, auditlogs ask for nothing
      break;
  }
}

function requestWindowData() {
  const s = socket;
  const e = (...a) => emitIfConnected(...a);
  e('get-friends');
  e('get-blocked-users');
  e('get-ignored-users');
  call('announceDmWindows', s);
  e('get-channels');
  e('get-welcome-room-counts');
  e('get-server-settings');
  e('get-my-subscription');
  e('get-wallet-balance');
  e('get-preferences');
  e('get-notifications', { limit: 50, includeRead: true }, (answer) => {
    if (isObject(answer) && Array.isArray(answer.notifications)) call('replaceNotifications', answer.notifications);
  });
  call('reloadCustomEmojis');
  call('reloadChatFonts');
  call('reloadGiftCatalogue');
  call('startE2eStore');
  callAsync('reloadServicesCatalogue').then(() => call('renderRoomList'));
  call('reloadRankings');
  catchUpConversations();
  const pending = call('takePendingStatus');
  if (pending !== null && pending !== undefined) e('set-status', pending);
  call('voiceConnectionRestored');
  setTimeout(() => {
    if (socket === s) rejoinVoiceRooms();
  }, 500);
}

function listOf(v) {
  return Array.isArray(v) ? v : [];
}

export function catchUpConversations() {
  if (!isConnected()) return;
  for (const code of listOf(call('visibleRoomCodes'))) {
    socket.emit('request-online-users', { code });
    const newest = call('roomNewestMessageId', code);
    if (newest !== null && newest !== undefined && newest !== '') {
      call('markRoomCatchingUp', code, false);
      socket.emit('get-messages', { code, after: newest });
    } else {
      call('markRoomCatchingUp', code, true);
      socket.emit('get-messages', { code });
    }
  }
  for (const code of listOf(call('visibleDmCodes'))) {
    const record = findChannel(code) || { code, is_dm: true, dm_target: call('dmPartner', code) || null };
    call('setDmPendingAutoShow', code, record);
    socket.emit('get-messages', { code });
  }
}

export function rejoinVoiceRooms() {
  if (!isConnected() || !currentUser) return;
  for (const code of listOf(call('visibleRoomCodes'))) {
    if (call('isRoomInVoice', code)) continue;
    const channel = findChannel(code);
    if (channel && channel.voice_enabled === 0) continue;
    callAsync('joinVoice', code);
  }
}

// --- channel list over REST ----------------------------------------------------------------

const SIGNAL_ICON_HTML = `<svg ${ICON_ATTRS.replace('width="14" height="14"', 'width="28" height="28"')}><path d="M2 8.8a15 15 0 0 1 20 0"/><path d="M5 12.5a10 10 0 0 1 14 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 20h.01"/></svg>`;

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
    catchUpConversations();
    rejoinVoiceRooms();
  }, 600);
  setTimeout(rejoinVoiceRooms, 2500);
}

function wireLiveness() {
  setInterval(checkConnection, LIVENESS_INTERVAL_MS);
  window.addEventListener('focus', () => {
    checkConnection();
    if (popoutKind === 'room') setTimeout(rejoinVoiceRooms, 900);
  });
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
  call('rememberDmCodes', channelList);
  call('renderRoomList');
  call('renderFriends');
  call('refreshOwnerTools');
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
  if (typeof info.status === 'string' && info.status !== 'online' && info.status !== 'away') {
    call('markStatusSetByHand', info.status);
  }
  runHooks('lobbyRenderers', currentUser);
  call('renderFriends');
}

function onTokenRefresh(payload) {
  if (!isObject(payload) || typeof payload.token !== 'string' || !payload.token) return;
  session.set('morva_token', payload.token);
  if (socket && isObject(socket.auth)) socket.auth.token = payload.token;
}

const PRIVACY_FIELDS = { dm_friends_only: 'dmFriendsOnly', profile_private: 'profilePrivate', dm_calls_off: 'dmCallsOff' };

function onPrivacyUpdated(payload) {
  if (!isObject(payload) || !currentUser) return;
  const field = PRIVACY_FIELDS[payload.key];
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
own('server-settings', (settings) => {
  if (isObject(settings)) serverSettings = { ...settings };
});
own('server-setting-changed', (payload) => {
  if (isObject(payload) && typeof payload.key === 'string' && payload.key) {
    serverSettings = { ...serverSettings, [payload.key]: payload.value };
  }
});

provide('getSocket', getSocket);
addHook('bootWiring', wireLiveness);
