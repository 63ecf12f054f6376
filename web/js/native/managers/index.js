// The administration tools' windows: the audit log viewer and the staff view of plans and
// payments, each its own staff-only pop-out.
import { events, registerPopoutView, seams } from '../core/index.js';
import { closeAuditLogs, loadAuditLogs, loadAuditStats, openAuditLogs, renderAuditLogsPopout } from './auditView.js';
import {
  closeAdminSubscriptions, gcashRefreshWanted, onSubscriptions, openAdminSubscriptions, renderGcashPayments, renderSubscriptionsPopout,
  renderWalletRichList, subscriptionsConnected,
} from './subscriptionsView.js';
import { fontsUpdated, openFontManager } from './fontManagerView.js';
import { giftsUpdated, openGiftManager } from './giftManagerView.js';

registerPopoutView('auditlogs', renderAuditLogsPopout);
registerPopoutView('subscriptions', renderSubscriptionsPopout);

events.registerSocketHandler('admin-subscriptions', onSubscriptions, 'managers');
events.registerSocketHandler('admin-gcash-payments', renderGcashPayments, 'managers');
events.registerSocketHandler('admin-wallet-richlist', renderWalletRichList, 'managers');
events.registerSocketHandler('admin-gcash-payment-submitted', gcashRefreshWanted, 'managers');
events.registerSocketHandler('admin-gcash-payments-refresh', gcashRefreshWanted, 'managers');
seams.addHook('connected', subscriptionsConnected);

// The chat font and mic-gift managers, opened from the administration panel and redrawn on
// the catalogues' change events while on screen.
seams.provide('openFontManager', openFontManager);
seams.provide('renderFontManager', fontsUpdated);
seams.provide('openGiftManager', openGiftManager);
seams.provide('renderGiftManager', giftsUpdated);

export { closeAdminSubscriptions, closeAuditLogs, loadAuditLogs, loadAuditStats, openAdminSubscriptions, openAuditLogs };
