// Shared steps of the emoji tests: a catalogue on the dev server, a composer (rich editor,
// plain field, picker and completion elements) that the test mounts in a signed-in page, and
// readers of what the picker shows.
import { roundTrip, sent, useLobbyEnv, waitInPage } from '../messaging/support.mjs';

export { roundTrip, sent, useLobbyEnv, waitInPage };

export const RECENT_KEY = 'morva_global_recent_emojis';

// Custom emojis of the tests: categories as the server may send them (ym, none, a key).
export const CATALOGUE = [
  { name: 'hooray', code: '=hooray=', size: 'l', category: 'ym' },
  { name: 'biggrin', code: ':biggrin:', size: 's', category: 'cuties' },
  { name: 'jump', size: 'xl', category: 'whities' },
  { name: 'plain' },
  { name: 'wave2', code: '=w=', category: 'cuties' },
];

// Mounts a composer in the page: toolbar + editable with its rich editor (#t-input), a plain
// field (#t-field), a picker (#t-picker) and a completion list (#t-ac); counts input events.
export function mountComposer(page) {
  return page.evaluate(() => {
    if (document.getElementById('t-wrap')) return;
    const m = window.bramlyneFeatures.messaging;
    const wrap = document.createElement('div');
    wrap.id = 't-wrap';
    wrap.style.cssText = 'position:fixed;left:10px;bottom:10px;width:360px;z-index:99999999;background:var(--bg-secondary);padding:8px';
    wrap.innerHTML = '<div id="t-picker" class="dm-float-emoji-picker"></div>'
      + '<div style="position:relative"><div id="t-ac" class="dm-float-emoji-ac"></div></div>'
      + '<div id="t-bar" class="fmt-toolbar rt-toolbar"></div>'
      + '<div id="t-input" class="rt-editor" style="min-height:30px;background:var(--bg-tertiary)"></div>'
      + '<input id="t-field" type="text">';
    document.body.appendChild(wrap);
    const bar = document.getElementById('t-bar');
    const input = document.getElementById('t-input');
    bar.innerHTML = m.composerToolbarHtml();
    window.__editor = m.createRichEditor(bar, input, 'room-t');
    window.__inputs = { editor: 0, field: 0 };
    input.addEventListener('input', () => { window.__inputs.editor++; });
    document.getElementById('t-field').addEventListener('input', () => { window.__inputs.field++; });
  });
}

export const openPicker = (page, layout, target = '#t-input') => page.evaluate(({ layout, target }) => {
  const { seams } = window.bramlyneCore;
  seams.call('toggleEmojiPicker', document.getElementById('t-picker'), { layout, target: document.querySelector(target) });
  return seams.call('isEmojiPickerShown', document.getElementById('t-picker'));
}, { layout, target });

// What the open picker shows: tabs {key, label, active, face}, grid items, recents, empty text.
export const pickerView = (page) => page.evaluate(() => {
  const p = document.getElementById('t-picker');
  const shown = window.bramlyneCore.seams.call('isEmojiPickerShown', p);
  const face = (el) => {
    const img = el.querySelector('img');
    const star = el.querySelector('.emoji-fav-star');
    return img ? `img:${img.alt}` : el.textContent.slice(0, star ? -star.textContent.length : undefined);
  };
  return {
    shown,
    tabs: [...p.querySelectorAll('.emoji-tab')].map((b) => ({ key: b.dataset.tab, label: b.title, active: b.classList.contains('active'), face: face(b) })),
    items: [...p.querySelectorAll('.emoji-grid .emoji-item')].map(face),
    stars: [...p.querySelectorAll('.emoji-grid .emoji-fav-star')].map((s) => s.textContent),
    recents: [...p.querySelectorAll('[data-recent]')].map((b) => b.dataset.recent),
    recentLabel: (p.querySelector('.emoji-recent-label, .rep-recent-label') || {}).textContent ?? null,
    clear: !!p.querySelector('.emoji-recent-clear, .rep-recent-clear'),
    empty: (p.querySelector('.emoji-grid-empty') || {}).textContent || '',
    focused: document.activeElement === p.querySelector('.emoji-search-input, .rep-search'),
  };
});

export const editorText = (page) => page.evaluate(() => document.getElementById('t-input').textContent.replace(/\u200B/g, ''));

// Signs a user in with the catalogue on the server and waits until this page loaded it.
export async function lobbyWithCatalogue(t, fields = {}, opts = {}) {
  const lobby = await t.lobbyFor(fields, opts);
  await waitInPage(lobby.page, (n) => window.bramlyneCore.seams.call('customEmojis').length === n, t.env.control.emojiCount());
  await mountComposer(lobby.page);
  return lobby;
}
