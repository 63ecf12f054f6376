// The rich-text editor typed with real key presses and toolbar clicks, the paste sanitiser,
// pasting a GIF link, "Copy text", and the default style saved, restored and applied.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { roundTrip, sent, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();

// A composer (toolbar and editable) in the page with its editor; returns the page.
async function composer(opts = {}) {
  const lobby = opts.lobby || await t.lobbyFor({}, { local: opts.local });
  await lobby.page.evaluate(({ id, inPlace }) => {
    const m = window.bramlyneFeatures.messaging;
    const wrap = document.createElement('div');
    const slot = Object.keys(window.__editors || {}).length;
    wrap.style.cssText = `position:fixed;left:0;top:${slot * 90}px;width:100vw;z-index:99999999;background:#222`;
    wrap.id = `wrap-${id}`;
    const bar = document.createElement('div');
    bar.className = 'fmt-toolbar rt-toolbar';
    bar.id = `bar-${id}`;
    bar.innerHTML = m.composerToolbarHtml();
    const ed = document.createElement('div');
    ed.id = `ed-${id}`;
    if (inPlace) ed.className = 'dm-edit-textarea';
    ed.style.minHeight = '40px';
    wrap.append(bar, ed);
    document.body.appendChild(wrap);
    window.__editors = window.__editors || {};
    window.__editors[id] = m.createRichEditor(bar, ed, 'room-x');
  }, { id: opts.id || 'a', inPlace: !!opts.inPlace });
  return lobby;
}

const tagged = (page, id = 'a') => page.evaluate((i) => window.__editors[i].getTaggedText().text, id);
const press = (page, id, cmd) => page.click(`#bar-${id} ${cmd}`);

describe('typing', () => {
  test('Italic then "go" gives [i]go[/i]; after a caret move typing stays italic', async () => {
    const { page } = await composer();
    await page.click('#ed-a');
    await press(page, 'a', '[data-cmd="italic"]');
    await page.keyboard.type('go');
    assert.equal(await tagged(page), '[i]go[/i]');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('End');
    await page.keyboard.type('al');
    assert.equal(await tagged(page), '[i]goal[/i]');
  });

  test('Bold over a selection, and Bold before typing, give the same', async () => {
    const { page } = await composer();
    await page.click('#ed-a');
    await page.keyboard.type('ab');
    await page.keyboard.press('Shift+Home');
    await press(page, 'a', '[data-cmd="bold"]');
    assert.equal(await tagged(page), '[b]ab[/b]');
  });

  test('font, size l, colour, underline and bold on one letter nest in order', async () => {
    const { page } = await composer();
    await page.click('#ed-a');
    await press(page, 'a', '.rt-cursive-btn');
    await page.click('.rt-font-menu.open .rt-font-option[data-font="vibes"]');
    await press(page, 'a', '.rt-size-btn[data-size="l"]');
    await press(page, 'a', '.rt-color-btn');
    // The fourth swatch of the theme's palette (after the "none" swatch).
    const swatch = '.fmt-color-picker.open .fmt-cp-grid .fmt-cp-swatch:nth-child(4)';
    const color = await page.getAttribute(swatch, 'data-color');
    assert.match(color, /^#[0-9a-f]{6}$/);
    await page.click(swatch);
    await press(page, 'a', '[data-cmd="underline"]');
    await press(page, 'a', '[data-cmd="bold"]');
    await page.keyboard.type('x');
    assert.equal(await tagged(page), `[font=vibes][size=l][color=${color}][u][b]x[/b][/u][/color][/size][/font]`);
  });

  test('size s and the default colour write no tag; an address alone stays bare; Shift+Enter is a line feed', async () => {
    const { page } = await composer();
    await page.click('#ed-a');
    await press(page, 'a', '.rt-size-btn[data-size="s"]');
    await press(page, 'a', '.rt-color-btn');
    await page.click('.fmt-color-picker.open .fmt-cp-none');
    await page.keyboard.type('p');
    assert.equal(await tagged(page), 'p');
    await page.keyboard.press('Shift+Enter');
    await press(page, 'a', '[data-cmd="bold"]');
    await page.keyboard.type(' http://x.test/a?b=1 ');
    assert.equal(await tagged(page), 'p\n http://x.test/a?b=1 ');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('w');
    assert.equal(await tagged(page), 'p\n http://x.test/a?b=1 \n[b]w[/b]');
  });
});

describe('completion helpers', () => {
  test('the text before the caret, and replacing its end', async () => {
    const { page } = await composer();
    await page.click('#ed-a');
    await page.keyboard.type('hi :sm');
    const got = await page.evaluate(() => {
      const m = window.bramlyneFeatures.messaging;
      const ed = document.getElementById('ed-a');
      const before = m.textBeforeCaret(ed);
      m.replaceBeforeCaret(ed, 3, '\u{1F604}');
      document.body.focus();
      window.getSelection().removeAllRanges();
      return [before, m.textBeforeCaret(ed)];
    });
    assert.deepEqual(got, ['hi :sm', null]);
    assert.equal(await tagged(page), 'hi \u{1F604}');
  });
});

describe('paste and copy', () => {
  test('the paste sanitiser keeps what a message may carry', async () => {
    const { page } = await composer();
    const origin = t.env.chatOrigin;
    const cases = [
      ['<b>b</b><strong>s</strong><i>i</i><em>e</em><u>u</u>', '<b>b</b><strong>s</strong><i>i</i><em>e</em><u>u</u>'],
      ['<span style="color:#ff0000;font-family:Comic Sans">c</span>', '<span style="color: rgb(255, 0, 0);">c</span>'],
      ['<span style="color:expression(1)">x</span>', 'x'],
      ['<span style="font-size:17.55px;font-weight:700;font-style:italic;text-decoration:underline">z</span>',
        '<span style="font-weight: bold; font-style: italic; text-decoration: underline; font-size: 17.55px;">z</span>'],
      ['<span style="font-size:20px">n</span>', 'n'],
      ['<font color="red" face="Arial">f</font>', '<span style="color: red;">f</span>'],
      ['<p>one</p><p>two</p><div>three</div>', 'one<br>two<br>three'],
      ['<script>alert(1)</script><style>*{}</style><iframe src="x"></iframe>ok', 'ok'],
      ['<img src="http://evil.test/x.png">a', 'a'],
      [`<img class="custom-emoji" src="${origin}/emojis/p.png" alt="p" title=":p:" onerror="x()">`, `<img src="${origin}/emojis/p.png" class="custom-emoji" alt="p" title=":p:">`],
      ['<img class="custom-emoji" src="http://other.test/p.png" title="=D">', '=D'],
      ['<img class="yahoo-emoji" src="http://other.test/p.png" alt="smile">', ':smile:'],
      ['<a href="javascript:x()">link</a><table><tr><td>c1</td></tr><tr><td>c2</td></tr></table>', 'link<br>c1<br>c2'],
    ];
    const out = await page.evaluate((list) => list.map(([html]) => window.bramlyneFeatures.messaging.sanitizePastedHtml(html)), cases);
    cases.forEach(([html, want], i) => assert.equal(out[i], want, html));
  });

  test('pasting: a GIF link types its address, HTML is sanitised and trimmed, an emoji image of this server stays', async () => {
    const { page } = await composer();
    await page.click('#ed-a');
    const paste = (html, text = '') => page.evaluate(([h, p]) => {
      const dt = new DataTransfer();
      if (h) dt.setData('text/html', h);
      dt.setData('text/plain', p);
      document.getElementById('ed-a').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
    }, [html, text]);
    await paste('<p><img src="https://media.giphy.test/a.gif?x=1"></p>', 'ignored');
    assert.equal(await tagged(page), 'https://media.giphy.test/a.gif?x=1');
    await page.evaluate(() => window.__editors.a.clearKeepingStyle());
    await paste('<br> <b>bold</b> <script>x()</script><br>', 'plain');
    assert.equal(await tagged(page), '[b]bold[/b]');
    await page.evaluate(() => window.__editors.a.clearKeepingStyle());
    await paste(`<img class="custom-emoji" src="${t.env.chatOrigin}/e/p.png" title="=D">`);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#ed-a img.custom-emoji').length), 1);
    assert.equal(await tagged(page), '=D');
    await page.evaluate(() => window.__editors.a.clearKeepingStyle());
    await paste('', 'just text');
    assert.equal(await tagged(page), 'just text');
  });

  test('"Copy text" writes the bare words and the HTML form; nothing for an empty or image text', async () => {
    const { page } = await composer();
    const result = await page.evaluate(async () => {
      const writes = [];
      Object.defineProperty(navigator, 'clipboard', {
        configurable: true,
        value: {
          write: async (items) => {
            writes.push(...items);
          },
          writeText: async (x) => writes.push({ plain: x }),
        },
      });
      const m = window.bramlyneFeatures.messaging;
      const answers = [m.copyMessageText('**bold** [color=#ff0000]red[/color]'), m.copyMessageText(''), m.copyMessageText('e2e-img:png:/x'), m.copyMessageText('\u200B')];
      const read = await Promise.all(writes.map(async (item) => (item instanceof ClipboardItem
        ? { plain: await (await item.getType('text/plain')).text(), html: await (await item.getType('text/html')).text() } : item)));
      return { answers, writes: read };
    });
    assert.deepEqual(result.answers, [true, false, false, false]);
    assert.deepEqual(result.writes, [{ plain: 'bold red', html: '**bold** <span style="color:#ff0000">red</span>' }]);
    const plain = await page.evaluate(() => {
      const { plainCopyText } = window.bramlyneFeatures.messaging;
      return [
        plainCopyText('[file:report.pdf](/uploads/r.pdf|1 MB)'),
        plainCopyText('```js\ncode  \n``` and `inline` [x](https://a.test) ![pic](https://a.test/i.png)'),
        plainCopyText('[b][i]deep[/i][/b] ~~gone~~ ||secret|| *em* [size=l][font=vibes]big[/font][/size]'),
      ];
    });
    assert.deepEqual(plain, ['report.pdf', 'code and inline x pic', 'deep gone secret em big']);
  });
});

describe('copying a selection in a message list', () => {
  test('plain text with emoji codes and line ends, sanitised HTML, buttons left out', async () => {
    const { page } = await composer();
    const got = await page.evaluate(() => {
      const list = document.createElement('div');
      list.setAttribute('data-message-list', '');
      list.innerHTML = '<div class="message"><div class="message-content"><strong>bold</strong> <img class="custom-emoji" src="x" title=":p:"></div><button>React</button></div>'
        + '<div class="message"><div class="message-content"><span style="color:#ff0000;font-family:Arial" onclick="x()">red</span></div></div>';
      document.body.appendChild(list);
      const range = document.createRange();
      range.selectNodeContents(list);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
      const dt = new DataTransfer();
      const event = new ClipboardEvent('copy', { clipboardData: dt, bubbles: true, cancelable: true });
      document.dispatchEvent(event);
      list.remove();
      return { plain: dt.getData('text/plain'), html: dt.getData('text/html'), cancelled: event.defaultPrevented };
    });
    assert.deepEqual(got, {
      plain: 'bold :p:\nred',
      // The HTML form is the paste sanitiser's: other elements (the button) are unwrapped, each
      // block starts a line.
      html: '<strong>bold</strong> :p:React<br><br><span style="color: rgb(255, 0, 0);">red</span>',
      cancelled: true,
    });
  });
});

describe('the default style', () => {
  test('saving sends it, removes per-room copies and restyles composers, not in-place edits; "preferences" on reconnect applies it', async () => {
    const lobby = await t.lobbyFor({}, { local: { morva_rt_default_room1: '{"bold":true}', morva_rt_default_x: '1' } });
    await composer({ lobby, id: 'a' });
    await composer({ lobby, id: 'b' });
    await composer({ lobby, id: 'edit', inPlace: true });
    const { page, id } = lobby;
    await page.click('#ed-a');
    await press(page, 'a', '[data-cmd="bold"]');
    await press(page, 'a', '.rt-size-btn[data-size="l"]');
    const since = t.env.control.log.since(0).length;
    await page.evaluate(() => window.bramlyneCore.seams.call('saveDefaultStyle', 'room-x'));
    const want = { size: 'l', color: null, font: null, bold: true, italic: false, underline: false };
    const state = await page.evaluate(() => ({
      stored: localStorage.getItem('morva_rt_default'),
      keys: Object.keys(localStorage).filter((k) => k.startsWith('morva_rt_default_')),
      formats: Object.fromEntries(Object.entries(window.__editors).map(([k, e]) => [k, e.getFormat()])),
    }));
    assert.deepEqual(JSON.parse(state.stored), want);
    assert.deepEqual(state.keys, []);
    assert.deepEqual(state.formats.b, want);
    assert.deepEqual(state.formats.edit, { ...want, size: null, bold: false });
    await roundTrip(page);
    assert.deepEqual(sent(t.env, id, 'set-preference', since).map((e) => e.payload), [{ key: 'default_room_settings', value: JSON.stringify(want) }]);
    // An empty composer is prepared to type in it.
    await page.click('#ed-b');
    await page.keyboard.type('q');
    assert.equal(await tagged(page, 'b'), '[size=l][b]q[/b][/size]');

    // Another device changed the default; the next connection's "preferences" brings it.
    const other = { size: null, color: '#00ff00', font: null, bold: false, italic: true, underline: false };
    await page.evaluate(() => localStorage.setItem('morva_rt_default', 'not json'));
    const socketId = await page.evaluate(() => window.bramlyneCore.getSocket().id);
    await page.evaluate((v) => window.bramlyneCore.getSocket().emit('set-preference', { key: 'default_room_settings', value: v }), JSON.stringify(other));
    await roundTrip(page);
    t.env.control.dropConnections(id);
    await waitInPage(page, (old) => window.bramlyneCore.getSocket()?.connected && window.bramlyneCore.getSocket().id !== old, socketId, 20000);
    await waitInPage(page, () => localStorage.getItem('morva_rt_default') !== 'not json');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('morva_rt_default'))), other);
    assert.deepEqual(await page.evaluate(() => window.__editors.b.getFormat()), other);
  });

  test('an unreadable stored default counts as none', async () => {
    const { page } = await composer({ local: { morva_rt_default: '{"bold":' } });
    assert.deepEqual(await page.evaluate(() => window.__editors.a.getFormat()),
      { size: null, color: null, font: null, bold: false, italic: false, underline: false });
  });
});
