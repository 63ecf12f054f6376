// How payments end, in the wallet pop-out against the dev server on the paused clock: a
// checkout link paid in another browser, the wallet changing only through "wallet-credited";
// GCash Direct approved once by an administrator; a manual transfer rejected; Wise submitted
// and settled; the transfer view replacing the cash-in view in the same window, and every
// close closing the window.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, waitInPage } from '../harness/env.mjs';
import { clearNotices, notices } from '../harness/notices.mjs';
import { peer } from '../harness/devserver.mjs';
import { useLobbyEnv } from '../social/support.mjs';
import { chipText, choose, clockUntil, passTime, pendingView, recordAllNotices } from './walletSupport.mjs';

const t = useLobbyEnv();
const control = () => t.env.control;
let me;
let lobby;
let admin;

async function setup() {
  if (lobby) return;
  me = control().createUser({ username: 'spender' });
  lobby = await t.open(me, { clock: true, forFile: true });
  await recordAllNotices(lobby);
  await clockUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 'connected');
  admin = await peer(t.env.chatOrigin, control().createUser({ username: 'approver', isAdmin: true }));
}

// The wallet pop-out from the lobby chip, its packages drawn.
async function openWallet() {
  await setup();
  await lobby.page.click('#home-wallet-btn');
  const win = await lobby.host.waitForWindow('wallet-self');
  await win.loading;
  await clockUntil(win.page, () => win.page.evaluate(() => document.querySelectorAll('#wm-packages .wallet-preset-chip').length === 4
    && !!window.bramlyneCore.getSocket()?.connected), 'the wallet window');
  return win;
}

const closedCount = () => lobby.host.destroyed.filter((l) => l === 'wallet-self').length;
async function closeBy(win, selector) {
  const before = closedCount();
  await win.page.evaluate((s) => document.querySelector(s).click(), selector);
  await until(() => closedCount() === before + 1, { what: `closed by ${selector}` });
}

const lastPayment = () => control().payments().filter((p) => p.userId === me.user.id).at(-1);
const texts = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), selector);

describe('checkout links', () => {
  test('paid in another browser: credited by "wallet-credited", then the outcome; Close closes the window', async () => {
    const win = await openWallet();
    assert.equal(win.state.title, 'QZ Coins');
    await choose(win.page, 2, 'gcash');
    await win.page.click('#wm-pay');
    await waitInPage(win.page, () => !!document.getElementById('wallet-pending-modal') && !document.getElementById('wallet-cashin-modal'));
    const payment = lastPayment();
    const link = `${t.env.chatOrigin}/__pay/${payment.id}`;
    assert.deepEqual(lobby.host.opened.filter((u) => u === link).length, 1);
    assert.equal(await chipText(lobby.page), '0 QZ');

    const browser = await t.env.browser.newContext();
    t.closers.push(() => browser.close());
    const outside = await browser.newPage();
    await outside.goto(link);
    await outside.click('#pay-pay');
    await outside.waitForSelector('#pay-result');
    assert.equal(await outside.textContent('#pay-result'), 'paid');
    for (const page of [lobby.page, win.page]) {
      await waitInPage(page, () => document.getElementById('home-wallet-balance').textContent === '105 QZ');
    }
    assert.ok((await notices(lobby.page)).some((n) => n.kind === 'success' && n.message === '🪙 +105 QZ Coins added to your wallet!'));
    await passTime(win.page, 3000);
    await clockUntil(win.page, async () => (await pendingView(win.page)).icon === '✅', 'the outcome');
    assert.deepEqual(await pendingView(win.page), {
      title: 'Payment successful!', text: '105 QZ has been added to your wallet.', icon: '✅', spinner: false, open: false, copy: false,
    });
    // A second Pay on the same link credits nothing.
    await outside.goto(link);
    await outside.click('#pay-pay');
    await outside.waitForSelector('#pay-result');
    assert.equal(await outside.textContent('#pay-result'), 'already paid');
    assert.equal(control().walletOf(me.user.id).balance, 10500);
    await closeBy(win, '#wp-close');
  });
});

describe('transfers', () => {
  test('GCash Direct: a short number sends nothing; approved once by an administrator', async () => {
    let win = await openWallet();
    // The transfer view replaces the cash-in view in the same window; its close closes it.
    await choose(win.page, 1, 'gcash_manual');
    await win.page.click('#wm-pay');
    await waitInPage(win.page, () => !!document.getElementById('wallet-gcashdirect-modal') && !document.getElementById('wallet-cashin-modal'));
    await closeBy(win, '#wallet-gcashdirect-modal #wm-close');

    win = await openWallet();
    // The header's minimise button minimises this window.
    await win.page.click('#wm-min-btn');
    await until(() => win.state.minimized, { what: 'the wallet window minimised' });
    await choose(win.page, 1, 'gcash_manual');
    assert.equal(await win.page.textContent('#wm-pay'), 'Continue — ₱50');
    await win.page.click('#wm-pay');
    await waitInPage(win.page, () => !!document.getElementById('wallet-gcashdirect-modal'));
    const payment = lastPayment();
    assert.deepEqual(await texts(win.page, '.gcash-amount, .gcash-number, .gcash-ref, #wallet-gcashdirect-modal .wallet-note'),
      ['₱50', '0917 123 4567 · Bramlyne Payments', payment.ref, 'An admin verifies GCash Direct payments manually. Your 50 QZ is credited on approval.']);
    const mark = control().log.lastSeq();
    await win.page.fill('#gd-txn', ' 12 ');
    await win.page.click('#gd-submit');
    assert.equal(await win.page.textContent('#gd-err'), 'Enter your GCash transaction number.');
    await win.page.fill('#gd-txn', ' 7001234 ');
    await win.page.click('#gd-submit');
    await waitInPage(win.page, () => !!document.getElementById('wallet-pending-modal'));
    const submits = control().log.since(mark).filter((e) => e.kind === 'request' && e.path === '/api/payments/gcash-manual/submit');
    assert.equal(submits.length, 1);
    assert.equal(control().payments().find((p) => p.id === payment.id).gcashRef, '7001234');
    assert.deepEqual(await pendingView(win.page), {
      title: 'Waiting for verification…', text: 'Submitted! An admin will verify your GCash payment — your QZ is credited automatically once approved. This can take a while.',
      icon: null, spinner: true, open: false, copy: false,
    });

    // A member who is no administrator cannot approve.
    const member = await peer(t.env.chatOrigin, control().createUser({ username: 'notstaff' }));
    t.closers.push(async () => member.close());
    member.emit('admin-approve-gcash-payment', { refCode: payment.ref });
    await member.next('error-msg');
    const before = control().walletOf(me.user.id).balance;
    admin.emit('admin-approve-gcash-payment', { refCode: payment.ref });
    await waitInPage(lobby.page, (want) => document.getElementById('home-wallet-balance').textContent === want, `${Math.floor(before / 100) + 50} QZ`);
    admin.emit('admin-approve-gcash-payment', { refCode: payment.ref });
    await admin.next('error-msg', (m) => m === 'That payment was already decided');
    const after = control().walletOf(me.user.id);
    assert.equal(after.balance, before + 5000, 'credited once');
    assert.equal(after.history.filter((r) => r.ref === payment.ref).length, 1);
    await passTime(win.page, 3000);
    await clockUntil(win.page, async () => (await pendingView(win.page)).title === 'Payment successful!', 'the outcome');
    await closeBy(win, '#wp-close');
  });

  test('a manual transfer rejected; Wise submitted and settled', async () => {
    let win = await openWallet();
    await choose(win.page, 1, 'manual:bank');
    await win.page.click('#wm-pay');
    await waitInPage(win.page, () => !!document.getElementById('wallet-manualdirect-modal'));
    assert.deepEqual(await texts(win.page, '#wallet-manualdirect-modal .wallet-modal-title, .gcash-details'), ['Bank Transfer', 'Test BankAccount 0000-1111-2222']);
    assert.equal(await win.page.evaluate(() => document.querySelector('.gcash-details').innerHTML), 'Test Bank<br>Account 0000-1111-2222');
    await win.page.click('#md-submit');
    assert.equal(await win.page.textContent('#md-err'), 'Enter your transaction/reference number.');
    await win.page.fill('#md-txn', 'BANK-42');
    await win.page.click('#md-submit');
    await waitInPage(win.page, () => !!document.getElementById('wallet-pending-modal'));
    assert.match((await pendingView(win.page)).text, /verify your Bank Transfer —/);
    await clearNotices(win.page);
    const balance = control().walletOf(me.user.id).balance;
    admin.emit('admin-reject-gcash-payment', { refCode: lastPayment().ref, notes: 'no such transfer' });
    await waitInPage(win.page, () => (window.__notices || []).some((n) => n.kind === 'error' && n.message === 'Your GCash deposit could not be verified. Please contact support.'));
    await passTime(win.page, 3000);
    await clockUntil(win.page, async () => (await pendingView(win.page)).title === 'Payment failed', 'the outcome');
    assert.equal(control().walletOf(me.user.id).balance, balance);
    await closeBy(win, '#wp-close');

    win = await openWallet();
    await choose(win.page, 2, 'wise');
    await win.page.click('#wm-pay');
    await waitInPage(win.page, () => !!document.getElementById('wallet-wisedirect-modal'));
    assert.deepEqual(await texts(win.page, '.gcash-amount, .gcash-holder'), ['USD 1.90', 'Bramlyne Ltd']);
    await win.page.click('#wd-submit');
    await waitInPage(win.page, () => !!document.getElementById('wallet-pending-modal'));
    assert.equal((await pendingView(win.page)).title, 'Waiting for transfer…');
    assert.equal(lastPayment().status, 'submitted');
    control().settlePayment(lastPayment().ref, 'paid');
    await waitInPage(lobby.page, (want) => document.getElementById('home-wallet-balance').textContent === want, `${Math.floor((balance + 10500) / 100)} QZ`);
    await passTime(win.page, 3000);
    await clockUntil(win.page, async () => (await pendingView(win.page)).title === 'Payment successful!', 'the outcome');
    await closeBy(win, '#wp-close');
  });
});
