// The layers of the code base, checked. In the web client imports go main.js -> feature ->
// core, never back: core/ imports nothing outside core/; a feature imports its own files, the
// core's public index (core/index.js) and shared data outside web/js/native, never another
// feature; main.js imports the core's index, then each feature's index.js in the manifest's
// FEATURES order, and nothing else. No import cycle anywhere. On the host, host/core includes
// no host/platform header.
// Usage: node scripts/check-layers.mjs [root]   (default: this repository)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import * as espree from 'espree';

const here = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const root = path.resolve(process.argv[2] || here);
const nativeDir = path.join(root, 'web/js/native');
const coreDir = path.join(nativeDir, 'core');
const problems = [];
const rel = (file) => path.relative(root, file).split(path.sep).join('/');

function walk(dir, keep) {
  const out = [];
  if (!fs.existsSync(dir)) return out;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...walk(full, keep));
    else if (keep(entry.name)) out.push(full);
  }
  return out.sort();
}

// Every static import, re-export and literal dynamic import of a module, in source order.
function importsOf(file) {
  const ast = espree.parse(fs.readFileSync(file, 'utf8'), { ecmaVersion: 'latest', sourceType: 'module' });
  const specs = [];
  const visit = (node) => {
    if (!node || typeof node.type !== 'string') return;
    if ((node.type === 'ImportDeclaration' || node.type === 'ExportAllDeclaration'
      || node.type === 'ExportNamedDeclaration') && node.source) specs.push(node.source.value);
    if (node.type === 'ImportExpression' && node.source.type === 'Literal') specs.push(node.source.value);
    for (const key of Object.keys(node)) {
      const v = node[key];
      if (Array.isArray(v)) v.forEach(visit);
      else if (v && typeof v === 'object' && key !== 'parent') visit(v);
    }
  };
  visit(ast);
  return specs;
}

const inside = (dir, file) => file === dir || file.startsWith(dir + path.sep);
const featureOf = (file) => {
  if (!inside(nativeDir, file) || inside(coreDir, file)) return null;
  const first = path.relative(nativeDir, file).split(path.sep)[0];
  return first.endsWith('.js') ? null : first;
};

const files = walk(nativeDir, (n) => n.endsWith('.js'));
const graph = new Map();
for (const file of files) {
  const targets = [];
  for (const spec of importsOf(file)) {
    if (!spec.startsWith('.')) {
      problems.push(`${rel(file)}: bare import "${spec}" (the client is bundled from relative paths)`);
      continue;
    }
    const target = path.resolve(path.dirname(file), spec);
    targets.push(target);
    if (!fs.existsSync(target)) problems.push(`${rel(file)}: imports "${spec}", which does not exist`);
    if (inside(coreDir, file)) {
      if (!inside(coreDir, target)) problems.push(`${rel(file)}: core imports ${rel(target)}, outside core/`);
      continue;
    }
    const own = featureOf(file);
    if (own === null) continue; // main.js: checked below
    if (inside(path.join(nativeDir, own), target)) continue;
    if (target === path.join(coreDir, 'index.js')) continue;
    if (!inside(nativeDir, target)) continue;
    const other = featureOf(target);
    problems.push(other
      ? `${rel(file)}: feature "${own}" imports feature "${other}" (${rel(target)}); use a seam or a hook`
      : `${rel(file)}: feature "${own}" imports ${rel(target)}; only core/index.js is public`);
  }
  graph.set(file, targets.filter((t) => inside(nativeDir, t)));
}

// main.js: the core, then the features in load order.
const mainFile = path.join(nativeDir, 'main.js');
if (fs.existsSync(mainFile)) {
  const { FEATURES } = await import(pathToFileURL(path.join(root, 'web/manifest.mjs')).href);
  const want = ['./core/index.js', ...FEATURES.map((f) => `./${f}/index.js`)];
  const got = importsOf(mainFile);
  if (JSON.stringify(got) !== JSON.stringify(want)) {
    problems.push(`web/js/native/main.js imports [${got.join(', ')}]; want [${want.join(', ')}] (FEATURES order)`);
  }
  for (const f of FEATURES) {
    if (!fs.existsSync(path.join(nativeDir, f, 'index.js'))) problems.push(`feature "${f}" has no web/js/native/${f}/index.js`);
  }
} else {
  problems.push('web/js/native/main.js is missing');
}

// Cycles: depth-first search, reporting each cycle once by its path.
const state = new Map();
const stack = [];
function dfs(file) {
  state.set(file, 'open');
  stack.push(file);
  for (const next of graph.get(file) || []) {
    if (!graph.has(next)) continue;
    if (state.get(next) === 'open') {
      const cycle = stack.slice(stack.indexOf(next)).concat(next);
      problems.push(`import cycle: ${cycle.map(rel).join(' -> ')}`);
    } else if (!state.has(next)) {
      dfs(next);
    }
  }
  stack.pop();
  state.set(file, 'done');
}
for (const file of files) if (!state.has(file)) dfs(file);

// The host's core builds on QtCore alone: no platform header.
const hostCore = path.join(root, 'host/core');
for (const file of walk(hostCore, (n) => /\.(h|hpp|cpp|cc)$/.test(n))) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  lines.forEach((line, i) => {
    const m = /^\s*#\s*include\s*["<]([^">]+)[">]/.exec(line);
    if (!m) return;
    const target = m[1];
    const resolved = path.resolve(path.dirname(file), target);
    if (/^(\.\.\/)*platform\//.test(target) || target.startsWith('host/platform/') || inside(path.join(root, 'host/platform'), resolved)) {
      problems.push(`${rel(file)}:${i + 1}: host/core includes ${target}`);
    }
  });
}

if (problems.length) {
  for (const p of problems) console.error(p);
  console.error(`check-layers: ${problems.length} problem(s)`);
  process.exit(1);
}
console.log(`check-layers: ${files.length} web client modules and host/core in order`);
