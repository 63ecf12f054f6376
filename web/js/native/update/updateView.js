// The update gate of the main window, the offer of a newer version, the check every 15
// minutes, and the download through the host (download_and_install_update).
import {
  appVersion, appWindow, BUILT_IN_VERSION, escapeHtml, fitWindowToCard, getCurrentUser, getServerUrl, hostBridge,
  openExternal, platformName, rest, seams, setAppVersion, showMainWindow,
} from '../core/index.js';
import {
  DOWNLOADING_TEXT, gateVerdict, progressText, readManifest, setOfferedVersion, updateFailureText, worthOffering,
} from './updateStore.js';

const { apiGet } = rest;
const { call, callAsync } = seams;
const { appVersion: askHostVersion, hasHost, invoke, onWindowEvent } = hostBridge;

export const MANIFEST_TIMEOUT_MS = 8000;

const byId = (id) => document.getElementById(id);
const shown = (el) => !!el && getComputedStyle(el).display !== 'none';
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};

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
  call('showAuthScreen');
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
  const verdict = gateVerdict(manifest, appVersion);
  if (verdict === 'block') {
    await showUpdateRequired(manifest, appVersion);
    return 'block';
  }
  await passUpdateGate();
  if (verdict === 'offer') offerUpdate(manifest);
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
  if (!worthOffering(manifest, appVersion)) return;
  // The gate or the offer may have come up meanwhile.
  if (shown(byId('update-available-modal'))) return;
  offerUpdate(manifest);
}

// Shows the offer of the manifest's latest version, and remembers it was offered.
export function offerUpdate(manifest) {
  if (!manifest || !manifest.latestVersion) return;
  setOfferedVersion(manifest.latestVersion);
  showUpdateAvailable(manifest);
}

// --- the download ------------------------------------------------------------------------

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
      unlisten = await onWindowEvent('update-download-progress', { from: 'host' }, (payload) => {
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
    await callAsync('cleanupBeforeQuit');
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
