// Named places where feature modules plug into the core. The core calls a seam by name and
// gets a harmless default until a feature provides the real thing; features never edit core.
//
//   provide('pushLocalNotice', fn)   replace a single-function seam (last provider wins)
//   call('pushLocalNotice', ...)     call it; a throwing provider is logged, never propagated
//   addHook('bootWiring', fn)        add to an ordered list seam
//   runHooks('bootWiring', ...)      run each hook in order, each guarded on its own

import { escapeHtml } from './helpers.js';

// Until the encryption glue takes it, the wrap secret stays here, in memory only.
let heldWrapSecret = null;

const defaults = {
  // Notification center: files one local notice (Part of the social feature).
  pushLocalNotice: (message, kind) => {
    console.info(`[notice] ${kind}: ${message == null ? '' : String(message)}`);
  },
  // Highest z-index of the open room windows (messaging); the dialog stacks above it.
  topRoomZ: () => 0,
  // The window's Socket.IO connection, or null (connection).
  getSocket: () => null,
  // The signed-in user record, or null (session).
  getCurrentUser: () => null,
  // Update gate of the main window: resolves to "pass" or "block" (update gate).
  runUpdateGate: async () => 'pass',
  // Periodic update check, every 900 s after a passed gate (update gate).
  periodicUpdateCheck: () => {},
  // A pop-out asks the main window for the session (session sync).
  requestSessionFromMain: async () => {},
  // Enters the application for a stored session (session).
  enterApp: () => {},
  // Forced logout, e.g. when the stored user record does not parse (logout).
  forceLogout: () => {
    try {
      sessionStorage.removeItem('morva_token');
      sessionStorage.removeItem('morva_user');
    } catch {
      // storage unavailable: nothing to remove
    }
  },
  // The frame's close buttons (quit and logout). `win` is this page's host window.
  handleCloseRequest: (win) => (win ? win.close() : undefined),
  // Sign-in card pieces run by finishBoot (sign-in).
  renderSavedAccounts: () => {},
  checkServer: () => {},
  // Lobby panels of the social feature, redrawn after status and session changes.
  renderFriends: () => {},
  renderRoomList: () => {},
  // Opens the server's reports page (administration).
  openReportsPage: () => {},
  // The user's notification sound for an event key at a stored volume key (settings).
  playNotifySound: (_eventKey, _volumeKey) => {},
  // This window's channels (session), and opening one room of them (messaging).
  getChannelList: () => [],
  openRoom: (_channel) => {},
  // Opens My Connections on one of its tabs (messaging).
  openConnectionsTab: (_tab) => {},
  // Codes of this page's visible room windows, closing one, and the rooms with voice state.
  visibleRoomCodes: () => [],
  closeRoomWindow: (_code) => {},
  voiceRoomCodes: () => [],
  leaveVoice: (_code) => {},
  // A copy of this window's notification center entries, newest first (social).
  notificationEntries: () => [],

  // --- connection, session and pop-outs ---
  // DM calls: the controller takes each new connection; the user's call refusal (messaging/media).
  bindDmCallSocket: (_socket) => {},
  setDmCallsOff: (_off) => {},
  // A new channel list arrived: DM codes to remember; owner tools of open rooms to refresh.
  rememberDmCodes: (_channels) => {},
  refreshOwnerTools: () => {},
  // A status other than online/away came from the server: it was set by hand (social).
  markStatusSetByHand: (_status) => {},
  // The notification center's list, replaced from the server (social).
  replaceNotifications: (_items) => {},
  // Reloads after each connect (messaging, economy, social).
  reloadCustomEmojis: () => {},
  reloadChatFonts: () => {},
  reloadGiftCatalogue: () => {},
  startE2eStore: () => {},
  reloadServicesCatalogue: async () => {},
  reloadRankings: () => {},
  // A status change made while offline, or null; taken once (social).
  takePendingStatus: () => null,
  // DM windows announce themselves on connect (messaging).
  announceDmWindows: (_socket) => {},
  // Catch-up of open conversations after a reconnect (messaging).
  roomNewestMessageId: (_code) => null,
  markRoomCatchingUp: (_code, _awaitingHistory) => {},
  visibleDmCodes: () => [],
  dmPartner: (_code) => null,
  setDmPendingAutoShow: (_code, _channel) => {},
  // Room voice around connection loss (media).
  isRoomInVoice: (_code) => false,
  joinVoice: async (_code) => false,
  voiceConnectionLost: () => {},
  voiceConnectionRestored: () => {},
  // My Connections pop-out: its active tab, and the blocked/ignored reload (messaging).
  connectionsActiveTab: () => '',
  reloadBlockedAndIgnored: () => {},
  // Renders a pop-out's feature view (the feature of that kind); services refresh on new lists.
  renderPopoutView: (_kind, _code) => {},
  refreshServicesView: () => {},
  // Room access refused (administration), e.g. reason "invisible".
  showRoomAccessNotice: (_reason) => {},
  // In-page fallbacks without a host window factory, and the spendable coins (economy).
  openServicesInPage: (_roomCode) => {},
  openGiftInPage: (_target) => {},
  spendableCoins: () => 0,
  // --- settings window ---
  // Administration sections of the settings window: visibility and the relay section (admin).
  applyAdminSectionVisibility: () => {},
  initTurnSettings: () => {},
  openSoundManager: () => {},
  // The service catalogue's badge entries, or null before it is fetched; a badge's markup (economy).
  badgeCatalog: () => null,
  badgeHtml: (badge, _scale) => escapeHtml(badge),
  // The main window's key store uploads the key backup wrapped with a new secret (encryption
  // glue): resolves to "done", "failed" or "not-ready".
  reWrapKey: async (_secret) => 'not-ready',
  // The wrap secret of end-to-end encryption (encryption glue); memory only, null drops it.
  setWrapSecret: (secret) => {
    heldWrapSecret = typeof secret === 'string' && secret ? secret : null;
  },
  getWrapSecret: () => heldWrapSecret,
};

// Ordered hook lists; each entry is a function.
//   windowListeners: register listeners between windows at boot (session sync, theme, ...)
//   bootWiring:      each feature's own wiring, run once before the boot end
//   lobbyRenderers:  called by the lobby refresh with the current user
//   themeApplied:    called after a theme broadcast was applied, with the theme name
//   logoutTeardown:  at sign-out, each feature drops its conversations, timers and lobby state
const hookNames = ['windowListeners', 'bootWiring', 'lobbyRenderers', 'themeApplied', 'logoutTeardown'];

const impl = new Map(Object.entries(defaults));
const hooks = new Map(hookNames.map((n) => [n, []]));

function known(map, name, what) {
  if (!map.has(name)) throw new Error(`unknown ${what} "${name}"`);
}

export function provide(name, fn) {
  known(impl, name, 'seam');
  if (typeof fn !== 'function') throw new TypeError(`seam "${name}" needs a function`);
  impl.set(name, fn);
}

export function isProvided(name) {
  known(impl, name, 'seam');
  return impl.get(name) !== defaults[name];
}

export function call(name, ...args) {
  known(impl, name, 'seam');
  try {
    return impl.get(name)(...args);
  } catch (err) {
    console.error(`[seams] ${name} failed:`, err);
    return undefined;
  }
}

// Like call, but always resolves (to the provider's result, or undefined on failure).
export async function callAsync(name, ...args) {
  known(impl, name, 'seam');
  try {
    return await impl.get(name)(...args);
  } catch (err) {
    console.error(`[seams] ${name} failed:`, err);
    return undefined;
  }
}

export function addHook(name, fn) {
  known(hooks, name, 'hook list');
  if (typeof fn !== 'function') throw new TypeError(`hook "${name}" needs a function`);
  hooks.get(name).push(fn);
  return () => {
    const list = hooks.get(name);
    const i = list.indexOf(fn);
    if (i >= 0) list.splice(i, 1);
  };
}

export function runHooks(name, ...args) {
  known(hooks, name, 'hook list');
  for (const fn of [...hooks.get(name)]) {
    try {
      fn(...args);
    } catch (err) {
      console.error(`[seams] ${name} hook failed:`, err);
    }
  }
}

export function seamNames() {
  return { seams: [...impl.keys()], hooks: [...hooks.keys()] };
}
