// The generated assets: token rules inside the stylesheet, font files, images, icons, NOTICE.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDist, root } from './support.mjs';
import { noticeText, renderIcons, decodePng } from '../../../web/assets/build.mjs';
import { THEME_TOKENS, FONT_FACES } from '../../../web/appearance/tokens.mjs';

let dist;
before(() => { dist = buildDist(); });
after(() => { fs.rmSync(dist, { recursive: true, force: true }); });

const pngSize = (file) => {
  const buf = fs.readFileSync(file);
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
};

test('the stylesheet carries every token of both themes and no marker', () => {
  const css = fs.readFileSync(path.join(dist, 'css', 'style.css'), 'utf8');
  assert.doesNotMatch(css, /@appearance:/);
  for (const [theme, tokens] of Object.entries(THEME_TOKENS)) {
    const start = css.indexOf(`html[data-theme="${theme}"] {`);
    assert.ok(start >= 0, theme);
    const block = css.slice(start, css.indexOf('}', start));
    for (const [name, value] of Object.entries(tokens)) assert.ok(block.includes(`${name}: ${value};`), `${theme} ${name}`);
  }
  assert.match(css, /html\[data-fontsize="x-large"\] \{ --fs-mul: 1\.4; \}/);
});

test('font files are in the format their face declares', () => {
  const magic = { truetype: '00010000', opentype: '4f54544f', woff2: '774f4632' };
  for (const f of FONT_FACES) {
    const head = fs.readFileSync(path.join(dist, 'fonts', f.file)).subarray(0, 4).toString('hex');
    assert.equal(head, magic[f.format], f.file);
  }
});

test('images are rendered at their sizes', () => {
  const want = { 'logo.png': [256, 256], 'camera_dark.png': [64, 64], 'camera_light.png': [64, 64], 'rh.png': [128, 128] };
  for (const [file, size] of Object.entries(want)) assert.deepEqual(pngSize(path.join(dist, 'images', file)), size, file);
});

test('the NOTICE names every shipped font file and ships beside the program', () => {
  const shipped = fs.readFileSync(path.join(dist, 'NOTICE.txt'), 'utf8');
  assert.equal(shipped, noticeText(), 'built NOTICE is the generated one');
  assert.equal(fs.readFileSync(path.join(root, 'NOTICE'), 'utf8'), shipped, 'top-level NOTICE is current (regenerate it from noticeText)');
  for (const f of FONT_FACES) assert.ok(shipped.includes(`fonts/${f.file}`), f.file);
  assert.match(shipped, /CC BY 4\.0/);
  assert.match(shipped, /Twemoji, by Twitter, Inc and other contributors/);
  assert.match(shipped, /SIL OPEN FONT LICENSE Version 1\.1/);
});

test('host icons: six sizes and a 16x16 RGBA default window icon', () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'appearance-icons-'));
  try {
    renderIcons(out);
    for (const n of [16, 32, 48, 64, 128, 256]) assert.deepEqual(pngSize(path.join(out, `${n}x${n}.png`)), [n, n]);
    const rgba = fs.readFileSync(path.join(out, 'default-window-icon.rgba'));
    assert.equal(rgba.length, 1024);
    assert.equal(rgba[3], 0, 'transparent corner');
    const decoded = decodePng(fs.readFileSync(path.join(out, '16x16.png')));
    assert.deepEqual(decoded.rgba, rgba);
    // A pixel on the ring, right of the centre, is opaque and blue.
    const i = (8 * 16 + 14) * 4;
    assert.ok(rgba[i + 3] > 200 && rgba[i + 2] > rgba[i] + 60, `ring pixel ${[...rgba.subarray(i, i + 4)]}`);
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});
