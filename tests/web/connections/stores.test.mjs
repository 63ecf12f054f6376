// The rules of My Connections and of the greeter without a page: relative times, counts, the
// lists each tab shows, labels, list payloads, greeter configurations, colours and payloads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  countText, entriesOf, favoriteRooms, firstLetter, historyChannels, mayOpenFavorite, openReportCount, reportCategoryLabel,
  reportStatusLabel, statusClass, storedTab, timeAgoShort, userIdOf,
} from '../../../web/js/native/connections/connectionsStore.js';
import {
  cardSegments, countText as greeterCount, createRunCollector, cssColorToHex, emojiPieces, greeterPayload, isBoldWeight,
  overLimit, parseGreeterConfig, previewRuns, segmentColor, segmentStyle,
} from '../../../web/js/native/roompanels/greeterStore.js';

test('relative times: seconds, minutes, hours, days, then the short date; bad times are empty', () => {
  const now = Date.UTC(2026, 2, 20, 12, 0, 0);
  const ago = (s) => new Date(now - s * 1000).toISOString();
  const cases = [
    [ago(0), 'just now'], [ago(30), 'just now'], [ago(59), 'just now'], [ago(60), '1m ago'], [ago(61), '1m ago'],
    [ago(3599), '59m ago'], [ago(7200), '2h ago'], [ago(86399), '23h ago'], [ago(86400), '1d ago'],
    [ago(6 * 86400), '6d ago'], [ago(604799), '6d ago'],
    // A time in the future counts as now.
    [ago(-500), 'just now'], [now - 61000, '1m ago'],
    ['', ''], [null, ''], [undefined, ''], ['not a time', ''],
  ];
  for (const [time, want] of cases) assert.equal(timeAgoShort(time, now), want, String(time));
  const nine = new Date(now - 9 * 86400 * 1000);
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  assert.equal(timeAgoShort(nine.toISOString(), now), `${months[nine.getMonth()]} ${nine.getDate()}`);
});

test('counts, tabs, labels and ids', () => {
  assert.deepEqual([0, 1, 99, 100, 150].map(countText), ['0', '1', '99', '99+', '99+']);
  assert.deepEqual([undefined, null, '', 'blocked', 'nonsense'].map(storedTab), ['history', 'history', 'history', 'blocked', 'nonsense']);
  assert.deepEqual(['open', 'reviewed', 'resolved', 'escalated', 'constructor'].map(reportStatusLabel), ['Open', 'Reviewed', 'Resolved', 'escalated', 'constructor']);
  assert.deepEqual(['harassment', 'spam', 'inappropriate', 'impersonation', 'other', 'weird', '__proto__'].map(reportCategoryLabel),
    ['Harassment', 'Spam', 'Inappropriate content', 'Impersonation', 'Other', 'weird', '__proto__']);
  assert.equal(statusClass('open" onclick="x'), 'openonclickx');
  assert.deepEqual(['7', 7, '7.5', 'x', null, '', true].map(userIdOf), [7, 7, null, null, null, null, null]);
  assert.deepEqual(['ann', ' émile', '', null, '😀x'].map(firstLetter), ['A', 'É', '?', '?', '😀']);
  assert.equal(openReportCount([{ status: 'open' }, { status: 'resolved' }, { status: 'open' }]), 2);
});

test('list payloads that are not arrays read as empty', () => {
  for (const payload of [null, undefined, 'x', 5, {}, { blocked: 'x' }, { blocked: { 0: 1 } }]) {
    assert.deepEqual(entriesOf(payload, 'blocked'), [], JSON.stringify(payload));
  }
  assert.deepEqual(entriesOf({ blocked: [{ user_id: 1 }, null, 'x', 3] }, 'blocked'), [{ user_id: 1 }]);
});

test('history: DMs with a partner, newest message first; favourites: rooms only; private rooms open for members', () => {
  const list = [
    { code: 'a', is_dm: true, dm_target: { id: 1 }, latestMessageId: 5 },
    { code: 'b', is_dm: true, dm_target: { id: 2 }, latestMessageId: 50 },
    { code: 'c', is_dm: true, latestMessageId: 99 },
    { code: 'd', is_dm: true, dm_target: { id: 3 } },
    { code: 'e', is_dm: false, isFavorite: true },
    { code: 'f', is_dm: true, dm_target: { id: 4 }, latestMessageId: 7, isFavorite: true },
    null,
  ];
  assert.deepEqual(historyChannels(list).map((c) => c.code), ['b', 'f', 'a', 'd']);
  assert.deepEqual(historyChannels(list, new Set(['b'])).map((c) => c.code), ['f', 'a', 'd']);
  assert.deepEqual(historyChannels('x'), []);
  assert.deepEqual(favoriteRooms(list).map((c) => c.code), ['e']);
  const cases = [
    [{}, true], [{ is_private: 1 }, false], [{ is_private: 1, is_member: true }, true],
    [{ code_visibility: 'invite_only' }, false], [{ code_visibility: 'private', is_member: 1 }, true], [{ code_visibility: 'public' }, true],
  ];
  for (const [c, want] of cases) assert.equal(mayOpenFavorite(c), want, JSON.stringify(c));
});

test('greeter configuration: broken text opens empty, segments normalised', () => {
  const empty = { segments: [], image: null };
  for (const raw of [null, undefined, '', '{', '[]', '"x"', 5, '{"segments":"x"}']) assert.deepEqual(parseGreeterConfig(raw), empty, String(raw));
  assert.deepEqual(parseGreeterConfig(JSON.stringify({ segments: [{ text: 'Hi', color: '#ABCDEF', bold: 1 }, { color: 'red' }], image_url: '/uploads/a.png' })), {
    segments: [
      { text: 'Hi', color: '#ABCDEF', bold: true, italic: false, underline: false },
      { text: '', color: null, bold: false, italic: false, underline: false },
    ],
    image: '/uploads/a.png',
  });
  assert.deepEqual(cardSegments([{ text: '' }, { text: 'a', color: '#abc' }, null]), [{ text: 'a', color: null, bold: false, italic: false, underline: false }]);
  assert.deepEqual(cardSegments('x'), []);
});

test('greeter colours and styles: six hex digits only', () => {
  const hex = [['#a1b2c3', '#a1b2c3'], ['#abc', null], ['#abcdef00', null], ['red', null], ['#a1b2c3;x', null], [null, null]];
  for (const [v, want] of hex) assert.equal(segmentColor(v), want, String(v));
  const css = [
    ['rgb(255, 0, 16)', '#ff0010'], ['rgba(1,2,3,0.5)', '#010203'], ['#AABBCC', '#aabbcc'], ['#abc', null],
    ['inherit', null], ['red', null], ['rgb(300,0,0)', null], ['', null],
  ];
  for (const [v, want] of css) assert.equal(cssColorToHex(v), want, v);
  const weights = [['bold', true], ['bolder', true], ['600', true], ['700', true], ['500', false], ['normal', false], ['', false]];
  for (const [v, want] of weights) assert.equal(isBoldWeight(v), want, v);
  assert.equal(segmentStyle({ color: '#112233', bold: true, italic: true, underline: true }), 'color:#112233;font-weight:700;font-style:italic;text-decoration:underline');
  assert.equal(segmentStyle({ color: 'red;x:y' }), '');
});

test('read-back runs join equal styles; the count and the saved payload', () => {
  const runs = createRunCollector();
  runs.text('one ', {});
  runs.text('two', { bold: true });
  runs.text(' three', { bold: true });
  runs.text('', { italic: true });
  runs.text('\n', {});
  assert.deepEqual(runs.segments().map((s) => [s.text, s.bold]), [['one ', false], ['two three', true], ['\n', false]]);
  const long = [{ text: 'x'.repeat(300) }, { text: 'y'.repeat(220) }];
  assert.equal(greeterCount(long), '520/500');
  assert.equal(overLimit(long), true);
  assert.equal(overLimit([{ text: 'x'.repeat(500) }]), false);
  assert.deepEqual(greeterPayload(4, 1, [{ text: '   ' }, { text: 'Hi', color: '#123456', bold: true }, { text: '\n' }], ''), {
    channelId: 4,
    greeter_enabled: true,
    greeter_config: { segments: [{ text: 'Hi', color: '#123456', bold: true, italic: false, underline: false }], image_url: null },
  });
});

test('preview runs and emoji pieces', () => {
  const runs = previewRuns([{ text: 'Hi {{username}}!', color: '#111111', bold: true }], 'Ann', '#ff0000');
  assert.deepEqual(runs.map((r) => [r.text, r.color, r.bold]), [['Hi ', '#111111', true], ['Ann', '#ff0000', true], ['!', '#111111', true]]);
  const emojis = [{ name: 'party', code: ':party:', url: '/e/p.png' }, { name: 'lol', code: '=))', url: '/e/l.png' }, { name: 'lo', code: '=)', url: '/e/x.png' }];
  const find = (code) => emojis.find((e) => e.code === code) || null;
  const pieces = emojiPieces('a :party: b =)) c =) :nope:', find, () => emojis);
  assert.deepEqual(pieces.map((p) => ('emoji' in p ? `[${p.emoji.name}]` : p.text)).join(''), 'a [party] b [lol] c [lo] :nope:');
});
