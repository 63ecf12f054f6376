// The greeter's rules without the DOM: the configuration as stored, segments, colours, the
// character count, what Save sends, the editor's read-back runs and the card's text pieces.

export const GREETER_LIMIT = 500;
export const GREETER_SWATCHES = ['#e74c3c', '#e67e22', '#f1c40f', '#2ecc71', '#1abc9c', '#3498db', '#9b59b6', '#ecf0f1'];
export const GREETER_CUSTOM_START = '#4f8cff';
export const NAME_PLACEHOLDER = '{{username}}';

const SIX_HEX = /^#[0-9a-fA-F]{6}$/;

// Only "#" and six hex digits count as a segment colour.
export function segmentColor(value) {
  return typeof value === 'string' && SIX_HEX.test(value) ? value : null;
}

export function normalizeSegment(seg) {
  const s = seg && typeof seg === 'object' ? seg : {};
  return {
    text: typeof s.text === 'string' ? s.text : (typeof s.text === 'number' ? String(s.text) : ''),
    color: segmentColor(s.color),
    bold: !!s.bold,
    italic: !!s.italic,
    underline: !!s.underline,
  };
}

// Segments as they came; not an array reads as none, segments without text are dropped.
export function cardSegments(list) {
  return Array.isArray(list) ? list.map(normalizeSegment).filter((s) => s.text !== '') : [];
}

// The channel's greeter_config (JSON text, or an object): {segments, image}. Anything broken
// reads as an empty configuration.
export function parseGreeterConfig(raw) {
  let cfg = raw;
  if (typeof raw === 'string') {
    try {
      cfg = JSON.parse(raw);
    } catch {
      cfg = null;
    }
  }
  if (!cfg || typeof cfg !== 'object' || Array.isArray(cfg)) return { segments: [], image: null };
  const segments = Array.isArray(cfg.segments) ? cfg.segments.map(normalizeSegment) : [];
  const image = typeof cfg.image_url === 'string' && cfg.image_url ? cfg.image_url : null;
  return { segments, image };
}

export const hasStyle = (s) => !!(s.color || s.bold || s.italic || s.underline);

// An inline style for a segment; the colour has passed segmentColor.
export function segmentStyle(s) {
  const parts = [];
  if (segmentColor(s.color)) parts.push(`color:${s.color}`);
  if (s.bold) parts.push('font-weight:700');
  if (s.italic) parts.push('font-style:italic');
  if (s.underline) parts.push('text-decoration:underline');
  return parts.join(';');
}

export const charCount = (segments) => segments.reduce((n, s) => n + s.text.length, 0);
export const countText = (segments) => `${charCount(segments)}/${GREETER_LIMIT}`;
export const overLimit = (segments) => charCount(segments) > GREETER_LIMIT;

// What Save sends for the editor's state.
export function greeterPayload(channelId, enabled, segments, image) {
  return {
    channelId,
    greeter_enabled: !!enabled,
    greeter_config: {
      segments: segments.filter((s) => s.text.trim() !== '').map(normalizeSegment),
      image_url: typeof image === 'string' && image ? image : null,
    },
  };
}

// A CSS colour value as #rrggbb (lower case) from hex or rgb()/rgba(); anything else null.
export function cssColorToHex(value) {
  const v = String(value || '').trim().toLowerCase();
  if (!v || v === 'inherit') return null;
  let m = /^#([0-9a-f]{6})$/.exec(v);
  if (m) return `#${m[1]}`;
  m = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*[\d.]+\s*)?\)$/.exec(v);
  if (!m) return null;
  const parts = m.slice(1, 4).map(Number);
  if (parts.some((n) => n > 255)) return null;
  return `#${parts.map((n) => n.toString(16).padStart(2, '0')).join('')}`;
}

export function isBoldWeight(weight) {
  const w = String(weight || '').trim().toLowerCase();
  if (w === 'bold' || w === 'bolder') return true;
  const n = Number(w);
  return w !== '' && Number.isFinite(n) && n >= 600;
}

// Collects read-back runs: each text joins the previous segment when its four styles match.
export function createRunCollector() {
  const out = [];
  const same = (a, b) => a.color === b.color && a.bold === b.bold && a.italic === b.italic && a.underline === b.underline;
  return {
    text(text, style) {
      if (!text) return;
      const last = out[out.length - 1];
      const seg = { text, color: style.color || null, bold: !!style.bold, italic: !!style.italic, underline: !!style.underline };
      if (last && same(last, seg)) last.text += text;
      else out.push(seg);
    },
    get any() {
      return out.length > 0;
    },
    segments: () => out.filter((s) => s.text !== ''),
  };
}

// The preview's segments: each placeholder becomes my name in my colour, keeping the
// segment's other styles. Answers [{text, color, bold, italic, underline}].
export function previewRuns(segments, name, nameColor) {
  const runs = [];
  for (const s of segments) {
    const pieces = s.text.split(NAME_PLACEHOLDER);
    pieces.forEach((piece, i) => {
      if (i > 0) runs.push({ ...s, text: name, color: nameColor, isName: true });
      if (piece) runs.push({ ...s, text: piece });
    });
  }
  return runs;
}

// A text as pieces [{text} | {emoji, code}]: custom emoji by ":name:", then the "=" codes.
export function emojiPieces(text, findCustomEmoji, customEmojis) {
  const out = [];
  const byName = /:([A-Za-z0-9_+-]+):/g;
  let pos = 0;
  for (let m = byName.exec(text); m; m = byName.exec(text)) {
    const emoji = findCustomEmoji(`:${m[1]}:`);
    if (!emoji || !emoji.url) continue;
    if (m.index > pos) out.push({ text: text.slice(pos, m.index) });
    out.push({ emoji, code: m[0] });
    pos = m.index + m[0].length;
  }
  if (pos < text.length) out.push({ text: text.slice(pos) });
  const list = customEmojis();
  const codes = Array.isArray(list)
    ? list.filter((e) => e && typeof e.code === 'string' && e.code.startsWith('=') && e.url).sort((a, b) => b.code.length - a.code.length)
    : [];
  let pieces = out;
  for (const emoji of codes) {
    pieces = pieces.flatMap((p) => {
      if (!('text' in p) || !p.text.includes(emoji.code)) return [p];
      const parts = p.text.split(emoji.code);
      return parts.flatMap((t, i) => [...(i > 0 ? [{ emoji, code: emoji.code }] : []), ...(t ? [{ text: t }] : [])]);
    });
  }
  return pieces;
}
