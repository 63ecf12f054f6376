// One user name on two chat servers in one instance: each server has a key database of its own
// (the default server's under the plain name), so a pair, its backup and a deletion never cross
// from one server to the other, and a message sealed on one never opens with the other's backup.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from '../../../devserver/server.mjs';
import { until, waitInPage } from '../harness/env.mjs';
import {
  conversationKey, envelope, keyDatabase, nodeKeys, openBackup, openEnvelope, privateKeyOf, signInOnCard, signedIn,
  storeReady, useEnv, wrapSecretOf,
} from './support.mjs';

const t = useEnv();
let other;
after(() => other?.close());

// Signs this window out of its server without a trace and brings up the card on `origin`.
async function switchServer(page, origin) {
  await page.evaluate(async (o) => {
    await window.bramlyneCore.hostBridge.invoke('release_login_lock', {});
    sessionStorage.clear();
    localStorage.setItem('bramlyne_server_url', o);
  }, origin);
  await page.reload();
  await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex'
    && document.getElementById('server-status-dot').classList.contains('online'));
}

const databases = (page) => page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name).filter((n) => n.startsWith('morva_e2e')).sort());

test('"alice" on the default server and "Alice" on another keep two databases; A\'s messages never open with B\'s backup', async () => {
  other = await start({ port: 0, webPort: 0, dist: null, quiet: true, corsOrigins: [t.env.webOrigin] });
  const home = t.env.control;
  const away = other.control;
  const alice = home.createUser({ username: 'alice', password: 'home pw 123' });
  const aliceAway = away.createUser({ username: 'Alice', password: 'away pw 456' });
  const bob = home.createUser({ username: 'bob' });
  const bobKeys = await nodeKeys();
  home.setPublicKey(bob.user.id, bobKeys.publicJwk);

  const { page } = await signedIn(t.env, { username: 'alice', password: 'home pw 123' });
  await storeReady(page);
  await until(() => home.keyBackupOf(alice.user.id), { what: 'the home backup' });
  // The public key goes up on its own request, which may come after the backup's.
  await until(() => home.publicKeyOf(alice.user.id), { what: 'the home public key' });
  const onHome = await keyDatabase(page, 'alice');
  assert.equal(onHome.dbName, 'morva_e2e_alice', 'the default server keeps the plain name');
  const sealed = await envelope('for alice at home', await conversationKey(bobKeys.priv, home.publicKeyOf(alice.user.id)));

  await switchServer(page, other.chatOrigin);
  await signInOnCard(page, { username: 'Alice', password: 'away pw 456' });
  await storeReady(page);
  await until(() => away.keyBackupOf(aliceAway.user.id), { what: 'the away backup' });
  await until(() => away.publicKeyOf(aliceAway.user.id), { what: 'the away public key' });
  const onAway = await keyDatabase(page, 'Alice');
  assert.match(onAway.dbName, /^morva_e2e_alice@[0-9a-f]{64}$/);
  assert.deepEqual(await databases(page), [onHome.dbName, onAway.dbName].sort());
  assert.notEqual(onAway.x, onHome.x, 'a pair of its own');
  assert.equal(away.publicKeyOf(aliceAway.user.id).x, onAway.x);
  assert.equal(home.publicKeyOf(alice.user.id).x, onHome.x, 'the home server still holds the home key');

  // What B holds opens with B's password only, and its pair reads nothing sealed for A.
  const awayPrivate = await openBackup(away.keyBackupOf(aliceAway.user.id), await wrapSecretOf('away pw 456'));
  assert.equal(awayPrivate.x, onAway.x);
  await assert.rejects(openBackup(away.keyBackupOf(aliceAway.user.id), await wrapSecretOf('home pw 123')));
  const awayKey = await conversationKey(await privateKeyOf(awayPrivate), bobKeys.publicJwk);
  await assert.rejects(openEnvelope(sealed, awayKey));
  const homePrivate = await openBackup(home.keyBackupOf(alice.user.id), await wrapSecretOf('home pw 123'));
  assert.equal(homePrivate.x, onHome.x, 'the home backup is untouched');
  assert.equal(await openEnvelope(sealed, await conversationKey(await privateKeyOf(homePrivate), bobKeys.publicJwk)), 'for alice at home');

  // Deleting the account's keys on B leaves A's; back home, the stored database is used as before.
  await page.evaluate(() => window.bramlyneCore.seams.callAsync('deleteKeyDatabase', 'Alice'));
  assert.deepEqual(await databases(page), [onHome.dbName]);
  await switchServer(page, t.env.chatOrigin);
  await signInOnCard(page, { username: 'alice', password: 'home pw 123' });
  await storeReady(page);
  assert.equal((await keyDatabase(page, 'alice')).x, onHome.x);
  assert.deepEqual(await databases(page), [onHome.dbName]);
});
