// Runs the browser suite as `node --test` would, with one difference: the order of the files.
// node --test sorts them, which puts every media file (calls, voice, streams, remote: real WebRTC with
// fake cameras and screens) side by side at the end, where four of them at once starve each
// other's pages. Here they are spread evenly among the others and started first within their
// share, so about one media file runs at a time.
// Usage: node scripts/run-web-tests.mjs --concurrency N --timeout MS [--tap FILE] [--files FILE] DIR|FILE...
//   --tap: a TAP record of the run; --files: each file's time (scripts/test-files-reporter.mjs).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { run } from 'node:test';
import { spec, tap } from 'node:test/reporters';
import fileTimes from './test-files-reporter.mjs';

const MEDIA = new Set(['calls', 'voice', 'streams', 'remote', 'music']);

export function testFiles(dir) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const full = path.join(d, e.name);
      if (e.isDirectory()) walk(full);
      else if (/\.test\.m?js$/.test(e.name)) out.push(full);
    }
  };
  walk(dir);
  return out;
}

// The media files spread evenly through the rest, the first of them at the start.
export function spread(files, dir) {
  const isMedia = (f) => MEDIA.has(path.relative(dir, f).split(path.sep)[0]);
  const media = files.filter(isMedia);
  const rest = files.filter((f) => !isMedia(f));
  if (!media.length || !rest.length) return [...media, ...rest];
  const out = [];
  const step = rest.length / media.length;
  let next = 0;
  for (let i = 0; i < rest.length || next < media.length; i++) {
    while (next < media.length && next * step <= i) out.push(media[next++]);
    if (i < rest.length) out.push(rest[i]);
  }
  return out;
}

function parseArgs(argv) {
  const opts = { concurrency: 1, timeout: Infinity, tap: null, files: null, dirs: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--concurrency') opts.concurrency = Math.max(1, Number(argv[++i]) || 1);
    else if (a === '--timeout') opts.timeout = Number(argv[++i]) || Infinity;
    else if (a === '--tap') opts.tap = argv[++i];
    else if (a === '--files') opts.files = argv[++i];
    else opts.dirs.push(a);
  }
  return opts;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const opts = parseArgs(process.argv.slice(2));
  // A folder is walked and spread; a file named outright runs as it is.
  const files = opts.dirs.map((d) => path.resolve(d))
    .flatMap((d) => (fs.statSync(d).isDirectory() ? spread(testFiles(d), d) : [d]));
  const stream = run({ files, concurrency: opts.concurrency, timeout: opts.timeout });
  // As node --test: a failing test marked todo does not fail the run.
  stream.on('test:fail', (data) => {
    if (data?.todo === undefined || data.todo === false) process.exitCode = 1;
  });
  stream.compose(spec).pipe(process.stdout);
  if (opts.tap) stream.compose(tap).pipe(fs.createWriteStream(opts.tap));
  if (opts.files) stream.compose(fileTimes).pipe(fs.createWriteStream(opts.files));
}
