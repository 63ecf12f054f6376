// The gift and mic-gift rules without a browser: totals in integers, owned tiers, targets,
// the foot's texts, the received notices and card text, markers, room-gift outcomes, the
// mic-gift catalogue, acknowledgement texts and the effect's clamps and memory.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cardContent, choiceState, createFlights, giftDuration, giftDurationText, giftPayload, giftTiers, giftTitle, giftTotal,
  markerFresh, markerKey, ownedTierIds, receivedNotice, retarget, roomGiftOutcome, shownBalance, targetFromQuery,
} from '../../../web/js/native/economy/giftStore.js';
import {
  DEFAULT_MIC_GIFTS, ackOutcome, confettiPiece, createEffectMemory, createMicGiftCatalog, effectDurationMs, effectScale,
  ownerName, readEffect,
} from '../../../web/js/native/economy/micGiftStore.js';

const TIERS = giftTiers([
  { id: 'basic', name: 'Basic', active: true, cost_qz: 10, color: '#4fc3f7' },
  { id: 'off', name: 'Off', active: false, cost_qz: 5 },
  { id: 'plus', name: 'Plus', active: true, cost_qz: '1' },
  { id: 'elite', name: 'Elite', active: true, cost_qz: 50, color: 'red' },
  'junk', null, { name: 'no id', active: true },
], 'color');

describe('gifts', () => {
  test('totals in integers: weeks pro rata of 30 days and at least 1, months whole', () => {
    const rows = [[10, 'w1', 3], [10, 'w2', 5], [1, 'w1', 1], [0, 'w1', 1], [10, 1, 10], [10, '3', 30], [7, 12, 84], [10, 'bogus', 10], [0, 6, 0], [2.5, 1, 3]];
    for (const [price, dur, total] of rows) assert.equal(giftTotal(price, dur), total, `${price} × ${dur}`);
    assert.equal(giftDuration('12').label, '1 Year');
    assert.equal(giftDuration(null).label, '1 Month');
  });

  test('active tiers only, fallback colours, and "Owned" up to the current colour', () => {
    assert.deepEqual(TIERS.map((t) => [t.id, t.color, t.price]), [['basic', '#4fc3f7', 10], ['plus', '#a78bfa', 1], ['elite', '#a78bfa', 50]]);
    assert.deepEqual([...ownedTierIds(TIERS, 'color', 'plus')], ['basic', 'plus']);
    assert.deepEqual([...ownedTierIds(TIERS, 'color', 'none')], []);
    assert.deepEqual([...ownedTierIds(TIERS, 'badge', 'plus')], []);
    assert.equal(giftTiers('not a list', 'crown').length, 0);
    assert.equal(giftTiers([{ id: 'c', active: true }], 'crown')[0].color, '#facc15');
  });

  test('titles, targets from the query and retargets, and the balance shown', () => {
    assert.equal(giftTitle('badge'), 'Gift a Badge');
    assert.equal(giftTitle('toString'), 'Send a Gift');
    assert.deepEqual(targetFromQuery({ giftKind: 'weird', bal: '12x' }), { kind: 'color', uid: '', name: 'this user', tier: '', code: '', bal: 0 });
    assert.deepEqual(targetFromQuery(new URLSearchParams('giftKind=crown&targetUserId=7&name=Ann&room=r1&bal=40')),
      { kind: 'crown', uid: '7', name: 'Ann', tier: '', code: 'r1', bal: 40 });
    assert.equal(retarget('junk', null), null);
    assert.deepEqual(retarget({ kind: 'badge', uid: 9, name: '', bal: 'x' }, { bal: 15 }), { kind: 'badge', uid: '9', name: 'this user', tier: '', code: '', bal: 15 });
    assert.equal(shownBalance(0, { bal: 40 }, true), 40);
    assert.equal(shownBalance(0, { bal: 40 }, false), 0);
    assert.equal(shownBalance(12.9, { bal: 40 }, true), 12);
  });

  test('the foot for each choice', () => {
    const basic = TIERS[0];
    const rows = [
      [{ kind: 'badge', tier: null, balance: 0 }, ['— QZ', 'Pick a badge to see the price', false, false]],
      [{ kind: 'color', tier: null, balance: 0 }, ['— QZ', 'Pick a tier to see the price', false, false]],
      [{ kind: 'color', tier: basic, duration: 'w1', balance: 40 }, ['3 QZ', 'Basic color · 1 Week', false, true]],
      [{ kind: 'color', tier: { ...basic, price: 50 }, duration: 1, balance: 40 }, ['50 QZ', 'Need 10 more QZ — top up first', true, false]],
      [{ kind: 'color', tier: basic, balance: 40, busy: true }, ['10 QZ', 'Basic color · 1 Month', false, false]],
      [{ kind: 'crown', tier: { ...basic, price: 1200 }, duration: 12, balance: 99999 }, ['14,400 QZ', 'Basic crown · 1 Year', false, true]],
      [{ kind: 'color', tier: basic, balance: 40, connected: false }, ['10 QZ', 'Not connected to the server.', true, false]],
    ];
    for (const [input, want] of rows) {
      const s = choiceState(input);
      assert.deepEqual([s.totalText, s.hint, s.short, s.canSend], want, JSON.stringify(input));
    }
    assert.deepEqual(giftPayload({ uid: '7', code: '' }, 'basic', 'w2'), { targetUserId: '7', tier: 'basic', duration: 'w2', channelCode: null });
    assert.deepEqual(giftPayload({ uid: '7', code: 'dm1' }, 'basic', '6'), { targetUserId: '7', tier: 'basic', duration: 6, channelCode: 'dm1' });
  });

  test('one gift of a kind in flight', () => {
    const f = createFlights();
    const a = f.start('color');
    assert.equal(f.start('color'), null);
    assert.notEqual(f.start('badge'), null);
    f.end('color', a + 100);
    assert.equal(f.busy('color'), true, 'another flight\'s end leaves it');
    f.end('color', a);
    assert.equal(f.busy('color'), false);
  });

  test('received notices: DM gifts of member kinds are quiet, room gifts never', () => {
    const rows = [
      ['gift-color-received', { from: 'Ann', tier: 'plus' }, '🎁 Ann gifted you the plus color!'],
      ['gift-color-received', { from: 'Ann', tier: 'plus', fromDm: true }, null],
      ['gift-badge-received', {}, '🎁 Someone gifted you a badge!'],
      ['gift-crown-received', { from: 'Bo' }, '🎁 Bo gifted you a crown!'],
      ['gift-highlight-received', { from: 'Bo' }, '🎁 Bo gifted you a highlight!'],
      ['gift-room-color-received', { from: 'Cy', tier: 'grand', fromDm: true }, '🎁 Cy gifted your room the grand color!'],
      ['gift-room-crown-received', { from: 'Cy' }, '🎁 Cy gifted your room a crown!'],
      ['gift-room-crown-received', undefined, null],
      ['constructor', {}, null],
    ];
    for (const [event, p, want] of rows) assert.equal(receivedNotice(event, p), want, event);
  });

  test('the card\'s marker, its freshness and the card text', () => {
    assert.equal(markerKey('color', { tier: 'plus', expiresAt: 'E', from: 'Ann' }), 'morva_gift_seen_color_plus_E_Ann');
    assert.equal(markerKey('badge', { duration: 3 }), 'morva_gift_seen_badge__3_');
    assert.equal(markerFresh('1000', 8999), true);
    assert.equal(markerFresh('1000', 9000), false, 'a marker 8 s old counts no more');
    assert.equal(markerFresh('junk', 5), false);
    assert.deepEqual([giftDurationText('w1'), giftDurationText(12), giftDurationText(3), giftDurationText(1), giftDurationText(undefined)],
      ['w1', '1 year', '3 months', '1 month', '']);
    const look = { itemName: (l, t) => (t === 'plus' ? 'Plus' : null), crownName: () => null, crownHtml: () => '<i></i>', imageHtml: () => null };
    const c = cardContent('color', { from: '<b>x</b>', tier: 'plus', color: '#abc', duration: 3, roomName: 'R&D' }, look);
    assert.equal(c.descHtml, '<strong>&lt;b&gt;x&lt;/b&gt;</strong> gifted you a <strong>Plus Color</strong> for <strong>R&amp;D</strong> for 3 months!');
    assert.equal(c.color, '#faa61a');
    assert.match(cardContent('badge', { tier: 'gold_star' }, look).descHtml, /Gold star Badge/);
    assert.match(cardContent('room_crown', {}, look).descHtml, /Crown Room Crown/);
    assert.equal(cardContent('other', {}, look), null);
  });

  test('room gifts: matching answers only, any error text', () => {
    const gift = { kind: 'color', roomCode: 'r1', tier: 'grand', targetName: 'Room 1', cost: 300 };
    const rows = [
      ['gift-room-color-sent', { roomCode: 'r1', tier: 'grand' }, ['ok', '✓ Grand color gifted to Room 1!']],
      ['gift-room-color-sent', { roomCode: 'r2', tier: 'grand' }, null],
      ['gift-room-crown-sent', { roomCode: 'r1', tier: 'grand' }, null],
      ['gift-room-color-insufficient', { tier: 'grand', need: 120 }, ['err', '✕ Not enough QZ — you need 120 QZ']],
      ['gift-room-color-insufficient', { tier: 'grand' }, ['err', '✕ Not enough QZ — you need 300 QZ']],
      ['gift-room-color-insufficient', { tier: 'cozy' }, null],
      ['error-msg', 'No such room', ['err', '✕ No such room']],
      ['error-msg', '', ['err', '✕ Gift failed. Please try again.']],
    ];
    for (const [event, p, want] of rows) {
      const out = roomGiftOutcome(gift, event, p);
      assert.deepEqual(out && [out.state, out.text], want, `${event} ${JSON.stringify(p)}`);
    }
  });
});

describe('mic gifts', () => {
  test('built-ins until a non-empty list; a balance of 12 enables three', () => {
    const c = createMicGiftCatalog();
    assert.equal(c.list().length, 25);
    assert.deepEqual(DEFAULT_MIC_GIFTS.filter((g) => g.cost <= 12).map((g) => g.name), ['Rose', 'Balloon', 'Coffee']);
    for (const body of [{ gifts: [] }, { gifts: 'x' }, null, { gifts: ['junk'] }]) assert.equal(c.replace(body), false);
    assert.equal(c.list()[0].id, 'rose');
    assert.equal(c.replace({ gifts: [{ id: 'cake', name: 'Cake', cost: '7', fxSize: 10 }] }), true);
    assert.deepEqual(c.list(), [{ id: 'cake', name: 'Cake', emoji: '', iconUrl: null, cost: 7 }]);
  });

  test('each reason\'s text, escaped', () => {
    const rows = [
      [{ ok: true, name: '<Rose>' }, true, '🎉 Sent <strong>&lt;Rose&gt;</strong>!'],
      [{ reason: 'insufficient', need: 10, have: 4 }, false, 'Not enough QZ — you need <strong>10</strong>, have <strong>4</strong>.'],
      [{ ok: false, reason: 'no_mic_owner' }, false, 'They&#39;re no longer on the mic.'],
      [{ reason: 'target_changed' }, false, 'The mic changed hands — reopen to gift the new speaker.'],
      [{ reason: 'not_viewing' }, false, 'Reopen this room, then try again.'],
      [{ reason: 'error', message: '<x>' }, false, "Couldn't send that gift: &lt;x&gt;"],
      [{ reason: 'error' }, false, 'Couldn&#39;t send that gift. Try again.'],
      ['junk', false, 'Couldn&#39;t send that gift. Try again.'],
    ];
    for (const [ack, ok, html] of rows) assert.deepEqual([ackOutcome(ack).ok, ackOutcome(ack).html], [ok, html], JSON.stringify(ack));
    assert.equal(ownerName([{ id: 3, username: 'c' }], 7, () => ''), 'User #7');
    assert.equal(ownerName([{ id: '7', username: 'g' }], 7, (u) => `N${u.username}`), 'Ng');
  });

  test('effect clamps of any type, the duplicate memory, confetti', () => {
    const sizes = [[10, 0.25], [500, 3], [undefined, 1], [0, 1], ['150', 1.5], ['big', 1], [{}, 1], [99.9, 0.99]];
    for (const [v, want] of sizes) assert.equal(effectScale(v), want, String(v));
    const durations = [[0, 5000], [undefined, 5000], [45, 30000], [-3, 1000], ['2', 2000], [null, 5000]];
    for (const [v, want] of durations) assert.equal(effectDurationMs(v), want, String(v));
    assert.equal(readEffect({ giftId: 'rose' }), null);
    const e = readEffect({ channelCode: 'r', emoji: '🌹', fxAnimate: false, fxConfetti: false });
    assert.deepEqual([e.key, e.steady, e.confetti], ['r|🌹', true, false]);
    const m = createEffectMemory();
    assert.equal(m.admit('r|rose', 0), true);
    assert.equal(m.admit('r|rose', 1000), false);
    assert.equal(m.admit('r|tulip', 1100), true);
    assert.equal(m.admit('r|rose', 1200), true, 'one key per window: another gift between');
    assert.equal(m.admit('r|rose', 3200), true);
    const p = confettiPiece(3, () => 0.5);
    assert.deepEqual([p.color, p.round, p.width, p.height, p.delay], ['#118ab2', true, 8, 12, '0.13']);
  });
});
