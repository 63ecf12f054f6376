// Theme records and the small steps every theme control shares.
import { SWITCHER_THEMES, STORAGE, ACCENT_PROPERTIES } from '../../../appearance/tokens.mjs';
import { readStored, writeStored } from './storage.js';

export { SWITCHER_THEMES };

export const isSwitcherTheme = (theme) => SWITCHER_THEMES.some((t) => t.key === theme);

export function currentTheme() {
  const stored = readStored(STORAGE.theme);
  return isSwitcherTheme(stored) ? stored : 'nord';
}

export const otherTheme = (theme) => (theme === 'nord' ? 'daylight' : 'nord');

// The record for a key; unknown keys fall back to the first ("nord").
export const themeRecord = (theme) => SWITCHER_THEMES.find((t) => t.key === theme) || SWITCHER_THEMES[0];

export function showTheme(theme) {
  document.documentElement.setAttribute('data-theme', theme);
}

export function storeTheme(theme) {
  writeStored(STORAGE.theme, theme);
}

export function markActiveThemeButtons(theme) {
  document.querySelectorAll('.theme-btn').forEach((btn) => {
    btn.classList.toggle('active', btn.getAttribute('data-theme') === theme);
  });
}

// Drops the user's accent so the theme's own stylesheet accent shows.
export function clearInlineAccent() {
  const style = document.documentElement.style;
  ACCENT_PROPERTIES.forEach((name) => style.removeProperty(name));
}
