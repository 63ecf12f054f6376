// The chat font manager's rules without a page: the name proposed for a file, the upload's
// checks, the list as the server sends it, each row's look and the swap of two neighbours.

export const FONT_MAX_BYTES = 5 * 1024 * 1024;
export const FONT_LABEL_MAX = 40;

// "My_Cool-Font.woff2" -> "My Cool Font".
export function fontNameFromFile(fileName) {
  return String(fileName || '').replace(/\.(?:ttf|otf|woff2?)$/i, '').replace(/[_-]+/g, ' ').trim().slice(0, FONT_LABEL_MAX);
}

// The refusal of an upload before it is sent, or null.
export function fontUploadProblem(file) {
  if (!file) return 'Pick a font file first';
  if (file.size > FONT_MAX_BYTES) return 'Font file is larger than 5 MB';
  return null;
}

const text = (v) => (typeof v === 'string' ? v : '');

// The answer's fonts that have a key, in the order received.
export function readManagedFonts(data) {
  const list = data && typeof data === 'object' && Array.isArray(data.fonts) ? data.fonts : [];
  return list.filter((f) => !!f && typeof f === 'object' && typeof f.key === 'string' && f.key !== '').map((f) => ({
    key: f.key,
    label: text(f.label),
    family: text(f.family),
    fallback: text(f.fallback),
    src_url: text(f.src_url),
    format: text(f.format),
    enabled: f.enabled !== false,
    is_system: f.is_system === true,
    sort_order: Number.isFinite(f.sort_order) ? f.sort_order : 0,
  }));
}

// The face formats' usual short names; any other format as written.
const FORMAT_NAMES = { truetype: 'ttf', opentype: 'otf' };

// A row as drawn: the meta line, which arrows work, whether it may be deleted.
export function fontRowLook(font, index, count) {
  const format = FORMAT_NAMES[font.format.toLowerCase()] || font.format;
  return {
    meta: (font.is_system ? 'built-in' : 'uploaded') + (format ? ` · ${format.toUpperCase()}` : ''),
    upDisabled: index <= 0,
    downDisabled: index >= count - 1,
    deletable: !font.is_system,
  };
}

// The two writes of a move (this row first, then its neighbour), or null at an end.
export function swapWrites(list, index, step) {
  const other = index + step;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return null;
  const a = list[index];
  const b = list[other];
  return [{ key: a.key, sort_order: b.sort_order }, { key: b.key, sort_order: a.sort_order }];
}

export const deleteFontText = (font) => `Delete "${font.label || font.key}"? Messages already using it fall back to the default font.`;
