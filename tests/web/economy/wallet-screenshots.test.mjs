// Pictures of the wallet pop-out's cash-in, transfer and waiting views and of a receipt, in
// both themes, kept in test-artifacts/economy/.
import { test } from 'node:test';
import { waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { ready, useLobbyEnv } from '../social/support.mjs';
import { choose, openWallet } from './walletSupport.mjs';

const t = useLobbyEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: cash-in, transfer, waiting and receipt`, async () => {
    const me = t.env.control.createUser({ username: `shot${theme}`, extra: { walletCentavos: 125000, qzBalance: 40 } });
    const lobby = await t.open(me, { local: { morva_theme: theme } });
    await ready(t.env, lobby.page);
    const win = await openWallet(lobby);
    const page = win.page;
    await page.setViewportSize({ width: 440, height: 660 });
    await choose(page, 3, 'gcash');
    await keepScreenshot(page, 'economy', `wallet-cashin-${theme}`);
    await choose(page, 2, 'gcash_manual');
    await page.click('#wm-pay');
    await waitInPage(page, () => !!document.getElementById('wallet-gcashdirect-modal'));
    await keepScreenshot(page, 'economy', `wallet-transfer-${theme}`);
    await page.fill('#gd-txn', '7001234567');
    await page.click('#gd-submit');
    await waitInPage(page, () => !!document.getElementById('wallet-pending-modal'));
    await keepScreenshot(page, 'economy', `wallet-waiting-${theme}`);
    t.env.control.emitToUser(me.user.id, 'wallet-purchase-success', {
      tier: 'gold', subType: 'user', months: 3, cost: 45000, balance: 80000, coins: 40, expiresAt: '2027-03-01T00:00:00Z', ref: 'PUR-2026-0042',
    });
    await waitInPage(page, () => !!document.getElementById('wallet-receipt-modal'));
    await keepScreenshot(page, 'economy', `wallet-receipt-${theme}`);
  });
}
