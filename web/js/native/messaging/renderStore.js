// The message renderer: a message's text to the markup of its body, in a fixed order of steps.
// Pure: the lookups it needs (own name, media addresses, emoji, chat fonts) come in a context.
//
// Every element the steps write is kept aside under a \u0001n\u0001 token until the end, so a
// later step never rewrites an attribute an earlier one wrote; tokens typed by the user are
// taken out of the text first.
/* eslint-disable no-control-regex -- the tokens are made of control characters on purpose */
import { escapeHtml } from '../core/index.js';
import { checkTagColor, isLightColor } from './colorStore.js';
import { EDITOR_SIZES } from './fontsStore.js';

export const DECRYPT_FAILED_TEXT = '[Encrypted — unable to decrypt]';
export const DECRYPT_FAILED_TITLE = 'This device could not derive the key used for this message — click to try fixing it';
// The GIF service whose media hosts ("media", "media0", ...) show bare links as images.
export const GIF_MEDIA_DOMAIN = 'giphy.com';
const GIF_HOST = new RegExp(`^media\\d*\\.${GIF_MEDIA_DOMAIN.replace(/\./g, '\\.')}$`, 'i');

const EMOJI_SIZES = new Set(['xxs', 'xs', 's', 'm', 'l', 'xl', 'xxl']);
const UPLOAD_IMAGE = /^\/uploads\/[A-Za-z0-9_\-./]+\.(?:jpg|jpeg|png|gif|webp)(?:\?\S*)?$/i;
const FILE_TEXT = /^\[file:([^\]]*)\]\(([^|]+)\|([^)]*)\)$/;
const AUDIO_EXT = new Set(['mp3', 'wav', 'ogg', 'm4a', 'flac']);
const VIDEO_EXT = new Set(['mp4', 'webm', 'mov', 'mkv']);
const ARCHIVE_EXT = new Set(['zip', 'rar', '7z', 'tar', 'gz']);
const EMOJI_ONLY_STRIP = /[\u{1F300}-\u{1FAFF}\u{2600}-\u{27BF}\u{2190}-\u{21FF}\u{2B00}-\u{2BFF}\s]|\uFE0F|\u200D/gu;
const IMAGE_EXT = /\.(?:jpg|jpeg|png|gif|webp)(?:\?|$)/i;
const TOKEN = /\u0001(\d+)\u0001/g;
const CODE_TOKEN = /\u0000CODEBLOCK_(\d+)\u0000/g;

const ENTITIES = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" };
// The inverse of escapeHtml, for values found in the escaped text.
const unescapeHtml = (text) => text.replace(/&(?:amp|lt|gt|quot|#39);/g, (e) => ENTITIES[e]);

// An http(s) address as written into an attribute (parsed, so quotes and blanks are encoded), or null.
function webAddress(text) {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export function isEmojiOnly(text) {
  const t = text.trim();
  return t !== '' && t.length <= 24 && t.replace(EMOJI_ONLY_STRIP, '') === '';
}

function fileCard(name, url, size) {
  const dot = name.lastIndexOf('.');
  const ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
  const src = escapeHtml(url);
  const metaHtml = `<div class="file-attachment-meta"><span class="file-attachment-name">${escapeHtml(name)}</span>`
    + `<span class="file-attachment-size">${escapeHtml(size)}</span></div>`;
  if (AUDIO_EXT.has(ext)) return `<div class="file-attachment"><audio controls preload="metadata" src="${src}"></audio>${metaHtml}</div>`;
  if (VIDEO_EXT.has(ext)) return `<div class="file-attachment"><video class="chat-video" controls preload="metadata" src="${src}"></video>${metaHtml}</div>`;
  let icon = '\u{1F4CE}';
  if (ext === 'pdf') icon = '\u{1F4C4}';
  else if (ARCHIVE_EXT.has(ext)) icon = '\u{1F4E6}';
  return `<a class="file-attachment file-attachment-link" href="${src}" target="_blank" rel="noopener noreferrer" download="${escapeHtml(name)}">`
    + `<span class="file-attachment-icon">${icon}</span>${metaHtml}</a>`;
}

// By the time tags are drawn the lines are <br> and block ends.
const LINE_END = /\n|<br>|<\/(?:li|h[1-3]|blockquote|ul|ol|div|pre)>/g;

// Replaces every pair open ... close on one line, the shortest content first, left to right.
// open: a global regex; build(match, inner) -> replacement or null (pair refused: kept as text).
// Linear: an open whose line holds no close moves the search to the next line.
const closers = new Map();
function replacePairs(text, open, closeText, build, keep) {
  if (!closers.has(closeText)) closers.set(closeText, new RegExp(closeText.replace(/[[\]/]/g, '\\$&'), 'gi'));
  const close = closers.get(closeText);
  let out = '';
  let pos = 0;
  open.lastIndex = 0;
  for (;;) {
    const m = open.exec(text);
    if (!m) break;
    LINE_END.lastIndex = m.index + m[0].length;
    const end = LINE_END.exec(text);
    const lineEnd = end ? end.index : -1;
    close.lastIndex = m.index + m[0].length;
    const c = close.exec(text);
    if (!c || (lineEnd >= 0 && c.index > lineEnd)) {
      if (lineEnd < 0) break;
      open.lastIndex = lineEnd + end[0].length;
      continue;
    }
    const inner = text.slice(m.index + m[0].length, c.index);
    const built = build(m, inner);
    out += text.slice(pos, m.index) + (built === null ? keep(m[0]) + inner + keep(c[0]) : built);
    pos = c.index + c[0].length;
    open.lastIndex = pos;
  }
  return out + text.slice(pos);
}

const LEFTOVER_TAG = /\[\/?(?:b|i|u|sup|sub|color|size|font|bg)(?:=[^\]\n]*)?\]/gi;

const EMOJI_SIZE_OR_M = (size) => (EMOJI_SIZES.has(size) ? size : 'm');

// A custom emoji's image, titled with a code when given.
export function customEmojiHtml(emoji, resolve, fallbackName, title) {
  const name = emoji.name || fallbackName;
  const src = resolve(emoji.url) || '';
  return `<img class="custom-emoji size-${EMOJI_SIZE_OR_M(emoji.size)}" src="${escapeHtml(src)}" alt="${escapeHtml(name)}" title="${escapeHtml(title || name)}" draggable="false">`;
}

// ctx: ownName() -> user name | '', resolveMediaUrl(path), findCustomEmoji(":name:") -> emoji | null,
// customEmojis() -> list, emojiShortcode(name) -> emoji text | null, fontFamily(key) -> family list | null.
export function createRenderer(ctx) {
  const emojiImg = (emoji, fallbackName, title) => customEmojiHtml(emoji, ctx.resolveMediaUrl, fallbackName, title);

  return function renderMessageContent(value) {
    if (value === null || value === undefined) return '';
    const text = String(value);
    if (text === DECRYPT_FAILED_TEXT) {
      return `<span class="e2e-decrypt-fail" title="${escapeHtml(DECRYPT_FAILED_TITLE)}">\u{1F512} Encrypted — unable to decrypt `
        + '<span class="e2e-fix-hint">(tap to fix)</span></span>';
    }
    const trimmed = text.trim();
    if (UPLOAD_IMAGE.test(trimmed)) {
      return `<img class="chat-image" src="${escapeHtml(ctx.resolveMediaUrl(trimmed) || '')}" alt="" loading="lazy" decoding="async">`;
    }
    const file = FILE_TEXT.exec(trimmed);
    if (file) {
      const url = ctx.resolveMediaUrl(file[2]);
      if (url) return fileCard(file[1], url, file[3]);
    }
    const emojiOnly = isEmojiOnly(text);

    const kept = [];
    const keep = (html) => `\u0001${kept.push(html) - 1}\u0001`;

    // Code blocks out. A word right after the backticks is the language only when a line
    // break follows it; "```word```" is code.
    const blocks = [];
    let s = text.replace(/\u0001/g, '').replace(/```([A-Za-z0-9_+-]*)(\n?)([\s\S]*?)```/g, (_, lang, nl, code) => {
      const block = !nl && !code ? { lang: '', code: lang } : { lang, code };
      return `\u0000CODEBLOCK_${blocks.push(block) - 1}\u0000`;
    });

    s = escapeHtml(s);

    // Images and links by markup, then bare addresses.
    if (s.includes('://')) s = s.replace(/!\[([^\]]*)\]\((https?:\/\/[^\s)]+)\)/g, (m, alt, url) => {
      const href = webAddress(unescapeHtml(url));
      return href ? keep(`<img class="chat-image" src="${escapeHtml(href)}" alt="${escapeHtml(unescapeHtml(alt))}" loading="lazy" decoding="async">`) : m;
    });
    const linkOpen = (href) => keep(`<a href="${escapeHtml(href)}" target="_blank" rel="noopener noreferrer nofollow">`);
    s = s.replace(/\[([^\]]+)\]\((https?:\/\/[^\s)]+)\)/g, (m, label, url) => {
      const href = webAddress(unescapeHtml(url));
      return href ? `${linkOpen(href)}${label}</a>` : m;
    });
    s = s.replace(/(^|[\s(])(https?:\/\/[^\s[\]\u0000\u0001]+)/g, (m, before, found) => {
      let raw = unescapeHtml(found);
      let rest = '';
      const lt = raw.indexOf('<');
      if (lt >= 0) {
        rest = raw.slice(lt);
        raw = raw.slice(0, lt);
      }
      const cut = /[.,;:!?)\]]+$/.exec(raw);
      if (cut) {
        rest = cut[0] + rest;
        raw = raw.slice(0, cut.index);
      }
      const href = webAddress(raw);
      if (!href || !/^https?:\/\/./.test(raw)) return m;
      let html;
      let host = '';
      try {
        host = new URL(href).hostname;
      } catch {
        host = '';
      }
      const gif = href.startsWith('https:') && GIF_HOST.test(host);
      if (IMAGE_EXT.test(raw) || gif) {
        html = keep(`<img class="chat-image" src="${escapeHtml(href)}" alt="" loading="lazy" decoding="async">`);
      } else {
        html = `${linkOpen(href)}${escapeHtml(raw)}</a>`;
      }
      return before + html + escapeHtml(rest);
    });

    // Mentions and spoilers.
    const own = String(ctx.ownName() || '').toLowerCase();
    s = s.replace(/(^|\s)@([A-Za-z0-9_]{1,30})/g, (_, before, name) => {
      const cls = own && name.toLowerCase() === own ? 'mention mention-self' : 'mention';
      return `${before}${keep(`<span class="${cls}">`)}@${name}</span>`;
    });
    s = s.replace(/\|\|([\s\S]+?)\|\|/g, (_, inner) => `${keep('<span class="spoiler">')}${inner}</span>`);

    // Emoji codes: custom by name, standard by word, then the custom "=" codes anywhere.
    s = s.replace(/:([A-Za-z0-9_+-]+):/g, (m, name) => {
      const emoji = ctx.findCustomEmoji(`:${name}:`);
      return emoji && emoji.url ? keep(emojiImg(emoji, name)) : m;
    });
    s = s.replace(/:([A-Za-z0-9_-]+):/g, (m, name) => {
      const emoji = ctx.emojiShortcode(name.toLowerCase());
      return typeof emoji === 'string' && emoji ? escapeHtml(emoji) : m;
    });
    const list = ctx.customEmojis();
    if (Array.isArray(list) && list.length) {
      const codes = list.filter((e) => e && typeof e.code === 'string' && e.code.startsWith('=') && e.url)
        .sort((a, b) => b.code.length - a.code.length);
      for (const emoji of codes) {
        const code = escapeHtml(emoji.code);
        if (s.includes(code)) s = s.split(code).join(keep(emojiImg(emoji, emoji.code, emoji.code)));
      }
    }

    // An action line, else the inline styles.
    const action = /^_([\s\S]+)_$/.exec(s);
    if (action) {
      s = `${keep('<em class="action-text">')}${action[1]}</em>`;
    } else {
      s = s.replace(/\*\*([^*\n]+?)\*\*/g, '<strong>$1</strong>')
        .replace(/(?<!\*)\*([^*\n]+?)\*(?!\*)/g, '<em>$1</em>')
        .replace(/~~([^~\n]+?)~~/g, '<del>$1</del>')
        .replace(/`([^`\n]+?)`/g, '<code>$1</code>');
    }

    s = renderBlocks(s, keep);

    s = s.replace(CODE_TOKEN, (_, n) => {
      const block = blocks[Number(n)];
      if (!block) return '';
      return `${keep(`<div class="code-block" data-lang="${escapeHtml(block.lang)}">`)}<pre><code>${escapeHtml(block.code)}</code></pre></div>`;
    });

    s = renderTags(s, keep, ctx);
    if (emojiOnly) s = `<span class="emoji-only-msg">${s}</span>`;
    return s.replace(TOKEN, (_, n) => kept[Number(n)] ?? '');
  };
}

function renderBlocks(s, keep) {
  const lines = s.split('\n');
  const kindOf = (line) => {
    if (/^#{1,3}\s+\S/.test(line)) return 'heading';
    const t = line.trim();
    if (/^-{3,}$/.test(t) || /^_{3,}$/.test(t)) return 'rule';
    if (line.startsWith('&gt;')) return 'quote';
    if (/^-\s+/.test(line)) return 'bullet';
    if (/^\d+\.\s+/.test(line)) return 'number';
    return 'text';
  };
  const out = [];
  for (let i = 0; i < lines.length;) {
    const kind = kindOf(lines[i]);
    const run = [];
    if (kind === 'heading' || kind === 'rule') {
      run.push(lines[i++]);
    } else if (kind === 'text') {
      run.push(lines[i++]);
      while (i < lines.length && kindOf(lines[i]) === 'text') run.push(lines[i++]);
    } else {
      while (i < lines.length && kindOf(lines[i]) === kind) run.push(lines[i++]);
    }
    if (kind === 'heading') {
      const m = /^(#{1,3})\s+([\s\S]*)$/.exec(run[0]);
      const n = m[1].length;
      out.push(`${keep(`<h${n} class="chat-heading chat-h${n}">`)}${m[2]}</h${n}>`);
    } else if (kind === 'rule') {
      out.push(keep('<hr class="chat-hr">'));
    } else if (kind === 'quote') {
      out.push(`${keep('<blockquote class="chat-blockquote">')}${run.map((l) => l.replace(/^&gt; ?/, '')).join('<br>')}</blockquote>`);
    } else if (kind === 'bullet' || kind === 'number') {
      const tag = kind === 'bullet' ? 'ul' : 'ol';
      const strip = kind === 'bullet' ? /^-\s+/ : /^\d+\.\s+/;
      out.push(`${keep(`<${tag} class="chat-list">`)}${run.map((l) => `<li>${l.replace(strip, '')}</li>`).join('')}</${tag}>`);
    } else {
      out.push(run.join('<br>'));
    }
  }
  return out.join('');
}

const SIMPLE_TAGS = [['b', '<strong>', '</strong>'], ['i', '<em>', '</em>'], ['u', '<u class="chat-underline">', '</u>'],
  ['sup', '<sup>', '</sup>'], ['sub', '<sub>', '</sub>']].map(([tag, open, close]) => [new RegExp(`\\[${tag}\\]`, 'gi'), `[/${tag}]`, open, close]);

function renderTags(s, keep, ctx) {
  if (!s.includes('[')) return s;
  for (const [re, closeText, open, close] of SIMPLE_TAGS) {
    s = replacePairs(s, re, closeText, (m, inner) => `${keep(open)}${inner}${close}`, keep);
  }
  s = replacePairs(s, /\[bg=([^\]\n]{1,30})\]/gi, '[/bg]', (m, inner) => {
    const color = checkTagColor(m[1]);
    return color ? `${keep(`<mark class="chat-highlight" style="background-color:${escapeHtml(color)}">`)}${inner}</mark>` : null;
  }, keep);
  s = replacePairs(s, /\[color=([^\]\n]{1,30})\]/gi, '[/color]', (m, inner) => {
    const color = checkTagColor(m[1]);
    if (!color) return null;
    // Light colours are drawn black by the light theme's rules, so a theme change needs no redraw.
    const light = isLightColor(color) ? ' data-light=""' : '';
    return `${keep(`<span class="chat-colored-text" style="color:${escapeHtml(color)}"${light}>`)}${inner}</span>`;
  }, keep);
  s = replacePairs(s, /\[size=([^\]\n]{1,30})\]/gi, '[/size]', (m, inner) => {
    const key = m[1].toLowerCase();
    return /^[sml]$/.test(key) ? `${keep(`<span class="chat-sized-text" style="font-size:${EDITOR_SIZES[key]}">`)}${inner}</span>` : null;
  }, keep);
  s = replacePairs(s, /\[font=([^\]\n]{1,30})\]/gi, '[/font]', (m, inner) => {
    const family = /^[a-z0-9-]+$/i.test(m[1]) ? ctx.fontFamily(m[1].toLowerCase()) : null;
    return family ? `${keep(`<span class="chat-cursive-text" style="font-family:${escapeHtml(family)}">`)}${inner}</span>` : null;
  }, keep);
  return s.replace(LEFTOVER_TAG, '');
}
