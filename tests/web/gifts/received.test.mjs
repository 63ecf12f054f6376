// Gifts received, in a member's main window and a room pop-out of one browser profile, on the
// paused clock: each kind's notice and card, none for a DM gift, room cards only in a shown
// room window, one card across the two windows (either may show it), a stale marker no longer
// hiding a card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { clearNotices, notices } from '../harness/notices.mjs';
import { frameShown, useLobbyEnv } from '../rooms/support.mjs';
import { clockUntil, signedIn, uniq } from './support.mjs';

const t = useLobbyEnv();

const cards = (page) => page.evaluate(() => [...document.querySelectorAll('.gift-popup')].map((c) => ({
  inRoom: !!c.closest('.gift-popup-container.in-room'),
  desc: c.querySelector('.gift-popup-desc').textContent,
  icon: c.querySelector('.gift-popup-box-reveal').firstElementChild?.className || c.querySelector('.gift-popup-box-reveal').textContent,
})));
const texts = async (page) => (await notices(page)).map((n) => `${n.kind}: ${n.message}`);

test('notices and cards by kind, room and window', async () => {
  const me = t.env.control.createUser({ username: uniq('rcv') });
  const code = uniq('gifted');
  t.env.control.addRoom({ code, name: 'Gifted', creator: me.user.id, members: [] });
  const lobby = await signedIn(t, me);
  const main = lobby.page;
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(main, (c) => !!window.bramlyneCore.findChannel(c), code);
  await main.evaluate((c) => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel(c)), code);
  const room = (await lobby.host.waitForWindow(`room-${code}`)).page;
  await frameShown(room, code);
  await clockUntil(room, () => room.evaluate(() => !!window.bramlyneCore.getSocket()?.connected && Array.isArray(window.__notices)), 'the room pop-out connected');
  const both = () => Promise.all([cards(main), cards(room)]);
  const rows = [
    ['gift-color-received', { from: 'Ann', tier: 'plus', color: '#ab47bc', fromDm: true }, null, [0, 0]],
    ['gift-color-received', { from: 'Ann', tier: 'plus', color: '#ab47bc', duration: 12 }, '🎁 Ann gifted you the plus color!', [1, 0], 'Ann gifted you a Plus Color for 1 year!'],
    ['gift-badge-received', { from: '<i>Bo</i>', tier: 'star', emoji: '⭐', duration: 'w1' }, '🎁 <i>Bo</i> gifted you a badge!', [1, 0], '<i>Bo</i> gifted you a Star Badge for w1!'],
    ['gift-crown-received', { tier: 'gold', channelCode: code, duration: 3 }, '🎁 Someone gifted you a crown!', [0, 1], 'Someone gifted you a Gold Crown for 3 months!'],
    ['gift-crown-received', { tier: 'gold', channelCode: 'elsewhere' }, '🎁 Someone gifted you a crown!', [0, 0]],
    ['gift-room-color-received', { from: 'Cy', tier: 'grand', roomName: 'Gifted', fromDm: true }, '🎁 Cy gifted your room the grand color!', [0, 0]],
    ['gift-room-color-received', { from: 'Cy', tier: 'grand', roomName: 'Gifted', duration: 6 }, '🎁 Cy gifted your room the grand color!', [1, 0], 'Cy gifted you a Grand Room Color for Gifted for 6 months!'],
    ['gift-room-crown-received', { from: 'Cy', tier: 'silver', roomName: 'Gifted' }, '🎁 Cy gifted your room a crown!', [1, 0], 'Cy gifted you a Silver Room Crown for Gifted!'],
    ['gift-highlight-received', undefined, null, [0, 0]],
  ];
  for (const [event, payload, notice, [inMain, inRoom], desc] of rows) {
    await clearNotices(main);
    t.env.control.emitToUser(me.user.id, event, payload);
    await clockUntil(main, async () => {
      const [a, b] = await both();
      return a.length + b.length === inMain + inRoom && (inRoom === 0 || b.length === inRoom)
        && (notice === null || (await texts(main)).length === 1);
    }, `${event} ${JSON.stringify(payload)}`);
    await main.clock.runFor(200);
    const [a, b] = await both();
    // One card across the two windows, a room's only in its shown window.
    assert.equal(a.length + b.length, inMain + inRoom, event);
    if (inRoom) assert.deepEqual([a.length, b.length], [0, inRoom], event);
    assert.deepEqual(await texts(main), notice ? [`success: ${notice}`] : [], event);
    if (desc) assert.equal([...a, ...b][0].desc, desc);
    if (inRoom) assert.equal(b[0].inRoom, true);
    // A card lasts 3 s, then leaves.
    await main.clock.runFor(3400);
    assert.deepEqual(await both(), [[], []]);
  }

  // A marker left by a window that went away early hides nothing after 8 s.
  const payload = { from: 'Di', tier: 'sun', color: '#f5b301', duration: 1 };
  await main.evaluate((now) => localStorage.setItem('morva_gift_seen_highlight_sun_1_Di', String(now - 9000)), await main.evaluate(() => Date.now()));
  t.env.control.emitToUser(me.user.id, 'gift-highlight-received', payload);
  await clockUntil(main, async () => (await both()).flat().length === 1, 'the card despite the stale marker');
  assert.match((await both()).flat()[0].icon, /gift-popup-swatch/);
});
