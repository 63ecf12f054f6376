// The wallet in a signed-in window against the dev server, on the paused clock: the lobby chip
// until the first balance, each wallet event's state, notice and redraw, exact huge balances,
// "wallet-insufficient" opening the cash-in view after its delay, coins an administrator
// adds, the receipt, and the history list (rows, empty, held, offline).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { notices, clearNotices } from '../harness/notices.mjs';
import { peer } from '../harness/devserver.mjs';
import { roundTrip, useLobbyEnv } from '../social/support.mjs';
import { chipText, clockUntil, recordAllNotices } from './walletSupport.mjs';

const t = useLobbyEnv();
let me;
let lobby;

// One signed-in window for the file, opened by the first test.
async function setup() {
  if (lobby) return;
  me = t.env.control.createUser({ username: 'purse', extra: { walletCentavos: 1999, qzBalance: 3 } });
  lobby = await t.open(me, { clock: true, forFile: true });
  await recordAllNotices(lobby);
}

const page = () => lobby.page;
const noticeTexts = async () => (await notices(page())).map((n) => `${n.kind}: ${n.message}`);

describe('the balance', () => {
  test('"0 QZ" until the server\'s balance, then each event as it says', async () => {
    await setup();
    await waitInPage(page(), () => !!document.getElementById('home-wallet-balance'));
    assert.equal(await chipText(page()), '0 QZ', 'before the first wallet event');
    await clockUntil(page(), async () => (await chipText(page())) === '22 QZ', 'the balance on connect');
    assert.equal(await page().evaluate(() => window.bramlyneCore.seams.call('spendableCoins')), 22);
    const rows = [
      ['wallet-credited', { balance: 250000, amount: 150000 }, '2,503 QZ', 'success: 🪙 +1,500 QZ Coins added to your wallet!'],
      ['wallet-credited', { balance: 250000 }, '2,503 QZ', 'success: 🪙 + QZ Coins added to your wallet!'],
      ['wallet-coins-credited', { coins: 10, amount: 7 }, '2,510 QZ', 'success: 🪙 +7 QZ Coins credited to your account!'],
      ['wallet-coins-updated', { coins: 0 }, '2,500 QZ', null],
      ['wallet-balance', { balance: '123456789012345678901', coins: 9 }, '1,234,567,890,123,456,798 QZ', null],
      ['wallet-balance', 'junk', '1,234,567,890,123,456,798 QZ', null],
      ['wallet-balance', { balance: 1999, coins: 3, conversionRate: 0 }, '22 QZ', null],
    ];
    for (const [event, payload, chip, notice] of rows) {
      await clearNotices(page());
      await page().evaluate(() => document.getElementById('home-wallet-btn').classList.remove('wallet-chip-pulse'));
      t.env.control.emitToUser(me.user.id, event, payload);
      await roundTrip(page());
      const seen = await page().evaluate(() => [document.getElementById('home-wallet-balance').textContent,
        document.getElementById('home-wallet-btn').classList.contains('wallet-chip-pulse')]);
      assert.deepEqual(seen, [chip, payload !== 'junk'], `${event} ${JSON.stringify(payload)}`);
      assert.deepEqual(await noticeTexts(), notice ? [notice] : [], `${event} ${JSON.stringify(payload)}`);
    }
  });

  test('coins an administrator adds reach the member\'s window', async () => {
    const admin = t.env.control.createUser({ username: 'treasurer', isAdmin: true });
    const p = await peer(t.env.chatOrigin, admin);
    t.closers.push(async () => p.close());
    await clearNotices(page());
    const answer = await p.socket.timeout(10000).emitWithAck('admin-add-wallet-currency', { userId: me.user.id, currency: 'coins', amount: 5, note: 'prize' });
    assert.deepEqual(answer, { ok: true, qzBalance: 27 });
    await waitInPage(page(), () => document.getElementById('home-wallet-balance').textContent === '27 QZ');
    assert.deepEqual(await noticeTexts(), ['success: 🪙 +5 QZ Coins credited to your account!']);
    const taken = await p.socket.timeout(10000).emitWithAck('admin-add-wallet-currency', { userId: me.user.id, currency: 'coins', amount: -10 });
    assert.equal(taken.qzBalance, 17, 'coins first, then whole coins of the cash');
    await waitInPage(page(), () => document.getElementById('home-wallet-balance').textContent === '17 QZ');
    assert.deepEqual(t.env.control.walletOf(me.user.id).history.map((r) => [r.type, r.amount, r.description]),
      [['admin_debit', -1000, 'Admin debit'], ['admin_credit', 500, 'prize']]);
  });
});

describe('a balance too small', () => {
  test('the notice with the need, then the cash-in view 600 ms later', async () => {
    const cases = [
      [{ cost: 2550 }, 'Insufficient balance (need 25 QZ). Top up first!'], [{ costQZ: 1250, cost: 1 }, 'Insufficient balance (need 1,250 QZ). Top up first!'],
      [{}, 'Insufficient balance. Top up first!'],
    ];
    for (const [payload, text] of cases) {
      await clearNotices(page());
      t.env.control.emitToUser(me.user.id, 'wallet-insufficient', payload);
      await waitInPage(page(), (m) => (window.__notices || []).some((n) => n.message === m), text);
      assert.deepEqual(await noticeTexts(), [`error: ${text}`]);
      assert.equal(await page().evaluate(() => !!document.getElementById('wallet-cashin-modal')), false);
      await page().clock.runFor(599);
      assert.equal(await page().evaluate(() => !!document.getElementById('wallet-cashin-modal')), false);
      await page().clock.runFor(1);
      await waitInPage(page(), () => !!document.getElementById('wallet-cashin-modal'));
      await clockUntil(page(), () => page().evaluate(() => document.querySelectorAll('#wm-packages .wallet-preset-chip').length === 4), 'packages');
      assert.equal(await page().textContent('#wm-balance'), '17 QZ');
      // In the main window the view is an overlay that closes alone.
      await page().click('#wm-close');
      assert.equal(await page().evaluate(() => !!document.getElementById('wallet-cashin-modal')), false);
      assert.equal(lobby.host.destroyed.includes('main'), false);
    }
  });
});

describe('the receipt', () => {
  test('line, rows, a missing expiry, the copy button; a new receipt replaces the old', async () => {
    await lobby.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: t.env.webOrigin });
    const read = () => page().evaluate(() => ({
      sub: document.querySelector('#wallet-receipt-modal .wallet-receipt-sub').textContent,
      rows: [...document.querySelectorAll('#wallet-receipt-modal .wallet-receipt-row')].map((r) => r.textContent),
      count: document.querySelectorAll('#wallet-receipt-modal').length,
    }));
    t.env.control.emitToUser(me.user.id, 'wallet-purchase-success', { tier: 'gold', subType: 'crown', months: 12, cost: 50099, balance: 1999, coins: 3, expiresAt: '2027-01-02T12:00:00Z', ref: 'RC-<9>' });
    await waitInPage(page(), () => !!document.getElementById('wallet-receipt-modal'));
    assert.deepEqual(await read(), { sub: 'Gold Crown · 1 Year', rows: ['Amount Paid500 QZ', 'Active UntilJan 2, 2027', 'New Balance19 QZ', 'Reference #RC-<9>⧉'], count: 1 });
    assert.equal(await chipText(page()), '22 QZ');
    await page().click('#wr-copy');
    await waitInPage(page(), () => document.getElementById('wr-copy').textContent === '✓');
    assert.equal(await page().evaluate(() => navigator.clipboard.readText()), 'RC-<9>');
    await page().clock.runFor(1500);
    await waitInPage(page(), () => document.getElementById('wr-copy').textContent === '⧉');
    t.env.control.emitToUser(me.user.id, 'wallet-purchase-success', { tier: 'neon', subType: 'id', months: 3, cost: 100, balance: 0, coins: 0 });
    await waitInPage(page(), () => document.querySelector('#wallet-receipt-modal .wallet-receipt-sub').textContent === 'Neon Special ID · One-time purchase');
    assert.deepEqual((await read()).rows, ['Amount Paid1 QZ', 'New Balance0 QZ', 'Reference #—⧉']);
    assert.equal((await read()).count, 1);
    await page().click('#wr-ok');
    assert.equal(await page().evaluate(() => !!document.getElementById('wallet-receipt-modal')), false);
  });
});

describe('the history', () => {
  test('rows as the server sends them, the empty list, a held answer, offline', async () => {
    // The file's window: its cash-in view, as a balance too small opens it.
    const p = page();
    const other = me;
    t.env.control.emitToUser(me.user.id, 'wallet-insufficient', {});
    await clockUntil(p, () => p.evaluate(() => !!document.getElementById('wallet-cashin-modal')), 'the cash-in view');
    const list = () => p.evaluate(() => [...document.querySelectorAll('#wallet-history-list > *')].map((r) => (r.classList.contains('wallet-history-row') ? {
      icon: r.querySelector('.wallet-history-icon').textContent, desc: r.querySelector('.wallet-history-desc').textContent,
      meta: r.querySelector('.wallet-history-meta').textContent, amount: r.querySelector('.wallet-history-amount').textContent,
      colour: getComputedStyle(r.querySelector('.wallet-history-amount')).color, after: r.querySelector('.wallet-history-after').textContent,
    } : r.textContent)));

    t.env.control.holdWalletHistory(true);
    await p.click('.wallet-tab[data-wtab="history"]');
    await t.env.control.log.waitFor((e) => e.userId === other.user.id && e.event === 'get-wallet-history');
    assert.deepEqual(await list(), ['Loading…']);
    assert.equal(await p.evaluate(() => document.getElementById('wtp-history').classList.contains('active') && !document.getElementById('wtp-deposit').classList.contains('active')), true);
    t.env.control.holdWalletHistory(false);
    await waitInPage(p, () => document.querySelectorAll('#wallet-history-list .wallet-history-row').length === 2);
    assert.deepEqual((await list()).map((r) => [r.icon, r.desc, r.amount]), [['↩️', 'Admin debit', '-10 QZ'], ['🎁', 'prize', '+5 QZ']]);
    t.env.control.emitToUser(other.user.id, 'wallet-history', []);
    await waitInPage(p, () => document.getElementById('wallet-history-list').textContent === 'No transactions yet.');

    t.env.control.emitToUser(other.user.id, 'wallet-history', [
      { type: 'deposit_paypal', amount: 150, balance_after: 250099, description: '<b>Top up</b>', ref: 'BRM-1', created_at: '2026-03-04T05:06:00Z' },
      { type: 'purchase', amount: 0, balance_after: 0, created_at: '2026-03-05T17:30:00Z' },
      { type: 'coin_gift_color', amount: -1999, balance_after: 1 },
      { type: 'mystery', amount: '5000', balance_after: 'x' },
      'junk',
    ]);
    await waitInPage(p, () => document.querySelectorAll('#wallet-history-list .wallet-history-row').length === 4);
    assert.deepEqual(await list(), [
      { icon: '🅿️', desc: '<b>Top up</b>', meta: 'BRM-1 · Mar 4, 12:06 AM', amount: '+1 QZ', colour: 'rgb(34, 197, 94)', after: '2,500 QZ' },
      { icon: '🛒', desc: 'purchase', meta: 'Mar 5, 12:30 PM', amount: '-0 QZ', colour: 'rgb(248, 113, 113)', after: '0 QZ' },
      { icon: '🎨', desc: 'coin_gift_color', meta: '', amount: '-19 QZ', colour: 'rgb(248, 113, 113)', after: '0 QZ' },
      { icon: '🪙', desc: 'mystery', meta: '', amount: '+50 QZ', colour: 'rgb(34, 197, 94)', after: '0 QZ' },
    ]);
    t.env.control.emitToUser(other.user.id, 'wallet-history', { not: 'a list' });
    await waitInPage(p, () => document.getElementById('wallet-history-list').textContent === 'No transactions yet.');

    // Offline: nothing is asked for.
    await p.click('.wallet-tab[data-wtab="deposit"]');
    await p.evaluate(() => window.bramlyneCore.getSocket().disconnect());
    const mark = t.env.control.log.lastSeq();
    await p.click('.wallet-tab[data-wtab="history"]');
    assert.deepEqual(await list(), ['Not connected.']);
    assert.equal(t.env.control.log.since(mark).some((e) => e.event === 'get-wallet-history'), false);
  });
});
