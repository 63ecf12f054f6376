// The dev server's DMs: one channel per pair with the partner as dm_target, opening (silent for
// the partner), blocked pairs, read marks into history and unread counts in lists, BUZZ with its answer, deletion, the
// friends-only rule with grace, offline threads at connect, held echoes and history pages.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { connectPeer, peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();
const user = peerUser;
const ack = (p, event, payload) => new Promise((resolve) => p.socket.emit(event, payload, resolve));

describe('opening', () => {
  test('"start-dm" opens one channel; the requester hears it, the partner silently; each sees the other', async () => {
    const a = await user({ displayName: 'Ann' });
    const b = await user({ displayName: 'Ben' });
    a.emit('start-dm', { targetUserId: b.id });
    const mine = await a.next('dm-opened');
    const theirs = await b.next('dm-opened');
    assert.equal(mine.code, theirs.code);
    assert.deepEqual([mine.silent, theirs.silent, mine.is_dm], [false, true, true]);
    assert.deepEqual([mine.dm_target.id, mine.dm_target.display_name, theirs.dm_target.id], [b.id, 'Ben', a.id]);
    a.emit('start-dm', { targetUserId: b.id });
    assert.equal((await a.next('dm-opened', (p) => p !== mine)).code, mine.code, 'the same channel again');
    a.emit('get-channels');
    b.emit('get-channels');
    const listA = await a.next('channels-list');
    const listB = await b.next('channels-list');
    assert.equal(listA.find((c) => c.code === mine.code).dm_target.id, b.id);
    assert.equal(listB.find((c) => c.code === mine.code).dm_target.id, a.id);
    assert.equal('members' in listA.find((c) => c.code === mine.code), false);
  });

  test('no DM between a blocked pair, nor with oneself or nobody', async () => {
    const a = await user();
    const b = await user();
    srv.control.blockUser(b.id, a.id);
    for (const target of [b.id, a.id, 99999, 'x']) a.emit('start-dm', { targetUserId: target });
    await a.roundTrip();
    assert.deepEqual(a.got('dm-opened'), []);
    assert.equal(a.got('error-msg').length, 4);
    const { code } = srv.control.openDm(a.id, b.id);
    a.emit('send-message', { code, content: 'hi' });
    await a.next('error-msg', (t) => (typeof t === 'string' ? t : t && t.message) === 'You cannot message this user');
    assert.deepEqual(srv.control.messagesOf(code), []);
  });
});

describe('conversation', () => {
  test('read marks go to the partner and into the history; bad ids are dropped', async () => {
    const a = await user();
    const b = await user();
    const { code } = srv.control.openDm(a.id, b.id);
    const [m1, m2] = srv.control.seedMessages(code, a.id, ['one', 'two']);
    for (const bad of [0, -1, 'x', 1.5, null]) b.emit('mark-read', { code, messageId: bad });
    b.emit('mark-read', { code, messageId: m2.id });
    assert.equal((await a.next('dm-message-read')).messageId, m2.id);
    b.emit('mark-read', { code, messageId: m1.id });
    await b.roundTrip();
    assert.equal(a.got('dm-message-read').length, 1, 'never backwards');
    a.emit('get-messages', { code });
    const page = await a.next('message-history');
    assert.deepEqual([page.dmReadReceipts, page.messages.length], [{ otherReadUpTo: m2.id }, 2]);
  });

  test('channel lists count, for each side, the partner\'s messages after its read mark', async () => {
    const a = await user();
    const b = await user();
    const { code } = srv.control.openDm(a.id, b.id);
    const [, m2] = srv.control.seedMessages(code, a.id, ['one', 'two', 'three']);
    srv.control.seedMessages(code, b.id, ['reply']);
    const counts = async () => {
      const out = [];
      for (const p of [a, b]) {
        p.emit('get-channels');
        await p.roundTrip();
        out.push(p.got('channels-list').at(-1).find((c) => c.code === code).unread_count);
      }
      return out;
    };
    assert.deepEqual(await counts(), [1, 3]);
    b.emit('mark-read', { code, messageId: m2.id });
    await a.next('dm-message-read');
    assert.deepEqual(await counts(), [1, 1]);
  });

  test('a first DM page holds 100 messages, older pages the limit asked', async () => {
    const a = await user();
    const b = await user();
    const { code } = srv.control.openDm(a.id, b.id);
    const all = srv.control.seedMessages(code, b.id, Array.from({ length: 130 }, (_, i) => `m${i}`));
    a.emit('get-messages', { code });
    const first = await a.next('message-history');
    assert.deepEqual([first.messages.length, first.messages[0].id], [100, all[30].id]);
    a.emit('get-messages', { code, before: all[30].id, limit: 50 });
    const older = await a.next('message-history', (p) => p !== first);
    assert.equal(older.messages.length, 30);
  });

  test('BUZZ reaches the partner and is answered; a scripted refusal comes back', async () => {
    const a = await user({ displayName: 'Ann' });
    const b = await user();
    const { code } = srv.control.openDm(a.id, b.id);
    assert.deepEqual(await ack(a, 'dm-buzz', { code }), { ok: true });
    assert.deepEqual(await b.next('dm-buzz'), { channelCode: code, fromUserId: a.id, fromUsername: 'Ann' });
    srv.control.answerNextBuzz(a.id, { ok: false, error: 'Later' });
    assert.deepEqual(await ack(a, 'dm-buzz', { code }), { ok: false, error: 'Later' });
    assert.deepEqual(await ack(a, 'dm-buzz', { code: 'nope' }), { ok: false, error: 'Conversation not found' });
  });

  test('"delete-dm" removes the channel for both; a stranger cannot', async () => {
    const a = await user();
    const b = await user();
    const c = await user();
    const { code } = srv.control.openDm(a.id, b.id);
    c.emit('delete-dm', { code });
    await c.next('error-msg');
    a.emit('delete-dm', { code });
    assert.deepEqual(await a.next('channel-deleted'), { code });
    assert.deepEqual(await b.next('channel-deleted'), { code });
    b.emit('get-channels');
    assert.equal((await b.next('channels-list')).some((ch) => ch.code === code), false);
  });
});

describe('friends-only', () => {
  test('a non-friend without grace is refused; grace, friendship and administrators pass', async () => {
    const picky = await user({ displayName: 'Picky' });
    const stranger = await user();
    const admin = await user({ isAdmin: true });
    srv.control.setDmFriendsOnly(picky.id, true);
    const { code } = srv.control.openDm(stranger.id, picky.id);
    stranger.emit('send-message', { code, content: 'hi' });
    await stranger.next('error-msg', (t) => t === 'Picky only accepts messages from friends');
    assert.deepEqual(await ack(stranger, 'dm-buzz', { code }), { ok: false, error: 'Picky only accepts messages from friends' });
    srv.control.setFriendsGrace(stranger.id, picky.id, true);
    assert.deepEqual(await stranger.next('dm-friends-grace'), { partnerId: picky.id, active: true });
    stranger.emit('send-message', { code, content: 'thanks' });
    await picky.next('new-message');
    const adminDm = srv.control.openDm(admin.id, picky.id);
    assert.deepEqual(await ack(admin, 'dm-buzz', { code: adminDm.code }), { ok: true });
  });
});

describe('controls', () => {
  test('offline threads come once at the next connect', async () => {
    const who = srv.control.createUser();
    srv.control.setOfflineDms(who.user.id, [{ code: 'x1', dm_target: { username: 'z' } }]);
    const first = await connectPeer(who);
    assert.deepEqual(await first.next('offline-dms'), { threads: [{ code: 'x1', dm_target: { username: 'z' } }] });
    const second = await connectPeer(who);
    await second.roundTrip();
    assert.deepEqual(second.got('offline-dms'), []);
  });

  test('held echoes, history pages and BUZZ answers wait for release, in order', async () => {
    const a = await user();
    const b = await user();
    const { code } = srv.control.openDm(a.id, b.id);
    srv.control.holdDm('echo', a.id);
    a.emit('send-message', { code, content: 'one' });
    a.emit('send-message', { code, content: 'two' });
    await b.next('new-message', (p) => p.message.content === 'two');
    assert.deepEqual(a.got('new-message'), []);
    assert.equal(srv.control.releaseDm('echo', a.id), 2);
    await a.next('new-message', (p) => p.message.content === 'two');
    assert.deepEqual(a.got('new-message').map((p) => p.message.content), ['one', 'two']);
    srv.control.holdDm('history', a.id);
    a.emit('get-messages', { code });
    await a.roundTrip();
    assert.deepEqual(a.got('message-history'), []);
    srv.control.releaseDm('history', a.id);
    await a.next('message-history');
    srv.control.holdDm('buzzAck', a.id);
    const answered = ack(a, 'dm-buzz', { code });
    await b.next('dm-buzz');
    assert.equal(srv.control.heldDm('buzzAck', a.id), 1);
    srv.control.releaseDm('buzzAck', a.id);
    assert.deepEqual(await answered, { ok: true });
  });
});
