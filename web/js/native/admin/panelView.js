// The administration panel in the settings window: its markup moved into place, who sees which
// section, the form loaded from the server's settings, Save, the immediate switches, the server
// icon, the server pages and the rooms of the bot managers' selects.
import {
  channelList, getCurrentUser, getServerUrl, getSocket, hasPermission, hostBridge, openAuditLogsPopout, openMembersPopout,
  openSubscriptionsPopout, requestWithAck, resolveMediaUrl, rest, safeUrl, seams, serverSettings, sessionToken,
  showToast,
} from '../core/index.js';
import {
  changedSettings, FORM_FIELDS, IMMEDIATE_SWITCHES, navShown, panelRights, readSettings, saveOutcome, sectionShown,
  serverPageUrl, takeSnapshot, TYPED_FIELDS,
} from './settingsStore.js';

const byId = (id) => document.getElementById(id);
const show = (el, on) => {
  if (el) el.style.display = on ? '' : 'none';
};

// Steps other parts of the panel run after the form loads (lists, previews): fn(user).
const panelSteps = [];
export function addPanelStep(fn) {
  panelSteps.push(fn);
}

let snapshot = takeSnapshot({});
export const adminSettingsSnapshot = () => ({ ...snapshot });

// The fragment's nav items go after the "Admin" heading, its sections into the panel.
export function placePanelMarkup() {
  const source = byId('admin-panel-source');
  const nav = byId('settings-nav');
  const panel = byId('admin-mod-panel');
  if (!source || !nav || !panel) return;
  const heading = nav.querySelector('.settings-nav-group.settings-nav-admin');
  const items = byId('admin-nav-source');
  if (items) {
    const after = heading ? heading.nextSibling : null;
    for (const item of [...items.children]) nav.insertBefore(item, after);
  }
  const sections = byId('admin-sections-source');
  if (sections) for (const el of [...sections.children]) panel.appendChild(el);
  panel.classList.add('settings-section', 'admin-settings-section', 'settings-nav-admin');
  panel.style.display = 'none';
  source.remove();
}

export function applyAdminSectionVisibility() {
  const user = getCurrentUser();
  const rights = panelRights(user, (name) => hasPermission(name));
  const panel = byId('admin-mod-panel');
  for (const el of document.querySelectorAll('#settings-nav .settings-nav-admin')) {
    const target = el.classList.contains('settings-nav-group') ? null : el.getAttribute('data-target');
    show(el, navShown(rights, target, el.classList.contains('settings-nav-devonly')));
  }
  show(panel, rights.sees);
  if (!panel) return;
  for (const section of panel.querySelectorAll('.admin-settings')) {
    show(section, sectionShown(rights, section.id, section.classList.contains('settings-nav-devonly')));
  }
  show(panel.querySelector('.admin-save-bar'), rights.staff);
  const title = byId('admin-panel-title-text');
  if (title) title.textContent = rights.emojiOnly ? 'Custom Emojis' : 'Admin';
  if (rights.staff) loadServerSettingsForm();
}

function setControl(id, value) {
  const el = byId(id);
  if (!el) return;
  if (el.type === 'checkbox') el.checked = value;
  else el.value = value;
}

// The icon box: the server's picture (one that fails to load is removed) or the glyph.
export function drawServerIcon(path) {
  const box = byId('server-icon-preview');
  if (!box) return;
  const address = path ? resolveMediaUrl(path) : null;
  box.textContent = '';
  if (!address || !safeUrl(address)) {
    box.textContent = '⬡';
    return;
  }
  const img = document.createElement('img');
  img.alt = '';
  img.addEventListener('error', () => {
    img.remove();
    if (!box.firstChild) box.textContent = '⬡';
  });
  img.src = safeUrl(address);
  box.appendChild(img);
}

// A pop-out opens its form before its first settings map arrives: that first map fills it.
let mapArrived = false;
let loadWaiting = false;
export function settingsMapArrived() {
  mapArrived = true;
  if (!loadWaiting) return;
  loadWaiting = false;
  const modal = byId('native-settings-modal');
  if (modal && modal.style.display !== 'none' && panelRights(getCurrentUser(), () => false).staff) loadServerSettingsForm();
}

export function loadServerSettingsForm() {
  if (!mapArrived) loadWaiting = true;
  // "map" once the form shows the server's settings, "defaults" while it waits for them.
  const panel = byId('admin-mod-panel');
  if (panel) panel.dataset.loaded = mapArrived ? 'map' : 'defaults';
  const live = readSettings(serverSettings);
  snapshot = takeSnapshot(live);
  for (const field of [...FORM_FIELDS, ...TYPED_FIELDS]) {
    const v = snapshot[field.key];
    if (field.kind === 'switch') setControl(field.id, field.key === 'dark_theme_enabled' ? v !== 'false' : v === 'true');
    else setControl(field.id, v);
  }
  const nord = byId('default-theme-nord-option');
  if (nord) nord.disabled = snapshot.dark_theme_enabled === 'false';
  setControl('tunnel-provider-select', live.tunnel_provider === 'cloudflared' ? 'cloudflared' : 'localtunnel');
  for (const [id, key, onByDefault] of IMMEDIATE_SWITCHES) setControl(id, onByDefault ? live[key] !== 'false' : live[key] === 'true');
  const code = byId('server-code-value');
  if (code) code.textContent = live.server_code || '—';
  drawServerIcon(live.server_icon || '');
  refreshAdminRoomSelects();
  const user = getCurrentUser();
  for (const step of panelSteps) {
    try {
      step(user);
    } catch (err) {
      console.error('[admin] panel step failed:', err);
    }
  }
}

export function refreshAdminRoomSelects() {
  const rooms = (Array.isArray(channelList) ? channelList : []).filter((c) => c && typeof c === 'object' && !c.is_dm && !c.parent_channel_id && c.code !== undefined);
  for (const id of ['webhook-channel-select', 'elite-bot-room-select']) {
    const select = byId(id);
    if (!select) continue;
    while (select.options.length > 1) select.remove(1);
    for (const room of rooms) {
      const opt = document.createElement('option');
      opt.value = String(room.code);
      opt.textContent = typeof room.name === 'string' ? room.name : String(room.code);
      select.appendChild(opt);
    }
  }
}

const readControl = (field) => {
  const el = byId(field.id);
  if (!el) return field.kind === 'switch' ? false : '';
  return field.kind === 'switch' ? el.checked : el.value;
};

let saving = false;
export async function saveServerSettingsForm() {
  if (!panelRights(getCurrentUser(), () => false).staff) {
    seams.call('closeSettings');
    return;
  }
  if (saving) return;
  saving = true;
  try {
    const changes = changedSettings(snapshot, readControl);
    const answers = await Promise.all(changes.map(({ key, value }) => requestWithAck('update-server-setting', { key, value })));
    const outcome = saveOutcome(changes.length, answers);
    showToast(outcome.message, outcome.kind);
    if (outcome.ok) seams.call('closeSettings');
  } finally {
    saving = false;
  }
}

function wireImmediateSwitch(id, key) {
  const box = byId(id);
  if (!box) return;
  box.addEventListener('change', () => {
    const before = !box.checked;
    const socket = getSocket();
    const springBack = (answer) => {
      box.checked = before;
      showToast(answer && typeof answer.error === 'string' && answer.error ? answer.error : 'Could not save that setting', 'error');
    };
    if (!socket || !socket.connected) {
      springBack(null);
      return;
    }
    socket.emit('update-server-setting', { key, value: box.checked ? 'true' : 'false' }, (answer) => {
      if (!answer || typeof answer !== 'object' || answer.success === false) springBack(answer);
    });
  });
}

async function uploadServerIcon() {
  const input = byId('server-icon-file');
  const file = input && input.files && input.files[0];
  if (!file) {
    showToast('Choose an image file first.', 'error');
    return;
  }
  const form = new FormData();
  form.append('image', file);
  const res = await rest.apiRequest('/api/upload-server-icon', { method: 'POST', body: form, auth: true });
  if (res.status === 0 || !res.json) {
    showToast('Network error — please try again.', 'error');
    return;
  }
  const data = res.data && typeof res.data === 'object' ? res.data : {};
  if (!res.ok || typeof data.url !== 'string' || !data.url) {
    showToast(typeof data.error === 'string' && data.error ? data.error : 'Upload failed.', 'error');
    return;
  }
  getSocket()?.emit('update-server-setting', { key: 'server_icon', value: data.url });
  drawServerIcon(data.url);
  showToast('Server icon updated.', 'success');
}

function removeServerIcon() {
  getSocket()?.emit('update-server-setting', { key: 'server_icon', value: '' });
  drawServerIcon('');
}

// The reports and service items pages in the system browser, the token in the fragment only.
export async function openServerPage(path) {
  const { url, bare } = serverPageUrl(getServerUrl(), path, sessionToken() || '');
  if (hostBridge.hasHost()) {
    try {
      await hostBridge.openUrl(url);
      return;
    } catch {
      // the host could not open it: try a window of our own
    }
    try {
      if (window.open(safeUrl(url), '_blank')) return;
    } catch {
      // falls through to the notice
    }
    showToast(`Could not open the browser. Link: ${bare}`, 'error');
    return;
  }
  try {
    window.open(safeUrl(url), '_blank');
  } catch {
    // nothing to do without a window
  }
}
export const openReportsPage = () => openServerPage('/Reports');
export const openManageServicesPage = () => openServerPage('/ManageServices');

const BUTTONS = [
  ['admin-save-btn', () => saveServerSettingsForm()],
  ['server-icon-upload-btn', () => uploadServerIcon()],
  ['server-icon-remove-btn', () => removeServerIcon()],
  ['open-reports-btn', () => openReportsPage()],
  ['open-manage-services-btn', () => openManageServicesPage()],
  ['view-all-members-btn', () => openMembersPopout()],
  ['open-subscriptions-btn', () => openSubscriptionsPopout()],
  ['open-audit-logs-btn', () => openAuditLogsPopout()],
  ['open-sound-manager-btn', () => seams.call('openSoundManager')],
  ['open-emoji-manager-btn', () => seams.call('openEmojiManager')],
  ['open-font-manager-btn', () => seams.call('openFontManager')],
  ['open-gift-manager-btn', () => seams.call('openGiftManager')],
  ['open-bot-editor-btn', () => seams.call('openBotEditor')],
  ['open-elite-bots-btn', () => seams.call('openEliteBots')],
  ['open-import-btn', () => seams.call('openDiscordImport')],
];

export function wirePanel() {
  for (const [id, run] of BUTTONS) {
    byId(id)?.addEventListener('click', () => {
      Promise.resolve(run()).catch((err) => console.error('[admin] action failed:', err));
    });
  }
  for (const [id, key] of IMMEDIATE_SWITCHES) wireImmediateSwitch(id, key);
}
