// The page and sheet assembly of web/build.mjs: the manifest alone decides what goes in and in
// which order, and any disagreement between it and the fragment folders fails the build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { assembleMarkup, ManifestError } from '../../../web/build.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

const FRAME = '<!DOCTYPE html>\n<html>\n<head>\n<!-- @head -->\n</head>\n<body>\n<!-- @views -->\n<!-- @scripts -->\n</body>\n</html>\n';
const BASE_FILES = {
  'pages/p/_frame.html': FRAME,
  'pages/p/b.html': '<div id="b"></div>\n<!-- @head -->\n<link id="b-head">\n<!-- @scripts -->\n<script id="b-script"></script>\n',
  'pages/p/a.html': '<div id="a"></div>\n\n',
  'css/s/z.css': 'z {}\n',
  'css/s/a.css': 'a {}\n',
};
const BASE_MANIFEST = { PAGES: { p: ['b', 'a'] }, SHEETS: { s: ['z', 'a'] } };

// A web/ folder in a temporary directory; a null content removes the file.
function webTree(changes = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'manifest-test-'));
  const web = path.join(dir, 'web');
  for (const [rel, text] of Object.entries({ ...BASE_FILES, ...changes })) {
    if (text === null) continue;
    fs.mkdirSync(path.dirname(path.join(web, rel)), { recursive: true });
    fs.writeFileSync(path.join(web, rel), text);
  }
  return { dir, web, cleanup: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

test('the manifest sets the order of views, head and script parts and of sheet rules', () => {
  const tree = webTree();
  try {
    const { pages, sheets } = assembleMarkup(tree.web, BASE_MANIFEST);
    assert.equal(pages.p, '<!DOCTYPE html>\n<html>\n<head>\n<link id="b-head">\n</head>\n<body>\n' +
      '<div id="b"></div>\n\n<div id="a"></div>\n<script id="b-script"></script>\n</body>\n</html>\n');
    assert.equal(sheets.s, 'z {}\n\na {}\n');
  } finally {
    tree.cleanup();
  }
});

test('a disagreement between the manifest and the folders fails with what to fix', () => {
  const cases = [
    { name: 'unlisted page fragment', files: { 'pages/p/c.html': '<div></div>\n' }, problem: 'web/pages/p/c.html is not listed in PAGES.p' },
    { name: 'numbered leftover', files: { 'pages/p/20-body.html': '<div></div>\n' }, problem: 'web/pages/p/20-body.html is not listed in PAGES.p' },
    { name: 'missing page fragment', pages: { p: ['b', 'a', 'c'] }, problem: 'PAGES.p lists "c", but web/pages/p/c.html is missing' },
    { name: 'unlisted sheet fragment', files: { 'css/s/old.css': 'x {}\n' }, problem: 'web/css/s/old.css is not listed in SHEETS.s' },
    { name: 'missing sheet fragment', sheets: { s: ['z', 'a', 'm'] }, problem: 'SHEETS.s lists "m", but web/css/s/m.css is missing' },
    { name: 'unlisted page', files: { 'pages/q/_frame.html': FRAME }, problem: 'web/pages/q is not listed in PAGES' },
    { name: 'missing page', pages: { p: ['b', 'a'], q: [] }, problem: 'PAGES lists "q", but web/pages/q is missing' },
    { name: 'unlisted sheet', files: { 'css/t/a.css': 'a {}\n' }, problem: 'web/css/t is not listed in SHEETS' },
    { name: 'listed twice', pages: { p: ['b', 'a', 'b'] }, problem: 'PAGES.p lists "b" twice' },
    { name: 'no frame', files: { 'pages/p/_frame.html': null }, problem: 'web/pages/p/_frame.html is missing' },
    {
      name: 'marker twice', files: { 'pages/p/_frame.html': FRAME.replace('<!-- @scripts -->', '<!-- @views -->') },
      problem: 'web/pages/p/_frame.html: needs <!-- @views --> exactly once (found 2)',
    },
    {
      name: 'marker missing', files: { 'pages/p/_frame.html': FRAME.replace('<!-- @head -->\n', '') },
      problem: 'web/pages/p/_frame.html: needs <!-- @head --> exactly once (found 0)',
    },
    {
      name: 'document tags in a fragment', files: { 'pages/p/a.html': '</head>\n<body class="x">\n' },
      problem: 'web/pages/p/a.html: <html>, <head> and <body> belong in _frame.html',
    },
    {
      name: 'unknown part', files: { 'pages/p/a.html': '<div></div>\n<!-- @footer -->\n<p></p>\n' },
      problem: 'web/pages/p/a.html: unknown part <!-- @footer -->',
    },
  ];
  for (const c of cases) {
    const tree = webTree(c.files);
    try {
      const manifest = { PAGES: c.pages || BASE_MANIFEST.PAGES, SHEETS: c.sheets || BASE_MANIFEST.SHEETS };
      assert.throws(() => assembleMarkup(tree.web, manifest), (err) => {
        assert.ok(err instanceof ManifestError, `${c.name}: ${err}`);
        assert.ok(err.problems.some((p) => p.startsWith(c.problem)), `${c.name}: ${err.message}`);
        return true;
      });
    } finally {
      tree.cleanup();
    }
  }
});

test('every problem is reported at once, and node web/build.mjs stops before touching dist', () => {
  const tree = webTree({ 'pages/p/c.html': '<div></div>\n', 'css/s/a.css': null });
  try {
    // The build script with the modules it imports from the tree.
    for (const rel of ['build.mjs', 'assets/segmenter.mjs']) {
      fs.mkdirSync(path.dirname(path.join(tree.web, rel)), { recursive: true });
      fs.copyFileSync(path.join(root, 'web', rel), path.join(tree.web, rel));
    }
    fs.writeFileSync(path.join(tree.web, 'manifest.mjs'), `export const PAGES = ${JSON.stringify(BASE_MANIFEST.PAGES)};\n` +
      `export const SHEETS = ${JSON.stringify(BASE_MANIFEST.SHEETS)};\n`);
    fs.symlinkSync(path.join(root, 'node_modules'), path.join(tree.dir, 'node_modules'));
    const dist = path.join(tree.dir, 'dist');
    fs.mkdirSync(dist);
    fs.writeFileSync(path.join(dist, 'index.html'), 'previous build');
    const run = spawnSync(process.execPath, [path.join(tree.web, 'build.mjs')], {
      env: { ...process.env, BRAMLYNE_DIST: dist }, encoding: 'utf8',
    });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /web\/pages\/p\/c\.html is not listed in PAGES\.p/);
    assert.match(run.stderr, /SHEETS\.s lists "a", but web\/css\/s\/a\.css is missing/);
    assert.doesNotMatch(run.stderr, /\n\s+at /, 'a manifest problem prints no stack trace');
    assert.equal(fs.readFileSync(path.join(dist, 'index.html'), 'utf8'), 'previous build');
  } finally {
    tree.cleanup();
  }
});

test('the client\'s own pages come out as whole documents with unique ids', () => {
  const { pages, sheets } = assembleMarkup();
  assert.deepEqual(Object.keys(pages).sort(), ['index', 'toast']);
  for (const [page, html] of Object.entries(pages)) {
    for (const tag of [/<html[\s>]/g, /<head>/g, /<\/head>/g, /<body[\s>]/g, /<\/body>/g, /<\/html>/g]) {
      assert.equal((html.match(tag) || []).length, 1, `${page}: ${tag}`);
    }
    assert.doesNotMatch(html, /<!-- @\w+ -->/, `${page}: a marker left over`);
    const ids = [...html.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(ids.filter((id, i) => ids.indexOf(id) !== i), [], `${page}: ids given twice`);
  }
  assert.ok(sheets.style.includes('/* @appearance:tokens */'), 'the design-token marker survives assembly');
});
