// The rules of encrypted DMs without a browser: database names, the envelope test, Base64,
// backup answers, partner keys, the retry wait and image references.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import {
  base64ToBytes, bytesToBase64, checkPublicJwk, envelopeText, isEncrypted, keyDatabaseName, parseImageReference, readBackup,
  retryDelayMs, serverKeyDatabaseName,
} from '../../../web/js/native/e2e/e2eStore.js';

describe('key database names', () => {
  const cases = [
    ['Night.Owl 7', 'morva_e2e_night-2e-owl-20-7'],
    ['Café-Bar', 'morva_e2e_caf-e9--2d-bar'],
    ['NIGHT.owl 7', 'morva_e2e_night-2e-owl-20-7'],
    ['snake_case_99', 'morva_e2e_snake_case_99'],
    ['Ωμέγα', 'morva_e2e_-3c9--3bc--3ad--3b3--3b1-'],
    ['a😀', 'morva_e2e_a-1f600-'],
    ['', 'morva_e2e'],
    [null, 'morva_e2e'],
  ];
  for (const [name, want] of cases) test(`${JSON.stringify(name)}`, () => assert.equal(keyDatabaseName(name), want));
});

test('key databases by server: the default keeps the name; any other adds the hash of its origin', async () => {
  const home = 'https://chat.example.test';
  const hashOf = (text) => createHash('sha256').update(text).digest('hex');
  const cases = [
    ['Alice', home, 'morva_e2e_alice'],
    ['Alice', `${home}/`, 'morva_e2e_alice'],
    ['Alice', 'HTTPS://Chat.Example.test:443', 'morva_e2e_alice'],
    ['Alice', 'http://127.0.0.1:4001', `morva_e2e_alice@${hashOf('http://127.0.0.1:4001')}`],
    ['alice', 'http://127.0.0.1:4001/', `morva_e2e_alice@${hashOf('http://127.0.0.1:4001')}`],
    ['Alice', 'http://chat.example.test', `morva_e2e_alice@${hashOf('http://chat.example.test')}`],
    ['', 'http://127.0.0.1:4002', `morva_e2e@${hashOf('http://127.0.0.1:4002')}`],
  ];
  for (const [user, origin, want] of cases) assert.equal(await serverKeyDatabaseName(user, origin, home), want, `${user} on ${origin}`);
  // A user named like another server's database still gets a name of its own.
  const other = await serverKeyDatabaseName('Alice', 'http://127.0.0.1:4001', home);
  const lookalike = other.slice('morva_e2e_'.length);
  assert.notEqual(await serverKeyDatabaseName(lookalike, home, home), other);
  assert.equal((await serverKeyDatabaseName('b', 'http://x.test', home)).length, 'morva_e2e_b@'.length + 64);
});

describe('the envelope test', () => {
  const iv = 'AAAAAAAAAAAAAAAA';
  const cases = [
    ['version 2', JSON.stringify({ v: 2, iv, ct: 'Y3Q=' }), true],
    ['version 1', JSON.stringify({ v: 1, iv, ct: 'Y3Q=' }), true],
    ['version 3', JSON.stringify({ v: 3, iv, ct: 'Y3Q=' }), false],
    ['version as text', JSON.stringify({ v: '2', iv, ct: 'Y3Q=' }), false],
    ['empty iv', JSON.stringify({ v: 2, iv: '', ct: 'Y3Q=Y3Q=Y3Q=' }), false],
    ['no ct', JSON.stringify({ v: 2, iv: `${iv}${iv}` }), false],
    ['an array', JSON.stringify([{ v: 2, iv, ct: 'Y3Q=' }]), false],
    ['not JSON', `{"v":2,"iv":"${iv}","ct":"Y3Q="`, false],
    ['under 20 characters', '{"v":2,"iv":"a"}', false],
    ['plain text', 'hello there, how are you?', false],
    ['no text', null, false],
  ];
  for (const [what, text, want] of cases) test(what, () => assert.equal(isEncrypted(text), want));
  test('fields in the order v, iv, ct', () => {
    assert.deepEqual(Object.keys(JSON.parse(envelopeText('aXY=', 'Y3Q='))), ['v', 'iv', 'ct']);
  });
});

test('Base64 both ways; anything else than strict Base64 throws', () => {
  const bytes = new Uint8Array(70000).map((_, i) => i % 256);
  assert.deepEqual(base64ToBytes(bytesToBase64(bytes)), bytes);
  for (const bad of ['abc', '!!!!', 'AA==AA==x', 'A B=', 42]) assert.throws(() => base64ToBytes(bad), String(bad));
});

test('backup answers: a backup, none, or malformed', () => {
  assert.deepEqual(readBackup({ encryptedKey: 'a', salt: 'b' }), { encryptedKey: 'a', salt: 'b' });
  for (const none of [{}, { encryptedKey: '', salt: '' }, { encryptedKey: null }, null, undefined]) assert.equal(readBackup(none), 'none');
  for (const bad of [{ encryptedKey: 'a' }, { encryptedKey: 'a', salt: 3 }, { salt: 'b' }]) assert.equal(readBackup(bad), null);
});

test('partner keys: only P-256 public JWKs with both coordinates', () => {
  const jwk = { kty: 'EC', crv: 'P-256', x: 'xx', y: 'yy', ext: true, key_ops: [] };
  assert.equal(checkPublicJwk(jwk), jwk);
  for (const bad of [null, 'text', [], { ...jwk, crv: 'P-384' }, { ...jwk, kty: 'RSA' }, { ...jwk, x: '' }, { ...jwk, y: 5 }, { ...jwk, d: 'secret' }]) {
    assert.equal(checkPublicJwk(bad), null, JSON.stringify(bad));
  }
});

test('the retry wait doubles from 2 s up to 60 s', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 5, 6, 20].map(retryDelayMs), [2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000]);
});

describe('image references', () => {
  const cases = [
    ['an upload path', 'e2e-img:image/webp:/uploads/a.enc', { type: 'image/webp', url: '/uploads/a.enc', shown: true }],
    ['an https address', 'e2e-img:image/png:https://cdn.example/x.enc', { type: 'image/png', url: 'https://cdn.example/x.enc', shown: true }],
    ['a type in capitals', 'e2e-img:IMAGE/JPEG:/uploads/a.enc', { type: 'image/jpeg', url: '/uploads/a.enc', shown: true }],
    ['SVG', 'e2e-img:image/svg+xml:/uploads/a.enc', { type: 'image/svg+xml', url: '/uploads/a.enc', shown: false }],
    ['HTML', 'e2e-img:text/html:/uploads/a.enc', { type: 'text/html', url: '/uploads/a.enc', shown: false }],
    ['a script address', 'e2e-img:image/png:javascript:alert(1)', { type: 'image/png', url: 'javascript:alert(1)', shown: false }],
    ['another server path', 'e2e-img:image/png:/api/me', { type: 'image/png', url: '/api/me', shown: false }],
    ['no type', 'e2e-img::/uploads/a.enc', { type: '', url: '', shown: false }],
  ];
  for (const [what, text, want] of cases) test(what, () => assert.deepEqual(parseImageReference(text), want));
  test('other texts are no reference', () => assert.equal(parseImageReference('/uploads/a.png'), null));
});
