// The ":" completion on an editor the test mounts and wires as a composer does (input updates
// it, the arrows move it, Enter accepts), the short codes the renderer draws with the real
// tables, and the seams the feature provides.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { editorText, lobbyWithCatalogue, useLobbyEnv } from './support.mjs';

const t = useLobbyEnv();

const ZZ = Array.from({ length: 12 }, (_, i) => ({ name: `zz${i}`, category: 'cuties' }));
const CATALOGUE = [
  { name: 'hooray', code: '=hooray=' }, { name: '=hoax', code: '=hoax=' }, { name: 'shoe<b>', code: '=sh=' }, ...ZZ,
];

async function composer() {
  t.env.control.setEmojis(CATALOGUE);
  const lobby = await lobbyWithCatalogue(t);
  await lobby.page.evaluate(() => {
    const { seams } = window.bramlyneCore;
    const input = document.getElementById('t-input');
    const ac = seams.call('createEmojiCompletion', { list: document.getElementById('t-ac'), editable: input, itemClass: 'dm-emoji-ac-item' });
    window.__ac = ac;
    input.addEventListener('input', () => ac.update());
    input.addEventListener('keydown', (e) => {
      if (!ac.isOpen()) return;
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        ac.move(e.key === 'ArrowDown' ? 1 : -1);
      } else if (e.key === 'Enter') {
        e.preventDefault();
        ac.accept();
      } else if (e.key === 'Escape') {
        ac.hide();
      }
    });
  });
  await lobby.page.click('#t-input');
  return lobby;
}

// The list as shown: null when hidden, else its count, items and the active index.
const listView = (page) => page.evaluate(() => {
  const ac = document.getElementById('t-ac');
  if (ac.style.display !== 'block') return null;
  const items = [...ac.querySelectorAll('.emoji-ac-item')];
  return {
    count: ac.querySelector('.emoji-ac-count').textContent,
    items: items.map((el) => [el.querySelector('.emoji-ac-name').textContent, el.querySelector('.emoji-ac-code').textContent]),
    classes: items.every((el) => el.classList.contains('dm-emoji-ac-item')),
    active: items.findIndex((el) => el.classList.contains('active')),
    footer: ac.querySelector('.emoji-ac-footer').textContent,
  };
});

describe('completion', () => {
  test('":" with one letter, ":" with a blank, or no colon show nothing; two letters list custom matches first', async () => {
    const { page } = await composer();
    for (const typed of ['hi :h', 'hi : ho', 'hi ho']) {
      await page.evaluate(() => window.__editor.clearKeepingStyle());
      await page.keyboard.type(typed);
      assert.equal(await listView(page), null, typed);
    }
    await page.evaluate(() => window.__editor.clearKeepingStyle());
    await page.keyboard.type('hi :HO');
    const v = await listView(page);
    assert.deepEqual(v.items[0], ['hooray', '=hooray=']);
    assert.deepEqual(v.items[1], ['shoe<b>', '=sh='], 'names stay text');
    assert.ok(!v.items.some(([name]) => name === '=hoax'), 'names beginning "=" are left out');
    assert.ok(v.items.slice(2).every(([name, code]) => code === `:${name}:`), 'then standard emojis');
    assert.equal(v.count, String(v.items.length));
    assert.ok(v.items.length <= 10 && v.classes);
    assert.equal(v.active, 0);
    assert.match(v.footer, /navigate.*select.*dismiss/);
  });

  test('at most 10 shown; ArrowUp and ArrowDown wrap; Enter replaces the typed code with the value and a space', async () => {
    const { page } = await composer();
    await page.evaluate(() => window.__editor.clearKeepingStyle());
    await page.keyboard.type('go :zz');
    let v = await listView(page);
    assert.deepEqual(v.items.map(([n]) => n), ZZ.slice(0, 10).map((e) => e.name));
    await page.keyboard.press('ArrowUp');
    assert.equal((await listView(page)).active, 9);
    await page.keyboard.press('ArrowDown');
    assert.equal((await listView(page)).active, 0);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const inputs = await page.evaluate(() => window.__inputs.editor);
    await page.keyboard.press('Enter');
    assert.equal(await editorText(page), 'go :zz2: ');
    assert.equal(await listView(page), null);
    assert.ok(await page.evaluate((n) => window.__inputs.editor > n, inputs), 'an input event');
    // Typing goes on after the space.
    await page.keyboard.type('ok');
    assert.equal(await editorText(page), 'go :zz2: ok');
  });

  test('a click on an item accepts it; a standard emoji goes in as its character', async () => {
    const { page } = await composer();
    await page.evaluate(() => window.__editor.clearKeepingStyle());
    await page.keyboard.type('x :rock');
    const v = await listView(page);
    const i = v.items.findIndex(([name]) => name === 'rocket');
    await page.click(`#t-ac .emoji-ac-item[data-idx="${i}"]`);
    assert.equal(await editorText(page), 'x \u{1F680} ');
    assert.equal(await listView(page), null);
  });
});

describe('the real tables behind the renderer', () => {
  test('short codes and custom emoji in message text', async () => {
    t.env.control.setEmojis(CATALOGUE);
    const { page } = await lobbyWithCatalogue(t);
    const CASES = [
      [':SMILE:', '\u{1F604}'], [':thumbs:', '\u{1F44D}'], [':white:', '\u{1F90D}'], [':devil:', '\u{1F608}'], [':Wink:', '\u{1F609}'],
      [':winky:', ':winky:'], [':nosuchname:', ':nosuchname:'],
      [':HOORAY:', /^<img class="custom-emoji size-m" src="http:\/\/127\.0\.0\.1:\d+\/uploads\/emojis\/hooray\.png" alt="hooray" title="hooray" draggable="false">$/],
      ['a =hooray= b', /^a <img class="custom-emoji size-m" [^>]*title="=hooray="[^>]*> b$/],
    ];
    const out = await page.evaluate((list) => list.map((x) => window.bramlyneFeatures.messaging.renderMessageContent(x)), CASES.map(([x]) => x));
    CASES.forEach(([text, want], i) => {
      if (want instanceof RegExp) assert.match(out[i], want, text);
      else assert.equal(out[i], want, text);
    });
  });

  test('every emoji seam is provided by the feature', async () => {
    const { page } = await lobbyWithCatalogue(t);
    const missing = await page.evaluate(() => window.bramlyneCore.seams.seamOwners()
      .filter((s) => s.owner === 'emoji' && !s.provided).map((s) => s.name));
    assert.deepEqual(missing, []);
  });
});
