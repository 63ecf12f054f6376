// Read receipts and "Seen" in a DM window: a focused burst sends one receipt for the last
// message 500 ms after it; "Seen" on the last own message the partner has read, live and from
// the history; "dm_read_status" "false" sends and shows none.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { flushWindow } from '../social/support.mjs';
import {
  mainOf, mainOnClock, messagesOf, openDmFrom, openDmOnClock, pair, peer, roundTrip, sent, typeAndSend, until, useLobbyEnv,
  waitInPage,
} from './support.mjs';

const t = useLobbyEnv();

describe('receipts', () => {
  test('a burst of live messages while focused sends one "mark-read" with the last id, 500 ms after the last', async () => {
    const { a, b, code } = pair(t);
    const main = await mainOnClock(t, a);
    const win = await openDmOnClock(main, code);
    main.host.focus(`dm-${code}`);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    await roundTrip(win.page);
    const since = t.env.control.log.since(0).length;
    for (const text of ['one', 'two', 'three']) partner.emit('send-message', { code, content: text });
    await waitInPage(win.page, (c) => document.querySelectorAll(`#dm-float-messages-${c} [data-msg-id]`).length === 3, code);
    const last = t.env.control.messagesOf(code).pop();
    await win.page.clock.runFor(499);
    await flushWindow(t.env, win.page, a.user.id, 'before');
    assert.equal(sent(t.env, a.user.id, 'mark-read', since).length, 0, 'nothing before 500 ms');
    await win.page.clock.runFor(1);
    await until(() => sent(t.env, a.user.id, 'mark-read', since).length === 1, { what: 'the receipt' });
    await win.page.clock.runFor(2000);
    await flushWindow(t.env, win.page, a.user.id, 'after');
    assert.deepEqual(sent(t.env, a.user.id, 'mark-read', since).map((e) => e.payload), [{ code, messageId: last.id }]);
    await partner.next('dm-message-read', (p) => p.messageId === last.id);
  });

  test('"Seen" sits on the last own message whose id is at most what the partner read, live and after a reload', async () => {
    const { a, b, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    for (const text of ['first', 'second', 'third']) await typeAndSend(win.page, code, text);
    await until(async () => (await messagesOf(win.page, code)).every((m) => /^\d+$/.test(m.id)) && (await messagesOf(win.page, code)).length === 3, { what: 'confirmed' });
    const [, second] = t.env.control.messagesOf(code);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.emit('mark-read', { code, messageId: second.id });
    const seenOn = async () => (await messagesOf(win.page, code)).filter((m) => m.seen).map((m) => m.text);
    await until(async () => (await seenOn()).length === 1, { what: 'Seen' });
    assert.deepEqual(await seenOn(), ['second']);
    const title = await win.page.evaluate((c) => document.querySelector(`#dm-float-messages-${c} .dm-seen-indicator`).title, code);
    assert.equal(title, `Seen by ${b.user.displayName}`);
    await win.page.reload();
    await waitInPage(win.page, (c) => document.querySelectorAll(`#dm-float-messages-${c} [data-msg-id]`).length === 3, code);
    assert.deepEqual(await seenOn(), ['second'], 'the history carries what the partner read');
  });

  test('with "dm_read_status" "false" no receipt goes out and no "Seen" shows', async (ctx) => {
    const { a, b, code } = pair(t);
    t.env.control.setServerSetting('dm_read_status', 'false');
    ctx.after(() => t.env.control.setServerSetting('dm_read_status', 'true'));
    const own = t.env.control.seedMessages(code, a.user.id, ['mine'])[0];
    const main = await mainOnClock(t, a);
    const win = await openDmOnClock(main, code);
    main.host.focus(`dm-${code}`);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.emit('send-message', { code, content: 'hello' });
    await waitInPage(win.page, (c) => document.querySelectorAll(`#dm-float-messages-${c} [data-msg-id]`).length === 2, code);
    t.env.control.emitToUser(a.user.id, 'dm-message-read', { channelCode: code, messageId: own.id });
    await roundTrip(win.page);
    await win.page.clock.runFor(1000);
    await flushWindow(t.env, win.page, a.user.id, 'after');
    assert.equal(sent(t.env, a.user.id, 'mark-read').length, 0);
    assert.equal((await messagesOf(win.page, code)).some((m) => m.seen), false);
  });
});

describe('unread while shown', () => {
  test('messages to a shown window without focus raise its badge; focus clears it and reads the newest at once', async () => {
    const { a, b, code } = pair(t);
    const main = await mainOf(t, a);
    const win = await openDmFrom(t, main, code);
    main.host.focus('main');
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.emit('send-message', { code, content: 'one' });
    partner.emit('send-message', { code, content: 'two' });
    const badge = () => win.page.evaluate((c) => {
      const d = document.getElementById(`dm-float-unread-dot-${c}`);
      return d.style.display === 'none' ? null : d.textContent;
    }, code);
    await until(async () => (await badge()) === '2', { what: 'the badge at 2' });
    assert.equal(await win.page.evaluate((c) => window.bramlyneCore.findChannel(c).unreadCount, code), 2);
    const since = t.env.control.log.since(0).length;
    main.host.focus(`dm-${code}`);
    await until(async () => (await badge()) === null, { what: 'the badge cleared' });
    const last = t.env.control.messagesOf(code).pop();
    const [receipt] = await until(() => {
      const l = sent(t.env, a.user.id, 'mark-read', since);
      return l.length ? l : null;
    }, { what: 'the receipt' });
    assert.deepEqual(receipt.payload, { code, messageId: last.id });
    assert.equal(await win.page.evaluate((c) => window.bramlyneCore.findChannel(c).unreadCount, code), 0);
  });
});
