// Text that needs more than a Latin face, on the real host of a desktop without a colour emoji
// font: every icon of the settings navigation and every emoji of the emoji table, drawn as the
// picker draws it, and "™️" in a message, paints the shipped colour emoji (its own colours, whatever the text colour;
// an empty box would follow it), a CJK display name in the lobby draws with a CJK face, and the
// lobby footer's logo is 16 x 16.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, waitFor } from './harness.mjs';
import { openCard, signIn, inLobby } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const CJK_NAME = '李美玲 さくら 김민준';

// Platform fonts that drew the text of each node matching `selector` (DevTools' own record).
async function platformFonts(page, selector) {
  const cdp = await page.createCDPSession();
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector });
    const out = [];
    for (const nodeId of nodeIds) out.push((await cdp.send('CSS.getPlatformFontsForNode', { nodeId })).fonts);
    return out;
  } finally {
    await cdp.detach();
  }
}

// Pixels of a screenshot that differ from the element's own background (sampled at the middle
// of its left edge), and how many differ between two screenshots.
function measure(page, a, b) {
  return page.evaluate(async ([pa, pb]) => {
    const pixels = async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const x = await pixels(pa);
    const y = await pixels(pb);
    const bg = (Math.floor(x.h / 2) * x.w + 1) * 4;
    let ink = 0;
    let differ = 0;
    for (let i = 0; i < x.d.length; i += 4) {
      const off = Math.abs(x.d[i] - x.d[bg]) + Math.abs(x.d[i + 1] - x.d[bg + 1]) + Math.abs(x.d[i + 2] - x.d[bg + 2]);
      if (off > 90) ink++;
      if (Math.abs(x.d[i] - y.d[i]) + Math.abs(x.d[i + 2] - y.d[i + 2]) > 90) differ++;
    }
    return { ink, differ, size: x.w * x.h };
  }, [a.toString('base64'), b.toString('base64')]);
}

// Per cell of a grid screenshot (rects in screenshot pixels): pixels off the cell's corner
// colour, and pixels that differ between the two screenshots.
function measureCells(page, a, b, cells) {
  return page.evaluate(async ([pa, pb, rects]) => {
    const pixels = async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const x = await pixels(pa);
    const y = await pixels(pb);
    return rects.map((r) => {
      const bg = ((r.y + 1) * x.w + r.x + 1) * 4;
      let ink = 0;
      let differ = 0;
      for (let j = r.y; j < r.y + r.h; j++) {
        for (let i = r.x; i < r.x + r.w; i++) {
          const k = (j * x.w + i) * 4;
          if (Math.abs(x.d[k] - x.d[bg]) + Math.abs(x.d[k + 1] - x.d[bg + 1]) + Math.abs(x.d[k + 2] - x.d[bg + 2]) > 90) ink++;
          if (Math.abs(x.d[k] - y.d[k]) + Math.abs(x.d[k + 2] - y.d[k + 2]) > 90) differ++;
        }
      }
      return { ink, differ };
    });
  }, [a.toString('base64'), b.toString('base64'), cells]);
}

const EMOJI_PAGE = 80;

test('emoji, CJK names and the footer logo render on a desktop without such fonts', async (t) => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'mei', displayName: CJK_NAME, password: 'glyph pass 1' });
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'mei', 'glyph pass 1');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await waitFor(() => main.evaluate((n) => document.getElementById('home-username').textContent === n, CJK_NAME), {
      what: 'the display name in the lobby',
    });

    await t.test('the lobby footer logo is 16 x 16', async () => {
      const box = await main.evaluate(() => {
        const r = document.querySelector('.home-brand .home-logo').getBoundingClientRect();
        return [r.width, r.height];
      });
      assert.deepEqual(box, [16, 16]);
    });

    await t.test('a CJK display name draws with a CJK face', async () => {
      await main.evaluate(() => document.fonts.ready);
      const [fonts] = await platformFonts(main, '#home-username');
      const cjk = fonts.filter((f) => /CJK/.test(f.familyName));
      const glyphs = [...CJK_NAME.replace(/ /g, '')].length;
      assert.ok(cjk.reduce((n, f) => n + f.glyphCount, 0) >= glyphs, `fonts used: ${JSON.stringify(fonts)}`);
      const shot = await (await main.$('#home-username')).screenshot();
      const { ink } = await measure(main, shot, shot);
      assert.ok(ink > 40, `the name paints (${ink} px)`);
    });

    await t.test('every emoji of the table paints in the picker\'s face and its own colours', async () => {
      const total = await main.evaluate(() => window.bramlyneFeatures.emoji.emojiKeywords.length);
      assert.equal(total, 281);
      for (let from = 0; from < total; from += EMOJI_PAGE) {
        // One page of the table as picker items, inside the viewport.
        const cells = await main.evaluate(async ([start, n]) => {
          document.getElementById('t-glyphs')?.remove();
          const box = document.createElement('div');
          box.id = 't-glyphs';
          box.className = 'emoji-picker emoji-picker-dm';
          box.style.cssText = 'display:flex;position:fixed;left:0;top:0;width:376px;z-index:99999999;max-height:none';
          const grid = document.createElement('div');
          grid.className = 'emoji-grid';
          grid.style.maxHeight = 'none';
          for (const [emoji] of window.bramlyneFeatures.emoji.emojiKeywords.slice(start, start + n)) {
            const b = document.createElement('button');
            b.type = 'button';
            b.className = 'emoji-item';
            b.textContent = emoji;
            grid.appendChild(b);
          }
          box.appendChild(grid);
          document.body.appendChild(box);
          await document.fonts.load('22px "Twemoji Mozilla Picker"', grid.textContent);
          const origin = box.getBoundingClientRect();
          const scale = window.devicePixelRatio || 1;
          return [...grid.children].map((b) => {
            const r = b.getBoundingClientRect();
            return { emoji: b.textContent, x: Math.round((r.left - origin.left) * scale) + 2, y: Math.round((r.top - origin.top) * scale) + 2,
              w: Math.round(r.width * scale) - 4, h: Math.round(r.height * scale) - 4 };
          });
        }, [from, EMOJI_PAGE]);
        const fonts = await platformFonts(main, '#t-glyphs .emoji-item');
        assert.equal(fonts.length, cells.length);
        fonts.forEach((f, i) => assert.deepEqual(f.map((x) => x.familyName), ['Twemoji Mozilla'], `${cells[i].emoji}: ${JSON.stringify(f)}`));
        // Light and dark emoji alike stand out from one of two backgrounds; an empty box or a
        // monochrome fallback follows the text colour.
        const box = await main.$('#t-glyphs');
        const shot = async (background, color) => {
          await main.evaluate(([bg, c]) => {
            const grid = document.querySelector('#t-glyphs .emoji-grid');
            grid.style.background = bg;
            grid.style.color = c;
          }, [background, color]);
          return box.screenshot();
        };
        const red = await shot('#000000', '#ff0000');
        const blue = await shot('#000000', '#0000ff');
        const light = await shot('#ffffff', '#ff0000');
        const onDark = await measureCells(main, red, blue, cells);
        const onLight = await measureCells(main, light, light, cells);
        onDark.forEach((m, i) => {
          const cps = [...cells[i].emoji].map((c) => c.codePointAt(0).toString(16)).join(' ');
          const ink = Math.max(m.ink, onLight[i].ink);
          assert.ok(ink > 30, `${cells[i].emoji} (${cps}) paints (${ink} px)`);
          assert.ok(m.differ <= ink / 20, `${cells[i].emoji} (${cps}) keeps its colours (${m.differ} of ${ink} px follow the text colour)`);
        });
      }
      await main.evaluate(() => document.getElementById('t-glyphs').remove());
    });

    await t.test('"™️" in a message body and in a composer paints in colour; the text beside it stays text', async () => {
      await main.evaluate(async () => {
        const { renderMessageContent } = window.bramlyneFeatures.messaging;
        const box = document.createElement('div');
        box.id = 't-tm';
        box.style.cssText = 'position:fixed;left:0;top:0;z-index:99999999;background:#000000;padding:8px;font-size:28px';
        // A room body, a composer, and a DM body of plain text.
        box.innerHTML = `<div class="message"><div class="message-content">${renderMessageContent('\u2122\uFE0F')}</div></div>` +
          '<div class="rt-editor" contenteditable="true">\u2122\uFE0F</div>' +
          `<div class="dm-float-msg-text">${renderMessageContent('Acme 2024 #1')}</div>`;
        document.body.appendChild(box);
        await document.fonts.load('28px "Twemoji Mozilla Message"', '\u2122\uFE0F');
      });
      // The faces that drew an element's text, its descendants' included.
      const faces = async (sel) => [...new Set((await platformFonts(main, `${sel}, ${sel} *`)).flat().map((f) => f.familyName))];
      assert.deepEqual(await faces('#t-tm .message-content'), ['Twemoji Mozilla']);
      assert.deepEqual(await faces('#t-tm .rt-editor'), ['Twemoji Mozilla']);
      const plain = await faces('#t-tm .dm-float-msg-text');
      assert.ok(plain.length && !plain.some((f) => /Twemoji/.test(f)), `plain text: ${plain}`);
      for (const sel of ['#t-tm .message-content', '#t-tm .rt-editor']) {
        const h = await main.$(sel);
        await h.evaluate((e) => { e.style.color = '#ff0000'; });
        const red = await h.screenshot();
        await h.evaluate((e) => { e.style.color = '#0000ff'; });
        const blue = await h.screenshot();
        const m = await measure(main, red, blue);
        assert.ok(m.ink > 30, `${sel}: ™️ paints (${m.ink} px)`);
        assert.ok(m.differ <= m.ink / 20, `${sel}: ™️ keeps its colours (${m.differ} of ${m.ink} px follow the text colour)`);
      }
      await main.evaluate(() => document.getElementById('t-tm').remove());
    });

    await main.evaluate(() => document.getElementById('home-settings-btn').click());
    const browser = await host.browser();
    const settings = await waitFor(
      async () => {
        for (const p of await browser.pages()) if (/[?&]popout=settings\b/.test(p.url())) return p;
        return null;
      },
      { what: 'settings pop-out' },
    );
    await waitFor(() => settings.evaluate(() => document.querySelectorAll('.settings-nav-icon').length > 0), {
      what: 'settings navigation',
    });
    await settings.evaluate(async () => {
      await document.fonts.ready;
      await document.fonts.load('12px "Twemoji Mozilla"', [...document.querySelectorAll('.settings-nav-icon')].map((e) => e.textContent).join(''));
    });

    await t.test('every navigation icon is drawn by the colour emoji face', async () => {
      // Items hidden for this account have no layout and so no fonts: lay them out for the check.
      const icons = await settings.evaluate(async () => {
        // A sheet, not the items' own style: the page may hide an item again meanwhile (the
        // badges item follows the server's badge list).
        const sheet = document.createElement('style');
        sheet.id = 'glyph-check';
        sheet.textContent = '.settings-nav-item { display: flex !important; }';
        document.head.appendChild(sheet);
        await new Promise((r) => { requestAnimationFrame(() => requestAnimationFrame(r)); });
        await document.fonts.ready;
        return [...document.querySelectorAll('.settings-nav-icon')].map((e) => e.textContent);
      });
      const fonts = await platformFonts(settings, '.settings-nav-icon');
      await settings.evaluate(() => document.getElementById('glyph-check')?.remove());
      assert.equal(fonts.length, icons.length);
      fonts.forEach((f, i) => assert.deepEqual(f.map((x) => x.familyName), ['Twemoji Mozilla'], `${icons[i]}: ${JSON.stringify(f)}`));
    });

    await t.test('every shown navigation icon paints in its own colours, not a box', async () => {
      const handles = [];
      for (const h of await settings.$$('.settings-nav-icon')) {
        if (await h.evaluate((e) => getComputedStyle(e.closest('.settings-nav-item')).display !== 'none')) handles.push(h);
      }
      assert.ok(handles.length >= 10, `${handles.length} icons shown`);
      for (const h of handles) {
        const icon = await h.evaluate((e) => e.textContent);
        // On a black tile: the glyph's own light greys (🗑️) would otherwise measure against the
        // theme's tile colour, which is no part of what is checked.
        await h.evaluate((e) => { e.style.color = '#ff0000'; e.style.background = '#000'; });
        const red = await h.screenshot();
        await h.evaluate((e) => { e.style.color = '#0000ff'; });
        const blue = await h.screenshot();
        await h.evaluate((e) => { e.style.color = ''; e.style.background = ''; });
        const m = await measure(settings, red, blue);
        assert.ok(m.ink > 30, `${icon} paints (${m.ink} of ${m.size} px)`);
        assert.ok(m.differ <= m.ink / 20, `${icon} keeps its colours whatever the text colour (${m.differ} of ${m.ink} px follow it)`);
      }
    });
  } finally {
    await host.stop();
    await server.close();
  }
});
