// The rich-text editor every composer and in-place edit uses: a contenteditable whose shown
// styles are read back as tagged text. Typing in a style goes through a "typing span" that
// holds one zero-width space until text lands in it.
import { escapeHtml, LOCAL_KEYS, safeHexColor, seams, storage } from '../core/index.js';
import { checkTagColor, isLightColor, normalizeHexColor } from './colorStore.js';
import { chatFontChoices, chatFontFamily, currentFontList, EDITOR_SIZES } from './fontsStore.js';
import { addCustomTextColor, customTextColors, FONTS_CHANGED_EVENT, paletteColorLabel, removeCustomTextColor, textPalette } from './fontsView.js';
import { emojiImageCode, handlePaste, insertHtmlAtCaret, insertTextAtCaret } from './clipboardView.js';
import { hasStyle, linesToTagged, normalizeStyle, readStoredStyle, sameStyle, sizeKeyOf, ZWSP } from './taggedStore.js';

const ALL_OFF = Object.freeze(normalizeStyle(null));
const BLOCKS = new Set(['DIV', 'P']);
const firstFamily = (list) => String(list || '').split(',')[0].replace(/['"]/g, '').trim().toLowerCase();

export const storedDefaultStyle = () => readStoredStyle(storage.local.get(LOCAL_KEYS.textStyleDefault));

function fontKeyOfFamily(family) {
  const first = firstFamily(family);
  if (!first) return null;
  const hit = currentFontList().find((f) => firstFamily(chatFontFamily(f.key)) === first);
  return hit ? hit.key : null;
}

// The style at a node: walk up to the editable; the editable's own values fill what is missing.
export function styleAt(node, editable) {
  const style = { ...ALL_OFF };
  const seen = { color: false, size: false, font: false };
  for (let el = node && node.nodeType === 1 ? node : node && node.parentNode; el; el = el.parentNode) {
    if (el.nodeType !== 1) break;
    const isRoot = el === editable;
    const cs = el.style;
    if (!isRoot) {
      const weight = cs.fontWeight;
      if (el.tagName === 'B' || el.tagName === 'STRONG' || weight === 'bold' || weight === 'bolder' || Number(weight) >= 600) style.bold = true;
      if (el.tagName === 'I' || el.tagName === 'EM' || cs.fontStyle === 'italic') style.italic = true;
      if (el.tagName === 'U' || /underline/.test(cs.textDecoration || '') || /underline/.test(cs.textDecorationLine || '')) style.underline = true;
    }
    const color = normalizeHexColor(cs.color || (el.tagName === 'FONT' ? el.getAttribute('color') : ''));
    if (!seen.color && color) {
      style.color = color;
      seen.color = true;
    }
    const size = sizeKeyOf(cs.fontSize);
    if (!seen.size && (size === 'm' || size === 'l')) {
      style.size = size;
      seen.size = true;
    }
    const font = cs.fontFamily ? fontKeyOfFamily(cs.fontFamily) : null;
    if (!seen.font && font) {
      style.font = font;
      seen.font = true;
    }
    if (isRoot) break;
  }
  return style;
}

// The editable's content as tagged text.
export function editorToTaggedText(editable) {
  const lines = [[]];
  const walk = (parent) => {
    for (const node of parent.childNodes) {
      if (node.nodeType === 3) {
        lines[lines.length - 1].push({ text: node.nodeValue, style: styleAt(node, editable) });
      } else if (node.nodeType === 1) {
        if (node.tagName === 'BR') {
          lines.push([]);
        } else if (node.tagName === 'IMG') {
          const code = emojiImageCode(node);
          if (code) lines[lines.length - 1].push({ text: code, style: ALL_OFF });
        } else {
          if (BLOCKS.has(node.tagName) && node.previousSibling) lines.push([]);
          walk(node);
        }
      }
    }
  };
  walk(editable);
  return linesToTagged(lines);
}

// Tagged text back to editor markup (and the HTML copy of a message).
export function taggedTextToHtml(text) {
  let s = escapeHtml(text);
  s = s.replace(/\[size=([sml])\]([\s\S]*?)\[\/size\]/gi, (_, k, inner) => `<span style="font-size:${EDITOR_SIZES[k.toLowerCase()]}">${inner}</span>`);
  s = s.replace(/\[font=([A-Za-z0-9-]+)\]([\s\S]*?)\[\/font\]/gi, (_, k, inner) => {
    const family = chatFontFamily(k.toLowerCase());
    return family ? `<span style="font-family:${escapeHtml(family)}">${inner}</span>` : inner;
  });
  s = s.replace(/\[color=([^\]]{1,30})\]([\s\S]*?)\[\/color\]/gi, (_, c, inner) => {
    const color = checkTagColor(c);
    if (!color) return inner;
    return `<span style="color:${escapeHtml(color)}"${isLightColor(color) ? ' data-light=""' : ''}>${inner}</span>`;
  });
  return s.replace(/\[u\]([\s\S]*?)\[\/u\]/gi, '<u>$1</u>')
    .replace(/\[i\]([\s\S]*?)\[\/i\]/gi, '<em>$1</em>')
    .replace(/\[b\]([\s\S]*?)\[\/b\]/gi, '<strong>$1</strong>')
    .replace(/\n/g, '<br>');
}

const TOOLBAR_HTML = (sizeTitles) => '<button type="button" data-cmd="bold" title="Bold"><b>B</b></button>'
  + '<button type="button" data-cmd="italic" title="Italic"><i>I</i></button>'
  + '<button type="button" data-cmd="underline" title="Underline"><u>U</u></button>'
  + '<button type="button" class="rt-cursive-btn" title="Font" aria-haspopup="true" aria-expanded="false"><span class="rt-cursive-label">Aa</span></button>'
  + '<span class="rt-divider"></span>'
  + ['s', 'm', 'l'].map((k, i) => `<button type="button" class="rt-size-btn" data-size="${k}" title="${sizeTitles[i]}">${k.toUpperCase()}</button>`).join('')
  + '<span class="rt-divider"></span>'
  + '<button type="button" class="fmt-color-btn rt-color-btn" title="Text color"><span class="fmt-color-a">A</span><span class="fmt-color-bar"></span></button>';

export const composerToolbarHtml = () => TOOLBAR_HTML(['Small text', 'Normal text', 'Large text']);
export const richToolbarHtml = () => `<div class="rt-toolbar">${TOOLBAR_HTML(['Normal text', 'Large text', 'Extra large text'])}</div>`;

export function setEditorPlaceholder(editable, text) {
  if (editable) editable.setAttribute('data-placeholder', String(text ?? ''));
}

export function setEditorEnabled(editable, on) {
  if (!editable) return;
  editable.setAttribute('contenteditable', on ? 'true' : 'false');
  editable.classList.toggle('rt-editor-disabled', !on);
}

const hasText = (el) => el.textContent.replace(/[\u200B\s]/g, '') !== '';
const CARET_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

// Gives a span exactly the typing style; an empty style attribute is removed.
function styleSpan(span, style) {
  span.removeAttribute('style');
  if (style.size) span.style.fontSize = EDITOR_SIZES[style.size];
  const family = style.font ? chatFontFamily(style.font) : null;
  if (family) span.style.fontFamily = family;
  if (style.color) span.style.color = style.color;
  if (style.bold) span.style.fontWeight = 'bold';
  if (style.italic) span.style.fontStyle = 'italic';
  if (style.underline) span.style.textDecoration = 'underline';
  if (!span.getAttribute('style')) span.removeAttribute('style');
}

const editors = new Set();

export function createRichEditor(toolbar, editable, code) {
  let base = hasText(editable) ? { ...ALL_OFF } : { ...(storedDefaultStyle() || ALL_OFF) };
  let typing = { ...base };
  let typingSpan = null;
  let savedRange = null;
  let picker = null;
  let menu = null;
  let alive = true;

  const selectionInside = () => {
    const sel = window.getSelection();
    if (!sel || !sel.rangeCount) return null;
    const range = sel.getRangeAt(0);
    return editable.contains(range.startContainer) && editable.contains(range.endContainer) ? range : null;
  };
  const saveSelection = () => {
    const range = selectionInside();
    if (range) savedRange = range.cloneRange();
  };
  const restoreSelection = () => {
    if (!savedRange || !editable.contains(savedRange.startContainer)) return;
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(savedRange);
  };
  const caretStyle = () => {
    const range = selectionInside();
    return range ? styleAt(range.startContainer, editable) : styleAt(editable, editable);
  };
  const changed = () => {
    refresh();
    editable.dispatchEvent(new Event('input', { bubbles: true }));
  };

  function applyEditableStyle() {
    editable.style.fontSize = base.size ? EDITOR_SIZES[base.size] : '';
    editable.style.color = base.color || '';
    editable.style.fontFamily = (base.font && chatFontFamily(base.font)) || '';
    editable.style.fontWeight = '';
    editable.style.fontStyle = '';
    editable.style.textDecoration = '';
  }

  // A span in the typing style holding one zero-width space, with the caret at its end.
  function prepareTypingSpan() {
    const range = selectionInside();
    if (!range) return null;
    let span = typingSpan;
    const reusable = span && span.isConnected && span.textContent === ZWSP && span.contains(range.startContainer);
    if (!reusable) {
      span = document.createElement('span');
      span.textContent = ZWSP;
      let node = range.startContainer;
      if (node === editable || node.parentNode === editable) {
        range.collapse(true);
        if (node.nodeType === 3 && range.startOffset > 0 && range.startOffset < node.length) node.splitText(range.startOffset);
        if (node.nodeType === 3) editable.insertBefore(span, range.startOffset === 0 ? node : node.nextSibling);
        else editable.insertBefore(span, editable.childNodes[range.startOffset] || null);
      } else {
        while (node.parentNode !== editable) node = node.parentNode;
        editable.insertBefore(span, node.nextSibling);
      }
    }
    styleSpan(span, typing);
    typingSpan = span;
    const sel = window.getSelection();
    const r = document.createRange();
    r.setStart(span.firstChild, span.firstChild.length);
    r.collapse(true);
    sel.removeAllRanges();
    sel.addRange(r);
    return span;
  }

  function onBeforeInput(e) {
    if (!alive) return;
    if (e.inputType === 'insertParagraph' || e.inputType === 'insertLineBreak') {
      e.preventDefault();
      insertLineBreak();
      return;
    }
    if (e.inputType !== 'insertText' && e.inputType !== 'insertCompositionText') return;
    const range = selectionInside();
    if (!range || !range.collapsed || typeof e.data !== 'string') return;
    const inSpan = typingSpan && typingSpan.isConnected && typingSpan.contains(range.startContainer);
    if (!inSpan) {
      if (!hasStyle(typing) || sameStyle(styleAt(range.startContainer, editable), typing)) return;
      prepareTypingSpan();
    }
    if (e.inputType === 'insertCompositionText') return;
    e.preventDefault();
    insertTextAtCaret(e.data);
    editable.classList.remove('is-empty');
    editable.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function insertLineBreak() {
    const range = selectionInside();
    if (!range) return;
    range.deleteContents();
    const br = document.createElement('br');
    range.insertNode(br);
    // A line break at the end needs something after it to show the new line.
    const after = document.createTextNode(ZWSP);
    br.parentNode.insertBefore(after, br.nextSibling);
    const r = document.createRange();
    r.setStart(after, after.length);
    r.collapse(true);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(r);
    typingSpan = null;
    editable.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function caretMoved() {
    if (!hasText(editable)) return;
    typing = { ...base };
    typingSpan = null;
  }

  const onKeyUp = (e) => {
    if (CARET_KEYS.has(e.key)) caretMoved();
    saveSelection();
    refresh();
  };
  const onMouseUp = () => {
    caretMoved();
    saveSelection();
    refresh();
  };
  const onFocus = () => {
    saveSelection();
    if (!hasText(editable) && editable.querySelector('img') === null && hasStyle(typing)) {
      if (!typingSpan || !typingSpan.isConnected) {
        editable.textContent = '';
        const span = document.createElement('span');
        span.textContent = ZWSP;
        editable.appendChild(span);
        typingSpan = span;
        styleSpan(span, typing);
      }
      const r = document.createRange();
      r.setStart(typingSpan.firstChild, 1);
      r.collapse(true);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(r);
    }
  };
  const onSelectionChange = () => {
    if (!editable.isConnected) {
      destroy();
      return;
    }
    if (selectionInside()) refresh();
  };

  function withRangeOrTyping(change, onRange) {
    const range = selectionInside();
    if (range && !range.collapsed) {
      onRange(range);
    } else {
      if (!range) restoreSelection();
      typing = { ...caretStyle(), ...change };
      prepareTypingSpan();
    }
  }

  function toggle(cmd) {
    const value = !caretStyle()[cmd];
    const range = selectionInside();
    if (range && !range.collapsed) {
      document.execCommand('styleWithCSS', false, true);
      document.execCommand(cmd, false, null);
      typing = { ...typing, [cmd]: base[cmd] };
    } else {
      typing = { ...caretStyle(), [cmd]: value };
      prepareTypingSpan();
    }
    base = { ...base, [cmd]: value };
    changed();
  }

  function touched(range) {
    const all = [...editable.querySelectorAll('*')];
    return all.filter((el) => range.intersectsNode(el));
  }

  function setSize(key) {
    const size = key === 'm' || key === 'l' ? key : null;
    if (!selectionInside() || selectionInside().collapsed) restoreSelection();
    base = { ...base, size };
    withRangeOrTyping({ size }, (range) => {
      for (const el of touched(range)) el.style.fontSize = '';
      if (!size) return;
      document.execCommand('styleWithCSS', false, false);
      document.execCommand('fontSize', false, '7');
      const spans = [];
      for (const font of editable.querySelectorAll('font[size="7"]')) {
        const span = document.createElement('span');
        span.style.fontSize = EDITOR_SIZES[size];
        while (font.firstChild) span.appendChild(font.firstChild);
        font.replaceWith(span);
        spans.push(span);
      }
      if (spans.length) {
        const r = document.createRange();
        r.setStartBefore(spans[0]);
        r.setEndAfter(spans[spans.length - 1]);
        const sel = window.getSelection();
        sel.removeAllRanges();
        sel.addRange(r);
      }
    });
    applyEditableStyle();
    changed();
  }

  function setFont(key) {
    const font = key && chatFontFamily(key) ? key : null;
    if (!selectionInside() || selectionInside().collapsed) restoreSelection();
    base = { ...base, font };
    withRangeOrTyping({ font }, (range) => {
      for (const el of touched(range)) el.style.fontFamily = '';
      if (!font) return;
      const span = document.createElement('span');
      span.style.fontFamily = chatFontFamily(font);
      span.appendChild(range.extractContents());
      range.insertNode(span);
      const r = document.createRange();
      r.selectNodeContents(span);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(r);
    });
    applyEditableStyle();
    changed();
  }

  function setColor(value) {
    const color = normalizeHexColor(value || '');
    if (!selectionInside() || selectionInside().collapsed) restoreSelection();
    base = { ...base, color };
    withRangeOrTyping({ color }, (range) => {
      if (color) {
        document.execCommand('styleWithCSS', false, true);
        document.execCommand('foreColor', false, color);
      } else {
        for (const el of touched(range)) el.style.color = '';
      }
    });
    applyEditableStyle();
    changed();
  }

  function refresh() {
    if (!toolbar) return;
    const st = caretStyle();
    for (const cmd of ['bold', 'italic', 'underline']) {
      const b = toolbar.querySelector(`[data-cmd="${cmd}"]`);
      if (b) b.classList.toggle('active', !!st[cmd]);
    }
    for (const b of toolbar.querySelectorAll('.rt-size-btn')) b.classList.toggle('active', b.dataset.size === (st.size || 's'));
    const fontBtn = toolbar.querySelector('.rt-cursive-btn');
    if (fontBtn) {
      fontBtn.classList.toggle('active', !!st.font);
      if (st.font) fontBtn.dataset.font = st.font;
      else delete fontBtn.dataset.font;
      const label = fontBtn.querySelector('.rt-cursive-label');
      if (label) label.style.fontFamily = (st.font && chatFontFamily(st.font)) || '';
    }
    if (st.font) editable.dataset.pf = st.font;
    else delete editable.dataset.pf;
    const bar = toolbar.querySelector('.fmt-color-bar');
    if (bar) bar.style.background = safeHexColor(st.color) || 'var(--text-muted)';
    if (menu && menu.classList.contains('open')) drawMenu();
  }

  // --- colour picker and font menu ---------------------------------------------------------

  const place = (el, button, fallbackH, fallbackW, alignRight) => {
    el.style.zIndex = String((Number(seams.call('topRoomZ')) || 10000009) + 2);
    requestAnimationFrame(() => {
      const b = button.getBoundingClientRect();
      const h = el.offsetHeight || fallbackH;
      const w = el.offsetWidth || fallbackW;
      el.style.top = `${Math.max(4, b.top - h - 8)}px`;
      const left = alignRight ? b.right - w : b.left;
      el.style.left = `${Math.max(4, Math.min(left, window.innerWidth - w - 4))}px`;
    });
  };

  function drawPicker() {
    const current = caretStyle().color;
    const custom = customTextColors();
    const swatch = (c, title, cls = '') => `<button type="button" class="fmt-cp-swatch${cls}${c === current ? ' active' : ''}" data-color="${escapeHtml(c || '')}" title="${escapeHtml(title)}"${c ? ` style="background:${escapeHtml(c)}"` : ''}></button>`;
    const customHtml = custom.length
      ? `<div class="fmt-cp-label">${escapeHtml(`Custom (${custom.length}/5)`)}</div><div class="fmt-cp-custom">${custom.map((c) => `<span class="fmt-cp-custom-item">${swatch(c, c)}<button type="button" class="fmt-cp-remove" data-remove="${escapeHtml(c)}" title="Remove">×</button></span>`).join('')}</div>`
      : '';
    const pickerHtml = `<div class="fmt-cp-head"><span>Text Color</span><span class="fmt-cp-name">${escapeHtml(paletteColorLabel(current))}</span></div>`
      + `<div class="fmt-cp-row"><input type="color" class="fmt-cp-native" value="${escapeHtml(current || '#ffffff')}" title="Pick any color">`
      + '<input type="text" class="fmt-cp-hex" placeholder="#000000" maxlength="7" title="Hex color">'
      + '<button type="button" class="fmt-cp-add" title="Add to custom colors">+</button></div>'
      + customHtml
      + `<div class="fmt-cp-grid">${swatch(null, 'Default color', ' fmt-cp-none')}${textPalette().map((e) => swatch(e.color, e.label)).join('')}</div>`;
    picker.innerHTML = pickerHtml;
  }

  function openPicker(button) {
    if (!picker) {
      picker = document.createElement('div');
      picker.className = 'fmt-color-picker';
      document.body.appendChild(picker);
      picker.addEventListener('mousedown', (e) => {
        if (!e.target.closest('input')) e.preventDefault();
      });
      picker.addEventListener('input', (e) => {
        if (e.target.classList.contains('fmt-cp-native')) {
          picker.querySelector('.fmt-cp-hex').value = e.target.value.toUpperCase();
          setColor(e.target.value);
        } else if (e.target.classList.contains('fmt-cp-hex')) {
          const v = e.target.value.trim();
          const hex = v.startsWith('#') ? v : `#${v}`;
          if (/^#[0-9a-fA-F]{6}$/.test(hex)) {
            picker.querySelector('.fmt-cp-native').value = hex.toLowerCase();
            setColor(hex);
          }
        }
      });
      picker.addEventListener('click', (e) => {
        const remove = e.target.closest('[data-remove]');
        if (remove) {
          removeCustomTextColor(remove.dataset.remove);
          drawPicker();
          return;
        }
        if (e.target.closest('.fmt-cp-add')) {
          addCustomTextColor(picker.querySelector('.fmt-cp-native').value);
          drawPicker();
          return;
        }
        const sw = e.target.closest('.fmt-cp-swatch');
        if (sw) {
          setColor(sw.dataset.color || null);
          closePicker();
          editable.focus();
        }
      });
    }
    drawPicker();
    picker.classList.add('open');
    place(picker, button, 220, 220, true);
  }
  const closePicker = () => picker && picker.classList.remove('open');

  function drawMenu() {
    const current = caretStyle().font;
    const menuHtml = '<div class="rt-font-menu-head">Font</div>' + chatFontChoices().map((c) => {
      const family = c.key ? chatFontFamily(c.key) : '';
      return `<button type="button" class="rt-font-option${(c.key || null) === (current || null) ? ' active' : ''}" data-font="${escapeHtml(c.key || '')}"${family ? ` style="font-family:${escapeHtml(family)}"` : ''}>`
        + `<span class="rt-font-label">${escapeHtml(c.label)}</span><span class="rt-font-check">✓</span></button>`;
    }).join('');
    menu.innerHTML = menuHtml;
  }

  function openMenu(button) {
    if (!menu) {
      menu = document.createElement('div');
      menu.className = 'rt-font-menu';
      document.body.appendChild(menu);
      menu.addEventListener('mousedown', (e) => e.preventDefault());
      menu.addEventListener('click', (e) => {
        const opt = e.target.closest('.rt-font-option');
        if (!opt) return;
        setFont(opt.dataset.font || null);
        closeMenu();
        editable.focus();
      });
    }
    drawMenu();
    menu.classList.add('open');
    button.classList.add('menu-open');
    button.setAttribute('aria-expanded', 'true');
    place(menu, button, 240, 168, false);
  }
  function closeMenu() {
    if (menu) menu.classList.remove('open');
    const b = toolbar && toolbar.querySelector('.rt-cursive-btn');
    if (b) {
      b.classList.remove('menu-open');
      b.setAttribute('aria-expanded', 'false');
    }
  }

  const onToolbarDown = (e) => {
    if (e.target.closest('button')) e.preventDefault();
  };
  const onToolbarClick = (e) => {
    const btn = e.target.closest('button');
    if (!btn || !toolbar.contains(btn)) return;
    if (btn.dataset.cmd) toggle(btn.dataset.cmd);
    else if (btn.classList.contains('rt-size-btn')) setSize(btn.dataset.size);
    else if (btn.classList.contains('rt-color-btn')) {
      if (picker && picker.classList.contains('open')) closePicker();
      else openPicker(btn);
    } else if (btn.classList.contains('rt-cursive-btn')) {
      if (menu && menu.classList.contains('open')) closeMenu();
      else openMenu(btn);
    }
  };
  const onDocDown = (e) => {
    if (!editable.isConnected) {
      destroy();
      return;
    }
    const t = e.target;
    if (picker && picker.classList.contains('open') && !picker.contains(t) && !t.closest?.('.rt-color-btn')) closePicker();
    if (menu && menu.classList.contains('open') && !menu.contains(t) && !t.closest?.('.rt-cursive-btn')) closeMenu();
  };
  // Composers style their empty state on this class; a lone typing span counts as empty.
  const onInput = () => editable.classList.toggle('is-empty', !hasText(editable) && !editable.querySelector('img'));
  const onPaste = (e) => handlePaste(e, editable, (file) => seams.call('queuePastedFile', code, file));
  const onFontsChanged = () => {
    if (!editable.isConnected) {
      destroy();
      return;
    }
    applyEditableStyle();
    refresh();
  };

  editable.classList.add('rt-editor');
  if (!editable.hasAttribute('contenteditable')) editable.setAttribute('contenteditable', 'true');
  applyEditableStyle();
  // [target, event, handler, capture]: added here, removed by destroy.
  const listeners = [
    [editable, 'beforeinput', onBeforeInput], [editable, 'keyup', onKeyUp], [editable, 'mouseup', onMouseUp],
    [editable, 'focus', onFocus], [editable, 'paste', onPaste], [editable, 'input', onInput],
    [toolbar, 'mousedown', onToolbarDown], [toolbar, 'click', onToolbarClick],
    [document, 'selectionchange', onSelectionChange], [document, 'mousedown', onDocDown, true],
    [document, FONTS_CHANGED_EVENT, onFontsChanged],
  ].filter(([target]) => target);
  for (const [target, event, fn, capture] of listeners) target.addEventListener(event, fn, !!capture);
  onInput();

  function destroy() {
    if (!alive) return;
    alive = false;
    editors.delete(editor);
    for (const [target, event, fn, capture] of listeners) target.removeEventListener(event, fn, !!capture);
    if (picker) picker.remove();
    if (menu) menu.remove();
  }

  // Text typed at the saved selection (else at the end) as the keyboard would type it.
  function typeText(text) {
    // The selection first: focusing an editable without one puts the caret at its start.
    restoreSelection();
    editable.focus();
    if (!selectionInside()) {
      window.getSelection().selectAllChildren(editable);
      window.getSelection().collapseToEnd();
    }
    const range = selectionInside();
    if (!range) return;
    if (!range.collapsed) range.deleteContents();
    const inSpan = typingSpan && typingSpan.isConnected && typingSpan.contains(range.startContainer);
    if (!inSpan && hasStyle(typing) && !sameStyle(styleAt(range.startContainer, editable), typing)) prepareTypingSpan();
    insertTextAtCaret(text);
    saveSelection();
    changed();
  }

  function clearKeepingStyle() {
    editable.textContent = '';
    typingSpan = null;
    editable.classList.add('is-empty');
    if (document.activeElement === editable) onFocus();
  }

  const editor = {
    editable,
    code,
    getTaggedText: () => ({ text: editorToTaggedText(editable) }),
    restoreSelection,
    getFormat: () => ({ ...base }),
    applyDefault(style) {
      base = normalizeStyle(style);
      typing = { ...base };
      applyEditableStyle();
      if (!hasText(editable)) clearKeepingStyle();
      refresh();
    },
    clearKeepingStyle,
    insertHtml: (safeHtml) => insertHtmlAtCaret(safeHtml),
    typeText,
    destroy,
  };
  editors.add(editor);
  refresh();
  return editor;
}

// The text from the editable's start to the caret, or null when the caret is elsewhere.
export function textBeforeCaret(editable) {
  const sel = window.getSelection();
  if (!sel || !sel.rangeCount) return null;
  const range = sel.getRangeAt(0);
  if (!editable.contains(range.startContainer)) return null;
  const r = document.createRange();
  r.setStart(editable, 0);
  r.setEnd(range.startContainer, range.startOffset);
  return r.toString();
}

// Moves the selection start back n characters and types text over it.
export function replaceBeforeCaret(editable, n, text) {
  const sel = window.getSelection();
  if (!sel || !sel.rangeCount || !editable.contains(sel.getRangeAt(0).startContainer)) return;
  for (let i = 0; i < n; i++) sel.modify('extend', 'backward', 'character');
  insertTextAtCaret(text);
  editable.dispatchEvent(new Event('input', { bubbles: true }));
}

// Types text into the editor of an editable; false when it has none.
export function typeIntoEditor(editable, text) {
  const editor = liveEditors().find((e) => e.editable === editable);
  if (!editor) return false;
  editor.typeText(String(text));
  return true;
}

// Editors still on the page (composers and in-place edits).
export const liveEditors = () => [...editors].filter((e) => e.editable.isConnected);
