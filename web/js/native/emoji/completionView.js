// The ":" completion of the room and DM composers: the list under the composer's caret text,
// moved with the arrow keys and accepted with Enter or a click.
import { escapeHtml, seams } from '../core/index.js';
import { completionMatches, completionQuery } from './emojiStore.js';
import { customImageHtml } from './emojiHtml.js';

const headerHtml = '<div class="emoji-ac-header"><span class="emoji-ac-icon">\u{1F642}</span><span class="emoji-ac-title">Emoji suggestions</span>';
const footerHtml = '<div class="emoji-ac-footer"><span><kbd>\u2191</kbd><kbd>\u2193</kbd> navigate</span><span><kbd>\u21B5</kbd> select</span><span><kbd>esc</kbd> dismiss</span></div>';

function itemHtml(m, i, itemClass) {
  const previewHtml = m.custom ? customImageHtml(m.emoji) : escapeHtml(m.value);
  const code = m.custom ? m.value : `:${m.name}:`;
  return `<div class="emoji-ac-item ${escapeHtml(itemClass)}${i === 0 ? ' active' : ''}" data-idx="${i}">`
    + `<span class="emoji-ac-preview">${previewHtml}</span><span class="emoji-ac-name">${escapeHtml(m.name)}</span>`
    + `<span class="emoji-ac-code">${escapeHtml(code)}</span><span class="emoji-ac-hint">\u21B5\u00A0enter</span></div>`;
}

// opts: {list, editable, itemClass}; customs() gives the loaded custom emojis.
export function createCompletion({ list, editable, itemClass = '' } = {}, customs) {
  if (!list || !editable) return null;
  let matches = [];
  let typed = 0;
  let active = 0;

  const isOpen = () => matches.length > 0 && list.style.display === 'block';
  function hide() {
    matches = [];
    list.style.display = 'none';
    list.textContent = '';
  }
  function mark() {
    const items = list.querySelectorAll('.emoji-ac-item');
    items.forEach((el, i) => el.classList.toggle('active', i === active));
    const el = items[active];
    if (el && el.scrollIntoView) el.scrollIntoView({ block: 'nearest' });
  }
  function update() {
    const q = completionQuery(seams.call('textBeforeCaret', editable));
    const found = q ? completionMatches(q.query, customs()) : [];
    if (!found.length) {
      hide();
      return;
    }
    matches = found;
    typed = q.length;
    active = 0;
    const itemsHtml = found.map((m, i) => itemHtml(m, i, itemClass)).join('');
    const countHtml = `<span class="emoji-ac-count">${escapeHtml(found.length)}</span></div>`;
    list.innerHTML = `${headerHtml}${countHtml}<div class="emoji-ac-list">${itemsHtml}</div>${footerHtml}`;
    list.style.display = 'block';
  }
  function move(step) {
    if (!matches.length) return;
    const n = matches.length;
    active = (((active + Math.sign(step || 0)) % n) + n) % n;
    mark();
  }
  function accept(index) {
    const i = Number.isInteger(index) ? index : active;
    const m = matches[i] || matches[0];
    if (!m) return;
    const n = typed;
    hide();
    seams.call('replaceBeforeCaret', editable, n, `${m.value} `);
  }

  // A press on an item keeps the caret in the composer; the click accepts it.
  list.addEventListener('mousedown', (e) => {
    if (e.target instanceof Element && e.target.closest('.emoji-ac-item')) e.preventDefault();
  });
  list.addEventListener('click', (e) => {
    const item = e.target instanceof Element ? e.target.closest('.emoji-ac-item') : null;
    if (item) accept(Number(item.dataset.idx));
  });
  return { update, move, accept, hide, isOpen, get active() { return active; } };
}
