// The dev server's gifts over raw sockets: room gifts and gifts between members charged once,
// refused without funds or rights, the recipient told; mic gifts acknowledged with each
// reason, the effect and the message to the room; the catalogue over REST and its notice.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

let n = 0;
const user = (fields = {}) => srv.control.createUser({ username: `g${++n}x`, ...fields });
const spend = (who) => srv.control.walletOf(who.user.id).spendable;
const requests = (event, who) => srv.control.shopRequests(event, who.user.id);

describe('room gifts', () => {
  test('another member\'s room only, paid once at the shop\'s price, the owner told', async () => {
    const giver = user({ extra: { qzBalance: 1000 } });
    const owner = user();
    const code = `gr${n}`;
    srv.control.addRoom({ code, name: 'Owned', creator: owner.user.id, members: [] });
    srv.control.addRoom({ code: `${code}own`, name: 'Mine', creator: giver.user.id, members: [] });
    const [g, o] = await Promise.all([socketFor(giver), socketFor(owner)]);
    const rows = [
      [{ roomCode: `${code}own`, tier: 'cozy', duration: 1 }, 'error-msg'],
      [{ roomCode: code, tier: 'nope', duration: 1 }, 'error-msg'],
      [{ roomCode: code, tier: 'cozy', duration: 2 }, 'error-msg'],
      [{ roomCode: 'missing', tier: 'cozy', duration: 1 }, 'error-msg'],
      [{ roomCode: code, tier: 'grand', duration: 12 }, 'gift-room-color-insufficient'],
      [{ roomCode: code, tier: 'cozy', duration: 3 }, 'gift-room-color-sent'],
    ];
    for (const [payload, answer] of rows) {
      g.inbox.length = 0;
      g.emit('gift-room-color', payload);
      await settle(g, o);
      assert.equal(g.inbox.filter((e) => ['error-msg', 'gift-room-color-sent', 'gift-room-color-insufficient'].includes(e[0]))[0]?.[0], answer, JSON.stringify(payload));
    }
    assert.deepEqual(got(g, 'gift-room-color-sent'), [{ roomCode: code, tier: 'cozy' }]);
    const order = g.inbox.map((e) => e[0]).filter((e) => e === 'gift-room-color-sent' || e === 'wallet-balance');
    assert.deepEqual(order, ['gift-room-color-sent', 'wallet-balance'], 'the "-sent" before the new balance');
    assert.equal(spend(giver), 1000 - 270, 'round(100 × 27 / 10)');
    const [card] = got(o, 'gift-room-color-received');
    assert.deepEqual([card.from, card.tier, card.color, card.duration, card.roomName], [giver.user.username, 'cozy', '#26a69a', 3, 'Owned']);
    g.close();
    o.close();
  });

  test('a held gift is charged once, at release; a refused one not at all', async () => {
    const giver = user({ extra: { qzBalance: 500 } });
    const owner = user();
    const code = `gh${n}`;
    srv.control.addRoom({ code, name: 'Held', creator: owner.user.id, members: [] });
    const g = await socketFor(giver);
    srv.control.setShopAnswer('gift-room-crown', giver.user.id, 'hold');
    g.emit('gift-room-crown', { roomCode: code, tier: 'bronze', duration: 1 });
    await settle(g);
    assert.equal(spend(giver), 500);
    assert.equal(srv.control.releaseShopAnswers('gift-room-crown', giver.user.id), 1);
    await settle(g);
    assert.equal(spend(giver), 400);
    srv.control.setShopAnswer('gift-room-crown', giver.user.id, 'refuse');
    g.emit('gift-room-crown', { roomCode: code, tier: 'bronze', duration: 1 });
    await settle(g);
    assert.equal(spend(giver), 400);
    srv.control.setShopAnswer('gift-room-crown', giver.user.id, null);
    assert.deepEqual(requests('gift-room-crown', giver).map((r) => r.charged), [true, false]);
    g.close();
  });
});

describe('gifts between members', () => {
  test('totals in integers, colours above the member\'s own, no strangers, blocked pairs or shortages', async () => {
    const giver = user({ extra: { qzBalance: 100 } });
    const to = user({ extra: { subTier: 'basic' } });
    const [g, t] = await Promise.all([socketFor(giver), socketFor(to)]);
    const rows = [
      ['gift-user-color', { targetUserId: to.user.id, tier: 'basic', duration: 1 }, 'error-msg'],
      ['gift-user-color', { targetUserId: giver.user.id, tier: 'plus', duration: 1 }, 'error-msg'],
      ['gift-user-color', { targetUserId: 99999, tier: 'plus', duration: 1 }, 'error-msg'],
      ['gift-user-color', { targetUserId: to.user.id, tier: 'plus', duration: 'w3' }, 'error-msg'],
      ['gift-user-color', { targetUserId: to.user.id, tier: 'plus', duration: 1 }, 'gift-color-insufficient'],
      ['gift-user-color', { targetUserId: to.user.id, tier: 'plus', duration: 'w1' }, null],
      ['gift-user-badge', { targetUserId: String(to.user.id), tier: 'star', duration: 'w2' }, null],
    ];
    for (const [event, payload, answer] of rows) {
      g.inbox.length = 0;
      g.emit(event, payload);
      await settle(g, t);
      const first = g.inbox.find((e) => e[0] === 'error-msg' || e[0].endsWith('-insufficient'));
      assert.equal(first ? first[0] : null, answer, `${event} ${JSON.stringify(payload)}`);
    }
    assert.deepEqual(got(g, 'gift-color-insufficient'), []);
    assert.equal(spend(giver), 100 - 35 - 14, 'ceil(150 × 7 / 30) and ceil(30 × 14 / 30)');
    const [color] = got(t, 'gift-color-received');
    assert.deepEqual([color.from, color.fromDm, color.tier, color.duration], [giver.user.username, false, 'plus', 'w1']);
    assert.equal(got(t, 'my-subscription').at(-1).tier, 'plus', 'the recipient\'s plans');
    assert.equal(got(t, 'gift-badge-received').length, 1);
    srv.control.setWallet(giver.user.id, { balance: 0, coins: 100 });
    t.emit('block-user', { targetUserId: giver.user.id });
    await settle(t);
    g.inbox.length = 0;
    g.emit('gift-user-crown', { targetUserId: to.user.id, tier: 'bronze', duration: 1 });
    await settle(g);
    assert.equal(got(g, 'error-msg').length, 1, 'a blocked pair');
    assert.equal(spend(giver), 100);
    g.close();
    t.close();
  });
});

describe('mic gifts', () => {
  test('each reason, then the effect and the message to the room, charged once', async () => {
    const giver = user({ extra: { qzBalance: 30 } });
    const owner = user();
    const code = `gm${n}`;
    srv.control.addRoom({ code, name: 'Mic', creator: owner.user.id, members: [giver.user.id] });
    const [g, o] = await Promise.all([socketFor(giver), socketFor(owner)]);
    const send = (payload) => g.timeout(5000).emitWithAck('mic-gift-send', payload);
    assert.deepEqual(await send({ code, giftId: 'rose', targetUserId: owner.user.id }), { ok: false, reason: 'not_viewing' });
    srv.control.seatInRoom(code, giver.user.id);
    srv.control.seatInRoom(code, owner.user.id);
    assert.deepEqual(await send({ code, giftId: 'rose', targetUserId: owner.user.id }), { ok: false, reason: 'no_mic_owner' });
    srv.control.setMicOwner(code, owner.user.id);
    assert.deepEqual(await send({ code, giftId: 'rose', targetUserId: giver.user.id }), { ok: false, reason: 'target_changed' });
    assert.deepEqual(await send({ code, giftId: 'rocket', targetUserId: owner.user.id }), { ok: false, reason: 'insufficient', need: 45, have: 30 });
    assert.equal((await send({ code, giftId: 'nope', targetUserId: owner.user.id })).reason, 'error');
    assert.deepEqual(await send({ code, giftId: 'pizza', targetUserId: owner.user.id }), { ok: true, name: 'Pizza' });
    await settle(g, o);
    assert.equal(spend(giver), 8);
    const fx = got(o, 'mic-gift-fx');
    assert.deepEqual(fx.map((e) => [e.channelCode, e.giftId, e.fxSize]), [[code, 'pizza', 150]]);
    const line = got(o, 'new-message').map((e) => e.message).find((m) => m.mic_gift);
    assert.equal(line.mic_gift.giftId, 'pizza');
    assert.deepEqual(requests('mic-gift-send', giver).filter((r) => r.charged).length, 1);
    srv.control.setShopAnswer('mic-gift-send', giver.user.id, 'refuse');
    assert.equal((await send({ code, giftId: 'rose', targetUserId: owner.user.id })).reason, 'error');
    srv.control.setShopAnswer('mic-gift-send', giver.user.id, null);
    assert.equal(spend(giver), 8);
    g.close();
    o.close();
  });

  test('the catalogue over REST, replaced by a control that tells everyone', async () => {
    const who = user();
    const s = await socketFor(who);
    const get = async () => (await fetch(`${srv.chatOrigin}/api/gifts`, { headers: { Authorization: `Bearer ${who.token}` } })).json();
    assert.deepEqual((await get()).gifts.map((g) => g.id), ['rose', 'pizza', 'rocket']);
    srv.control.setMicGifts([{ id: 'cake', name: 'Cake', emoji: '🎂', cost: 5 }]);
    await settle(s);
    assert.equal(got(s, 'gifts-updated').length, 1);
    assert.deepEqual((await get()).gifts.map((g) => g.id), ['cake']);
    assert.equal((await fetch(`${srv.chatOrigin}/api/gifts`)).status, 401);
    s.close();
  });
});
