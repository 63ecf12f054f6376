// The dev server's key rules over real sockets: public keys kept verbatim, conflicts and forced
// publication, a backup never overwritten without force, keys of any user, payloads missing
// their fields, and the controls that hold, delay and push answers.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

// The next answer of an event, after sending a request.
const ask = (s, event, payload, answerEvent) => new Promise((resolve) => {
  s.once(answerEvent, (p) => resolve(p === undefined ? null : p));
  if (payload === undefined) s.emit(event);
  else s.emit(event, payload);
});

let n = 0;
const user = () => srv.control.createUser({ username: `srv${++n}` });
const JWK = { kty: 'EC', crv: 'P-256', x: 'x1', y: 'y1', ext: true, key_ops: [] };

describe('public keys', () => {
  test('published verbatim; another key is a conflict unless forced; any user\'s key on request', async () => {
    const a = user();
    const b = user();
    const sa = await socketFor(a);
    const sb = await socketFor(b);
    assert.equal(await ask(sa, 'publish-public-key', { jwk: JWK, force: false }, 'public-key-published'), null);
    const reordered = { y: 'y1', x: 'x1', crv: 'P-256', kty: 'EC' };
    assert.equal(await ask(sa, 'publish-public-key', { jwk: reordered, force: false }, 'public-key-published'), null, 'the same key in another order');
    assert.deepEqual(srv.control.publicKeyOf(a.user.id), reordered, 'kept as published');
    assert.equal(await ask(sa, 'publish-public-key', { jwk: JWK, force: false }, 'public-key-published'), null);
    const other = { ...JWK, x: 'x2' };
    assert.deepEqual(await ask(sa, 'publish-public-key', { jwk: other, force: false }, 'public-key-conflict'), { existing: JWK });
    assert.deepEqual(srv.control.publicKeyOf(a.user.id), JWK);
    await ask(sa, 'publish-public-key', { jwk: other, force: true }, 'public-key-published');
    assert.deepEqual(await ask(sb, 'get-public-key', { userId: String(a.user.id) }, 'public-key-result'), { userId: a.user.id, jwk: other });
    assert.deepEqual(await ask(sb, 'get-public-key', { userId: 99999 }, 'public-key-result'), { userId: 99999, jwk: null });
  });

  test('payloads missing their fields are ignored', async () => {
    const a = user();
    const s = await socketFor(a);
    for (const p of [undefined, null, 'text', {}, { jwk: 'text' }, { jwk: [] }]) s.emit('publish-public-key', p);
    s.emit('get-public-key', {});
    s.emit('get-public-key', 'x');
    await settle(s);
    assert.deepEqual(s.inbox.filter(([e]) => e.startsWith('public-key')), []);
    assert.equal(srv.control.publicKeyOf(a.user.id), null);
  });
});

describe('backups', () => {
  test('stored once; an unforced store over it is refused; a forced one replaces it', async () => {
    const a = user();
    const s = await socketFor(a);
    assert.deepEqual(await ask(s, 'get-encrypted-key', undefined, 'encrypted-key-result'), { encryptedKey: '', salt: '' });
    assert.deepEqual(await ask(s, 'store-encrypted-key', { encryptedKey: 'k1', salt: 's1' }, 'encrypted-key-stored'), { ok: true });
    assert.deepEqual(await ask(s, 'store-encrypted-key', { encryptedKey: 'k2', salt: 's2' }, 'encrypted-key-stored'), { ok: false, exists: true });
    assert.deepEqual(await ask(s, 'get-encrypted-key', undefined, 'encrypted-key-result'), { encryptedKey: 'k1', salt: 's1' });
    assert.deepEqual(await ask(s, 'store-encrypted-key', { encryptedKey: 'k3', salt: 's3', force: true }, 'encrypted-key-stored'), { ok: true });
    assert.deepEqual(srv.control.keyBackupOf(a.user.id), { encryptedKey: 'k3', salt: 's3' });
    for (const bad of [{}, { encryptedKey: 'k' }, { encryptedKey: 5, salt: 's' }, null]) {
      assert.deepEqual(await ask(s, 'store-encrypted-key', bad, 'encrypted-key-stored'), { ok: false });
    }
    assert.deepEqual(srv.control.keyBackupOf(a.user.id), { encryptedKey: 'k3', salt: 's3' });
  });
});

describe('controls', () => {
  test('a withheld answer comes on release; a delayed one later; pushes reach the user', async () => {
    const a = user();
    const s = await socketFor(a);
    srv.control.holdE2eAnswer('encrypted-key-result', { mode: 'withhold', times: 1 });
    s.emit('get-encrypted-key');
    await settle(s);
    assert.equal(s.inbox.filter(([e]) => e === 'encrypted-key-result').length, 0);
    const answered = new Promise((resolve) => s.once('encrypted-key-result', resolve));
    assert.equal(srv.control.releaseE2eAnswers('encrypted-key-result'), 1);
    assert.deepEqual(await answered, { encryptedKey: '', salt: '' });
    assert.deepEqual(await ask(s, 'get-encrypted-key', undefined, 'encrypted-key-result'), { encryptedKey: '', salt: '' }, 'the rule took one answer');
    srv.control.holdE2eAnswer('public-key-published', { mode: 'delay', delayMs: 50 });
    const since = Date.now();
    await ask(s, 'publish-public-key', { jwk: JWK }, 'public-key-published');
    assert.ok(Date.now() - since >= 50);
    srv.control.holdE2eAnswer('public-key-published', null);
    assert.throws(() => srv.control.holdE2eAnswer('get-channels', {}));

    const sync = new Promise((resolve) => s.once('e2e-key-sync', () => resolve(true)));
    srv.control.pushKeySync(a.user.id);
    assert.equal(await sync, true);
    const result = new Promise((resolve) => s.once('public-key-result', resolve));
    srv.control.pushPublicKeyResult(a.user.id, 7, JWK);
    assert.deepEqual(await result, { userId: 7, jwk: JWK });
    srv.control.setDifferentCountryLogin(a.user.id, true);
    const again = await socketFor(a);
    await settle(again);
    assert.equal(again.inbox.find(([e]) => e === 'session-info')[1].differentCountryLogin, true);
  });
});
