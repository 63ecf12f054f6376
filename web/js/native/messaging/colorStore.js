// Colours of tagged text: which colour texts a tag may carry, and which of them are so light
// that the light theme draws them black. No DOM: the lightness comes from the colour's own
// numbers, as a one-pixel drawing of it would give them.

// name -> [r, g, b]; the names tags accept.
const NAMED = {
  red: [255, 0, 0], orange: [255, 165, 0], yellow: [255, 255, 0], green: [0, 128, 0], blue: [0, 0, 255],
  purple: [128, 0, 128], pink: [255, 192, 203], cyan: [0, 255, 255], magenta: [255, 0, 255], lime: [0, 255, 0],
  teal: [0, 128, 128], indigo: [75, 0, 130], violet: [238, 130, 238], gold: [255, 215, 0], silver: [192, 192, 192],
  black: [0, 0, 0], white: [255, 255, 255], gray: [128, 128, 128], grey: [128, 128, 128], brown: [165, 42, 42],
  navy: [0, 0, 128], maroon: [128, 0, 0], olive: [128, 128, 0], coral: [255, 127, 80], salmon: [250, 128, 114],
  crimson: [220, 20, 60], tomato: [255, 99, 71], orchid: [218, 112, 214], plum: [221, 160, 221],
  turquoise: [64, 224, 208], khaki: [240, 230, 140], lavender: [230, 230, 250], beige: [245, 245, 220],
  ivory: [255, 255, 240], chocolate: [210, 105, 30], tan: [210, 180, 140], skyblue: [135, 206, 235],
  royalblue: [65, 105, 225], hotpink: [255, 105, 180], deeppink: [255, 20, 147], springgreen: [0, 255, 127],
  forestgreen: [34, 139, 34], seagreen: [46, 139, 87], steelblue: [70, 130, 180], slateblue: [106, 90, 205],
  dodgerblue: [30, 144, 255], cornflowerblue: [100, 149, 237], mediumpurple: [147, 112, 219],
  darkred: [139, 0, 0], darkblue: [0, 0, 139], darkgreen: [0, 100, 0], darkorange: [255, 140, 0],
  lightblue: [173, 216, 230], lightgreen: [144, 238, 144], lightpink: [255, 182, 193],
  lightyellow: [255, 255, 224], lightgray: [211, 211, 211], lightgrey: [211, 211, 211],
};
export const COLOR_NAMES = Object.freeze(Object.keys(NAMED));

const HEX = /^#[0-9a-f]{3,8}$/i;
const RGB = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*(0|1|0?\.\d+)\s*)?\)$/i;
const HSL = /^hsl\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*%\s*,\s*(\d{1,3})\s*%\s*\)$/i;
const VAR = /^var\(--[A-Za-z0-9-]+\)$/;

// The colour as a tag may write it (names in lower case), or null when refused.
export function checkTagColor(value) {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (!text) return null;
  const lower = text.toLowerCase();
  if (Object.hasOwn(NAMED, lower)) return lower;
  if (HEX.test(text) || RGB.test(text) || HSL.test(text) || VAR.test(text)) return text;
  return null;
}

const clamp = (n) => Math.max(0, Math.min(255, n));

function hexRgba(text) {
  const digits = text.slice(1);
  if (![3, 4, 6, 8].includes(digits.length)) return null; // no such colour to draw
  const full = digits.length <= 4 ? [...digits].map((d) => d + d).join('') : digits;
  const n = (i) => parseInt(full.slice(i * 2, i * 2 + 2), 16);
  return [n(0), n(1), n(2), full.length === 8 ? n(3) / 255 : 1];
}

function hslRgb(h, s, l) {
  const sat = Math.min(100, s) / 100;
  const lig = Math.min(100, l) / 100;
  const k = (n) => (n + h / 30) % 12;
  const a = sat * Math.min(lig, 1 - lig);
  const f = (n) => lig - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return [f(0), f(8), f(4)].map((v) => Math.round(v * 255));
}

// [r, g, b, alpha] of an accepted colour, or null when it cannot be drawn (var(), bad digits).
function rgbaOf(color) {
  const lower = color.toLowerCase();
  if (Object.hasOwn(NAMED, lower)) return [...NAMED[lower], 1];
  if (HEX.test(color)) return hexRgba(color);
  let m = RGB.exec(color);
  if (m) return [clamp(+m[1]), clamp(+m[2]), clamp(+m[3]), m[4] === undefined ? 1 : Number(m[4])];
  m = HSL.exec(color);
  if (m) return [...hslRgb(+m[1] % 360, +m[2], +m[3]), 1];
  return null;
}

const lightCache = new Map();

// Light: (0.299 R + 0.587 G + 0.114 B) / 255 above 0.85. A fully transparent pixel reads as black.
export function isLightColor(color) {
  if (typeof color !== 'string') return false;
  if (lightCache.has(color)) return lightCache.get(color);
  const rgba = rgbaOf(color.trim());
  const light = !!rgba && rgba[3] > 0 && (0.299 * rgba[0] + 0.587 * rgba[1] + 0.114 * rgba[2]) / 255 > 0.85;
  lightCache.set(color, light);
  return light;
}

// "#" and six hex digits in lower case from hex or rgb()/rgba() notation, else null.
export function normalizeHexColor(value) {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (/^#[0-9a-f]{6}$/i.test(text)) return text.toLowerCase();
  if (/^#[0-9a-f]{3}$/i.test(text)) return `#${[...text.slice(1)].map((d) => d + d).join('')}`.toLowerCase();
  const m = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(text);
  if (!m || (m[4] !== undefined && Number(m[4]) === 0)) return null;
  return `#${[m[1], m[2], m[3]].map((n) => clamp(+n).toString(16).padStart(2, '0')).join('')}`;
}
