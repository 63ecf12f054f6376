// Small text and colour helpers used everywhere markup is built.

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Text safe as element content and inside a quoted attribute value.
export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;

// A "#" and 3 to 8 hex digits, else null. Every colour from the server or a user passes here
// before it reaches a style.
export function safeHexColor(value) {
  return typeof value === 'string' && HEX_COLOR.test(value) ? value : null;
}

// [r, g, b] of a valid colour ("#abc" read as "#aabbcc"; alpha digits ignored), else null.
export function hexRgb(value) {
  const c = safeHexColor(value);
  if (!c) return null;
  let digits = c.slice(1);
  if (digits.length === 3 || digits.length === 4) digits = [...digits.slice(0, 3)].map((d) => d + d).join('');
  if (digits.length < 6) return null;
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16));
}

// A valid colour with two alpha digits added ("#abc" + "66" is "#aabbcc66", not "#abc66"), or
// null for anything else, one that already has alpha included.
export function hexWithAlpha(value, alpha) {
  const rgb = hexRgb(value);
  if (!rgb || !/^[0-9a-fA-F]{2}$/.test(String(alpha))) return null;
  const digits = value.slice(1);
  if (digits.length !== 3 && digits.length !== 6) return null;
  return `#${rgb.map((n) => n.toString(16).padStart(2, '0')).join('')}${alpha}`;
}

// A server value as text or as a number: only strings and finite numbers count (an object
// whose conversion throws, or any other type, gives '' or NaN instead).
export function serverText(v) {
  return typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
}
export function serverNumber(v) {
  if (typeof v === 'number') return v;
  return typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
}

// table[key] when the table itself holds that key: a kind named "constructor" or "__proto__"
// from the server finds nothing instead of what every object inherits.
export function ownValue(table, key) {
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

const SAFE_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:', 'blob:']);

// An address that can only fetch or open something, never run code: a path of this page's
// origin, an http(s), mailto, tel or blob address, or an image as a data address; else null.
export function safeUrl(value) {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  // Control characters (a tab inside "java\tscript:") would be dropped by the URL parser.
  if (!text || [...text].some((c) => c.charCodeAt(0) < 0x20)) return null;
  const scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(text);
  if (!scheme) return text.startsWith('//') || text.startsWith('\\') ? null : text;
  const name = `${scheme[1].toLowerCase()}:`;
  if (name === 'data:') return /^data:image\/(?:png|jpeg|gif|webp|svg\+xml|avif)[;,]/i.test(text) ? text : null;
  return SAFE_SCHEMES.has(name) ? text : null;
}

export function userNameColor(user) {
  if (!user) return 'var(--text-muted)';
  return safeHexColor(user.subColor)
    || safeHexColor(user.role && user.role.color)
    || 'var(--text-muted)';
}

const EFFECT_NAME = /^[A-Za-z0-9_-]+$/;

// " un-fx <effect>" for a user whose role carries a name effect, else "".
export function nameEffectClass(user) {
  const effect = user && user.role && user.role.text_effect;
  return typeof effect === 'string' && EFFECT_NAME.test(effect) ? ` un-fx ${effect}` : '';
}

// A fetch answer's body as bytes, or null when it is longer than `max`: an announced length
// over it is refused before reading, and reading stops as soon as the bytes pass it.
export async function readCappedBody(res, max) {
  const announced = res.headers.get('content-length');
  if (announced !== null && !(Number(announced) <= max)) {
    if (res.body) res.body.cancel().catch(() => {});
    return null;
  }
  if (!res.body) return new Uint8Array(0);
  const reader = res.body.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > max) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.byteLength;
  }
  return out;
}
