// Tagged text without a page: a run's tags, the text style record, slash commands and the
// plain text "Copy text" writes.
import { EDITOR_SIZES } from './fontsStore.js';

export const ZWSP = '\u200B';
export const stripZwsp = (text) => String(text ?? '').replace(/\u200B/g, '');

// {size, color, font, bold, italic, underline}: null for a missing or empty value, false for a
// missing flag; anything but an object is all-off.
export function normalizeStyle(value) {
  const v = value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  const text = (x) => (typeof x === 'string' && x ? x : null);
  const size = v.size === 'm' || v.size === 'l' ? v.size : null;
  const color = typeof v.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(v.color) ? v.color.toLowerCase() : null;
  const font = text(v.font) && /^[a-z0-9-]+$/.test(v.font) ? v.font : null;
  return { size, color, font, bold: v.bold === true, italic: v.italic === true, underline: v.underline === true };
}

// The stored default: its JSON text, or null when missing or unreadable.
export function readStoredStyle(text) {
  if (typeof text !== 'string' || !text) return null;
  try {
    const parsed = JSON.parse(text);
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? normalizeStyle(parsed) : null;
  } catch {
    return null;
  }
}

export const sameStyle = (a, b) => ['size', 'color', 'font', 'bold', 'italic', 'underline'].every((k) => (a[k] || null) === (b[k] || null));
export const hasStyle = (s) => !!(s.size || s.color || s.font || s.bold || s.italic || s.underline);

// A font size of exactly one of the editor sizes maps back to its key.
export function sizeKeyOf(fontSize) {
  for (const [key, px] of Object.entries(EDITOR_SIZES)) if (fontSize === px) return key;
  return null;
}

const SINGLE_ADDRESS = /^\s*https?:\/\/\S+\s*$/i;

// One run written as tagged text: bold innermost, font outermost; the normal size and an
// address alone are written bare.
export function wrapRun(text, style) {
  if (!text) return '';
  if (SINGLE_ADDRESS.test(text)) return text;
  let out = text;
  if (style.bold) out = `[b]${out}[/b]`;
  if (style.italic) out = `[i]${out}[/i]`;
  if (style.underline) out = `[u]${out}[/u]`;
  if (style.color) out = `[color=${style.color}]${out}[/color]`;
  if (style.size === 'm' || style.size === 'l') out = `[size=${style.size}]${out}[/size]`;
  if (style.font) out = `[font=${style.font}]${out}[/font]`;
  return out;
}

// lines: [[{text, style}]] -> tagged text; neighbouring pieces of one style form one run.
export function linesToTagged(lines) {
  return lines.map((pieces) => {
    const runs = [];
    for (const p of pieces) {
      const t = stripZwsp(p.text);
      if (!t) continue;
      const last = runs[runs.length - 1];
      if (last && sameStyle(last.style, p.style)) last.text += t;
      else runs.push({ text: t, style: p.style });
    }
    return runs.map((r) => wrapRun(r.text, r.style)).join('');
  }).join('\n');
}

const FORMAT_TAG = /\[\/?(?:b|i|u|color|size|font)(?:=[^\]]*)?\]/gi;
export const stripFormatTags = (text) => String(text ?? '').replace(FORMAT_TAG, '');

// The text "send-message" carries: trimmed, and a slash command without its tags.
export function outgoingText(tagged) {
  const text = stripZwsp(tagged).trim();
  const bare = stripFormatTags(text);
  return bare.startsWith('/') ? bare : text;
}

const FILE_LINE = /^\[file:([^\]]*)\]\([^|\n]*\|[^)\n]*\)$/gm;

// The plain text of a message for the clipboard, or '' when there is nothing to copy.
export function plainCopyText(raw) {
  let s = stripZwsp(raw);
  if (!s || s.startsWith('e2e-img:')) return '';
  s = s.replace(FILE_LINE, '$1');
  const passes = [
    [/```[A-Za-z0-9_+-]*\n?([\s\S]*?)```/g, (_, code) => code.replace(/\s+$/, '')],
    [/`([^`\n]+)`/g, '$1'],
    [/!\[([^\]]*)\]\(https?:\/\/[^\s)]+\)/g, '$1'],
    [/\[([^\]]+)\]\(https?:\/\/[^\s)]+\)/g, '$1'],
    [/\[(b|i|u|sup|sub)\]([\s\S]*?)\[\/\1\]/gi, '$2'],
    [/\[(color|size|font|bg)=[^\]]*\]([\s\S]*?)\[\/\1\]/gi, '$2'],
    [/\*\*([^*]+?)\*\*/g, '$1'],
    [/~~([^~]+?)~~/g, '$1'],
    [/\|\|([\s\S]+?)\|\|/g, '$1'],
    [/\*([^*]+?)\*/g, '$1'],
  ];
  for (let i = 0; i < 5; i++) {
    const before = s;
    for (const [re, to] of passes) s = s.replace(re, to);
    if (s === before) break;
  }
  return s.trim();
}
