// Shipped fonts and images, the password eye, and screenshots of the page in each theme.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setup, artifactsDir } from './support.mjs';
import { FONT_FACES } from '../../../web/appearance/tokens.mjs';
import { waitInPage } from '../harness/wait.mjs';
import { capture } from '../harness/screenshots.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.teardown(); });

const FIXTURE = '/fixture/appearance.html';

test('every declared font face loads from the asset table', async () => {
  const page = await env.open(FIXTURE, {});
  const faces = await page.evaluate(async () => {
    const all = [...document.fonts];
    await Promise.allSettled(all.map((f) => f.load()));
    return all.map((f) => ({ family: f.family.replace(/"/g, ''), weight: f.weight, status: f.status }));
  });
  const families = new Set(faces.map((f) => f.family));
  for (const f of FONT_FACES) assert.ok(families.has(f.family), `${f.family} declared`);
  assert.ok(families.has('Inter') && families.has('Share Tech Mono'), 'web fonts shipped locally');
  assert.deepEqual(faces.filter((f) => f.status !== 'loaded'), []);
  await page.close();
});

test('chat font families resolve to the shipped files', async () => {
  const page = await env.open(FIXTURE, {});
  const result = await page.evaluate(async (faces) => {
    const ctx = document.createElement('canvas').getContext('2d');
    const out = {};
    // Faces limited to a code-point range (flags, emoji) have tests of their own below.
    for (const { family, file, unicodeRange } of faces) {
      if (unicodeRange) continue;
      await document.fonts.load(`32px "${family}"`, 'Bramlyne');
      ctx.font = '32px monospace';
      const fallback = ctx.measureText('Bramlyne chat').width;
      ctx.font = `32px "${family}", monospace`;
      const own = ctx.measureText('Bramlyne chat').width;
      const fetched = performance.getEntriesByType('resource').some((e) => e.name.endsWith(`/fonts/${file}`));
      out[family] = { differs: Math.abs(own - fallback) > 1, fetched };
    }
    return out;
  }, FONT_FACES);
  for (const [family, r] of Object.entries(result)) assert.deepEqual(r, { differs: true, fetched: true }, family);
  await page.close();
});

test('the flag font renders a flag emoji in colour', async () => {
  const page = await env.open(FIXTURE, {});
  const colours = await page.evaluate(async () => {
    await document.fonts.load('48px "Twemoji Country Flags"', '\u{1F1F5}\u{1F1ED}');
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 64;
    const ctx = canvas.getContext('2d');
    ctx.font = '48px "Twemoji Country Flags", sans-serif';
    ctx.textBaseline = 'top';
    ctx.fillStyle = '#000';
    ctx.fillText('\u{1F1F5}\u{1F1ED}', 0, 0);
    const px = ctx.getImageData(0, 0, 64, 64).data;
    let blue = 0;
    let red = 0;
    for (let i = 0; i < px.length; i += 4) {
      if (px[i + 3] < 200) continue;
      if (px[i + 2] > 120 && px[i] < 80) blue++;
      if (px[i] > 150 && px[i + 2] < 90) red++;
    }
    return { blue, red };
  });
  assert.ok(colours.blue > 50 && colours.red > 50, `Philippine flag drawn in colour: ${JSON.stringify(colours)}`);
  await page.close();
});

// Emoji drawn with each theme's text stack: painted by the shipped colour face (the same
// pixels whatever the text colour, unlike a text glyph or an empty box), while Latin letters and
// digits stay with Inter.
test('the text stacks draw emoji in colour and keep Latin text on Inter', async (t) => {
  for (const theme of ['nord', 'daylight']) {
    await t.test(theme, async () => {
      const page = await env.open(FIXTURE, { morva_theme: theme });
      const r = await page.evaluate(async () => {
        const stack = getComputedStyle(document.documentElement).getPropertyValue('--font-main').trim();
        await document.fonts.load(`40px ${stack}`, '\u{1F511}\u{1F6E1}\uFE0F\u{1F5D1}\uFE0F');
        await document.fonts.load('40px "Inter"', 'Bramlyne 2026');
        const ctx = document.createElement('canvas').getContext('2d');
        ctx.canvas.width = 160;
        ctx.canvas.height = 60;
        const draw = (fill) => {
          ctx.clearRect(0, 0, 160, 60);
          ctx.font = `40px ${stack}`;
          ctx.textBaseline = 'top';
          ctx.fillStyle = fill;
          ctx.fillText('\u{1F511}\u{1F6E1}\uFE0F\u{1F5D1}\uFE0F', 4, 4);
          return ctx.getImageData(0, 0, 160, 60).data;
        };
        const red = draw('#f00');
        const blue = draw('#00f');
        let ink = 0;
        let differ = 0;
        let coloured = 0;
        for (let i = 0; i < red.length; i += 4) {
          if (red[i + 3] > 128) ink++;
          if (Math.abs(red[i] - blue[i]) + Math.abs(red[i + 2] - blue[i + 2]) > 60) differ++;
          if (red[i + 3] > 200 && Math.max(red[i], red[i + 1], red[i + 2]) - Math.min(red[i], red[i + 1], red[i + 2]) > 80) coloured++;
        }
        const width = (font, text) => {
          ctx.font = font;
          return ctx.measureText(text).width;
        };
        return {
          stack, ink, differ, coloured,
          latin: [width(`40px ${stack}`, 'Bramlyne 2026 #*'), width('40px "Inter"', 'Bramlyne 2026 #*')],
        };
      });
      assert.match(r.stack, /^"Twemoji Mozilla","Inter",/);
      assert.ok(r.ink > 800, `emoji painted (${r.ink} px)`);
      assert.ok(r.differ < r.ink / 50, `drawn in the face's own colours, not the text colour (${r.differ} of ${r.ink})`);
      assert.ok(r.coloured > 300, `copper key and blue shield (${r.coloured} coloured px)`);
      assert.equal(r.latin[0], r.latin[1], 'Latin text and digits measured as Inter');
      await page.close();
    });
  }
});

test('the password eye shows and hides each password field', async (t) => {
  const page = await env.open(FIXTURE, {});
  for (const id of ['login-password', 'reg-password', 'reg-confirm']) {
    await t.test(id, async () => {
      const btn = `#${id} + .password-toggle`;
      const state = () => page.evaluate((i) => {
        const b = document.getElementById(i).nextElementSibling;
        return { type: document.getElementById(i).type, struck: !!b.querySelector('line[x1="1"][y1="1"][x2="23"][y2="23"]'), title: b.title };
      }, id);
      assert.deepEqual(await state(), { type: 'password', struck: false, title: 'Toggle visibility' });
      assert.equal(await page.$eval(btn, (b) => !!b.querySelector('circle[r="3"]')), true, 'starts with the open eye');
      await page.click(btn);
      assert.deepEqual(await state(), { type: 'text', struck: true, title: 'Toggle visibility' });
      await page.click(btn);
      assert.deepEqual(await state(), { type: 'password', struck: false, title: 'Toggle visibility' });
      assert.equal(await page.$eval(btn, (b) => !!b.querySelector('circle[r="3"]')), true, 'open eye');
    });
  }
  await page.evaluate(() => togglePassword('no-such-input', document.body));
  assert.equal(await page.evaluate(() => document.body.querySelector(':scope > svg')), null);
  await page.close();
});

test('images render at their sizes', async () => {
  const page = await env.open(FIXTURE, {});
  const sizes = await page.evaluate(async () => {
    const load = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
      img.onerror = () => resolve(null);
      img.src = src;
    });
    const out = {};
    for (const f of ['logo', 'camera_dark', 'camera_light', 'rh']) out[f] = await load(`../images/${f}.png`);
    return out;
  });
  assert.deepEqual(sizes, { logo: [256, 256], camera_dark: [64, 64], camera_light: [64, 64], rh: [128, 128] });
  await page.close();
});

test('screenshots of the page in each theme (for review)', async () => {
  fs.mkdirSync(artifactsDir, { recursive: true });
  for (const theme of ['nord', 'daylight']) {
    const page = await env.open('/index.html', { morva_theme: theme });
    await page.setViewportSize({ width: 480, height: 640 });
    const shown = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    assert.equal(shown, theme);
    await capture(page, { path: path.join(artifactsDir, `appearance-signin-${theme}.png`) });
    await page.close();
    const fixture = await env.open(FIXTURE, { morva_theme: theme });
    await fixture.setViewportSize({ width: 480, height: 420 });
    await fixture.click('.accent-orbit-hub');
    await waitInPage(fixture, () => getComputedStyle(document.querySelector('.accent-orbit-swatch:last-child')).opacity === '1');
    await capture(fixture, { path: path.join(artifactsDir, `appearance-controls-${theme}.png`) });
    await fixture.close();
  }
});
