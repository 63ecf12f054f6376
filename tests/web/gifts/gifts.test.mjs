// Gifts between members in the gift pop-out on the paused clock: the openers and a retarget
// of the one window, "Owned" locks, totals and the short hint, the payload, one send while a
// balance redraw comes, the pop-out's wait and hiding, the server's shortage, precreation only
// when forced; the giver charged once and the colour applied.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from '../harness/env.mjs';
import { notices, waitNotice } from '../harness/notices.mjs';
import { useLobbyEnv } from '../social/support.mjs';
import { clockUntil, giftView, signedIn, spendable, uniq, waitGiftWindow } from './support.mjs';

const t = useLobbyEnv();
const sentGifts = (userId, event) => t.env.control.log.since(0).filter((e) => e.kind === 'event' && e.userId === userId && e.event === event).map((e) => e.payload);

describe('the gift window', () => {
  test('a colour gift: locks, totals, one send through a redraw, the wait, the hidden window reused', async () => {
    const giver = t.env.control.createUser({ username: uniq('giver'), extra: { qzBalance: 100 } });
    const rae = t.env.control.createUser({ username: uniq('rae'), extra: { subTier: 'basic' } });
    const lobby = await signedIn(t, giver);
    await clockUntil(lobby.page, async () => (await spendable(lobby.page)) === 100, 'the balance');
    await lobby.page.evaluate((id) => window.bramlyneCore.seams.call('openGiftColor', id, 'Rae', '', 'basic'), rae.user.id);
    const gw = await lobby.host.waitForWindow('gift-self');
    await gw.loading;
    await waitGiftWindow(gw.page);
    assert.deepEqual([gw.state.visible, gw.state.size, gw.state.minSize, gw.state.title], [true, { width: 460, height: 600 }, { width: 380, height: 460 }, 'Gift a Color']);
    let v = await giftView(gw.page);
    assert.deepEqual([v.title, v.sub, v.meta], ['Gift a Color', 'to Rae', 'Current · Basic Balance · 🪙 100 QZ']);
    assert.deepEqual(v.tiers, [['basic', true, 'Owned'], ['plus', false, ''], ['elite', false, '']]);
    assert.deepEqual([v.total, v.hint, v.go], ['— QZ', 'Pick a tier to see the price', ['Gift Color', true]]);
    const rows = [
      ['plus', null, '150 QZ', 'Need 50 more QZ — top up first', true],
      [null, 'w1', '35 QZ', 'Plus color · 1 Week', false],
      [null, 'w2', '70 QZ', 'Plus color · 2 Weeks', false],
      ['elite', null, '187 QZ', 'Need 87 more QZ — top up first', true],
      [null, 'w1', '94 QZ', 'Elite color · 1 Week', false],
      [null, '12', '4,800 QZ', 'Need 4,700 more QZ — top up first', true],
      ['basic', 'w1', '94 QZ', 'Elite color · 1 Week', false], // an owned tier is not chosen
    ];
    for (const [tier, dur, total, hint, short] of rows) {
      if (tier) await gw.page.click(`.gift-tier[data-tier="${tier}"]`, { force: true });
      if (dur) await gw.page.click(`.gift-dur[data-dur="${dur}"]`);
      v = await giftView(gw.page);
      assert.deepEqual([v.total, v.hint, v.short, v.go[1]], [total, hint, short, short], `${tier} ${dur}`);
    }
    await gw.page.click('.gift-tier[data-tier="plus"]');
    await gw.page.click('.gift-dur[data-dur="w1"]');
    await gw.page.click('[data-act="go"]');
    assert.deepEqual((await giftView(gw.page)).go, ['Gifting…', true]);
    await until(() => sentGifts(giver.user.id, 'gift-user-color').length === 1, { what: 'the gift sent' });
    assert.deepEqual(sentGifts(giver.user.id, 'gift-user-color'), [{ targetUserId: String(rae.user.id), tier: 'plus', duration: 'w1', channelCode: null }]);
    // The new balance redraws the window while the gift waits: still no second send.
    await clockUntil(gw.page, async () => (await giftView(gw.page))?.meta.includes('65 QZ'), 'the redraw with the new balance');
    assert.deepEqual((await giftView(gw.page)).go, ['Gifting…', true]);
    await gw.page.click('[data-act="go"]', { force: true });
    await clockUntil(gw.page, async () => !gw.state.visible, 'the pop-out hidden 1,400 ms after sending');
    assert.equal(await giftView(gw.page), null);
    assert.equal(sentGifts(giver.user.id, 'gift-user-color').length, 1);
    assert.deepEqual(t.env.control.shopRequests('gift-user-color', giver.user.id).map((r) => r.charged), [true]);
    assert.equal(t.env.control.walletOf(giver.user.id).spendable, 65);
    assert.equal(t.env.control.plansOf(rae.user.id).user.tier, 'plus', 'the colour applied');

    // The next gift retargets the same window, which shows again.
    const created = lobby.host.calls('plugin:webview|create_webview_window').length;
    // Not awaited in the page: the opener's raise waits on the paused clock.
    await lobby.page.evaluate((id) => { window.bramlyneCore.seams.call('openGiftBadge', id, 'Sam', 'r1'); }, rae.user.id);
    await clockUntil(gw.page, async () => gw.state.visible && (await giftView(gw.page))?.kind === 'badge', 'retargeted and shown');
    v = await giftView(gw.page);
    assert.deepEqual([v.title, v.sub, v.meta, v.tiers.map((x) => x[0])], ['Gift a Badge', 'to Sam', 'Balance · 🪙 65 QZ', ['star', 'medal']]);
    assert.equal(lobby.host.calls('plugin:webview|create_webview_window').length, created, 'no second window');
    await clockUntil(gw.page, async () => gw.state.title === 'Gift a Badge', 'retitled');
  });

  test('the server\'s shortage: the notice and the window\'s own hint, the button back', async () => {
    const giver = t.env.control.createUser({ username: uniq('short'), extra: { qzBalance: 60 } });
    const to = t.env.control.createUser({ username: uniq('to') });
    const lobby = await signedIn(t, giver);
    await clockUntil(lobby.page, async () => (await spendable(lobby.page)) === 60, 'the balance');
    await lobby.page.evaluate((id) => window.bramlyneCore.seams.call('openGiftCrown', id, 'To', ''), to.user.id);
    const gw = await lobby.host.waitForWindow('gift-self');
    await gw.loading;
    await waitGiftWindow(gw.page);
    // Spent elsewhere: this window still shows what the opener knew.
    t.env.control.setWallet(giver.user.id, { balance: 0, coins: 0 });
    await gw.page.click('.gift-tier[data-tier="bronze"]');
    await gw.page.click('.gift-dur[data-dur="w2"]');
    await gw.page.click('[data-act="go"]');
    await waitNotice(gw.page, 'Insufficient QZ — need 47, have 0.');
    const v = await giftView(gw.page);
    assert.deepEqual([v.hint, v.short, v.go], ['Not enough QZ — need 47 QZ', true, ['Gift Crown', false]]);
    await gw.page.clock.runFor(2000);
    assert.equal(gw.state.visible, true, 'the window stays');
    assert.deepEqual(t.env.control.shopRequests('gift-user-crown', giver.user.id).map((r) => r.charged), [false]);
  });

  test('made ahead only when forced, hidden and unfocused', async () => {
    const who = t.env.control.createUser({ username: uniq('pre') });
    const lobby = await signedIn(t, who);
    await lobby.page.evaluate(() => window.bramlyneCore.seams.call('precreateGiftWindow', false));
    await lobby.host.settle();
    assert.equal(lobby.host.window('gift-self') ?? null, null);
    await lobby.page.evaluate(() => window.bramlyneCore.seams.call('precreateGiftWindow', true));
    const gw = await lobby.host.waitForWindow('gift-self');
    await gw.loading;
    assert.deepEqual([gw.state.visible, gw.state.focused], [false, false]);
    assert.deepEqual(await notices(lobby.page), []);
  });
});
