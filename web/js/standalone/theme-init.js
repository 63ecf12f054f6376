// Runs in the page head before the body is parsed, so the first paint already has the
// stored theme, text size and density.
import { STORAGE } from '../../appearance/tokens.mjs';
import { readStored, writeStored } from './lib/storage.js';
import { isSwitcherTheme, showTheme } from './lib/themes.js';
import { isDarkThemeDisabled } from './lib/policy.js';

function applyStartupTheme() {
  let theme = readStored(STORAGE.theme);
  if (!isSwitcherTheme(theme)) {
    theme = 'daylight';
    writeStored(STORAGE.theme, theme);
  }
  // The stored choice stays "nord"; only what shows follows the server's policy.
  showTheme(theme === 'nord' && isDarkThemeDisabled() ? 'daylight' : theme);
}

function applyStoredFontSize() {
  try {
    document.documentElement.setAttribute('data-fontsize', readStored(STORAGE.fontSize) || 'normal');
  } catch {
    /* ignored: the page keeps its base sizes */
  }
}

function applyImageMode() {
  const on = readStored(STORAGE.imageMode) === 'full';
  if (document.body) document.body.classList.toggle('image-mode-full', on);
}

function applyStoredLayout() {
  document.documentElement.setAttribute('data-density', readStored(STORAGE.density) || 'cozy');
  applyImageMode();
}

applyStartupTheme();
applyStoredFontSize();
applyStoredLayout();
if (!document.body) document.addEventListener('DOMContentLoaded', applyImageMode);

// Another window sharing this storage changed a display preference (no key: storage cleared).
window.addEventListener('storage', (e) => {
  if (e.key === null || e.key === STORAGE.fontSize) applyStoredFontSize();
  if (e.key === null || e.key === STORAGE.density || e.key === STORAGE.imageMode) applyStoredLayout();
});

window.applyStoredFontSize = applyStoredFontSize;
