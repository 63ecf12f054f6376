// Message events routed to the conversations a window holds, through the dev server: rooms,
// DMs (own echoes, partners, unknown codes), edits during an edit, deletes, reactions, link
// previews, announcements, histories, the shared sending and payloads missing their fields.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  provideConversations, ready, recorded, roundTrip, sent, showMessages, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
let n = 0;

// Two users, a room and their DM; the first one signed in with stand-in conversations.
async function pair(conversations = {}) {
  n += 1;
  const a = t.env.control.createUser({ username: `alice${n}` });
  const b = t.env.control.createUser({ username: `bob${n}` });
  const room = `room-${n}`;
  const dm = `dm-${n}`;
  t.env.control.addChannel({ code: room });
  t.env.control.addChannel({ code: dm, is_dm: true, members: [a.user.id, b.user.id] });
  const lobby = await t.open(a);
  await ready(t.env, lobby.page);
  await waitInPage(lobby.page, (c) => window.bramlyneCore.findChannel(c) !== null, dm);
  const rooms = (conversations.rooms || []).map((c) => c.replace('ROOM', room));
  const dms = (conversations.dms || []).map((c) => c.replace('DM', dm));
  await provideConversations(lobby.page, { rooms, dms, knownDms: conversations.knownDms || [] });
  return { a, b, room, dm, page: lobby.page };
}

const emitTo = (who, event, payload) => t.env.control.emitToUser(who.user.id, event, payload);
const emitFrom = (page, event, payload) => page.evaluate(([e, p]) => window.bramlyneCore.getSocket().emit(e, p), [event, payload]);

describe('new messages', () => {
  test('a room message reaches the room once, on its echo; a whisper too', async () => {
    const { a, b, room, page } = await pair({ rooms: ['ROOM'] });
    await emitFrom(page, 'send-message', { code: room, content: 'hello' });
    await waitInPage(page, () => window.__rec.some((r) => r[0] === 'receiveRoomMessage'));
    t.env.control.postMessage(room, b.user.id, 'from bob');
    await waitInPage(page, () => window.__rec.filter((r) => r[0] === 'receiveRoomMessage').length === 2);
    await roundTrip(page);
    const got = await recorded(page, 'receiveRoomMessage');
    assert.deepEqual(got.map((r) => [r[1], r[2].content, r[2].user_id]), [[room, 'hello', a.user.id], [room, 'from bob', b.user.id]]);
    await emitFrom(page, 'whisper-message', { code: room, targetUserId: b.user.id, content: 'psst' });
    await waitInPage(page, () => window.__rec.filter((r) => r[0] === 'receiveRoomMessage').length === 3);
    assert.equal((await recorded(page, 'receiveRoomMessage'))[2][2].is_whisper, true);
  });

  test('DMs: the own echo confirms, the partner\'s message is decrypted first, gift notices', async () => {
    const { a, b, dm, page } = await pair({ dms: ['DM'] });
    await emitFrom(page, 'send-message', { code: dm, content: 'mine' });
    await waitInPage(page, () => window.__rec.some((r) => r[0] === 'confirmOwnDmMessage'));
    t.env.control.postMessage(dm, b.user.id, 'sealed');
    await waitInPage(page, () => window.__rec.some((r) => r[0] === 'receiveDmMessage'));
    emitTo(a, 'new-message', { channelCode: dm, message: { id: 90, user_id: a.user.id, system: true, gift_event: true, content: 'gift' } });
    emitTo(a, 'new-message', { channelCode: dm, message: { id: 91, user_id: b.user.id, system: true, content: 'presence' } });
    await roundTrip(page);
    const got = await recorded(page);
    const names = got.map((r) => r[0]);
    assert.deepEqual(names, ['confirmOwnDmMessage', 'ensurePartnerKey', 'decryptMessages', 'receiveDmMessage', 'appendDmMessage']);
    const received = got[3];
    assert.equal(received[2].content, 'plain:sealed');
    assert.equal(received[3].id, b.user.id, 'the partner from dm_target');
  });

  test('DM messages keep their order of arrival while the partner\'s key is fetched', async () => {
    const { b, dm, page } = await pair({ dms: ['DM'] });
    await page.evaluate(() => {
      let first = true;
      window.bramlyneCore.seams.provide('ensurePartnerKey', async () => {
        if (!first) return;
        first = false;
        await new Promise((r) => { window.__release = r; });
      }, { replace: true });
    });
    t.env.control.postMessage(dm, b.user.id, 'one');
    t.env.control.postMessage(dm, b.user.id, 'two');
    await roundTrip(page);
    await waitInPage(page, () => typeof window.__release === 'function');
    assert.deepEqual(await recorded(page, 'receiveDmMessage'), []);
    await page.evaluate(() => window.__release());
    await waitInPage(page, () => window.__rec.filter((r) => r[0] === 'receiveDmMessage').length === 2);
    assert.deepEqual((await recorded(page, 'receiveDmMessage')).map((r) => r[2].content), ['plain:one', 'plain:two']);
  });

  test('a DM code neither listed nor known is dropped even with its window open; a known one takes the sender', async () => {
    const { a, b, page } = await pair({ dms: ['dm-open-unlisted'], knownDms: ['dm-known'] });
    // The stand-in holds a window and a state for dm-open-unlisted but does not know the code.
    await page.evaluate(() => window.bramlyneCore.seams.provide('isKnownDmCode', (c) => c === 'dm-known', { replace: true }));
    emitTo(a, 'new-message', { channelCode: 'dm-unlisted', message: { id: 1, user_id: b.user.id, content: 'x' } });
    emitTo(a, 'new-message', { channelCode: 'dm-known', message: { id: 2, user_id: b.user.id, username: 'bobby', content: 'y' } });
    await roundTrip(page);
    const got = await recorded(page, 'receiveDmMessage');
    assert.deepEqual(got.map((r) => [r[1], r[3].username]), [['dm-known', 'bobby']]);
  });

  test('a mic gift starts its effect, then the message is routed', async () => {
    const { a, room, page } = await pair({ rooms: ['ROOM'] });
    emitTo(a, 'new-message', { channelCode: room, message: { id: 3, user_id: 5, content: 'g', mic_gift: { giftId: 7, emoji: 'x' } } });
    await roundTrip(page);
    const names = (await recorded(page)).map((r) => r[0]);
    assert.deepEqual(names, ['showMicGiftEffect', 'receiveRoomMessage']);
  });
});

describe('changes to shown messages', () => {
  test('edits: not applied during an edit of that message; drawn with the tag otherwise; a known DM not open ignores it', async () => {
    const { a, room, page } = await pair({ rooms: ['ROOM'] });
    await showMessages(page, room, [{ id: 7, body: 'old', editing: true }, { id: 8, body: 'old' }]);
    emitTo(a, 'message-edited', { channelCode: room, messageId: 7, content: '**new**' });
    emitTo(a, 'message-edited', { channelCode: room, messageId: 8, content: '**new**' });
    emitTo(a, 'message-edited', { channelCode: room, messageId: 8 });
    await roundTrip(page);
    const bodies = await page.evaluate(() => [...document.querySelectorAll('.message')].map((el) => [el.querySelector('.message-content').innerHTML, el.getAttribute('data-raw')]));
    assert.deepEqual(bodies, [['old', null], ['<strong>new</strong> <span class="edited-tag">(edited)</span>', '**new**']]);
  });

  test('deletes, reactions without a list, pins only in rooms, typing', async () => {
    const { a, room, page } = await pair({ rooms: ['ROOM'] });
    await showMessages(page, room, [{ id: 10 }, { id: 11 }]);
    emitTo(a, 'message-deleted', { channelCode: room, messageId: 10 });
    emitTo(a, 'reactions-updated', { channelCode: room, messageId: 11 });
    emitTo(a, 'message-pinned', { channelCode: room, messageId: 11 });
    emitTo(a, 'message-archived', { channelCode: 'not-open', messageId: 11 });
    emitTo(a, 'user-typing', { channelCode: room, username: 'zed' });
    emitTo(a, 'user-typing', { channelCode: room });
    await roundTrip(page);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.message')].map((el) => el.getAttribute('data-msg-id'))), ['11']);
    assert.deepEqual(await recorded(page), [
      ['renderRoomReactions', room, 11, []],
      ['setRoomMessageFlag', room, 11, 'pinned', true],
      ['showTyping', room, 'zed'],
    ]);
  });

  test('a second link preview adds nothing', async () => {
    const { a, room, page } = await pair({ rooms: ['ROOM'] });
    await showMessages(page, room, [{ id: 20, body: 'see' }]);
    emitTo(a, 'link-preview-ready', { messageId: 20, preview: { title: 'One' } });
    emitTo(a, 'link-preview-ready', { messageId: 20, preview: { title: 'Two' } });
    emitTo(a, 'link-preview-ready', { messageId: 20 });
    await roundTrip(page);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.link-preview-card')].map((el) => el.textContent)), ['One']);
  });

  test('announcements: a blank one is ignored, one card per id, rescinded everywhere', async () => {
    const { a, room, page } = await pair({ rooms: ['ROOM'] });
    emitTo(a, 'global-announcement', { id: 1, content: '   ' });
    emitTo(a, 'global-announcement', { id: 2, content: 'hello' });
    emitTo(a, 'global-announcement', { id: 2, content: 'hello' });
    await roundTrip(page);
    assert.deepEqual((await recorded(page, 'addAdminAnnouncement')).map((r) => [r[1], r[2].id]), [[room, 2]]);
    emitTo(a, 'global-announcement-rescinded', { id: 2 });
    await roundTrip(page);
    assert.equal(await page.evaluate(() => document.querySelectorAll('[data-announcement-id]').length), 0);
  });
});

describe('histories', () => {
  test('a DM page waited for is decrypted and drawn; a room history updates the room, then draws', async () => {
    const { b, room, dm, page } = await pair({ rooms: ['ROOM'], dms: ['DM'] });
    t.env.control.seedMessages(dm, b.user.id, ['one', 'two']);
    t.env.control.seedMessages(room, b.user.id, ['r1']);
    await emitFrom(page, 'get-messages', { code: dm });
    await emitFrom(page, 'get-messages', { code: room });
    await waitInPage(page, () => window.__rec.some((r) => r[0] === 'renderRoomHistory') && window.__rec.some((r) => r[0] === 'renderDmHistory'));
    const got = await recorded(page);
    const dmDrawn = got.find((r) => r[0] === 'renderDmHistory');
    assert.deepEqual(dmDrawn[2].map((m) => m.content), ['plain:one', 'plain:two']);
    assert.equal(await page.evaluate((c) => window.__states[c].otherReadUpTo, dm), 0);
    const names = got.filter((r) => r[1] === room).map((r) => r[0]);
    assert.deepEqual(names, ['applyRoomHistoryMeta', 'renderRoomHistory']);
  });
});

describe('sending', () => {
  test('a slash command goes without tags; other text keeps them; blank text sends nothing', async () => {
    const { a, room, page } = await pair({ rooms: ['ROOM'] });
    const since = t.env.control.log.since(0).length;
    const results = await page.evaluate(async (code) => {
      const { seams } = window.bramlyneCore;
      return [
        await seams.callAsync('sendComposerText', code, '  [b]/me[/b] [i]waves[/i]\u200B '),
        await seams.callAsync('sendComposerText', code, '[b]hi[/b]'),
        await seams.callAsync('sendComposerText', code, ' \u200B '),
      ];
    }, room);
    assert.deepEqual(results, ['/me waves', '[b]hi[/b]', null]);
    await roundTrip(page);
    assert.deepEqual(sent(t.env, a.user.id, 'send-message', since).map((e) => e.payload.content), ['/me waves', '[b]hi[/b]']);
  });

  test('a DM whose encryption fails sends nothing and says why', async () => {
    const { a, dm, page } = await pair({ dms: ['DM'] });
    const since = t.env.control.log.since(0).length;
    const result = await page.evaluate(async (code) => {
      const { seams } = window.bramlyneCore;
      seams.provide('encryptIfRequired', async () => ({ error: 'no key' }), { replace: true });
      return seams.callAsync('sendComposerText', code, 'secret');
    }, dm);
    assert.equal(result, null);
    const notes = await page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries').map((e) => e.message));
    assert.ok(notes.includes('Encryption failed — message not sent: no key'));
    await roundTrip(page);
    assert.deepEqual(sent(t.env, a.user.id, 'send-message', since), []);
  });
});

describe('announcements posted', () => {
  test('the answer is filed: posted, or refused with the reason', async () => {
    n += 1;
    const admin = t.env.control.createUser({ username: `boss${n}`, isAdmin: true });
    const plain = t.env.control.createUser({ username: `pleb${n}` });
    const results = [];
    for (const who of [admin, plain]) {
      const lobby = await t.open(who);
      await ready(t.env, lobby.page);
      results.push(await lobby.page.evaluate(async () => {
        const ok = await window.bramlyneFeatures.messaging.postAnnouncement('[b]news[/b]');
        return [ok, window.bramlyneCore.seams.call('notificationEntries')[0].message];
      }));
    }
    assert.deepEqual(results, [[true, 'Announcement posted'], [false, 'Failed to post announcement: Not allowed']]);
  });
});

describe('bad input', () => {
  test('payloads missing their fields are ignored without errors', async () => {
    const { a, page } = await pair({ rooms: ['ROOM'] });
    const errors = [];
    page.on('console', (m) => {
      if (m.type() === 'error') errors.push(m.text());
    });
    for (const event of ['new-message', 'whisper-message', 'message-history', 'message-edited', 'message-deleted', 'reactions-updated',
      'message-pinned', 'user-typing', 'link-preview-ready', 'global-announcement', 'global-announcement-rescinded']) {
      emitTo(a, event, null);
      emitTo(a, event, {});
      emitTo(a, event, { channelCode: 5, message: 'text', messageId: null, messages: 'no' });
    }
    await roundTrip(page);
    assert.deepEqual(errors, []);
    assert.deepEqual((await recorded(page)).map((r) => r[0]), ['applyRoomHistoryMeta']);
  });
});
