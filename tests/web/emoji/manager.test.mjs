// The category manager mounted by the test into the emoji management window's elements: who
// sees it, rename, icon, order, delete and add against the dev server's rules.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { lobbyWithCatalogue, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();
const CATEGORIES = [
  { key: 'Yahoo', name: 'Yahoo', icon: '=))', is_system: true },
  { key: 'cuties', name: 'Cuties', icon: '\u{1F431}' },
  { key: 'k3', name: '', icon: '' },
  { key: 'k4', name: 'Four', icon: ':nope:' },
];

async function manager(fields) {
  t.env.control.clearFaults();
  t.env.control.setEmojis([{ name: 'lol', code: '=))', category: 'ym' }, { name: 'cat', category: 'cuties' }]);
  t.env.control.setEmojiCategories(CATEGORIES);
  const lobby = await lobbyWithCatalogue(t, fields);
  await recordNoticesNow(lobby.page);
  await lobby.page.evaluate(() => {
    // The page's own management window carries the same ids: this test's elements replace it.
    document.getElementById('emoji-modal')?.remove();
    const box = document.createElement('div');
    box.id = 't-admin';
    box.style.cssText = 'position:fixed;right:0;top:0;width:420px;z-index:99999999;background:var(--bg-card)';
    box.innerHTML = '<div id="emoji-mgr-count"></div><div id="custom-emojis-list"></div><section id="emoji-cat-section"><div id="emoji-cat-manager"></div>'
      + '<div id="emoji-cat-add-wrap"><input id="emoji-cat-new-name" type="text"><button id="emoji-cat-add-btn" type="button">Add</button></div></section>';
    document.body.appendChild(box);
    window.__listDrawn = 0;
    window.bramlyneCore.seams.provide('renderEmojiManagerList', () => { window.__listDrawn++; }, { replace: true });
    window.bramlyneCore.seams.call('renderEmojiCategoryManager');
  });
  return lobby;
}

const rows = (page) => page.evaluate(() => [...document.querySelectorAll('#emoji-cat-manager .emoji-cat-row')].map((r) => {
  const img = r.querySelector('.emoji-cat-icon img');
  return {
    key: r.dataset.key,
    name: r.querySelector('.emoji-cat-name').value,
    icon: img ? `img:${img.alt}` : r.querySelector('.emoji-cat-icon').textContent,
    up: !r.querySelector('.emoji-cat-up').disabled,
    down: !r.querySelector('.emoji-cat-down').disabled,
    del: !!r.querySelector('.emoji-cat-delete'),
  };
}));
const keys = async (page) => (await rows(page)).map((r) => r.key);
const writes = (since, method) => t.env.control.log.since(since).filter((e) => e.kind === 'request' && e.method === method && e.path.startsWith('/api/emoji-categories'));

describe('who sees it', () => {
  test('a member gets nothing: the list empty, the section and the add row hidden', async () => {
    const { page } = await manager({});
    assert.deepEqual(await rows(page), []);
    assert.deepEqual(await page.evaluate(() => ['emoji-cat-section', 'emoji-cat-add-wrap'].map((id) => document.getElementById(id).style.display)), ['none', 'none']);
    assert.equal(await page.textContent('#emoji-mgr-count'), '2 emojis \u00B7 4 categories');
  });

  test('a "manage_emojis" holder gets one row per server category with its icon and buttons', async () => {
    const { page } = await manager({ permissions: ['manage_emojis'] });
    assert.deepEqual(await rows(page), [
      { key: 'Yahoo', name: 'Yahoo', icon: 'img:lol', up: false, down: true, del: false },
      { key: 'cuties', name: 'Cuties', icon: '\u{1F431}', up: true, down: true, del: true },
      { key: 'k3', name: 'k3', icon: 'k', up: true, down: true, del: true },
      { key: 'k4', name: 'Four', icon: ':nope:', up: true, down: false, del: true },
    ]);
    assert.equal(await page.getAttribute('#emoji-cat-manager .emoji-cat-name', 'maxlength'), '30');
    // A change the server announces redraws the rows.
    t.env.control.setEmojiCategories([{ key: 'cuties', name: 'Cuties' }], { push: true });
    await waitInPage(page, () => document.querySelectorAll('#emoji-cat-manager .emoji-cat-row').length === 1);
    assert.equal(await page.textContent('#emoji-mgr-count'), '2 emojis \u00B7 1 category');
  });
});

describe('changes', () => {
  test('rename and icon: one PUT each, then the list is drawn again', async () => {
    const { page } = await manager({ permissions: ['manage_emojis'] });
    const since = t.env.control.log.lastSeq();
    await page.fill('#emoji-cat-manager .emoji-cat-row[data-key="cuties"] .emoji-cat-name', '  Cute ones ');
    await page.press('#emoji-cat-manager .emoji-cat-row[data-key="cuties"] .emoji-cat-name', 'Tab');
    await waitInPage(page, () => document.querySelector('.emoji-cat-row[data-key="cuties"] .emoji-cat-name').value === 'Cute ones' && window.__listDrawn > 0);
    assert.deepEqual(writes(since, 'PUT').map((e) => [e.path, e.body]), [['/api/emoji-categories/cuties', { name: 'Cute ones' }]]);

    await page.click('.emoji-cat-row[data-key="k3"] .emoji-cat-set-icon');
    await waitInPage(page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.equal(await page.textContent('#native-dialog-text'), 'Tab icon \u2014 a custom emoji code (e.g. :biggrin:) or =)) or a plain emoji. Leave blank to clear.');
    assert.equal(await page.inputValue('#native-dialog-input'), '');
    await page.fill('#native-dialog-input', ' =)) ');
    await page.click('#native-dialog-ok');
    await waitInPage(page, () => !!document.querySelector('.emoji-cat-row[data-key="k3"] .emoji-cat-icon img'));
    assert.deepEqual(writes(since, 'PUT').at(-1).body, { icon_code: '=))' });
  });

  test('move sends every category\'s sort_order together; the first row cannot move up', async () => {
    const { page } = await manager({ isAdmin: true });
    const since = t.env.control.log.lastSeq();
    await page.click('.emoji-cat-row[data-key="Yahoo"] .emoji-cat-up', { force: true });
    await page.click('.emoji-cat-row[data-key="Yahoo"] .emoji-cat-down');
    await waitInPage(page, () => document.querySelector('.emoji-cat-row').dataset.key === 'cuties');
    assert.deepEqual(writes(since, 'PUT').map((e) => [e.path, e.body.sort_order]).sort(),
      [['/api/emoji-categories/Yahoo', 1], ['/api/emoji-categories/cuties', 0], ['/api/emoji-categories/k3', 2], ['/api/emoji-categories/k4', 3]]);
    assert.deepEqual(await keys(page), ['cuties', 'Yahoo', 'k3', 'k4']);
  });

  test('delete only after the confirmation; a failure files the notice', async () => {
    const { page } = await manager({ isDev: true });
    const since = t.env.control.log.lastSeq();
    await page.click('.emoji-cat-row[data-key="cuties"] .emoji-cat-delete');
    await waitInPage(page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.equal(await page.textContent('#native-dialog-text'), 'Delete category "cuties"? Its emojis move to Others.');
    await page.click('#native-dialog-cancel');
    await page.click('.emoji-cat-row[data-key="k3"] .emoji-cat-delete');
    t.env.control.failRoute({ method: 'DELETE', path: '/api/emoji-categories/k3', status: 500, times: 1 });
    await page.click('#native-dialog-ok');
    await waitNotice(page, 'Failed to delete category');
    await page.click('.emoji-cat-row[data-key="cuties"] .emoji-cat-delete');
    await page.click('#native-dialog-ok');
    await waitInPage(page, () => !document.querySelector('.emoji-cat-row[data-key="cuties"]'));
    assert.deepEqual(writes(since, 'DELETE').map((e) => e.path), ['/api/emoji-categories/k3', '/api/emoji-categories/cuties']);
    assert.deepEqual(await keys(page), ['Yahoo', 'k3', 'k4']);
  });

  test('add: the trimmed name within 30 characters, the field emptied; the server\'s error text as a notice', async () => {
    const { page } = await manager({ permissions: ['manage_emojis'] });
    const since = t.env.control.log.lastSeq();
    await page.fill('#emoji-cat-new-name', `  ${'N'.repeat(35)} `);
    await page.click('#emoji-cat-add-btn');
    await waitInPage(page, () => document.querySelectorAll('.emoji-cat-row').length === 5);
    assert.deepEqual(writes(since, 'POST').map((e) => e.body), [{ name: 'N'.repeat(30) }]);
    assert.equal(await page.inputValue('#emoji-cat-new-name'), '');
    await page.fill('#emoji-cat-new-name', 'cuties');
    await page.click('#emoji-cat-add-btn');
    await waitNotice(page, 'Category already exists');
    assert.equal(await page.inputValue('#emoji-cat-new-name'), 'cuties');
    await page.fill('#emoji-cat-new-name', '   ');
    await page.click('#emoji-cat-add-btn');
    assert.equal(writes(since, 'POST').length, 2, 'a blank name is not sent');
  });

  test('a member\'s forged PUT is refused by the server and changes nothing', async () => {
    const { page } = await manager({});
    const status = await page.evaluate(async (origin) => {
      const token = sessionStorage.getItem('morva_token');
      const res = await fetch(`${origin}/api/emoji-categories/cuties`, {
        method: 'PUT', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` }, body: JSON.stringify({ name: 'Hacked' }),
      });
      return [res.status, (await res.json()).error];
    }, t.env.chatOrigin);
    assert.equal(status[0], 403);
    assert.ok(status[1]);
    assert.deepEqual(t.env.control.emojiCategories().map((c) => c.name), ['Yahoo', 'Cuties', '', 'Four']);
  });
});
