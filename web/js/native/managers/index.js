// The administration tools' windows: the audit log viewer and the staff view of plans and
// payments, each its own staff-only pop-out.
import { events, registerPopoutView, seams } from '../core/index.js';
import { closeAuditLogs, loadAuditLogs, loadAuditStats, openAuditLogs, renderAuditLogsPopout } from './auditView.js';
import {
  closeAdminSubscriptions, gcashRefreshWanted, onSubscriptions, openAdminSubscriptions, renderGcashPayments, renderSubscriptionsPopout,
  renderWalletRichList, subscriptionsConnected,
} from './subscriptionsView.js';
import { openEmojiManager, renderEmojiManagerList } from './emojiManagerView.js';
import { openSoundManager } from './soundManagerView.js';

registerPopoutView('auditlogs', renderAuditLogsPopout);
registerPopoutView('subscriptions', renderSubscriptionsPopout);

events.registerSocketHandler('admin-subscriptions', onSubscriptions, 'managers');
events.registerSocketHandler('admin-gcash-payments', renderGcashPayments, 'managers');
events.registerSocketHandler('admin-wallet-richlist', renderWalletRichList, 'managers');
events.registerSocketHandler('admin-gcash-payment-submitted', gcashRefreshWanted, 'managers');
events.registerSocketHandler('admin-gcash-payments-refresh', gcashRefreshWanted, 'managers');
seams.addHook('connected', subscriptionsConnected);

export { closeAdminSubscriptions, closeAuditLogs, loadAuditLogs, loadAuditStats, openAdminSubscriptions, openAuditLogs };

// The emoji management window and the sound manager, opened from the panel and the settings.
seams.provide('openEmojiManager', openEmojiManager);
seams.provide('renderEmojiManagerList', renderEmojiManagerList);
seams.provide('openSoundManager', openSoundManager);
