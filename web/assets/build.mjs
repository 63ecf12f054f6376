// Generated assets of the web client: the design-token rules inside css/style.css, the font
// files (dist/fonts), the images (dist/images) and the NOTICE of their sources and licences.
// Also renders the host's application icons from the same logo (renderIcons).
//   node web/assets/build.mjs --icons <dir>   writes <dir>/NNxNN.png and default-window-icon.rgba
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { MARKERS, tokensCss, fontScaleCss, fontFacesCss } from '../appearance/css.mjs';
import { FONT_FILES, WEB_FONTS, IMAGES, ICON_SIZES, ICON_SVG } from './sources.mjs';
import { segmenterNotice } from './segmenter.mjs';

const assetsDir = path.dirname(fileURLToPath(import.meta.url));
const defaultRoot = path.resolve(assetsDir, '..', '..');

function run(tool, args) {
  try {
    execFileSync(tool, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (err) {
    const why = err.code === 'ENOENT' ? `${tool} is not installed (see scripts/packages.txt)` : String(err.stderr || err.message);
    throw new Error(`${tool} ${args.join(' ')}: ${why}`);
  }
}

function sourcePath(root, from) {
  return from.npm ? path.join(root, 'node_modules', from.npm, from.path) : from.path;
}

function woff2ToTtf(src, dest) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-font-'));
  try {
    const input = path.join(tmp, 'face.woff2');
    fs.copyFileSync(src, input);
    run('woff2_decompress', [input]);
    fs.copyFileSync(path.join(tmp, 'face.ttf'), dest);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

export function renderSvg(svg, size, out) {
  run('rsvg-convert', ['-w', String(size), '-h', String(size), '-o', out, svg]);
}

// Local web-font files: one per family, weight and subset.
export function webFontFiles(root = defaultRoot) {
  const files = [];
  for (const font of WEB_FONTS) {
    const ranges = JSON.parse(fs.readFileSync(path.join(root, 'node_modules', font.npm, 'unicode.json'), 'utf8'));
    for (const weight of font.weights) {
      for (const subset of font.subsets) {
        const file = `${font.prefix}-${subset}-${weight}-normal.woff2`;
        files.push({
          family: font.family, weight, subset, file, unicodeRange: ranges[subset],
          src: path.join(root, 'node_modules', font.npm, 'files', file),
        });
      }
    }
  }
  return files;
}

export function webFontsCss(files, urlPrefix = '../fonts/') {
  return files.map((f) => `@font-face {\n  font-family: "${f.family}";\n  src: url("${urlPrefix}${f.file}") format("woff2");\n` +
    `  font-weight: ${f.weight};\n  font-style: normal;\n  font-display: swap;\n  unicode-range: ${f.unicodeRange};\n}`).join('\n');
}

function injectCss(sheetPath, parts) {
  let css = fs.readFileSync(sheetPath, 'utf8');
  for (const [marker, text] of parts) {
    if (!css.includes(marker)) throw new Error(`${sheetPath}: marker ${marker} is missing`);
    css = css.replace(marker, () => text);
  }
  fs.writeFileSync(sheetPath, css);
}

function oflText(root) {
  const licence = fs.readFileSync(path.join(root, 'node_modules', '@fontsource', 'great-vibes', 'LICENSE'), 'utf8');
  const start = licence.indexOf('-----------------------------------------------------------');
  return licence.slice(start).trim();
}

// The NOTICE shipped beside the program (and kept at the top of the tree).
export function noticeText(root = defaultRoot) {
  const lines = [
    'Bramlyne Native: third-party files shipped with the web client',
    '==============================================================',
    '',
    'Fonts (fonts/):',
  ];
  for (const f of FONT_FILES) {
    const where = f.from.npm ? `npm package ${f.from.npm} (${f.from.path})` : `Debian package ${f.from.debian} (${f.from.path})`;
    lines.push('', `fonts/${f.file}`, `  Face: ${f.face}`, `  Source: ${where}${f.convert ? ', converted from WOFF2 to TrueType' : ''}`,
      `  ${f.copyright}`, `  Licence: ${f.licence}`);
  }
  for (const font of WEB_FONTS) {
    lines.push('', `fonts/${font.prefix}-*.woff2`, `  Face: ${font.family} (weights ${font.weights.join(', ')}; subsets ${font.subsets.join(', ')})`,
      `  Source: npm package ${font.npm}`, `  ${font.copyright}`, `  Licence: ${font.licence}`);
  }
  lines.push('', 'Images (images/):', '');
  for (const img of IMAGES) lines.push(`images/${img.file}  drawn for Bramlyne Native (web/assets/${img.svg}), same terms as the program`);
  // The emoji keyword table in js/native.js takes words from emojilib at build time.
  const emojilib = fs.readFileSync(path.join(root, 'node_modules', 'emojilib', 'LICENSE'), 'utf8').trim();
  lines.push('', 'Data (js/native.js):', '', 'Emoji keywords of the emoji search and completion',
    '  Source: npm package emojilib (dist/emoji-en-US.json), words chosen at build time (web/js/native/emoji/tableGen.mjs)',
    '  Copyright (c) 2014 Mu-An Chiou', '  Licence: MIT');
  const segmenter = segmenterNotice(root);
  lines.push(...segmenter.files);
  const artwork = FONT_FILES.filter((f) => f.artwork);
  const ofl = FONT_FILES.filter((f) => f.licence.includes('SIL Open Font License'));
  lines.push('', '', 'Creative Commons Attribution 4.0 International (CC BY 4.0)',
    '  https://creativecommons.org/licenses/by/4.0/legalcode',
    ...artwork.map((f) => `  Applies to ${f.artwork} in fonts/${f.file} (Twemoji, by Twitter, Inc and other contributors).`),
    '', '', 'SIL Open Font License 1.1', '',
    `  Applies to ${[...ofl.map((f) => `fonts/${f.file}`), ...WEB_FONTS.map((f) => `fonts/${f.prefix}-*.woff2`)].join(', ')}.`,
    '', oflText(root), '', '', 'MIT License', '', '  Applies to the emoji keywords taken from emojilib.', '', emojilib, ...segmenter.licences, '');
  return lines.join('\n');
}

// Minimal PNG reader for the 8-bit RGBA, non-interlaced images rsvg-convert writes.
export function decodePng(buf) {
  let pos = 8;
  let width = 0;
  let height = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 6 || data[12] !== 0) throw new Error('PNG is not 8-bit RGBA non-interlaced');
    } else if (type === 'IDAT') idat.push(data);
    else if (type === 'IEND') break;
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, rgba: out };
}

// The host's icons: NNxNN.png for each size and the 16x16 RGBA default window icon.
export function renderIcons(outDir) {
  fs.mkdirSync(outDir, { recursive: true });
  const svg = path.join(assetsDir, ICON_SVG);
  for (const size of ICON_SIZES) renderSvg(svg, size, path.join(outDir, `${size}x${size}.png`));
  const { width, height, rgba } = decodePng(fs.readFileSync(path.join(outDir, '16x16.png')));
  if (width !== 16 || height !== 16) throw new Error('default window icon is not 16x16');
  fs.writeFileSync(path.join(outDir, 'default-window-icon.rgba'), rgba);
}

export async function buildAssets({ root = defaultRoot, webDir = path.join(defaultRoot, 'web'), dist }) {
  const fontsDir = path.join(dist, 'fonts');
  const imagesDir = path.join(dist, 'images');
  fs.mkdirSync(fontsDir, { recursive: true });
  fs.mkdirSync(imagesDir, { recursive: true });

  for (const f of FONT_FILES) {
    const src = sourcePath(root, f.from);
    if (!fs.existsSync(src)) throw new Error(`font source missing: ${src} (${f.from.npm ? 'npm ci' : `apt-get install ${f.from.debian}`})`);
    if (f.convert === 'woff2-to-ttf') woff2ToTtf(src, path.join(fontsDir, f.file));
    else fs.copyFileSync(src, path.join(fontsDir, f.file));
  }
  const webFonts = webFontFiles(root);
  for (const f of webFonts) fs.copyFileSync(f.src, path.join(fontsDir, f.file));

  for (const img of IMAGES) renderSvg(path.join(webDir, 'assets', img.svg), img.size, path.join(imagesDir, img.file));

  fs.writeFileSync(path.join(dist, 'NOTICE.txt'), noticeText(root));

  injectCss(path.join(dist, 'css', 'style.css'), [
    [MARKERS.tokens, tokensCss()],
    [MARKERS.fontFaces, `${fontFacesCss()}\n${webFontsCss(webFonts)}`],
    [MARKERS.fontScale, fontScaleCss()],
  ]);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const i = process.argv.indexOf('--icons');
  if (i < 0 || !process.argv[i + 1]) {
    console.error('usage: node web/assets/build.mjs --icons <dir>');
    process.exit(2);
  }
  renderIcons(path.resolve(process.argv[i + 1]));
}
