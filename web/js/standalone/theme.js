// The sign-in card's theme buttons and the server-driven theme change. The buttons change
// their own window only: no broadcast, no accent restore.
import { readStored } from './lib/storage.js';
import { STORAGE } from '../../appearance/tokens.mjs';
import { showTheme, storeTheme, markActiveThemeButtons, clearInlineAccent } from './lib/themes.js';
import { isDarkThemeDisabled, applyDarkThemePolicyUI, applyThemeFromServer } from './lib/policy.js';

function initThemeSwitcher(barId) {
  const bar = document.getElementById(barId);
  if (!bar) return;
  const stored = readStored(STORAGE.theme);
  bar.querySelectorAll('.theme-btn').forEach((btn) => {
    const theme = btn.getAttribute('data-theme');
    btn.classList.toggle('active', theme === stored);
    btn.addEventListener('click', () => {
      if (theme === 'nord' && isDarkThemeDisabled()) return;
      showTheme(theme);
      storeTheme(theme);
      markActiveThemeButtons(theme);
      clearInlineAccent();
    });
  });
  applyDarkThemePolicyUI();
}

Object.assign(window, { initThemeSwitcher, applyThemeFromServer });
