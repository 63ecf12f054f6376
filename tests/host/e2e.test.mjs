// Encryption keys on the real host: the key database lives in the instance's own web-data
// folder, so a DM pop-out of an instance opens the pair its main window stored (slot 0 and
// slot 1 alike), two instances signed in to different accounts keep their own databases, and
// the database outlives a restart of the host in the same slot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, TEST_LIMIT, slotOf, tempHome, waitFor } from './harness.mjs';
import { openAppWindow } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';
import { serverKeyDatabaseName } from '../../web/js/native/e2e/e2eStore.js';

const ready = (page) => waitFor(() => page.evaluate(() => window.bramlyneFeatures.e2e.e2eReady()), { what: 'a ready key store' });

// The key database names of this profile and the x coordinate of the pair under one name.
const keysOf = (page, username) => page.evaluate(async (name) => {
  const dbName = await window.bramlyneFeatures.e2e.keyDatabaseFor(name);
  const names = (await indexedDB.databases()).map((d) => d.name).filter((n) => n.startsWith('morva_e2e'));
  if (!names.includes(dbName)) return { names, x: null };
  const db = await new Promise((resolve, reject) => {
    const req = indexedDB.open(dbName);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  const pub = await new Promise((resolve) => {
    const req = db.transaction('keys').objectStore('keys').get('pub');
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => resolve(null);
  });
  db.close();
  return { names, x: pub ? (await crypto.subtle.exportKey('jwk', pub)).x : null };
}, username);

test('DM pop-outs use their instance\'s pair; instances keep their own databases; a restart keeps it', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const users = ['Keeper.One', 'Keeper.Two'].map((username) => server.control.createUser({ username, password: 'host e2e pw' }));
  const code = 'dm-host-keys';
  server.control.addChannel({ code, is_dm: true, members: users.map((u) => u.user.id), dm_target: { id: users[1].user.id, username: users[1].user.username } });
  const home = tempHome();
  let hosts = [new HostProcess({ home }), new HostProcess({ home })];
  try {
    await hosts[0].start();
    await hosts[0].page();
    await hosts[1].start();
    await hosts[1].page();
    assert.deepEqual(hosts.map((h) => slotOf(h.pid)), [0, 1]);
    const keys = [];
    for (const [i, h] of hosts.entries()) {
      const main = await openCard(h, server.chatOrigin);
      await signIn(main, users[i].user.username, 'host e2e pw');
      await waitFor(() => inLobby(main), { what: 'lobby' });
      await ready(main);
      await waitFor(() => server.control.publicKeyOf(users[i].user.id), { what: 'the published key' });
      const published = server.control.publicKeyOf(users[i].user.id);
      assert.equal((await keysOf(main, users[i].user.username)).x, published.x);
      const popout = await openAppWindow(h, main, { label: `dm-${code}`, url: `index.html?popout=dm&code=${code}`, visible: false });
      await ready(popout);
      assert.equal((await keysOf(popout, users[i].user.username)).x, published.x, `slot ${i}: the pop-out reads the main window's pair`);
      // The pop-out opened the stored pair: no new pair, no second backup.
      assert.deepEqual(server.control.publicKeyOf(users[i].user.id), published);
      keys.push(published.x);
    }
    const names = await Promise.all(hosts.map(async (h, i) => (await keysOf(await h.page(), users[i].user.username)).names));
    // The test's server is not the built-in one, so each name carries the hash of its origin.
    const expected = await Promise.all(users.map(async (u) => [await serverKeyDatabaseName(u.user.username, server.chatOrigin, 'http://127.0.0.1:3210')]));
    assert.deepEqual(names, expected);
    assert.ok(expected.every(([n]) => /^morva_e2e_keeper-2e-(one|two)@[0-9a-f]{64}$/.test(n)));

    // Slot 0 again after a restart: the pair is still there, and signing in keeps it.
    await hosts[0].kill('SIGTERM');
    const uploads = () => server.control.log.entries.filter((e) => e.kind === 'event' && e.event === 'store-encrypted-key').length;
    const before = uploads();
    hosts[0] = new HostProcess({ home });
    await hosts[0].start();
    const again = await openCard(hosts[0], server.chatOrigin);
    assert.equal(slotOf(hosts[0].pid), 0, 'the same slot again');
    assert.equal((await keysOf(again, users[0].user.username)).x, keys[0]);
    await signIn(again, users[0].user.username, 'host e2e pw');
    await waitFor(() => inLobby(again), { what: 'lobby after the restart' });
    await ready(again);
    assert.equal((await keysOf(again, users[0].user.username)).x, keys[0]);
    assert.equal(uploads(), before, 'no new backup after the restart');
  } finally {
    await Promise.all(hosts.map((h) => h.kill('SIGKILL').catch(() => {})));
    home.cleanup();
    await server.close();
  }
});
