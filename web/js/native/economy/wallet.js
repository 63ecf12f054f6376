// The coin wallet and cash-in: this window's wallet, filled only by the server's wallet events
// on its own connection; the lobby chip, the wallet pop-out, the in-page cash-in where a
// top-up is needed, receipts and the history.
import { appWindow, events, openWalletPopout, registerPopoutView, seams, showToast } from '../core/index.js';
import { openCashIn, openPaymentUrl, showPaymentPending, useSpendable } from './cashInView.js';
import { INSUFFICIENT_DELAY_MS, createWallet, REJECTED_TEXT, spendableNumber } from './walletStore.js';
import {
  closeAllWalletViews, closeWalletView, mountChip, renderWalletBalance, renderWalletHistory, showPurchaseReceipt,
} from './walletView.js';

const wallet = createWallet();
useSpendable(() => wallet.spendable());

const render = () => renderWalletBalance(wallet.spendable());

export function renderWalletPopout() {
  if (appWindow) appWindow.setTitle('QZ Coins').catch(() => {});
  openCashIn();
}

function onWalletEvent(event) {
  events.registerSocketHandler(event, (payload) => {
    const fx = wallet.apply(event, payload);
    if (fx.render) render();
    if (fx.refreshShop) seams.call('refreshServicesView');
    if (fx.notice) showToast(fx.notice.text, fx.notice.kind);
    if (fx.receipt) showPurchaseReceipt(fx.receipt);
    if (fx.openCashIn) setTimeout(openCashIn, INSUFFICIENT_DELAY_MS);
  }, 'economy');
}

export function install() {
  for (const event of wallet.events) onWalletEvent(event);
  events.registerSocketHandler('wallet-history', (list) => renderWalletHistory(list), 'economy');
  events.registerSocketHandler('gcash-payment-rejected', () => showToast(REJECTED_TEXT, 'error'), 'economy');

  seams.provide('spendableCoins', () => spendableNumber(wallet));
  registerPopoutView('wallet', renderWalletPopout);
  seams.addHook('bootWiring', () => {
    mountChip(() => openWalletPopout());
    render();
  });
  seams.addHook('logoutTeardown', () => {
    wallet.reset();
    closeAllWalletViews();
    render();
  });
}

export { closeWalletView, openCashIn, openPaymentUrl, renderWalletBalance, showPaymentPending, showPurchaseReceipt };
export const spendableCoins = () => spendableNumber(wallet);
// The wallet in centavos: the cash part and 100 per coin.
export const walletCents = () => wallet.balance + 100n * wallet.coins;
