// Runs every suite, whatever the others gave; then prints one summary (suite, passed, failed,
// time, failing tests) and exits 1 if any suite failed.
//
// Usage: node scripts/test-report.mjs [--dir DIR] [--together] NAME=COMMAND ...
// Each COMMAND runs under bash with TEST_REPORT_DIR=DIR; its output goes to the terminal and to
// DIR/NAME.log. The suites run one after the other, or with --together all at once: the
// terminal then gets each line prefixed with its suite's name, the logs stay as they are.
// The counts come from DIR/NAME.tap when the suite wrote one (node --test's TAP
// reporter), else from the log: node --test's TAP or spec summary, or CTest's; a suite without
// counts shows "-". DIR/NAME.files, when written, gives each test file's time.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// --- reading the suites' own outputs --------------------------------------------------------

// A count of node --test's closing summary ("# pass 3" in TAP, "ℹ pass 3" in spec).
function summaryNumber(text, mark, key) {
  const m = new RegExp(`^${mark} ${key} (\\d+)$`, 'm').exec(text);
  return m ? Number(m[1]) : null;
}

// node --test, TAP: the run's summary and the failing tests, each with the file it is in. A
// failure whose own subtests failed is left out: those name it better.
export function parseTap(text) {
  const num = (key) => summaryNumber(text, '#', key);
  const passed = num('pass');
  const failed = num('fail');
  if (passed === null && failed === null) return null;
  const failures = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const bad = /^( *)not ok \d+ - (.+?)(?: # (.*))?$/.exec(lines[i]);
    // A test marked todo (or skipped) that fails does not fail the suite, as node --test has it.
    if (!bad || /^(TODO|SKIP)\b/i.test(bad[3] || '')) continue;
    const yaml = [];
    for (let j = i + 1; j < lines.length && !/^\s*\.\.\.$/.test(lines[j]); j++) yaml.push(lines[j]);
    const field = (key) => {
      const m = new RegExp(`^\\s+${key}: '?(.*?)'?$`).exec(yaml.find((l) => new RegExp(`^\\s+${key}:`).test(l)) || '');
      return m ? m[1] : '';
    };
    if (field('failureType') === 'subtestsFailed') continue;
    const where = field('location').replace(/:\d+:\d+$/, '');
    const name = bad[2];
    failures.push(where && where !== name ? `${name} (${path.relative(process.cwd(), where)})` : path.relative(process.cwd(), name) || name);
  }
  // A file that timed out or failed to load is a "not ok" of its own, outside the counts.
  const counted = (failed || 0) + (num('cancelled') || 0);
  return { passed, failed: Math.max(counted, failures.length), failures, files: [] };
}

// Per-file times from the files reporter (scripts/test-files-reporter.mjs): "<ms> ok|failed <file>".
export function parseFileTimes(text) {
  const files = [];
  for (const line of text.split('\n')) {
    const m = /^([\d.]+) (ok|failed) (.+)$/.exec(line);
    if (m) files.push({ file: m[3], ms: Number(m[1]), ok: m[2] === 'ok' });
  }
  return files;
}

// node --test, spec reporter: "ℹ pass N", "ℹ fail N", and the list after "✖ failing tests:".
export function parseSpec(text) {
  const num = (key) => summaryNumber(text, 'ℹ', key);
  const passed = num('pass');
  const failed = num('fail');
  if (passed === null && failed === null) return null;
  const failures = [];
  const at = text.indexOf('✖ failing tests:');
  if (at >= 0) {
    for (const line of text.slice(at).split('\n').slice(1)) {
      const m = /^\s*✖ (.+?)(?: \([\d.]+m?s\))?$/.exec(line);
      if (m) failures.push(m[1]);
    }
  }
  return { passed, failed: (failed || 0) + (num('cancelled') || 0), failures: [...new Set(failures)], files: [] };
}

// CTest: "NN% tests passed, F tests failed out of T" and the names under "The following tests
// FAILED:".
export function parseCtest(text) {
  const m = /(\d+)% tests passed, (\d+) tests? failed out of (\d+)/.exec(text);
  if (!m) return null;
  const failed = Number(m[2]);
  const failures = [];
  const at = text.indexOf('The following tests FAILED:');
  if (at >= 0) {
    for (const line of text.slice(at).split('\n').slice(1)) {
      const f = /^\s+\d+ - (\S+)/.exec(line);
      if (f) failures.push(f[1]);
      else if (line.trim() && !/^\s/.test(line)) break;
    }
  }
  return { passed: Number(m[3]) - failed, failed, failures, files: [] };
}

export function readCounts(log, tap, fileTimes) {
  const counts = (tap && parseTap(tap)) || parseTap(log) || parseSpec(log) || parseCtest(log) || null;
  if (counts && fileTimes) counts.files = parseFileTimes(fileTimes);
  return counts;
}

// --- the summary ------------------------------------------------------------------------------

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

// total: the run's own time (suites side by side overlap); else the suites' times added.
export function summarize(results, { slowest = 5, total = null } = {}) {
  const rows = [['suite', 'passed', 'failed', 'time', 'result']];
  for (const r of results) {
    const c = r.counts;
    rows.push([r.name, c ? String(c.passed ?? 0) : '-', c ? String(c.failed ?? 0) : '-', seconds(r.ms), r.ok ? 'ok' : 'FAILED']);
  }
  rows.push(['all', '', '', seconds(total ?? results.reduce((n, r) => n + r.ms, 0)), results.every((r) => r.ok) ? 'ok' : 'FAILED']);
  const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => row[i].length)));
  const line = (row) => row.map((cell, i) => (i === 0 || i === 4 ? cell.padEnd(widths[i]) : cell.padStart(widths[i]))).join('  ').trimEnd();
  const out = ['', 'Test summary', line(rows[0]), widths.map((w) => '-'.repeat(w)).join('  ')];
  for (const row of rows.slice(1, -1)) out.push(line(row));
  out.push(widths.map((w) => '-'.repeat(w)).join('  '), line(rows[rows.length - 1]));
  for (const r of results) {
    if (r.ok) continue;
    const names = r.counts?.failures?.length ? r.counts.failures : [`exit status ${r.code}${r.counts ? '' : ' (see its log)'}`];
    out.push('', `${r.name} failed:`, ...names.map((n) => `  - ${n}`));
    if (r.log) out.push(`  log: ${r.log}`);
  }
  for (const r of results) {
    const files = (r.counts?.files || []).filter((f) => f.ms !== null).sort((a, b) => b.ms - a.ms).slice(0, slowest);
    if (!files.length) continue;
    out.push('', `${r.name}: slowest files`);
    for (const f of files) out.push(`  ${seconds(f.ms).padStart(8)}  ${path.relative(process.cwd(), f.file) || f.file}`);
  }
  return out.join('\n');
}

// --- running ----------------------------------------------------------------------------------

// Whole lines of a stream, each prefixed, so that suites side by side do not cut into each
// other's lines.
function prefixed(out, prefix) {
  let rest = '';
  return {
    write(d) {
      const lines = (rest + d).split('\n');
      rest = lines.pop();
      for (const l of lines) out.write(`${prefix}${l}\n`);
    },
    end() {
      if (rest) out.write(`${prefix}${rest}\n`);
      rest = '';
    },
  };
}

function runSuite(name, command, dir, { together = false } = {}) {
  const logFile = path.join(dir, `${name}.log`);
  const tapFile = path.join(dir, `${name}.tap`);
  const timesFile = path.join(dir, `${name}.files`);
  for (const f of [tapFile, timesFile]) fs.rmSync(f, { force: true });
  const log = fs.createWriteStream(logFile);
  const started = Date.now();
  console.log(`\n=== ${name}: ${command}`);
  return new Promise((resolve) => {
    const child = spawn('bash', ['-c', command], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TEST_REPORT_DIR: dir } });
    let text = '';
    const outs = [];
    const take = (stream, terminal) => {
      const out = together ? prefixed(terminal, `${name} | `) : terminal;
      outs.push(out);
      stream.on('data', (d) => {
        out.write(d);
        log.write(d);
        text += d;
      });
    };
    take(child.stdout, process.stdout);
    take(child.stderr, process.stderr);
    const done = (code) => {
      if (together) for (const out of outs) out.end();
      log.end();
      const ms = Date.now() - started;
      const read = (f) => (fs.existsSync(f) ? fs.readFileSync(f, 'utf8') : null);
      const counts = readCounts(text, read(tapFile), read(timesFile));
      // A suite counts as passed only when it says so twice: exit status 0 and no failed test.
      const ok = code === 0 && !(counts && counts.failed > 0);
      resolve({ name, command, code, ms, counts, ok, log: logFile });
    };
    child.on('error', () => done(127));
    child.on('close', (code, signal) => done(code ?? (signal ? 128 : 1)));
  });
}

export async function main(argv) {
  let dir = 'test-logs';
  let together = false;
  const suites = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--dir') dir = argv[++i];
    else if (argv[i] === '--together') together = true;
    else {
      const eq = argv[i].indexOf('=');
      if (eq <= 0) throw new Error(`not NAME=COMMAND: ${argv[i]}`);
      suites.push([argv[i].slice(0, eq), argv[i].slice(eq + 1)]);
    }
  }
  if (!suites.length) throw new Error('usage: node scripts/test-report.mjs [--dir DIR] [--together] NAME=COMMAND ...');
  fs.mkdirSync(dir, { recursive: true });
  const started = Date.now();
  let results = [];
  if (together) results = await Promise.all(suites.map(([name, command]) => runSuite(name, command, dir, { together })));
  else for (const [name, command] of suites) results.push(await runSuite(name, command, dir));
  const summary = summarize(results, { total: Date.now() - started });
  console.log(summary);
  fs.writeFileSync(path.join(dir, 'summary.txt'), `${summary}\n`);
  return results.every((r) => r.ok) ? 0 : 1;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).then(
    (code) => process.exit(code),
    (err) => {
      console.error(`test-report: ${err.message}`);
      process.exit(2);
    },
  );
}
