// Page boot: from script load until the window is ready, then the hand-over to the update
// gate (main window) or the session hand-over (pop-outs), and finishBoot.
import { BLANK_POPOUT_DEADLINE_MS, BUILT_IN_VERSION, UPDATE_CHECK_INTERVAL_MS } from './config.js';
import { hasHost, listen } from './hostBridge.js';
import { startPerfMode } from './perf.js';
import { isPopout } from './query.js';
import { call, callAsync, provide, runHooks } from './seams.js';
import { serverUrlReady } from './server.js';
import { session } from './storage.js';
import {
  appWindow, bindFrameButtons, fitWindowToCard, installDragging, installResizeHandles,
  setupWindowFactory, showMainWindow, syncWindowTheme, trackWindowState, watchThemeAttribute,
} from './windowFrame.js';

export let appVersion = BUILT_IN_VERSION;
export function setAppVersion(version) {
  if (typeof version === 'string' && version) appVersion = version;
}

function detectPlatform() {
  const text = (typeof navigator !== 'undefined' && (navigator.platform || navigator.userAgent)) || '';
  if (/mac/i.test(text)) return 'macos';
  if (/win/i.test(text)) return 'windows';
  return 'other';
}
export const platformName = detectPlatform();

// The pop-out's feature view has been rendered once (set by the renderers).
export let popoutRendered = false;
export function markPopoutRendered() {
  popoutRendered = true;
}
// The gift pop-out guards itself and is pre-created hidden; it is never closed as blank.
let giftPopoutStarted = false;
export function markGiftPopoutStarted() {
  giftPopoutStarted = true;
}

// Resolves to the performance tier in force; the settings window reads it.
export let osPerfTier = Promise.resolve('modern');

// Until the update gate is plugged in, the main window shows itself once its card is fitted.
provide('runUpdateGate', async () => {
  await fitWindowToCard();
  showMainWindow();
  return 'pass';
});

let booted = false;

export function finishBoot() {
  if (typeof window.initThemeSwitcher === 'function') {
    try {
      window.initThemeSwitcher('auth-theme-bar');
    } catch (err) {
      console.error('[boot] theme switcher failed:', err);
    }
  }
  call('renderSavedAccounts');
  call('checkServer');
  const token = session.get('morva_token');
  const userText = session.get('morva_user');
  if (!token || !userText) return;
  let user = null;
  try {
    user = JSON.parse(userText);
  } catch {
    user = null;
  }
  if (user && typeof user === 'object' && !Array.isArray(user)) call('enterApp', user);
  else call('forceLogout');
}

function armCloseBlankPopout() {
  setTimeout(async () => {
    if (popoutRendered || giftPopoutStarted || !appWindow) return;
    let visible = true;
    try {
      visible = !!(await appWindow.isVisible());
    } catch {
      visible = true;
    }
    if (!visible || popoutRendered) return;
    console.warn('[popout] nothing rendered before deadline — closing blank window');
    appWindow.close().catch(() => {});
  }, BLANK_POPOUT_DEADLINE_MS);
}

function registerCoreWindowListeners() {
  if (isPopout || !hasHost()) return;
  listen('bramlyne-services-changed', () => {
    const socket = call('getSocket');
    if (socket && socket.connected) {
      socket.emit('get-my-subscription');
      socket.emit('get-wallet-balance');
    }
  }).catch(() => {});
}

async function bootEnd() {
  if (isPopout) {
    armCloseBlankPopout();
    await serverUrlReady;
    await callAsync('requestSessionFromMain');
    finishBoot();
    return;
  }
  await serverUrlReady;
  const verdict = await callAsync('runUpdateGate');
  // A blocking gate never lets the boot continue.
  if (verdict === 'block') return;
  finishBoot();
  setInterval(() => call('periodicUpdateCheck'), UPDATE_CHECK_INTERVAL_MS);
}

// Runs once, after every feature module has registered its seams and hooks.
export function boot() {
  if (booted) return Promise.resolve();
  booted = true;
  osPerfTier = startPerfMode();
  setupWindowFactory();
  syncWindowTheme();
  watchThemeAttribute();
  registerCoreWindowListeners();
  runHooks('windowListeners');
  bindFrameButtons();
  trackWindowState();
  installResizeHandles();
  installDragging();
  runHooks('bootWiring');
  return bootEnd().catch((err) => console.error('[boot] failed:', err));
}
