// Builds the web client into dist/, laid out as the host's asset table serves it.
//   pages/<page>/_frame.html + <owner>.html  -> dist/<page>.html     (order: PAGES in manifest.mjs)
//   css/<sheet>/<owner>.css                  -> dist/css/<sheet>.css (order: SHEETS in manifest.mjs)
//   js/native/main.js      -> dist/js/native.js    (esbuild bundle, target chrome102)
//   js/toast/main.js       -> dist/js/toast.js     (the presence toast page, same target)
//   js/standalone/*.js     -> dist/js/*.js         (each bundled alone, target chrome102)
//   assets/build.mjs       -> dist/fonts, dist/images (generated from sources and packages)
//   assets/segmenter.mjs   -> dist/segmenter (the blur's segmenter, pinned digests checked)
// socket.io.min.js is the published client from node_modules.
//
// Everything is built into a scratch folder first; dist/ then receives only the files whose bytes
// differ (and loses the ones no longer built), so a build with nothing changed keeps every file's
// time and the host's Brotli packing of dist/ is not redone.
//
// A page's frame is the whole document; its markers <!-- @head -->, <!-- @views --> and
// <!-- @scripts --> each take the matching part of every fragment, in manifest order. A fragment
// is views until a line <!-- @head --> or <!-- @scripts --> (or <!-- @views -->) starts another
// part. A fragment or folder the manifest does not list, or a listed one that is missing, fails
// the build: the order lives in one place, never in file names.
import { build } from 'esbuild';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { PAGES, SHEETS } from './manifest.mjs';
import { buildSegmenter } from './assets/segmenter.mjs';

const webDir = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(webDir, '..');
const dist = path.resolve(process.env.BRAMLYNE_DIST || path.join(root, 'dist'));
export const TARGET = 'chrome102';

const SLOTS = ['head', 'views', 'scripts'];
const FRAME = '_frame.html';
const markerOf = (slot) => `<!-- @${slot} -->`;

// Every problem between the manifest and the fragment folders, reported together.
export class ManifestError extends Error {
  constructor(problems) {
    super(`web/manifest.mjs and the fragment folders disagree:\n${problems.map((p) => `  ${p}`).join('\n')}`);
    this.name = 'ManifestError';
    this.problems = problems;
  }
}

function listSorted(dir, ext) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((f) => f.endsWith(ext)).sort();
}

// Checks one folder level (the page or sheet folders, or one folder's fragments) against the
// listed names; returns the names that are there and listed.
function matchListed({ dir, rel, listed, fileOf, what, allowed = [], problems }) {
  for (const name of new Set(listed.filter((n, i) => listed.indexOf(n) !== i))) {
    problems.push(`${what} lists "${name}" twice`);
  }
  const present = fs.existsSync(dir) ? fs.readdirSync(dir).sort() : [];
  const wanted = new Map(listed.map((n) => [fileOf(n), n]));
  for (const entry of present) {
    if (!wanted.has(entry) && !allowed.includes(entry)) problems.push(`${rel}/${entry} is not listed in ${what}`);
  }
  const found = [];
  for (const [file, name] of wanted) {
    if (present.includes(file)) found.push(name);
    else problems.push(`${what} lists "${name}", but ${rel}/${file} is missing`);
  }
  return found;
}

// Splits a page fragment into its head, views and scripts parts.
function fragmentParts(text, rel, problems) {
  const parts = Object.fromEntries(SLOTS.map((s) => [s, '']));
  if (/<\/?(?:html|head|body)[\s>]/i.test(text)) problems.push(`${rel}: <html>, <head> and <body> belong in ${FRAME}`);
  let slot = 'views';
  for (const line of text.split(/(?<=\n)/)) {
    const m = /^\s*<!-- @([\w-]+) -->\s*$/.exec(line);
    if (!m) parts[slot] += line;
    else if (SLOTS.includes(m[1])) slot = m[1];
    else problems.push(`${rel}: unknown part ${markerOf(m[1])} (parts: ${SLOTS.join(', ')})`);
  }
  for (const s of SLOTS) parts[s] = parts[s].trim() ? `${parts[s].replace(/\s+$/, '')}\n` : '';
  return parts;
}

function assemblePage(dir, rel, owners, problems) {
  const framePath = path.join(dir, FRAME);
  if (!fs.existsSync(framePath)) {
    problems.push(`${rel}/${FRAME} is missing (every page has one)`);
    return null;
  }
  let html = fs.readFileSync(framePath, 'utf8');
  const parts = owners.map((o) => fragmentParts(fs.readFileSync(path.join(dir, `${o}.html`), 'utf8'), `${rel}/${o}.html`, problems));
  for (const slot of SLOTS) {
    const marker = markerOf(slot);
    const count = html.split(marker).length - 1;
    if (count !== 1) {
      problems.push(`${rel}/${FRAME}: needs ${marker} exactly once (found ${count})`);
      continue;
    }
    const filled = parts.map((p) => p[slot]).filter(Boolean).join('\n');
    html = html.replace(new RegExp(`${marker}\n?`), () => filled);
  }
  return html;
}

function assembleSheet(dir, owners) {
  return owners.map((o) => fs.readFileSync(path.join(dir, `${o}.css`), 'utf8')).join('\n');
}

// The pages and sheets of web/ (or of a test's copy) as text, by name; throws ManifestError.
export function assembleMarkup(web = webDir, manifest = { PAGES, SHEETS }) {
  const problems = [];
  const out = { pages: {}, sheets: {} };
  const kinds = [
    { key: 'PAGES', folder: 'pages', ext: '.html', allowed: [FRAME], into: out.pages },
    { key: 'SHEETS', folder: 'css', ext: '.css', allowed: [], into: out.sheets },
  ];
  for (const { key, folder, ext, allowed, into } of kinds) {
    const table = manifest[key] || {};
    const base = path.join(web, folder);
    const groups = matchListed({
      dir: base, rel: `web/${folder}`, listed: Object.keys(table), fileOf: (n) => n, what: key, problems,
    });
    for (const group of groups) {
      const dir = path.join(base, group);
      const rel = `web/${folder}/${group}`;
      if (!fs.statSync(dir).isDirectory()) {
        problems.push(`${rel} is not a folder`);
        continue;
      }
      const owners = matchListed({
        dir, rel, listed: table[group], fileOf: (n) => `${n}${ext}`, what: `${key}.${group}`, allowed, problems,
      });
      if (owners.length !== table[group].length) continue;
      into[group] = ext === '.html' ? assemblePage(dir, rel, owners, problems) : assembleSheet(dir, owners);
    }
  }
  if (problems.length) throw new ManifestError(problems);
  return out;
}

function filesUnder(dir, rel = '') {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1)).flatMap((e) => {
    const r = rel ? `${rel}/${e.name}` : e.name;
    return e.isDirectory() ? filesUnder(path.join(dir, e.name), r) : [r];
  });
}

// Makes `target` hold exactly the files of `source`, writing only those whose bytes differ (each
// by a rename, so a reader never meets half a file). Returns the paths written and removed.
function syncTree(source, target) {
  const wanted = filesUnder(source);
  const keep = new Set(wanted);
  const removed = [];
  for (const rel of filesUnder(target)) {
    if (!keep.has(rel)) {
      fs.rmSync(path.join(target, rel), { force: true });
      removed.push(rel);
    }
  }
  const written = [];
  for (const rel of wanted) {
    const from = path.join(source, rel);
    const to = path.join(target, rel);
    const bytes = fs.readFileSync(from);
    if (fs.existsSync(to) && fs.statSync(to).isFile() && bytes.equals(fs.readFileSync(to))) continue;
    fs.rmSync(to, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(to), { recursive: true });
    const tmp = `${to}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, bytes);
    fs.renameSync(tmp, to);
    written.push(rel);
  }
  removeEmptyFolders(target);
  return { written, removed };
}

function removeEmptyFolders(dir, isRoot = true) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    if (e.isDirectory()) removeEmptyFolders(path.join(dir, e.name), false);
  }
  if (!isRoot && fs.readdirSync(dir).length === 0) fs.rmdirSync(dir);
}

async function main() {
  const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-web-'));
  try {
    await buildInto(stage);
    fs.mkdirSync(dist, { recursive: true });
    const { written, removed } = syncTree(stage, dist);
    if (written.length || removed.length) {
      console.log(`web build: ${written.length} file(s) written, ${removed.length} removed in ${path.relative(root, dist) || dist}`);
    }
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
}

async function buildInto(out) {
  const { pages, sheets } = assembleMarkup();
  fs.mkdirSync(path.join(out, 'js'), { recursive: true });
  fs.mkdirSync(path.join(out, 'css'), { recursive: true });
  for (const [page, html] of Object.entries(pages)) fs.writeFileSync(path.join(out, `${page}.html`), html);
  for (const [sheet, css] of Object.entries(sheets)) fs.writeFileSync(path.join(out, 'css', `${sheet}.css`), css);

  // The emoji keyword table is generated from its row list and a keyword package before bundling.
  const emojiTable = path.join(webDir, 'js', 'native', 'emoji', 'tableGen.mjs');
  if (fs.existsSync(emojiTable)) (await import(pathToFileURL(emojiTable).href)).writeEmojiTable();
  // The blur's segmenter files: digests checked, then shipped; their table is bundled below.
  buildSegmenter({ root, webDir, out });

  // The module path comments of a bundle are relative to the tree, whichever folder it is built from.
  const common = {
    bundle: true, target: TARGET, format: 'iife', legalComments: 'none', logLevel: 'warning', charset: 'utf8', absWorkingDir: root,
  };
  const nativeEntry = path.join(webDir, 'js', 'native', 'main.js');
  if (fs.existsSync(nativeEntry)) {
    await build({ ...common, entryPoints: [nativeEntry], outfile: path.join(out, 'js', 'native.js') });
  }
  const toastEntry = path.join(webDir, 'js', 'toast', 'main.js');
  if (fs.existsSync(toastEntry)) {
    await build({ ...common, entryPoints: [toastEntry], outfile: path.join(out, 'js', 'toast.js') });
  }
  const standaloneDir = path.join(webDir, 'js', 'standalone');
  for (const f of listSorted(standaloneDir, '.js')) {
    await build({ ...common, entryPoints: [path.join(standaloneDir, f)], outfile: path.join(out, 'js', f) });
  }

  fs.copyFileSync(
    path.join(root, 'node_modules', 'socket.io-client', 'dist', 'socket.io.min.js'),
    path.join(out, 'js', 'socket.io.min.js'),
  );

  const assets = path.join(webDir, 'assets', 'build.mjs');
  if (fs.existsSync(assets)) {
    const mod = await import(pathToFileURL(assets).href);
    await mod.buildAssets({ root, webDir, dist: out });
  }
}

// Run as a script (node web/build.mjs); imported by the tests for assembleMarkup only.
if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(err instanceof ManifestError ? err.message : err);
    process.exit(1);
  });
}
