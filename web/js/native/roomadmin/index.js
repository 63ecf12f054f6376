// Room administration: the room menu bar and its tools, the room options window (avatar,
// settings, logs) and the room's controls switched by its settings. Installs its seams, hooks
// and server events when the main script loads.
import { events, findChannel, seams } from '../core/index.js';
import { unwireRoomMenubar, wireRoomMenubar } from './menubarView.js';
import { applyMyRestrictions, applyRoomSettings, renderOwnerTools } from './toolsView.js';
import { closeRoomOptions, onTabShown, openOptionsCode, optionsDataArrived, openRoomOptions } from './optionsView.js';
import { refreshSettingsTab, renderRoomSettingsPanel } from './settingsView.js';
import { renderAvatarPanel } from './avatarView.js';
import { closeAvatarCrop } from './cropView.js';
import { renderRoomListIcon } from './iconView.js';
import { renderRoomLogs } from './logsView.js';
import { install as installModeration } from './moderationView.js';
import { install as installNotices } from './noticesView.js';
import { install as installInvite } from './inviteView.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const codeIn = (p) => (isObject(p) && (typeof p.channelCode === 'string' || typeof p.channelCode === 'number') && p.channelCode !== ''
  ? String(p.channelCode) : null);
const on = (event, fn) => events.registerSocketHandler(event, fn, 'roomadmin');

seams.provide('wireRoomMenubar', wireRoomMenubar);
seams.provide('renderOwnerTools', renderOwnerTools);
seams.provide('applyRoomSettings', (code) => applyRoomSettings(code));
seams.provide('applyMyRestrictions', applyMyRestrictions);

onTabShown('avatar', renderAvatarPanel);
onTabShown('settings', renderRoomSettingsPanel);

// A room's new settings: stored whole, the category into its channel record and header.
function settingsArrived(code, settings) {
  seams.call('setRoomSettings', code, settings);
  applyRoomSettings(code);
  const channel = findChannel(code);
  if (channel && (settings.room_category === 'general' || settings.room_category === 'adult')) {
    channel.room_category = settings.room_category;
    seams.call('renderRoomTitle', channel, code);
  }
  refreshSettingsTab(code);
}

on('room:settings_updated', (p) => {
  const code = codeIn(p);
  if (!code || !isObject(p.settings)) return;
  settingsArrived(code, p.settings);
});
on('room-options-data', (p) => {
  const code = codeIn(p);
  if (!code) return;
  if (isObject(p.settings)) settingsArrived(code, p.settings);
  optionsDataArrived(code, p);
});
on('room-logs-data', renderRoomLogs);
on('channel-avatar-changed', (p) => {
  if (!isObject(p) || (typeof p.code !== 'string' && typeof p.code !== 'number') || p.code === '') return;
  renderRoomListIcon(String(p.code), typeof p.avatar === 'string' ? p.avatar : null);
});

seams.addHook('roomBuilt', (code, frame) => {
  wireRoomMenubar(frame, code);
  renderOwnerTools(code);
  applyRoomSettings(code);
});
seams.addHook('roomShown', (code) => {
  renderOwnerTools(code);
  applyRoomSettings(code);
});
seams.addHook('channelsChanged', () => {
  for (const code of seams.call('visibleRoomCodes') || []) renderOwnerTools(code);
});
// The user's rights switch controls (the screen button among them): a changed user record
// applies every room's settings again.
seams.addHook('currentUserChanged', () => {
  for (const code of seams.call('roomCodesWithSettings') || []) applyRoomSettings(code);
});
seams.addHook('roomDestroyed', (code) => {
  unwireRoomMenubar(code);
  if (openOptionsCode() === String(code)) closeRoomOptions();
});
seams.addHook('logoutTeardown', () => {
  closeRoomOptions();
  closeAvatarCrop();
});

// --- further parts of the feature ---------------------------------------------------------------
installModeration();
installNotices();
installInvite();

export { openRoomOptions, renderRoomSettingsPanel };
