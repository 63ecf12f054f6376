// Server themes (stylesheets the chat server publishes under /themes/) and the desktop
// preferences of the settings window.
import {
  applyPerfMode, escapeHtml, getServerUrl, hostBridge, LOCAL_KEYS, isPerfMode, osPerfTier, rest, safeUrl, serverUrlReady, storage,
} from '../core/index.js';

const { local } = storage;
const byId = (id) => document.getElementById(id);

export const THEME_KEY = LOCAL_KEYS.serverTheme;
const LINK_ID = 'bramlyne-server-theme';

// One path segment under /themes/, whatever the server named the file.
export function themeHref(file) {
  return `${getServerUrl()}/themes/${encodeURIComponent(file)}?_=${Date.now()}`;
}

export function applyServerTheme(file) {
  document.getElementById(LINK_ID)?.remove();
  const name = typeof file === 'string' ? file : '';
  if (name) {
    const link = document.createElement('link');
    link.id = LINK_ID;
    link.rel = 'stylesheet';
    link.href = safeUrl(themeHref(name));
    document.head.appendChild(link);
  }
  local.set(THEME_KEY, name);
}

// Every page start: the stored theme, if any, from the server this page talks to.
export function applyStoredServerTheme() {
  serverUrlReady.then(() => {
    const file = local.get(THEME_KEY);
    if (file) applyServerTheme(file);
  }, () => {});
}

function themeRowHtml(theme, active) {
  const file = typeof theme.file === 'string' ? theme.file : '';
  const name = typeof theme.name === 'string' && theme.name ? theme.name : file;
  const authorHtml = typeof theme.author === 'string' && theme.author
    ? ` <span class="plugin-author">by ${escapeHtml(theme.author)}</span>` : '';
  const on = file !== '' && file === active;
  return `<div class="plugin-item"><span class="plugin-name">${escapeHtml(name)}${authorHtml}</span>`
    + `<button type="button" class="settings-btn settings-btn-small theme-apply-btn${on ? ' settings-btn-accent' : ''}" data-file="${escapeHtml(file)}">${on ? 'Active' : 'Apply'}</button></div>`;
}

export async function loadServerThemes() {
  const list = byId('theme-list');
  if (!list) return;
  const res = await rest.apiGet('/api/themes');
  let listHtml;
  if (!res.ok || !res.json) {
    listHtml = '<div class="plugin-empty">Failed to load themes.</div>';
  } else if (!Array.isArray(res.data) || res.data.length === 0) {
    listHtml = '<div class="plugin-empty">No custom themes installed.</div>';
  } else {
    const active = local.get(THEME_KEY) || '';
    listHtml = res.data.filter((t) => t && typeof t === 'object').map((t) => themeRowHtml(t, active)).join('');
  }
  list.innerHTML = listHtml;
}

function wireThemes() {
  const list = byId('theme-list');
  if (list && !list.dataset.wired) {
    list.dataset.wired = '1';
    list.addEventListener('click', (e) => {
      const btn = e.target instanceof Element ? e.target.closest('.theme-apply-btn') : null;
      if (!btn) return;
      const file = btn.getAttribute('data-file') || '';
      applyServerTheme(file === (local.get(THEME_KEY) || '') ? '' : file);
      loadServerThemes();
    });
  }
  const refresh = byId('theme-refresh-btn');
  if (refresh && !refresh.dataset.wired) {
    refresh.dataset.wired = '1';
    refresh.addEventListener('click', () => loadServerThemes());
  }
}

export function setupServerThemes() {
  wireThemes();
  return loadServerThemes();
}

// --- desktop preferences -----------------------------------------------------------------------

export const NO_TRAY_TEXT = 'This desktop shows no system tray, so closing the window minimizes it instead of hiding it.';

// Without a tray host the option cannot hide the window: say so under it.
async function showTrayAvailability() {
  const note = byId('pref-tray-missing');
  if (!note || !hostBridge.hasHost()) return;
  const available = await hostBridge.systemTrayAvailable();
  note.textContent = available ? '' : NO_TRAY_TEXT;
  note.style.display = available ? 'none' : '';
}

export async function initDesktopPreferences() {
  const tray = byId('pref-minimize-to-tray');
  showTrayAvailability();
  if (tray) {
    tray.checked = local.get(LOCAL_KEYS.minimizeToTray) !== 'false';
    if (!tray.dataset.wired) {
      tray.dataset.wired = '1';
      tray.addEventListener('change', () => local.set(LOCAL_KEYS.minimizeToTray, tray.checked ? 'true' : 'false'));
    }
  }
  const perf = byId('pref-performance-mode');
  if (perf && !perf.dataset.wired) {
    perf.dataset.wired = '1';
    perf.addEventListener('change', () => {
      local.set(LOCAL_KEYS.perfMode, perf.checked ? 'true' : 'false');
      applyPerfMode(perf.checked);
    });
  }
  const info = byId('desktop-version-info');
  const versionRequest = rest.apiGet('/api/version', { cache: 'no-store' });
  if (perf) perf.checked = isPerfMode(await osPerfTier);
  const res = await versionRequest;
  if (!info) return;
  if (res.ok && res.json) {
    const v = res.data && typeof res.data === 'object' && res.data.version ? res.data.version : '?';
    info.textContent = `Bramlyne Native · server v${v}`;
  } else {
    info.textContent = '';
  }
}
