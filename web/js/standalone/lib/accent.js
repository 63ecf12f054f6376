// Accent colours: the palette per theme and the six tokens derived from one colour.
import {
  ACCENT_PALETTE, ACCENT_STORAGE_KEYS, DEFAULT_ACCENTS, ACCENT_DERIVATION,
} from '../../../appearance/tokens.mjs';

export { ACCENT_STORAGE_KEYS, DEFAULT_ACCENTS };

export function paletteForTheme(theme) {
  const dark = theme === 'nord';
  return ACCENT_PALETTE.map((s) => ({ key: s.key, label: s.label, hex: dark ? s.dark : s.light }));
}

export const accentStorageKey = (theme) => (theme === 'nord' ? ACCENT_STORAGE_KEYS.nord : ACCENT_STORAGE_KEYS.daylight);
export const defaultAccent = (theme) => (theme === 'nord' ? DEFAULT_ACCENTS.nord : DEFAULT_ACCENTS.daylight);

// The palette colour of this theme that `value` names (ignoring case), else null.
export function paletteMatch(theme, value) {
  if (typeof value !== 'string') return null;
  const hit = paletteForTheme(theme).find((s) => s.hex.toLowerCase() === value.toLowerCase());
  return hit ? value : null;
}

export function parseHexColor(text) {
  const m = /^#?([0-9a-f]{6})$/i.exec(typeof text === 'string' ? text.trim() : '');
  if (!m) return { ...ACCENT_DERIVATION.malformed };
  const n = parseInt(m[1], 16);
  return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255 };
}

export function hexByte(value) {
  const v = Math.min(255, Math.max(0, Math.floor(value + 0.5)));
  return v.toString(16).padStart(2, '0');
}

// Moves each channel the fraction f of the way to white (towards 255) or black (towards 0).
export function mixTowards(color, target, f) {
  const { r, g, b } = parseHexColor(color);
  const to = target === 'white' ? 255 : 0;
  const mix = (c) => c + (to - c) * f;
  return `#${hexByte(mix(r))}${hexByte(mix(g))}${hexByte(mix(b))}`;
}

export function rgbaOf(color, alpha) {
  const { r, g, b } = parseHexColor(color);
  return `rgba(${r},${g},${b},${alpha})`;
}

export function accentTokens(theme, color) {
  const { r, g, b } = parseHexColor(color);
  const hover = mixTowards(color, 'white', ACCENT_DERIVATION.hoverTowardsWhite);
  const alpha = theme === 'nord' ? ACCENT_DERIVATION.glowAlpha.nord : ACCENT_DERIVATION.glowAlpha.daylight;
  return {
    '--accent': color,
    '--accent-hover': hover,
    '--accent-dim': mixTowards(color, 'black', ACCENT_DERIVATION.dimTowardsBlack),
    '--accent-glow': rgbaOf(color, alpha),
    '--accent-rgb': `${r},${g},${b}`,
    '--text-link': hover,
  };
}
