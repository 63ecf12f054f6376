// Chat fonts, text palettes, custom colours and the editor's sizes: the rules without a page.
// The current font list and its table live here; fontsView.js loads the catalogue and writes
// the face rules.

export const EDITOR_SIZES = Object.freeze({ s: '13.5px', m: '17.55px', l: '22.82px' });

// Message style record sizes (msg_styles.size): 1, 2, 3; times 1.5 with a font.
export const MESSAGE_FONT_SIZES = Object.freeze({ 1: 11, 2: 13.5, 3: 17 });

export const BUILT_IN_FONTS = Object.freeze([
  { key: 'vibes', label: 'Great Vibes', family: 'Great Vibes', fallback: 'cursive', src_url: '/fonts/GreatVibes-Regular.ttf', format: 'truetype' },
  { key: 'priestacy', label: 'Priestacy', family: 'Priestacy', fallback: 'cursive', src_url: '/fonts/Priestacy.otf', format: 'opentype' },
  { key: 'rustic', label: 'Rustic Roadway', family: 'Rustic Roadway', fallback: 'cursive', src_url: '/fonts/RusticRoadway.otf', format: 'opentype' },
  { key: 'segoe', label: 'Segoe Print', family: 'Segoe Print', fallback: 'cursive', src_url: '/fonts/segoepr.ttf', format: 'truetype' },
]);

const FONT_KEY = /^[a-z0-9-]+$/;
// The fallback is written bare into styles, so it may only be generic family names.
const FALLBACK = /^[A-Za-z][A-Za-z -]*$/;

// The family, quoted when it holds more than letters, digits, "_" and "-", then the fallback.
// Quotes, backslashes and control characters are dropped: the value goes into styles.
export function fontFamilyCss(record) {
  const raw = record && typeof record.family === 'string' ? record.family : '';
  // eslint-disable-next-line no-control-regex
  const family = raw.replace(/['"\\\u0000-\u001f\u007f]/g, '');
  const fb = record && typeof record.fallback === 'string' && FALLBACK.test(record.fallback.trim())
    ? record.fallback.trim() : 'cursive';
  const name = /^[A-Za-z0-9_-]+$/.test(family) ? family : `'${family}'`;
  return `${name}, ${fb}`;
}

// Catalogue entries the client can use: a key of lower-case letters, digits and "-", a family.
export function readFontList(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((f) => f && typeof f === 'object' && typeof f.key === 'string' && FONT_KEY.test(f.key)
    && typeof f.family === 'string' && f.family.trim())
    .map((f) => ({
      key: f.key,
      label: typeof f.label === 'string' && f.label ? f.label : f.family,
      family: f.family,
      fallback: typeof f.fallback === 'string' ? f.fallback : '',
      src_url: typeof f.src_url === 'string' ? f.src_url : '',
      format: typeof f.format === 'string' ? f.format : '',
    }));
}

let currentFonts = BUILT_IN_FONTS.slice();
let table = buildTable(currentFonts);

function buildTable(list) {
  const out = Object.create(null);
  for (const f of list) out[f.key] = fontFamilyCss(f);
  return out;
}

// The catalogue's answer replaces the list only when it holds usable fonts.
export function setFontList(list) {
  const usable = readFontList(list);
  if (usable.length) currentFonts = usable;
  table = buildTable(currentFonts);
  return currentFonts;
}

export const currentFontList = () => currentFonts.slice();
// key -> family list; null for a key the table lacks.
export const chatFontFamily = (key) => (typeof key === 'string' && key in table ? table[key] : null);
export const chatFonts = () => ({ ...table });
export const chatFontChoices = () => [{ key: null, label: 'Default' }, ...currentFonts.map((f) => ({ key: f.key, label: f.label }))];

// A CSS string in single quotes.
const cssString = (text) => `'${String(text).replace(/[\\']/g, (c) => `\\${c}`).replace(/[\n\r\f]/g, ' ')}'`;

// One @font-face per font with a file; addresses without a web scheme are on the chat server.
export function fontFaceRules(list, origin) {
  return list.filter((f) => f.src_url).map((f) => {
    const src = /^https?:\/\//i.test(f.src_url) ? f.src_url : `${origin}${f.src_url.startsWith('/') ? '' : '/'}${f.src_url}`;
    const format = f.format ? ` format(${cssString(f.format)})` : '';
    return `@font-face{font-family:${cssString(f.family.replace(/'/g, ''))};src:url(${cssString(src)})${format};`
      + 'font-weight:400;font-style:normal;font-display:swap;}';
  }).join('\n');
}

// --- palettes ------------------------------------------------------------------------------

export const LIGHT_TEXT_PALETTE = Object.freeze([
  ['#ffffff', 'White'], ['#e2e4f0', 'Light Grey'], ['#f8b4b4', 'Soft Red'], ['#b4d4f8', 'Sky Blue'],
  ['#b4f8c8', 'Mint Green'], ['#f8e4b4', 'Pale Gold'], ['#d4b4f8', 'Lavender'], ['#f8d4f4', 'Rose'],
  ['#82aaff', 'Cornflower'],
].map(([color, label]) => Object.freeze({ color, label })));

export const DARK_TEXT_PALETTE = Object.freeze([
  ['#111111', 'Near Black'], ['#2c2418', 'Warm Brown'], ['#7b0000', 'Dark Red'], ['#003366', 'Navy Blue'],
  ['#005522', 'Forest Green'], ['#5a3e00', 'Dark Gold'], ['#3d006e', 'Deep Purple'], ['#5a0050', 'Dark Magenta'],
  ['#1a3a5c', 'Deep Blue'],
].map(([color, label]) => Object.freeze({ color, label })));

// The light theme ("daylight") writes dark text; every other theme light text.
export const paletteFor = (theme) => (theme === 'daylight' ? DARK_TEXT_PALETTE : LIGHT_TEXT_PALETTE);

export function paletteLabel(color, theme) {
  if (!color) return 'Default';
  const hit = paletteFor(theme).find((e) => e.color === String(color).toLowerCase());
  return hit ? hit.label : String(color).toUpperCase();
}

// --- custom colours ------------------------------------------------------------------------

const SIX_HEX = /^#[0-9a-fA-F]{6}$/;
export const CUSTOM_COLORS_MAX = 5;

export function readCustomColors(text) {
  try {
    const list = JSON.parse(text || '[]');
    if (!Array.isArray(list)) return [];
    const out = [];
    for (const c of list) if (typeof c === 'string' && SIX_HEX.test(c) && !out.includes(c)) out.push(c);
    return out.slice(0, CUSTOM_COLORS_MAX);
  } catch {
    return [];
  }
}

export function withCustomColor(list, color) {
  if (typeof color !== 'string' || !SIX_HEX.test(color)) return list.slice();
  return [color, ...list.filter((c) => c !== color)].slice(0, CUSTOM_COLORS_MAX);
}

export const withoutCustomColor = (list, color) => list.filter((c) => c !== color);
