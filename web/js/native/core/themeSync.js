// The theme and font size shared between windows: a window that changes them broadcasts, the
// others apply.
import './contracts/index.js';
import { ANY_WINDOW, emit, hasHost, onWindowEvent } from './hostBridge.js';
import { addHook, runHooks } from './seams.js';
import { local } from './storage.js';
import { LOCAL_KEYS } from './storageKeys.js';
import { syncWindowTheme } from './windowFrame.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function quiet(p) {
  if (p && typeof p.catch === 'function') p.catch(() => {});
}

export function applyThemeBroadcast(payload) {
  if (!isObject(payload) || typeof payload.theme !== 'string' || !payload.theme) return;
  const { theme } = payload;
  document.documentElement.setAttribute('data-theme', theme);
  local.set(LOCAL_KEYS.theme, theme);
  // An empty accent is no accent: the stored one stays.
  if (typeof payload.nordAccent === 'string' && payload.nordAccent) local.set(LOCAL_KEYS.nordAccent, payload.nordAccent);
  if (typeof payload.cloudyAccent === 'string' && payload.cloudyAccent) local.set(LOCAL_KEYS.cloudyAccent, payload.cloudyAccent);
  for (const btn of document.querySelectorAll('.theme-btn')) {
    btn.classList.toggle('active', btn.getAttribute('data-theme') === theme);
  }
  for (const name of ['morvaRestoreAccent', 'morvaApplyThemeLabel']) {
    if (typeof window[name] === 'function') {
      try {
        window[name](theme);
      } catch (err) {
        console.error(`[theme] ${name} failed:`, err);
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
    nordAccent: local.get(LOCAL_KEYS.nordAccent),
    cloudyAccent: local.get(LOCAL_KEYS.cloudyAccent),
  }));
}

function registerThemeListeners() {
  if (!hasHost()) return;
  quiet(onWindowEvent('bramlyne-theme-changed', { from: ANY_WINDOW }, (payload) => applyThemeBroadcast(payload)));
  quiet(onWindowEvent('bramlyne-fontsize-changed', { from: ANY_WINDOW }, (payload) => applyFontSizeBroadcast(payload)));
}

addHook('windowListeners', registerThemeListeners);

if (typeof window !== 'undefined') {
  window.bramlyneBroadcastTheme = broadcastTheme;
}
