// The server's dark-theme policy, cached in local storage so a window applies it from its
// first paint, and the server-driven theme change it may force.
import { STORAGE } from '../../../appearance/tokens.mjs';
import { readStored, writeStored } from './storage.js';
import { showTheme, storeTheme, markActiveThemeButtons, clearInlineAccent, themeRecord } from './themes.js';

export function isDarkThemeDisabled() {
  return readStored(STORAGE.darkThemeEnabled) === 'false';
}

// Only the texts "true" and "false" update the cache; anything else leaves it alone.
export function setDarkThemeEnabledCache(value) {
  if (value === 'true' || value === 'false') writeStored(STORAGE.darkThemeEnabled, value);
}

export function applyDarkThemePolicyUI() {
  const off = isDarkThemeDisabled();
  document.querySelectorAll('.status-theme-switcher').forEach((el) => {
    el.style.display = off ? 'none' : '';
  });
  document.querySelectorAll('.theme-btn[data-theme="nord"]').forEach((btn) => {
    btn.classList.toggle('theme-btn-disabled', off);
    btn.title = off ? 'Disabled by admin' : themeRecord('nord').title;
  });
}

export function applyThemeFromServer(theme) {
  if (theme) {
    const shown = theme === 'nord' && isDarkThemeDisabled() ? 'daylight' : theme;
    showTheme(shown);
    storeTheme(shown);
    markActiveThemeButtons(shown);
    clearInlineAccent();
  }
  applyDarkThemePolicyUI();
}

// Enabling the dark theme again switches nothing back.
export function enforceDarkThemePolicy() {
  if (isDarkThemeDisabled() && document.documentElement.getAttribute('data-theme') === 'nord') {
    applyThemeFromServer('daylight');
  }
  applyDarkThemePolicyUI();
}
