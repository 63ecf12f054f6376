// The shop's rules without a browser: duration totals in whole coins, plans and their expiry,
// room rights, tabs, capacity texts, each card kind's button in its order, price groups, the
// settings panel's plan cards and badge options, room-gift targets, the confirmation's texts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  affords, badgeOptions, capacityText, cardButton, confirmTexts, crownPriority, durationTotal, emptyPlans, featureLines, giftRoomHint,
  giftRoomTargets, hasRoomRights, hexToRgbTriplet, isLive, needTooltip, payDisabled, planCards, priceGroups, readPlan, readSeniorIds,
  readSlotEvent, shopTabs, totalFor,
} from '../../../web/js/native/economy/shopStore.js';

const NOW = Date.parse('2026-06-01T00:00:00Z');
const FUTURE = '2026-07-01T00:00:00Z';
const PAST = '2026-05-01T00:00:00Z';
const QZ = (n) => BigInt(n) * 100n;

describe('prices', () => {
  test('round(b × k / 10), halves up, for each duration; IDs one-time', () => {
    const rows = [
      [100, 1, 100], [100, 3, 270], [100, 6, 500], [100, 9, 720], [100, 12, 900],
      [5, 3, 14], [15, 3, 41], [1, 3, 3], [1, 9, 7], [25, 9, 180], [0, 3, 0], [-4, 3, 0], [1.5, 3, 0], [100, 2, 100],
    ];
    for (const [b, m, want] of rows) assert.equal(durationTotal(b, m), want, `${b} × ${m}`);
    assert.equal(totalFor('id', { cost_qz: 1000 }, 12), 1000);
    assert.equal(totalFor('user', { cost_qz: '100' }, 3), 0, 'a price that is no integer is none');
  });

  test('affordable against W in centavos; the tooltip of a total too dear', () => {
    assert.equal(affords(27000n, 270), true);
    assert.equal(affords(26999n, 270), false);
    const btn = cardButton({ kind: 'user', entry: { id: 'a', cost_qz: 100 } }, { enabled: true, plans: emptyPlans(), now: NOW, cents: 25000n, months: 3 });
    assert.deepEqual(btn, { state: 'pay', action: 'Get', price: 270 });
    assert.equal(payDisabled(btn, 25000n), true);
    assert.equal(needTooltip(270, 25000n), 'Need 270 QZ (Balance: 250 QZ)');
  });
});

describe('plans', () => {
  test('server values read as plans or none; live means no expiry or a later one', () => {
    assert.deepEqual(readPlan({ tier: 'gold', color: '#ABCDEF', expires_at: FUTURE }), { tier: 'gold', color: '#ABCDEF', expires_at: FUTURE });
    for (const bad of [null, 'gold', [], {}, { tier: '' }, { tier: {} }]) assert.equal(readPlan(bad), null, JSON.stringify(bad));
    assert.deepEqual(readPlan({ tier: 'x', color: 'red;background:url(x)' }), { tier: 'x' });
    assert.deepEqual(readSlotEvent('my-badge-subscriptions', 'junk'), { slot: 'badge', value: [] });
    assert.deepEqual(readSlotEvent('my-badge-subscriptions', [{ tier: 'a' }, 5, null]), { slot: 'badge', value: [{ tier: 'a' }] });
    assert.equal(readSlotEvent('my-other', {}), null);
    const cases = [[{ tier: 'a' }, true], [{ tier: 'a', expires_at: FUTURE }, true], [{ tier: 'a', expires_at: PAST }, false], [{ tier: 'a', expires_at: 'soon' }, false], [null, false]];
    for (const [plan, want] of cases) assert.equal(isLive(plan, NOW), want, JSON.stringify(plan));
  });

  test('room rights: the owner or a senior enforcer the opener passed', () => {
    const room = { code: 'r', created_by: 7 };
    assert.deepEqual([hasRoomRights(7, room, []), hasRoomRights(8, room, [8]), hasRoomRights(8, room, ['8']), hasRoomRights(9, room, [8]), hasRoomRights(7, null, [7])],
      [true, true, true, false, false]);
    assert.deepEqual(readSeniorIds('3,x,4,-1'), [3, 4]);
    assert.deepEqual(readSeniorIds([5, '6', null]), [5, 6]);
    assert.deepEqual(readSeniorIds(undefined), []);
  });
});

describe('what the shop shows', () => {
  test('tabs by rights; highlight only with its tiers', () => {
    const hl = { highlight: [{ id: 'h', active: true }] };
    assert.deepEqual(shopTabs({ rights: true, catalog: hl }).map((t) => t.tab), ['user', 'room', 'crown', 'giftroom', 'badge', 'id', 'highlight', 'my']);
    assert.deepEqual(shopTabs({ rights: false, catalog: { highlight: [{ id: 'h', active: false }] } }).map((t) => t.tab), ['user', 'crown', 'giftroom', 'badge', 'id', 'my']);
    assert.deepEqual(shopTabs({ rights: false, catalog: hl }).map((t) => t.label), ['👤 User', '👑 Crown', '🎁 Gift Room', '🏅 Badge', '🪪 ID', '✨ Highlight', '⚙️ Settings']);
  });

  test('capacity chips and the first feature line', () => {
    const rows = [
      ['user', { roomOwnerLimit: 1 }, '🏠 1', '🏠 Join or own up to 1 room at once'],
      ['user', {}, '🏠 1', '🏠 Join or own up to 1 room at once'],
      ['user', { roomOwnerLimit: 3 }, '🏠 3', '🏠 Join or own up to 3 rooms at once'],
      ['user', { roomOwnerLimit: 999999 }, '🏠 Unlimited', '🏠 Join or own unlimited rooms'],
      ['user', { roomOwnerLimit: 'lots' }, '🏠 1', '🏠 Join or own up to 1 room at once'],
      ['room', { maxUsers: 2500 }, '👥 2,500', undefined],
      ['room', {}, '👥 Unlimited', undefined],
    ];
    for (const [kind, entry, chip, line] of rows) {
      assert.equal(capacityText(kind, entry), chip, JSON.stringify(entry));
      assert.equal(featureLines(kind, { ...entry, features: ['<b>x</b>', {}] })[0], line ?? '<b>x</b>', JSON.stringify(entry));
    }
  });

  test('each card kind\'s button, in the card\'s order', () => {
    const entry = (id, cost = 100) => ({ id, cost_qz: cost, active: true });
    const live = { tier: 'gold', expires_at: FUTURE };
    const other = { tier: 'silver' };
    const expired = { tier: 'gold', expires_at: PAST };
    const ctx = (over = {}) => ({ enabled: true, plans: emptyPlans(), now: NOW, cents: QZ(1000), months: 1, rights: true, ...over });
    const rows = [
      // kind, plans, ctx, card, state (action)
      ['user', {}, { enabled: false }, {}, 'unavailable'],
      ['user', { user: live }, {}, {}, 'active'],
      ['user', { user: expired }, {}, {}, 'pay Get'],
      ['user', { user: other }, {}, {}, 'subscribed'],
      ['user', {}, { cents: QZ(99) }, {}, 'need'],
      ['room', { room: other }, { cents: 0n }, {}, 'subscribed'],
      ['room_crown', { room_crown: live }, { rights: false }, {}, 'active'],
      ['room_crown', { room_crown: other }, { rights: false }, {}, 'subscribed'],
      ['room_crown', {}, { rights: false, cents: 0n }, {}, 'own-room'],
      ['room_crown', {}, {}, {}, 'pay Get'],
      ['crown', {}, { rights: false }, {}, 'pay Get'],
      ['badge', { badge: [live] }, { cents: 0n }, {}, 'pay Extend'],
      ['badge', { badge: [expired] }, {}, {}, 'pay Collect'],
      ['badge', {}, { cents: 0n }, {}, 'need'],
      ['id', { id: [live] }, {}, {}, 'pay Buy'],
      ['id', {}, { enabled: false }, {}, 'unavailable'],
      ['highlight', { highlight: live }, {}, {}, 'active'],
      ['highlight', { highlight: other }, {}, {}, 'pay Switch'],
      ['highlight', {}, {}, {}, 'pay Get'],
      ['highlight', { highlight: other }, { cents: 0n }, {}, 'need'],
      ['room', { room: live }, {}, { gift: true }, 'pay Gift'],
      ['room_crown', {}, { rights: false, cents: 0n }, { gift: true }, 'need'],
      ['room_crown', {}, { enabled: false }, { gift: true }, 'unavailable'],
    ];
    rows.forEach(([kind, plans, over, card, want], i) => {
      const b = cardButton({ kind, entry: entry('gold'), ...card }, ctx({ plans: { ...emptyPlans(), ...plans }, ...over }));
      assert.equal(`${b.state}${b.action ? ` ${b.action}` : ''}`, want, `row ${i}: ${kind}`);
    });
    // A tier without a price costs 0 and is always affordable.
    assert.deepEqual(cardButton({ kind: 'user', entry: { id: 'free' } }, ctx({ cents: 0n })), { state: 'pay', action: 'Get', price: 0 });
  });

  test('badges and IDs by price, equal prices in catalogue order; crown priority and colours', () => {
    const list = [{ id: 'a', active: true, cost_qz: 60 }, { id: 'b', active: true }, { id: 'c', active: true, cost_qz: 30 }, { id: 'd', active: false, cost_qz: 1 },
      { id: 'e', active: true, cost_qz: 60 }, 'junk'];
    assert.deepEqual(priceGroups(list).map((g) => [g.price, g.items.map((x) => x.id)]), [[0, ['b']], [30, ['c']], [60, ['a', 'e']]]);
    assert.deepEqual([0, 1, 2].map((i) => crownPriority([1, 2, 3], i)), [3, 2, 1]);
    assert.deepEqual([hexToRgbTriplet('#ff8000'), hexToRgbTriplet(undefined), hexToRgbTriplet('#zz0000')], ['255,128,0', '136,136,136', '136,136,136']);
  });
});

describe('settings panel', () => {
  const catalog = { user: [{ id: 'mythic', name: 'Mythic', color: '#123456', badge: '🐉' }], badge: [{ id: 'star', name: 'Star', badge: '⭐' }], highlight: [{ id: 'h', color: '#f5b301' }] };

  test('plan cards: rights and highlight tiers decide which; expired plans are none', () => {
    const plans = { ...emptyPlans(), user: { tier: 'mythic', expires_at: FUTURE }, crown: { tier: 'gold', expires_at: PAST }, highlight: { tier: 'zzz' } };
    const cards = planCards({ plans, catalog, now: NOW, rights: true });
    assert.deepEqual(cards.map((c) => [c.label, c.on, c.name, c.color]), [
      ['User', true, 'Mythic', '#123456'], ['Crown', false, '', '#888'], ['Room', false, '', '#888'], ['Message Highlight', true, 'Zzz', '#888'],
    ]);
    assert.deepEqual(planCards({ plans, catalog: {}, now: NOW, rights: false }).map((c) => c.label), ['User', 'Crown']);
  });

  test('badge options: the mythic tier\'s own, then owned live badges; at most one chosen', () => {
    const plans = { ...emptyPlans(), user: { tier: 'mythic' }, badge: [{ tier: 'star' }, { tier: 'old', expires_at: PAST }, { tier: 'odd' }] };
    const rows = [
      [null, ['mythic', 'star', 'odd'], ['mythic'], 0],
      [['star'], ['mythic', 'star', 'odd'], ['star'], 1],
      [['mythic', 'star'], ['mythic', 'star', 'odd'], ['mythic'], 1],
      [[], ['mythic', 'star', 'odd'], [], 0],
    ];
    for (const [display, tiers, on, count] of rows) {
      const out = badgeOptions({ plans, catalog, now: NOW, display });
      assert.deepEqual([out.options.map((o) => o.tier), out.options.filter((o) => o.on).map((o) => o.tier), out.count], [tiers, on, count], JSON.stringify(display));
    }
    assert.deepEqual(badgeOptions({ plans, catalog, now: NOW, display: null }).options.map((o) => o.name), ['Mythic', 'Star', 'odd']);
  });
});

describe('room gifts and the confirmation', () => {
  test('targets: rooms with a code and a creator, not mine, no DMs, by name; the hint', () => {
    const list = [
      { code: 'b', name: 'beta', created_by: 2 }, { code: 'a', name: 'Alpha', created_by: 3 }, { code: 'm', name: 'Mine', created_by: 1 },
      { code: 'd', name: 'DM', created_by: 2, is_dm: true }, { code: 'n', name: 'Nobody' }, { name: 'No code', created_by: 2 }, null,
    ];
    assert.deepEqual(giftRoomTargets(list, 1).map((t) => t.code), ['a', 'b']);
    const catalog = { room: [{ id: 'cozy', name: 'Cozy' }], crown: [] };
    assert.equal(giftRoomHint({ owner_sub_tier: 'cozy', owner_crown_tier: 'gold' }, catalog), 'Current color: Cozy · Current crown: gold');
    assert.equal(giftRoomHint({}, catalog), 'Current color: None · Current crown: None');
    assert.equal(giftRoomHint(null, catalog), 'Select a room to see its current color & crown.');
  });

  test('the confirmation\'s texts', () => {
    assert.deepEqual(confirmTexts({ name: 'Gold', action: 'Get', cost: 2700, months: 3 }),
      { title: 'Get Gold?', cost: '2,700 QZ', tail: ' for 3 months. This will be deducted from your wallet immediately.', yes: 'Yes, Get' });
    assert.equal(confirmTexts({ name: 'X', action: 'Buy', cost: 5, months: 1 }).tail, '. This will be deducted from your wallet immediately.');
  });
});
