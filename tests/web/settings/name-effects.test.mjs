// Role name effects: each of the twenty renders (screenshots in test-artifacts/name-effects/),
// gradients fill the letters rather than the box, the colour steps show over the name's own
// colour, and performance mode stills every one.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnv } from '../harness/env.mjs';
import { waitInPage } from '../harness/wait.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const artifacts = path.join(root, 'test-artifacts', 'name-effects');

export const EFFECTS = [
  'electric', 'neon', 'glitch', 'rainbow', 'pulse', 'wave', 'shake', 'blink', 'fade', 'slide',
  'bounce', 'spin', 'fire', 'ice', 'gold', 'chrome', 'matrix', 'vaporwave', 'plasma', 'firework',
];
const GRADIENT = new Set(['rainbow', 'fire', 'ice', 'gold', 'chrome', 'vaporwave', 'plasma']);

let env;
let page;
before(async () => {
  env = await startEnv();
  page = await env.newPlainPage();
  // Tall enough for all twenty names at once.
  await page.setViewportSize({ width: 900, height: 1400 });
  await waitInPage(page, () => !!window.bramlyneCore);
  // Names as the lobby draws them: the effect classes from the role, the name's own colour inline.
  await page.evaluate((effects) => {
    const box = document.createElement('div');
    box.id = 'fx-fixture';
    box.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;padding:16px;background:#000;display:flex;flex-direction:column;gap:14px;font:600 28px sans-serif';
    const { escapeHtml, nameEffectClass } = window.bramlyneCore;
    const rowsHtml = effects.map((e) => {
      const cls = nameEffectClass({ role: { text_effect: `${e}-effect` } });
      return `<div style="padding:4px 24px"><span id="fx-${escapeHtml(e)}" class="fx-name${escapeHtml(cls)}" style="color:#3a7">Morgana ${escapeHtml(e)}</span></div>`;
    }).join('');
    box.innerHTML = rowsHtml;
    document.body.appendChild(box);
  }, EFFECTS);
});
after(() => env?.close());

const styleOf = (id) => page.evaluate((i) => {
  const cs = getComputedStyle(document.getElementById(i));
  return {
    animation: cs.animationName, clip: cs.webkitBackgroundClip || cs.backgroundClip, fill: cs.webkitTextFillColor,
    image: cs.backgroundImage, shadow: cs.textShadow, filter: cs.filter, display: cs.display, color: cs.color,
  };
}, `fx-${id}`);

// Shares of the element's pixels that differ from the black fixture background: any paint at
// all, and bright paint (letters, not their faint glow).
async function paintedShare(id) {
  const png = await page.locator(`#fx-${id}`).screenshot({ animations: 'disabled' });
  fs.writeFileSync(path.join(artifacts, `${id}-effect.png`), png);
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let painted = 0;
    let bright = 0;
    for (let i = 0; i < d.length; i += 4) {
      const sum = d[i] + d[i + 1] + d[i + 2];
      if (sum > 60) painted++;
      if (sum > 300) bright++;
    }
    const n = d.length / 4;
    return { any: painted / n, bright: bright / n };
  }, png.toString('base64'));
}

test('every effect renders and animates with keyframes of its own', async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  const names = new Set();
  for (const e of EFFECTS) {
    const s = await styleOf(e);
    assert.notEqual(s.animation, 'none', e);
    assert.ok(!/^(spin|shake)(,|$)/.test(s.animation), `${e} uses a general animation`);
    for (const n of s.animation.split(', ')) names.add(n);
    const share = await paintedShare(e);
    assert.ok(share.any > 0.03, `${e} draws letters (${share.any})`);
    if (GRADIENT.has(e)) {
      assert.equal(s.clip, 'text', e);
      assert.equal(s.fill, 'rgba(0, 0, 0, 0)', e);
      assert.match(s.image, /gradient/, e);
      // Clipped to the glyphs: most of the box stays background.
      assert.ok(share.bright > 0.03 && share.bright < 0.5, `${e} fills its box (${share.bright})`);
    } else if (e !== 'blink') {
      assert.notEqual(s.color, 'rgb(51, 170, 119)', `${e} keeps the name's own colour`);
    }
  }
  assert.ok(names.size >= 20, `animation names shared: ${[...names]}`);
  assert.equal((await styleOf('blink')).color, 'rgb(51, 170, 119)');
  assert.equal((await styleOf('glitch')).display, 'inline-block');
});

// Effects whose keyframes step the colour: two times of the animation and the colour each
// shows, and the colour the name keeps where the animation is stopped.
const STEPPED = [
  { effect: 'electric', still: 'rgb(255, 245, 160)', at: [[0, 'rgb(255, 245, 160)'], [88, 'rgb(136, 136, 0)']] },
  { effect: 'neon', still: 'rgb(255, 45, 206)', at: [[0, 'rgb(255, 45, 206)'], [1200, 'rgb(204, 0, 153)']] },
  { effect: 'pulse', still: 'rgb(184, 216, 255)', at: [[0, 'rgb(184, 216, 255)'], [900, 'rgb(255, 255, 255)']] },
  { effect: 'fade', still: 'rgb(196, 181, 253)', at: [[0, 'rgb(196, 181, 253)'], [1400, 'rgb(109, 95, 173)']] },
  { effect: 'matrix', still: 'rgb(0, 255, 65)', at: [[0, 'rgb(0, 255, 65)'], [594, 'rgb(0, 170, 34)']] },
  { effect: 'firework', still: 'rgb(255, 215, 0)', at: [[0, 'rgb(255, 215, 0)'], [540, 'rgb(255, 140, 0)']] },
];

// The computed colour of a name with its animation held at `ms` (its colour animation only).
const colourAt = (effect, ms) => page.evaluate(([e, t]) => {
  const el = document.getElementById(`fx-${e}`);
  for (const a of el.getAnimations()) {
    a.pause();
    a.currentTime = t;
  }
  return getComputedStyle(el).color;
}, [effect, ms]);

const channels = (rgb) => rgb.match(/\d+/g).map(Number);
const near = (got, want) => channels(got).every((v, i) => Math.abs(v - channels(want)[i]) <= 2);

test('colour-stepping effects show their steps over the name\'s own colour', async (t) => {
  for (const c of STEPPED) {
    await t.test(c.effect, async () => {
      for (const [ms, want] of c.at) {
        const got = await colourAt(c.effect, ms);
        assert.ok(near(got, want), `${c.effect} at ${ms} ms: ${got}, want ${want}`);
      }
    });
  }
});

test('stopped effects keep their own colour over the name\'s: performance mode, reduced motion in the lobby', async () => {
  await page.evaluate(() => document.documentElement.classList.add('perf-mode'));
  try {
    for (const c of STEPPED) assert.equal((await styleOf(c.effect)).color, c.still, `${c.effect} in performance mode`);
  } finally {
    await page.evaluate(() => document.documentElement.classList.remove('perf-mode'));
  }
  await page.emulateMedia({ reducedMotion: 'reduce' });
  try {
    const colours = await page.evaluate((effects) => {
      const home = document.getElementById('home-screen');
      return effects.map((e) => {
        const span = document.createElement('span');
        span.className = window.bramlyneCore.nameEffectClass({ role: { text_effect: `${e}-effect` } }).trim();
        span.style.color = '#3a7';
        span.textContent = e;
        home.appendChild(span);
        const cs = getComputedStyle(span);
        const out = [cs.animationName, cs.color];
        span.remove();
        return out;
      });
    }, STEPPED.map((c) => c.effect));
    assert.deepEqual(colours, STEPPED.map((c) => ['none', c.still]));
  } finally {
    await page.emulateMedia({ reducedMotion: null });
  }
});

test('in performance mode no name animates; glitch is still and pale, fire a still gradient', async () => {
  await page.evaluate(() => document.documentElement.classList.add('perf-mode'));
  try {
    for (const e of EFFECTS) assert.equal((await styleOf(e)).animation, 'none', e);
    const glitch = await styleOf('glitch');
    assert.equal(glitch.shadow, 'none');
    assert.equal(glitch.color, 'rgb(224, 247, 250)');
    const fire = await styleOf('fire');
    assert.equal(fire.clip, 'text');
    assert.match(fire.image, /gradient/);
    assert.equal(fire.filter, 'none');
    fs.mkdirSync(artifacts, { recursive: true });
    fs.writeFileSync(path.join(artifacts, 'all-performance-mode.png'), await page.locator('#fx-fixture').screenshot());
  } finally {
    await page.evaluate(() => document.documentElement.classList.remove('perf-mode'));
  }
});

test('an effect name with a blank or a quote draws the plain name', async () => {
  const classes = await page.evaluate(() => ['fire effect', 'fire"-effect', '', 'fire-effect', 'unknown-effect']
    .map((t) => window.bramlyneCore.nameEffectClass({ role: { text_effect: t } })));
  assert.deepEqual(classes, ['', '', '', ' un-fx fire-effect', ' un-fx unknown-effect']);
});
