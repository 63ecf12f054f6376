// The update gate of the main window, the offer of a newer version, the check every 15
// minutes, and the download through the host (download_and_install_update).
import { appVersion, platformName, setAppVersion } from './boot.js';
import { BUILT_IN_VERSION } from './config.js';
import { escapeHtml } from './helpers.js';
import { appVersion as askHostVersion, hasHost, invoke, listen } from './hostBridge.js';
import { isPopout } from './query.js';
import { cleanupBeforeQuit } from './quit.js';
import { apiGet } from './rest.js';
import { call, provide } from './seams.js';
import { getServerUrl } from './server.js';
import { getCurrentUser } from './session.js';
import { showAuthScreen } from './signin.js';
import { appWindow, fitWindowToCard, openExternal, showMainWindow } from './windowFrame.js';

export const MANIFEST_TIMEOUT_MS = 8000;
export const DOWNLOADING_TEXT = 'Downloading the update…';
const MB = 1048576;

// The latest version already offered in this page's life; the periodic check skips it.
export let offeredVersion = null;
export function setOfferedVersion(version) {
  offeredVersion = version ?? null;
}

const byId = (id) => document.getElementById(id);
const shown = (el) => !!el && getComputedStyle(el).display !== 'none';
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};

// 1 when a is higher, -1 when lower, 0 when equal; "4.3" equals "4.3.0", "4.3.10" is above
// "4.3.4". A part that does not start with digits counts as 0.
export function compareVersions(a, b) {
  const parts = (v) => String(v ?? '0').split('.').map((p) => {
    const m = /^\d+/.exec(p);
    return m ? Number(m[0]) : 0;
  });
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] || 0) - (y[i] || 0);
    if (d !== 0) return d > 0 ? 1 : -1;
  }
  return 0;
}

const text = (v) => (typeof v === 'string' && v !== '' ? v : null);

// Only the fields of the right type count; anything else is treated as absent.
function readManifest(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null;
  return {
    minVersion: text(data.minVersion),
    latestVersion: text(data.latestVersion),
    downloadUrl: text(data.downloadUrl),
    releaseNotes: text(data.releaseNotes),
  };
}

// The manifest object, null for a 2xx JSON answer that is not one, or undefined on failure.
async function fetchManifest(signal) {
  const res = await apiGet(`/api/native/version?platform=${encodeURIComponent(platformName)}`, { cache: 'no-store', signal });
  if (!res.ok || !res.json) return undefined;
  return readManifest(res.data);
}

// The host's version, or the built-in one when it fails, answers nothing, or the wait for the
// manifest has run out first.
async function askAppVersion(signal) {
  if (!hasHost()) return;
  const aborted = new Promise((resolve) => signal.addEventListener('abort', () => resolve(null), { once: true }));
  let v = null;
  try {
    v = await Promise.race([askHostVersion(), aborted]);
  } catch {
    v = null;
  }
  setAppVersion(typeof v === 'string' && v ? v : BUILT_IN_VERSION);
}

// --- the gate ----------------------------------------------------------------------------

function gateEls() {
  return {
    screen: byId('update-gate-screen'),
    spinner: byId('update-gate-spinner'),
    badge: byId('update-gate-badge'),
    title: byId('update-gate-title'),
    text: byId('update-gate-text'),
    versions: byId('update-gate-versions'),
    notes: byId('update-gate-notes'),
    status: byId('update-gate-status'),
    actions: byId('update-gate-actions'),
  };
}

// Shows the gate in one of its two states; null when the page has no gate.
function showGate(blocked, title, message) {
  const g = gateEls();
  if (!g.screen) return null;
  g.screen.className = blocked ? 'native-content state-blocked' : 'native-content';
  g.screen.style.display = 'flex';
  if (g.spinner) g.spinner.style.display = blocked ? 'none' : '';
  if (g.badge) g.badge.style.display = blocked ? 'flex' : 'none';
  if (g.title) g.title.textContent = title;
  if (g.text) g.text.textContent = message;
  return g;
}

function showChecking() {
  const g = showGate(false, 'Checking for updates…', "Making sure you're on the latest version of Bramlyne.");
  if (!g) return;
  for (const el of [g.versions, g.notes, g.status]) if (el) el.style.display = 'none';
  if (g.actions) g.actions.textContent = '';
}

export async function passUpdateGate() {
  const g = gateEls();
  if (g.screen) g.screen.style.display = 'none';
  showAuthScreen();
  await fitWindowToCard();
  showMainWindow();
}

function quitFromGate() {
  const close = () => {
    if (appWindow) quiet(appWindow.close());
    else window.close();
  };
  if (!hasHost()) {
    close();
    return;
  }
  invoke('quit_app', {}).catch(close);
}

function versionsHtml(installed, required) {
  const column = (label, value) =>
    `<div class="update-gate-version"><span class="update-gate-version-label">${escapeHtml(label)}</span>`
    + `<span class="update-gate-version-value">${escapeHtml(value)}</span></div>`;
  return `${column('Installed', installed)}<span class="update-gate-arrow" aria-hidden="true">→</span>${column('Required', required)}`;
}

export async function showUpdateRequired(manifest, installed) {
  const g = showGate(true, 'Update Required', 'A newer version of Bramlyne Native is required to continue.');
  if (!g) return;
  const rowHtml = versionsHtml(installed, manifest.minVersion);
  g.versions.innerHTML = rowHtml;
  g.versions.style.display = 'flex';
  g.notes.textContent = manifest.releaseNotes || '';
  g.notes.style.display = manifest.releaseNotes ? '' : 'none';
  g.status.classList.remove('error');
  g.status.textContent = '';
  g.status.style.display = 'none';

  const download = document.createElement('button');
  download.type = 'button';
  download.id = 'update-gate-download-btn';
  download.className = 'btn-primary update-gate-download-btn';
  download.textContent = manifest.downloadUrl ? 'Update Now' : 'Open Download Page';
  const quit = document.createElement('button');
  quit.type = 'button';
  quit.id = 'update-gate-quit-btn';
  quit.className = 'update-gate-quit-btn';
  quit.textContent = 'Quit';
  g.actions.replaceChildren(download, quit);
  download.addEventListener('click', () => startUpdate(manifest.downloadUrl, { button: download, status: g.status, other: quit }));
  quit.addEventListener('click', quitFromGate);

  await fitWindowToCard();
  showMainWindow();
}

export function showUpdateAvailable(manifest) {
  const modal = byId('update-available-modal');
  if (!modal || !manifest) return;
  const latest = manifest.latestVersion;
  const notes = manifest.releaseNotes;
  const textEl = byId('update-available-text');
  if (textEl) textEl.textContent = `Version ${latest} is available${notes ? `: ${notes}` : '.'}`;
  const status = byId('update-available-status');
  if (status) {
    status.style.display = 'none';
    status.classList.remove('error');
  }
  const download = byId('update-available-download');
  const later = byId('update-available-dismiss');
  if (download) {
    download.disabled = false;
    download.textContent = 'Update Now';
    download.onclick = () => startUpdate(manifest.downloadUrl, { button: download, status, other: later });
  }
  if (later) {
    later.disabled = false;
    later.textContent = 'Later';
    later.onclick = () => {
      modal.style.display = 'none';
    };
  }
  modal.style.display = 'flex';
}

// Resolves "pass" when the boot may go on, "block" when the installed version is too old.
export async function runUpdateGate() {
  showChecking();
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), MANIFEST_TIMEOUT_MS);
  let manifest;
  try {
    await askAppVersion(ctl.signal);
    manifest = ctl.signal.aborted ? undefined : await fetchManifest(ctl.signal);
  } catch {
    manifest = undefined;
  } finally {
    clearTimeout(timer);
  }
  if (!manifest || !manifest.minVersion) {
    await passUpdateGate();
    return 'pass';
  }
  if (compareVersions(appVersion, manifest.minVersion) < 0) {
    await showUpdateRequired(manifest, appVersion);
    return 'block';
  }
  await passUpdateGate();
  if (manifest.latestVersion && compareVersions(manifest.latestVersion, appVersion) > 0) {
    offeredVersion = manifest.latestVersion;
    showUpdateAvailable(manifest);
  }
  return 'pass';
}

export async function periodicUpdateCheck() {
  if (shown(byId('update-gate-screen')) || shown(byId('update-available-modal'))) return;
  let manifest;
  try {
    manifest = await fetchManifest(undefined);
  } catch {
    return;
  }
  const latest = manifest && manifest.latestVersion;
  if (!latest || compareVersions(latest, appVersion) <= 0 || latest === offeredVersion) return;
  // The gate or the offer may have come up meanwhile.
  if (shown(byId('update-available-modal'))) return;
  offeredVersion = latest;
  showUpdateAvailable(manifest);
}

// --- the download ------------------------------------------------------------------------

// "Update failed: <text>." and, unless the text already says what to do, " Please try again."
export function updateFailureText(error) {
  let detail = String(error ?? '').replace(/[\s.]+$/, '').trim();
  if (!detail) detail = 'could not reach the download server';
  const saysWhatToDo = /try (again|updating)|applications folder|from the website/i.test(detail);
  return `Update failed: ${detail}.${saysWhatToDo ? '' : ' Please try again.'}`;
}

export function progressText(payload) {
  const percent = Number(payload && payload.percent);
  if (percent >= 0) return `${DOWNLOADING_TEXT} ${percent}%`;
  const downloaded = Number(payload && payload.downloaded) || 0;
  return `${DOWNLOADING_TEXT} (${Math.round(downloaded / MB)} MB)`;
}

function showStatus(status, message, isError) {
  if (!status) return;
  status.classList.toggle('error', !!isError);
  status.textContent = message;
  status.style.display = '';
}

function insertProgressBar(status) {
  const bar = document.createElement('div');
  bar.className = 'update-gate-progress indeterminate';
  bar.id = 'update-gate-progress';
  const fill = document.createElement('div');
  fill.className = 'update-gate-progress-fill';
  bar.appendChild(fill);
  status.insertAdjacentElement('afterend', bar);
  return bar;
}

const isWebUrl = (url) => /^https?:\/\//i.test(String(url));

export async function startUpdate(url, controls = {}) {
  const { button, status, other } = controls;
  if (!url) {
    openExternal(`${getServerUrl()}/app`);
    return;
  }
  if (!hasHost()) {
    if (isWebUrl(url)) openExternal(url);
    return;
  }
  const label = button ? button.textContent : '';
  if (button) {
    button.disabled = true;
    button.textContent = 'Downloading…';
  }
  if (other) other.disabled = true;
  showStatus(status, DOWNLOADING_TEXT, false);

  let bar = null;
  let unlisten = null;
  if (status) {
    bar = insertProgressBar(status);
    const fill = bar.firstElementChild;
    try {
      unlisten = await listen('update-download-progress', (payload) => {
        if (!payload || typeof payload !== 'object') return;
        const percent = Number(payload.percent);
        if (percent >= 0) {
          bar.classList.remove('indeterminate');
          fill.style.width = `${percent}%`;
        } else {
          bar.classList.add('indeterminate');
        }
        status.textContent = progressText(payload);
      });
    } catch {
      unlisten = null;
    }
  }

  const signedIn = !!getCurrentUser();
  try {
    await cleanupBeforeQuit();
  } catch {
    // the download goes ahead
  }
  try {
    await invoke('download_and_install_update', { url: String(url) });
    return;
  } catch (err) {
    if (unlisten) unlisten();
    if (bar) bar.remove();
    if (button) {
      button.disabled = false;
      button.textContent = label;
    }
    if (other) other.disabled = false;
    showStatus(status, updateFailureText(err && err.message !== undefined ? err.message : err), true);
  }
  // The cleanup signed the session out: back to the sign-in card, with the expiry notice.
  if (signedIn && getCurrentUser()) call('forceLogout');
}

if (!isPopout) {
  provide('runUpdateGate', runUpdateGate);
  provide('periodicUpdateCheck', () => periodicUpdateCheck().catch(() => {}));
}
