// Saved passwords in the session's Secret Service (gnome-keyring, unlocked by the runner).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { HostProcess, execFileP } from './harness.mjs';
import { call } from './pages.mjs';

const unique = () => crypto.randomBytes(6).toString('hex');

async function secretItems(username) {
  const { stdout } = await execFileP('secret-tool', ['search', '--all', 'server', 'com.bramlyne.native', 'user', username]);
  return stdout.split('\n').filter((l) => l.startsWith('[')).length;
}

// Another program's item under our service and a user name, holding raw bytes.
function storeRaw(username, bytes) {
  return new Promise((resolve, reject) => {
    const p = spawn('secret-tool', ['store', '--label=foreign', 'xdg:schema', 'org.qt.keychain', 'server',
      'com.bramlyne.native', 'user', username, 'type', 'plaintext'], { stdio: ['pipe', 'ignore', 'pipe'] });
    let err = '';
    p.stderr.on('data', (d) => (err += d));
    p.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(err))));
    p.stdin.end(bytes);
  });
}

function filesUnder(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(p));
    else if (entry.isFile()) out.push(p);
  }
  return out;
}

test('save, read, replace and delete for two accounts, with the limits', async () => {
  const host = await new HostProcess().start();
  const alice = `alice-${unique()}`;
  const bob = `Bob ${unique()}`; // taken exactly as given: capitals and a blank
  const eve = `eve-${unique()}`;
  const secrets = { a1: `first-${unique()}`, a2: `second-${unique()}`, b: `bob-${unique()}`, astral: `🔑-${unique()}-𝄞` };
  try {
    const page = await host.page();
    const get = async (username) => call(page, 'get_saved_password', { username });
    const save = async (username, password) => call(page, 'save_saved_password', { username, password });
    const del = async (username) => call(page, 'delete_saved_password', { username });
    const ok = (value) => ({ ok: true, value });
    const pick = ({ ok: good, value, error }) => (good ? { ok: good, value } : { ok: good, error });

    const steps = [
      [() => get(alice), ok(null), 'nothing saved yet'],
      [() => save(alice, secrets.a1), ok(null)],
      [() => save(bob, secrets.b), ok(null)],
      [() => get(alice), ok(secrets.a1)],
      [() => get(bob), ok(secrets.b)],
      [() => save(alice, secrets.a2), ok(null), 'replace'],
      [() => get(alice), ok(secrets.a2)],
      [() => get(bob.toLowerCase()), ok(null), 'no case folding'],
      [() => save(bob, ''), ok(null)],
      [() => get(bob), ok(''), 'an empty password is not a missing one'],
      [() => save(bob, secrets.astral), ok(null)],
      [() => get(bob), ok(secrets.astral), 'characters outside the BMP'],
      [() => del(alice), ok(null)],
      [() => get(alice), ok(null)],
      [() => del(alice), ok(null), 'deleting twice'],
    ];
    for (const [run, expected, what] of steps) assert.deepEqual(pick(await run()), expected, what);

    // Over a limit: an error, and the store is not touched.
    const tooLong = await save(bob, 'x'.repeat(1281));
    assert.equal(tooLong.ok, false);
    assert.match(tooLong.error, /1280/);
    assert.deepEqual(pick(await get(bob)), ok(secrets.astral), 'the earlier password stays');
    assert.deepEqual(pick(await save(bob, '😀'.repeat(640))), ok(null), '1280 code units fit');
    assert.deepEqual(pick(await get(bob)), ok('😀'.repeat(640)));
    const longName = 'é'.repeat(257); // 514 bytes
    for (const reply of [await get(longName), await save(longName, 'x'), await del(longName)]) {
      assert.equal(reply.ok, false);
      assert.match(reply.error, /513/);
    }

    // A foreign item that is not valid UTF-8 reads as an error, not as a mangled password.
    await storeRaw(eve, Buffer.from([0x6f, 0x6b, 0xff, 0xfe]));
    const foreign = await get(eve);
    assert.equal(foreign.ok, false, JSON.stringify(foreign));
    assert.match(foreign.error, /not valid UTF-8/);
    assert.deepEqual(pick(await del(eve)), ok(null));
    assert.equal(await secretItems(eve), 0);

    assert.equal(await secretItems(alice), 0);
    assert.equal(await secretItems(bob), 1, 'one item per account');
    await save(alice, secrets.a1);
    assert.equal(await secretItems(alice), 1);

    // Nothing of a password lands in the host's own folders (web storage included).
    const needles = Object.values(secrets).flatMap((s) => [Buffer.from(s, 'utf8'), Buffer.from(s, 'utf16le')]);
    for (const file of filesUnder(host.home.dir)) {
      const bytes = fs.readFileSync(file);
      for (const needle of needles) assert.equal(bytes.includes(needle), false, `${file} holds a password`);
    }
  } finally {
    for (const user of [alice, bob, eve]) {
      await execFileP('secret-tool', ['clear', 'server', 'com.bramlyne.native', 'user', user]).catch(() => {});
    }
    await host.stop();
  }
});

test('without a Secret Service every password command answers an error and the host goes on', async () => {
  const host = await new HostProcess({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bramlyne-bus' } }).start();
  try {
    const page = await host.page();
    for (const [cmd, args] of [
      ['get_saved_password', { username: 'alice' }],
      ['save_saved_password', { username: 'alice', password: 'pw' }],
      ['delete_saved_password', { username: 'alice' }],
    ]) {
      const reply = await call(page, cmd, args);
      assert.equal(reply.ok, false, cmd);
      assert.equal(typeof reply.error, 'string');
      assert.ok(reply.error.length > 0);
    }
    assert.deepEqual(await call(page, 'os_perf_tier').then((r) => r.ok), true);
    assert.equal(host.proc.exitCode, null);
  } finally {
    await host.stop();
  }
});
