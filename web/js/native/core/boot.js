// Page boot: from script load until the window is ready, then the hand-over to the update
// gate (main window) or the session hand-over (pop-outs), and finishBoot.
import './contracts/index.js';
import { BLANK_POPOUT_DEADLINE_MS, UPDATE_CHECK_INTERVAL_MS } from './config.js';
import { enterStoredSession, requestSessionFromMain } from './enter.js';
import { ANY_WINDOW, hasHost, onWindowEvent } from './hostBridge.js';
import { startPerfMode } from './perf.js';
import { giftPopoutStarted, popoutRendered } from './popoutViews.js';
import { isPopout } from './query.js';
import { call, callAsync, runHooks } from './seams.js';
import { serverUrlReady } from './server.js';
import {
  appWindow, bindFrameButtons, followFlashes, installDragging, installResizeHandles, setupWindowFactory,
  syncWindowTheme, trackWindowState, watchCardSize, watchThemeAttribute,
} from './windowFrame.js';

// Resolves to the performance tier in force; the settings window reads it.
export let osPerfTier = Promise.resolve('modern');

let booted = false;

export function finishBoot() {
  if (typeof window.initThemeSwitcher === 'function') {
    try {
      window.initThemeSwitcher('auth-theme-bar');
    } catch (err) {
      console.error('[boot] theme switcher failed:', err);
    }
  }
  // The sign-in card (saved accounts, server status) is drawn before a stored session is entered.
  runHooks('bootFinished');
  enterStoredSession();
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
  onWindowEvent('bramlyne-services-changed', { from: ANY_WINDOW }, () => {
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
    await requestSessionFromMain();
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
  followFlashes();
  runHooks('windowListeners');
  bindFrameButtons();
  trackWindowState();
  installResizeHandles();
  installDragging();
  watchCardSize();
  runHooks('bootWiring');
  return bootEnd().catch((err) => console.error('[boot] failed:', err));
}
