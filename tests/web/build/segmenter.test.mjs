// The blur's segmenter files in the build: a package file whose SHA-256 is not the pinned one
// fails the build and ships nothing; the usage logger's cut must match exactly once; what ships
// carries no outside address, and the client's table holds the digests of the shipped bytes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { LOGGER_CUT, SEGMENTER_FILES, prepareSegmenter, replaceOnce, segmenterTableText, sha256Hex } from '../../../web/assets/segmenter.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

// `into` mirrors `from` by links, except along `rel`, whose file is a changed copy.
function mirrorWithChanged(from, into, rel) {
  const [head, ...rest] = rel.split('/');
  fs.mkdirSync(into, { recursive: true });
  for (const name of fs.readdirSync(from)) {
    if (name !== head) fs.symlinkSync(path.join(from, name), path.join(into, name));
  }
  if (rest.length) mirrorWithChanged(path.join(from, head), path.join(into, head), rest.join('/'));
  else {
    const bytes = fs.readFileSync(path.join(from, head));
    bytes[bytes.length >> 1] ^= 0x01;
    fs.writeFileSync(path.join(into, head), bytes);
  }
}

for (const key of ['module', 'model']) {
  test(`a ${key} file that differs from its pinned digest fails the build and ships nothing`, () => {
    const f = SEGMENTER_FILES.find((x) => x.key === key);
    const tree = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-segmenter-test-'));
    try {
      fs.cpSync(path.join(root, 'web'), path.join(tree, 'web'), { recursive: true });
      mirrorWithChanged(path.join(root, 'node_modules'), path.join(tree, 'node_modules'), `${f.pkg.npm}/${f.from}`);
      const dist = path.join(tree, 'dist');
      const run = spawnSync(process.execPath, [path.join(tree, 'web', 'build.mjs')], {
        cwd: tree, env: { ...process.env, BRAMLYNE_DIST: dist }, encoding: 'utf8',
      });
      assert.notEqual(run.status, 0, 'the build fails');
      assert.match(run.stderr, new RegExp(`${f.pkg.npm}/${f.from} has SHA-256 [0-9a-f]{64}, pinned ${f.sha256}`));
      assert.equal(fs.existsSync(dist), false, 'nothing reached dist/');
    } finally {
      fs.rmSync(tree, { recursive: true, force: true });
    }
  });
}

test('the logger cut applies only when it matches exactly once', () => {
  const cases = [
    { text: `a${LOGGER_CUT.from}b`, out: `a${LOGGER_CUT.to}b` },
    { text: 'ab', error: /matched 0 times/ },
    { text: `${LOGGER_CUT.from}${LOGGER_CUT.from}`, error: /matched 2 times/ },
  ];
  for (const c of cases) {
    if (c.error) assert.throws(() => replaceOnce(c.text, LOGGER_CUT, 'probe'), c.error);
    else assert.equal(replaceOnce(c.text, LOGGER_CUT, 'probe'), c.out);
  }
});

test('the shipped files carry no outside address and the client table holds their digests', () => {
  const shipped = prepareSegmenter(root);
  const module = shipped.find((p) => p.key === 'module').bytes.toString('utf8');
  assert.doesNotMatch(module, /https?:\/\/[a-z]/i, 'the shipped module names no address');
  assert.match(module, /^var BramlyneVision = /m, 'a classic script setting its global');
  for (const p of shipped.filter((x) => x.key !== 'module')) {
    assert.equal(p.sha256, SEGMENTER_FILES.find((f) => f.key === p.key).sha256, `${p.file} ships unchanged`);
  }
  for (const p of shipped) assert.equal(p.sha256, sha256Hex(p.bytes));
  const table = fs.readFileSync(path.join(root, 'web', 'js', 'native', 'calls', 'segmenterFiles.js'), 'utf8');
  assert.equal(table, segmenterTableText(shipped), 'the committed table is the build\'s');
});
