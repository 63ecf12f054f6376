// The gift window drawn in the page (as without the host's windows) on the paused clock: each
// kind's opener and a retarget of the one window, "Owned" locks, totals and the short hint, the
// opener's `bal` shown only by the pop-out, closing, the payload and the window closing at once,
// no second send while the balance redraws it, and nothing sent while not connected.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from '../harness/env.mjs';
import { useLobbyEnv } from '../social/support.mjs';
import { clockUntil, giftView, signedIn, spendable, uniq, waitGiftWindow } from './support.mjs';

const t = useLobbyEnv();
const sent = (userId, event) => t.env.control.log.since(0).filter((e) => e.kind === 'event' && e.userId === userId && e.event === event).map((e) => e.payload);
const openInPage = (page, target) => page.evaluate((tg) => window.bramlyneCore.seams.call('openGiftInPage', tg), target);
const overlays = (page) => page.evaluate(() => document.querySelectorAll('#gift-window-overlay').length);

async function giver(coins) {
  const who = t.env.control.createUser({ username: uniq('giver'), extra: { qzBalance: coins } });
  const lobby = await signedIn(t, who);
  await clockUntil(lobby.page, async () => (await spendable(lobby.page)) === coins, 'the balance');
  return { who, id: who.user.id, lobby, page: lobby.page };
}

test('in the page: each opener, one window retargeted, locks, totals, the short hint; bal not shown; the ways to close', async () => {
  const { page } = await giver(100);
  const rows = [
    [{ kind: 'color', uid: '7', name: 'Rae', tier: 'plus', code: '' },
      ['Gift a Color', 'to Rae', 'Current · Plus Balance · 🪙 100 QZ', [['basic', true, 'Owned'], ['plus', true, 'Owned'], ['elite', false, '']], 'Pick a tier to see the price', 'Gift Color']],
    [{ kind: 'badge', uid: '7', name: '<b>Sam</b>', code: 'r1', bal: 9999 },
      ['Gift a Badge', 'to <b>Sam</b>', 'Balance · 🪙 100 QZ', [['star', false, ''], ['medal', false, '']], 'Pick a badge to see the price', 'Gift Badge']],
    [{ kind: 'crown', uid: '7', name: '' },
      ['Gift a Crown', 'to this user', 'Balance · 🪙 100 QZ', [['bronze', false, ''], ['silver', false, ''], ['gold', false, '']], 'Pick a tier to see the price', 'Gift Crown']],
    [{ kind: 'highlight', uid: '7', name: 'Ty' },
      ['Gift a Highlight', 'to Ty', 'Balance · 🪙 100 QZ', [['sun', false, ''], ['rose', false, '']], 'Pick a tier to see the price', 'Gift Highlight']],
    [{ kind: 'bogus', uid: '7', name: 'Vi', tier: 'nope' },
      ['Gift a Color', 'to Vi', 'Current · none Balance · 🪙 100 QZ', [['basic', false, ''], ['plus', false, ''], ['elite', false, '']], 'Pick a tier to see the price', 'Gift Color']],
  ];
  for (const [target, [title, sub, meta, tiers, hint, button]] of rows) {
    await openInPage(page, target);
    const v = await giftView(page);
    assert.deepEqual([v.title, v.sub, v.meta, v.tiers, v.total, v.hint, v.go], [title, sub, meta, tiers, '— QZ', hint, [button, true]], target.kind);
    assert.equal(await overlays(page), 1, 'one window, retargeted');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.gift-window-bar-sub b').length), 1, 'the name escaped');
  }

  // A colour gift to a member without one: totals, the short hint and the accent.
  const choices = [
    ['basic', null, '50 QZ', 'Basic color · 1 Month', false, '#4fc3f7'],
    [null, '3', '150 QZ', 'Need 50 more QZ — top up first', true, '#4fc3f7'],
    [null, 'w2', '24 QZ', 'Basic color · 2 Weeks', false, '#4fc3f7'],
    ['elite', null, '187 QZ', 'Need 87 more QZ — top up first', true, '#ffb300'],
    [null, '12', '4,800 QZ', 'Need 4,700 more QZ — top up first', true, '#ffb300'],
    [null, 'w1', '94 QZ', 'Elite color · 1 Week', false, '#ffb300'],
  ];
  for (const [tier, dur, total, hint, short, accent] of choices) {
    if (tier) await page.click(`.gift-tier[data-tier="${tier}"]`);
    if (dur) await page.click(`.gift-dur[data-dur="${dur}"]`);
    const v = await giftView(page);
    const shown = await page.evaluate(() => document.getElementById('gift-window').style.getPropertyValue('--gw-accent'));
    assert.deepEqual([v.total, v.hint, v.short, v.go[1], shown], [total, hint, short, short, accent], `${tier} ${dur}`);
  }

  // Cancel, the close button and the backdrop each close it.
  for (const close of [() => page.click('[data-act="cancel"]'), () => page.click('.gift-window-close'), () => page.mouse.click(3, 3)]) {
    await openInPage(page, { kind: 'badge', uid: '7', name: 'Sam' });
    await waitGiftWindow(page);
    await close();
    assert.equal(await overlays(page), 0);
  }
});

test('in the page: the payload, the window gone at once, no second send through the balance redraw; not connected sends nothing', async () => {
  const g = await giver(100);
  const rae = t.env.control.createUser({ username: uniq('rae') });
  const code = uniq('giftroom');
  t.env.control.addRoom({ code, name: 'Gift room', creator: g.id, members: [rae.user.id] });
  const target = { kind: 'badge', uid: String(rae.user.id), name: 'Rae', tier: '', code };
  const page = g.page;
  await openInPage(page, target);
  await page.click('.gift-tier[data-tier="star"]');
  await page.click('.gift-dur[data-dur="w2"]');
  assert.deepEqual((await giftView(page)).total, '14 QZ');
  await page.click('[data-act="go"]');
  assert.equal(await overlays(page), 0, 'closed at once');
  await until(() => sent(g.id, 'gift-user-badge').length === 1, { what: 'the gift sent' });
  assert.deepEqual(sent(g.id, 'gift-user-badge'), [{ targetUserId: String(rae.user.id), tier: 'star', duration: 'w2', channelCode: code }]);

  // Opened again at once: the gift still waits, through the redraw the new balance brings.
  await openInPage(page, target);
  await page.click('.gift-tier[data-tier="star"]');
  assert.deepEqual((await giftView(page)).go, ['Gifting…', true]);
  await until(async () => (await spendable(page)) === 86, { what: 'the new balance' });
  await page.clock.runFor(100);
  let v = await giftView(page);
  assert.deepEqual([v.meta, v.total, v.go], ['Balance · 🪙 86 QZ', '30 QZ', ['Gifting…', true]]);
  await page.click('[data-act="go"]', { force: true });
  await page.clock.runFor(1400);
  v = await giftView(page);
  assert.deepEqual([v.total, v.go], ['30 QZ', ['Gift Badge', false]], 'the button back once the wait is over');
  assert.equal(sent(g.id, 'gift-user-badge').length, 1, 'one gift');
  assert.deepEqual(t.env.control.shopRequests('gift-user-badge', g.id).map((r) => r.charged), [true]);
  assert.equal(t.env.control.walletOf(g.id).spendable, 86);

  // The connection lost: the hint says so and nothing goes out.
  await page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
  await page.click('.gift-dur[data-dur="w1"]');
  v = await giftView(page);
  assert.deepEqual([v.hint, v.short, v.go], ['Not connected to the server.', true, ['Gift Badge', true]]);
  await page.click('[data-act="go"]', { force: true });
  assert.equal(await overlays(page), 1, 'the window stays');
  assert.equal(sent(g.id, 'gift-user-badge').length, 1);
});

test('the pop-out shows the opener\'s bal while its own balance is 0, kept through retargets without one', async () => {
  const g = await giver(0);
  const rae = t.env.control.createUser({ username: uniq('rae') });
  await g.page.evaluate((id) => window.bramlyneCore.seams.call('openGiftColor', id, 'Rae', '', ''), rae.user.id);
  const gw = await g.lobby.host.waitForWindow('gift-self');
  await gw.loading;
  await waitGiftWindow(gw.page);
  assert.equal((await giftView(gw.page)).meta, 'Current · none Balance · 🪙 0 QZ');
  const uid = String(rae.user.id);
  for (const [payload, meta] of [
    [{ kind: 'crown', uid, name: 'Rae', bal: 70 }, 'Balance · 🪙 70 QZ'],
    [{ kind: 'badge', uid, name: 'Rae' }, 'Balance · 🪙 70 QZ'],
    [{ kind: 'badge', uid, name: 'Rae', bal: 'lots' }, 'Balance · 🪙 70 QZ'],
    [{ kind: 'color', uid, name: 'Rae', tier: 'basic', bal: 40 }, 'Current · Basic Balance · 🪙 40 QZ'],
  ]) {
    await g.page.evaluate((p) => window.bramlyneCore.hostBridge.emit('bramlyne-gift-retarget', p), payload);
    await clockUntil(gw.page, async () => (await giftView(gw.page))?.meta === meta, `${JSON.stringify(payload)}: ${meta}`);
  }
  // What the opener knew is enough to choose; the server still has the last word.
  await gw.page.click('.gift-tier[data-tier="plus"]');
  await gw.page.click('.gift-dur[data-dur="w1"]');
  assert.deepEqual((await giftView(gw.page)).go, ['Gift Color', false]);
});
