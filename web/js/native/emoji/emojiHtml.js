// Markup shared by the pickers, the completion list and the category manager.
import { escapeHtml, resolveMediaUrl, safeUrl } from '../core/index.js';
import { firstGrapheme } from './emojiStore.js';

// A custom emoji's image (classes custom-emoji and its size), titled with its name.
export function customImageHtml(emoji, title = emoji.name) {
  const src = safeUrl(resolveMediaUrl(emoji.url)) || '';
  return `<img class="custom-emoji size-${escapeHtml(emoji.size)}" src="${escapeHtml(src)}" alt="${escapeHtml(emoji.name)}" title="${escapeHtml(title)}" draggable="false" loading="lazy">`;
}

// An icon text: the custom emoji it names (":" or "=" codes), else its first character (the
// whole text with `whole`), else the fallback's first character, else "?".
export function iconHtml(icon, fallback, find, { upper = false, whole = false } = {}) {
  const text = typeof icon === 'string' ? icon.trim() : '';
  if (/^[:=]/.test(text)) {
    const emoji = find(text);
    if (emoji) return customImageHtml(emoji);
  }
  let ch = (whole ? text : firstGrapheme(text)) || firstGrapheme(typeof fallback === 'string' ? fallback.trim() : '') || '?';
  if (upper) ch = ch.toUpperCase();
  return escapeHtml(ch);
}
