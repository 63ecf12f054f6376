// Messaging's rules without a page: tag colours and the light test, chat font family lists
// and face rules, custom colours, text style records and the tagged text of runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkTagColor, isLightColor, normalizeHexColor } from '../../../web/js/native/messaging/colorStore.js';
import {
  fontFaceRules, fontFamilyCss, paletteLabel, readCustomColors, readFontList, withCustomColor,
} from '../../../web/js/native/messaging/fontsStore.js';
import {
  linesToTagged, normalizeStyle, outgoingText, readStoredStyle, wrapRun,
} from '../../../web/js/native/messaging/taggedStore.js';

test('tag colours: accepted forms, names in lower case, the rest refused', () => {
  const cases = [
    ['#abc', '#abc'], ['#AABBCCDD', '#AABBCCDD'], [' #123456 ', '#123456'], ['#12', null], ['#123456789', null],
    ['rgb(1, 2, 3)', 'rgb(1, 2, 3)'], ['rgba(1,2,3,0.5)', 'rgba(1,2,3,0.5)'], ['rgba(1,2,3,.5)', 'rgba(1,2,3,.5)'],
    ['rgba(1,2,3,1.5)', null], ['rgb(1000,2,3)', null], ['hsl(120, 50%, 50%)', 'hsl(120, 50%, 50%)'], ['hsl(120,50,50)', null],
    ['var(--accent)', 'var(--accent)'], ['var(--a);x', null], ['RoyalBlue', 'royalblue'], ['blurple', null],
    ['red;background:url(x)', null], ['', null], [null, null],
  ];
  for (const [input, want] of cases) assert.equal(checkTagColor(input), want, String(input));
});

test('light colours: above 0.85 by the drawn pixel', () => {
  const cases = [
    ['white', true], ['#f2f2f2', true], ['#fff', true], ['ivory', true], ['khaki', true], ['yellow', true],
    ['lightgray', false], ['gold', false], ['#000', false], ['var(--text)', false], ['#fffff', false],
    ['#ffffff00', false], ['rgba(255,255,255,0.5)', true], ['hsl(0, 0%, 100%)', true], ['hsl(0, 100%, 50%)', false],
  ];
  for (const [color, want] of cases) assert.equal(isLightColor(color), want, color);
  assert.equal(normalizeHexColor('rgb(255, 0, 10)'), '#ff000a');
  assert.equal(normalizeHexColor('#ABC'), '#aabbcc');
  assert.equal(normalizeHexColor('rgba(1,2,3,0)'), null);
});

test('chat font family lists, catalogue entries and face rules', () => {
  assert.equal(fontFamilyCss({ family: 'Great Vibes', fallback: 'cursive' }), "'Great Vibes', cursive");
  assert.equal(fontFamilyCss({ family: 'Rye', fallback: '' }), 'Rye, cursive');
  assert.equal(fontFamilyCss({ family: "O'Neil\\x", fallback: 'serif' }), 'ONeilx, serif');
  assert.equal(fontFamilyCss({ family: 'X', fallback: 'serif; background:url(http://evil.test)' }), 'X, cursive');
  assert.deepEqual(readFontList([{ key: 'ok-1', family: 'A' }, { key: 'Bad', family: 'B' }, { key: 'x' }, null]).map((f) => f.key), ['ok-1']);
  const rules = fontFaceRules([
    { family: "A'b", src_url: 'fonts/a.ttf', format: 'truetype' },
    { family: 'C', src_url: 'https://cdn.test/c.otf', format: '' },
    { family: 'D', src_url: '' },
  ], 'http://srv.test');
  assert.equal(rules, "@font-face{font-family:'Ab';src:url('http://srv.test/fonts/a.ttf') format('truetype');font-weight:400;font-style:normal;font-display:swap;}\n"
    + "@font-face{font-family:'C';src:url('https://cdn.test/c.otf');font-weight:400;font-style:normal;font-display:swap;}");
  assert.match(fontFaceRules([{ family: 'E', src_url: "/x')}body{x:url('y" }], 'http://s'), /url\('http:\/\/s\/x\\'\)}body\{x:url\(\\'y'\)/);
});

test('custom colours: five at most, newest first, no duplicates', () => {
  let list = readCustomColors('not json');
  assert.deepEqual(list, []);
  for (const c of ['#000001', '#000002', '#000003', '#000004', '#000005']) list = withCustomColor(list, c);
  assert.deepEqual(list, ['#000005', '#000004', '#000003', '#000002', '#000001']);
  list = withCustomColor(list, '#000003');
  assert.deepEqual(list, ['#000003', '#000005', '#000004', '#000002', '#000001']);
  list = withCustomColor(list, '#000006');
  assert.deepEqual(list, ['#000006', '#000003', '#000005', '#000004', '#000002']);
  assert.deepEqual(withCustomColor(list, 'red'), list);
  assert.deepEqual(readCustomColors('["#aaaaaa","#aaaaaa","x",3]'), ['#aaaaaa']);
  assert.equal(paletteLabel('#82aaff', 'morva'), 'Cornflower');
  assert.equal(paletteLabel('#82aaff', 'daylight'), '#82AAFF');
  assert.equal(paletteLabel(null, 'nord'), 'Default');
});

test('text style records and runs', () => {
  assert.deepEqual(normalizeStyle('x'), { size: null, color: null, font: null, bold: false, italic: false, underline: false });
  assert.deepEqual(normalizeStyle({ size: 's', color: '#ABCDEF', font: 'vibes', bold: 1 }),
    { size: null, color: '#abcdef', font: 'vibes', bold: false, italic: false, underline: false });
  assert.equal(readStoredStyle('{"bold":'), null);
  assert.equal(readStoredStyle('[1]'), null);
  const all = { size: 'l', color: '#ff0000', font: 'segoe', bold: true, italic: true, underline: true };
  assert.equal(wrapRun('x', all), '[font=segoe][size=l][color=#ff0000][u][i][b]x[/b][/i][/u][/color][/size][/font]');
  assert.equal(wrapRun('  https://a.test/x  ', all), '  https://a.test/x  ');
  const plain = normalizeStyle(null);
  const bold = { ...plain, bold: true };
  assert.equal(linesToTagged([[{ text: 'a\u200B', style: bold }, { text: 'b', style: bold }, { text: 'c', style: plain }], [{ text: '\u200B', style: bold }]]), '[b]ab[/b]c\n');
  assert.equal(outgoingText(' [B]/shrug[/b] [color=#ffffff]x[/color] '), '/shrug x');
  assert.equal(outgoingText('[b]a /b[/b]'), '[b]a /b[/b]');
});
