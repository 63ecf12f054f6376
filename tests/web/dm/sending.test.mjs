// Sending from a DM window against the dev server: the optimistic element and its echo, equal
// texts confirmed oldest first, an own message from another device, text plus a waiting file,
// slash commands without tags, encryption refused; the message menu, edits and deletes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import {
  mainOf, messagesOf, openDmFrom, pair, peer, roundTrip, sent, typeAndSend, until, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();

async function dmWindow(opts = {}) {
  const p = pair(t, opts);
  if (opts.seed) t.env.control.seedMessages(p.code, opts.seedFrom === 'a' ? p.a.user.id : p.b.user.id, opts.seed);
  const main = await mainOf(t, p.a, { keys: opts.keys });
  const win = await openDmFrom(t, main, p.code);
  await recordNoticesNow(win.page);
  return { ...p, main, win, page: win.page };
}

const ids = async (s) => (await messagesOf(s.page, s.code)).map((m) => m.id);
const texts = async (s) => (await messagesOf(s.page, s.code)).map((m) => m.text);

describe('sending', () => {
  test('the element shows at once with a "sending-" id and takes the server id on the echo, once', async () => {
    const s = await dmWindow();
    t.env.control.holdDm('echo', s.a.user.id);
    await typeAndSend(s.page, s.code, 'hi <there>');
    await waitInPage(s.page, (c) => document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-wrap-own`).length === 1, s.code);
    const [pending] = await messagesOf(s.page, s.code);
    assert.match(pending.id, /^sending-\d+$/);
    assert.equal(pending.text, 'hi <there>');
    assert.equal(await s.page.evaluate((c) => document.getElementById(`dm-float-input-${c}`).textContent, s.code), '', 'the composer is cleared');
    await until(() => t.env.control.heldDm('echo', s.a.user.id) === 1, { what: 'the held echo' });
    t.env.control.releaseDm('echo', s.a.user.id);
    const [stored] = t.env.control.messagesOf(s.code);
    await waitInPage(s.page, ([c, id]) => !!document.querySelector(`#dm-float-messages-${c} [data-msg-id="${id}"]`), [s.code, String(stored.id)]);
    assert.deepEqual(await ids(s), [String(stored.id)]);
  });

  test('two equal texts sent while the echoes are held are confirmed oldest first', async () => {
    const s = await dmWindow();
    t.env.control.holdDm('echo', s.a.user.id);
    await typeAndSend(s.page, s.code, 'same');
    await typeAndSend(s.page, s.code, 'other');
    await typeAndSend(s.page, s.code, 'same');
    await until(() => t.env.control.heldDm('echo', s.a.user.id) === 3, { what: 'three held echoes' });
    const before = await ids(s);
    t.env.control.releaseDm('echo', s.a.user.id);
    const stored = t.env.control.messagesOf(s.code).map((m) => String(m.id));
    await until(async () => (await ids(s)).every((id) => /^\d+$/.test(id)), { what: 'all confirmed' });
    assert.equal(before.length, 3);
    assert.deepEqual(await ids(s), stored, 'each element took its own echo, in order');
    assert.deepEqual(await texts(s), ['same', 'other', 'same']);
  });

  test('an own message from another device appears once and confirms no pending element', async () => {
    const s = await dmWindow();
    const other = await peer(t.env.chatOrigin, s.a);
    t.closers.push(async () => other.close());
    t.env.control.holdDm('echo', s.a.user.id);
    other.emit('send-message', { code: s.code, content: 'from my phone' });
    await until(() => t.env.control.heldDm('echo', s.a.user.id) === 1, { what: "the phone's echo held" });
    await typeAndSend(s.page, s.code, 'typed here');
    await until(() => t.env.control.heldDm('echo', s.a.user.id) === 2, { what: 'both echoes held' });
    t.env.control.releaseDm('echo', s.a.user.id);
    const [phone, here] = t.env.control.messagesOf(s.code);
    await until(async () => (await ids(s)).length === 2 && (await ids(s)).every((id) => /^\d+$/.test(id)), { what: 'both shown with server ids' });
    await roundTrip(s.page);
    const list = await messagesOf(s.page, s.code);
    assert.deepEqual(list.map((m) => [m.text, m.id, m.own]), [['typed here', String(here.id), true], ['from my phone', String(phone.id), true]]);
  });

  test('text plus a waiting file are two messages, text first', async () => {
    const s = await dmWindow();
    await s.page.evaluate((c) => {
      const { seams } = window.bramlyneCore;
      seams.provide('uploadAndSend', async (file, code) => {
        const content = `[file:${file.name}](/uploads/x.txt|${file.size})`;
        window.bramlyneCore.getSocket().emit('send-message', { code, content });
        return content;
      }, { replace: true });
      seams.call('queueDmAttachment', new File(['abc'], 'notes.txt', { type: 'text/plain' }), c);
    }, s.code);
    const since = t.env.control.log.since(0).length;
    await typeAndSend(s.page, s.code, 'see attached');
    await until(() => sent(t.env, s.a.user.id, 'send-message', since).length === 2, { what: 'two sends' });
    assert.deepEqual(sent(t.env, s.a.user.id, 'send-message', since).map((e) => e.payload.content), ['see attached', '[file:notes.txt](/uploads/x.txt|3)']);
    await until(async () => (await ids(s)).length === 2 && (await ids(s)).every((id) => /^\d+$/.test(id)), { what: 'both confirmed' });
    assert.equal(await s.page.evaluate((c) => window.bramlyneCore.seams.call('dmState', c).pendingFile, s.code), null);
  });

  test('a slash command wrapped in tags goes bare', async () => {
    const s = await dmWindow();
    const since = t.env.control.log.since(0).length;
    await s.page.click(`#dm-float-input-${s.code}`);
    await s.page.click(`#dm-float-fmt-toolbar-${s.code} [data-cmd="bold"]`);
    await s.page.keyboard.type('/shrug now');
    await s.page.keyboard.press('Enter');
    const [e] = await until(() => {
      const l = sent(t.env, s.a.user.id, 'send-message', since);
      return l.length ? l : null;
    }, { what: 'the send' });
    assert.equal(e.payload.content, '/shrug now');
  });

  test('a DM that must be encrypted without a key store is not sent; composer keeps its text', async () => {
    const s = await dmWindow({ a: { extra: { differentCountryLogin: true } }, keys: false });
    // Without a key pair on this device the window offers to enable encryption: declined.
    await waitInPage(s.page, () => document.getElementById('native-dialog-title')?.textContent === 'Enable Secure Messaging'
      && getComputedStyle(document.getElementById('native-dialog')).display !== 'none');
    await s.page.click('#native-dialog-cancel');
    const since = t.env.control.log.since(0).length;
    await typeAndSend(s.page, s.code, 'secret');
    await waitNotice(s.page, 'Encryption failed — message not sent: Encryption is not ready yet.');
    await roundTrip(s.page);
    assert.equal(sent(t.env, s.a.user.id, 'send-message', since).length, 0);
    assert.equal(await s.page.evaluate((c) => document.getElementById(`dm-float-input-${c}`).textContent, s.code), 'secret');
    assert.equal((await messagesOf(s.page, s.code)).length, 0);
  });
});

const openMenu = async (s, id) => {
  await s.page.click(`#dm-float-messages-${s.code} [data-msg-id="${id}"] .dm-float-bubble`, { button: 'right' });
  return s.page.evaluate(() => [...document.querySelectorAll('#dm-msg-ctx [data-action]')].map((b) => b.textContent));
};

describe('menu', () => {
  test('items by ownership and rights; Copy text only for readable texts', async () => {
    const cases = [
      { who: 'mine', admin: false, items: ['React', 'Mark as unread from here', 'Copy text', 'Edit', 'Delete'] },
      { who: 'theirs', admin: false, items: ['React', 'Mark as unread from here', 'Copy text'] },
      { who: 'theirs', admin: true, items: ['React', 'Mark as unread from here', 'Copy text', 'Delete'] },
      { who: 'theirs', admin: false, content: JSON.stringify({ v: 2, iv: 'AAAAAAAAAAAAAAAA', ct: 'BBBBBBBBBBBBBBBBBBBB' }), items: ['React', 'Mark as unread from here'] },
    ];
    for (const c of cases) {
      const s = await dmWindow({ a: { isAdmin: c.admin }, seed: [c.content || 'hello'], seedFrom: c.who === 'mine' ? 'a' : 'b' });
      const [m] = await messagesOf(s.page, s.code);
      assert.deepEqual(await openMenu(s, m.id), c.items, JSON.stringify(c));
    }
  });

  test('React opens the quick-reaction bar at the item; Copy text files "Copied!"', async () => {
    const s = await dmWindow({ seed: ['hello'] });
    await s.page.evaluate(() => {
      window.__quick = [];
      window.bramlyneCore.seams.provide('showQuickReact', (anchor, code, id) => window.__quick.push([anchor.textContent, code, id]), { replace: true });
    });
    const [m] = await messagesOf(s.page, s.code);
    await openMenu(s, m.id);
    await s.page.click('#dm-msg-ctx [data-action="react"]');
    assert.deepEqual(await s.page.evaluate(() => window.__quick), [['React', s.code, Number(m.id)]]);
    assert.equal(await s.page.evaluate(() => !!document.getElementById('dm-msg-ctx')), false);
    await openMenu(s, m.id);
    await s.page.click('#dm-msg-ctx [data-action="copy"]');
    await waitNotice(s.page, 'Copied!');
  });

  test('Enter saves an edit, Escape cancels; a still-sending message cannot be edited', async () => {
    const s = await dmWindow({ seed: ['first text'], seedFrom: 'a' });
    const [m] = await messagesOf(s.page, s.code);
    await openMenu(s, m.id);
    await s.page.click('#dm-msg-ctx [data-action="edit"]');
    await s.page.keyboard.type(' changed');
    await s.page.keyboard.press('Escape');
    assert.equal((await messagesOf(s.page, s.code))[0].text, 'first text');
    assert.equal(await s.page.evaluate(() => !!document.querySelector('.dm-editing')), false);
    const since = t.env.control.log.since(0).length;
    await openMenu(s, m.id);
    await s.page.click('#dm-msg-ctx [data-action="edit"]');
    await s.page.keyboard.type(' changed');
    await s.page.keyboard.press('Enter');
    const [e] = await until(() => {
      const l = sent(t.env, s.a.user.id, 'edit-message', since);
      return l.length ? l : null;
    }, { what: 'the edit' });
    assert.deepEqual(e.payload, { messageId: Number(m.id), content: 'first text changed', code: s.code });
    assert.equal((await messagesOf(s.page, s.code))[0].text, 'first text changed (edited)');

    t.env.control.holdDm('echo', s.a.user.id);
    await typeAndSend(s.page, s.code, 'in flight');
    await waitInPage(s.page, (c) => !!document.querySelector(`#dm-float-messages-${c} [data-msg-id^="sending-"]`), s.code);
    const pending = (await messagesOf(s.page, s.code)).find((x) => x.id.startsWith('sending-'));
    await openMenu(s, pending.id);
    await s.page.click('#dm-msg-ctx [data-action="edit"]');
    await waitNotice(s.page, 'Message is still sending — try again in a moment.');
    t.env.control.releaseDm('echo', s.a.user.id);
  });

  test("Delete asks, then the server's delete removes the element", async () => {
    const s = await dmWindow({ seed: ['bye'], seedFrom: 'a' });
    const [m] = await messagesOf(s.page, s.code);
    await openMenu(s, m.id);
    await s.page.click('#dm-msg-ctx [data-action="delete"]');
    await waitInPage(s.page, () => document.getElementById('native-dialog').style.display !== 'none');
    assert.equal(await s.page.evaluate(() => document.getElementById('native-dialog-text').textContent), 'Delete this message?');
    await s.page.click('#native-dialog-ok');
    await waitInPage(s.page, (c) => document.querySelectorAll(`#dm-float-messages-${c} [data-msg-id]`).length === 0, s.code);
    assert.deepEqual(t.env.control.messagesOf(s.code), []);
    assert.deepEqual((await notices(s.page)).filter((n) => n.kind === 'error'), []);
  });
});
