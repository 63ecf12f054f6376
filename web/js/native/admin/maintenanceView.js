// Upkeep in the panel: "Run Cleanup Now", the tunnel, the connected versions, the minimum
// version and the update broadcasts.
import { getSocket, isStaff, rest, serverSettings, showDialog, showToast } from '../core/index.js';
import {
  broadcastBody, broadcastOutcome, FORCE_ALL_BODY, isVersion, readVersionInfo, tunnelLook,
} from './maintenanceStore.js';

const byId = (id) => document.getElementById(id);
const TUNNEL_REDRAW_MS = 300;

export function renderTunnelStatus() {
  const look = tunnelLook(serverSettings);
  const status = byId('tunnel-status-display');
  const btn = byId('tunnel-toggle-btn');
  if (status) status.textContent = look.status;
  if (btn) {
    btn.textContent = look.button;
    btn.classList.toggle('btn-danger', look.className === 'btn-danger');
    btn.classList.toggle('btn-accent', look.className === 'btn-accent');
  }
}

const emitSetting = (key, value) => getSocket()?.emit('update-server-setting', { key, value });

export async function loadVersionInfo() {
  const info = readVersionInfo(await rest.apiGet('/api/admin/version-info', { auth: true, cache: 'no-store' }));
  if (!info) {
    showToast('Failed to load version info.', 'error');
    return;
  }
  byId('fu-server-version').textContent = info.serverVersion;
  byId('fu-min-version').textContent = info.minVersion;
  byId('fu-total-connected').textContent = info.totalConnected;
  const list = byId('fu-version-breakdown');
  list.textContent = '';
  if (!info.rows.length) {
    list.textContent = 'No connected clients.';
    return;
  }
  for (const row of info.rows) {
    const el = document.createElement('div');
    el.className = 'fu-version-row';
    const version = document.createElement('span');
    version.textContent = row.version;
    const count = document.createElement('span');
    count.textContent = row.count;
    el.append(version, count);
    list.appendChild(el);
  }
}

async function setMinVersion() {
  const value = byId('fu-min-version-input').value.trim();
  if (!isVersion(value)) {
    showToast('Enter a version like 3.1.0', 'error');
    return;
  }
  const res = await rest.apiPost('/api/admin/min-version', { minVersion: value }, { auth: true });
  if (res.status === 0) {
    showToast('Network error — please try again.', 'error');
    return;
  }
  const data = res.data && typeof res.data === 'object' ? res.data : {};
  if (!res.ok || typeof data.error === 'string') {
    showToast(typeof data.error === 'string' && data.error ? data.error : 'Failed to set version.', 'error');
    return;
  }
  showToast('Minimum version updated.', 'success');
  await loadVersionInfo();
}

function showBroadcastStatus({ text, ok }) {
  const box = byId('fu-status-msg');
  box.textContent = text;
  box.style.color = ok ? 'var(--accent)' : 'var(--danger)';
  box.style.display = '';
}

async function sendBroadcast(body, forceAll) {
  showBroadcastStatus(broadcastOutcome(await rest.apiPost('/api/admin/force-update', body, { auth: true }), forceAll));
}

function broadcastForm() {
  return {
    message: byId('fu-message').value,
    updateType: byId('fu-update-type').value,
    target: byId('fu-target-type').value,
    room: byId('fu-target-room').value,
    user: byId('fu-target-user').value,
    autoRefresh: byId('fu-auto-refresh').checked,
    countdown: byId('fu-countdown-secs').value,
  };
}

async function forceRefreshAll() {
  const ok = await showDialog({ title: 'Force Refresh All', text: 'Force-refresh ALL connected users? They will be reloaded immediately.', danger: true });
  if (ok === true) await sendBroadcast(FORCE_ALL_BODY, true);
}

function showTargetRows() {
  const target = byId('fu-target-type').value;
  byId('fu-target-room-row').style.display = target === 'room' ? '' : 'none';
  byId('fu-target-user-row').style.display = target === 'user' ? '' : 'none';
}

const run = (fn) => () => {
  Promise.resolve(fn()).catch((err) => console.error('[admin] upkeep failed:', err));
};

export function wireMaintenance() {
  byId('run-cleanup-now-btn')?.addEventListener('click', () => {
    getSocket()?.emit('run-cleanup-now');
    showToast('Cleanup triggered.', 'success');
  });
  const tunnelBtn = byId('tunnel-toggle-btn');
  tunnelBtn?.addEventListener('click', () => {
    emitSetting('tunnel_enabled', tunnelBtn.textContent.startsWith('Start') ? 'true' : 'false');
    setTimeout(renderTunnelStatus, TUNNEL_REDRAW_MS);
  });
  const provider = byId('tunnel-provider-select');
  provider?.addEventListener('change', () => emitSetting('tunnel_provider', provider.value));
  if (!byId('section-force-update')) return;
  byId('fu-refresh-stats-btn').addEventListener('click', run(loadVersionInfo));
  byId('admin-nav-force-update')?.addEventListener('click', () => {
    if (isStaff()) run(loadVersionInfo)();
  });
  byId('fu-set-min-version-btn').addEventListener('click', run(setMinVersion));
  byId('fu-target-type').addEventListener('change', showTargetRows);
  const auto = byId('fu-auto-refresh');
  auto.addEventListener('change', () => {
    byId('fu-countdown-row').style.display = auto.checked ? '' : 'none';
  });
  byId('fu-broadcast-btn').addEventListener('click', run(() => sendBroadcast(broadcastBody(broadcastForm()), false)));
  byId('fu-force-all-btn').addEventListener('click', run(forceRefreshAll));
}
