// The attachment rules without a page: size texts, the upload limit, the text an upload
// answer makes, zoom, the large-image scale, download names and
// the image menu's place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  clampZoom, downloadName, isGifUrl, isHttpUrl, menuPosition, scaledSize,
  sizeRefusal, sizeText, uploadLimitMb, uploadOutcome, zoomLabel,
} from '../../../web/js/native/attachments/attachmentsStore.js';

test('size texts: bytes, KB and MB with one decimal; not a number counts as 0', () => {
  const cases = [
    [0, '0 B'], [512, '512 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'], [3000, '2.9 KB'],
    [1048575, '1024.0 KB'], [1048576, '1.0 MB'], [26214400, '25.0 MB'], ['2048', '2.0 KB'],
    [undefined, '0 B'], [null, '0 B'], ['lots', '0 B'], [NaN, '0 B'], [Infinity, '0 B'],
  ];
  for (const [size, text] of cases) assert.equal(sizeText(size), text, String(size));
});

test('the upload limit: a decimal number of MB, 25 when missing, zero or not a number', () => {
  const cases = [['2', 2], ['0.5', 0.5], ['25', 25], ['100', 100], [undefined, 25], ['', 25], ['0', 25], ['-3', 25],
    ['abc', 25], ['7MB', 7], [null, 25]];
  for (const [setting, mb] of cases) assert.equal(uploadLimitMb(setting), mb, String(setting));
  const sizes = [
    [2097152, '2', null], [2097153, '2', 'File too large (max 2MB)'],
    [524288, '0.5', null], [524289, '0.5', 'File too large (max 0.5MB)'],
    [26214400, 'x', null], [26214401, 'x', 'File too large (max 25MB)'],
  ];
  for (const [size, setting, text] of sizes) assert.equal(sizeRefusal(size, setting), text, `${size} ${setting}`);
});

test('an upload answer makes the upload path, a file reference, or the failure text', () => {
  const ok = (data) => ({ ok: true, status: 200, data, json: true });
  const cases = [
    [ok({ url: '/uploads/a.png', isImage: true, originalName: 'a.png', fileSize: 10 }), { content: '/uploads/a.png' }],
    [ok({ url: '/uploads/b.zip', isImage: false, originalName: 'b.zip', fileSize: 3000 }),
      { content: '[file:b.zip](/uploads/b.zip|2.9 KB)' }],
    [ok({ url: '/uploads/c.pdf', isImage: false, originalName: 'c.pdf', fileSize: 1536 }),
      { content: '[file:c.pdf](/uploads/c.pdf|1.5 KB)' }],
    [ok({ url: '/uploads/d', originalName: 'd', fileSize: 'big' }), { content: '[file:d](/uploads/d|0 B)' }],
    [ok({ url: '/uploads/e', isImage: 'true', fileSize: 1 }), { content: '[file:file](/uploads/e|1 B)' }],
    [ok({ error: 'Quota reached' }), { error: 'Quota reached' }],
    [{ ok: false, status: 413, data: { error: 'File too large (max 2MB)' }, json: true }, { error: 'File too large (max 2MB)' }],
    [{ ok: false, status: 500, data: null, json: false }, { error: 'Upload failed' }],
    [{ ok: false, status: 400, data: { error: '' }, json: true }, { error: 'Upload failed' }],
    [{ ok: false, status: 0, data: null, json: false }, { error: 'Upload failed.' }],
    [ok(null), { error: 'Upload failed.' }],
    [ok([1, 2]), { error: 'Upload failed.' }],
    [ok({ isImage: true }), { error: 'Upload failed.' }],
    [ok({ url: 5, isImage: true }), { error: 'Upload failed.' }],
    [null, { error: 'Upload failed.' }],
  ];
  for (const [res, outcome] of cases) assert.deepEqual(uploadOutcome(res), outcome, JSON.stringify(res));
});

test('the viewer: zoom limits and label, GIF addresses, the large-image scale', () => {
  assert.deepEqual([clampZoom(0.1), clampZoom(0), clampZoom(-1), clampZoom(0.2), clampZoom(5.25), clampZoom(1.25), clampZoom('x')],
    [0.2, 0.2, 0.2, 0.2, 5, 1.25, 1]);
  assert.deepEqual([zoomLabel(0.2), zoomLabel(1), zoomLabel(1.25), zoomLabel(5)], ['20%', '100%', '125%', '500%']);
  for (const [url, gif] of [['/a.gif', true], ['/a.GIF?x=1', true], ['/a.gif.png', false], ['/a.png?x=.gif', false],
    ['', false], ['blob:x', false]]) assert.equal(isGifUrl(url), gif, url);
  const sizes = [
    [5000, 2400, { width: 3000, height: 1440 }], [2000, 3600, { width: 1667, height: 3000 }],
    [6000, 2000, { width: 3000, height: 1000 }], [3000, 3000, null], [3001, 10, { width: 3000, height: 10 }],
    [100, 100, null], [0, 5000, null], [5000, 0, null], [NaN, 4000, null],
  ];
  for (const [w, h, size] of sizes) assert.deepEqual(scaledSize(w, h), size, `${w}x${h}`);
});

test('the image menu: download names, web addresses, the place kept inside the window', () => {
  const names = [['https://x.test/a/cat.png?size=2', 'cat.png'], ['https://x.test/a/', 'image'], ['blob:bramlyne://app/1234', '1234'],
    ['https://x.test/?q=1', 'image'], ['data:image/png;base64,AAAA', 'png;base64,AAAA'], ['', 'image']];
  for (const [url, name] of names) assert.equal(downloadName(url), name, url);
  for (const [url, web] of [['http://a', true], ['HTTPS://a', true], ['blob:http://a/1', false], ['data:image/png,', false],
    ['javascript:alert(1)', false], ['', false]]) assert.equal(isHttpUrl(url), web, url);
  const places = [
    [[100, 100, 170, 120, 800, 600], { left: 100, top: 100 }],
    [[790, 590, 170, 120, 800, 600], { left: 622, top: 472 }],
    [[2, 3, 170, 120, 800, 600], { left: 8, top: 8 }],
    [[50, 50, 900, 700, 800, 600], { left: 8, top: 8 }],
  ];
  for (const [args, place] of places) assert.deepEqual(menuPosition(...args), place, args.join(','));
});
