// download_and_install_update against a loopback https server whose authority the host trusts
// through SSL_CERT_FILE; the installers are signed with a key pair made for this run, whose
// public half the test build reads from $BRAMLYNE_UPDATE_TEST_PUBLIC_KEY.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { HostProcess, execFileP, openFiles, waitFor } from './harness.mjs';
import { installerCopies, makeTestCa, makeUpdateKey, readRecord } from './update_fixtures.mjs';
import { startInstallerServer } from '../../devserver/features/update.mjs';

const UNVERIFIED = 'The installer could not be verified as signed by the Bramlyne publisher; it was not started';
const NO_KEY = 'This build cannot install updates.';
const notNewer = (v) => `The installer's version ${v} is not newer than the installed version 4.3.4; it was not started`;

let tmp;
let tls;
let key;
let server;
let copies;
let releaseLatest;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-update-test-'));
  tls = await makeTestCa(tmp);
  key = makeUpdateKey(tmp);
  copies = installerCopies(key.privatePem);
  const latestHeld = new Promise((resolve) => (releaseLatest = resolve));
  server = await startInstallerServer({
    key: tls.key,
    cert: tls.cert,
    files: {
      '/dl/Bramlyne-Setup.run': { body: copies.signed },
      '/dl/unsigned.run': { body: copies.unsigned },
      '/dl/tampered.run': { body: copies.tampered },
      '/dl/chunked/tampered.run': { body: copies.tampered, chunked: true },
      '/dl/same.run': { body: copies.same },
      '/dl/older.run': { body: copies.older },
      '/dl/relabelled.run': { body: copies.relabelled },
      '/dl/huge.run': { body: copies.signed.subarray(0, 1024), length: 2 ** 30 + 1 },
      '/dl/latest/': { body: copies.unsigned, hold: () => latestHeld },
      '/dl/go': { location: '/dl/tampered.run' },
    },
  });
});

after(async () => {
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// A private runtime and temporary folder per host, so leftovers can be counted.
function startHost(name, { withKey = true, env: extra = {}, extraFds = [] } = {}) {
  const runtime = path.join(tmp, `${name}-runtime`);
  const temp = path.join(tmp, `${name}-temp`);
  fs.mkdirSync(runtime, { mode: 0o700 });
  fs.mkdirSync(temp, { mode: 0o700 });
  const out = path.join(tmp, `${name}-installer.txt`);
  const env = { SSL_CERT_FILE: tls.ca, XDG_RUNTIME_DIR: runtime, TMPDIR: temp, BRAMLYNE_TEST_INSTALLER_OUT: out };
  if (withKey) env.BRAMLYNE_UPDATE_TEST_PUBLIC_KEY = key.publicFile;
  return { host: new HostProcess({ env: { ...env, ...extra }, extraFds }), runtime, temp, out };
}

const leftovers = (...dirs) => dirs.flatMap((d) => fs.readdirSync(d).map((n) => path.join(d, n)));

// Takes over the page's transport: replies by id, and the progress events.
async function drive(host) {
  const page = await host.page();
  await page.evaluate(() => {
    window.__upd = { replies: {}, events: [], next: 9000 };
    window.bramlyneHostTransport.setReceiver((text) => {
      const m = JSON.parse(text);
      if (m.event === 'update-download-progress') window.__upd.events.push(m.payload);
      else if (m.id !== undefined) window.__upd.replies[m.id] = m;
    });
  });
  const send = (cmd, args) =>
    page.evaluate(
      (cmd, args) => {
        const id = ++window.__upd.next;
        window.bramlyneHostTransport.post(JSON.stringify({ id, cmd, args }));
        return id;
      },
      cmd,
      args,
    );
  const reply = (id) => waitFor(() => page.evaluate((id) => window.__upd.replies[id] || null, id), { what: `reply ${id}` });
  const call = async (cmd, args) => reply(await send(cmd, args));
  const takeEvents = () =>
    page.evaluate(() => {
      const e = window.__upd.events;
      window.__upd.events = [];
      return e;
    });
  const listen = await call('plugin:event|listen', { event: 'update-download-progress' });
  assert.equal(listen.ok, true, JSON.stringify(listen));
  return { page, send, reply, call, takeEvents };
}

const update = (d, url) => d.call('download_and_install_update', { url });

// A build that reads no test key cannot run this suite: said out loud, and a failure under
// `make test` (which sets BRAMLYNE_HOST_SUITE_COMPLETE), never a silent pass.
async function requireTestKey(t, d) {
  const r = await update(d, `${server.origin}/dl/missing.run`);
  if (r.error !== NO_KEY) return true;
  const reason = 'this host build reads no test update key (configure it with -DBRAMLYNE_UPDATE_TEST_KEY_FROM_ENV=ON)';
  if (process.env.BRAMLYNE_HOST_SUITE_COMPLETE) assert.fail(`update suite cannot run: ${reason}`);
  console.log(`# update suite skipped: ${reason}`);
  t.skip(reason);
  return false;
}

test('refused and failed downloads answer their text, start nothing and leave nothing behind', async (t) => {
  const { host, runtime, temp, out } = startHost('fail');
  await host.start();
  try {
    const d = await drive(host);
    if (!(await requireTestKey(t, d))) return;

    const before = server.connections;
    for (const url of [`http://127.0.0.1:${new URL(server.origin).port}/dl/Bramlyne-Setup.run`, 'ftp://127.0.0.1/x', '']) {
      const r = await update(d, url);
      assert.deepEqual([r.ok, r.error], [false, 'Invalid update URL'], url);
    }
    assert.equal(server.connections, before, 'a refused URL must not connect');

    const missing = await update(d, `${server.origin}/dl/missing.run`);
    assert.deepEqual([missing.ok, missing.error], [false, 'Download failed (404 Not Found)']);
    assert.deepEqual(await d.takeEvents(), []);

    // With a length: total is the length and percent climbs to 100.
    for (const p of ['/dl/unsigned.run', '/dl/tampered.run']) {
      const r = await update(d, server.origin + p);
      assert.deepEqual([r.ok, r.error], [false, UNVERIFIED], p);
      const events = await d.takeEvents();
      const size = server.files[p].body.length;
      assert.ok(events.length > 1, `several chunks for ${p}`);
      assert.deepEqual(Object.keys(events[0]).sort(), ['downloaded', 'percent', 'total']);
      for (const e of events) {
        assert.equal(e.total, size);
        assert.equal(e.percent, Math.trunc((e.downloaded * 100) / size));
      }
      assert.equal(events.at(-1).downloaded, size);
      assert.equal(events.at(-1).percent, 100);
    }

    // Chunked: no length, so total 0 and percent -1.
    const chunked = await update(d, `${server.origin}/dl/chunked/tampered.run`);
    assert.equal(chunked.error, UNVERIFIED);
    const cev = await d.takeEvents();
    assert.ok(cev.length > 0);
    assert.ok(cev.every((e) => e.total === 0 && e.percent === -1));
    assert.equal(cev.at(-1).downloaded, copies.tampered.length);

    // A redirect is followed to the file.
    const hitsBefore = server.hits.get('/dl/tampered.run') || 0;
    const redirected = await update(d, `${server.origin}/dl/go`);
    assert.equal(redirected.error, UNVERIFIED);
    assert.equal(server.hits.get('/dl/tampered.run'), hitsBefore + 1);

    // Validly signed, but not newer than the running host, or relabelled after signing.
    for (const [p, error] of [
      ['/dl/same.run', notNewer('4.3.4')],
      ['/dl/older.run', notNewer('4.3.3')],
      ['/dl/relabelled.run', UNVERIFIED],
    ]) {
      const r = await update(d, server.origin + p);
      assert.deepEqual([r.ok, r.error], [false, error], p);
    }

    // More than 1 GiB announced: refused before any byte is written.
    const huge = await update(d, `${server.origin}/dl/huge.run`);
    assert.deepEqual([huge.ok, huge.error],
      [false, `The update is too large: the server announced ${2 ** 30 + 1} bytes, more than the limit of 1 GiB`]);
    await d.takeEvents();

    // A path ending in "/" (with a query) saves under the default name, in a private folder;
    // looked at while the body is held after its first piece.
    const id = await d.send('download_and_install_update', { url: `${server.origin}/dl/latest/?channel=stable` });
    const folder = await waitFor(() => leftovers(runtime).find((f) => fs.readdirSync(f).length > 0), { what: 'download folder' });
    assert.match(path.basename(folder), /^bramlyne-update-/);
    assert.equal(fs.statSync(folder).mode & 0o777, 0o700);
    assert.deepEqual(fs.readdirSync(folder), ['Bramlyne_Update.exe']);
    releaseLatest();
    assert.equal((await d.reply(id)).error, UNVERIFIED);

    assert.deepEqual(leftovers(runtime, temp), [], 'no file or folder of a failed download stays');
    assert.equal(fs.existsSync(out), false, 'no installer ran');
    assert.equal(host.proc.exitCode, null, 'the host keeps running after failures');
  } finally {
    releaseLatest();
    await host.stop();
  }
});

test('a build that reads no publisher key requests nothing', async () => {
  const { host, runtime, temp } = startHost('nokey', { withKey: false });
  await host.start();
  try {
    const d = await drive(host);
    const before = server.connections;
    const r = await update(d, `${server.origin}/dl/Bramlyne-Setup.run`);
    assert.deepEqual([r.ok, r.error], [false, NO_KEY]);
    assert.equal(server.connections, before);
    assert.deepEqual(leftovers(runtime, temp), []);
  } finally {
    await host.stop();
  }
});

// A signed installer started by `host`: its record and what it holds open.
async function installAndRecord(t, host, out) {
  const d = await drive(host);
  if (!(await requireTestKey(t, d))) return null;
  const lock = await d.call('acquire_login_lock', { username: 'alice' });
  assert.equal(lock.value, true, JSON.stringify(lock));
  const hostFiles = openFiles(host.pid);
  assert.ok(hostFiles.some((f) => f.includes('session-locks')), hostFiles.join());

  await d.send('download_and_install_update', { url: `${server.origin}/dl/Bramlyne-Setup.run` });
  const exit = await host.exited;
  assert.deepEqual(exit, { code: 0, signal: null });
  await waitFor(() => fs.existsSync(out), { what: 'installer record' });
  const rec = readRecord(out);
  return { rec, hostFiles, held: openFiles(rec.pid) };
}

async function release(out, pid) {
  if (fs.existsSync(path.dirname(out))) fs.writeFileSync(`${out}.release`, '');
  if (pid) await waitFor(() => !fs.existsSync(`/proc/${pid}`), { what: 'installer end' }).catch(() => {});
}

test('a signed installer starts with /P /UPDATE /R, holds no lock, and the host exits 0', async (t) => {
  const { host, out } = startHost('ok');
  await host.start();
  let got = null;
  try {
    got = await installAndRecord(t, host, out);
    if (!got) return;
    assert.deepEqual(got.rec.args, ['/P', '/UPDATE', '/R']);
    assert.deepEqual(got.held.filter((f) => f.endsWith('.lock')), [], got.held.join());
    for (const f of got.hostFiles.filter((x) => x.endsWith('.lock'))) assert.ok(!got.held.includes(f));
  } finally {
    await release(out, got?.rec.pid);
    await host.stop();
  }
});

test('where close_range is missing, no descriptor of the host reaches the installer either', async (t) => {
  // close_range failing as on an older kernel (a preloaded stand-in), and a descriptor the
  // host inherited without close-on-exec, as a careless launcher leaves one.
  const shim = path.join(tmp, 'no-close-range.c');
  fs.writeFileSync(shim, '#include <errno.h>\nint close_range(unsigned a, unsigned b, int f) { (void)a; (void)b; (void)f; errno = ENOSYS; return -1; }\n');
  const lib = path.join(tmp, 'no-close-range.so');
  await execFileP('cc', ['-shared', '-fPIC', '-o', lib, shim]);
  const leaked = path.join(tmp, 'inherited.txt');
  fs.writeFileSync(leaked, 'inherited');
  const fd = fs.openSync(leaked, 'r');
  const { host, out } = startHost('noclose', { env: { LD_PRELOAD: lib }, extraFds: [fd] });
  await host.start();
  fs.closeSync(fd);
  let got = null;
  try {
    got = await installAndRecord(t, host, out);
    if (!got) return;
    assert.ok(got.hostFiles.includes(leaked), 'the host holds the inherited descriptor');
    assert.ok(!got.held.includes(leaked), `the installer holds ${got.held.join()}`);
    assert.deepEqual(got.held.filter((f) => f.endsWith('.lock')), []);
  } finally {
    await release(out, got?.rec.pid);
    await host.stop();
  }
});
