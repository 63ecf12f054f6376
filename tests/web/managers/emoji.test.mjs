// The emoji management window opened from the administration panel against the dev server: the
// bulk upload with its local and server skips, the rows, sizes, the category menu by keyboard
// and by pointer, the code prompt, delete, search, another administrator's change, and who may
// open it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { openAdminSettings } from '../admin/support.mjs';
import {
  clearNotices, emojiRows, notices, openEmojiManager, pngOf, row, uniq, waitNotice,
} from './emojiSupport.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const CATEGORIES = [{ key: 'cuties', name: 'Cuties' }, { key: 'whities', name: '' }, { key: 'others', name: 'Others' }];
const CATALOGUE = [
  { name: 'biggrin', code: ':biggrin:', size: 'l', category: 'cuties' },
  { name: 'we`ird', category: '' },
  { name: 'yahoo_wave', code: '=w=', size: 'xs', category: 'ym' },
  { name: '<b>x</b>', code: '', size: 'huge', category: 'whities' },
];
const writes = (since, method = '*') => env.control.log.since(since)
  .filter((e) => e.kind === 'request' && (method === '*' || e.method === method) && /^\/api\/(upload-emojis|emojis\/)/.test(e.path));

async function freshManager(fields = { isAdmin: true }) {
  env.control.clearFaults();
  env.control.setServerSetting('max_emoji_kb', '256');
  env.control.setServerSetting('emoji_size', 's');
  env.control.setEmojiCategories(CATEGORIES);
  env.control.setEmojis(CATALOGUE);
  return openEmojiManager(env, fields);
}

describe('the list', () => {
  test('rows as the catalogue reads: colon names without backquotes, codes, sizes (the server default), menus but not for the built-in set; names escaped', async () => {
    const s = await freshManager();
    try {
      assert.deepEqual(await emojiRows(s.page), [
        { name: 'biggrin', line: ':biggrin:', code: ':biggrin:', alt: ':biggrin:', title: ':biggrin:', size: 'size-l', active: 'l', cats: ['[cuties]', 'whities', 'others'] },
        { name: 'we`ird', line: ':weird:', code: 'no code', alt: ':weird:', title: ':weird:', size: 'size-m', active: 'm', cats: ['cuties', 'whities', '[others]'] },
        { name: 'yahoo_wave', line: '=w=', code: '=w=', alt: ':yahoo_wave:', title: '=w=', size: 'size-xs', active: 'xs', cats: null },
        { name: '<b>x</b>', line: ':<b>x</b>:', code: 'no code', alt: ':<b>x</b>:', title: ':<b>x</b>:', size: 'size-m', active: 'm', cats: ['cuties', '[whities]', 'others'] },
      ]);
      // The category labels: the name, else the key; the size buttons' titles.
      assert.deepEqual(await s.page.$$eval(`${row('biggrin')} .cat-option`, (els) => els.map((e) => e.textContent)), ['Cuties', 'whities', 'Others']);
      assert.deepEqual(await s.page.$$eval(`${row('biggrin')} .size-btn-xs`, (els) => els.map((e) => `${e.textContent}:${e.title}`)),
        ['XXS:Extra Extra Small', 'XS:Extra Small', 'S:Small', 'M:Medium', 'L:Large', 'XL:Extra Large', 'XXL:Extra Extra Large']);
      assert.equal(await s.page.$$eval('#custom-emojis-list b', (els) => els.length), 0);
      assert.equal(await s.page.textContent('#emoji-mgr-count'), '4 emojis \u00B7 3 categories');
    } finally {
      await s.host.close();
    }
  });

  test('search by name or code, "has-input", nothing found, and the clear button; another administrator\'s change redrawn under the search', async () => {
    const s = await freshManager();
    try {
      const names = async () => {
        const r = await emojiRows(s.page);
        return typeof r === 'string' ? r : r.map((e) => e.name);
      };
      await s.page.fill('#emoji-search-input', '  BIG ');
      assert.deepEqual(await names(), ['biggrin']);
      assert.equal(await s.page.$eval('.emoji-search-bar', (el) => el.classList.contains('has-input')), true);
      await s.page.fill('#emoji-search-input', '=W');
      assert.deepEqual(await names(), ['yahoo_wave']);
      env.control.changeEmoji('yahoo_wave', { size: 'xxl' });
      await waitInPage(s.page, () => document.querySelector('#custom-emojis-list .emoji-mgr-preview')?.classList.contains('size-xxl'));
      assert.deepEqual(await names(), ['yahoo_wave']);
      await s.page.fill('#emoji-search-input', 'nothing like it');
      assert.equal(await names(), 'No emojis match your search');
      await s.page.click('.emoji-search-clear');
      assert.deepEqual(await names(), ['biggrin', 'we`ird', 'yahoo_wave', '<b>x</b>']);
      assert.deepEqual(await s.page.evaluate(() => [document.getElementById('emoji-search-input').value, document.activeElement.id,
        document.querySelector('.emoji-search-bar').classList.contains('has-input')]), ['', 'emoji-search-input', false]);
      // Another administrator adds one: the list grows; an empty catalogue reads as such.
      env.control.addEmoji({ name: 'newcomer' });
      await waitInPage(s.page, () => document.querySelectorAll('#custom-emojis-list .emoji-mgr-row').length === 5);
      for (const e of ['biggrin', 'we`ird', 'yahoo_wave', '<b>x</b>', 'newcomer']) env.control.removeEmoji(e);
      await waitInPage(s.page, () => document.querySelector('#custom-emojis-list .emoji-mgr-empty')?.textContent === 'No custom emojis uploaded');
    } finally {
      await s.host.close();
    }
  });
});

test('a member: the opener shows nothing (the panel hides the button; the server refuses the writes)', async () => {
  const s = await openAdminSettings(env, { fields: { username: uniq('m') } });
  try {
    await s.page.evaluate(() => window.bramlyneCore.seams.call('openEmojiManager'));
    assert.equal(await s.page.$eval('#emoji-modal', (el) => el.style.display), 'none');
  } finally {
    await s.host.close();
  }
});

describe('bulk upload', () => {
  const KB = 1024;
  const CASES = [
    {
      what: '100, 300 and 200 KB under 256 KB: two sent, the server refusing one (not an image)',
      files: [['one.png', 100 * KB, true], ['big.png', 300 * KB, true], ['fake.png', 200 * KB, false]],
      sent: 2,
      said: [['info', 'Uploading 2 emojis...'], ['success', '1 emoji uploaded (2 skipped)']],
      added: ['one'],
    },
    {
      what: 'only files over the limit: nothing sent',
      files: [['a.png', 257 * KB, true], ['b.gif', 300 * KB, true]],
      sent: 0,
      said: [['error', 'All files exceeded the 256 KB limit']],
      added: [],
    },
    {
      what: 'one file the server refuses: an error notice',
      files: [['notes.png', 2 * KB, false]],
      sent: 1,
      said: [['info', 'Uploading 1 emoji...'], ['error', '0 emojis uploaded (1 skipped)']],
      added: [],
    },
    {
      what: 'two good files',
      files: [['smile.png', 1 * KB, true], ['grin`.png', 3 * KB, true]],
      sent: 2,
      said: [['info', 'Uploading 2 emojis...'], ['success', '2 emojis uploaded']],
      added: ['smile', 'grin`'],
    },
  ];

  test('local and server skips counted in the notice; the new emojis listed; the field cleared every time', async () => {
    const s = await freshManager({ permissions: ['manage_emojis'] });
    try {
      for (const c of CASES) {
        await clearNotices(s.page);
        const before = env.control.emojiList().map((e) => e.name);
        const since = env.control.log.lastSeq();
        await s.page.setInputFiles('#emoji-bulk-input', c.files.map(([name, size, image]) => ({
          name, mimeType: 'image/png', buffer: image ? pngOf(env, size) : Buffer.alloc(size, 0x41),
        })));
        await waitNotice(s.page, c.said.at(-1)[1], { what: c.what });
        assert.deepEqual((await notices(s.page)).map((n) => [n.kind, n.message]), c.said, c.what);
        assert.equal(await s.page.$eval('#emoji-bulk-input', (el) => el.value), '', c.what);
        const posts = writes(since, 'POST');
        assert.equal(posts.length, c.sent ? 1 : 0, c.what);
        const added = env.control.emojiList().map((e) => e.name).filter((n) => !before.includes(n));
        assert.deepEqual(added, c.added, c.what);
        if (added.length) {
          await waitInPage(s.page, (names) => names.every((n) => [...document.querySelectorAll('#custom-emojis-list .emoji-mgr-row')]
            .some((r) => r.dataset.emojiName === n)), added);
        }
      }
      // The server's own refusal of the whole upload, and an answer that is not JSON.
      for (const [rule, said] of [[{ status: 413, error: 'Upload too large' }, 'Upload too large'], [{ mode: 'html', status: 502 }, 'Upload failed (502)']]) {
        env.control.failRoute({ path: '/api/upload-emojis', times: 1, ...rule });
        await s.page.setInputFiles('#emoji-bulk-input', [{ name: 'x.png', mimeType: 'image/png', buffer: pngOf(env) }]);
        await waitNotice(s.page, said);
      }
    } finally {
      await s.host.close();
    }
  });
});

describe('one emoji', () => {
  test('a size: a refused one stays shown with the server\'s reason; one saved is shown at once and noticed', async () => {
    const s = await freshManager();
    try {
      // Refusals first: no reload is pending that could draw over the shown size.
      env.control.failRoute({ method: 'PUT', path: `/api/emojis/${encodeURIComponent('we`ird')}/size`, status: 400, error: 'Invalid size', times: 1 });
      await s.page.click(`${row('we`ird')} .size-btn-xs[data-size="xxs"]`);
      await waitNotice(s.page, 'Invalid size');
      assert.equal((await notices(s.page)).find((n) => n.message === 'Invalid size').kind, 'error');
      assert.deepEqual((await emojiRows(s.page))[1].size, 'size-xxs');
      assert.equal(env.control.emojiList().find((e) => e.name === 'we`ird').size, undefined);
      env.control.failRoute({ method: 'PUT', path: '/api/emojis/biggrin/size', mode: 'html', status: 502, times: 1 });
      await s.page.click(`${row('biggrin')} .size-btn-xs[data-size="s"]`);
      await waitNotice(s.page, 'Failed to save size');
      await s.page.click(`${row('biggrin')} .size-btn-xs[data-size="xl"]`);
      assert.deepEqual(((await emojiRows(s.page))[0]).size, 'size-xl');
      await waitNotice(s.page, 'Size set to XL');
      assert.equal(env.control.emojiList().find((e) => e.name === 'biggrin').size, 'xl');
      await waitInPage(s.page, () => document.querySelector('#custom-emojis-list .emoji-mgr-preview').classList.contains('size-xl'));
    } finally {
      await s.host.close();
    }
  });

  test('the category menu: keyboard (Arrow Down opens on the first option, wrap-around, Escape back to the button, Enter chooses), outside click, one menu at a time', async () => {
    const s = await freshManager();
    try {
      const state = () => s.page.evaluate(() => ({
        open: [...document.querySelectorAll('#custom-emojis-list .emoji-cat-menu-wrap.open')].map((w) => w.closest('.emoji-mgr-row').dataset.emojiName),
        focus: document.activeElement.classList.contains('cat-option') ? document.activeElement.dataset.cat : document.activeElement.className,
      }));
      // Refused by the server: noticed, and the list reloaded as the server has it.
      env.control.failRoute({ method: 'PUT', path: '/api/emojis/biggrin/category', status: 400, error: 'Invalid category', times: 1 });
      await s.page.click(`${row('biggrin')} .emoji-cat-menu-btn`);
      await s.page.click(`${row('biggrin')} .cat-option[data-cat="others"]`);
      await waitNotice(s.page, 'Category update failed');
      await waitInPage(s.page, () => document.querySelector('.emoji-mgr-row[data-emoji-name="biggrin"] .cat-option.active')?.dataset.cat === 'cuties');
      assert.equal(env.control.emojiList().find((e) => e.name === 'biggrin').category, 'cuties');

      await s.page.focus(`${row('we`ird')} .emoji-cat-menu-btn`);
      await s.page.keyboard.press('ArrowDown');
      assert.deepEqual(await state(), { open: ['we`ird'], focus: 'cuties' });
      await s.page.keyboard.press('ArrowUp');
      assert.deepEqual(await state(), { open: ['we`ird'], focus: 'others' });
      await s.page.keyboard.press('ArrowDown');
      assert.deepEqual(await state(), { open: ['we`ird'], focus: 'cuties' });
      await s.page.keyboard.press('Escape');
      assert.deepEqual(await state(), { open: [], focus: 'emoji-cat-menu-btn' });
      await s.page.keyboard.press('Enter');
      assert.deepEqual((await state()).open, ['we`ird']);
      // Another menu opened by pointer closes the first; a click elsewhere closes all.
      await s.page.click(`${row('biggrin')} .emoji-cat-menu-btn`);
      assert.deepEqual((await state()).open, ['biggrin']);
      await s.page.click('.emoji-mgr-title');
      assert.deepEqual((await state()).open, []);

      await s.page.focus(`${row('we`ird')} .emoji-cat-menu-btn`);
      await s.page.keyboard.press('ArrowDown');
      await s.page.keyboard.press('ArrowDown');
      await s.page.keyboard.press('Enter');
      await waitNotice(s.page, 'Category \u2192 WHITIES');
      assert.equal(env.control.emojiList().find((e) => e.name === 'we`ird').category, 'whities');
      assert.deepEqual((await state()).open, []);
      await waitInPage(s.page, () => document.querySelector('.emoji-mgr-row[data-emoji-name="we`ird"] .cat-option.active')?.dataset.cat === 'whities');
    } finally {
      await s.host.close();
    }
  });

  const CODES = [
    { what: 'white space around a smiley is dropped', answer: '  =: )  ', sent: '=:)', said: ['success', 'Code set: :=:):'] },
    { what: 'a 21-character code is refused here', answer: 'x'.repeat(21), sent: null, said: ['error', 'Code too long (max 20)'] },
    { what: 'cancel does nothing', answer: null, sent: null, said: null },
    { what: 'an empty answer clears', answer: '   ', sent: '', said: ['success', 'Code cleared'] },
    { what: 'exactly 20 characters pass', answer: 'y'.repeat(20), sent: 'y'.repeat(20), said: ['success', `Code set: :${'y'.repeat(20)}:`] },
  ];

  test('the code prompt: its question and default, then each answer', async () => {
    const s = await freshManager();
    try {
      let asked = null;
      let answer = null;
      s.page.on('dialog', (d) => {
        asked = { type: d.type(), message: d.message(), value: d.defaultValue() };
        if (answer === null) d.dismiss();
        else d.accept(answer);
      });
      for (const c of CODES) {
        await clearNotices(s.page);
        const since = env.control.log.lastSeq();
        answer = c.answer;
        asked = null;
        const before = env.control.emojiList().find((e) => e.name === 'biggrin').code;
        await s.page.click(`${row('biggrin')} .emoji-edit-code`);
        assert.ok(asked, c.what);
        assert.deepEqual(asked, {
          type: 'prompt', message: 'Enter emoji code for :biggrin: (e.g., smile, :), =D, =->, =8->, =b-), =:bz)', value: before.replace(/^:+|:+$/g, ''),
        }, c.what);
        if (c.said) await waitNotice(s.page, c.said[1]);
        const puts = writes(since, 'PUT');
        assert.equal(puts.length, c.sent === null ? 0 : 1, c.what);
        assert.equal(env.control.emojiList().find((e) => e.name === 'biggrin').code, c.sent === null ? before : c.sent, c.what);
        assert.deepEqual((await notices(s.page)).map((n) => [n.kind, n.message]), c.said ? [c.said] : [], c.what);
      }
      // A refused code is noticed.
      env.control.failRoute({ method: 'PUT', path: '/api/emojis/biggrin/code', times: 1 });
      answer = 'ok';
      await s.page.click(`${row('biggrin')} .emoji-edit-code`);
      await waitNotice(s.page, 'Failed to update code');
    } finally {
      await s.host.close();
    }
  });

  test('delete: at once, noticed, the row gone; a failure noticed and the row kept', async () => {
    const s = await freshManager();
    try {
      await s.page.click(`${row('we`ird')} .emoji-delete`);
      await waitNotice(s.page, 'Emoji :we`ird: deleted');
      await waitInPage(s.page, () => !document.querySelector('.emoji-mgr-row[data-emoji-name="we`ird"]'));
      assert.equal(env.control.emojiList().some((e) => e.name === 'we`ird'), false);
      env.control.failRoute({ method: 'DELETE', path: '/api/emojis/biggrin', times: 1 });
      await s.page.click(`${row('biggrin')} .emoji-delete`);
      await waitNotice(s.page, 'Delete failed');
      assert.equal(env.control.emojiList().some((e) => e.name === 'biggrin'), true);
    } finally {
      await s.host.close();
    }
  });
});
