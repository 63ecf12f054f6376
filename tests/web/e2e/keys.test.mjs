// The key store through the real main window and the dev server: first sign-in, a second
// device of the same account, a backup made elsewhere, the key database, secrets kept out of
// storage and the server, the slow backup answer, refused overwrites, conflicts and re-sync.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, waitInPage } from '../harness/env.mjs';
import { notices, waitNotice } from '../harness/notices.mjs';
import {
  answerDialog, keyDatabase, provideDmStandIns, signInOnCard, makeBackup, nodeKeys, openBackup, signedIn, storedTexts, storeReady, isStoreReady, wrapSecretOf,
  useEnv,
} from './support.mjs';

const t = useEnv();

let n = 0;
const newUser = (fields = {}) => {
  n += 1;
  return t.env.control.createUser({ username: `keys${n}`, ...fields });
};
// A user's first device signed in, its key store ready and its public key on the server.
async function firstDevice(password) {
  const fields = password ? { password } : {};
  const who = newUser(fields);
  const first = await signedIn(t.env, { username: who.user.username, ...fields });
  await storeReady(first.page);
  await until(() => t.env.control.publicKeyOf(who.user.id));
  return { who, first };
}
const logged = (userId, event) => t.env.control.log.entries.filter((e) => e.kind === 'event' && e.userId === userId && e.event === event);

test('the wrap secret of a known password', async () => {
  assert.equal(await wrapSecretOf('open sesame'), 'a897c85c2d6339848c6102f3d56fb744182ef087f1e00f8163891873ddfd7b8b');
});

describe('first sign-in and more devices', () => {
  test('a fresh profile makes a pair, uploads a backup that opens with the password, publishes its public half', async () => {
    const who = newUser({ password: 'first device pw' });
    const { page } = await signedIn(t.env, { username: who.user.username, password: 'first device pw' });
    await storeReady(page);
    await until(() => t.env.control.publicKeyOf(who.user.id), { what: 'the published key' });
    const published = t.env.control.publicKeyOf(who.user.id);
    const backup = t.env.control.keyBackupOf(who.user.id);
    assert.equal(Buffer.from(backup.salt, 'base64').length, 32);
    const jwk = await openBackup(backup, await wrapSecretOf('first device pw'));
    assert.equal(jwk.kty, 'EC');
    assert.equal(jwk.crv, 'P-256');
    assert.deepEqual([jwk.x, jwk.y], [published.x, published.y]);
    await assert.rejects(openBackup(backup, await wrapSecretOf('another password')));
    const db = await keyDatabase(page, who.user.username);
    assert.equal(db.x, published.x, 'the database holds the published pair');
    assert.equal(logged(who.user.id, 'store-encrypted-key').length, 1);
    assert.equal(logged(who.user.id, 'publish-public-key')[0].payload.force, false);
  });

  test('a second fresh profile of the same account takes the same pair, with no conflict', async () => {
    const { who } = await firstDevice();
    const key = t.env.control.publicKeyOf(who.user.id);
    const second = await signedIn(t.env, { username: who.user.username });
    await storeReady(second.page);
    await until(() => logged(who.user.id, 'publish-public-key').length === 2);
    await until(() => t.env.control.log.entries.filter((e) => e.kind === 'answer' && e.userId === who.user.id && e.event === 'public-key-published').length === 2);
    assert.equal((await keyDatabase(second.page, who.user.username)).x, key.x);
    assert.equal(t.env.control.log.entries.filter((e) => e.kind === 'answer' && e.userId === who.user.id && e.event === 'public-key-conflict').length, 0);
    assert.equal(logged(who.user.id, 'store-encrypted-key').length, 1, 'the backup is uploaded once');
    assert.deepEqual(t.env.control.publicKeyOf(who.user.id), key);
  });

  test('a backup made elsewhere is adopted; one the password cannot open leaves a new device without a store', async () => {
    const who = newUser({ password: 'elsewhere pw' });
    const theirs = await nodeKeys();
    t.env.control.setKeyBackup(who.user.id, await makeBackup(theirs.privateJwk, await wrapSecretOf('elsewhere pw')));
    t.env.control.setPublicKey(who.user.id, theirs.publicJwk);
    const { page } = await signedIn(t.env, { username: who.user.username, password: 'elsewhere pw' });
    await storeReady(page);
    assert.equal((await keyDatabase(page, who.user.username)).x, theirs.publicJwk.x);
    assert.equal(logged(who.user.id, 'store-encrypted-key').length, 0);

    const other = newUser({ password: 'changed pw' });
    const old = await nodeKeys();
    t.env.control.setKeyBackup(other.user.id, await makeBackup(old.privateJwk, await wrapSecretOf('the old pw')));
    const fresh = await signedIn(t.env, { username: other.user.username, password: 'changed pw' });
    await t.env.control.log.waitFor((e) => e.kind === 'answer' && e.userId === other.user.id && e.event === 'encrypted-key-result');
    await waitInPage(fresh.page, () => window.bramlyneFeatures.e2e.e2eReady() === false);
    assert.equal((await keyDatabase(fresh.page, other.user.username)).exists ? (await keyDatabase(fresh.page, other.user.username)).x : null, null);
    assert.equal(logged(other.user.id, 'store-encrypted-key').length, 0, 'the backup that could not be opened stays');
    assert.equal(logged(other.user.id, 'publish-public-key').length, 0);
  });

  test('a backup the new password cannot open: the device with its own pair keeps working', async () => {
    const who = newUser({ password: 'before change' });
    const { page } = await signedIn(t.env, { username: who.user.username, password: 'before change' });
    await storeReady(page);
    await until(() => t.env.control.publicKeyOf(who.user.id));
    const key = t.env.control.publicKeyOf(who.user.id);
    const backup = t.env.control.keyBackupOf(who.user.id);
    // Changed elsewhere without a re-wrap.
    t.env.control.state.users.get(who.user.id).password = 'after change';
    await page.evaluate(() => window.bramlyneFeatures.account.logout());
    await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
    await signInOnCard(page, { username: who.user.username, password: 'after change' });
    await storeReady(page);
    assert.equal((await keyDatabase(page, who.user.username)).x, key.x);
    assert.deepEqual(t.env.control.keyBackupOf(who.user.id), backup);
    assert.deepEqual(t.env.control.publicKeyOf(who.user.id), key);
  });

  test('malformed backups leave the local pair in use', async () => {
    const who = newUser();
    const { page } = await signedIn(t.env, { username: who.user.username });
    await storeReady(page);
    await until(() => t.env.control.publicKeyOf(who.user.id));
    const key = t.env.control.publicKeyOf(who.user.id);
    const bad = [
      { encryptedKey: 'not base64!', salt: 'AAAA' },
      { encryptedKey: 42, salt: 'AAAA' },
      { encryptedKey: Buffer.alloc(40).toString('base64'), salt: 'AAAA' },
      await makeBackup({ kty: 'EC', crv: 'P-256', x: 'bad', y: 'bad', d: 'bad' }, await wrapSecretOf('password123')),
      await makeBackup({ kty: 'RSA', n: 'x', e: 'AQAB', d: 'y' }, await wrapSecretOf('password123')),
    ];
    for (const backup of bad) {
      t.env.control.setKeyBackup(who.user.id, backup);
      const published = logged(who.user.id, 'publish-public-key').length;
      await page.evaluate(() => window.bramlyneCore.reconnectSocket());
      await until(() => logged(who.user.id, 'publish-public-key').length > published, { what: 'the publish after the reconnect' });
      assert.equal(await isStoreReady(page), true);
      assert.equal((await keyDatabase(page, who.user.username)).x, key.x, JSON.stringify(backup));
      assert.deepEqual(t.env.control.publicKeyOf(who.user.id), key);
    }
  });
});

describe('the key database', () => {
  test('names by the escaping rule; names differing in case share one', async () => {
    const { page } = await signedIn(t.env, { username: newUser().user.username });
    const names = await page.evaluate(() => ['Night.Owl 7', 'Café-Bar', 'night.owl 7', 'Ωμέγα', ''].map((u) => window.bramlyneFeatures.e2e.keyDatabaseName(u)));
    assert.deepEqual(names, ['morva_e2e_night-2e-owl-20-7', 'morva_e2e_caf-e9--2d-bar', 'morva_e2e_night-2e-owl-20-7', 'morva_e2e_-3c9--3bc--3ad--3b3--3b1-', 'morva_e2e']);
  });

  test('version 2, store "keys", a P-256 pair with its usages; it survives sign-out and reloads', async () => {
    const who = newUser({ username: 'Night.Owl 7' });
    const { page } = await signedIn(t.env, { username: 'night.owl 7' });
    await storeReady(page);
    const db = await keyDatabase(page, 'NIGHT.OWL 7');
    assert.equal(db.dbName, 'morva_e2e_night-2e-owl-20-7');
    assert.equal(db.version, 2);
    assert.deepEqual(db.stores, ['keys']);
    assert.deepEqual(db.pub, { type: 'public', name: 'ECDH', curve: 'P-256', usages: [], extractable: true });
    assert.deepEqual(db.priv, { type: 'private', name: 'ECDH', curve: 'P-256', usages: ['deriveBits', 'deriveKey'], extractable: true });
    await page.reload();
    await storeReady(page);
    assert.equal((await keyDatabase(page, who.user.username)).x, db.x);
    await page.evaluate(() => window.bramlyneFeatures.account.logout());
    await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
    assert.equal(await isStoreReady(page), false);
    assert.equal((await keyDatabase(page, who.user.username)).x, db.x, 'sign-out keeps the database');
  });

  test('neither password nor wrap secret reaches storage or the server', async () => {
    const password = 'hunter2 unique pw';
    const who = newUser({ password });
    const secret = await wrapSecretOf(password);
    const { page, win } = await signedIn(t.env, { username: who.user.username, password });
    await storeReady(page);
    const texts = await storedTexts(page);
    assert.ok(texts.includes('morva_token'), 'the scan sees storage');
    for (const s of [password, secret]) assert.ok(!texts.includes(s));
    const carrying = (s) => t.env.control.log.entries.filter((e) => JSON.stringify(e).includes(s)).map((e) => `${e.kind} ${e.path || e.event}`);
    assert.deepEqual(carrying(secret), [], 'the wrap secret never reaches the server');
    assert.deepEqual(carrying(password), ['request /api/auth/login'], 'the password only in the sign-in');
    assert.ok(!win.console.some((m) => m.text.includes(secret) || m.text.includes(password)));
  });
});

describe('a slow backup answer', () => {
  test('nothing is generated, uploaded or published until the server answers; then its backup is adopted', async () => {
    const who = newUser({ password: 'slow pw' });
    const partner = newUser();
    const code = `dm-slow-${n}`;
    t.env.control.addChannel({ code, is_dm: true, members: [who.user.id, partner.user.id], dm_target: { id: partner.user.id } });
    t.env.control.holdE2eAnswer('encrypted-key-result', { mode: 'withhold' });
    const { page } = await signedIn(t.env, { username: who.user.username, password: 'slow pw' });
    await waitInPage(page, (c) => !!window.bramlyneCore.findChannel(c), code);
    await provideDmStandIns(page, [code], { [code]: { id: partner.user.id } });
    await waitNotice(page, 'Encryption is not ready yet — retrying.');
    await until(() => logged(who.user.id, 'get-encrypted-key').length >= 2, { what: 'a second try' });
    assert.equal(logged(who.user.id, 'store-encrypted-key').length, 0);
    assert.equal(logged(who.user.id, 'publish-public-key').length, 0);
    assert.equal(await isStoreReady(page), false);
    assert.equal((await keyDatabase(page, who.user.username)).x ?? null, null, 'no pair was generated');
    const theirs = await nodeKeys();
    t.env.control.setKeyBackup(who.user.id, await makeBackup(theirs.privateJwk, await wrapSecretOf('slow pw')));
    t.env.control.setPublicKey(who.user.id, theirs.publicJwk);
    t.env.control.holdE2eAnswer('encrypted-key-result', null);
    await storeReady(page);
    assert.equal((await keyDatabase(page, who.user.username)).x, theirs.publicJwk.x);
    assert.equal(logged(who.user.id, 'store-encrypted-key').length, 0);
    assert.equal((await notices(page)).filter((x) => x.message === 'Encryption is not ready yet — retrying.').length, 1, 'filed once');
    // The DM window that was waiting asks for its history again.
    await until(() => logged(who.user.id, 'get-messages').some((e) => e.payload && e.payload.code === code), { what: 'the history asked again' });
    await waitInPage(page, (c) => window.__dm.some((r) => r[0] === 'history' && r[1] === c), code);
  });

  test('an unforced store over an existing backup is refused; the client ends with the server\'s pair', async () => {
    const who = newUser({ password: 'race pw' });
    const theirs = await nodeKeys();
    const backup = await makeBackup(theirs.privateJwk, await wrapSecretOf('race pw'));
    // The backup arrives between the answer "none" and the upload.
    t.env.control.holdE2eAnswer('encrypted-key-result', { mode: 'withhold', times: 1 });
    const { page } = await signedIn(t.env, { username: who.user.username, password: 'race pw' });
    await until(() => logged(who.user.id, 'get-encrypted-key').length === 1);
    t.env.control.setKeyBackup(who.user.id, backup);
    t.env.control.setPublicKey(who.user.id, theirs.publicJwk);
    assert.equal(t.env.control.releaseE2eAnswers('encrypted-key-result'), 1);
    await storeReady(page);
    const stores = logged(who.user.id, 'store-encrypted-key');
    assert.equal(stores.length, 1);
    assert.equal(stores[0].payload.force, undefined, 'an upload at sign-in is never forced');
    assert.deepEqual(t.env.control.keyBackupOf(who.user.id), backup, 'the backup stays');
    assert.equal((await keyDatabase(page, who.user.username)).x, theirs.publicJwk.x);
    await until(() => t.env.control.log.entries.some((e) => e.kind === 'answer' && e.userId === who.user.id && e.event === 'public-key-published'));
    assert.deepEqual(t.env.control.publicKeyOf(who.user.id), theirs.publicJwk);
  });
});

describe('a different key on the server', () => {
  test('with the wrap secret the re-sync is silent, then a forced publish and the success notice', async () => {
    const { who, first } = await firstDevice('sync pw');
    // Another device re-synced between this window's backup question and its publish: a new
    // pair on the server, its backup under the same password.
    const theirs = await nodeKeys();
    const backup = await makeBackup(theirs.privateJwk, await wrapSecretOf('sync pw'));
    const asked = logged(who.user.id, 'get-encrypted-key').length;
    t.env.control.holdE2eAnswer('encrypted-key-result', { mode: 'withhold', times: 1 });
    const before = logged(who.user.id, 'publish-public-key').length;
    await first.page.evaluate(() => window.bramlyneCore.reconnectSocket());
    await until(() => logged(who.user.id, 'get-encrypted-key').length > asked);
    t.env.control.setKeyBackup(who.user.id, backup);
    t.env.control.setPublicKey(who.user.id, theirs.publicJwk);
    t.env.control.releaseE2eAnswers('encrypted-key-result');
    await waitNotice(first.page, 'Encryption keys synced from another device');
    const publishes = logged(who.user.id, 'publish-public-key').slice(before);
    assert.deepEqual(publishes.map((e) => e.payload.force), [false, true]);
    assert.equal((await keyDatabase(first.page, who.user.username)).x, theirs.publicJwk.x);
    assert.equal(await first.page.evaluate(() => getComputedStyle(document.getElementById('native-dialog')).display), 'none');
  });

  test('a key sync pushed by the server takes the new backup without a notice', async () => {
    const { who, first } = await firstDevice('push pw');
    const theirs = await nodeKeys();
    t.env.control.setKeyBackup(who.user.id, await makeBackup(theirs.privateJwk, await wrapSecretOf('push pw')));
    t.env.control.pushKeySync(who.user.id);
    await until(async () => (await keyDatabase(first.page, who.user.username)).x === theirs.publicJwk.x, { what: 'the synced pair' });
    assert.equal(await isStoreReady(first.page), true);
    assert.ok(!(await notices(first.page)).some((x) => /Encryption/.test(x.message)));
  });

  test('without it the dialog asks; cancelling gives the notice, the password syncs', async () => {
    const { who, first } = await firstDevice('dialog pw');
    // A reload keeps the session and the pair but not the secret.
    await first.page.reload();
    await storeReady(first.page);
    const theirs = await nodeKeys();
    t.env.control.setKeyBackup(who.user.id, await makeBackup(theirs.privateJwk, await wrapSecretOf('dialog pw')));
    t.env.control.setPublicKey(who.user.id, theirs.publicJwk);
    await first.page.evaluate(() => window.bramlyneCore.reconnectSocket());
    const shown = await answerDialog(first.page, null);
    assert.deepEqual(shown, {
      title: 'Re-sync Encryption', text: 'Encryption keys changed on another device. Enter your password to sync.',
      placeholder: 'Password', type: 'password', ok: 'Sync',
    });
    await waitNotice(first.page, 'Encryption keys changed on another device — re-enter your password to sync');
    await waitInPage(first.page, () => window.bramlyneFeatures.e2e.e2eReady() === false);

    await first.page.evaluate(() => window.bramlyneCore.reconnectSocket());
    await answerDialog(first.page, 'wrong password');
    await waitNotice(first.page, 'Could not sync encryption keys — try re-entering your password');
    await first.page.evaluate(() => window.bramlyneCore.reconnectSocket());
    await answerDialog(first.page, 'dialog pw');
    await waitNotice(first.page, 'Encryption keys synced from another device');
    await storeReady(first.page);
    assert.equal((await keyDatabase(first.page, who.user.username)).x, theirs.publicJwk.x);
  });
});
