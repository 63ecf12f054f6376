// Catalogue changes the server announces while messages are on screen, and the loads that
// fail or answer something that is not a list.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { lobbyWithCatalogue, roundTrip, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();
const CATALOGUE = [{ name: 'hooray', code: '=hooray=', size: 'l' }, { name: 'wave2', code: '=w=', category: 'cuties' }];

async function lobby() {
  t.env.control.clearFaults();
  t.env.control.clearScriptedReplies();
  t.env.control.setEmojis(CATALOGUE);
  t.env.control.setEmojiCategories([]);
  return lobbyWithCatalogue(t);
}

// Message bodies drawn by the renderer into a list in the page.
const showBodies = (page, texts) => page.evaluate((list) => {
  const box = document.createElement('div');
  box.id = 't-messages';
  box.setAttribute('data-message-list', '');
  box.innerHTML = list.map((x, i) => `<div data-msg-id="${i + 1}"><div class="message-content">${window.bramlyneFeatures.messaging.renderMessageContent(x)}</div></div>`).join('');
  document.body.appendChild(box);
}, texts);

const images = (page) => page.evaluate(() => [...document.querySelectorAll('#t-messages img.custom-emoji')].map((img) => ({
  alt: img.alt, cls: img.className, title: img.title, inside: img.parentElement.closest('code, a, .spoiler') ? img.parentElement.closest('code, a, .spoiler').tagName : '',
})));
const names = (page) => page.evaluate(() => window.bramlyneCore.seams.call('customEmojis').map((e) => e.name));

describe('emoji-updated', () => {
  test('a new emoji becomes an image in plain text, not inside inline code, a link or a spoiler; an open picker redraws', async () => {
    const { page } = await lobby();
    await showBodies(page, ['hi :fresh: and =fr=', 'see `:fresh:` [:fresh:](https://x.test/a) ||:fresh:||']);
    await page.evaluate(() => {
      const p = document.getElementById('t-picker');
      window.bramlyneCore.seams.call('toggleEmojiPicker', p, { layout: 'dm', target: document.getElementById('t-input') });
    });
    t.env.control.addEmoji({ name: 'fresh', code: '=fr=', size: 'xs', category: 'cuties' });
    await waitInPage(page, () => document.querySelectorAll('#t-messages img.custom-emoji').length > 0);
    assert.deepEqual(await images(page), [
      { alt: 'fresh', cls: 'custom-emoji size-xs', title: 'fresh', inside: '' },
      { alt: 'fresh', cls: 'custom-emoji size-xs', title: '=fr=', inside: '' },
    ]);
    const texts = await page.evaluate(() => [...document.querySelectorAll('#t-messages code, #t-messages a, #t-messages .spoiler')].map((el) => el.textContent));
    assert.deepEqual(texts, [':fresh:', ':fresh:', ':fresh:']);
    await waitInPage(page, () => !!document.querySelector('#t-picker .emoji-item[data-name="fresh"]'));
  });

  test('an existing emoji\'s size class and title change at once, before the list reloads', async () => {
    const { page } = await lobby();
    await showBodies(page, [':hooray: =hooray=']);
    t.env.control.failRoute({ path: '/api/emojis', mode: 'hang', times: 1 });
    t.env.control.changeEmoji('hooray', { size: 'xxl', code: '' });
    await waitInPage(page, () => [...document.querySelectorAll('#t-messages img')].every((i) => i.classList.contains('size-xxl')));
    assert.deepEqual((await images(page)).map((i) => [i.cls, i.title]), [['custom-emoji size-xxl', ':hooray:'], ['custom-emoji size-xxl', ':hooray:']]);
    t.env.control.changeEmoji('hooray', { code: '=yay=' });
    await waitInPage(page, () => document.querySelector('#t-messages img').title === '=yay=');
    assert.deepEqual((await images(page)).map((i) => i.cls), ['custom-emoji size-xxl', 'custom-emoji size-xxl'], 'no size given: the class stays');
    await waitInPage(page, () => window.bramlyneCore.seams.call('findCustomEmoji', '=yay=') !== null);
  });
});

describe('loads that fail or answer no list', () => {
  test('a failing request or a non-list answer keeps the old lists silently', async () => {
    const { page } = await lobby();
    const fetchNow = () => page.evaluate(() => window.bramlyneCore.seams.callAsync('fetchCustomEmojis'));
    t.env.control.failRoute({ path: '/api/emoji*', status: 500, times: 3 });
    await fetchNow();
    assert.deepEqual(await names(page), ['hooray', 'wave2']);
    for (const [path, body] of [['/api/emojis', { emojis: 'x' }], ['/api/emojis', { emojis: { a: 1 } }], ['/api/emojis', null]]) {
      t.env.control.scriptReply(path, { method: 'GET', body });
      await fetchNow();
      assert.deepEqual(await names(page), ['hooray', 'wave2'], JSON.stringify(body));
    }
    t.env.control.setEmojiCategories([{ key: 'cuties', name: 'Cute' }]);
    await fetchNow();
    t.env.control.scriptReply('/api/emoji-categories', { method: 'GET', body: { categories: {} } });
    await fetchNow();
    const tabs = await page.evaluate(() => {
      const p = document.getElementById('t-picker');
      window.bramlyneCore.seams.call('toggleEmojiPicker', p, { layout: 'room', target: null });
      return [...p.querySelectorAll('.emoji-tab')].map((b) => b.title);
    });
    assert.deepEqual(tabs, ['Cute'], 'the categories stayed');
    const notices = await page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries') || []);
    assert.equal(notices.filter((n) => /emoji|categor/i.test(JSON.stringify(n))).length, 0, 'no notice');
  });

  test('pushed favourites: a list replaces them, anything else empties them', async () => {
    const { page, who } = await lobby();
    t.env.control.emitToUser(who.user.id, 'emoji-picks-updated', { names: ['wave2', 5, 'hooray'] });
    await waitInPage(page, () => {
      const p = document.getElementById('t-picker');
      window.bramlyneCore.seams.call('toggleEmojiPicker', p, { layout: 'dm', target: null });
      const tab = p.querySelector('.emoji-tab');
      window.bramlyneCore.seams.call('hideEmojiPicker', p);
      return tab && tab.dataset.tab === '__picks';
    });
    t.env.control.emitToUser(who.user.id, 'emoji-picks-updated', { names: 'wave2' });
    await roundTrip(page);
    const first = await page.evaluate(() => {
      const p = document.getElementById('t-picker');
      window.bramlyneCore.seams.call('toggleEmojiPicker', p, { layout: 'dm', target: null });
      return p.querySelector('.emoji-tab').dataset.tab;
    });
    assert.equal(first, 'cuties');
  });
});
