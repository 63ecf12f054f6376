// Room colour and crown gifts from the services pop-out's "Gift Room" tab, two members on the
// paused clock: the target list and its hint, a gift sent and its success line, the room
// owner's notice and card; then the other outcomes on one shop: a shortage, an error text, an
// answer held past the 9 s wait (unknown, not failed: nothing sent again, fresh state asked for,
// the buttons back, the late success still shown, charged once), other tiers' events ignored;
// a gift too dear for the chosen duration still disabled after another one ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clearNotices, notices } from '../harness/notices.mjs';
import { mark, useLobbyEnv } from '../rooms/support.mjs';
import { confirmShown, mainWindow, member, openShopFrom, roundTrip, sentBy, settled } from '../shop/support.mjs';
import { clockUntil, signedIn, uniq } from './support.mjs';

const t = useLobbyEnv();
const SEND = ['gift-room-color', 'gift-room-crown'];
const FRESH = ['get-my-subscription', 'get-wallet-balance'];

// The tab as shown: the list (only this test's rooms, by their tag), the choice, the hint,
// the status line and every gift button.
const giftRoom = (page, tag) => page.evaluate((tg) => {
  const sel = document.getElementById('svc-giftroom-select');
  const st = document.getElementById('svc-giftroom-status');
  return {
    options: [...sel.options].map((o) => o.textContent).filter((x, i) => i === 0 || x.includes(tg)),
    chosen: sel.value,
    hint: document.getElementById('svc-giftroom-hint').textContent,
    status: st.hidden ? null : [st.dataset.state, st.textContent],
    buttons: [...document.querySelectorAll('.svc-giftroom-btn')].map((b) => `${b.dataset.giftKind}/${b.dataset.tier}: ${b.textContent.trim()}${b.disabled ? ' [off]' : ''}`),
  };
}, tag);

const nameOf = (who) => who.user.displayName || who.user.display_name || who.user.username;

// A giver with a shop open on its own room, and another member's rooms to gift to.
async function setup({ cents = 100000 } = {}) {
  const tag = uniq('gr');
  const m = member(t.env, { cents });
  const owner = t.env.control.createUser({ username: uniq('owner') });
  const rooms = {
    b: t.env.control.addRoom({ code: uniq('grb'), name: `${tag} Birch`, creator: owner.user.id, owner_sub_tier: 'cozy', owner_crown_tier: 'tin' }).code,
    a: t.env.control.addRoom({ code: uniq('gra'), name: `${tag} Alder`, creator: owner.user.id }).code,
  };
  t.env.control.addRoom({ code: uniq('grm'), name: `${tag} Mine too`, creator: m.id });
  t.env.control.addRoom({ code: uniq('grd'), name: `${tag} A DM`, creator: owner.user.id, is_dm: true, members: [m.id, owner.user.id] });
  const lobby = await mainWindow(t, m.who);
  const win = await openShopFrom(lobby, m.code);
  await win.page.click('.svc-type-tab[data-tab="giftroom"]');
  return { tag, m, owner, rooms, lobby, win, page: win.page };
}

// Chooses a room, a sub-tab and a tier's gift button, and says yes.
async function gift(page, code, kind, tier) {
  await page.selectOption('#svc-giftroom-select', code);
  await page.click(`.svc-giftroom-subtab[data-giftroom-tab="${kind === 'room_crown' ? 'crown' : 'color'}"]`);
  await page.click(`.svc-giftroom-btn[data-gift-kind="${kind}"][data-tier="${tier}"]`);
  await page.click('.svc-confirm-yes');
}

const statusIs = (page, tag, status) => clockUntil(page, async () => {
  const s = (await giftRoom(page, tag)).status;
  if (JSON.stringify(s) !== JSON.stringify(status)) throw new Error(JSON.stringify(s));
  return true;
}, `the status ${status}`);

test('the target list and its hint; a gift: the confirmation, the wait, the success; the owner\'s notice and card', async () => {
  const { tag, m, owner, rooms, page } = await setup();
  const room = await signedIn(t, owner);
  let v = await giftRoom(page, tag);
  // Other members' rooms by name; not the giver's own, not a DM; none chosen.
  assert.deepEqual(v.options, ['Choose a room…', `${tag} Alder`, `${tag} Birch`]);
  assert.deepEqual([v.chosen, v.hint, v.status], ['', 'Select a room to see its current color & crown.', null]);
  assert.deepEqual(v.buttons, ['room/cozy: 🎁 100 QZ', 'room/grand: 🎁 300 QZ', 'room_crown/bronze: 🎁 100 QZ', 'room_crown/silver: 🎁 200 QZ', 'room_crown/gold: 🎁 500 QZ']);
  // A gift button with no room chosen does nothing.
  const since = mark(t.env);
  await page.click('.svc-giftroom-btn[data-tier="cozy"]');
  await settled(page);
  assert.equal(await confirmShown(page), null);
  const hints = [
    [rooms.b, 'Current color: Cozy · Current crown: Tin'], // a retired crown keeps its name
    [rooms.a, 'Current color: None · Current crown: None'],
    ['', 'Select a room to see its current color & crown.'],
  ];
  for (const [code, hint] of hints) {
    await page.selectOption('#svc-giftroom-select', code);
    assert.equal((await giftRoom(page, tag)).hint, hint, code);
  }

  await page.selectOption('#svc-giftroom-select', rooms.b);
  await page.click('.svc-giftroom-btn[data-gift-kind="room"][data-tier="grand"]');
  assert.deepEqual(await confirmShown(page), [`Gift Grand to ${tag} Birch?`, 'You\'re about to spend 300 QZ. This will be deducted from your wallet immediately.', ['Cancel', 'Yes, Gift']]);
  t.env.control.setShopAnswer('gift-room-color', m.id, 'hold');
  t.closers.push(() => t.env.control.setShopAnswer('gift-room-color', m.id, null));
  await page.click('.svc-confirm-yes');
  v = await giftRoom(page, tag);
  assert.deepEqual(v.status, ['pending', '🎁 Sending your gift…']);
  assert.deepEqual(v.buttons.slice(0, 2), ['room/cozy: 🎁 100 QZ [off]', 'room/grand: Gifting… [off]']);
  assert.deepEqual(await sentBy(t.env, page, since, SEND), [['gift-room-color', { roomCode: rooms.b, tier: 'grand', duration: 1, channelCode: m.code }]]);
  assert.equal(t.env.control.releaseShopAnswers('gift-room-color', m.id), 1);
  await statusIs(page, tag, ['ok', `✓ Grand color gifted to ${tag} Birch!`]);
  await clockUntil(page, async () => (await giftRoom(page, tag)).buttons[1] === 'room/grand: 🎁 300 QZ', 'the button back');
  assert.equal(t.env.control.walletOf(m.id).balance, 100000 - 30000);

  // The owner, in another browser: the notice and the page-wide card.
  await clockUntil(room.page, async () => (await notices(room.page)).length === 1, 'the owner\'s notice');
  assert.deepEqual(await notices(room.page), [{ kind: 'success', message: `🎁 ${nameOf(m.who)} gifted your room the grand color!` }]);
  await clockUntil(room.page, () => room.page.evaluate(() => document.querySelectorAll('#gift-popup-container .gift-popup').length === 1), 'the owner\'s card');
  assert.equal(await room.page.evaluate(() => document.querySelector('.gift-popup-desc').textContent),
    `${nameOf(m.who)} gifted you a Grand Room Color for ${tag} Birch for 1 month!`);
  await clearNotices(room.page);
});

test('a shortage, an error text, an answer held past 9 s and a late success; other tiers\' events ignored; charged once', async () => {
  const { tag, m, rooms, page } = await setup();
  const name = `${tag} Alder`;
  // The server's wallet is poorer than the shop knew.
  t.env.control.setMemberFields(m.id, { walletCentavos: 5000 });
  await gift(page, rooms.a, 'room_crown', 'silver');
  await statusIs(page, tag, ['err', '✕ Not enough QZ — you need 200 QZ']);
  await clockUntil(page, async () => (await giftRoom(page, tag)).buttons.every((b) => !b.endsWith('[off]')), 'the buttons back after the shortage');
  t.env.control.setMemberFields(m.id, { walletCentavos: 100000 });

  t.env.control.setShopAnswer('gift-room-crown', m.id, 'refuse');
  await gift(page, rooms.a, 'room_crown', 'bronze');
  await statusIs(page, tag, ['err', '✕ The server refused this request.']);

  t.env.control.setShopAnswer('gift-room-crown', m.id, 'hold');
  t.closers.push(() => t.env.control.setShopAnswer('gift-room-crown', m.id, null));
  const since = mark(t.env);
  await gift(page, rooms.a, 'room_crown', 'bronze');
  await statusIs(page, tag, ['pending', '🎁 Sending your gift…']);
  // Not this gift's: another tier, another room, the other kind.
  for (const [event, payload] of [
    ['gift-room-crown-sent', { roomCode: rooms.a, tier: 'gold' }],
    ['gift-room-crown-sent', { roomCode: rooms.b, tier: 'bronze' }],
    ['gift-room-crown-insufficient', { tier: 'silver', need: 9 }],
    ['gift-room-color-sent', { roomCode: rooms.a, tier: 'bronze' }],
    ['gift-room-color-insufficient', { tier: 'bronze', need: 9 }],
  ]) {
    t.env.control.emitToUser(m.id, event, payload);
    await roundTrip(page);
    assert.deepEqual((await giftRoom(page, tag)).status, ['pending', '🎁 Sending your gift…'], `${event} ${JSON.stringify(payload)}`);
  }
  const waiting = ['room_crown/bronze: Gifting… [off]', 'room_crown/silver: 🎁 200 QZ [off]', 'room_crown/gold: 🎁 500 QZ [off]'];
  let v = await giftRoom(page, tag);
  assert.deepEqual(v.buttons.filter((b) => b.startsWith('room_crown')), waiting);
  assert.ok(v.buttons.filter((b) => b.startsWith('room/')).every((b) => !b.endsWith('[off]')), 'colour gifts stay open');
  // A redraw of the shop keeps them disabled and the line shown.
  t.env.control.emitToUser(m.id, 'my-crown-subscription', null);
  await settled(page);
  v = await giftRoom(page, tag);
  assert.deepEqual([v.status, v.buttons.filter((b) => b.startsWith('room_crown')).map((b) => b.endsWith('[off]'))],
    [['pending', '🎁 Sending your gift…'], [true, true, true]], 'after a redraw');
  await page.clock.runFor(8400);
  assert.deepEqual(await sentBy(t.env, page, since, FRESH), []);
  await page.clock.runFor(600);
  await statusIs(page, tag, ['pending', '⏳ No answer yet — check your wallet before gifting again.']);
  await clockUntil(page, async () => (await sentBy(t.env, page, since, FRESH)).length === 2, 'fresh state asked for');
  await clockUntil(page, async () => (await giftRoom(page, tag)).buttons.every((b) => !b.endsWith('[off]')), 'the buttons back after fresh state');
  assert.equal((await sentBy(t.env, page, since, SEND)).length, 1, 'nothing sent again');
  // An error text about anything else does not end an unknown gift; its late success does.
  t.env.control.emitToUser(m.id, 'error-msg', 'Something else went wrong.');
  await roundTrip(page);
  assert.deepEqual((await giftRoom(page, tag)).status, ['pending', '⏳ No answer yet — check your wallet before gifting again.']);
  assert.equal(t.env.control.releaseShopAnswers('gift-room-crown', m.id), 1);
  await statusIs(page, tag, ['ok', `✓ Bronze crown gifted to ${name}!`]);
  v = await giftRoom(page, tag);
  assert.ok(v.buttons.every((b) => !b.endsWith('[off]')), 'nothing left disabled');
  assert.deepEqual(t.env.control.shopRequests('gift-room-crown', m.id).map((r) => r.charged), [false, false, true]);
  assert.equal(t.env.control.walletOf(m.id).balance, 100000 - 10000);
});

test('a gift too dear for the chosen duration stays disabled when another gift of its kind ends', async () => {
  const { tag, m, rooms, page } = await setup({ cents: 30000 });
  await page.click('.svc-duration-pill[data-months="3"]');
  const colour = async () => (await giftRoom(page, tag)).buttons.filter((b) => b.startsWith('room/'));
  assert.deepEqual(await colour(), ['room/cozy: 🎁 270 QZ', 'room/grand: 🎁 810 QZ [off]']);
  t.env.control.setShopAnswer('gift-room-color', m.id, 'refuse');
  t.closers.push(() => t.env.control.setShopAnswer('gift-room-color', m.id, null));
  await gift(page, rooms.a, 'room', 'cozy');
  await statusIs(page, tag, ['err', '✕ The server refused this request.']);
  assert.deepEqual(await colour(), ['room/cozy: 🎁 270 QZ', 'room/grand: 🎁 810 QZ [off]']);
});
