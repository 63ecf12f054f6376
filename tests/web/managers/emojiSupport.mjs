// Shared steps of the emoji and sound manager tests: the administration panel's settings window
// opened for a kind of user, notices recorded, and the manager windows opened by their buttons.
import { openAdminSettings, PEOPLE } from '../admin/support.mjs';
import { waitInPage } from '../harness/env.mjs';

export { PEOPLE };
export { notices, waitNotice, clearNotices } from '../harness/notices.mjs';

let seq = 0;
export const uniq = (name) => `${name}${++seq}`;

// A small solid PNG of `bytes` bytes at least (padded after its end chunk, as files may be).
export function pngOf(env, bytes = 0) {
  const png = Buffer.from(env.control.emojiImage('t'), 'base64');
  return bytes > png.length ? Buffer.concat([png, Buffer.alloc(bytes - png.length)]) : png;
}

// The settings window of a new user of this kind, the emoji manager opened from its section.
export async function openEmojiManager(env, fields) {
  const s = await openAdminSettings(env, { fields: { username: uniq('e'), ...fields } });
  await s.page.click('#open-emoji-manager-btn');
  await waitInPage(s.page, () => document.getElementById('emoji-modal').style.display !== 'none');
  await waitInPage(s.page, (n) => window.bramlyneCore.seams.call('customEmojis').length === n
    && document.querySelectorAll('#custom-emojis-list .emoji-mgr-row').length === n, env.control.emojiCount());
  return s;
}

// What the emoji list shows: one entry per row, or the empty text.
export const emojiRows = (page) => page.evaluate(() => {
  const list = document.getElementById('custom-emojis-list');
  const empty = list.querySelector('.emoji-mgr-empty');
  if (empty) return empty.textContent;
  return [...list.querySelectorAll('.emoji-mgr-row')].map((r) => {
    const img = r.querySelector('.emoji-mgr-preview');
    const menu = r.querySelector('.emoji-cat-menu');
    return {
      name: r.dataset.emojiName,
      line: r.querySelector('.emoji-mgr-name').textContent,
      code: r.querySelector('.emoji-mgr-code').textContent,
      alt: img.alt,
      title: img.title,
      size: [...img.classList].find((c) => c.startsWith('size-')),
      active: r.querySelector('.size-btn-xs.active')?.dataset.size,
      cats: menu ? [...menu.querySelectorAll('.cat-option')].map((o) => (o.classList.contains('active') ? `[${o.dataset.cat}]` : o.dataset.cat)) : null,
    };
  });
});

export const row = (name) => `#custom-emojis-list .emoji-mgr-row[data-emoji-name="${name.replace(/["\\]/g, '\\$&')}"]`;
