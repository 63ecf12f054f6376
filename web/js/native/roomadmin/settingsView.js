// The options window's Settings tab: the room's category, its thirteen switches and "Save
// Settings", and for a creator whose room subscription allows it, renaming the room.
import { currentUser, escapeHtml, findChannel, getSocket, hexWithAlpha, safeHexColor, seams } from '../core/index.js';
import { ROOM_SWITCHES, categoryOf, savePayload, switchOn } from './settingsStore.js';
import { activeOptionsTab, openOptionsCode, optionsPanel } from './optionsView.js';

export const STATUS_CLEAR_MS = 2500;
const NO_COLOUR = '#888';

const emit = (event, payload) => {
  const s = getSocket();
  if (s) s.emit(event, payload);
};

// The rename section's look for the user's room subscription, or null when it does not show.
function renameOffer(code) {
  const channel = findChannel(code);
  if (!channel || !currentUser || Number(channel.created_by) !== Number(currentUser.id)) return null;
  if (channel.parent_channel_id !== undefined && channel.parent_channel_id !== null && channel.parent_channel_id !== '') return null;
  const sub = seams.call('myRoomSubscription');
  const tier = sub && typeof sub.tier === 'string' ? sub.tier : null;
  if (!tier || !seams.call('roomTierCanRename', tier)) return null;
  const limit = Number(seams.call('roomNameLimitFor', tier)) || 50;
  const colour = safeHexColor(sub.color);
  return {
    tier: tier.charAt(0).toUpperCase() + tier.slice(1),
    limit,
    name: typeof channel.name === 'string' ? channel.name : '',
    colour: colour || NO_COLOUR,
    background: hexWithAlpha(colour, '22') || 'transparent',
    border: hexWithAlpha(colour, '44') || NO_COLOUR,
  };
}

const switchRowHtml = (settings) => ROOM_SWITCHES.map(([key, icon, label, description]) => '<label class="room-settings-row">'
  + `<span class="room-settings-icon" aria-hidden="true">${escapeHtml(icon)}</span>`
  + `<span class="room-settings-text"><span class="room-settings-label">${escapeHtml(label)}</span>`
  + `<span class="room-settings-desc">${escapeHtml(description)}</span></span>`
  + `<span class="room-switch"><input type="checkbox" data-key="${escapeHtml(key)}"${switchOn(settings, key) ? ' checked' : ''}>`
  + '<span class="room-switch-slider" aria-hidden="true"></span></span></label>').join('');

function categoryHtml(category) {
  const button = (value, text) => `<button type="button" class="room-category-btn${category === value ? ' selected' : ''}"`
    + ` data-category="${value}" aria-pressed="${category === value ? 'true' : 'false'}">${escapeHtml(text)}</button>`;
  return '<div class="room-settings-header">Room Category</div>'
    + '<div class="room-settings-line">Shown in the room browser\'s General / Adult tabs.</div>'
    + `<div class="room-category-buttons">${button('general', '💬 General')}${button('adult', '🔞 Adult')}</div>`;
}

function renameHtml(offer) {
  return '<div class="room-rename"><div class="room-settings-header">✏️ Rename Room'
    + `<span class="room-rename-badge">${escapeHtml(offer.tier)}</span></div>`
    + `<div class="room-settings-line">Change the name of your room. Your ${escapeHtml(offer.tier)} subscription allows special characters, up to ${offer.limit} characters.</div>`
    + `<div class="room-rename-row"><input type="text" class="room-rename-input" maxlength="${offer.limit}" placeholder="${escapeHtml(offer.name)}">`
    + '<button type="button" class="room-rename-btn">Rename</button></div><div class="room-rename-status" role="status"></div></div>';
}

const timers = new WeakMap();
function showStatus(el, text, kind = 'info') {
  if (!el) return;
  clearTimeout(timers.get(el));
  el.textContent = text;
  el.dataset.kind = kind;
  timers.set(el, setTimeout(() => {
    el.textContent = '';
  }, STATUS_CLEAR_MS));
}

// (Re)draws the Settings tab from the cached settings; with no panel, the open window's.
export function renderRoomSettingsPanel(code, panel = null) {
  const key = String(code);
  const target = panel || (openOptionsCode() === key ? optionsPanel('settings') : null);
  if (!target) return;
  const settings = seams.call('roomSettings', key) || {};
  const offer = renameOffer(key);
  // A redraw on the save's own echo keeps the save's status line.
  const saving = target.querySelector('.room-settings-status')?.textContent || '';
  target.innerHTML = '<div class="room-settings-header">Room Feature Toggles</div>'
    + '<div class="room-settings-line">Control which features are available to users in this room.</div>'
    + categoryHtml(categoryOf(settings))
    + `<div class="room-settings-switches">${switchRowHtml(settings)}</div>`
    + '<div class="room-settings-save-row"><button type="button" class="room-settings-save">Save Settings</button>'
    + '<span class="room-settings-status" role="status"></span></div>'
    + (offer ? renameHtml(offer) : '');
  if (offer) {
    const badge = target.querySelector('.room-rename-badge');
    badge.style.color = offer.colour;
    badge.style.borderColor = offer.border;
    badge.style.background = offer.background; // css-checked: hexWithAlpha of a safeHexColor, or a literal
  }
  if (saving) showStatus(target.querySelector('.room-settings-status'), saving);
  wirePanel(key, target);
}

function wirePanel(code, panel) {
  for (const b of panel.querySelectorAll('.room-category-btn')) {
    b.addEventListener('click', () => {
      for (const other of panel.querySelectorAll('.room-category-btn')) {
        other.classList.toggle('selected', other === b);
        other.setAttribute('aria-pressed', other === b ? 'true' : 'false');
      }
    });
  }
  panel.querySelector('.room-settings-save').addEventListener('click', () => {
    const switches = {};
    for (const box of panel.querySelectorAll('.room-settings-switches input[data-key]')) switches[box.dataset.key] = box.checked;
    const category = panel.querySelector('.room-category-btn.selected')?.dataset.category;
    emit('room-save-settings', savePayload(code, switches, category));
    showStatus(panel.querySelector('.room-settings-status'), 'Saving…');
  });
  const input = panel.querySelector('.room-rename-input');
  if (!input) return;
  const rename = () => {
    const name = input.value.trim();
    const status = panel.querySelector('.room-rename-status');
    if (!name) {
      showStatus(status, 'Enter a name first.', 'error');
      return;
    }
    emit('rename-channel', { code, name });
    showStatus(status, 'Saving…');
    input.value = '';
  };
  panel.querySelector('.room-rename-btn').addEventListener('click', rename);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') rename();
  });
}

// Redrawn when the room's settings change while its Settings tab is shown.
export function refreshSettingsTab(code) {
  if (openOptionsCode() === String(code) && activeOptionsTab() === 'settings') renderRoomSettingsPanel(code);
}
