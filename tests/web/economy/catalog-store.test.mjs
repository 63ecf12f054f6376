// The catalogue's rules without a browser: reading answers, look-ups, crown order, tier rules,
// highlight colours and the badge, crown and icon markup (hostile values included).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  badgeHtml, catalogItem, clampBadgeScale, crownBadgeHtml, crownTierName, crownTierRank, emptyCatalog, highlightColor,
  highlightProperties, highlightTierOf, highlightUserId, idBadgeHtml, opaqueHex, readCatalog, roomNameLimitFor,
  roomTierCanRename, roomTierHasGames, tierHasFeature,
} from '../../../web/js/native/economy/catalogStore.js';
import { serverUrl } from '../../../web/js/native/core/index.js';

const cat = readCatalog({
  user: [{ id: 'plus', featureYtmusic: true, featureKaraoke: false, featureImage: 'yes' }, { name: 'no id' }, 'junk', null],
  room: [{ id: 'cozy', roomNameCharLimit: 30 }, { id: 'zero', roomNameCharLimit: 0, canRename: true, featureGame: 1 }, { id: 'grand', canRename: true, featureGame: true, roomNameCharLimit: '80' }],
  crown: [
    { id: 'bronze', name: 'Bronze', badge: '🥉' }, { id: 'silver', name: '', color: '#abc' },
    { id: 'tin', active: false, name: 'Tin' }, { id: 'gold', badge: '/img/gold.png', color: '#FFAA0080' },
  ],
  badge: { not: 'a list' },
  id: [{ id: 7777, badge: '💎' }, { id: '' }],
  highlight: [
    { id: 'off', active: false, color: '#111111' }, { id: 'sun', color: '#f5b301' }, { id: 'bad id!', color: '#123456' },
    { id: 'nocolour' }, { id: 'odd', color: '#12345' }, { id: 'short', color: '#0af' },
  ],
  icon: [{ id: 'kapitan', badge: 'https://cdn.test/k.png', badgeScale: 2 }, { id: 'raise_hand', badge: '🙋' }, { id: 'camera_dark', badge: '/c.png', badgeScale: 'big' }],
});

describe('reading the answer', () => {
  test('lists that are not lists read as empty; entries without an id or not objects are skipped', () => {
    assert.deepEqual(cat.badge, []);
    assert.deepEqual(cat.user.map((e) => e.id), ['plus']);
    assert.deepEqual(cat.id.map((e) => e.id), ['7777'], 'a numeric id as text, an empty id skipped');
    assert.equal(readCatalog(null), null, 'no object: the caller keeps its catalogue');
    assert.equal(readCatalog([1, 2]), null);
    assert.deepEqual(readCatalog({}), emptyCatalog());
  });
});

describe('look-ups', () => {
  test('catalogItem: exact ids, room_crown reads the crowns, empty or unknown gives null', () => {
    const cases = [
      [['room_crown', 'gold'], 'gold'], [['crown', 'gold'], 'gold'], [['crown', 'Gold'], null], [['user', ''], null],
      [['user', 'plus'], 'plus'], [['id', 7777], '7777'], [['nosuch', 'plus'], null], [['constructor', 'x'], null],
      [['user', null], null], [['user', { id: 'plus' }], null],
    ];
    for (const [[c, id], want] of cases) assert.equal(catalogItem(cat, c, id)?.id ?? null, want, `${c} ${id}`);
  });
  test('crown order: the highest active crown 1, an inactive or unknown crown and none after all', () => {
    const cases = [['gold', 1], ['silver', 2], ['bronze', 3], ['tin', 4], ['nosuch', 4], [null, 4], ['', 4], [undefined, 4]];
    for (const [tier, want] of cases) assert.equal(crownTierRank(cat, tier), want, String(tier));
    const plain = readCatalog({ crown: [{ id: 'bronze' }, { id: 'silver' }, { id: 'gold' }] });
    assert.deepEqual(['gold', 'silver', 'bronze', 'x', null].map((t) => crownTierRank(plain, t)), [1, 2, 3, 4, 4]);
    assert.equal(crownTierRank(emptyCatalog(), 'gold'), 1, 'no catalogue: every key ties');
  });
  test('crown names: the entry name, else the id capitalised, else null', () => {
    assert.deepEqual(['bronze', 'silver', 'nosuch', '', null].map((t) => crownTierName(cat, t)), ['Bronze', 'Silver', 'Nosuch', null, null]);
  });
  test('tier rules and their defaults', () => {
    const features = [['plus', 'ytmusic', true], ['plus', 'karaoke', false], ['plus', 'image', false], ['plus', 'screen', false],
      ['plus', 'constructor', false], ['plus', 'featureYtmusic', false], ['nosuch', 'ytmusic', false], [null, 'ytmusic', false]];
    for (const [tier, f, want] of features) assert.equal(tierHasFeature(cat, tier, f), want, `${tier} ${f}`);
    assert.deepEqual(['grand', 'zero', 'cozy', 'nosuch'].map((t) => roomTierHasGames(cat, t)), [true, false, false, false]);
    assert.deepEqual(['grand', 'zero', 'cozy', 'nosuch'].map((t) => roomTierCanRename(cat, t)), [true, true, false, false]);
    assert.deepEqual(['cozy', 'grand', 'zero', 'nosuch', null, undefined].map((t) => roomNameLimitFor(cat, t)), [30, 80, 50, 50, 50, 50]);
  });
});

describe('highlights', () => {
  test('colours: shorthand expanded, alpha dropped, anything else null', () => {
    const cases = [['#0af', '#00aaff'], ['#0af8', '#00aaff'], ['#F5B301', '#F5B301'], ['#12345678', '#123456'], ['#12345', null],
      ['red', null], ['#12345g', null], [null, null], ['#f5b301;background:url(x)', null]];
    for (const [v, want] of cases) assert.equal(opaqueHex(v), want, String(v));
  });
  test('root properties only for usable ids and colours; the default is the first active tier', () => {
    assert.deepEqual(highlightProperties(cat), [
      ['--hl--off', '#111111'], ['--hl--sun', '#f5b301'], ['--hl--short', '#00aaff'], ['--premium-highlight', '#f5b301'],
    ]);
    assert.deepEqual(highlightProperties(emptyCatalog()), [['--premium-highlight', '#F5B301']]);
    assert.equal(highlightColor(readCatalog({ highlight: [{ id: 'a', active: false, color: '#222222' }] })), '#222222', 'no active tier: the first');
    assert.deepEqual(['sun', 'nocolour', 'nosuch', 'odd'].map((t) => highlightColor(cat, t)), ['#f5b301', '#F5B301', '#F5B301', '#F5B301']);
  });
  test('the event: ids as positive whole numbers, tiers as usable ids', () => {
    assert.deepEqual([5, '12', 0, -3, 'abc', 1.5, null, '', {}].map(highlightUserId), [5, 12, null, null, null, null, null, null, null]);
    assert.deepEqual(['sun', null, undefined, '', 'a b', 'x'.repeat(41), 7, '--x'].map(highlightTierOf), ['sun', null, null, null, null, null, null, '--x']);
  });
});

describe('markup', () => {
  const imgOf = (html) => /<img[^>]* src="([^"]*)"[^>]* style="height:([^"]*?)em;/.exec(html);
  test('badgeHtml: emoji as text, paths and web addresses as images at a clamped scale, hostile text escaped', () => {
    assert.equal(badgeHtml('⭐', 9), '⭐');
    assert.equal(badgeHtml('', 1), '');
    assert.equal(badgeHtml(null, 1), '');
    assert.equal(badgeHtml('<img src=x onerror=alert(1)>', 1), '&lt;img src=x onerror=alert(1)&gt;');
    assert.equal(badgeHtml('HTTP://x.test/a.png', 1), 'HTTP://x.test/a.png', 'only lower-case schemes are addresses');
    assert.equal(badgeHtml('javascript:alert(1)', 1), 'javascript:alert(1)', 'not an address: its text');
    const cases = [['/b.png', 9, `${serverUrl}/b.png`, '3'], ['/b.png', 'x', `${serverUrl}/b.png`, '1'], ['/b.png', 0.1, `${serverUrl}/b.png`, '0.5'],
      ['https://cdn.test/b.png', 1.5, 'https://cdn.test/b.png', '1.5'], ['/b.png', -2, `${serverUrl}/b.png`, '1'], ['/b.png', NaN, `${serverUrl}/b.png`, '1']];
    for (const [badge, scale, src, h] of cases) assert.deepEqual(imgOf(badgeHtml(badge, scale))?.slice(1), [src, h], `${badge} ${scale}`);
    assert.match(badgeHtml('/a"b.png', 1), /src="[^"]*\/a&quot;b\.png"/);
    assert.deepEqual([2, 9, 0.2, Infinity, '2', undefined].map(clampBadgeScale), [2, 3, 0.5, 1, 1, 1]);
  });
  test('idBadgeHtml: an image at its own scale, text escaped, else the fallback', () => {
    assert.deepEqual(imgOf(idBadgeHtml(cat, 'kapitan', '👑'))?.slice(1), ['https://cdn.test/k.png', '2']);
    assert.deepEqual(imgOf(idBadgeHtml(cat, 'camera_dark', '📷'))?.slice(1), [`${serverUrl}/c.png`, '1']);
    assert.equal(idBadgeHtml(cat, 'raise_hand', '✋'), '🙋');
    assert.equal(idBadgeHtml(cat, 'tanod', '<b>T</b>'), '<b>T</b>');
    assert.equal(idBadgeHtml(emptyCatalog(), 'kapitan', '👑'), '👑');
  });
  test('crownBadgeHtml: the image or emoji with the class, the glow from a valid colour only', () => {
    assert.equal(crownBadgeHtml(cat, 'bronze', '#cd7f32', 'member-crown-img'),
      '<span class="member-crown-img crown-badge-emoji" style="--cglow:#cd7f32">🥉</span>');
    assert.equal(crownBadgeHtml(cat, 'gold', null),
      `<img class="crown-badge-img" src="${serverUrl}/img/gold.png" alt="" style="--cglow:#FFAA00">`);
    assert.equal(crownBadgeHtml(cat, 'silver', 'red;x:url(y)'), '<span class="crown-badge-img crown-badge-emoji" style="--cglow:#aabbcc">👑</span>');
    assert.equal(crownBadgeHtml(cat, 'nosuch', null, '"><x'), '<span class="&quot;&gt;&lt;x crown-badge-emoji" style="--cglow:#FFD700">👑</span>');
  });
});
