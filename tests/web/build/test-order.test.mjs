// The browser suite's order: the media files spread through the others, so that a run never
// has all its files at once on real WebRTC, and none lost or run twice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spread, testFiles } from '../../../scripts/run-web-tests.mjs';

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

test('media files are spread evenly through the rest, the first at the start; each file once', () => {
  const cases = [
    { media: 2, rest: 6, want: 'M r r r M r r r' },
    { media: 3, rest: 3, want: 'M r M r M r' },
    { media: 3, rest: 1, want: 'M r M M' },
    { media: 0, rest: 2, want: 'r r' },
    { media: 2, rest: 0, want: 'M M' },
  ];
  for (const c of cases) {
    const files = [
      ...Array.from({ length: c.media }, (_, i) => path.join('/w', 'calls', `m${i}.test.mjs`)),
      ...Array.from({ length: c.rest }, (_, i) => path.join('/w', 'dm', `r${i}.test.mjs`)),
    ];
    const out = spread(files, '/w');
    assert.equal(out.map((f) => (f.includes('calls') ? 'M' : 'r')).join(' '), c.want, JSON.stringify(c));
    assert.deepEqual([...out].sort(), [...files].sort());
  }
});

test('the real suite: every test file once, no two media files next to each other while others remain', () => {
  const files = testFiles(webDir);
  const out = spread(files, webDir);
  assert.deepEqual([...out].sort(), [...files].sort());
  assert.ok(files.some((f) => f.endsWith(path.join('build', 'test-order.test.mjs'))));
  const media = (f) => ['calls', 'voice', 'streams'].includes(path.relative(webDir, f).split(path.sep)[0]);
  const rest = out.filter((f) => !media(f)).length;
  const mediaCount = out.length - rest;
  if (rest >= mediaCount) {
    for (let i = 1; i < out.length; i++) assert.ok(!(media(out[i]) && media(out[i - 1])), `${out[i - 1]} then ${out[i]}`);
  }
});
