// web/build.mjs writes into dist/ only what changed: a second build with nothing changed leaves
// every file as it was (same file, same time), so the host's packing of dist/ is not redone; a
// changed page fragment, sheet fragment or module rewrites exactly the file built from it, and a
// removed entry takes its output with it. Runs on a copy of web/ so the real tree is not touched.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { PAGES, SHEETS } from '../../../web/manifest.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

function build(tree, dist) {
  return execFileSync(process.execPath, [path.join(tree, 'web', 'build.mjs')], {
    cwd: tree, env: { ...process.env, BRAMLYNE_DIST: dist }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'],
  });
}

// Each file of dist/ with what tells a rewrite apart: its inode (a write goes through a rename)
// and its modification time.
function snapshot(dist, rel = '') {
  const out = {};
  for (const e of fs.readdirSync(path.join(dist, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) Object.assign(out, snapshot(dist, r));
    else {
      const st = fs.statSync(path.join(dist, r));
      out[r] = `${st.ino}:${st.mtimeMs}`;
    }
  }
  return out;
}

const differing = (a, b) => Object.keys({ ...a, ...b }).filter((k) => a[k] !== b[k]).sort();

test('an unchanged build rewrites nothing; a changed input rewrites only its output', () => {
  const tree = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-build-test-'));
  try {
    fs.cpSync(path.join(root, 'web'), path.join(tree, 'web'), { recursive: true });
    fs.symlinkSync(path.join(root, 'node_modules'), path.join(tree, 'node_modules'), 'dir');
    const dist = path.join(tree, 'dist');

    build(tree, dist);
    const first = snapshot(dist);
    assert.ok(Object.keys(first).length > 10, 'the first build fills dist/');
    const again = build(tree, dist);
    assert.deepEqual(differing(first, snapshot(dist)), [], 'a second build with nothing changed rewrote these');
    assert.equal(again, '', 'an unchanged build reports nothing written');

    const [page, pageOwners] = Object.entries(PAGES)[0];
    const [sheet, sheetOwners] = Object.entries(SHEETS)[0];
    const standalone = fs.readdirSync(path.join(tree, 'web', 'js', 'standalone')).filter((f) => f.endsWith('.js')).sort()[0];
    const changes = [
      { input: `pages/${page}/${pageOwners[0]}.html`, edit: (t) => `${t}<div id="build-probe"></div>\n`, output: `${page}.html`, shows: 'build-probe' },
      { input: `css/${sheet}/${sheetOwners[0]}.css`, edit: (t) => `${t}\n.build-probe { color: red; }\n`, output: `css/${sheet}.css`, shows: '.build-probe' },
      { input: 'js/native/main.js', edit: (t) => `${t}\nglobalThis.buildProbe = 1;\n`, output: 'js/native.js', shows: 'buildProbe' },
    ];
    for (const c of changes) {
      const file = path.join(tree, 'web', c.input);
      fs.writeFileSync(file, c.edit(fs.readFileSync(file, 'utf8')));
    }
    fs.rmSync(path.join(tree, 'web', 'js', 'standalone', standalone));
    build(tree, dist);
    const third = snapshot(dist);

    assert.deepEqual(differing(first, third), [...changes.map((c) => c.output), `js/${standalone}`].sort());
    assert.equal(third[`js/${standalone}`], undefined, 'the removed script is gone from dist/');
    for (const c of changes) assert.ok(fs.readFileSync(path.join(dist, c.output), 'utf8').includes(c.shows), `${c.output} holds the change`);
  } finally {
    fs.rmSync(tree, { recursive: true, force: true });
  }
});
