// Mic gifts in a signed-in window with a room open, on the paused clock: the built-in catalogue
// until a non-empty list, "gifts-updated", cards above the balance disabled, each reason's
// text, one send across a reopen; the effect once per duplicate from either path, none over a
// minimised or closed room, the size and duration clamps, the steady and no-confetti forms,
// still animated in performance mode.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { openInMain, useLobbyEnv } from '../rooms/support.mjs';
import { clockUntil, signedIn, spendable, uniq } from './support.mjs';

const t = useLobbyEnv();
let ctx;

// A giver with 12 QZ in a room whose owner holds the microphone; the built-in catalogue.
async function setup() {
  if (ctx) return ctx;
  t.env.control.setMicGifts([]);
  const owner = t.env.control.createUser({ username: uniq('owner') });
  const giver = t.env.control.createUser({ username: uniq('giver'), extra: { qzBalance: 12 } });
  const code = uniq('mic');
  t.env.control.addRoom({ code, name: 'Mic room', creator: owner.user.id, members: [giver.user.id] });
  t.env.control.seatInRoom(code, owner.user.id);
  t.env.control.setMicOwner(code, owner.user.id);
  const lobby = await signedIn(t, giver, { forFile: true });
  await clockUntil(lobby.page, async () => (await spendable(lobby.page)) === 12, 'the balance');
  await openInMain(lobby.page, code);
  ctx = { owner, giver, code, lobby, page: lobby.page };
  return ctx;
}

const dialog = (page) => page.evaluate(() => {
  const o = document.getElementById('mic-gift-overlay');
  if (!o) return null;
  const btn = o.querySelector('.mic-gift-send-btn');
  return {
    subtitle: o.querySelector('.mic-gift-subtitle').textContent,
    balance: o.querySelector('.mic-gift-balance-val').textContent,
    enabled: [...o.querySelectorAll('.mic-gift-card')].filter((c) => !c.disabled).map((c) => c.dataset.giftId),
    count: o.querySelectorAll('.mic-gift-card').length,
    info: o.querySelector('.mic-gift-footer-info').textContent,
    send: [btn.textContent, btn.disabled],
  };
});
const open = (c) => c.page.evaluate(([id, code]) => window.bramlyneCore.seams.call('openMicGiftDialog', id, code), [c.owner.user.id, c.code]);
const effects = (page) => page.evaluate(() => [...document.querySelectorAll('.mic-gift-fx')].map((fx) => ({
  cls: fx.className, scale: fx.style.getPropertyValue('--mgfx-scale'), art: fx.querySelector('.mic-gift-fx-art').textContent,
  confetti: fx.querySelectorAll('.mic-gift-fx-confetti').length, ring: !!fx.querySelector('.mic-gift-fx-ring'),
  sparkles: fx.querySelectorAll('.mic-gift-fx-sparkle').length, inRoom: !!fx.closest('[id^="room-float-modal-"]'),
})));
const clearEffects = (page) => page.evaluate(() => document.querySelectorAll('.mic-gift-fx').forEach((e) => e.remove()));
const fxCall = (page, ev) => page.evaluate((e) => window.bramlyneCore.seams.call('showMicGiftEffect', e), ev);

describe('the dialog', () => {
  test('built-ins until a non-empty list; cards above the balance disabled; the list after "gifts-updated"', async () => {
    const c = await setup();
    await open(c);
    let d = await dialog(c.page);
    assert.deepEqual([d.count, d.enabled, d.balance, d.info, d.send], [25, ['rose', 'balloon', 'coffee'], '12', 'Select a gift to send', ['Send', true]]);
    assert.equal(d.subtitle, `to User #${c.owner.user.id}`, 'the owner is not in this window\'s voice list');
    await c.page.keyboard.press('Escape');
    await clockUntil(c.page, async () => !(await dialog(c.page)), 'closed by Escape');
    t.env.control.setMicGifts([{ id: 'rose', name: 'Rose', emoji: '🌹', cost: 10 }, { id: 'gem', name: '<Gem>', emoji: '💎', cost: 13 }]);
    await clockUntil(c.page, async () => {
      await open(c);
      return (await dialog(c.page)).count === 2;
    }, 'the server\'s list');
    d = await dialog(c.page);
    assert.deepEqual(d.enabled, ['rose']);
    await c.page.click('.mic-gift-card[data-gift-id="rose"]');
    assert.deepEqual([(await dialog(c.page)).info, (await dialog(c.page)).send], ['Send Rose for 10 QZ?', ['Send', false]]);
  });

  test('each refusal\'s text with "Send" back, then one send across a reopen', async () => {
    const c = await setup();
    const rows = [
      [() => t.env.control.setMicOwner(c.code, null), "They're no longer on the mic."],
      [() => t.env.control.setMicOwner(c.code, c.giver.user.id), 'The mic changed hands — reopen to gift the new speaker.'],
      [() => t.env.control.unseatFromRoom(c.code, c.giver.user.id), 'Reopen this room, then try again.'],
      [() => t.env.control.setWallet(c.giver.user.id, { balance: 0, coins: 0 }), 'Not enough QZ — you need 10, have 0.'],
    ];
    for (const [arrange, text] of rows) {
      t.env.control.setMicOwner(c.code, c.owner.user.id);
      t.env.control.seatInRoom(c.code, c.giver.user.id);
      // The dialog takes the balance once, at opening: the server's changes come after.
      await open(c);
      await c.page.click('.mic-gift-card[data-gift-id="rose"]');
      arrange();
      await c.page.click('.mic-gift-send-btn');
      await clockUntil(c.page, async () => (await dialog(c.page)).info === text, text);
      assert.deepEqual((await dialog(c.page)).send, ['Send', false], text);
    }
    t.env.control.setWallet(c.giver.user.id, { balance: 0, coins: 12 });
    await clockUntil(c.page, async () => (await spendable(c.page)) === 12, 'the balance back');
    t.env.control.setMicOwner(c.code, c.owner.user.id);
    t.env.control.seatInRoom(c.code, c.giver.user.id);
    t.env.control.setShopAnswer('mic-gift-send', c.giver.user.id, 'hold');
    await open(c);
    await c.page.click('.mic-gift-card[data-gift-id="rose"]');
    await c.page.click('.mic-gift-send-btn');
    assert.deepEqual((await dialog(c.page)).send, ['Sending…', true]);
    await c.page.click('.mic-gift-close');
    await open(c);
    await c.page.click('.mic-gift-card[data-gift-id="rose"]');
    assert.deepEqual((await dialog(c.page)).send, ['Sending…', true], 'the reopened dialog still waits');
    await clockUntil(c.page, () => t.env.control.shopRequests('mic-gift-send', c.giver.user.id).length === 5, 'the held request');
    t.env.control.releaseShopAnswers('mic-gift-send', c.giver.user.id);
    t.env.control.setShopAnswer('mic-gift-send', c.giver.user.id, null);
    await clockUntil(c.page, async () => (await dialog(c.page))?.info === '🎉 Sent Rose!', 'the acknowledgement');
    await clockUntil(c.page, async () => !(await dialog(c.page)), 'closed 650 ms later');
    assert.deepEqual(t.env.control.shopRequests('mic-gift-send', c.giver.user.id).filter((r) => r.charged).length, 1);
    // The server's effect and its message reach the room once.
    await clockUntil(c.page, async () => (await effects(c.page)).length === 1, 'the effect');
    await c.page.clock.runFor(1000);
    const shown = await effects(c.page);
    assert.deepEqual([shown.length, shown[0].art, shown[0].inRoom], [1, '🌹', true], 'one effect for the event and the message');
    await clearEffects(c.page);
  });
});

describe('the effect', () => {
  test('clamps, forms, repeats within 1.5 s and after, durations, performance mode', async () => {
    const c = await setup();
    await clearEffects(c.page);
    const base = { channelCode: c.code, emoji: '🎈' };
    const forms = [
      [{ giftId: 'a', fxSize: 10 }, '0.25', false, false], [{ giftId: 'b', fxSize: 500 }, '3', false, false],
      [{ giftId: 'c' }, '1', false, false], [{ giftId: 'd', fxSize: 0, fxAnimate: false }, '1', true, false],
      [{ giftId: 'e', fxSize: 'huge', fxConfetti: false }, '1', false, true],
    ];
    for (const [ev, scale, steady, noConfetti] of forms) {
      await clearEffects(c.page);
      await fxCall(c.page, { ...base, ...ev });
      const [fx] = await effects(c.page);
      assert.equal(fx.scale, scale, JSON.stringify(ev));
      assert.deepEqual([fx.cls.includes('is-steady'), fx.cls.includes('no-confetti')], [steady, noConfetti]);
      assert.deepEqual([fx.sparkles, fx.confetti, fx.ring], [steady ? 0 : 4, noConfetti ? 0 : 28, !noConfetti], JSON.stringify(ev));
    }
    await clearEffects(c.page);
    await c.page.clock.runFor(2000);
    await fxCall(c.page, { ...base, giftId: 'r' });
    await c.page.clock.runFor(1000);
    await fxCall(c.page, { ...base, giftId: 'r' });
    assert.equal((await effects(c.page)).length, 1, 'a second within 1.5 s');
    await c.page.clock.runFor(1000);
    await fxCall(c.page, { ...base, giftId: 'r' });
    assert.equal((await effects(c.page)).length, 2, '2 s after the first');
    await clearEffects(c.page);

    // Durations: 0 lasts 5 s, 45 lasts 30 s, then half a second to fade.
    await fxCall(c.page, { ...base, giftId: 'short', fxDuration: 0 });
    await fxCall(c.page, { ...base, giftId: 'long', fxDuration: 45 });
    await c.page.clock.runFor(4900);
    assert.equal((await effects(c.page)).filter((e) => e.cls.includes('out')).length, 0);
    await c.page.clock.runFor(700);
    assert.deepEqual((await effects(c.page)).map((e) => e.cls.includes('out')), [false]);
    await c.page.clock.runFor(25000);
    assert.equal((await effects(c.page)).length, 0);

    await c.page.evaluate(() => document.documentElement.classList.add('perf-mode'));
    await fxCall(c.page, { ...base, giftId: 'perf' });
    const anim = await c.page.evaluate(() => [getComputedStyle(document.querySelector('.mic-gift-fx-art')).animationName,
      getComputedStyle(document.querySelector('.mic-gift-send-btn, .room-float-messages, body')).animationName]);
    assert.match(anim[0], /mic-gift-fx-drop/);
    await c.page.evaluate(() => document.documentElement.classList.remove('perf-mode'));
    await clearEffects(c.page);
  });

  test('none over a minimised or closed room, nor without a room', async () => {
    const c = await setup();
    await clearEffects(c.page);
    await c.page.clock.runFor(2000);
    await fxCall(c.page, { giftId: 'x' });
    await c.page.evaluate((code) => window.bramlyneCore.seams.call('toggleRoomCollapsed', code), c.code);
    await waitInPage(c.page, (code) => document.getElementById(`room-float-modal-${code}`).classList.contains('room-float-minimized'), c.code);
    await fxCall(c.page, { channelCode: c.code, giftId: 'min' });
    await c.page.evaluate((code) => window.bramlyneCore.seams.call('toggleRoomCollapsed', code), c.code);
    await c.page.evaluate((code) => window.bramlyneCore.seams.call('closeRoomWindow', code), c.code);
    await clockUntil(c.page, () => c.page.evaluate((code) => !window.bramlyneCore.seams.call('roomWindow', code), c.code), 'closed');
    await fxCall(c.page, { channelCode: c.code, giftId: 'closed' });
    assert.deepEqual(await effects(c.page), []);
  });
});
