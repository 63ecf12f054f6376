// The greeter card and editor and the shortcuts dialog in a signed-in main window, on elements
// the test puts in the page: the card's markup and its place in a list, the editor's rights,
// read-back, count, image upload, preview and Save, and the dialog's rows and ways to close.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { provideEmoji } from '../messaging/support.mjs';
import { roundTrip, useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);
let seq = 0;
const uniq = (name) => `${name}${++seq}`;

// A signed-in user and a room in the channel list; fields of the room may name the user's id as 'me'.
async function roomLobby(userFields = {}, roomFields = {}) {
  const who = t.env.control.createUser({ username: uniq('gr'), ...userFields });
  const fields = Object.fromEntries(Object.entries(roomFields).map(([k, v]) => [k, v === 'me' ? who.user.id : v]));
  const room = t.env.control.addChannel({ code: uniq('groom'), name: 'Greeted', ...fields });
  const lobby = await t.open(who, {});
  await until(lobby.page, (code) => !!window.bramlyneCore.findChannel(code) && !!window.bramlyneCore.getSocket()?.connected, room.code);
  return { ...lobby, who, id: who.user.id, room };
}

const segments = (page) => page.evaluate(() => window.bramlyneFeatures.roompanels.readGreeterSegments());
const plain = (text) => ({ text, color: null, bold: false, italic: false, underline: false });

async function selectText(page, text) {
  await page.evaluate((needle) => {
    const area = document.getElementById('greeter-rich-input');
    const walker = document.createTreeWalker(area, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const i = n.nodeValue.indexOf(needle);
      if (i < 0) continue;
      const r = document.createRange();
      r.setStart(n, i);
      r.setEnd(n, i + needle.length);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(r);
      area.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      return;
    }
    throw new Error(`no text ${needle}`);
  }, text);
}

describe('greeter card', () => {
  test('markup: attributes, segments escaped and styled, only six-digit colours, emoji, banner to the image viewer', async () => {
    const lobby = await t.lobbyFor({ username: uniq('card') });
    await provideEmoji(lobby.page);
    const card = await lobby.page.evaluate(() => {
      const { seams } = window.bramlyneCore;
      window.__viewed = [];
      seams.provide('openLightbox', (src) => window.__viewed.push(src), { replace: true });
      const el = seams.call('buildGreeterCard', {
        id: 77, user_id: 5, created_at: '2026-03-01T10:00:00Z', greeter_image: '/uploads/banner.png',
        greeter_segments: [
          { text: 'Hi <b>Jay</b> ', color: '#2ecc71', bold: true },
          { text: '', color: '#ffffff' },
          { text: ':party: =)) ', color: '#abc', italic: true },
          { text: 'plain', color: 'red;background:url(x)' },
          { text: 'under', underline: true, color: '#AbCdEf' },
          'junk',
        ],
      });
      document.body.appendChild(el);
      el.querySelector('.greeter-announcement-image').click();
      const spans = [...el.querySelectorAll('.greeter-announcement-text > span')].map((s) => [s.textContent, s.getAttribute('style')]);
      return {
        cls: el.className, id: el.dataset.msgId, user: el.dataset.userId, ts: el.dataset.timestamp,
        icon: el.querySelector('.greeter-announcement-icon').textContent, tag: el.querySelector('.greeter-announcement-tag').textContent,
        text: el.querySelector('.greeter-announcement-text').textContent, spans,
        bold: el.querySelector('.greeter-announcement-text b'),
        emoji: [...el.querySelectorAll('img.custom-emoji')].map((i) => i.alt),
        banner: el.querySelector('.greeter-announcement-image').getAttribute('loading'),
        viewed: window.__viewed,
      };
    });
    assert.deepEqual({ ...card, viewed: undefined }, {
      cls: 'greeter-announcement', id: '77', user: '5', ts: String(Date.parse('2026-03-01T10:00:00Z')), icon: '👋', tag: 'Greeter',
      text: 'Hi <b>Jay</b>   plainunder',
      spans: [
        ['Hi <b>Jay</b> ', 'color:#2ecc71;font-weight:700'],
        ['  ', 'font-style:italic'],
        ['under', 'color:#AbCdEf;text-decoration:underline'],
      ],
      bold: null, emoji: [':party:', '=))'], banner: 'lazy', viewed: undefined,
    });
    assert.deepEqual(card.viewed, [`${t.env.chatOrigin}/uploads/banner.png`]);
    // Without a time, segments or an image the card is still a card.
    const bare = await lobby.page.evaluate(() => {
      const el = window.bramlyneCore.seams.call('buildGreeterCard', { id: 1, greeter_segments: 'not a list' });
      return [el.dataset.timestamp ?? null, el.querySelector('.greeter-announcement-text').textContent, !!el.querySelector('img')];
    });
    assert.deepEqual(bare, [null, '', false]);
  });

  test('a live greeting replaces the card before it, removes the empty state and scrolls unless frozen', async () => {
    const lobby = await t.lobbyFor({ username: uniq('live') });
    const run = (frozen) => lobby.page.evaluate((frozenState) => {
      const { seams } = window.bramlyneCore;
      seams.provide('roomState', (code) => (code === 'lv' ? { scrollFrozen: frozenState } : null), { replace: true });
      document.getElementById('room-float-messages-lv')?.remove();
      const list = document.createElement('div');
      list.id = 'room-float-messages-lv';
      list.style.cssText = 'height:80px;overflow:auto';
      list.innerHTML = '<div class="room-float-empty">No messages yet</div>'
        + Array.from({ length: 20 }, (_, i) => `<div class="message" data-msg-id="${i + 1}" style="height:30px">m${i + 1}</div>`).join('');
      document.body.appendChild(list);
      list.scrollTop = 0;
      seams.call('showGreeterCard', { id: 100, greeter_segments: [{ text: 'first' }] }, 'lv');
      // The room's message list hands its live greetings over by its hook.
      seams.runHooks('greeterMessage', 'lv', { id: 101, greeter_segments: [{ text: 'second' }] });
      seams.call('showGreeterCard', { id: 102, greeter_segments: [{ text: 'elsewhere' }] }, 'no-such-room');
      return {
        cards: [...list.querySelectorAll('.greeter-announcement')].map((c) => [c.dataset.msgId, c.textContent.replace('👋Greeter', '')]),
        empty: list.querySelectorAll('.room-float-empty').length,
        last: list.lastElementChild.dataset.msgId,
        atBottom: list.scrollTop + list.clientHeight >= list.scrollHeight - 1,
        top: list.scrollTop,
      };
    }, frozen);
    const live = await run(false);
    assert.deepEqual([live.cards, live.empty, live.last, live.atBottom], [[['101', 'second']], 0, '101', true]);
    const frozen = await run(true);
    assert.deepEqual([frozen.cards, frozen.top], [[['101', 'second']], 0]);
  });
});

describe('greeter editor', () => {
  const rights = [
    ['the creator', {}, { created_by: 'me' }, true],
    ['an administrator', { isAdmin: true }, {}, true],
    ['a holder of create_channel', { permissions: ['create_channel'] }, {}, true],
    ['a member', {}, { created_by: 999999 }, false],
  ];
  for (const [who, userFields, roomFields, allowed] of rights) {
    test(`opens for ${who}: ${allowed}`, async () => {
      const lobby = await roomLobby(userFields, roomFields);
      await lobby.page.evaluate((code) => window.bramlyneCore.seams.call('openGreeterEditor', code), lobby.room.code);
      assert.equal(await lobby.page.evaluate(() => !!document.getElementById('greeter-modal')), allowed);
      if (allowed) return;
      // A save forged past the editor is refused by the server and changes nothing.
      await recordNoticesNow(lobby.page);
      await lobby.page.evaluate((id) => window.bramlyneCore.getSocket().emit('update-channel-greeter-settings', {
        channelId: id, greeter_enabled: true, greeter_config: { segments: [{ text: 'forged' }], image_url: null },
      }), lobby.room.id);
      assert.deepEqual(await waitNotice(lobby.page, 'You do not have permission to change the greeter'),
        { kind: 'error', message: 'You do not have permission to change the greeter' });
      assert.deepEqual(t.env.control.greeterOf(lobby.room.code), { greeter_enabled: false, greeter_config: null });
    });
  }

  test('a stored configuration fills the area and reads back; a broken one opens empty; a second call closes', async () => {
    const lobby = await roomLobby({}, { created_by: 'me' });
    const code = lobby.room.code;
    const stored = [
      { text: 'Hello ', color: null, bold: false, italic: false, underline: false },
      { text: '{{username}}', color: '#e74c3c', bold: true, italic: false, underline: false },
      { text: '!', color: null, bold: false, italic: true, underline: true },
    ];
    await lobby.page.evaluate(({ c, segs }) => {
      const ch = window.bramlyneCore.findChannel(c);
      ch.greeter_enabled = true;
      ch.greeter_config = JSON.stringify({ segments: segs, image_url: null });
      window.bramlyneCore.seams.call('openGreeterEditor', c);
    }, { c: code, segs: stored });
    assert.deepEqual(await segments(lobby.page), stored);
    assert.equal(await lobby.page.isChecked('#greeter-enabled-toggle'), true);
    // Above every room frame (they stack from 10000009 up), and on top where it is drawn.
    assert.equal(await lobby.page.evaluate(() => document.getElementById('greeter-modal').style.zIndex), '10000010');
    assert.equal(await lobby.page.evaluate(() => {
      const r = document.getElementById('greeter-rich-input').getBoundingClientRect();
      return document.elementFromPoint(r.left + 10, r.top + 10).id;
    }), 'greeter-rich-input');
    assert.equal(await lobby.page.textContent('#greeter-char-count'), '19/500');
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('openGreeterEditor', c), code);
    assert.equal(await lobby.page.evaluate(() => !!document.getElementById('greeter-modal')), false);
    for (const broken of ['{not json', '[1,2]', '"text"', 42]) {
      await lobby.page.evaluate(({ c, b }) => {
        const ch = window.bramlyneCore.findChannel(c);
        ch.greeter_enabled = false;
        ch.greeter_config = b;
        window.bramlyneCore.seams.call('openGreeterEditor', c);
      }, { c: code, b: broken });
      assert.deepEqual(await segments(lobby.page), [], String(broken));
      assert.equal(await lobby.page.textContent('#greeter-preview-bubble'), 'Nothing yet — type a message below or attach an image.');
      assert.equal(await lobby.page.evaluate(() => document.getElementById('greeter-rich-input').classList.contains('is-empty')), true);
      await lobby.page.click('[data-greeter-action="cancel"]');
      assert.equal(await lobby.page.evaluate(() => !!document.getElementById('greeter-modal')), false);
    }
  });

  test('bold on a word makes two segments, plain again one; two paragraphs read back with one newline', async () => {
    const lobby = await roomLobby({}, { created_by: 'me' });
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('openGreeterEditor', c), lobby.room.code);
    await lobby.page.click('#greeter-rich-input');
    await lobby.page.keyboard.type('hello world');
    assert.deepEqual(await segments(lobby.page), [plain('hello world')]);
    await selectText(lobby.page, 'world');
    await lobby.page.click('.greeter-fmt-btn[data-cmd="bold"]');
    assert.deepEqual(await segments(lobby.page), [plain('hello '), { ...plain('world'), bold: true }]);
    assert.equal(await lobby.page.evaluate(() => document.querySelector('.greeter-fmt-btn[data-cmd="bold"]').classList.contains('active')), true);
    await selectText(lobby.page, 'world');
    await lobby.page.click('.greeter-fmt-btn[data-cmd="bold"]');
    assert.deepEqual(await segments(lobby.page), [plain('hello world')]);
    // Italic and underline are styles of their own.
    await selectText(lobby.page, 'hello');
    await lobby.page.click('.greeter-fmt-btn[data-cmd="italic"]');
    await lobby.page.click('.greeter-fmt-btn[data-cmd="underline"]');
    assert.deepEqual(await segments(lobby.page), [{ ...plain('hello'), italic: true, underline: true }, plain(' world')]);
    await lobby.page.click('.greeter-fmt-btn[data-cmd="italic"]');
    await lobby.page.click('.greeter-fmt-btn[data-cmd="underline"]');
    assert.deepEqual(await segments(lobby.page), [plain('hello world')]);
    // The emoji button aims the room's picker at the area.
    await lobby.page.evaluate(() => {
      window.__picker = [];
      window.bramlyneCore.seams.provide('toggleEmojiPicker', (el, opts) => window.__picker.push([el.id, opts.layout, opts.target.id]), { replace: true });
    });
    await lobby.page.click('[data-greeter-action="emoji"]');
    assert.deepEqual(await lobby.page.evaluate(() => window.__picker), [[`room-float-emoji-picker-greeter-${lobby.room.code}`, 'room', 'greeter-rich-input']]);
    // A swatch colours the selection; the default colour takes it off again.
    await selectText(lobby.page, 'hello');
    await lobby.page.click('.greeter-swatch[data-color="#3498db"]');
    assert.deepEqual(await segments(lobby.page), [{ ...plain('hello'), color: '#3498db' }, plain(' world')]);
    await selectText(lobby.page, 'hello');
    await lobby.page.click('.greeter-swatch-none');
    assert.deepEqual(await segments(lobby.page), [plain('hello world')]);
    assert.equal(await lobby.page.evaluate(() => document.querySelector('#greeter-rich-input [style=""]')), null);

    await lobby.page.evaluate(() => {
      document.getElementById('greeter-rich-input').replaceChildren();
    });
    await lobby.page.click('#greeter-rich-input');
    await lobby.page.keyboard.type('one');
    await lobby.page.keyboard.press('Enter');
    await lobby.page.keyboard.type('two');
    assert.deepEqual(await segments(lobby.page), [plain('one\ntwo')]);
    // The name button types the placeholder at the caret.
    await lobby.page.click('[data-greeter-action="name"]');
    assert.deepEqual(await segments(lobby.page), [plain('one\ntwo{{username}}')]);
  });

  test('an emoji from the room picker lands at the caret and reads back', async () => {
    const lobby = await roomLobby({}, { created_by: 'me' });
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('openGreeterEditor', c), lobby.room.code);
    await lobby.page.click('#greeter-rich-input');
    await lobby.page.keyboard.type('hi ');
    await lobby.page.click('[data-greeter-action="emoji"]');
    const picker = `#room-float-emoji-picker-greeter-${lobby.room.code}`;
    await until(lobby.page, (sel) => document.querySelector(sel).style.display === 'flex', picker);
    await lobby.page.fill(`${picker} .rep-search`, 'smile');
    await until(lobby.page, (sel) => !!document.querySelector(`${sel} [data-emoji]`), picker);
    const emoji = await lobby.page.getAttribute(`${picker} [data-emoji]`, 'data-emoji');
    await lobby.page.click(`${picker} [data-emoji]`);
    await until(lobby.page, () => document.getElementById('greeter-rich-input').textContent.length > 3);
    assert.deepEqual(await segments(lobby.page), [plain(`hi ${emoji}`)]);
    assert.equal(await lobby.page.textContent('#greeter-preview-bubble .greeter-announcement-text'), `hi ${emoji}`);
  });

  test('the count turns red above 500 and Save still sends; only spaces save no segments; Cancel, × and the overlay send nothing', async () => {
    const lobby = await roomLobby({}, { created_by: 'me' });
    const code = lobby.room.code;
    const open = () => lobby.page.evaluate((c) => window.bramlyneCore.seams.call('openGreeterEditor', c), code);
    const saves = () => t.env.control.log.since(0).filter((e) => e.kind === 'event' && e.userId === lobby.id && e.event === 'update-channel-greeter-settings');
    for (const close of ['[data-greeter-action="cancel"]', '.greeter-close', 'overlay']) {
      await open();
      if (close === 'overlay') await lobby.page.mouse.click(3, 3);
      else await lobby.page.click(close);
      assert.equal(await lobby.page.evaluate(() => !!document.getElementById('greeter-modal')), false, close);
    }
    await open();
    await lobby.page.evaluate(() => {
      const area = document.getElementById('greeter-rich-input');
      area.textContent = 'x'.repeat(520);
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal(await lobby.page.textContent('#greeter-char-count'), '520/500');
    assert.equal(await lobby.page.evaluate(() => getComputedStyle(document.getElementById('greeter-char-count')).color), 'rgb(231, 76, 60)');
    await lobby.page.check('#greeter-enabled-toggle');
    await lobby.page.click('[data-greeter-action="save"]');
    await until(lobby.page, () => !document.getElementById('greeter-modal'));
    await roundTrip(lobby.page);
    assert.equal(saves().length, 1, 'only Save sends');
    assert.deepEqual(saves()[0].payload, {
      channelId: lobby.room.id, greeter_enabled: true, greeter_config: { segments: [plain('x'.repeat(520))], image_url: null },
    });
    // The server's announcement reaches the channel record.
    await until(lobby.page, (c) => {
      const ch = window.bramlyneCore.findChannel(c);
      return ch.greeter_enabled === true && typeof ch.greeter_config === 'string' && JSON.parse(ch.greeter_config).segments[0].text.length === 520;
    }, code);

    await open();
    await lobby.page.evaluate(() => {
      const area = document.getElementById('greeter-rich-input');
      area.textContent = '     ';
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await lobby.page.uncheck('#greeter-enabled-toggle');
    await lobby.page.click('[data-greeter-action="save"]');
    await t.env.control.log.waitFor(() => saves().length === 2);
    assert.deepEqual(saves()[1].payload.greeter_config, { segments: [], image_url: null });
    assert.equal(saves()[1].payload.greeter_enabled, false);
  });

  test('the image: uploading, a failure, a refused file, the thumbnail and Remove; the preview puts my name in my colour', async () => {
    const lobby = await roomLobby({ displayName: 'Ann <3', extra: { subColor: '#ff0000' } }, { created_by: 'me' });
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('openGreeterEditor', c), lobby.room.code);
    const status = () => lobby.page.evaluate(() => {
      const el = document.getElementById('greeter-image-status');
      return el.style.display === 'none' ? null : [el.textContent, el.className];
    });
    const choose = () => lobby.page.setInputFiles('#greeter-image-input', { name: 'hi.png', mimeType: 'image/png', buffer: Buffer.from('png') });
    t.env.control.failRoute({ path: '/api/upload', mode: 'hang', times: 1 });
    await choose();
    await until(lobby.page, () => document.getElementById('greeter-image-status').textContent === 'Uploading…');
    assert.deepEqual(await status(), ['Uploading…', 'greeter-image-status greeter-image-status-info']);
    assert.equal(await lobby.page.inputValue('#greeter-image-input'), '', 'the input is cleared');
    // The held request is let go (the browser may send it again on a fresh connection): it ends, one way or the other.
    t.env.control.clearFaults();
    await until(lobby.page, () => document.getElementById('greeter-image-status').textContent !== 'Uploading…');
    // A request that fails outright.
    await lobby.page.route('**/api/upload', (route) => route.abort());
    await lobby.page.evaluate(() => {
      document.getElementById('greeter-image-status').textContent = '';
    });
    await choose();
    await until(lobby.page, () => document.getElementById('greeter-image-status').textContent === 'Upload failed');
    await lobby.page.unroute('**/api/upload');
    const answers = [
      [{ status: 413, body: { error: 'File too large' } }, 'File too large'],
      [{ status: 200, body: { error: 'Not an image' } }, 'Not an image'],
      [{ status: 500, body: {} }, 'Upload failed'],
      [{ status: 200, body: {} }, 'Upload failed'],
    ];
    for (const [reply, text] of answers) {
      t.env.control.scriptReply('/api/upload', reply);
      await lobby.page.evaluate(() => {
        document.getElementById('greeter-image-status').textContent = '';
      });
      await choose();
      await until(lobby.page, (want) => document.getElementById('greeter-image-status').textContent === want, text);
      assert.deepEqual(await status(), [text, 'greeter-image-status greeter-image-status-error']);
    }
    // The server refuses a file that is not an image.
    await lobby.page.setInputFiles('#greeter-image-input', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('text') });
    await until(lobby.page, () => /^Only JPEG/.test(document.getElementById('greeter-image-status').textContent));
    // A real upload: the thumbnail and the preview's banner show the server's address.
    await choose();
    await until(lobby.page, () => document.getElementById('greeter-image-preview').style.display !== 'none'
      && document.getElementById('greeter-image-status').style.display === 'none');
    const url = t.env.control.state.attachments.uploads.at(-1).url;
    assert.match(url, /^\/uploads\//);
    assert.equal(await lobby.page.getAttribute('.greeter-image-thumb', 'src'), `${t.env.chatOrigin}${url}`);
    assert.equal(await lobby.page.getAttribute('#greeter-preview-bubble .greeter-announcement-image', 'src'), `${t.env.chatOrigin}${url}`);

    await lobby.page.evaluate(() => {
      const area = document.getElementById('greeter-rich-input');
      area.innerHTML = '<b>Hi {{username}}</b>, welcome';
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const preview = await lobby.page.evaluate(() => [...document.querySelectorAll('#greeter-preview-bubble .greeter-announcement-text > span')]
      .map((s) => [s.textContent, s.style.color, s.style.fontWeight]));
    assert.deepEqual(preview, [['Hi ', '', '700'], ['Ann <3', 'rgb(255, 0, 0)', '700']]);
    assert.equal(await lobby.page.textContent('#greeter-preview-bubble .greeter-announcement-text'), 'Hi Ann <3, welcome');
    await lobby.page.click('[data-greeter-action="remove-image"]');
    assert.equal(await lobby.page.evaluate(() => document.getElementById('greeter-image-preview').style.display), 'none');
    await lobby.page.click('[data-greeter-action="save"]');
    const saved = await t.env.control.log.waitFor((e) => e.userId === lobby.id && e.event === 'update-channel-greeter-settings');
    assert.deepEqual(saved.payload.greeter_config, {
      segments: [{ ...plain('Hi {{username}}'), bold: true }, plain(', welcome')], image_url: null,
    });
  });
});

describe('shortcuts dialog', () => {
  test('its rows; a second call, Got it, the overlay and Escape close it', async () => {
    const lobby = await t.lobbyFor({ username: uniq('keys') });
    const open = () => lobby.page.evaluate(() => window.bramlyneCore.seams.call('openShortcuts'));
    const isOpen = () => lobby.page.evaluate(() => !!document.getElementById('room-shortcuts-modal'));
    await open();
    const seen = await lobby.page.evaluate(() => ({
      title: document.getElementById('room-shortcuts-title').textContent,
      labelled: document.querySelector('.room-shortcuts-box').getAttribute('aria-labelledby'),
      groups: [...document.querySelectorAll('.room-shortcuts-group')].map((g) => [
        g.querySelector('.room-shortcuts-group-label').textContent,
        [...g.querySelectorAll('.room-shortcuts-row')].map((r) => [
          [...r.querySelectorAll('kbd.room-shortcuts-key')].map((k) => k.textContent).join(' + '), r.querySelector('.room-shortcuts-desc').textContent,
        ]),
      ]),
      focused: document.activeElement.textContent,
    }));
    assert.equal(seen.title, 'Keyboard Shortcuts');
    assert.equal(seen.labelled, 'room-shortcuts-title');
    assert.equal(seen.focused, 'Got it');
    const away = ' — also sets you Away';
    assert.deepEqual(seen.groups, [
      ['Messaging', [['Enter', 'Send message'], ['Shift + Enter', 'New line'], ['Esc', 'Cancel reply, edit, or whisper']]],
      ['Voice', [['Ctrl + L', 'Lock / release the mic'], ['Ctrl + H', 'Raise / lower your hand']]],
      ['Moderation', [['Shift + Click user', "Disable / re-enable that user's camera"]]],
      ['Chat commands — type in the message box', [
        ['/brb', `"Be right back"${away}`], ['/afk', `"Away from keyboard"${away}`], ['/bbs', `"Be back soon"${away}`],
        ['/me', '/me waves — posts an action line'], ['/spoiler', '/spoiler text — hidden until clicked'],
        ['/tts', '/tts text — read aloud (mods only)'], ['/flip', 'Flip a coin'], ['/roll', 'Roll dice, e.g. /roll 2d6'],
        ['/hug', '/hug name — hug someone'], ['/wave', 'Wave to the room'],
        ['/shrug', 'Text emoticon — also /tableflip, /unflip, /lenny, /disapprove'], ['/help', 'List every command in chat'],
      ]],
    ]);
    assert.equal(await lobby.page.evaluate(() => document.getElementById('room-shortcuts-modal').style.zIndex), '10001009');
    await open();
    assert.equal(await isOpen(), false, 'a second call closes');
    await lobby.page.evaluate(() => window.bramlyneCore.seams.provide('topRoomZ', () => 10000050, { replace: true }));
    await open();
    assert.equal(await lobby.page.evaluate(() => document.getElementById('room-shortcuts-modal').style.zIndex), '10001050');
    await open();
    for (const close of ['Got it', '×', 'overlay', 'Escape']) {
      await open();
      if (close === 'Got it') await lobby.page.click('.room-shortcuts-ok');
      else if (close === '×') await lobby.page.click('.room-shortcuts-close');
      else if (close === 'overlay') await lobby.page.mouse.click(3, 3);
      else await lobby.page.keyboard.press('Escape');
      assert.equal(await isOpen(), false, close);
    }
    // The Escape listener went with the dialog: Escape elsewhere opens nothing and throws nothing.
    await lobby.page.keyboard.press('Escape');
    assert.equal(await isOpen(), false);
  });
});

test('every seam of the connections and room panel owners is provided', async () => {
  const lobby = await t.lobbyFor({ username: uniq('seams') });
  const owners = await lobby.page.evaluate(() => window.bramlyneCore.seams.seamOwners());
  const mine = owners.filter((s) => s.owner === 'connections' || s.owner === 'roompanels');
  assert.ok(mine.length >= 12);
  assert.deepEqual(mine.filter((s) => !s.provided).map((s) => s.name), []);
});
