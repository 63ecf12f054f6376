// The layer check (scripts/check-layers.mjs) on the real tree and on temporary copies with one
// fault planted each, and a feature added from a template without touching core/.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const script = path.join(root, 'scripts/check-layers.mjs');
const temps = [];
after(() => {
  for (const dir of temps) fs.rmSync(dir, { recursive: true, force: true });
});

function check(dir) {
  const r = spawnSync(process.execPath, [script, dir], { encoding: 'utf8' });
  return { ok: r.status === 0, out: r.stdout + r.stderr };
}

// What the check reads: the client's modules, the manifest, host/core.
function copyTree() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'layers-'));
  temps.push(dir);
  for (const part of ['web/js/native', 'web/manifest.mjs', 'host/core']) {
    fs.cpSync(path.join(root, part), path.join(dir, part), { recursive: true });
  }
  return dir;
}

const write = (dir, file, text) => {
  fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
  fs.writeFileSync(path.join(dir, file), text);
};
const append = (dir, file, text) => fs.appendFileSync(path.join(dir, file), text);

describe('check-layers', () => {
  test('the real tree passes', () => {
    const r = check(root);
    assert.ok(r.ok, r.out);
    assert.doesNotThrow(() => execFileSync(process.execPath, [script], { cwd: root, stdio: 'pipe' }));
  });

  const plants = [
    {
      name: 'core importing a feature',
      plant: (d) => append(d, 'web/js/native/core/boot.js', "import '../account/index.js';\n"),
      want: /core\/boot\.js: core imports web\/js\/native\/account\/index\.js, outside core/,
    },
    {
      name: 'a feature importing another feature',
      plant: (d) => append(d, 'web/js/native/settings/sounds.js', "import '../social/user.js';\n"),
      want: /feature "settings" imports feature "social"/,
    },
    {
      name: 'a feature importing a core module other than the index',
      plant: (d) => append(d, 'web/js/native/social/user.js', "import '../core/session.js';\n"),
      want: /only core\/index\.js is public/,
    },
    {
      name: 'an import cycle inside a feature',
      plant: (d) => {
        write(d, 'web/js/native/social/ping.js', "import './pong.js';\nexport const ping = 1;\n");
        write(d, 'web/js/native/social/pong.js', "import './ping.js';\nexport const pong = 2;\n");
      },
      want: /import cycle: .*social\/ping\.js -> .*social\/pong\.js -> .*social\/ping\.js/,
    },
    {
      name: 'an import cycle inside core',
      plant: (d) => append(d, 'web/js/native/core/storageKeys.js', "import './session.js';\n"),
      want: /import cycle: .*core\/session\.js -> .*core\/storageKeys\.js -> .*core\/session\.js|import cycle: .*core\/storageKeys\.js -> .*core\/session\.js/,
    },
    {
      name: 'main.js out of the FEATURES order',
      plant: (d) => {
        const file = 'web/js/native/main.js';
        const text = fs.readFileSync(path.join(d, file), 'utf8');
        write(d, file, text.replace("import * as update from './update/index.js';\n", '')
          .replace("import * as settings from './settings/index.js';\n", "import * as settings from './settings/index.js';\nimport * as update from './update/index.js';\n"));
      },
      want: /main\.js imports .* want .*FEATURES order/,
    },
    {
      name: 'an import of a missing file',
      plant: (d) => append(d, 'web/js/native/account/signin.js', "import './gone.js';\n"),
      want: /imports "\.\/gone\.js", which does not exist/,
    },
    {
      name: 'a platform header in host/core',
      plant: (d) => append(d, 'host/core/fatal.cpp', '#include "platform/shell_ops.h"\n'),
      want: /host\/core\/fatal\.cpp:\d+: host\/core includes platform\/shell_ops\.h/,
    },
  ];
  for (const c of plants) {
    test(`fails on ${c.name}`, () => {
      const dir = copyTree();
      assert.ok(check(dir).ok, 'the copy passes before the plant');
      c.plant(dir);
      const r = check(dir);
      assert.equal(r.ok, false, r.out);
      assert.match(r.out, c.want);
    });
  }
});

// A minimal feature shaped like account/: an index with the load-time effects, a store with
// the rules, a view with the markup.
const TEMPLATE = {
  'index.js': `// The sample feature: its wiring at load.
import { addConnectStep, events, registerPopoutView, seams } from '../core/index.js';
import { countGreeting } from './sampleStore.js';
import { renderSample } from './sampleView.js';

seams.addHook('bootWiring', renderSample);
seams.addHook('connected', ({ first }) => countGreeting(first));
addConnectStep('preferences', ({ emit }) => emit('get-sample'));
events.registerSocketHandler('sample-updated', () => renderSample(), 'sample');
registerPopoutView('sample', () => renderSample());
`,
  'sampleStore.js': `// The sample's rules, without the page.
export let greetings = 0;
export function countGreeting(first) {
  greetings += first ? 1 : 0;
  return greetings;
}
export const greetingText = (name) => 'Hello, ' + String(name || 'you');
`,
  'sampleView.js': `// The sample's page part.
import { escapeHtml, getCurrentUser } from '../core/index.js';
import { greetingText } from './sampleStore.js';

export function renderSample() {
  const box = document.getElementById('sample-box');
  if (!box) return;
  const textHtml = escapeHtml(greetingText(getCurrentUser()?.username));
  box.innerHTML = textHtml;
}
`,
};

const treeHash = (dir) => {
  const h = crypto.createHash('sha256');
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      const full = path.join(d, e.name);
      if (e.isDirectory()) walk(full);
      else h.update(`${path.relative(dir, full)}\0`).update(fs.readFileSync(full));
    }
  };
  walk(dir);
  return h.digest('hex');
};

test('a feature added from the template needs no edit in core/', async () => {
  const dir = copyTree();
  const native = path.join(dir, 'web/js/native');
  const coreBefore = treeHash(path.join(native, 'core'));
  for (const [name, text] of Object.entries(TEMPLATE)) write(dir, `web/js/native/sample/${name}`, text);
  const manifest = path.join(dir, 'web/manifest.mjs');
  // The sample comes last, after whatever features the manifest lists.
  fs.writeFileSync(manifest, fs.readFileSync(manifest, 'utf8').replace(/(export const FEATURES = \[[^\]]*)\]/, "$1, 'sample']"));
  const main = path.join(native, 'main.js');
  const mainText = fs.readFileSync(main, 'utf8');
  const lastImport = [...mainText.matchAll(/^import \* as \w+ from '\.\/\w+\/index\.js';\n/gm)].at(-1);
  const at = lastImport.index + lastImport[0].length;
  fs.writeFileSync(main, (mainText.slice(0, at) + "import * as sample from './sample/index.js';\n" + mainText.slice(at))
    .replace(/Object\.freeze\(\{ ([\w, ]+) \}\)/, 'Object.freeze({ $1, sample })'));

  const { FEATURES } = await import(pathToFileURL(manifest).href);
  assert.deepEqual(FEATURES.slice(-1), ['sample']);
  const r = check(dir);
  assert.ok(r.ok, r.out);
  const result = await build({
    entryPoints: [main], bundle: true, write: false, target: 'chrome102', format: 'iife', logLevel: 'silent',
  });
  assert.deepEqual(result.errors, []);
  assert.match(result.outputFiles[0].text, /get-sample/);
  assert.equal(treeHash(path.join(native, 'core')), coreBefore, 'core/ untouched');
});
