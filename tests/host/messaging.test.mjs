// The rich-text editor and "Copy text" on the real host: the editor cases typed through the
// host's engine give the same tagged text as in the browser suite, and copied message text
// lands on the X11 clipboard (read back with xclip).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, execFileP, waitFor } from './harness.mjs';
import { openCard, signIn, inLobby } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

// A composer (toolbar and editable) over the page; its editor is window.__ed.
function addComposer(page) {
  return page.evaluate(() => {
    const m = window.bramlyneFeatures.messaging;
    document.getElementById('host-composer')?.remove();
    const wrap = document.createElement('div');
    wrap.id = 'host-composer';
    // Low enough for the font menu and colour picker to open above it, under their stacking.
    wrap.style.cssText = 'position:fixed;left:0;top:320px;width:100vw;z-index:1000;background:#222';
    const bar = document.createElement('div');
    bar.className = 'fmt-toolbar rt-toolbar';
    bar.id = 'host-bar';
    bar.innerHTML = m.composerToolbarHtml();
    const ed = document.createElement('div');
    ed.id = 'host-ed';
    ed.style.minHeight = '40px';
    const copy = document.createElement('button');
    copy.id = 'host-copy';
    copy.textContent = 'Copy text';
    // Which clipboard writes the engine allowed, for the copy case.
    const clip = navigator.clipboard;
    if (clip && !window.__clipLog) {
      window.__clipLog = [];
      for (const name of ['write', 'writeText']) {
        const real = clip[name].bind(clip);
        clip[name] = (...a) => real(...a).then(() => window.__clipLog.push(`${name} ok`), (e) => { window.__clipLog.push(`${name} ${e}`); throw e; });
      }
    }
    copy.addEventListener('click', () => {
      window.__copied = m.copyMessageText('**bold** [color=#ff0000]red[/color]');
    });
    wrap.append(bar, ed, copy);
    document.body.appendChild(wrap);
    window.__ed = m.createRichEditor(bar, ed, 'room-host');
  });
}

// A menu or picker is placed on the frame after it opens: wait until it stands still there.
const placed = (page, selector) => page.waitForFunction((sel) => {
  const el = document.querySelector(sel);
  return el && el.style.top !== '' && el.getBoundingClientRect().height > 0;
}, { polling: 50, timeout: 10000 }, selector);

const tagged = (page) => page.evaluate(() => window.__ed.getTaggedText().text);

async function clipboard(target = 'UTF8_STRING') {
  try {
    const { stdout } = await execFileP('xclip', ['-o', '-selection', 'clipboard', '-t', target], { timeout: 3000 });
    return stdout;
  } catch {
    return null;
  }
}

test('the editor and Copy text on the real host', async (t) => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'typist', password: 'editor pass 1' });
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'typist', 'editor pass 1');
    await waitFor(() => inLobby(main), { what: 'lobby' });

    await t.test('Italic then "go", then typing after a caret move, stays italic', async () => {
      await addComposer(main);
      await main.click('#host-ed');
      await main.click('#host-bar [data-cmd="italic"]');
      await main.keyboard.type('go');
      assert.equal(await tagged(main), '[i]go[/i]');
      await main.keyboard.press('ArrowLeft');
      await main.keyboard.press('End');
      await main.keyboard.type('al');
      assert.equal(await tagged(main), '[i]goal[/i]');
    });

    await t.test('Bold over a selection', async () => {
      await addComposer(main);
      await main.click('#host-ed');
      await main.keyboard.type('ab');
      await main.keyboard.down('Shift');
      await main.keyboard.press('Home');
      await main.keyboard.up('Shift');
      await main.click('#host-bar [data-cmd="bold"]');
      assert.equal(await tagged(main), '[b]ab[/b]');
    });

    await t.test('font, size l, colour, underline and bold nest in order; Shift+Enter is a line feed', async () => {
      await addComposer(main);
      await main.click('#host-ed');
      await main.click('#host-bar .rt-cursive-btn');
      await placed(main, '.rt-font-menu.open');
      await main.click('.rt-font-menu.open .rt-font-option[data-font="vibes"]');
      await main.click('#host-bar .rt-size-btn[data-size="l"]');
      await main.click('#host-bar .rt-color-btn');
      const swatch = '.fmt-color-picker.open .fmt-cp-grid .fmt-cp-swatch:nth-child(4)';
      await placed(main, '.fmt-color-picker.open');
      const color = await main.$eval(swatch, (el) => el.getAttribute('data-color'));
      await main.click(swatch);
      await main.click('#host-bar [data-cmd="underline"]');
      await main.click('#host-bar [data-cmd="bold"]');
      await main.keyboard.type('x');
      const nested = `[font=vibes][size=l][color=${color}][u][b]x[/b][/u][/color][/size][/font]`;
      assert.equal(await tagged(main), nested);
      await main.keyboard.down('Shift');
      await main.keyboard.press('Enter');
      await main.keyboard.up('Shift');
      await main.keyboard.type('y');
      assert.equal(await tagged(main), `${nested}\n${nested.replace('x', 'y')}`);
    });

    await t.test('size s, the default colour and a bare address write no tags', async () => {
      await addComposer(main);
      await main.click('#host-ed');
      await main.click('#host-bar .rt-size-btn[data-size="s"]');
      await main.click('#host-bar .rt-color-btn');
      await placed(main, '.fmt-color-picker.open');
      await main.click('.fmt-color-picker.open .fmt-cp-none');
      await main.keyboard.type('p ');
      await main.click('#host-bar [data-cmd="bold"]');
      await main.keyboard.type('http://x.test/a');
      assert.equal(await tagged(main), 'p http://x.test/a');
    });

    await t.test('"Copy text" lands on the X11 clipboard as plain text and HTML', async () => {
      await addComposer(main);
      await main.click('#host-copy');
      assert.equal(await main.evaluate(() => window.__copied), true);
      await waitFor(async () => (await clipboard()) === 'bold red', { what: 'the copied text on the clipboard' });
      assert.deepEqual(await main.evaluate(() => window.__clipLog), ['write ok'], 'the engine takes both formats at once');
      const html = await clipboard('text/html');
      assert.match(html || '', /<span style="color:#ff0000">red<\/span>/);
    });
  } finally {
    await host.stop();
    await server.close();
  }
});
