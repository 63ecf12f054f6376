// The settings window (pop-out kind "settings"), the notification tone player, the account
// sections, server themes and desktop preferences, and the main window's part of the key
// backup re-wrap after a password change.
import {
  appWindow, events, getCurrentUser, hostBridge, isPopout, registerPopoutView, seams,
} from '../core/index.js';
import {
  loadRecoveryStatus, loadTotpStatus, onBadgeSubscriptions, renderBadgePicker, renderPrivacySwitches,
  wireAccountSections,
} from './account.js';
import { ACCOUNT_DELETED_EVENT, listenForReWrap, REWRAP_SENDER } from './rewrap.js';
import { playNotifySound } from './sounds.js';
import { applyStoredServerTheme, initDesktopPreferences, setupServerThemes } from './themes.js';
import { addSettingsStep, closeSettings, openSettings } from './window.js';

addSettingsStep(function account() {
  wireAccountSections();
  renderPrivacySwitches();
  renderBadgePicker();
  loadTotpStatus();
  loadRecoveryStatus();
});
addSettingsStep(setupServerThemes);
addSettingsStep(initDesktopPreferences);

export async function renderSettingsPopout() {
  if (appWindow) appWindow.setTitle('Settings').catch(() => {});
  openSettings();
  if (!Array.isArray(seams.call('badgeCatalog'))) {
    await seams.callAsync('reloadServicesCatalogue');
    renderBadgePicker();
  }
}

registerPopoutView('settings', () => {
  renderSettingsPopout().catch((err) => console.error('[settings] render failed:', err));
});

seams.provide('playNotifySound', playNotifySound);
seams.provide('closeSettings', closeSettings);

events.registerSocketHandler('my-badge-subscriptions', onBadgeSubscriptions, 'settings');

// The settings window deleted the account: the main window signs out (its forced logout also
// closes every pop-out). Only the settings window sends this.
function followAccountDeletion() {
  if (isPopout || !hostBridge.hasHost()) return;
  hostBridge.onWindowEvent(ACCOUNT_DELETED_EVENT, { from: REWRAP_SENDER }, () => {
    if (getCurrentUser()) seams.call('forceLogout', 'deleted');
  }).catch(() => {});
}

seams.addHook('windowListeners', listenForReWrap);
seams.addHook('windowListeners', followAccountDeletion);
seams.addHook('bootWiring', applyStoredServerTheme);

export { closeSettings, openSettings } from './window.js';
export { playNotifySound, playTone, TONES } from './sounds.js';
export { applyServerTheme, loadServerThemes } from './themes.js';
