// The emoji pickers (DM and room layouts) on a composer the test mounts: tabs and their
// fallbacks, insertion at the editor's saved caret and into a plain field, search, recents
// shared between windows, favourites through the server, and redraws on pushed changes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CATALOGUE, editorText, lobbyWithCatalogue, mountComposer, openPicker, pickerView, RECENT_KEY, roundTrip, useLobbyEnv, waitInPage,
} from './support.mjs';
import { emojiKeywords } from '../../../web/js/native/emoji/emojiTable.js';

const t = useLobbyEnv();

// Every test starts from the catalogue without server categories.
const lobby = (fields, opts) => {
  t.env.control.setEmojis(CATALOGUE);
  t.env.control.setEmojiCategories([]);
  return lobbyWithCatalogue(t, fields, opts);
};

const recentsStored = (page) => page.evaluate((k) => localStorage.getItem(k), RECENT_KEY);
const requests = (method, path, since) => t.env.control.log.since(since).filter((e) => e.kind === 'request' && e.method === method && e.path === path);

describe('tabs', () => {
  test('without server categories the defaults stand in: ym under Yahoo, none under Others; DM picks the first tab, room "cuties"', async () => {
    const { page } = await lobby();
    assert.equal(await openPicker(page, 'dm'), true);
    const dm = await pickerView(page);
    assert.deepEqual(dm.tabs.map((x) => [x.key, x.label]), [['Yahoo', 'Yahoo'], ['cuties', 'Cuties'], ['whities', 'Whities'], ['Others', 'Others']]);
    assert.equal(dm.tabs.find((x) => x.active).key, 'Yahoo');
    assert.deepEqual(dm.items, ['img:hooray']);
    assert.equal(dm.focused, true, 'the search field takes the focus');
    assert.equal(await page.evaluate(() => document.querySelector('#t-picker .emoji-item').classList.contains('emoji-btn-inline')), true);
    assert.equal(await page.getAttribute('#t-picker .emoji-search-input', 'placeholder'), 'Search emoji\u2026');
    // Icons: a code naming a loaded emoji shows its image, others their first character.
    assert.deepEqual(dm.tabs.map((x) => x.face), ['=', 'img:biggrin', 'img:jump', ':']);
    assert.equal(await openPicker(page, 'dm'), false, 'opening a shown picker hides it');

    await openPicker(page, 'room');
    const room = await pickerView(page);
    assert.equal(room.tabs.find((x) => x.active).key, 'cuties');
    assert.equal(await page.getAttribute('#t-picker .rep-search', 'placeholder'), 'Search emojis\u2026');
    assert.deepEqual(room.tabs.map((x) => x.face).slice(2), ['img:jump', ':'], 'icons of the room picker');
    assert.deepEqual(room.items, ['img:biggrin', 'img:wave2']);
    const inline = await page.evaluate(() => [...document.querySelectorAll('#t-picker .emoji-item')].some((el) => el.classList.contains('emoji-btn-inline')));
    assert.equal(inline, false, 'only DM items are also inline buttons');
    await openPicker(page, 'room');
  });

  test('a chosen tab is kept for the page per layout; a click clears the search and fills the grid', async () => {
    const { page } = await lobby();
    await openPicker(page, 'dm');
    await page.fill('#t-picker .emoji-search-input', 'cat');
    await page.click('#t-picker .emoji-tab[data-tab="Others"]');
    let v = await pickerView(page);
    assert.deepEqual(v.items, ['img:plain']);
    assert.equal(await page.inputValue('#t-picker .emoji-search-input'), '');
    await openPicker(page, 'dm');
    await openPicker(page, 'dm');
    v = await pickerView(page);
    assert.equal(v.tabs.find((x) => x.active).key, 'Others');
    await openPicker(page, 'dm');
    await openPicker(page, 'room');
    assert.equal((await pickerView(page)).tabs.find((x) => x.active).key, 'cuties', 'the room picker keeps its own');
    await openPicker(page, 'room');
  });

  test('a category whose emojis are all gone shows no tab; Favorites goes with its last emoji', async () => {
    const { page, who } = await lobby();
    t.env.control.setEmojiPicks(who.user.id, ['jump']);
    t.env.control.setEmojis(CATALOGUE.filter((e) => e.name !== 'hooray'));
    await page.evaluate(() => window.bramlyneCore.seams.callAsync('fetchCustomEmojis'));
    await openPicker(page, 'dm');
    let v = await pickerView(page);
    assert.deepEqual(v.tabs.map((x) => x.key), ['__picks', 'cuties', 'whities', 'Others']);
    assert.equal(v.tabs[0].active, true, 'the DM picker falls back to Favorites');
    assert.equal(v.tabs[0].face, '\u2605');
    assert.deepEqual(v.items, ['img:jump']);
    await openPicker(page, 'dm');
    t.env.control.removeEmoji('jump');
    await waitInPage(page, () => !window.bramlyneCore.seams.call('findCustomEmoji', 'jump'));
    await openPicker(page, 'dm');
    v = await pickerView(page);
    assert.deepEqual(v.tabs.map((x) => x.key), ['cuties', 'Others']);
    await openPicker(page, 'dm');
    t.env.control.setEmojis(CATALOGUE);
    t.env.control.setEmojiPicks(who.user.id, []);
  });
});

describe('insertion', () => {
  const CASES = [
    ['custom emoji with a code', 'cuties', '[data-name="biggrin"]', ':biggrin:'],
    ['custom emoji without a code', 'whities', '[data-name="jump"]', ':jump:'],
    ['custom emoji with an "=" code', 'Yahoo', '[data-name="hooray"]', '=hooray='],
  ];
  for (const [name, tab, item, text] of CASES) {
    test(`${name} lands at the editor's saved caret and raises an input event`, async () => {
      const { page } = await lobby();
      await page.evaluate(() => window.__editor.clearKeepingStyle());
      await page.click('#t-input');
      await page.keyboard.type('ab');
      await page.keyboard.press('ArrowLeft');
      const before = await page.evaluate(() => window.__inputs.editor);
      await openPicker(page, 'dm');
      await page.click(`#t-picker .emoji-tab[data-tab="${tab}"]`);
      await page.click(`#t-picker .emoji-item${item}`);
      assert.equal(await editorText(page), `a${text}b`);
      assert.ok(await page.evaluate((n) => window.__inputs.editor > n, before));
      // The caret stays behind the insertion for the next pick.
      await page.click('#t-picker .emoji-tab[data-tab="cuties"]');
      await page.click('#t-picker .emoji-item[data-name="wave2"]');
      assert.equal(await editorText(page), `a${text}=w=b`);
      await openPicker(page, 'dm');
    });
  }

  test('a standard emoji found by search replaces a plain field\'s selection, caret behind it', async () => {
    const { page } = await lobby();
    await page.fill('#t-field', 'hello world');
    await page.evaluate(() => document.getElementById('t-field').setSelectionRange(6, 11));
    await openPicker(page, 'room', '#t-field');
    await page.fill('#t-picker .rep-search', 'fire');
    await page.click('#t-picker .emoji-item[data-emoji="\u{1F525}"]');
    const field = await page.evaluate(() => {
      const f = document.getElementById('t-field');
      return { value: f.value, caret: f.selectionStart, inputs: window.__inputs.field };
    });
    assert.deepEqual({ value: field.value, caret: field.caret }, { value: 'hello \u{1F525}', caret: 8 });
    assert.ok(field.inputs > 0);
    await openPicker(page, 'room', '#t-field');
  });
});

describe('search', () => {
  test('standard emojis by keyword in table order, then custom ones by name or code; "No results"; 30 characters', async () => {
    const { page } = await lobby();
    await openPicker(page, 'dm');
    await page.fill('#t-picker .emoji-search-input', 'WAV');
    let v = await pickerView(page);
    const standard = emojiKeywords.filter(([, words]) => words.includes('wav')).map(([e]) => e);
    assert.ok(standard.includes('\u{1F44B}') && standard.includes('\u{1F30A}'));
    assert.deepEqual(v.items, [...standard, 'img:wave2']);
    await page.fill('#t-picker .emoji-search-input', '=hoo');
    v = await pickerView(page);
    assert.deepEqual(v.items, ['img:hooray']);
    await page.fill('#t-picker .emoji-search-input', 'zzqx');
    v = await pickerView(page);
    assert.deepEqual([v.items, v.empty], [[], 'No results']);
    assert.equal(await page.getAttribute('#t-picker .emoji-search-input', 'maxlength'), '30');
    await openPicker(page, 'dm');
  });
});

describe('recents', () => {
  test('a used emoji moves to the front without a second entry; an eleventh pushes the oldest out', async () => {
    const { page } = await lobby({}, { local: { [RECENT_KEY]: JSON.stringify(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', '\u{1F525}']) } });
    await openPicker(page, 'dm');
    await page.fill('#t-picker .emoji-search-input', 'fire');
    await page.click('#t-picker .emoji-item[data-emoji="\u{1F525}"]');
    assert.deepEqual(JSON.parse(await recentsStored(page)), ['\u{1F525}', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i']);
    await page.click('#t-picker .emoji-tab[data-tab="Yahoo"]');
    await page.click('#t-picker .emoji-item[data-name="hooray"]');
    assert.deepEqual(JSON.parse(await recentsStored(page)), ['=hooray=', '\u{1F525}', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']);
    await openPicker(page, 'dm');
    await openPicker(page, 'room');
    const room = await pickerView(page);
    assert.deepEqual([room.recentLabel, room.recents], ['Recent', ['=hooray=', '\u{1F525}', 'a', 'b', 'c']]);
    await page.click('#t-picker .rep-recent-clear');
    assert.equal(await recentsStored(page), null);
    assert.equal(await page.$('#t-picker .rep-recent-row'), null);
    await openPicker(page, 'room');
  });

  test('the DM picker lists every recent; its clear button empties label and list and goes; unreadable storage reads as empty', async () => {
    const { page } = await lobby({}, { local: { [RECENT_KEY]: JSON.stringify(['\u{1F600}', ':jump:']) } });
    await openPicker(page, 'dm');
    let v = await pickerView(page);
    assert.deepEqual([v.recentLabel, v.recents, v.clear], ['Recently Used', ['\u{1F600}', ':jump:'], true]);
    await page.click('#t-picker .emoji-recent-clear');
    v = await pickerView(page);
    assert.deepEqual([v.recentLabel, v.recents, v.clear], ['', [], false]);
    assert.equal(await recentsStored(page), null);
    await openPicker(page, 'dm');
    for (const bad of ['{not json', '{"a":1}', '"text"']) {
      await page.evaluate(([k, x]) => localStorage.setItem(k, x), [RECENT_KEY, bad]);
      await openPicker(page, 'room');
      v = await pickerView(page);
      assert.deepEqual([v.recents, v.recentLabel], [[], null], bad);
      await openPicker(page, 'room');
    }
  });

  test('a choice in one window shows in another window\'s next picker and after a reload', async () => {
    const { page, host, who } = await lobby();
    const other = await host.open('profile-second', { session: { morva_token: who.token, morva_user: JSON.stringify(who.user) }, state: { visible: true } });
    await waitInPage(other.page, () => window.bramlyneCore.seams.call('customEmojis').length > 0);
    await mountComposer(other.page);
    await openPicker(page, 'dm');
    await page.fill('#t-picker .emoji-search-input', 'rocket');
    await page.click('#t-picker .emoji-item[data-emoji="\u{1F680}"]');
    await openPicker(page, 'dm');
    // Windows share local storage, which reaches another window's page a moment later.
    await waitInPage(other.page, (k) => (localStorage.getItem(k) || '').includes('\u{1F680}'), RECENT_KEY);
    await openPicker(other.page, 'dm');
    assert.deepEqual((await pickerView(other.page)).recents, ['\u{1F680}']);
    await page.reload();
    await waitInPage(page, () => window.bramlyneCore.seams.call('customEmojis').length > 0);
    await mountComposer(page);
    await openPicker(page, 'room');
    assert.deepEqual((await pickerView(page)).recents, ['\u{1F680}']);
  });
});

describe('favourites', () => {
  test('the star toggles without inserting, PUTs the whole list, and both pushes redraw an open picker', async () => {
    const { page, who, host } = await lobby();
    await openPicker(page, 'dm');
    await page.click('#t-picker .emoji-tab[data-tab="cuties"]');
    const since = t.env.control.log.lastSeq();
    await page.click('#t-picker .emoji-item[data-name="wave2"] .emoji-fav-star');
    await page.click('#t-picker .emoji-item[data-name="biggrin"] .emoji-fav-star');
    assert.equal(await editorText(page), '', 'a star inserts nothing');
    await t.env.control.log.waitFor((e) => e.seq > since && e.kind === 'request' && e.method === 'PUT' && e.path === '/api/emoji-picks' && e.body.names.length === 2);
    assert.deepEqual(requests('PUT', '/api/emoji-picks', since).map((e) => e.body.names), [['wave2'], ['wave2', 'biggrin']]);
    let v = await pickerView(page);
    assert.deepEqual(v.tabs.map((x) => x.key)[0], '__picks');
    assert.deepEqual(v.stars, ['\u2605', '\u2605']);
    assert.deepEqual(t.env.control.emojiPicksOf(who.user.id), ['wave2', 'biggrin']);

    // Another window of the same user changes the list: the server's push redraws this picker.
    const other = await host.open('profile-second', { session: { morva_token: who.token, morva_user: JSON.stringify(who.user) }, state: { visible: true } });
    await waitInPage(other.page, () => window.bramlyneCore.seams.call('customEmojis').length > 0);
    await mountComposer(other.page);
    await openPicker(other.page, 'dm');
    await other.page.click('#t-picker .emoji-tab[data-tab="__picks"]');
    await other.page.click('#t-picker .emoji-item[data-name="wave2"] .emoji-fav-star');
    await waitInPage(page, () => document.querySelectorAll('#t-picker .emoji-fav-star.is-fav').length === 1);

    // A category change pushed by the server redraws too.
    t.env.control.setEmojiCategories([{ key: 'cuties', name: 'Cute ones', icon: '\u{1F431}' }], { push: true });
    await waitInPage(page, () => [...document.querySelectorAll('#t-picker .emoji-tab')].map((b) => b.title).join() === 'Favorites,Cute ones');
    v = await pickerView(page);
    assert.deepEqual(v.tabs.map((x) => x.face), ['\u2605', '\u{1F431}']);
    t.env.control.setEmojiCategories([], { push: true });
    await waitInPage(page, () => document.querySelectorAll('#t-picker .emoji-tab').length === 5);
    await openPicker(page, 'dm');
  });

  test('without a session token a star sends nothing and changes nothing', async () => {
    const { page } = await lobby();
    await page.evaluate(() => sessionStorage.removeItem('morva_token'));
    await openPicker(page, 'dm');
    const since = t.env.control.log.lastSeq();
    await page.click('#t-picker .emoji-item[data-name="hooray"] .emoji-fav-star');
    await roundTrip(page);
    assert.deepEqual(requests('PUT', '/api/emoji-picks', since), []);
    assert.deepEqual((await pickerView(page)).stars, ['\u2606']);
  });
});
