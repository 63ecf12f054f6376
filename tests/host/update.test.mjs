// download_and_install_update against a loopback https server whose authority the host trusts
// through SSL_CERT_FILE; the installers are signed with the test build's update key.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { HOST_BIN, HostProcess, openFiles, waitFor } from './harness.mjs';
import { installerCopies, makeTestCa, readRecord } from './update_fixtures.mjs';
import { startInstallerServer } from '../../devserver/features/update.mjs';

const KEY = path.join(path.dirname(HOST_BIN), 'update-test-key', 'private.pem');
const UNVERIFIED = 'The installer could not be verified as signed by the Bramlyne publisher; it was not started';
const skip = fs.existsSync(KEY) ? false : `no test update key next to ${HOST_BIN} (built with a publisher key)`;

let tmp;
let tls;
let server;
let copies;

before(async () => {
  if (skip) return;
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-update-test-'));
  tls = await makeTestCa(tmp);
  copies = installerCopies(fs.readFileSync(KEY, 'utf8'));
  server = await startInstallerServer({
    key: tls.key,
    cert: tls.cert,
    files: {
      '/dl/Bramlyne-Setup.run': { body: copies.signed },
      '/dl/unsigned.run': { body: copies.unsigned },
      '/dl/tampered.run': { body: copies.tampered },
      '/dl/chunked/tampered.run': { body: copies.tampered, chunked: true },
      '/dl/latest/': { body: copies.unsigned },
      '/dl/go': { location: '/dl/tampered.run' },
    },
  });
});

after(async () => {
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

function startHost(name) {
  const runtime = path.join(tmp, `${name}-runtime`);
  fs.mkdirSync(runtime, { mode: 0o700 });
  const out = path.join(tmp, `${name}-installer.txt`);
  const host = new HostProcess({
    env: { SSL_CERT_FILE: tls.ca, XDG_RUNTIME_DIR: runtime, BRAMLYNE_TEST_INSTALLER_OUT: out },
  });
  return { host, runtime, out };
}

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
  const call = async (cmd, args, timeout = 20000) => {
    const id = await send(cmd, args);
    return waitFor(() => page.evaluate((id) => window.__upd.replies[id] || null, id), { timeout, what: `${cmd} reply` });
  };
  const takeEvents = () =>
    page.evaluate(() => {
      const e = window.__upd.events;
      window.__upd.events = [];
      return e;
    });
  const listen = await call('plugin:event|listen', { event: 'update-download-progress' });
  assert.equal(listen.ok, true, JSON.stringify(listen));
  return { page, send, call, takeEvents };
}

const update = (d, url) => d.call('download_and_install_update', { url });

test('refused and failed downloads answer their text and start nothing', { skip }, async () => {
  const { host, runtime, out } = startHost('fail');
  await host.start();
  try {
    const d = await drive(host);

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

    // A path ending in "/" (with a query) saves under the default name, in a private folder.
    const latest = await update(d, `${server.origin}/dl/latest/?channel=stable`);
    assert.equal(latest.error, UNVERIFIED);
    const dirs = fs.readdirSync(runtime).filter((n) => n.startsWith('bramlyne-update-'));
    assert.equal(dirs.length, 5, 'one private folder per download that reached the file');
    const names = dirs.map((n) => fs.readdirSync(path.join(runtime, n))).flat();
    assert.ok(names.includes('Bramlyne_Update.exe'), names.join());
    assert.ok(names.includes('unsigned.run'));
    for (const n of dirs) assert.equal(fs.statSync(path.join(runtime, n)).mode & 0o777, 0o700);

    assert.equal(fs.existsSync(out), false, 'no installer ran');
    assert.equal(host.proc.exitCode, null, 'the host keeps running after failures');
  } finally {
    await host.stop();
  }
});

test('a signed installer starts with /P /UPDATE /R, holds no lock, and the host exits 0', { skip }, async () => {
  const { host, out } = startHost('ok');
  await host.start();
  let installerPid = 0;
  try {
    const d = await drive(host);
    const lock = await d.call('acquire_login_lock', { username: 'alice' });
    assert.equal(lock.value, true, JSON.stringify(lock));
    const hostLocks = openFiles(host.pid).filter((f) => f.endsWith('.lock'));
    assert.ok(hostLocks.some((f) => f.includes('session-locks')), hostLocks.join());

    await d.send('download_and_install_update', { url: `${server.origin}/dl/Bramlyne-Setup.run` });
    const exit = await host.exited;
    assert.deepEqual(exit, { code: 0, signal: null });

    await waitFor(() => fs.existsSync(out), { what: 'installer record' });
    const rec = readRecord(out);
    installerPid = rec.pid;
    assert.deepEqual(rec.args, ['/P', '/UPDATE', '/R']);
    const held = openFiles(installerPid);
    assert.deepEqual(held.filter((f) => f.endsWith('.lock')), [], held.join());
    for (const f of hostLocks) assert.ok(!held.includes(f));
  } finally {
    if (fs.existsSync(path.dirname(out))) fs.writeFileSync(`${out}.release`, '');
    if (installerPid) await waitFor(() => !fs.existsSync(`/proc/${installerPid}`), { what: 'installer end' }).catch(() => {});
    await host.stop();
  }
});
