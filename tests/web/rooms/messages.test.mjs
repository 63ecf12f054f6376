// A room's messages: the history window, date separators, catch-up after a reconnection, the
// list limit, live messages and unread counts, what one message shows, the context menu with
// its rights, editing in place, the typing line and the mention sound.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import {
  historyShown, mark, openInMain, openRoomPopout, runClockUntil, sentSince, shownIds, uniq, until, useLobbyEnv, userWithRoom, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
const DAY1 = '2026-03-01T15:00:00.000Z';
const DAY2 = '2026-03-02T15:00:00.000Z';

async function roomWith(messages, opts = {}) {
  const room = userWithRoom(t.env, opts);
  const other = t.env.control.createUser({ username: uniq('o'), ...(opts.other || {}) });
  t.env.control.setRoomFields(room.code, { members: [room.id, other.user.id] });
  const seeded = messages.length ? t.env.control.seedMessages(room.code, other.user.id, messages) : [];
  const pop = await openRoomPopout(t, room.who, room.code, opts.popout || {});
  await historyShown(pop.page, room.code);
  return { ...room, other, seeded, pop, page: pop.page };
}

const listOf = (page, code) => page.evaluate((c) => [...document.getElementById(`room-float-messages-${c}`).children].map((el) => (
  el.classList.contains('room-float-date-sep') ? `sep:${el.textContent}` : el.getAttribute('data-msg-id') || el.className)), code);

describe('history and live messages', () => {
  test('a history of 95 shows the newest 80; two days give one separator each', async () => {
    const texts = Array.from({ length: 95 }, (_, i) => ({ content: `m${i}`, created_at: i < 60 ? DAY1 : DAY2 }));
    const { code, seeded, page } = await roomWith(texts);
    const ids = await shownIds(page, code);
    assert.deepEqual(ids, seeded.slice(15).map((m) => m.id));
    const items = await listOf(page, code);
    assert.equal(items.filter((x) => String(x).startsWith('sep:')).length, 2);
    assert.ok(String(items[0]).startsWith('sep:'), 'the first day opens with its separator');
    assert.equal(await page.evaluate((c) => window.bramlyneCore.seams.call('roomState', c).newestMsgId, code), seeded[94].id);
  });

  test('a reconnect asks after the newest id; the same day adds no separator; shown ids are skipped', async () => {
    const { code, id, other, seeded, page } = await roomWith([{ content: 'a', created_at: DAY2 }, { content: 'b', created_at: DAY2 }]);
    const later = t.env.control.seedMessages(code, other.user.id, [{ content: 'c', created_at: DAY2 }]);
    const since = mark(t.env);
    t.env.control.dropConnections(id);
    await t.env.control.log.waitFor((e) => e.seq > since && e.userId === id && e.event === 'get-messages');
    await waitInPage(page, (c) => document.querySelectorAll(`#room-float-messages-${c} [data-msg-id]`).length === 3, code);
    const asked = sentSince(t.env, id, since, ['get-messages']).map((e) => e[1]);
    assert.deepEqual(asked, [{ code, after: seeded[1].id }]);
    assert.deepEqual(await shownIds(page, code), [...seeded, ...later].map((m) => m.id));
    assert.equal((await listOf(page, code)).filter((x) => String(x).startsWith('sep:')).length, 1);
    // A catch-up page holding ids already shown adds only the new one.
    await page.evaluate(([c, list]) => {
      window.bramlyneCore.seams.call('roomState', c).pendingCatchUp = true;
      window.bramlyneCore.seams.call('appendRoomMessages', c, list);
    }, [code, [...seeded, { id: 999999, user_id: 1, username: 'x', content: 'new', created_at: DAY2 }]]);
    assert.deepEqual((await shownIds(page, code)).slice(-2), [later[0].id, 999999]);
  });

  test('at 120 children each new message removes the oldest', async () => {
    const { code, other, page } = await roomWith(Array.from({ length: 80 }, (_, i) => ({ content: `h${i}`, created_at: DAY1 })));
    let count = (await listOf(page, code)).length;
    assert.equal(count, 81);
    for (let i = 0; count < 120; i++, count++) t.env.control.postMessage(code, other.user.id, `live${i}`);
    await waitInPage(page, (c) => document.getElementById(`room-float-messages-${c}`).children.length === 120, code);
    const before = await listOf(page, code);
    const m = t.env.control.postMessage(code, other.user.id, 'one more');
    await waitInPage(page, ([c, mid]) => !!document.querySelector(`#room-float-messages-${c} [data-msg-id="${mid}"]`), [code, m.id]);
    const after = await listOf(page, code);
    assert.equal(after.length, 120);
    assert.deepEqual(after.slice(0, -1), before.slice(1));
  });

  test('an own message appears once, on its echo; only other members raise the channel\'s unread count', async () => {
    const lobby = await t.lobbyFor();
    const code = uniq('unread');
    const other = t.env.control.createUser({ username: uniq('o') });
    t.env.control.addRoom({ code, creator: lobby.id, members: [other.user.id] });
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await waitInPage(lobby.page, (c) => !!window.bramlyneCore.findChannel(c), code);
    await openInMain(lobby.page, code);
    await lobby.page.focus(`#room-float-input-${code}`);
    await lobby.page.keyboard.type('hello me');
    await lobby.page.keyboard.press('Enter');
    await waitInPage(lobby.page, (c) => document.querySelectorAll(`#room-float-messages-${c} .message`).length === 1, code);
    assert.equal(await lobby.page.evaluate((c) => document.getElementById(`room-float-input-${c}`).textContent, code), '');
    // Collapsed: every live message counts on the frame, only others' on the channel.
    await lobby.page.evaluate((c) => document.getElementById(`room-float-minimize-btn-${c}`).click(), code);
    t.env.control.postMessage(code, lobby.id, 'mine');
    t.env.control.postMessage(code, other.user.id, 'theirs');
    await waitInPage(lobby.page, (c) => document.querySelectorAll(`#room-float-messages-${c} .message`).length === 3, code);
    const counts = await lobby.page.evaluate((c) => ({
      channel: window.bramlyneCore.findChannel(c).unreadCount,
      badge: document.getElementById(`room-float-unread-dot-${c}`).textContent,
    }), code);
    assert.deepEqual(counts, { channel: 1, badge: '2' });
    const texts = await lobby.page.evaluate((c) => [...document.querySelectorAll(`#room-float-messages-${c} .message-content`)].map((e) => e.textContent), code);
    assert.deepEqual(texts, ['hello me', 'mine', 'theirs']);
  });
});

describe('one message', () => {
  test('reply banner, role badge, tags, edited mark, link preview, styles; names and cards escaped', async () => {
    const long = 'x'.repeat(100);
    const { code, page, seeded } = await roomWith([
      { content: long, created_at: DAY1 },
      {
        content: 'styled', created_at: DAY1, role: { name: 'Mod<b>', color: '#123456' }, pinned: true, is_archived: true, edited_at: DAY1,
        replyContext: { id: 1, username: '<i>bob</i>', content: long }, msg_styles: { bold: true, size: 3, color: '#ff0000' },
        link_preview: { url: 'https://example.test/a', title: 'A <title>', siteName: 'Site', description: 'Desc', image: 'javascript:alert(1)' },
      },
      { content: 'no card', created_at: DAY1, link_preview: { url: 'https://example.test/b' } },
      { content: 'bad link', created_at: DAY1, link_preview: { url: 'javascript:alert(1)', title: 'T' } },
    ]);
    const got = await page.evaluate(([c, ids]) => {
      const el = (id) => document.querySelector(`#room-float-messages-${c} [data-msg-id="${id}"]`);
      const m = el(ids[1]);
      const content = m.querySelector('.message-content');
      return {
        reply: m.querySelector('.reply-preview').textContent,
        replyAuthor: m.querySelector('.reply-author').innerHTML,
        badge: m.querySelector('.msg-role-badge').innerHTML,
        pin: !!m.querySelector('[title="Pinned"]'), shield: !!m.querySelector('[title="Protected"]'),
        pinned: m.classList.contains('pinned') && m.getAttribute('data-pinned') === '1',
        edited: m.querySelector('.edited-tag').textContent,
        card: m.querySelector('.link-preview-card').getAttribute('href'),
        cardTitle: m.querySelector('.link-preview-title').innerHTML,
        cardImage: !!m.querySelector('.link-preview-image'),
        style: [content.style.fontWeight, content.style.fontSize, content.style.color, content.getAttribute('data-original-color')],
        noCard: !el(ids[2]).querySelector('.link-preview-card'),
        badLink: el(ids[3]).querySelector('.link-preview-card').tagName,
        raw: m.getAttribute('data-raw-content'),
      };
    }, [code, seeded.map((m) => m.id)]);
    assert.deepEqual(got, {
      reply: `${'x'.repeat(80)}…`, replyAuthor: '&lt;i&gt;bob&lt;/i&gt;', badge: 'Mod&lt;b&gt;', pin: true, shield: true, pinned: true,
      edited: '(edited)', card: 'https://example.test/a', cardTitle: 'A &lt;title&gt;', cardImage: false,
      style: ['bold', '17px', 'rgb(255, 0, 0)', '#ff0000'], noCard: true, badLink: 'DIV', raw: 'styled',
    });
  });

  test('a preview arriving later is drawn once; a preview image that fails leaves the card without it', async () => {
    const { code, other, page } = await roomWith([]);
    const m = t.env.control.postMessage(code, other.user.id, 'see http://127.0.0.1:1/');
    const sel = `#room-float-messages-${code} [data-msg-id="${m.id}"]`;
    await page.waitForSelector(sel);
    const preview = { url: 'http://127.0.0.1:1/', title: 'Late <card>', siteName: 'Here', image: 'http://127.0.0.1:1/broken.png' };
    t.env.control.linkPreviewReady(code, m.id, preview);
    t.env.control.linkPreviewReady(code, m.id, preview);
    await waitInPage(page, (s) => document.querySelector(`${s} .link-preview-card.link-preview-no-image`), sel);
    assert.deepEqual(await page.evaluate((s) => [document.querySelectorAll(`${s} .link-preview-card`).length, document.querySelector(`${s} .link-preview-title`).textContent], sel), [1, 'Late <card>']);
  });

  test('a whisper has its tag, no reactions row and no menu; reactions group under a message', async () => {
    const { code, id, other, page } = await roomWith([]);
    const seeded = t.env.control.seedMessages(code, other.user.id, [{
      content: 'psst', is_whisper: true, whisper_to: id, reactions: [{ emoji: '🔥', user_id: id, username: 'me' }],
    }, { content: 'loud', reactions: [{ emoji: '🔥', user_id: id }, { emoji: '👍', user_id: other.user.id }, { emoji: '🔥', user_id: other.user.id }] }]);
    await page.evaluate((c) => {
      window.bramlyneCore.seams.call('roomState', c).pendingHistory = true;
      window.bramlyneCore.getSocket().emit('get-messages', { code: c });
    }, code);
    await waitInPage(page, (c) => document.querySelectorAll(`#room-float-messages-${c} [data-msg-id]`).length === 2, code);
    const [whisper, loud] = seeded.map((m) => `#room-float-messages-${code} [data-msg-id="${m.id}"]`);
    const info = await page.evaluate(([w, l]) => ({
      tag: document.querySelector(`${w} .whisper-tag`).textContent,
      whisperRow: !!document.querySelector(`${w} .message-reactions`),
      badges: [...document.querySelectorAll(`${l} .reaction-badge`)].map((b) => [b.dataset.emoji, b.textContent.trim(), b.classList.contains('own')]),
    }), [whisper, loud]);
    assert.match(info.tag, /^🤫 Whisper from /);
    assert.equal(info.whisperRow, false);
    assert.deepEqual(info.badges, [['🔥', '🔥 2', true], ['👍', '👍 1', false]]);
    await page.click(`${whisper} .message-content`, { button: 'right' });
    assert.equal(await page.evaluate(() => !!document.getElementById('room-msg-ctx')), false);
    // A click on a badge toggles that reaction.
    const since = mark(t.env);
    await page.click(`${loud} .reaction-badge[data-emoji="👍"]`);
    await waitInPage(page, (l) => document.querySelector(`${l} .reaction-badge[data-emoji="👍"]`)?.textContent.trim() === '👍 2', loud);
    assert.deepEqual(sentSince(t.env, id, since, ['toggle-reaction']).map((e) => e[1]), [{ code, messageId: seeded[1].id, emoji: '👍' }]);
  });
});

describe('system lines and reading', () => {
  test('join, gift, away and coloured-name lines; a hidden member\'s message; a focused room marks live messages read', async () => {
    const { code, id, other, page } = await roomWith([]);
    await page.evaluate((hidden) => window.bramlyneCore.seams.provide('isHiddenUser', (u) => Number(u) === hidden, { replace: true }), other.user.id);
    const lines = t.env.control.seedMessages(code, other.user.id, [
      { system: true, content: 'Ann joined the room.', username: 'Ann', sub_color: '#00ff00' },
      { system: true, gift_event: true, content: '🎁  <Bo> sent a gift', name_colors: { '<Bo>': '#ff0000', Bo: 'red' } },
      { system: true, content: '💤 Cy is away from keyboard' },
      { content: 'from a hidden member' },
    ]);
    await page.evaluate((c) => {
      window.bramlyneCore.seams.call('roomState', c).pendingHistory = true;
      window.bramlyneCore.getSocket().emit('get-messages', { code: c });
    }, code);
    await waitInPage(page, (c) => document.querySelectorAll(`#room-float-messages-${c} [data-msg-id]`).length === 4, code);
    const got = await page.evaluate(([c, ids]) => ids.map((i) => {
      const el = document.querySelector(`#room-float-messages-${c} [data-msg-id="${i}"]`);
      return [el.className, el.innerHTML];
    }), [code, lines.map((m) => m.id)]);
    assert.equal(got[0][0], 'system-message join-leave-msg');
    assert.equal(got[0][1], '<span style="color:#00ff00;font-weight:600">Ann</span> joined the room.');
    assert.equal(got[1][0], 'system-message gift-message');
    assert.equal(got[1][1], '<span class="gift-message-icon">🎁</span><span class="gift-message-text"><span style="color:#ff0000;font-weight:600">&lt;Bo&gt;</span> sent a gift</span>');
    assert.equal(got[2][0], 'system-message system-presence');
    assert.match(got[2][1], /^<span class="system-presence-pill"><span class="system-presence-ico">💤<\/span><span class="system-presence-body">Cy is away from keyboard<\/span><\/span>$/);
    assert.deepEqual(got[3], ['message user-blocked-hidden', '']);
    const since = mark(t.env);
    const live = t.env.control.postMessage(code, other.user.id, 'read me');
    await t.env.control.log.waitFor((e) => e.seq > since && e.userId === id && e.event === 'mark-read');
    assert.deepEqual(sentSince(t.env, id, since, ['mark-read']).map((e) => e[1]), [{ code, messageId: live.id }]);
  });
});

describe('the context menu', () => {
  const menuItems = (page) => page.evaluate(() => [...document.querySelectorAll('#room-msg-ctx .dm-ctx-item .dm-ctx-label')].map((b) => b.textContent));

  test('items follow the message and my rights; Copy text is left out for sealed texts', async () => {
    const cases = [
      [{}, 'mine', ['React', 'Quote', 'Copy text', 'Edit', 'Delete']],
      [{}, 'theirs', ['React', 'Quote', 'Copy text']],
      [{}, 'sealed', ['React', 'Quote']],
      [{ extra: { effectiveLevel: 50 } }, 'theirs', ['React', 'Quote', 'Copy text', 'Delete']],
      [{ isAdmin: true }, 'theirs', ['React', 'Quote', 'Copy text', 'Delete']],
    ];
    for (const [fields, which, want] of cases) {
      const room = await roomWith([], { user: fields });
      const [mine] = t.env.control.seedMessages(room.code, room.id, ['my text']);
      const [theirs, sealed] = t.env.control.seedMessages(room.code, room.other.user.id, ['their text', '[Encrypted message]']);
      await room.page.evaluate((c) => {
        window.bramlyneCore.seams.call('roomState', c).pendingHistory = true;
        window.bramlyneCore.getSocket().emit('get-messages', { code: c });
      }, room.code);
      const target = { mine, theirs, sealed }[which];
      const sel = `#room-float-messages-${room.code} [data-msg-id="${target.id}"] .message-content`;
      await room.page.waitForSelector(sel);
      await room.page.click(sel, { button: 'right' });
      await waitInPage(room.page, () => !!document.getElementById('room-msg-ctx'));
      assert.deepEqual(await menuItems(room.page), want, `${JSON.stringify(fields)} ${which}`);
      // The menu hears Escape once it has settled, a moment after it opens.
      await until(async () => {
        await room.page.keyboard.press('Escape');
        return room.page.evaluate(() => !document.getElementById('room-msg-ctx'));
      }, { what: 'the menu closed by Escape' });
    }
  });

  test('Delete asks first; a member\'s forged delete of another\'s message leaves it and shows the server\'s error', async () => {
    const room = await roomWith(['their words']);
    const [mine] = t.env.control.seedMessages(room.code, room.id, ['my words']);
    await room.page.evaluate((c) => {
      window.bramlyneCore.seams.call('roomState', c).pendingHistory = true;
      window.bramlyneCore.getSocket().emit('get-messages', { code: c });
    }, room.code);
    const sel = (id) => `#room-float-messages-${room.code} [data-msg-id="${id}"]`;
    await room.page.waitForSelector(sel(mine.id));
    await recordNoticesNow(room.page);
    await room.page.click(`${sel(mine.id)} .message-content`, { button: 'right' });
    await room.page.click('#room-msg-ctx [data-action="delete"]');
    await waitInPage(room.page, () => document.getElementById('native-dialog')?.style.display === 'flex');
    const dialog = await room.page.evaluate(() => [document.getElementById('native-dialog-title').textContent, document.getElementById('native-dialog-text').textContent]);
    assert.deepEqual(dialog, ['Delete Message', 'Delete this message?']);
    await room.page.click('#native-dialog-ok');
    await waitInPage(room.page, (s) => !document.querySelector(s), sel(mine.id));
    // The forged request, as a changed client would send it.
    await room.page.evaluate(([c, id]) => window.bramlyneCore.getSocket().emit('delete-message', { code: c, messageId: id }), [room.code, room.seeded[0].id]);
    await waitNotice(room.page, 'You cannot delete this message');
    assert.equal((await notices(room.page)).find((x) => x.message === 'You cannot delete this message').kind, 'error');
    assert.equal(await room.page.evaluate((s) => !!document.querySelector(s), sel(room.seeded[0].id)), true);
    assert.equal(t.env.control.messagesOf(room.code).length, 1);
  });

  test('editing in place saves on Enter, cancels on Escape or when unchanged', async () => {
    const room = await roomWith([]);
    const [mine] = t.env.control.seedMessages(room.code, room.id, ['first draft']);
    await room.page.evaluate((c) => {
      window.bramlyneCore.seams.call('roomState', c).pendingHistory = true;
      window.bramlyneCore.getSocket().emit('get-messages', { code: c });
    }, room.code);
    const sel = `#room-float-messages-${room.code} [data-msg-id="${mine.id}"]`;
    await room.page.waitForSelector(sel);
    const edit = async () => {
      await room.page.click(`${sel} .message-content`, { button: 'right' });
      await room.page.click('#room-msg-ctx [data-action="edit"]');
      await room.page.waitForSelector(`${sel} .room-float-inline-edit`);
    };
    const since = mark(t.env);
    for (const key of ['Escape', 'Enter']) {
      await edit();
      if (key === 'Escape') await room.page.keyboard.type(' changed');
      await room.page.keyboard.press(key);
      await waitInPage(room.page, (s) => !document.querySelector(`${s}.room-editing`), sel);
      assert.equal(await room.page.evaluate((s) => document.querySelector(`${s} .message-content`).textContent, sel), 'first draft', key);
    }
    await edit();
    await room.page.keyboard.type(' done');
    await room.page.keyboard.press('Enter');
    await waitInPage(room.page, (s) => document.querySelector(`${s} .message-content`).textContent.startsWith('first draft done'), sel);
    await t.env.control.log.waitFor((e) => e.userId === room.id && e.event === 'edit-message');
    assert.deepEqual(sentSince(t.env, room.id, since, ['edit-message']).map((e) => e[1]), [{ code: room.code, messageId: mine.id, content: 'first draft done' }]);
    assert.match(await room.page.evaluate((s) => document.querySelector(`${s} .message-content`).textContent, sel), /\(edited\)$/);
  });
});

describe('typing line and mention sound', () => {
  test('the typing line hides 3,000 ms after the last event, each event restarting it', async () => {
    const room = await roomWith([], { popout: { clock: true } });
    const line = `#room-float-typing-${room.code}`;
    const shown = () => room.page.evaluate((s) => document.querySelector(s).style.display !== 'none', line);
    const typing = () => t.env.control.emitToUser(room.id, 'user-typing', { channelCode: room.code, username: 'Ann<b>' });
    typing();
    await runClockUntil(room.page, shown, 1);
    assert.equal(await room.page.evaluate((s) => document.querySelector(s).textContent, line), 'Ann<b> is typing…');
    await room.page.clock.runFor(2000);
    t.env.control.emitToUser(room.id, 'user-typing', { channelCode: room.code, username: 'Bob' });
    await waitInPage(room.page, (s) => document.querySelector(s).textContent === 'Bob is typing…', line);
    await room.page.clock.runFor(2990);
    assert.equal(await shown(), true, 'restarted by the second event');
    await room.page.clock.runFor(20);
    assert.equal(await shown(), false);
  });

  test('"@my name" plays once in any case; never as the start of a longer word, never for my own message', async () => {
    const room = await roomWith([], { user: { username: uniq('Zed') } });
    const name = room.who.user.username;
    await room.page.evaluate(() => {
      window.__sounds = [];
      window.bramlyneCore.seams.provide('playNotifySound', (...a) => window.__sounds.push(a), { replace: true });
    });
    const cases = [
      [room.other.user.id, `hi @${name.toUpperCase()}!`, 1],
      [room.other.user.id, `hi @${name}ish`, 0],
      [room.other.user.id, `hi ${name}`, 0],
      [room.id, `me @${name}`, 0],
    ];
    let expect = 0;
    for (const [from, text, plays] of cases) {
      const m = t.env.control.postMessage(room.code, from, text);
      await waitInPage(room.page, ([c, id]) => !!document.querySelector(`#room-float-messages-${c} [data-msg-id="${id}"]`), [room.code, m.id]);
      expect += plays;
      assert.equal(await room.page.evaluate(() => window.__sounds.length), expect, text);
    }
    assert.deepEqual(await room.page.evaluate(() => window.__sounds[0]), ['mention', 'morva_notif_mention_volume']);
  });
});
