// Account login locks across real host processes sharing one configuration folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { HostProcess, lockHeld, tempHome, TEST_LIMIT } from './harness.mjs';
import { call, invoke } from './pages.mjs';

const LIMIT = TEST_LIMIT;

async function hosts(home, n) {
  const all = Array.from({ length: n }, () => new HostProcess({ home }));
  await Promise.all(all.map((h) => h.start()));
  return Promise.all(all.map(async (h) => ({ host: h, page: await h.page() })));
}

const acquire = (page, username) => invoke(page, 'acquire_login_lock', { username });

test('one account in one process at a time: release or kill -9 frees it at once', LIMIT, async () => {
  const home = tempHome();
  const [a, b] = await hosts(home, 2);
  const lockFile = (name) => path.join(home.appConfig, 'session-locks', `${name}.lock`);
  try {
    assert.equal(await acquire(a.page, 'Alice'), true);
    assert.equal(await lockHeld(lockFile('alice')), true);
    assert.equal(fs.statSync(lockFile('alice')).size, 0);
    // Any spelling that names the same account is the same lock.
    for (const name of ['Alice', 'alice', 'ALICE', 'a.lice!']) assert.equal(await acquire(b.page, name), false, name);
    // This process already holds it: false too, and the lock stays held.
    assert.equal(await acquire(a.page, 'alice'), false);
    assert.equal(await lockHeld(lockFile('alice')), true);

    assert.equal(await invoke(a.page, 'release_login_lock'), null);
    assert.equal(await lockHeld(lockFile('alice')), false);
    assert.ok(fs.existsSync(lockFile('alice')), 'lock files are never deleted');
    assert.equal(await acquire(b.page, 'alice'), true);
    assert.equal(await acquire(a.page, 'alice'), false);

    await b.host.kill('SIGKILL');
    assert.equal(await acquire(a.page, 'alice'), true);
    // Releasing twice is harmless.
    assert.equal(await invoke(a.page, 'release_login_lock'), null);
    assert.equal(await invoke(a.page, 'release_login_lock'), null);
  } finally {
    await Promise.all([a, b].map((x) => x.host.kill('SIGKILL')));
    home.cleanup();
  }
});

test('a process holds one account: taking another lets the first go', LIMIT, async () => {
  const home = tempHome();
  const [a, b] = await hosts(home, 2);
  const lockFile = (name) => path.join(home.appConfig, 'session-locks', `${name}.lock`);
  try {
    assert.equal(await acquire(a.page, 'alice'), true);
    assert.equal(await acquire(a.page, 'bob'), true);
    assert.equal(await lockHeld(lockFile('alice')), false);
    assert.equal(await lockHeld(lockFile('bob')), true);
    assert.equal(await acquire(b.page, 'alice'), true);
    assert.equal(await acquire(b.page, 'bob'), false);
    // A failed attempt keeps what was held before.
    assert.equal(await lockHeld(lockFile('alice')), true);
  } finally {
    await Promise.all([a, b].map((x) => x.host.kill('SIGKILL')));
    home.cleanup();
  }
});

test('lock file names: full Unicode lowercase, then only a-z, 0-9, "_" and "-"', LIMIT, async () => {
  const home = tempHome();
  const [a] = await hosts(home, 1);
  const dir = path.join(home.appConfig, 'session-locks');
  try {
    const cases = [
      ['Mary-Ann_99', 'mary-ann_99'],
      ['Ünïcödé User!', 'ncduser'],
      // Not an ASCII-only lowercase: the Kelvin sign becomes "k", the dotted capital I an "i".
      ['\u212Aelvin', 'kelvin'],
      ['\u0130stanbul', 'istanbul'],
      ['../../etc/passwd', 'etcpasswd'],
      ['a b\tc\u0000d', 'abcd'],
    ];
    for (const [username, file] of cases) {
      assert.equal(await acquire(a.page, username), true, username);
      assert.equal(await lockHeld(path.join(dir, `${file}.lock`)), true, `${username} -> ${file}.lock`);
    }
    assert.deepEqual(fs.readdirSync(dir).sort(), cases.map(([, f]) => `${f}.lock`).sort());

    // Nothing left after filtering: refused, and the lock held before is kept.
    for (const username of ['', '!!!', 'ÄÖÜ', '日本語']) {
      assert.deepEqual(await call(a.page, 'acquire_login_lock', { username }).then(({ ok, error }) => ({ ok, error })), {
        ok: false,
        error: 'Invalid username',
      }, JSON.stringify(username));
    }
    assert.equal(await lockHeld(path.join(dir, 'abcd.lock')), true);
  } finally {
    await a.host.kill('SIGKILL');
    home.cleanup();
  }
});

test('a lock path that is not a regular file is refused at once and left as it is', LIMIT, async () => {
  const home = tempHome();
  const [a] = await hosts(home, 1);
  const locks = path.join(home.appConfig, 'session-locks');
  try {
    fs.mkdirSync(locks, { recursive: true });
    // A FIFO would hold an open for writing until a reader came; a link would lock its target.
    execFileSync('mkfifo', [path.join(locks, 'fifo.lock')]);
    const target = path.join(home.dir, 'precious.txt');
    fs.writeFileSync(target, 'keep me');
    fs.symlinkSync(target, path.join(locks, 'linked.lock'));
    fs.mkdirSync(path.join(locks, 'folder.lock'));
    for (const name of ['fifo', 'linked', 'folder']) assert.equal(await acquire(a.page, name), false, name);
    assert.equal(fs.readFileSync(target, 'utf8'), 'keep me');
    assert.equal(await lockHeld(target), false);
    // The main thread was never blocked: the next account still locks.
    assert.equal(await acquire(a.page, 'bob'), true);
  } finally {
    await a.host.kill('SIGKILL');
    home.cleanup();
  }
});
