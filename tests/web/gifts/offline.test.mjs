// Money requests without a connection, on the paused clock: in the services pop-out a purchase
// and a room gift send nothing and end as the shop says (the button back after 6 s, the gift's
// "timed out" line after 9 s); a mic gift's wait ends when its connection drops, even when it
// comes back before the lost banner, and the request held on the old connection never charges.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from '../harness/env.mjs';
import { mark, openInMain, useLobbyEnv } from '../rooms/support.mjs';
import { mainWindow, member, openShopFrom, sentBy } from '../shop/support.mjs';
import { clockUntil, signedIn, spendable, uniq } from './support.mjs';

const t = useLobbyEnv();
const connected = (page) => page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected);

test('the services pop-out not connected: a purchase and a room gift send nothing and end as the shop says', async () => {
  const m = member(t.env);
  const owner = t.env.control.createUser({ username: uniq('owner') });
  const code = uniq('other');
  t.env.control.addRoom({ code, name: `${code} room`, creator: owner.user.id });
  const lobby = await mainWindow(t, m.who);
  const { page } = await openShopFrom(lobby, m.code);
  const since = mark(t.env);
  await page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
  const pay = () => page.evaluate(() => {
    const b = document.querySelector('.svc-type-panel:not([hidden]) .svc-tier-btn-pay[data-tier="basic"]');
    return [b.textContent, b.disabled];
  });
  await page.click('.svc-type-panel:not([hidden]) .svc-tier-btn-pay[data-tier="basic"]');
  await page.click('.svc-confirm-yes');
  assert.deepEqual(await pay(), ['Processing…', true]);
  await page.clock.runFor(5900);
  assert.deepEqual(await pay(), ['Processing…', true]);
  await page.clock.runFor(200);
  assert.deepEqual(await pay(), ['50 QZ', false]);

  await page.click('.svc-type-tab[data-tab="giftroom"]');
  await page.selectOption('#svc-giftroom-select', code);
  await page.click('.svc-giftroom-btn[data-gift-kind="room"][data-tier="cozy"]');
  await page.click('.svc-confirm-yes');
  const line = () => page.evaluate(() => {
    const s = document.getElementById('svc-giftroom-status');
    const b = document.querySelector('.svc-giftroom-btn[data-tier="cozy"]');
    return [s.dataset.state, s.textContent, b.textContent.trim(), b.disabled];
  });
  assert.deepEqual(await line(), ['pending', '🎁 Sending your gift…', 'Gifting…', true]);
  await page.clock.runFor(9100);
  assert.deepEqual(await line(), ['err', '✕ Gift timed out — please try again.', '🎁 100 QZ', false]);
  assert.deepEqual(await sentBy(t.env, page, since, ['wallet-buy-subscription', 'gift-room-color', 'gift-room-crown']), []);
  assert.equal(t.env.control.walletOf(m.id).balance, 100000);
});

test('a mic gift\'s wait ends when its connection drops and comes back within the lost banner\'s delay; the old request never charges', async () => {
  const owner = t.env.control.createUser({ username: uniq('owner') });
  const giver = t.env.control.createUser({ username: uniq('giver'), extra: { qzBalance: 30 } });
  const id = giver.user.id;
  const code = uniq('mic');
  t.env.control.addRoom({ code, name: 'Mic room', creator: owner.user.id, members: [id] });
  t.env.control.seatInRoom(code, owner.user.id);
  t.env.control.setMicOwner(code, owner.user.id);
  const { page } = await signedIn(t, giver);
  await clockUntil(page, async () => (await spendable(page)) === 30, 'the balance');
  await openInMain(page, code);
  const send = () => page.evaluate(() => {
    const b = document.querySelector('#mic-gift-overlay .mic-gift-send-btn');
    return [b.textContent, b.disabled, document.querySelector('#mic-gift-overlay .mic-gift-footer-info').textContent];
  });
  t.env.control.setShopAnswer('mic-gift-send', id, 'hold');
  t.closers.push(() => t.env.control.setShopAnswer('mic-gift-send', id, null));
  await page.evaluate(([o, c]) => window.bramlyneCore.seams.call('openMicGiftDialog', o, c), [owner.user.id, code]);
  await page.click('.mic-gift-card[data-gift-id="rose"]');
  await page.click('.mic-gift-send-btn');
  assert.deepEqual((await send()).slice(0, 2), ['Sending…', true]);
  await until(() => t.env.control.shopRequests('mic-gift-send', id).length === 1, { what: 'the request held' });

  // The transport drops; the library reconnects before the lost banner's 2.5 s.
  await page.evaluate(() => window.bramlyneCore.getSocket().io.engine.close());
  await until(async () => !(await connected(page)), { what: 'disconnected' });
  await page.clock.runFor(2300);
  await until(() => connected(page), { what: 'connected again' });
  assert.deepEqual(await send(), ['Send', false, 'Not connected to the server.']);
  assert.equal(t.env.control.releaseShopAnswers('mic-gift-send', id), 1);
  t.env.control.setShopAnswer('mic-gift-send', id, null);

  await page.click('.mic-gift-send-btn');
  await clockUntil(page, async () => {
    const s = await send();
    if (s[2] !== '🎉 Sent Rose!') throw new Error(JSON.stringify(s));
    return true;
  }, 'the acknowledgement');
  assert.deepEqual(t.env.control.shopRequests('mic-gift-send', id).map((r) => r.charged), [false, true]);
  assert.equal(t.env.control.walletOf(id).spendable, 20);
});
