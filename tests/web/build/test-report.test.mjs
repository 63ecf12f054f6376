// The runner behind `make test`: every suite runs even after a failure, the summary names each
// suite's counts and failing tests, and the exit status is 1 when any suite failed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { parseCtest, parseSpec, parseTap, summarize } from '../../../scripts/test-report.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const runner = path.join(root, 'scripts', 'test-report.mjs');
const reporter = path.join(root, 'scripts', 'test-files-reporter.mjs');
const run = promisify(execFile);
// The runs below are runs of their own, not parts of this one.
const { NODE_TEST_CONTEXT, ...ownEnv } = process.env;
void NODE_TEST_CONTEXT;

let dir;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'test-report-'));
  fs.mkdirSync(path.join(dir, 'suite'));
  fs.writeFileSync(path.join(dir, 'suite', 'good.test.mjs'), "import { test } from 'node:test';\ntest('adds', () => {});\n");
  fs.writeFileSync(path.join(dir, 'suite', 'bad.test.mjs'), [
    "import { describe, test } from 'node:test';",
    "import assert from 'node:assert/strict';",
    "describe('numbers', () => {",
    "  test('one is two', () => assert.equal(1, 2));",
    "  test('two is two', () => assert.equal(2, 2));",
    '});',
    '',
  ].join('\n'));
});
after(() => fs.rmSync(dir, { recursive: true, force: true }));

// A node --test run of the tiny suite, with the reporters make uses.
const nodeSuite = (name, files) => `node --test --test-concurrency=2 --test-reporter=spec --test-reporter-destination=stdout `
  + `--test-reporter=tap --test-reporter-destination="$TEST_REPORT_DIR/${name}.tap" `
  + `--test-reporter=${reporter} --test-reporter-destination="$TEST_REPORT_DIR/${name}.files" ${files}`;

async function report(suites, flags = []) {
  const logs = fs.mkdtempSync(path.join(dir, 'logs-'));
  const args = ['--dir', logs, ...flags, ...suites.map(([n, c]) => `${n}=${c}`)];
  try {
    const { stdout } = await run(process.execPath, [runner, ...args], { cwd: dir, env: ownEnv });
    return { code: 0, stdout, logs };
  } catch (err) {
    return { code: err.code, stdout: err.stdout, logs };
  }
}

// A row of the summary table, which comes after the suites' own output.
const row = (stdout, name) => stdout.slice(stdout.lastIndexOf('Test summary')).split('\n')
  .find((l) => l.startsWith(`${name} `))?.trim().split(/\s{2,}/);

describe('running the suites', () => {
  test('a failing suite does not stop the later ones; the summary names it and the run fails', async () => {
    const { code, stdout, logs } = await report([
      ['lint', 'true'],
      ['web', nodeSuite('web', 'suite/good.test.mjs suite/bad.test.mjs')],
      ['cpp', "printf '50%% tests passed, 1 tests failed out of 2\\n\\nThe following tests FAILED:\\n\\t  2 - shell_table (Failed)\\n'; exit 8"],
      ['host', 'echo ran > host-ran; true'],
    ]);
    assert.equal(code, 1);
    assert.ok(fs.existsSync(path.join(dir, 'host-ran')), 'the suite after the failures ran');
    assert.deepEqual(row(stdout, 'lint').slice(1, 3), ['-', '-']);
    assert.equal(row(stdout, 'lint').at(-1), 'ok');
    assert.deepEqual(row(stdout, 'web').slice(1, 3), ['2', '1']);
    assert.equal(row(stdout, 'web').at(-1), 'FAILED');
    assert.deepEqual(row(stdout, 'cpp').slice(1, 3), ['1', '1']);
    assert.equal(row(stdout, 'host').at(-1), 'ok');
    assert.equal(row(stdout, 'all').at(-1), 'FAILED');
    assert.match(stdout, /web failed:\n {2}- one is two \(suite\/bad\.test\.mjs\)\n/);
    assert.match(stdout, /cpp failed:\n {2}- shell_table\n/);
    assert.match(stdout, /web: slowest files\n.* s {2}suite\/(good|bad)\.test\.mjs\n.* s {2}suite\/(good|bad)\.test\.mjs/);
    assert.equal(fs.readFileSync(path.join(logs, 'summary.txt'), 'utf8').trim(), stdout.slice(stdout.indexOf('Test summary')).trim());
  });

  test('all suites passing exits 0', async () => {
    const { code, stdout } = await report([['lint', 'true'], ['web', nodeSuite('web', 'suite/good.test.mjs')]]);
    assert.equal(code, 0, stdout);
    assert.deepEqual(row(stdout, 'web').slice(1), ['1', '0', row(stdout, 'web')[3], 'ok']);
    assert.equal(row(stdout, 'all').at(-1), 'ok');
  });

  test('exit status 0 with a failed test, or a failing status without counts, is a failure', async () => {
    fs.writeFileSync(path.join(dir, 'quiet.tap'), "# pass 3\n# fail 1\nnot ok 4 - lost\n  ---\n  location: '/x/y.test.mjs:1:1'\n  ...\n");
    const { code, stdout } = await report([
      ['quiet', 'cat quiet.tap'],
      ['fuzz', 'echo crashed; exit 77'],
    ]);
    assert.equal(code, 1);
    assert.equal(row(stdout, 'quiet').at(-1), 'FAILED');
    assert.match(stdout, /quiet failed:\n {2}- lost \(.*y\.test\.mjs\)/);
    assert.match(stdout, /fuzz failed:\n {2}- exit status 77 \(see its log\)\n {2}log: .*fuzz\.log/);
  });

  test('--together runs the suites at once: the terminal gets whole lines by suite, each log its own', async () => {
    // Each suite waits for the other's mark, which only suites side by side can both see.
    const waitFor = (mark) => `for i in $(seq 1 600); do [ -e ${mark} ] && break; sleep 0.05; done; [ -e ${mark} ]`;
    const { code, stdout, logs } = await report([
      ['one', `printf 'one says'; touch one-up; ${waitFor('two-up')}; sleep 0.5; echo ' hello'`],
      ['two', `touch two-up; ${waitFor('one-up')}; sleep 0.5; echo 'two says hi'; exit 4`],
    ], ['--together']);
    assert.equal(code, 1);
    assert.match(stdout, /^one \| one says hello$/m);
    assert.match(stdout, /^two \| two says hi$/m);
    assert.equal(fs.readFileSync(path.join(logs, 'one.log'), 'utf8'), 'one says hello\n');
    assert.equal(row(stdout, 'one').at(-1), 'ok');
    assert.equal(row(stdout, 'two').at(-1), 'FAILED');
    assert.match(stdout, /two failed:\n {2}- exit status 4/);
    // The run's time is its own, not the two suites' added.
    const secs = (name) => Number(row(stdout, name).at(-2).replace(' s', ''));
    assert.ok(secs('all') < secs('one') + secs('two'), stdout);
  });
});

describe('reading suite outputs', () => {
  test('CTest, spec and TAP summaries', () => {
    const cases = [
      [parseCtest, '100% tests passed, 0 tests failed out of 12\n', { passed: 12, failed: 0, failures: [] }],
      [parseCtest, 'no summary here\n', null],
      [parseSpec, '✖ failing tests:\n\ntest at a.mjs:1:1\n✖ lost (2.5ms)\nℹ tests 4\nℹ pass 3\nℹ fail 1\nℹ cancelled 0\n', { passed: 3, failed: 1, failures: ['lost'] }],
      [parseTap, '# Subtest: g\n    not ok 1 - inner\n      ---\n      failureType: \'testCodeFailure\'\n      ...\nnot ok 1 - g\n  ---\n  failureType: \'subtestsFailed\'\n  ...\n# pass 0\n# fail 1\n# cancelled 1\n',
        { passed: 0, failed: 2, failures: ['inner'] }],
      // A hung file, stopped by --test-timeout, counts though node's summary leaves it out.
      [parseTap, `not ok 1 - ${path.join(process.cwd(), 'slow.test.mjs')}\n  ---\n  failureType: 'testTimeoutFailure'\n  ...\n# pass 4\n# fail 0\n`,
        { passed: 4, failed: 1, failures: ['slow.test.mjs'] }],
      // A failing test marked todo is no failure, as node --test counts it.
      [parseTap, 'not ok 1 - known # TODO a known fault\n  ---\n  ...\nok 2 - fine\n# pass 1\n# fail 0\n# todo 1\n',
        { passed: 1, failed: 0, failures: [] }],
    ];
    for (const [parse, text, want] of cases) {
      const got = parse(text);
      assert.deepEqual(got && { passed: got.passed, failed: got.failed, failures: got.failures }, want, text);
    }
  });

  test('the summary lists only the slowest files, slowest first', () => {
    const files = Array.from({ length: 7 }, (_, i) => ({ file: path.join(process.cwd(), `f${i}.test.mjs`), ms: i * 1000, ok: true }));
    const text = summarize([{ name: 'web', ms: 9000, ok: true, counts: { passed: 7, failed: 0, failures: [], files } }]);
    const listed = text.split('\n').filter((l) => /f\d\.test\.mjs$/.test(l)).map((l) => l.trim().split(/\s+/).pop());
    assert.deepEqual(listed, ['f6.test.mjs', 'f5.test.mjs', 'f4.test.mjs', 'f3.test.mjs', 'f2.test.mjs']);
  });
});

describe('the stress run', () => {
  // A stand-in make: says what it was asked and fails, as a red suite would.
  const fakeMake = () => {
    const bin = fs.mkdtempSync(path.join(dir, 'bin-'));
    fs.writeFileSync(path.join(bin, 'make'), '#!/bin/sh\necho "make $*"\nexit 3\n', { mode: 0o755 });
    return bin;
  };
  const script = path.join(root, 'scripts', 'stress-test.sh');
  // The stress run's own settings (this suite may run under it) stay out of the cases.
  const plain = Object.fromEntries(Object.entries(ownEnv).filter(([k]) => !k.startsWith('STRESS_')));
  const cores = async () => Number((await run('nproc')).stdout.trim());

  test('make test runs under N busy loops, which are gone afterwards; its status is kept', async () => {
    const cases = [
      { env: { STRESS_LOAD: '3' }, loops: 3 },
      { env: { STRESS_LOAD: '2', STRESS_FACTOR: '5' }, loops: 2 },
      { env: { STRESS_FACTOR: '1' }, loops: await cores() },
    ];
    for (const c of cases) {
      const env = { ...plain, PATH: `${fakeMake()}:${process.env.PATH}`, ...c.env };
      const err = await run('bash', [script, 'BUILD_DIR=elsewhere'], { env }).then(() => null, (e) => e);
      assert.equal(err?.code, 3, `the status of make test (${JSON.stringify(c.env)})`);
      assert.match(err.stdout, /^make test BUILD_DIR=elsewhere$/m);
      const pids = /(\d+) busy loops running \(pids ([\d ]+)\)/.exec(err.stdout)[2].split(' ').map(Number);
      assert.equal(pids.length, c.loops, JSON.stringify(c.env));
      for (const pid of pids) assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' }, `loop ${pid} stopped`);
    }
  });

  test('without settings the load is three loops per core; a factor that is no number is refused', async () => {
    const bin = fakeMake();
    // Only the count is read here: the stand-in make ends the run before the loops do any harm.
    const err = await run('bash', [script], { env: { ...plain, PATH: `${bin}:${process.env.PATH}` } }).then(() => null, (e) => e);
    assert.match(err.stdout, new RegExp(`^stress-test: ${3 * (await cores())} busy loops running`, 'm'));
    const bad = await run('bash', [script], { env: { ...plain, STRESS_FACTOR: 'x', PATH: `${bin}:${process.env.PATH}` } }).then(() => null, (e) => e);
    assert.equal(bad?.code, 2);
    assert.match(bad.stderr, /STRESS_FACTOR must be a whole number/);
  });
});
