// Purchases from the services pop-out against the dev server, on the paused clock: the
// confirmation and its ways out, one request, the receipt, the main window's requests and the
// pop-out closing; a shortage; an answer held past the 6 s wait: no second purchase while the
// outcome is unknown (through redraws and a retarget), the buttons back after fresh state, the
// late receipt still shown, and the member charged once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mark, useLobbyEnv, waitInPage } from '../rooms/support.mjs';
import { clockUntil, confirmShown, mainWindow, member, openShopFrom, sentBy, settled } from './support.mjs';

const t = useLobbyEnv();
const BUY = ['wallet-buy-subscription'];
const payButtons = (page) => page.evaluate(() => [...document.querySelectorAll('.svc-type-panel:not([hidden]) .svc-tier-btn-pay')]
  .map((b) => `${b.dataset.tier}: ${b.textContent}${b.disabled ? ' [off]' : ''}`));

async function shop(cents = 100000) {
  const m = member(t.env, { cents });
  const lobby = await mainWindow(t, m.who);
  const win = await openShopFrom(lobby, m.code);
  return { m, lobby, win, page: win.page };
}

test('the confirmation: Cancel, Escape and the backdrop send nothing; Yes sends one purchase, shows the receipt and closes the pop-out after it', async () => {
  const { m, lobby, win, page } = await shop();
  await page.click('.svc-duration-pill[data-months="3"]');
  const since = mark(t.env);
  const ways = [['Cancel', () => page.click('.svc-confirm-cancel')], ['Escape', () => page.keyboard.press('Escape')], ['the backdrop', () => page.mouse.click(40, 300)]];
  for (const [way, leave] of ways) {
    await page.click('.svc-tier-btn-pay[data-tier="basic"]');
    assert.deepEqual(await confirmShown(page), ['Get Basic?', 'You\'re about to spend 135 QZ for 3 months. This will be deducted from your wallet immediately.', ['Cancel', 'Yes, Get']]);
    await leave();
    await waitInPage(page, () => !document.getElementById('svc-confirm-modal'), undefined, { what: `the confirmation gone by ${way}` });
  }
  await settled(page);
  assert.deepEqual(await sentBy(t.env, page, since, BUY), []);
  assert.equal(await page.evaluate(() => !!document.getElementById('room-services-modal')), true, 'the shop stays');
  const mainSince = mark(t.env);
  await page.click('.svc-tier-btn-pay[data-tier="basic"]');
  await page.click('.svc-confirm-yes');
  await clockUntil(page, () => page.evaluate(() => !!document.getElementById('wallet-receipt-modal')), 'the receipt');
  assert.deepEqual(await sentBy(t.env, page, since, BUY), [['wallet-buy-subscription', { tier: 'basic', subType: 'user', months: 3, roomCode: m.code }]]);
  assert.equal(await page.evaluate(() => document.querySelector('.wallet-receipt-sub').textContent), 'Basic Profile Color · 3 Months');
  assert.equal(await page.evaluate(() => !!document.getElementById('room-services-modal')), false, 'the shop gives way to the receipt');
  await clockUntil(lobby.page, async () => (await sentBy(t.env, lobby.page, mainSince, ['get-my-subscription', 'get-wallet-balance'])).length === 2, 'the main window asks again');
  await clockUntil(lobby.page, () => lobby.page.evaluate(() => window.bramlyneCore.seams.call('mySubscription')?.tier === 'basic'), 'the main window\'s plan');
  await page.click('#wr-ok');
  await clockUntil(lobby.page, async () => win.closed, 'the pop-out closed');
  assert.equal(t.env.control.walletOf(m.id).balance, 100000 - 13500);
});

test('a shortage answered: the notice, nothing charged, the buttons back', async () => {
  const { m, page } = await shop();
  // The server's wallet is poorer than the shop knew.
  t.env.control.setMemberFields(m.id, { walletCentavos: 100 });
  await page.click('.svc-tier-btn-pay[data-tier="plus"]');
  await page.click('.svc-confirm-yes');
  await clockUntil(page, async () => (await payButtons(page)).every((b) => !b.endsWith('[off]')), 'the buttons back');
  await clockUntil(page, () => page.evaluate(() => !!document.getElementById('wallet-cashin-modal')), 'the cash-in view');
  assert.equal(t.env.control.walletOf(m.id).balance, 100);
  assert.equal(await page.evaluate(() => !!document.getElementById('room-services-modal')), true, 'the shop stays under the cash-in view');
});

test('an answer held past 6 s: unknown, not failed; one purchase only; fresh state frees the buttons; the late receipt counts once', async () => {
  const { m, lobby, win, page } = await shop();
  t.env.control.setShopAnswer('wallet-buy-subscription', m.id, 'hold');
  t.closers.push(() => t.env.control.setShopAnswer('wallet-buy-subscription', m.id, null));
  const since = mark(t.env);
  await page.click('.svc-tier-btn-pay[data-tier="elite"]');
  await page.click('.svc-confirm-yes');
  await settled(page);
  const waiting = ['basic: 50 QZ [off]', 'plus: 150 QZ [off]', 'elite: Processing… [off]'];
  assert.deepEqual(await payButtons(page), waiting);
  // A redraw and a retarget from the room keep them disabled.
  t.env.control.emitToUser(m.id, 'my-crown-subscription', null);
  await settled(page);
  await lobby.page.click(`#room-float-modal-${m.code} [data-action="open-services"]`);
  await clockUntil(page, async () => (await payButtons(page)).join() === waiting.join(), 'still waiting after the retarget');
  await page.clock.runFor(5000);
  assert.deepEqual(await sentBy(t.env, page, since, ['get-my-subscription', 'get-wallet-balance']), []);
  await page.clock.runFor(1000);
  await clockUntil(page, async () => (await sentBy(t.env, page, since, ['get-my-subscription', 'get-wallet-balance'])).length === 2, 'fresh state asked for');
  await clockUntil(page, async () => (await payButtons(page)).every((b) => !b.endsWith('[off]')), 'the buttons back');
  assert.deepEqual(await sentBy(t.env, page, since, BUY).then((l) => l.length), 1, 'nothing sent again');
  assert.equal(t.env.control.releaseShopAnswers('wallet-buy-subscription', m.id), 1);
  await clockUntil(page, () => page.evaluate(() => !!document.getElementById('wallet-receipt-modal')), 'the late receipt');
  assert.equal(await page.evaluate(() => document.querySelector('.wallet-receipt-sub').textContent), 'Elite Profile Color · 1 Month');
  assert.deepEqual(t.env.control.shopRequests('wallet-buy-subscription', m.id).map((r) => r.charged), [true]);
  assert.equal(t.env.control.walletOf(m.id).balance, 100000 - 40000);
  await page.click('#wr-ok');
  await clockUntil(lobby.page, async () => win.closed, 'the pop-out closed');
});
