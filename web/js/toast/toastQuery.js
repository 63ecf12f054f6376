// What a presence toast shows, read from its page query. Everything in the query is checked:
// colours as hex, the accent triple as three whole numbers 0-255, the theme a known one, the
// avatar an http(s) address; anything else falls back to the defaults.
import { safeHexColor, safeUrl } from '../native/core/helpers.js';

export const THEMES = ['nord', 'daylight'];
export const DEFAULT_DURATION_MS = 5000;
export const MIN_DURATION_MS = 2500;
export const HOVER_FLOOR_MS = 400;
export const CLOSE_DELAY_MS = 200;

// A hex colour with its shorthand written out (#abc -> #aabbcc), or null.
export function fullHexColor(value) {
  const c = safeHexColor(typeof value === 'string' ? value.trim() : value);
  if (!c) return null;
  const digits = c.slice(1);
  if (digits.length === 3 || digits.length === 4) return `#${[...digits].map((d) => d + d).join('')}`;
  return digits.length === 6 || digits.length === 8 ? c : null;
}

export function rgbTriple(value) {
  if (typeof value !== 'string') return null;
  const parts = value.split(',').map((p) => p.trim());
  if (parts.length !== 3 || !parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255)) return null;
  return parts.map(Number).join(',');
}

export function httpAddress(value) {
  if (typeof value !== 'string') return null;
  const url = safeUrl(value);
  return url && /^https?:\/\//i.test(url) ? url : null;
}

export function toastDuration(value) {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return DEFAULT_DURATION_MS;
  return Math.max(MIN_DURATION_MS, n);
}

// The time left after the pointer rested on the card: never below the floor.
export function remainingAfterHover(remaining, elapsed) {
  return Math.max(HOVER_FLOOR_MS, remaining - elapsed);
}

export function othersText(extra) {
  return ` and ${extra} other${extra > 1 ? 's' : ''}`;
}

export function readToastQuery(search) {
  const q = new URLSearchParams(typeof search === 'string' ? search : '');
  const get = (k) => q.get(k);
  const name = get('name') || 'Someone';
  const initialRaw = Array.from((get('initial') || '').trim())[0];
  const initial = initialRaw || Array.from(name.trim())[0] || '?';
  const kind = get('kind') === 'offline' ? 'offline' : 'online';
  const extraN = Number(get('extra'));
  const extra = Number.isInteger(extraN) && extraN > 0 ? extraN : 0;
  return {
    name,
    initial: initial.toUpperCase(),
    theme: THEMES.includes(get('theme')) ? get('theme') : 'nord',
    kind,
    accent: fullHexColor(get('accent')),
    accentHover: fullHexColor(get('accentHover')),
    accentRgb: rgbTriple(get('accentRgb')),
    avatar: httpAddress(get('avatar')),
    extra,
    sub: get('sub') || (kind === 'offline' ? 'is now offline' : 'is now online'),
    duration: toastDuration(get('duration')),
  };
}
