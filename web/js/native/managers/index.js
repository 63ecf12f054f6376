// The administration tools' windows: the audit log viewer and the staff view of plans and
// payments (each its own staff-only pop-out), and the panel's manager windows: emoji and
// sounds, webhook and elite bots, the Discord import, chat fonts and mic gifts.
import { events, registerPopoutView, seams } from '../core/index.js';
import { closeAuditLogs, loadAuditLogs, loadAuditStats, openAuditLogs, renderAuditLogsPopout } from './auditView.js';
import {
  botRoomsChanged, installBots, loadEliteBotRoles, loadEliteBots, openEliteBots, openWebhookManager, renderWebhooks,
} from './botsView.js';
import { openEmojiManager, renderEmojiManagerList } from './emojiManagerView.js';
import { fontsUpdated, openFontManager } from './fontManagerView.js';
import { giftsUpdated, openGiftManager } from './giftManagerView.js';
import { initDiscordImport, openDiscordImport } from './importView.js';
import { openSoundManager } from './soundManagerView.js';
import {
  closeAdminSubscriptions, gcashRefreshWanted, onSubscriptions, openAdminSubscriptions, renderGcashPayments, renderSubscriptionsPopout,
  renderWalletRichList, subscriptionsConnected,
} from './subscriptionsView.js';

registerPopoutView('auditlogs', renderAuditLogsPopout);
registerPopoutView('subscriptions', renderSubscriptionsPopout);

events.registerSocketHandler('admin-subscriptions', onSubscriptions, 'managers');
events.registerSocketHandler('admin-gcash-payments', renderGcashPayments, 'managers');
events.registerSocketHandler('admin-wallet-richlist', renderWalletRichList, 'managers');
events.registerSocketHandler('admin-gcash-payment-submitted', gcashRefreshWanted, 'managers');
events.registerSocketHandler('admin-gcash-payments-refresh', gcashRefreshWanted, 'managers');
seams.addHook('connected', subscriptionsConnected);

// The emoji management window and the sound manager, opened from the panel and the settings.
seams.provide('openEmojiManager', openEmojiManager);
seams.provide('renderEmojiManagerList', renderEmojiManagerList);
seams.provide('openSoundManager', openSoundManager);

// Webhook and elite bots.
installBots();
events.registerSocketHandler('webhooks-list', renderWebhooks, 'managers');
seams.provide('openBotEditor', openWebhookManager);
seams.provide('openEliteBots', openEliteBots);
seams.addHook('channelsChanged', botRoomsChanged);

// The Discord import window, opened from the panel's import section.
initDiscordImport();
seams.provide('openDiscordImport', openDiscordImport);

// The chat font and mic-gift managers, redrawn on the catalogues' change events while on screen.
seams.provide('openFontManager', openFontManager);
seams.provide('renderFontManager', fontsUpdated);
seams.provide('openGiftManager', openGiftManager);
seams.provide('renderGiftManager', giftsUpdated);

export {
  closeAdminSubscriptions, closeAuditLogs, loadAuditLogs, loadAuditStats, loadEliteBotRoles, loadEliteBots, openAdminSubscriptions,
  openAuditLogs, openEliteBots, openWebhookManager, renderWebhooks,
};
