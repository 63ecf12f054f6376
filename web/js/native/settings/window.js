// The settings window: its frame, the navigation with search and scroll tracking, the display
// pickers and the App and Profile sections. openSettings sets up every section in order.
import {
  appVersion, appWindow, compareVersions, getCurrentUser, getServerUrl, hostBridge, isPopout, LOCAL_KEYS,
  openEditProfilePopout, platformName, rest, seams, storage,
} from '../core/index.js';
import { setupSoundSection } from './sounds.js';

const { local } = storage;
const byId = (id) => document.getElementById(id);

export const SCROLL_REFERENCE_PX = 48;
export const NAV_SUSPEND_MS = 800;

// Steps of openSettings that other modules add (account sections, themes, desktop preferences),
// in the order they must run after the pickers and the sound section.
const accountSteps = [];
export function addSettingsStep(fn) {
  accountSteps.push(fn);
}

function guarded(name, fn) {
  try {
    const r = fn();
    if (r && typeof r.catch === 'function') r.catch((err) => console.error(`[settings] ${name} failed:`, err));
  } catch (err) {
    console.error(`[settings] ${name} failed:`, err);
  }
}

export function isSettingsShown() {
  const modal = byId('native-settings-modal');
  return !!modal && modal.style.display !== 'none';
}

// --- frame -----------------------------------------------------------------------------------

export function closeSettings() {
  if (isPopout && appWindow) {
    appWindow.close().catch(() => {});
    return;
  }
  const modal = byId('native-settings-modal');
  if (modal) modal.style.display = 'none';
}

function wireFrame() {
  const modal = byId('native-settings-modal');
  if (!modal || modal.dataset.wired) return;
  modal.dataset.wired = '1';
  byId('close-native-settings-btn')?.addEventListener('click', closeSettings);
  modal.addEventListener('click', (e) => {
    if (e.target === modal) closeSettings();
  });
  byId('settings-modal-min')?.addEventListener('click', () => {
    if (appWindow) appWindow.minimize().catch(() => {});
  });
}

// --- keys ------------------------------------------------------------------------------------

// Enter in a field runs its form's button, as in any desktop dialog.
export const ENTER_BUTTONS = Object.freeze({
  'current-password': 'change-password-btn',
  'new-password': 'change-password-btn',
  'confirm-password': 'change-password-btn',
  'totp-verify-code': 'totp-verify-setup-btn',
  'recovery-gen-password': 'recovery-generate-btn',
});

// A question or another window part on top takes Escape first.
function somethingOnTop() {
  const dialog = byId('native-dialog');
  if (dialog && getComputedStyle(dialog).display !== 'none') return true;
  return [...document.querySelectorAll('.modal-overlay')].some((el) => getComputedStyle(el).display !== 'none');
}

function onSettingsKey(e) {
  if (!isSettingsShown() || e.defaultPrevented || e.isComposing) return;
  if (e.key === 'Enter') {
    const target = e.target instanceof Element ? e.target : null;
    const button = target && ENTER_BUTTONS[target.id] ? byId(ENTER_BUTTONS[target.id]) : null;
    if (!button) return;
    e.preventDefault();
    if (!button.disabled) button.click();
  } else if (e.key === 'Escape') {
    if (somethingOnTop()) return;
    e.preventDefault();
    closeSettings();
  }
}

let keysWired = false;
function wireKeys() {
  if (keysWired) return;
  keysWired = true;
  document.addEventListener('keydown', onSettingsKey);
}

// --- navigation ------------------------------------------------------------------------------

const navItems = () => [...document.querySelectorAll('#settings-nav .settings-nav-item')];
const sectionOf = (item) => byId(item.getAttribute('data-target') || '');

function isDisplayed(el) {
  return !!el && getComputedStyle(el).display !== 'none';
}

function setActive(item, scrollNav) {
  for (const other of navItems()) other.classList.toggle('active', other === item);
  if (scrollNav && item) item.scrollIntoView({ block: 'nearest' });
}

let suspendedUntil = 0;

function onNavClick(item) {
  const section = sectionOf(item);
  if (section) {
    section.scrollIntoView({ behavior: 'smooth', block: 'start' });
    section.classList.remove('settings-flash');
    void section.offsetWidth;
    section.classList.add('settings-flash');
  }
  setActive(item, false);
  suspendedUntil = performance.now() + NAV_SUSPEND_MS;
}

export function trackScroll() {
  const body = byId('settings-body');
  if (!body) return;
  const line = body.getBoundingClientRect().top + SCROLL_REFERENCE_PX;
  let winner = null;
  for (const item of navItems()) {
    if (!isDisplayed(item)) continue;
    const section = sectionOf(item);
    if (!isDisplayed(section)) continue;
    if (section.getBoundingClientRect().top <= line) winner = item;
  }
  // At the end of the body the last sections cannot reach the line: the last one shown wins.
  if (body.scrollTop > 0 && body.scrollTop + body.clientHeight >= body.scrollHeight - 2) {
    const last = navItems().filter((i) => isDisplayed(i) && isDisplayed(sectionOf(i))).pop();
    if (last) winner = last;
  }
  if (!winner) winner = navItems().find((i) => !i.classList.contains('nav-filtered-out')) || null;
  if (winner) setActive(winner, true);
}

// Filters the navigation by the search box; answers whether anything was found.
export function runNavSearch() {
  const input = byId('settings-nav-search');
  const nav = byId('settings-nav');
  if (!input || !nav) return false;
  const q = input.value.trim().toLowerCase();
  let found = false;
  let heading = null;
  let groupMatched = false;
  const closeGroup = () => {
    if (heading) heading.classList.toggle('nav-filtered-out', q !== '' && !groupMatched);
  };
  for (const child of nav.children) {
    if (child.classList.contains('settings-nav-group')) {
      closeGroup();
      heading = child;
      groupMatched = false;
    } else if (child.classList.contains('settings-nav-item')) {
      const section = sectionOf(child);
      const words = child.getAttribute('data-keywords') || '';
      const text = `${child.textContent} ${words} ${section ? section.textContent : ''}`.toLowerCase();
      const match = q === '' || text.includes(q);
      child.classList.toggle('nav-filtered-out', !match);
      if (match) {
        groupMatched = true;
        if (isDisplayed(child)) found = true;
      }
    }
  }
  closeGroup();
  const empty = byId('settings-nav-empty');
  if (empty) empty.style.display = q !== '' && !found ? '' : 'none';
  return found;
}

function wireNavigation() {
  const nav = byId('settings-nav');
  const body = byId('settings-body');
  if (!nav || nav.dataset.wired) return;
  nav.dataset.wired = '1';
  nav.addEventListener('click', (e) => {
    const item = e.target instanceof Element ? e.target.closest('.settings-nav-item') : null;
    if (item && nav.contains(item)) onNavClick(item);
  });
  let framePending = false;
  body?.addEventListener('scroll', () => {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      if (performance.now() >= suspendedUntil) trackScroll();
    });
  }, { passive: true });
  const input = byId('settings-nav-search');
  input?.addEventListener('input', runNavSearch);
  input?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      const first = navItems().find((i) => !i.classList.contains('nav-filtered-out') && isDisplayed(i));
      if (first) first.click();
    } else if (e.key === 'Escape' && input.value) {
      e.preventDefault();
      e.stopPropagation();
      input.value = '';
      runNavSearch();
    }
  });
}

// --- pickers ---------------------------------------------------------------------------------

export const PICKERS = Object.freeze({
  density: { id: 'density-picker', attr: 'data-density', key: LOCAL_KEYS.density, fallback: 'cozy' },
  fontSize: { id: 'font-size-picker', attr: 'data-fontsize', key: LOCAL_KEYS.fontSize, fallback: 'normal' },
  emojiSize: { id: 'emoji-size-picker', attr: 'data-emojisize', key: LOCAL_KEYS.emojiSize, fallback: 'normal' },
  imageMode: { id: 'image-mode-picker', attr: 'data-image-mode', key: LOCAL_KEYS.imageMode, fallback: 'thumbnail' },
});

function applyPicker(picker, value) {
  const root = document.documentElement;
  if (picker === PICKERS.density) {
    root.setAttribute('data-density', value);
  } else if (picker === PICKERS.emojiSize) {
    root.setAttribute('data-emojisize', value);
  } else if (picker === PICKERS.fontSize) {
    const before = root.getAttribute('data-fontsize');
    root.setAttribute('data-fontsize', value);
    if (before !== value && hostBridge.hasHost()) {
      hostBridge.emit('bramlyne-fontsize-changed', { fontsize: value }).catch(() => {});
    }
  } else if (document.body) {
    document.body.classList.toggle('image-mode-full', value === 'full');
  }
}

function setupPicker(picker) {
  const box = byId(picker.id);
  if (!box) return;
  const buttons = () => [...box.querySelectorAll('.density-btn')];
  const mark = (value) => {
    for (const b of buttons()) b.classList.toggle('active', b.getAttribute(picker.attr) === value);
  };
  const known = (v) => buttons().some((b) => b.getAttribute(picker.attr) === v);
  const stored = local.get(picker.key);
  const value = stored && known(stored) ? stored : picker.fallback;
  mark(value);
  applyPicker(picker, value);
  if (box.dataset.wired) return;
  box.dataset.wired = '1';
  box.addEventListener('click', (e) => {
    const btn = e.target instanceof Element ? e.target.closest('.density-btn') : null;
    if (!btn || !box.contains(btn)) return;
    const v = btn.getAttribute(picker.attr);
    local.set(picker.key, v);
    mark(v);
    applyPicker(picker, v);
  });
}

// --- App section -----------------------------------------------------------------------------

async function clearCacheStorage() {
  if (typeof caches === 'undefined') return;
  try {
    const names = await caches.keys();
    await Promise.all(names.map((n) => caches.delete(n).catch(() => false)));
  } catch {
    // nothing to clear
  }
}

async function checkForUpdates(btn) {
  const status = byId('check-update-status');
  const contentHtml = btn.innerHTML;
  const restore = () => {
    btn.innerHTML = contentHtml;
    btn.disabled = false;
  };
  const say = (text, error) => {
    if (!status) return;
    status.style.display = '';
    status.classList.toggle('error', !!error);
    status.textContent = text;
  };
  btn.disabled = true;
  btn.textContent = 'Checking…';
  say('Checking for updates…', false);
  const res = await rest.apiGet(`/api/native/version?platform=${encodeURIComponent(platformName)}`, { cache: 'no-store' });
  if (!res.ok || !res.json) {
    say('Could not reach the update server. Please try again.', true);
    restore();
    return;
  }
  const manifest = res.data && typeof res.data === 'object' ? res.data : {};
  const latest = typeof manifest.latestVersion === 'string' ? manifest.latestVersion : '';
  if (latest && compareVersions(latest, appVersion) > 0) {
    say(`Version ${latest} is available.`, false);
    restore();
    seams.call('offerUpdate', manifest);
    return;
  }
  say('You’re on the latest version — clearing cache…', false);
  await clearCacheStorage();
  location.reload();
}

function setupAppSection() {
  const version = byId('app-section-version');
  if (version) version.textContent = `Current version: v${appVersion}`;
  const btn = byId('check-update-btn');
  if (!btn || btn.dataset.wired) return;
  btn.dataset.wired = '1';
  btn.addEventListener('click', () => {
    checkForUpdates(btn).catch((err) => console.error('[settings] update check failed:', err));
  });
}

function wireProfileSection() {
  const btn = byId('settings-edit-profile-btn');
  if (!btn || btn.dataset.wired) return;
  btn.dataset.wired = '1';
  btn.addEventListener('click', () => {
    openEditProfilePopout().catch(() => {});
  });
  const sound = byId('open-sound-manager-user-btn');
  sound?.addEventListener('click', () => seams.call('openSoundManager'));
}

// --- opening ---------------------------------------------------------------------------------

export function openSettings() {
  const server = byId('settings-server-url');
  if (server) server.textContent = `Server: ${getServerUrl()}`;
  const modal = byId('native-settings-modal');
  if (!modal) return;
  modal.style.display = 'flex';
  wireFrame();
  wireKeys();
  wireNavigation();
  wireProfileSection();
  guarded('pickers', () => {
    setupPicker(PICKERS.density);
    setupPicker(PICKERS.fontSize);
    setupPicker(PICKERS.emojiSize);
    setupPicker(PICKERS.imageMode);
  });
  guarded('sounds', setupSoundSection);
  for (const step of accountSteps) guarded(step.name || 'section', step);
  guarded('app section', setupAppSection);
  seams.call('applyAdminSectionVisibility');
  const user = getCurrentUser();
  if (user && user.isAdmin === true) seams.call('initTurnSettings');
}

