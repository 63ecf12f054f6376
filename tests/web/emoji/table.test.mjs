// The emoji rules in node: the generated keyword table and its short codes, the custom emoji
// lookup, categories and tabs, recents, search, the ":" completion's query and matches, the
// category order and the manager's count line; the shipped bundle holds the table only.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  buildTable, loadLibrary, TABLE_FILE, tableRows, tableSource,
} from '../../../web/js/native/emoji/tableGen.mjs';
import {
  chooseTab, completionMatches, completionQuery, createCatalogue, emojiCategoryLabel, emojiKeywords, emojiShortcode,
  emojiShortcodes, emojiText, findCustomEmoji, managerCountText, movedOrder, normalizeEmoji, parseRecents, pickerTabs,
  searchEmojis, withRecent,
} from '../../../web/js/native/emoji/emojiStore.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const dist = path.resolve(process.env.BRAMLYNE_DIST || path.join(root, 'dist'));
const rowOf = (emoji) => emojiKeywords.find(([e]) => e === emoji);

describe('keyword table', () => {
  test('281 rows in the row list\'s order, each name first, lower-case words only', () => {
    assert.equal(emojiKeywords.length, 281);
    assert.deepEqual(emojiKeywords.map(([e, words]) => [e, words.split(' ')[0]]), tableRows());
    for (const [e, words] of emojiKeywords) assert.match(words, /^[a-z]+( [a-z]+)*$/, e);
    assert.equal(new Set(emojiKeywords.map(([e]) => e)).size, 281, 'no emoji twice');
  });

  test('the three joiner sequences are whole', () => {
    for (const seq of ['\u{1F636}\u200D\u{1F32B}\uFE0F', '\u{1F635}\u200D\u{1F4AB}', '\u{1F62E}\u200D\u{1F4A8}']) {
      assert.ok(rowOf(seq), [...seq].map((c) => c.codePointAt(0).toString(16)).join(' '));
    }
    assert.equal(rowOf('\u{1F636}\u{1F32B}\uFE0F'), undefined);
  });

  const TELLING = [
    ['\u{1F602}', 'joy tears laughing lol'], ['\u{1F609}', 'wink'], ['\u{1F61C}', 'wink tongue crazy'],
    ['\u{1F636}\u200D\u{1F32B}\uFE0F', 'face in clouds'], ['\u{1F44D}', 'thumbs up like good yes'],
    ['\u{1F44E}', 'thumbs down dislike bad no'], ['\u2764\uFE0F', 'red heart love'], ['\u{1F525}', 'fire hot lit'],
    ['\u{1F4AF}', 'hundred perfect'], ['#\uFE0F\u20E3', 'hash number sign'], ['\u{1F383}', 'jack o lantern pumpkin halloween'],
  ];
  test('the rows whose words are fixed hold exactly them', () => {
    for (const [emoji, words] of TELLING) assert.equal(rowOf(emoji)[1], words);
  });

  test('246 short names, the first row winning a name', () => {
    assert.equal(emojiShortcodes.size, 246);
    const CASES = [['smile', '\u{1F604}'], ['thumbs', '\u{1F44D}'], ['white', '\u{1F90D}'], ['devil', '\u{1F608}'],
      ['wink', '\u{1F609}'], ['cat', '\u{1F63A}'], ['heart', '\u{1F60D}'], ['red', '\u2764\uFE0F'], ['winky', null], ['', null]];
    for (const [name, emoji] of CASES) assert.equal(emojiShortcode(name), emoji, name);
  });

  test('the committed table is what the generator writes, and the bundle holds no other keyword data', () => {
    assert.equal(fs.readFileSync(TABLE_FILE, 'utf8'), tableSource(buildTable(loadLibrary())));
    const bundle = fs.readFileSync(path.join(dist, 'js', 'native.js'), 'utf8');
    assert.ok(bundle.includes('joy tears laughing lol'), 'the table is bundled');
    for (const foreign of ['grinning_face_with_big_eyes', 'flamingo', 'emojilib']) assert.ok(!bundle.includes(foreign), foreign);
  });
});

describe('custom emoji lookup', () => {
  const list = [normalizeEmoji({ name: 'Other', url: '/e/o.png' }), normalizeEmoji({ name: 'hooray', code: '=hooray=', url: '/e/h.png' }),
    normalizeEmoji({ name: 'party', code: ':pty:', url: 'https://x.test/p.gif', size: 'l' })];
  const CASES = [
    [':HOORAY:', 'hooray'], ['hooray', 'hooray'], ['HoOrAy', 'hooray'], ['=hooray=', 'hooray'], ['=hooray', null],
    [':pty:', 'party'], [':party:', 'party'], ['pty', null], [':', null], ['', null], [null, null],
  ];
  for (const [key, name] of CASES) {
    test(`${JSON.stringify(key)} finds ${name}`, () => {
      const found = findCustomEmoji(list, key);
      assert.equal(found ? found.name : null, name);
    });
  }
  test('an empty list finds nothing; unusable records are dropped; a missing size is m', () => {
    assert.equal(findCustomEmoji([], 'hooray'), null);
    const CASES2 = [[{ name: 'a', url: 'javascript:alert(1)' }, null], [{ name: 'a', url: '//evil.test/a.png' }, null],
      [{ name: '', url: '/a.png' }, null], [{ name: 'a' }, null], ['text', null],
      [{ name: 'a', url: '/a.png' }, { name: 'a', code: '', url: '/a.png', size: 'm', category: '' }],
      [{ name: 'a', url: 'HTTPS://x.test/a.png', size: 'bogus', code: 5 }, { name: 'a', code: '', url: 'HTTPS://x.test/a.png', size: 'm', category: '' }]];
    for (const [raw, out] of CASES2) assert.deepEqual(normalizeEmoji(raw), out, JSON.stringify(raw));
  });
});

describe('categories and tabs', () => {
  const catalogue = (emojis, categories = [], picks = []) => {
    const c = createCatalogue();
    c.setEmojis(emojis.map((e) => ({ url: `/e/${e.name}.png`, ...e })));
    c.setCategories(categories);
    c.setPicks(picks);
    return c;
  };
  test('labels: Others for none and "others", Yahoo for ym, else the key', () => {
    for (const [key, label] of [[undefined, 'Others'], [null, 'Others'], ['', 'Others'], ['others', 'Others'], ['ym', 'Yahoo'], ['cuties', 'cuties'], ['Yahoo', 'Yahoo']]) {
      assert.equal(emojiCategoryLabel(key), label, String(key));
    }
  });
  test('defaults stand in: ym under Yahoo, none and unknown under Others, empty categories show no tab', () => {
    const c = catalogue([{ name: 'a', category: 'ym' }, { name: 'b' }, { name: 'c', category: 'gone' }]);
    assert.deepEqual(pickerTabs(c).map((t) => [t.key, t.label, t.emojis.map((e) => e.name).join()]), [['Yahoo', 'Yahoo', 'a'], ['Others', 'Others', 'b,c']]);
  });
  test('server categories in their order, labelled by name else key; Favorites first in favourite order when one resolves', () => {
    const c = catalogue([{ name: 'a', category: 'k2' }, { name: 'b', category: 'k1' }, { name: 'c', category: 'k1' }],
      [{ key: 'k1', name: 'One', icon: '\u{1F600}' }, { key: 'k2', icon: '' }, { key: 'k3', name: 'Empty' }], ['c', 'missing', 'a']);
    const tabs = pickerTabs(c);
    assert.deepEqual(tabs.map((t) => [t.key, t.label, t.emojis.map((e) => e.name).join()]),
      [['__picks', 'Favorites', 'c,a'], ['k1', 'One', 'b,c'], ['k2', 'k2', 'a']]);
    c.setPicks(['missing']);
    assert.equal(pickerTabs(c)[0].key, 'k1', 'no Favorites tab while no favourite resolves');
  });
  test('not-an-array answers leave the lists; favourites become empty', () => {
    const c = catalogue([{ name: 'a' }], [{ key: 'k' }], ['a']);
    for (const bad of [null, {}, 'x']) {
      assert.equal(c.setEmojis(bad), false);
      assert.equal(c.setCategories(bad), false);
    }
    assert.equal(c.emojis.length, 1);
    assert.equal(c.serverCategories.length, 1);
    c.setPicks(null);
    assert.deepEqual(c.picks, []);
    assert.deepEqual(c.toggledPicks('x'), ['x']);
  });
  const TABS = [{ key: '__picks' }, { key: 'a' }, { key: 'cuties' }];
  const CHOICES = [
    ['remembered tab kept', TABS, 'a', 'dm', 'a'], ['gone: Favorites', TABS, 'z', 'room', '__picks'],
    ['room without Favorites: cuties', TABS.slice(1), null, 'room', 'cuties'], ['dm without Favorites: first', TABS.slice(1), null, 'dm', 'a'],
    ['room without cuties: first', [{ key: 'b' }], null, 'room', 'b'], ['no tabs', [], 'a', 'dm', null],
  ];
  for (const [name, tabs, remembered, layout, out] of CHOICES) test(`tab choice: ${name}`, () => assert.equal(chooseTab(tabs, remembered, layout), out));
});

describe('recents', () => {
  test('stored text: missing, unreadable or not an array reads empty; at most 10 texts', () => {
    const CASES = [[null, []], ['', []], ['{x', []], ['{"a":1}', []], ['"x"', []], ['[1,"a",null,""]', ['a']],
      [JSON.stringify([...'abcdefghijkl']), [...'abcdefghij']]];
    for (const [text, out] of CASES) assert.deepEqual(parseRecents(text), out, String(text));
  });
  test('a used emoji moves to the front once; an eleventh pushes the oldest out', () => {
    assert.deepEqual(withRecent(['a', 'b', 'c'], 'b'), ['b', 'a', 'c']);
    assert.deepEqual(withRecent([...'abcdefghij'], 'z'), ['z', ...'abcdefghi']);
    assert.deepEqual([emojiText('\u{1F600}'), emojiText({ name: 'n', code: '=n=' }), emojiText({ name: 'n', code: '' })], ['\u{1F600}', '=n=', ':n:']);
  });
});

describe('search and completion', () => {
  const customs = [normalizeEmoji({ name: 'firefly', code: '=ff=', url: '/f.png' }), normalizeEmoji({ name: 'x', code: '=fire=', url: '/x.png' })];
  test('search: standard by keyword in table order, then custom by name or code; blank finds nothing; 30 characters', () => {
    const found = searchEmojis('  FIRE ', customs);
    const standard = emojiKeywords.filter(([, w]) => w.includes('fire')).map(([e]) => ({ emoji: e }));
    assert.deepEqual(found, [...standard, { custom: customs[0] }, { custom: customs[1] }]);
    assert.deepEqual(searchEmojis('   ', customs), []);
    assert.deepEqual(searchEmojis(`fire${'z'.repeat(40)}`, customs), []);
  });
  const QUERIES = [
    ['hi :fi', { query: 'fi', length: 3 }], [':F', null], [': fi', null], ['a:b c', null], ['no colon', null], [null, null],
    [':ab:cd', { query: 'cd', length: 3 }], [':THUmbs', { query: 'thumbs', length: 7 }],
  ];
  for (const [text, out] of QUERIES) test(`completion query of ${JSON.stringify(text)}`, () => assert.deepEqual(completionQuery(text), out));

  test('matches: custom first without "=" names, standard while under 20, 10 kept', () => {
    const list = [normalizeEmoji({ name: '=fire', url: '/a.png' }), ...customs];
    const m = completionMatches('fi', list);
    assert.deepEqual(m.slice(0, 1).map((x) => [x.custom, x.value, x.name]), [[true, '=ff=', 'firefly']]);
    assert.ok(m.slice(1).every((x) => !x.custom));
    assert.equal(m[1].value, emojiKeywords.find(([, w]) => w.includes('fi'))[0]);
    const many = Array.from({ length: 25 }, (_, i) => normalizeEmoji({ name: `zz${i}`, url: '/z.png' }));
    const shown = completionMatches('zz', many);
    assert.deepEqual(shown.map((x) => x.name), many.slice(0, 10).map((e) => e.name));
    assert.equal(completionMatches('zz', [normalizeEmoji({ name: 'zz', url: '/z.png' })])[0].value, ':zz:');
  });
});

describe('category order and count line', () => {
  const cats = [{ key: 'a' }, { key: 'b' }, { key: 'c' }];
  test('a move sends every category\'s new index; moving off either end does nothing', () => {
    assert.deepEqual(movedOrder(cats, 1, -1), [{ key: 'b', sort_order: 0 }, { key: 'a', sort_order: 1 }, { key: 'c', sort_order: 2 }]);
    assert.equal(movedOrder(cats, 0, -1), null);
    assert.equal(movedOrder(cats, 2, 1), null);
  });
  test('count line', () => {
    const CASES = [[0, 3, ''], [1, 0, '1 emoji'], [2, 1, '2 emojis \u00B7 1 category'], [5, 4, '5 emojis \u00B7 4 categories']];
    for (const [n, k, text] of CASES) assert.equal(managerCountText(n, k), text);
  });
});
