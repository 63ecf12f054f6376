// The lobby's one-button theme toggle and the accent picker. A change here is broadcast to
// every window; the restore a received broadcast triggers never broadcasts again.
import { readStored, writeStored } from './lib/storage.js';
import {
  currentTheme, otherTheme, themeRecord, showTheme, storeTheme, markActiveThemeButtons,
} from './lib/themes.js';
import { isDarkThemeDisabled, applyDarkThemePolicyUI } from './lib/policy.js';
import {
  paletteForTheme, paletteMatch, accentStorageKey, defaultAccent, accentTokens,
} from './lib/accent.js';

const ORBIT_RADIUS = 27;
let restoringAccent = false;

function broadcastThemeUnlessRestoring() {
  if (restoringAccent || typeof window.bramlyneBroadcastTheme !== 'function') return;
  try {
    window.bramlyneBroadcastTheme();
  } catch {
    /* the other windows catch up at the next broadcast */
  }
}

function applyAccent(theme, color) {
  const style = document.documentElement.style;
  Object.entries(accentTokens(theme, color)).forEach(([name, value]) => style.setProperty(name, value));
  writeStored(accentStorageKey(theme), color);
  document.querySelectorAll('.accent-orbit').forEach((orbit) => {
    const hub = orbit.querySelector('.accent-orbit-hub');
    // css-checked: a palette entry: a swatch of the code's table or paletteMatch of the stored one
    if (hub) hub.style.setProperty('--hub-color', color);
    orbit.querySelectorAll('.accent-orbit-swatch').forEach((sw) => {
      sw.classList.toggle('active', (sw.getAttribute('data-hex') || '').toLowerCase() === String(color).toLowerCase());
    });
  });
  broadcastThemeUnlessRestoring();
}

// Swatches of a closed orbit are out of sight, so the keyboard skips them too.
function setOrbitOpen(orbit, open) {
  orbit.classList.toggle('open', open);
  const hub = orbit.querySelector('.accent-orbit-hub');
  if (hub) hub.setAttribute('aria-expanded', open ? 'true' : 'false');
  orbit.querySelectorAll('.accent-orbit-swatch').forEach((sw) => {
    sw.tabIndex = open ? 0 : -1;
  });
}

function closeAccentOrbit(orbit) {
  setOrbitOpen(orbit, false);
}

function buildAccentOrbit(orbit) {
  const hub = document.createElement('button');
  hub.type = 'button';
  hub.className = 'accent-orbit-hub';
  hub.title = 'Accent color';
  hub.setAttribute('aria-label', 'Change accent color');
  hub.setAttribute('aria-haspopup', 'true');
  hub.setAttribute('aria-expanded', 'false');
  hub.addEventListener('click', (e) => {
    e.stopPropagation();
    setOrbitOpen(orbit, !orbit.classList.contains('open'));
  });

  const ring = document.createElement('div');
  ring.className = 'accent-orbit-ring';
  ring.setAttribute('role', 'menu');
  const swatches = paletteForTheme(currentTheme());
  const n = swatches.length;
  swatches.forEach((swatch, i) => {
    const angle = Math.PI * (1 - i / (n - 1));
    const btn = document.createElement('button');
    btn.type = 'button';
    btn.className = 'accent-orbit-swatch';
    btn.setAttribute('role', 'menuitemradio');
    btn.setAttribute('data-key', swatch.key);
    btn.style.setProperty('--sx', `${Math.round(Math.cos(angle) * ORBIT_RADIUS)}px`);
    btn.style.setProperty('--sy', `${Math.round(-Math.sin(angle) * ORBIT_RADIUS)}px`);
    btn.style.setProperty('--i', String(Number(i)));
    btn.tabIndex = -1;
    btn.addEventListener('click', (e) => {
      e.stopPropagation();
      applyAccent(currentTheme(), btn.getAttribute('data-hex'));
      closeAccentOrbit(orbit);
    });
    ring.appendChild(btn);
  });
  orbit.append(hub, ring);
}

function restoreAccent(theme) {
  const palette = paletteForTheme(theme);
  const accent = paletteMatch(theme, readStored(accentStorageKey(theme))) || defaultAccent(theme);
  document.querySelectorAll('.accent-orbit').forEach((orbit) => {
    if (!orbit.querySelector('.accent-orbit-hub')) buildAccentOrbit(orbit);
    orbit.style.display = 'flex';
    orbit.querySelectorAll('.accent-orbit-swatch').forEach((sw, i) => {
      const entry = palette[i];
      if (!entry) return;
      // css-checked: the palette is the code's own table
      sw.style.setProperty('--sw-color', entry.hex);
      sw.setAttribute('data-hex', entry.hex);
      sw.title = entry.label;
      sw.setAttribute('aria-label', entry.label);
    });
  });
  applyAccent(theme, accent);
}

function morvaRestoreAccent(theme) {
  restoringAccent = true;
  try {
    restoreAccent(theme || currentTheme());
  } finally {
    restoringAccent = false;
  }
}

function applyThemeLabels(theme) {
  const record = themeRecord(theme);
  const other = themeRecord(otherTheme(record.key));
  document.querySelectorAll('.status-theme-switcher').forEach((btn) => {
    btn.setAttribute('data-active-theme', theme);
    const icon = document.createElement('span');
    icon.className = 'sts-icon';
    icon.textContent = record.icon;
    const label = document.createElement('span');
    label.className = 'sts-label';
    label.textContent = record.label;
    btn.replaceChildren(icon, label);
    btn.title = `Switch to ${other.label}`;
  });
}

function switchTheme(requested) {
  const theme = requested === 'nord' && isDarkThemeDisabled() ? 'daylight' : requested;
  showTheme(theme);
  storeTheme(theme);
  markActiveThemeButtons(theme);
  applyThemeLabels(theme);
  restoreAccent(theme);
  broadcastThemeUnlessRestoring();
}

function initStatusThemeSwitcher() {
  const theme = currentTheme();
  applyThemeLabels(theme);
  restoreAccent(theme);
  document.querySelectorAll('.status-theme-switcher').forEach((btn) => {
    btn.addEventListener('click', () => {
      switchTheme(otherTheme(btn.getAttribute('data-active-theme') || currentTheme()));
    });
  });
  document.addEventListener('click', (e) => {
    document.querySelectorAll('.accent-orbit.open').forEach((orbit) => {
      if (!orbit.contains(e.target)) closeAccentOrbit(orbit);
    });
  });
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    document.querySelectorAll('.accent-orbit.open').forEach((orbit) => {
      const hadFocus = orbit.contains(document.activeElement);
      closeAccentOrbit(orbit);
      if (hadFocus) orbit.querySelector('.accent-orbit-hub')?.focus();
    });
  });
  applyDarkThemePolicyUI();
}

window.morvaRestoreAccent = morvaRestoreAccent;
window.morvaApplyThemeLabel = applyThemeLabels;

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', initStatusThemeSwitcher);
} else {
  initStatusThemeSwitcher();
}
