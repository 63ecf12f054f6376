// The chat font manager against the dev server: the list with its ends, the upload (name from
// the file, size and content checks), rename, switch, moves (a failing second write undone),
// delete of uploaded fonts only, another administrator's change redrawn, and the rights.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { clearNotices, notices, recordNoticesNow } from '../harness/notices.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
const MiB = 1024 * 1024;
// A file that starts as a font of its kind does; the server reads no further.
const fontFile = (name, magic = 'wOF2', size = 64) => {
  const buffer = Buffer.alloc(size, 7);
  buffer.write(magic, 0, 'latin1');
  return { name, mimeType: 'application/octet-stream', buffer };
};
const seed = () => t.env.control.setFonts([
  { key: 'vibes', label: 'Great Vibes', family: 'Great Vibes', fallback: 'cursive', src_url: '/fonts/GreatVibes.ttf', format: 'truetype', enabled: true, is_system: true, sort_order: 1 },
  { key: 'rye', label: 'Rye', family: 'Rye', fallback: 'serif', src_url: '/fonts/Rye.otf', format: 'opentype', enabled: false, is_system: false, sort_order: 2 },
  { key: 'kalam', label: '', family: 'Kalam', fallback: 'cursive', src_url: '/fonts/Kalam.woff2', format: 'woff2', enabled: true, is_system: false, sort_order: 3 },
]);
const orders = () => Object.fromEntries(t.env.control.fontCatalogue().map((f) => [f.key, f.sort_order]));

async function fontWindow(fields = { isAdmin: true }) {
  seed();
  const lobby = await t.lobbyFor(fields);
  await recordNoticesNow(lobby.page);
  await lobby.page.evaluate(() => window.bramlyneCore.seams.call('openFontManager'));
  return lobby;
}

const rows = (page) => page.evaluate(() => [...document.querySelectorAll('#font-mgr-list .font-mgr-row')].map((r) => ({
  key: r.dataset.key,
  name: r.querySelector('.fm-name-input').value,
  meta: r.querySelector('.fm-meta').textContent,
  off: r.classList.contains('is-disabled'),
  up: !r.querySelector('[title="Move up"]').disabled,
  down: !r.querySelector('[title="Move down"]').disabled,
  del: r.querySelector('.fm-del-btn').disabled ? r.querySelector('.fm-del-btn').title : 'Delete',
})));
const keys = async (page) => (await rows(page)).map((r) => r.key).join(' ');
const status = (page) => page.evaluate(() => {
  const el = document.getElementById('font-add-status');
  return el.style.display === 'none' ? '' : `${el.textContent} ${el.style.color}`;
});

describe('font manager', () => {
  test('the list with its ends and looks; an upload named from its file; size and content refused', async () => {
    const { page } = await fontWindow();
    await waitInPage(page, () => document.querySelectorAll('.font-mgr-row').length === 3);
    assert.deepEqual(await rows(page), [
      { key: 'vibes', name: 'Great Vibes', meta: 'built-in · TTF', off: false, up: false, down: true, del: "Built-in fonts can't be deleted" },
      { key: 'rye', name: 'Rye', meta: 'uploaded · OTF', off: true, up: true, down: true, del: 'Delete' },
      { key: 'kalam', name: '', meta: 'uploaded · WOFF2', off: false, up: true, down: false, del: 'Delete' },
    ]);
    assert.equal(await page.evaluate(() => document.querySelector('.font-mgr-row .fm-preview').style.fontFamily), '"Great Vibes", cursive');

    await page.click('#font-add-btn');
    assert.equal(await status(page), 'Pick a font file first rgb(229, 83, 75)');
    await page.setInputFiles('#font-file-input', fontFile('Huge.ttf', '\0\x01\0\0', 5 * MiB + 1));
    await page.click('#font-add-btn');
    assert.equal(await status(page), 'Font file is larger than 5 MB rgb(229, 83, 75)');
    // Named by content, the server refuses a file that is no font.
    await page.fill('#font-label-input', '');
    await page.setInputFiles('#font-file-input', fontFile('Fake.ttf', 'GIF8'));
    await page.click('#font-add-btn');
    await waitInPage(page, () => /^Only TTF/.test(document.getElementById('font-add-status').textContent));
    assert.equal(await page.inputValue('#font-label-input'), 'Fake');
    assert.equal(t.env.control.fontCatalogue().length, 3);

    await page.fill('#font-label-input', '');
    await page.setInputFiles('#font-file-input', fontFile('My_Cool-Font.woff2'));
    assert.equal(await page.inputValue('#font-label-input'), 'My Cool Font');
    assert.equal(await page.textContent('#font-file-name'), 'My_Cool-Font.woff2');
    await page.selectOption('#font-fallback-input', 'serif');
    await page.click('#font-add-btn');
    await waitInPage(page, () => document.querySelectorAll('.font-mgr-row').length === 4);
    assert.equal(await status(page), 'Font added rgb(67, 181, 129)');
    assert.deepEqual([await page.inputValue('#font-label-input'), await page.textContent('#font-file-name'), await page.isEnabled('#font-add-btn')], ['', 'Choose a font file', true]);
    const added = t.env.control.fontCatalogue().at(-1);
    assert.deepEqual([added.key, added.label, added.fallback, added.format, added.sort_order, added.is_system], ['my-cool-font', 'My Cool Font', 'serif', 'woff2', 4, false]);
    assert.equal((await rows(page)).at(-1).meta, 'uploaded · WOFF2');
    // The composer's catalogue follows.
    await waitInPage(page, () => Object.keys(window.bramlyneFeatures.messaging.chatFonts()).includes('my-cool-font'));
  });

  test('rename, switch, moves at the ends, a failing second move write undone, delete', async () => {
    const { page } = await fontWindow();
    await waitInPage(page, () => document.querySelectorAll('.font-mgr-row').length === 3);
    await page.fill('.font-mgr-row[data-key="kalam"] .fm-name-input', '  Kalam Hand  ');
    await page.press('.font-mgr-row[data-key="kalam"] .fm-name-input', 'Tab');
    await waitInPage(page, () => document.querySelector('.font-mgr-row[data-key="kalam"] .fm-name-input').value === 'Kalam Hand');
    await page.fill('.font-mgr-row[data-key="rye"] .fm-name-input', '   ');
    await page.press('.font-mgr-row[data-key="rye"] .fm-name-input', 'Tab');
    await page.click('.font-mgr-row[data-key="rye"] .fm-switch');
    await waitInPage(page, () => !document.querySelector('.font-mgr-row[data-key="rye"]').classList.contains('is-disabled'));
    assert.deepEqual(t.env.control.fontCatalogue().map((f) => [f.key, f.label, f.enabled]), [['vibes', 'Great Vibes', true], ['rye', 'Rye', true], ['kalam', 'Kalam Hand', true]]);

    await page.click('.font-mgr-row[data-key="rye"] [title="Move up"]');
    await waitInPage(page, () => document.querySelector('.font-mgr-row').dataset.key === 'rye');
    assert.equal(await keys(page), 'rye vibes kalam');
    assert.deepEqual(orders(), { vibes: 2, rye: 1, kalam: 3 });

    // The neighbour's write fails: the first row gets its order back, the list is unchanged.
    t.env.control.failRoute({ method: 'PUT', path: '/api/fonts/kalam', status: 500, error: 'Disk full', times: 1 });
    await clearNotices(page);
    await page.click('.font-mgr-row[data-key="vibes"] [title="Move down"]');
    await waitInPage(page, () => (window.__notices || []).length === 1);
    assert.deepEqual(await notices(page), [{ kind: 'error', message: 'Disk full' }]);
    assert.deepEqual(orders(), { vibes: 2, rye: 1, kalam: 3 });
    assert.equal(await keys(page), 'rye vibes kalam');

    await page.click('.font-mgr-row[data-key="kalam"] [title="Delete"]');
    await waitInPage(page, () => document.getElementById('native-dialog').style.display !== 'none');
    assert.equal(await page.textContent('#native-dialog-text'), 'Delete "Kalam Hand"? Messages already using it fall back to the default font.');
    await page.click('#native-dialog-ok');
    await waitInPage(page, () => document.querySelectorAll('.font-mgr-row').length === 2);
    assert.deepEqual(await rows(page).then((r) => r.map((x) => [x.key, x.up, x.down])), [['rye', false, true], ['vibes', true, false]]);
  });

  test('another administrator\'s change redraws the open window; a failed load is the empty text', async () => {
    const { page } = await fontWindow();
    await waitInPage(page, () => document.querySelectorAll('.font-mgr-row').length === 3);
    const other = t.env.control.createUser({ isAdmin: true });
    const res = await fetch(`${t.env.chatOrigin}/api/fonts/rye`, {
      method: 'PUT', headers: { Authorization: `Bearer ${other.token}`, 'Content-Type': 'application/json' }, body: JSON.stringify({ label: '<b>Rye</b>' }),
    });
    assert.equal(res.status, 200);
    await waitInPage(page, () => document.querySelector('.font-mgr-row[data-key="rye"] .fm-name-input').value === '<b>Rye</b>');
    t.env.control.failRoute({ method: 'GET', path: '/api/fonts', mode: 'html', times: 2 });
    t.env.control.fontsUpdated();
    await waitInPage(page, () => document.getElementById('font-mgr-list').textContent === 'No fonts yet');
    await page.click('#close-font-modal-btn');
    assert.equal(await page.isVisible('#font-modal'), false);
  });

  test('rights: a member or developer opens nothing and their forged requests change nothing', async () => {
    const { page } = await fontWindow({});
    assert.equal(await page.isVisible('#font-modal'), false);
    const before = JSON.stringify(t.env.control.fontCatalogue());
    for (const fields of [{}, { isDev: true }]) {
      const who = t.env.control.createUser(fields);
      const auth = { Authorization: `Bearer ${who.token}` };
      const form = new FormData();
      form.append('font', new Blob([fontFile('x.woff2').buffer]), 'x.woff2');
      for (const [path, init] of [
        ['/api/upload-font', { method: 'POST', body: form }],
        ['/api/fonts/rye', { method: 'PUT', headers: { 'Content-Type': 'application/json' }, body: '{"enabled":true}' }],
        ['/api/fonts/rye', { method: 'DELETE' }],
      ]) {
        const res = await fetch(`${t.env.chatOrigin}${path}`, { ...init, headers: { ...auth, ...(init.headers || {}) } });
        assert.deepEqual([res.status, typeof (await res.json()).error], [403, 'string'], `${init.method} ${path}`);
      }
      const all = await (await fetch(`${t.env.chatOrigin}/api/fonts?all=1`, { headers: auth })).json();
      assert.deepEqual(all.fonts.map((f) => f.key), ['vibes', 'kalam'], 'disabled fonts only for administrators');
    }
    assert.equal(JSON.stringify(t.env.control.fontCatalogue()), before);
  });
});
