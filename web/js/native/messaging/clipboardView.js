// Paste into an editor and copy out of messages: the paste sanitiser, fragment trimming, the
// copy of a selection inside a message list and "Copy text".
import { getServerUrl, safeUrl } from '../core/index.js';
import { checkTagColor } from './colorStore.js';
import { EDITOR_SIZES } from './fontsStore.js';
import { plainCopyText } from './taggedStore.js';

const EMOJI_CLASS = /(?:^|\s)(?:custom-emoji|yahoo-emoji)(?:\s|$)/;
const isEmojiImage = (img) => EMOJI_CLASS.test(img.getAttribute('class') || '');
const DROPPED = new Set(['SCRIPT', 'STYLE', 'IFRAME', 'OBJECT', 'EMBED', 'NOSCRIPT', 'TEMPLATE', 'LINK', 'META']);
const KEPT = new Set(['B', 'STRONG', 'I', 'EM', 'U']);
const LINE_BLOCKS = new Set(['DIV', 'P', 'LI', 'TR', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'SECTION', 'ARTICLE']);
const COPY_BLOCKS = new Set(['DIV', 'P', 'LI', 'TR', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6']);
const SIZES = new Set(Object.values(EDITOR_SIZES));
const CODE_FORM = /^(?::[^:\s]+:|=[^=\s]+=)$/;

// An emoji image's code: its title or alt when it has the :name: or =name= form, else the
// title (or alt) between colons; '' with neither.
export function emojiImageCode(img) {
  if (!img || img.tagName !== 'IMG' || !isEmojiImage(img)) return '';
  const title = (img.getAttribute('title') || '').trim();
  const alt = (img.getAttribute('alt') || '').trim();
  if (CODE_FORM.test(title)) return title;
  if (CODE_FORM.test(alt)) return alt;
  // A title starting with "=" is a code already, as the emoji lookup takes it ("=D").
  if (title.startsWith('=')) return title;
  const name = title || alt;
  return name ? `:${name}:` : '';
}

// The allowed parts of an element's inline style, as [property, value] in their order.
function allowedStyle(el) {
  const s = el.style;
  const parts = [];
  const color = checkTagColor(s.color || (el.tagName === 'FONT' ? el.getAttribute('color') || '' : ''));
  if (color) parts.push(['color', color]);
  const w = s.fontWeight;
  if (w === 'bold' || w === 'bolder' || Number(w) >= 600) parts.push(['fontWeight', 'bold']);
  if (s.fontStyle === 'italic') parts.push(['fontStyle', 'italic']);
  if (/underline/.test(s.textDecoration || '') || /underline/.test(s.textDecorationLine || '')) parts.push(['textDecoration', 'underline']);
  if (SIZES.has(s.fontSize)) parts.push(['fontSize', s.fontSize]);
  return parts;
}

// Pasted or copied HTML cut down to what a message may carry; "" when it cannot be parsed.
export function sanitizePastedHtml(pastedHtml) {
  let doc;
  const sourceHtml = String(pastedHtml ?? '');
  try {
    doc = new DOMParser().parseFromString(sourceHtml, 'text/html');
  } catch {
    return '';
  }
  if (!doc || !doc.body) return '';
  const out = document.createElement('div');
  const origin = getServerUrl();
  const copy = (from, to) => {
    for (const node of from.childNodes) {
      if (node.nodeType === 3) {
        to.appendChild(document.createTextNode(node.nodeValue));
        continue;
      }
      if (node.nodeType !== 1) continue;
      const tag = node.tagName;
      if (DROPPED.has(tag)) continue;
      if (tag === 'BR') {
        to.appendChild(document.createElement('br'));
      } else if (tag === 'IMG') {
        if (!isEmojiImage(node)) continue;
        const src = safeUrl(node.getAttribute('src') || '');
        if (origin && src && src.startsWith(`${origin}/`)) {
          const img = document.createElement('img');
          img.setAttribute('src', safeUrl(src));
          if (node.hasAttribute('class')) img.setAttribute('class', node.getAttribute('class'));
          if (node.hasAttribute('alt')) img.setAttribute('alt', node.getAttribute('alt'));
          if (node.hasAttribute('title')) img.setAttribute('title', node.getAttribute('title'));
          to.appendChild(img);
        } else {
          const code = emojiImageCode(node);
          if (code) to.appendChild(document.createTextNode(code));
        }
      } else if (KEPT.has(tag)) {
        const el = document.createElement(tag.toLowerCase());
        copy(node, el);
        to.appendChild(el);
      } else if (tag === 'SPAN' || tag === 'FONT') {
        const parts = allowedStyle(node);
        if (parts.length) {
          const span = document.createElement('span');
          // css-checked: allowedStyle keeps colour, weight, style, underline and size only
          for (const [prop, value] of parts) span.style[prop] = value;
          copy(node, span);
          to.appendChild(span);
        } else {
          copy(node, to);
        }
      } else if (LINE_BLOCKS.has(tag)) {
        if (out.childNodes.length) to.appendChild(document.createElement('br'));
        copy(node, to);
      } else {
        copy(node, to);
      }
    }
  };
  copy(doc.body, out);
  return out.innerHTML;
}

const INLINE_WRAPPERS = new Set(['SPAN', 'U', 'B', 'STRONG', 'I', 'EM', 'FONT']);

// Leading and trailing blanks and line breaks removed, into the first and last inline wrappers.
export function trimHtmlFragment(fragmentHtml) {
  const box = document.createElement('div');
  const bodyHtml = `<body>${String(fragmentHtml ?? '')}</body>`;
  const parsed = new DOMParser().parseFromString(bodyHtml, 'text/html').body;
  while (parsed.firstChild) box.appendChild(parsed.firstChild);
  const trim = (parent, fromStart) => {
    for (;;) {
      const node = fromStart ? parent.firstChild : parent.lastChild;
      if (!node) return true;
      if (node.nodeType === 3) {
        const t = fromStart ? node.nodeValue.replace(/^\s+/, '') : node.nodeValue.replace(/\s+$/, '');
        if (t) {
          node.nodeValue = t;
          return false;
        }
        node.remove();
      } else if (node.nodeType === 1 && node.tagName === 'BR') {
        node.remove();
      } else if (node.nodeType === 1 && INLINE_WRAPPERS.has(node.tagName)) {
        if (!trim(node, fromStart)) return false;
        if (!node.firstChild) node.remove();
        else return false;
      } else {
        return false;
      }
    }
  };
  trim(box, true);
  trim(box, false);
  return box.innerHTML;
}

function textOfFragment(fragment) {
  let out = '';
  const walk = (parent) => {
    for (const node of parent.childNodes) {
      if (node.nodeType === 3) out += node.nodeValue;
      else if (node.nodeType === 1) {
        const tag = node.tagName;
        if (tag === 'SCRIPT' || tag === 'STYLE' || tag === 'BUTTON') continue;
        if (tag === 'BR') out += '\n';
        else if (tag === 'IMG') out += emojiImageCode(node);
        else {
          walk(node);
          if (COPY_BLOCKS.has(tag) && !out.endsWith('\n')) out += '\n';
        }
      }
    }
  };
  walk(fragment);
  return out.replace(/\n{3,}/g, '\n\n').trim();
}

// The page's copy event over a selection inside a message list.
export function copyEditorSelection(event, container) {
  const sel = window.getSelection();
  if (!sel || !sel.rangeCount || sel.isCollapsed) return false;
  const range = sel.getRangeAt(0);
  if (!container || !container.contains(range.commonAncestorContainer)) return false;
  const fragment = range.cloneContents();
  const text = textOfFragment(fragment);
  if (!text || !event.clipboardData) return false;
  const box = document.createElement('div');
  box.appendChild(fragment);
  event.clipboardData.setData('text/plain', text);
  const selectionHtml = trimHtmlFragment(sanitizePastedHtml(box.innerHTML));
  if (selectionHtml) event.clipboardData.setData('text/html', selectionHtml);
  event.preventDefault();
  return true;
}

function copyThroughTextArea(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  try {
    document.execCommand('copy');
  } catch {
    // nothing more to try
  }
  area.remove();
}

async function writePlain(text) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    copyThroughTextArea(text);
  }
}

// "Copy text": true whenever there was text to copy.
export function copyMessageText(raw, toHtml) {
  const text = plainCopyText(raw);
  if (!text) return false;
  const html = trimHtmlFragment(toHtml(String(raw).replace(/\u200B/g, '')));
  const multi = typeof ClipboardItem !== 'undefined' && navigator.clipboard && typeof navigator.clipboard.write === 'function';
  if (multi) {
    const item = new ClipboardItem({
      'text/plain': new Blob([text], { type: 'text/plain' }),
      'text/html': new Blob([html], { type: 'text/html' }),
    });
    navigator.clipboard.write([item]).catch(() => writePlain(text));
  } else if (navigator.clipboard && navigator.clipboard.writeText) {
    writePlain(text);
  } else {
    copyThroughTextArea(text);
  }
  return true;
}

// --- inserting at the caret ------------------------------------------------------------------

function caretRange() {
  const sel = window.getSelection();
  return sel && sel.rangeCount ? sel.getRangeAt(0) : null;
}

function placeAfter(node) {
  const sel = window.getSelection();
  const r = document.createRange();
  if (node.nodeType === 3) r.setStart(node, node.length);
  else r.setStartAfter(node);
  r.collapse(true);
  sel.removeAllRanges();
  sel.addRange(r);
}

export function insertTextAtCaret(text) {
  const range = caretRange();
  if (!range) return;
  range.deleteContents();
  const at = range.startContainer;
  if (at.nodeType === 3) {
    const offset = range.startOffset;
    at.insertData(offset, text);
    const sel = window.getSelection();
    const r = document.createRange();
    r.setStart(at, offset + text.length);
    r.collapse(true);
    sel.removeAllRanges();
    sel.addRange(r);
    return;
  }
  const node = document.createTextNode(text);
  range.insertNode(node);
  placeAfter(node);
}

export function insertHtmlAtCaret(safeHtml) {
  const range = caretRange();
  if (!range) return;
  range.deleteContents();
  const fragment = range.createContextualFragment(safeHtml);
  const last = fragment.lastChild;
  range.insertNode(fragment);
  if (last) placeAfter(last);
}

const GIF_SRC = /\.gif(?:\?[^\s]*)?$/i;

// The composers' paste: an image file is queued, a GIF image's address is typed, HTML is
// sanitised, else the plain text is typed.
export function handlePaste(event, editable, queueFile) {
  const data = event.clipboardData;
  if (!data) return;
  const files = [...(data.files || [])].filter((f) => f.type && f.type.startsWith('image/'));
  const file = files.find((f) => f.type === 'image/gif') || files[0];
  if (file) {
    event.preventDefault();
    queueFile(file);
    return;
  }
  const pastedHtml = data.getData('text/html');
  event.preventDefault();
  if (pastedHtml) {
    let doc = null;
    try {
      doc = new DOMParser().parseFromString(pastedHtml, 'text/html');
    } catch {
      doc = null;
    }
    const gif = doc && [...doc.images].find((img) => !isEmojiImage(img) && GIF_SRC.test(img.getAttribute('src') || ''));
    if (gif) {
      insertTextAtCaret(gif.getAttribute('src'));
    } else if (doc) {
      const cleanHtml = trimHtmlFragment(sanitizePastedHtml(pastedHtml));
      const probe = document.createElement('div');
      probe.innerHTML = cleanHtml;
      if (probe.textContent.trim() || probe.querySelector('img')) insertHtmlAtCaret(cleanHtml);
    } else {
      insertTextAtCaret(data.getData('text/plain'));
    }
  } else {
    insertTextAtCaret(data.getData('text/plain'));
  }
  editable.dispatchEvent(new Event('input', { bubbles: true }));
}
