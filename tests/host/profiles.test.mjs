// One web profile per process: every window of an instance (pop-outs included) keeps its data
// in that instance's own slot folder, so no two processes ever open one folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { HostProcess, slotOf, tempHome, waitFor } from './harness.mjs';
import { openAppWindow } from './pages.mjs';

// What the engine says on standard error when two processes share a profile folder.
const STORAGE_ERROR = /leveldb|indexed_?db|LOCK: |Resource temporarily unavailable|lock file|database is locked/i;

// Writes a value to localStorage and to IndexedDB and reads both back.
const roundTrip = (value) =>
  new Promise((resolve) => {
    localStorage.setItem('profile-probe', value);
    const open = indexedDB.open('profile-probe', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kv');
    open.onerror = () => resolve({ error: String(open.error) });
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(value, 'k');
      tx.oncomplete = () => {
        const get = db.transaction('kv').objectStore('kv').get('k');
        get.onsuccess = () => resolve({ local: localStorage.getItem('profile-probe'), idb: get.result });
        get.onerror = () => resolve({ error: String(get.error) });
      };
      tx.onerror = () => resolve({ error: String(tx.error) });
    };
  });

test('pop-outs of two instances each keep their data in their own instance\'s folder', async () => {
  const home = tempHome();
  const hosts = [new HostProcess({ home }), new HostProcess({ home })];
  try {
    await Promise.all(hosts.map((h) => h.start()));
    for (const h of hosts) await h.page();
    assert.deepEqual(hosts.map((h) => slotOf(h.pid)).sort(), [0, 1]);
    const results = [];
    for (const h of hosts) {
      const main = await h.page();
      const popout = await openAppWindow(h, main, { label: `settings-p${slotOf(h.pid)}`, url: 'index.html?popout=settings', visible: false });
      const value = `slot-${slotOf(h.pid)}`;
      results.push([await popout.evaluate(roundTrip, value), value]);
      // The main window of the same instance sees what its pop-out stored: one profile.
      assert.equal(await main.evaluate(() => localStorage.getItem('profile-probe')), value);
    }
    for (const [got, value] of results) assert.deepEqual(got, { local: value, idb: value });
    // Each instance's values on disk are in its own folder.
    const own = { 0: home.appData, 1: path.join(home.appData, 'secondary-session-1') };
    for (const n of [0, 1]) assert.ok(fs.existsSync(path.join(own[n], 'WebEngine')), `slot ${n} folder`);
    for (const h of hosts) assert.doesNotMatch(h.stderr, STORAGE_ERROR);
  } finally {
    await Promise.all(hosts.map((h) => h.kill('SIGKILL')));
    home.cleanup();
  }
});

test('with no usable HOME or XDG folder the main page still shows the sign-in card', async () => {
  const rest = { ...process.env };
  for (const name of ['HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME']) delete rest[name];
  const host = new HostProcess({ baseEnv: rest, env: { XDG_CONFIG_HOME: '', XDG_DATA_HOME: '' } });
  await host.start();
  try {
    const page = await host.page();
    await waitFor(
      () => page.evaluate(() => getComputedStyle(document.getElementById('auth-screen')).display === 'flex'),
      { what: 'the sign-in card' },
    );
    assert.equal(await page.evaluate(() => { localStorage.setItem('k', 'v'); return localStorage.getItem('k'); }), 'v');
    assert.match(host.stderr, /keeps its web data in memory only/);
  } finally {
    await host.stop();
  }
});
