// The font manager's rules without a page: the name proposed for a file, the upload's size
// check, the rows' ends and meta line, the swap's writes, and lists that are no list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FONT_MAX_BYTES, deleteFontText, fontNameFromFile, fontRowLook, fontUploadProblem, readManagedFonts, swapWrites,
} from '../../../web/js/native/managers/fontManagerStore.js';

test('the name proposed for a chosen file', () => {
  for (const [file, name] of [
    ['My_Cool-Font.woff2', 'My Cool Font'],
    ['Pacifico.TTF', 'Pacifico'],
    ['a__b--c_-_d.OtF', 'a b c d'],
    ['__Edge-.woff', 'Edge'],
    ['Brush.woff.woff2', 'Brush.woff'],
    ['Plain.eot', 'Plain.eot'],
    [`${'x'.repeat(50)}.ttf`, 'x'.repeat(40)],
    ['.ttf', ''],
  ]) assert.equal(fontNameFromFile(file), name, file);
});

test('the upload is refused without a file and above 5 MiB', () => {
  assert.equal(fontUploadProblem(null), 'Pick a font file first');
  assert.equal(fontUploadProblem({ size: FONT_MAX_BYTES }), null);
  assert.equal(fontUploadProblem({ size: FONT_MAX_BYTES + 1 }), 'Font file is larger than 5 MB');
});

test('rows: the arrows at the ends, the meta line, the delete', () => {
  const look = (i, n, f = {}) => fontRowLook({ format: 'truetype', is_system: false, ...f }, i, n);
  assert.deepEqual([look(0, 1).upDisabled, look(0, 1).downDisabled], [true, true]);
  assert.deepEqual([look(0, 3).upDisabled, look(0, 3).downDisabled, look(1, 3).upDisabled, look(1, 3).downDisabled, look(2, 3).downDisabled],
    [true, false, false, false, true]);
  assert.deepEqual([look(0, 1).meta, look(0, 1).deletable], ['uploaded · TTF', true]);
  assert.deepEqual([look(0, 1, { is_system: true, format: 'opentype' }).meta, look(0, 1, { is_system: true }).deletable], ['built-in · OTF', false]);
  assert.equal(look(0, 1, { format: 'woff2' }).meta, 'uploaded · WOFF2');
  assert.equal(look(0, 1, { format: '' }).meta, 'uploaded');
  assert.equal(deleteFontText({ label: '', key: 'rye' }), 'Delete "rye"? Messages already using it fall back to the default font.');
});

test('a move writes this row first with its neighbour\'s order, then the neighbour; none past an end', () => {
  const list = [{ key: 'a', sort_order: 1 }, { key: 'b', sort_order: 4 }, { key: 'c', sort_order: 9 }];
  assert.deepEqual(swapWrites(list, 1, -1), [{ key: 'b', sort_order: 1 }, { key: 'a', sort_order: 4 }]);
  assert.deepEqual(swapWrites(list, 1, 1), [{ key: 'b', sort_order: 9 }, { key: 'c', sort_order: 4 }]);
  assert.equal(swapWrites(list, 0, -1), null);
  assert.equal(swapWrites(list, 2, 1), null);
});

test('answers that are no list, entries without keys, odd fields', () => {
  for (const data of [null, 'x', { fonts: 'x' }, { fonts: {} }, []]) assert.deepEqual(readManagedFonts(data), []);
  const [f] = readManagedFonts({ fonts: [null, 7, { label: 'no key' }, { key: '' }, { key: 'k', label: { x: 1 }, enabled: 0, is_system: 'yes', sort_order: 'x' }] });
  assert.deepEqual(f, { key: 'k', label: '', family: '', fallback: '', src_url: '', format: '', enabled: true, is_system: false, sort_order: 0 });
  assert.equal(readManagedFonts({ fonts: [{ key: 'k', enabled: false }] })[0].enabled, false);
});
