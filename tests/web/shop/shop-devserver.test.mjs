// The dev server's plans and purchases over raw sockets: the seven plan events, paid plans at
// the shop's prices (durations, fixed ID prices), shortages, forged purchases refused (rights,
// tiers not offered, months, a second plan), answers held and released charged once, the
// badge on display.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

const EVENTS = ['my-subscription', 'my-room-subscription', 'my-crown-subscription', 'my-room-crown-subscription', 'my-badge-subscriptions', 'my-id-subscriptions', 'my-highlight-subscription'];
const member = (cents = 100000) => srv.control.createUser({ extra: { walletCentavos: cents, qzBalance: 0 } });
const cash = (who) => srv.control.walletOf(who.user.id);

describe('plans', () => {
  test('"get-my-subscription" answers the seven events; plans set with expiry reach every socket', async () => {
    const who = member();
    const [a, b] = await Promise.all([socketFor(who), socketFor(who)]);
    a.emit('get-my-subscription');
    await settle(a, b);
    assert.deepEqual(EVENTS.map((e) => got(a, e)), [[null], [null], [null], [null], [[]], [[]], [null]]);
    assert.deepEqual(EVENTS.map((e) => got(b, e).length), [0, 0, 0, 0, 0, 0, 0], 'an answer goes to the asking socket');
    srv.control.setPlans(who.user.id, { user: { tier: 'plus', expires_at: '2099-01-01T00:00:00.000Z' }, badge: [{ tier: 'star' }] });
    await settle(a, b);
    for (const s of [a, b]) {
      assert.deepEqual(got(s, 'my-subscription').at(-1), { tier: 'plus', color: '#ab47bc', expires_at: '2099-01-01T00:00:00.000Z' });
      assert.deepEqual(got(s, 'my-badge-subscriptions').at(-1), [{ tier: 'star' }]);
    }
  });
});

describe('purchases', () => {
  test('the shop\'s price for each kind and duration, the receipt, the new state and a history row', async () => {
    const who = member(1000000);
    const code = `shoproom${Date.now() % 100000}`;
    srv.control.addRoom({ code, name: 'Shop room', creator: who.user.id });
    const s = await socketFor(who);
    const rows = [
      [{ tier: 'basic', subType: 'user', months: 3 }, 135], // 50 × 2.7
      [{ tier: 'cozy', subType: 'room', months: 9, roomCode: code }, 720],
      [{ tier: 'id7777', subType: 'id', months: 12 }, 1000], // one-time, whatever the months
      [{ tier: 'star', subType: 'badge', months: 1 }, 30],
      [{ tier: 'star', subType: 'badge', months: 1 }, 30], // extended
      [{ tier: 'sun', subType: 'highlight', months: 1 }, 80],
      [{ tier: 'rose', subType: 'highlight', months: 1 }, 120], // switched
    ];
    let left = 1000000;
    for (const [payload, price] of rows) {
      s.emit('wallet-buy-subscription', payload);
      await settle(s);
      left -= price * 100;
      const receipt = got(s, 'wallet-purchase-success').at(-1);
      assert.deepEqual([receipt.tier, receipt.subType, receipt.cost, receipt.balance], [payload.tier, payload.subType, price * 100, left], JSON.stringify(payload));
      assert.equal(cash(who).balance, left);
    }
    const plans = srv.control.plansOf(who.user.id);
    assert.equal(plans.user.tier, 'basic');
    assert.equal(plans.badge.length, 1);
    const days = (Date.parse(plans.badge[0].expires_at) - Date.now()) / 86400000;
    assert.ok(days > 59 && days <= 60, 'the badge extended by a second month');
    assert.equal(plans.highlight.tier, 'rose');
    assert.equal(plans.id[0].expires_at, undefined);
    assert.deepEqual(got(s, 'room:sub_updated').at(-1), { channelCode: code, owner_sub_tier: 'cozy', owner_sub_color: '#26a69a' });
    assert.deepEqual(got(s, 'user-highlight-updated').at(-1), { userId: who.user.id, tier: 'rose' });
    assert.equal(cash(who).history.filter((r) => r.type === 'purchase').length, rows.length);
  });

  test('shortages and forged purchases change nothing', async () => {
    const who = member(13400); // 134 QZ
    const stranger = srv.control.createUser();
    const code = `other${Date.now() % 100000}`;
    srv.control.addRoom({ code, name: 'Not mine', creator: stranger.user.id });
    const senior = `senior${Date.now() % 100000}`;
    srv.control.addRoom({ code: senior, name: 'Helped', creator: stranger.user.id, seniorEnforcers: [who.user.id] });
    const s = await socketFor(who);
    const refused = [
      { tier: 'basic', subType: 'user', months: 2 },
      { tier: 'tin', subType: 'crown', months: 1 },
      { tier: 'nope', subType: 'user', months: 1 },
      { tier: 'basic', subType: 'wallet', months: 1 },
      { tier: 'cozy', subType: 'room', months: 1, roomCode: code },
      { tier: 'bronze', subType: 'room_crown', months: 1 },
      'junk',
    ];
    for (const p of refused) s.emit('wallet-buy-subscription', p);
    s.emit('wallet-buy-subscription', { tier: 'basic', subType: 'user', months: 3 }); // 135 > 134
    await settle(s);
    assert.equal(got(s, 'error-msg').length, refused.length);
    assert.deepEqual(got(s, 'wallet-insufficient'), [{ costQZ: 135, cost: 13500 }]);
    assert.equal(cash(who).balance, 13400);
    // A senior enforcer may; then a second room colour is refused.
    s.emit('wallet-buy-subscription', { tier: 'cozy', subType: 'room', months: 1, roomCode: senior });
    s.emit('wallet-buy-subscription', { tier: 'grand', subType: 'room', months: 1, roomCode: senior });
    await settle(s);
    assert.equal(got(s, 'wallet-purchase-success').length, 1);
    assert.equal(got(s, 'error-msg').length, refused.length + 1);
    assert.equal(cash(who).balance, 3400);
  });

  test('a held answer: nothing charged until released, then once; a delayed one; a refused one', async () => {
    const who = member();
    const s = await socketFor(who);
    srv.control.setShopAnswer('wallet-buy-subscription', who.user.id, 'hold');
    s.emit('wallet-buy-subscription', { tier: 'basic', subType: 'user', months: 1 });
    await settle(s);
    assert.deepEqual([got(s, 'wallet-purchase-success').length, cash(who).balance], [0, 100000]);
    srv.control.setShopAnswer('wallet-buy-subscription', who.user.id, null);
    assert.equal(srv.control.releaseShopAnswers('wallet-buy-subscription', who.user.id), 1);
    assert.equal(srv.control.releaseShopAnswers('wallet-buy-subscription', who.user.id), 0);
    await settle(s);
    assert.deepEqual([got(s, 'wallet-purchase-success').length, cash(who).balance], [1, 95000]);
    assert.deepEqual(srv.control.shopRequests('wallet-buy-subscription', who.user.id).map((r) => r.charged), [true]);
    srv.control.setShopAnswer('wallet-buy-subscription', null, 'refuse');
    s.emit('wallet-buy-subscription', { tier: 'gold', subType: 'crown', months: 1 });
    await settle(s);
    srv.control.setShopAnswer('wallet-buy-subscription', null, null);
    assert.deepEqual([got(s, 'error-msg').length, cash(who).balance], [1, 95000]);
  });

  test('the badge on display: an owned live badge or the mythic tier\'s own, at most one', async () => {
    const who = member();
    const s = await socketFor(who);
    srv.control.setPlans(who.user.id, { user: { tier: 'mythic' }, badge: [{ tier: 'star' }, { tier: 'old', expires_at: '2000-01-01T00:00:00Z' }] });
    const rows = [[['star', 'mythic'], ['star']], [['old'], []], [['mythic'], ['mythic']], [['medal'], []], [[], []]];
    for (const [badges, want] of rows) {
      s.emit('set-badge-display', { badges });
      await settle(s);
      assert.deepEqual(got(s, 'badge-display-updated').at(-1), { badges: want }, JSON.stringify(badges));
    }
  });
});
