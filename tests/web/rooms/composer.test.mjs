// The room composer: "/play", announcements by "/post" and "!" with their rights, banners,
// whispers and replies, the typing throttle, Escape's order, and a waiting file.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  mark, openInMain, openRoomPopout, historyShown, runClockUntil, sentSince, uniq, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
const SENDS = ['send-message', 'whisper-message', 'post-announcement'];

// A signed-in main window with one open room; before(page) runs before the room opens.
async function composerRoom(fields = {}, before = null) {
  const lobby = await t.lobbyFor(fields);
  const code = uniq('comp');
  const other = t.env.control.createUser({ username: uniq('o') });
  t.env.control.addRoom({ code, name: 'Composer', creator: lobby.id, members: [other.user.id] });
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(lobby.page, (c) => !!window.bramlyneCore.findChannel(c), code);
  if (before) await before(lobby.page);
  await openInMain(lobby.page, code);
  return { ...lobby, code, other };
}

// Puts markup into the composer as if typed, and sends with Enter.
async function typeAndSend(room, html) {
  await room.page.evaluate(([c, h]) => {
    const input = document.getElementById(`room-float-input-${c}`);
    input.innerHTML = h;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.focus();
    const range = document.createRange();
    range.selectNodeContents(input);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, [room.code, html]);
  await room.page.keyboard.press('Enter');
}

// What reached the server since a mark, after a marker proves everything sent has arrived.
async function sentAfter(room, since) {
  const n = uniq('m');
  await room.page.evaluate((x) => window.bramlyneCore.getSocket().emit('test-marker', { n: x }), n);
  await t.env.control.log.waitFor((e) => e.userId === room.id && e.event === 'test-marker' && e.payload && e.payload.n === n);
  return sentSince(t.env, room.id, since, SENDS);
}

const composerText = (room) => room.page.evaluate((c) => document.getElementById(`room-float-input-${c}`).textContent, room.code);

describe('commands and announcements', () => {
  test('"/play" in any case passes its query and sends nothing', async () => {
    const room = await composerRoom();
    await room.page.evaluate(() => {
      window.__played = [];
      window.bramlyneCore.seams.provide('playFromCommand', (...a) => window.__played.push(a), { replace: true });
    });
    const since = mark(t.env);
    await typeAndSend(room, '/Play Some Song ');
    await typeAndSend(room, '<b>/PLAY</b>');
    assert.deepEqual(await room.page.evaluate(() => window.__played), [[room.code, 'Some Song'], [room.code, '']]);
    assert.deepEqual(await sentAfter(room, since), []);
    assert.equal(await composerText(room), '');
  });

  test('who may announce, and how the text goes', async () => {
    const admin = await composerRoom({ isAdmin: true });
    const member = await composerRoom();
    const cases = [
      [admin, '<span style="color: rgb(255, 0, 0);">!Hello all</span>', ['post-announcement', { message: '[color=#ff0000]Hello all[/color]' }]],
      [admin, '<b>/post big</b><br>news', ['post-announcement', { message: 'big\nnews' }]],
      [admin, '!', ['send-message', { code: admin.code, content: '!' }]],
      [member, '!hey', ['send-message', { code: member.code, content: '!hey' }]],
      [member, '/post hey', ['send-message', { code: member.code, content: '/post hey' }]],
    ];
    for (const [room, html, want] of cases) {
      const since = mark(t.env);
      await typeAndSend(room, html);
      const got = await sentAfter(room, since);
      assert.deepEqual(got, [want], html);
    }
  });

  test('while whispering "!" and "/post" are whispers; the whisper ends when sent', async () => {
    const room = await composerRoom({ isAdmin: true });
    for (const text of ['!psst', '/post psst']) {
      await room.page.evaluate(([c, id]) => window.bramlyneFeatures.rooms.startWhisper(c, id, 'Other'), [room.code, room.other.user.id]);
      assert.equal(await room.page.evaluate((c) => document.getElementById(`room-float-input-${c}`).getAttribute('data-placeholder'), room.code), 'Whisper to Other…');
      const since = mark(t.env);
      await typeAndSend(room, text);
      assert.deepEqual(await sentAfter(room, since), [['whisper-message', { code: room.code, targetUserId: room.other.user.id, content: text }]]);
      const after = await room.page.evaluate((c) => ({
        bar: document.getElementById(`room-float-whisper-bar-${c}`).style.display,
        placeholder: document.getElementById(`room-float-input-${c}`).getAttribute('data-placeholder'),
      }), room.code);
      assert.deepEqual(after, { bar: 'none', placeholder: 'Message…' });
    }
  });

  test('a banner that is not an image, or a failed upload, sends nothing and keeps the composer; a good one goes with the announcement', async () => {
    const room = await composerRoom({ isAdmin: true });
    const queue = (name, type) => room.page.evaluate(([c, n, ty]) => {
      window.bramlyneCore.seams.call('roomState', c).pendingFile = new File(['x'], n, { type: ty });
    }, [room.code, name, type]);
    const cases = [
      ['a.txt', 'text/plain', null],
      ['a.png', 'image/png', { status: 500, body: { error: 'disk full' } }],
      ['a.png', 'image/png', { status: 200, body: { error: 'refused' } }],
    ];
    for (const [name, type, reply] of cases) {
      await queue(name, type);
      if (reply) t.env.control.scriptReply('/api/upload', { method: 'POST', ...reply });
      const since = mark(t.env);
      await typeAndSend(room, '!Big news');
      if (reply) await t.env.control.log.waitFor((e) => e.seq > since && e.kind === 'request' && e.path === '/api/upload');
      assert.deepEqual(await sentAfter(room, since), [], `${name} ${JSON.stringify(reply)}`);
      assert.equal(await composerText(room), '!Big news');
      assert.equal(await room.page.evaluate((c) => !!window.bramlyneCore.seams.call('roomState', c).pendingFile, room.code), true);
    }
    t.env.control.scriptReply('/api/upload', { method: 'POST', body: { url: '/uploads/banner_1.png' } });
    const since = mark(t.env);
    await room.page.keyboard.press('Enter');
    await t.env.control.log.waitFor((e) => e.seq > since && e.userId === room.id && e.event === 'post-announcement');
    assert.deepEqual(await sentAfter(room, since), [['post-announcement', { message: 'Big news', bannerUrl: '/uploads/banner_1.png' }]]);
    assert.equal(await room.page.evaluate((c) => window.bramlyneCore.seams.call('roomState', c).pendingFile, room.code), null);
    await waitInPage(room.page, (c) => document.querySelector(`#room-float-messages-${c} .room-admin-announcement-banner`), room.code);
  });
});

describe('sending', () => {
  test('reply mode sends replyTo and ends; text and a waiting file go as two messages, text first', async () => {
    const room = await composerRoom({}, (page) => page.evaluate(() => {
      window.__order = [];
      window.bramlyneCore.seams.provide('uploadAndSend', async (file, c) => window.__order.push(['upload', file.name, c]), { replace: true });
    }));
    const [m] = t.env.control.seedMessages(room.code, room.other.user.id, ['question?']);
    await room.page.evaluate(([c, id]) => window.bramlyneCore.seams.call('startReply', c, id, 'Other', 'question?'), [room.code, m.id]);
    let since = mark(t.env);
    await typeAndSend(room, 'answer');
    assert.deepEqual(await sentAfter(room, since), [['send-message', { code: room.code, content: 'answer', replyTo: m.id }]]);
    assert.equal(await room.page.evaluate((c) => [window.bramlyneCore.seams.call('roomState', c).replyingTo, document.getElementById(`room-float-reply-bar-${c}`).style.display], room.code).then(JSON.stringify), '[null,"none"]');
    await room.page.evaluate((c) => {
      window.bramlyneCore.seams.call('roomState', c).pendingFile = new File(['x'], 'photo.png', { type: 'image/png' });
      const socket = window.bramlyneCore.getSocket();
      const emit = socket.emit.bind(socket);
      socket.emit = (e, ...a) => {
        if (e === 'send-message') window.__order.push([e, a[0].content]);
        return emit(e, ...a);
      };
    }, room.code);
    since = mark(t.env);
    await typeAndSend(room, 'look');
    await waitInPage(room.page, () => window.__order.length === 2);
    assert.deepEqual(await room.page.evaluate(() => window.__order), [['send-message', 'look'], ['upload', 'photo.png', room.code]]);
    assert.equal(await room.page.evaluate((c) => window.bramlyneCore.seams.call('roomState', c).pendingFile, room.code), null);
  });

  test('Escape closes the completion list, then the reply, then the whisper', async () => {
    const room = await composerRoom({}, (page) => page.evaluate(() => {
      window.__ac = { open: false, hides: 0 };
      window.bramlyneCore.seams.provide('createEmojiCompletion', () => ({
        update() {}, move() {}, accept() {}, hide() { window.__ac.open = false; window.__ac.hides++; }, isOpen: () => window.__ac.open,
      }), { replace: true });
    }));
    const state = () => room.page.evaluate((c) => {
      const s = window.bramlyneCore.seams.call('roomState', c);
      return [window.__ac.open, !!s.replyingTo, !!s.whisperTarget];
    }, room.code);
    await room.page.evaluate((c) => {
      window.bramlyneCore.seams.call('startReply', c, 7, 'Other', 'x');
      window.__ac.open = true;
    }, room.code);
    await room.page.focus(`#room-float-input-${room.code}`);
    assert.deepEqual(await state(), [true, true, false]);
    await room.page.keyboard.press('Escape');
    assert.deepEqual(await state(), [false, true, false]);
    await room.page.keyboard.press('Escape');
    assert.deepEqual(await state(), [false, false, false]);
    await room.page.evaluate(([c, id]) => window.bramlyneFeatures.rooms.startWhisper(c, id, 'Other'), [room.code, room.other.user.id]);
    assert.deepEqual(await state(), [false, false, true]);
    await room.page.keyboard.press('Escape');
    assert.deepEqual(await state(), [false, false, false]);
  });

  test('typing continuously for 9 s sends at most five "typing"', async () => {
    const owner = t.env.control.createUser({ username: uniq('typ') });
    const code = uniq('typing');
    t.env.control.addRoom({ code, creator: owner.user.id, members: [] });
    const pop = await openRoomPopout(t, owner, code, { clock: true });
    await runClockUntil(pop.page, () => pop.page.evaluate((c) => !!window.bramlyneCore.seams.call('roomState', c)?.visible, code));
    await historyShown(pop.page, code);
    await pop.page.focus(`#room-float-input-${code}`);
    const since = mark(t.env);
    for (let i = 0; i < 90; i++) {
      await pop.page.keyboard.type('a');
      await pop.page.clock.runFor(100);
    }
    const n = uniq('m');
    await pop.page.evaluate((x) => window.bramlyneCore.getSocket().emit('test-marker', { n: x }), n);
    await t.env.control.log.waitFor((e) => e.userId === owner.user.id && e.event === 'test-marker' && e.payload && e.payload.n === n);
    const sent = sentSince(t.env, owner.user.id, since, ['typing']);
    assert.ok(sent.length >= 4 && sent.length <= 5, `sent ${sent.length}`);
    assert.deepEqual(sent[0], ['typing', { code }]);
  });

  test('the emoji button shows the room picker, a click elsewhere hides it; ":" and two letters list emojis, Enter takes one', async () => {
    const room = await composerRoom();
    const picker = `#room-float-emoji-picker-${room.code}`;
    await room.page.click(`#room-float-emoji-btn-${room.code}`);
    await waitInPage(room.page, (s) => getComputedStyle(document.querySelector(s)).display !== 'none', picker);
    await room.page.click(`#room-float-messages-${room.code}`, { position: { x: 40, y: 30 } });
    await waitInPage(room.page, (s) => getComputedStyle(document.querySelector(s)).display === 'none', picker);
    await room.page.focus(`#room-float-input-${room.code}`);
    await room.page.keyboard.type('hot :fir');
    const list = `#room-float-emoji-ac-${room.code}`;
    await waitInPage(room.page, (s) => document.querySelector(s).style.display === 'block' && document.querySelectorAll(`${s} .room-emoji-ac-item`).length > 0, list);
    const box = await room.page.evaluate(async (s) => {
      await Promise.all(document.querySelector(s).getAnimations().map((a) => a.finished));
      const ac = document.querySelector(s).getBoundingClientRect();
      const area = document.querySelector(s).parentElement.getBoundingClientRect();
      return { above: ac.bottom <= area.top, gap: Math.round(area.top + document.querySelector(s).parentElement.clientTop - ac.bottom) };
    }, list);
    assert.deepEqual(box, { above: true, gap: 6 }, 'the list sits 6 px above the input area');
    const since = mark(t.env);
    await room.page.keyboard.press('Enter');
    await waitInPage(room.page, (s) => document.querySelector(s).style.display === 'none', list);
    assert.match(await composerText(room), /^hot \S+ $/u);
    assert.deepEqual(await sentAfter(room, since), [], 'accepting sends nothing');
    await room.page.keyboard.press('Escape');
  });

  test('the room picker opens on the standard set without custom emojis; Escape closes it first, sending closes it', async () => {
    const room = await composerRoom();
    const picker = `#room-float-emoji-picker-${room.code}`;
    const shown = () => room.page.evaluate((s) => window.bramlyneCore.seams.call('isEmojiPickerShown', document.querySelector(s)), picker);
    const open = async () => {
      await room.page.click(`#room-float-emoji-btn-${room.code}`);
      await waitInPage(room.page, (s) => window.bramlyneCore.seams.call('isEmojiPickerShown', document.querySelector(s)), picker);
    };
    await open();
    assert.equal(await room.page.evaluate((s) => document.querySelectorAll(`${s} .emoji-grid .emoji-item`).length, picker), 281);
    await room.page.keyboard.press('Escape');
    assert.equal(await shown(), false, 'Escape in the search closed it');
    await open();
    // A reply waits: the first Escape takes the picker, the second the reply.
    await room.page.evaluate((c) => window.bramlyneCore.seams.call('startReply', c, 7, 'Other', 'x'), room.code);
    await room.page.focus(`#room-float-input-${room.code}`);
    await room.page.keyboard.press('Escape');
    assert.equal(await shown(), false, 'Escape in the composer closed the picker');
    assert.ok(await room.page.evaluate((c) => !!window.bramlyneCore.seams.call('roomState', c).replyingTo, room.code), 'the reply waits for the next Escape');
    await room.page.keyboard.press('Escape');
    await open();
    await room.page.click(`${picker} .emoji-item`);
    const since = mark(t.env);
    // The frame in a main window this narrow is wider than the page (its least width), so the
    // button is clicked where it is rather than where the pointer can reach.
    await room.page.dispatchEvent(`#room-float-send-btn-${room.code}`, 'click');
    await waitInPage(room.page, (s) => !window.bramlyneCore.seams.call('isEmojiPickerShown', document.querySelector(s)), picker);
    assert.equal((await sentAfter(room, since)).length, 1, 'the emoji went out');
  });
});
