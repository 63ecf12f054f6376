// The dev server's own rules: one way to find a user, a control is a function and a route at
// once, features reach each other through provide/use whatever their load order, and each
// feature is one of the client's (or core).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { FEATURES as WEB_FEATURES } from '../../../web/manifest.mjs';
import { FEATURES, start } from '../../../devserver/server.mjs';
import { createRegistry } from '../../../devserver/lib/control.mjs';
import { createLog } from '../../../devserver/lib/log.mjs';
import { createUsers } from '../../../devserver/lib/users.mjs';
import { totpAt } from '../../../devserver/lib/totp.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

const post = (srv, urlPath, body, token) => fetch(srv.chatOrigin + urlPath, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
  body: JSON.stringify(body),
}).then(async (r) => ({ status: r.status, body: await r.json() }));

describe('users', () => {
  test('resolve takes an id or a name in any case, and nothing else', () => {
    const users = createUsers({});
    const { user } = users.create({ username: 'Alice' });
    users.create({ username: 'bob' });
    const cases = [
      [user.id, 'Alice'], ['Alice', 'Alice'], ['alice', 'Alice'], ['ALICE', 'Alice'], ['BoB', 'bob'],
      [String(user.id), null], ['alic', null], [null, null], [undefined, null], [{ id: user.id }, null],
    ];
    for (const [who, want] of cases) assert.equal(users.resolve(who)?.username ?? null, want, String(who));
    assert.throws(() => users.get('carol'), /no such user: carol/);
  });

  describe('every control and route finds the same user whatever the case', () => {
    let srv;
    before(async () => {
      srv = await start({ port: 0, dist: null });
    });
    after(() => srv?.close());

    test('controls taking a user', async () => {
      const { user, token } = srv.control.createUser({ username: 'dana', password: 'dana-password' });
      for (const who of ['DANA', 'Dana', user.id]) {
        assert.equal(srv.control.sessionsOf(who), 1, `sessionsOf ${who}`);
        srv.control.pushNotification(who, { title: String(who) });
        assert.equal(srv.control.notificationsOf('dana')[0].title, String(who), `pushNotification ${who}`);
        assert.deepEqual(srv.control.userStatus(who), { status: 'online', statusText: '' });
      }
      srv.control.setGatekeeper('DANA');
      let login = await post(srv, '/api/auth/login', { username: 'Dana', password: 'dana-password' });
      assert.equal(login.body.code, 'GATEKEEPER');
      srv.control.setGatekeeper('dana', false);
      login = await post(srv, '/api/auth/login', { username: 'DANA', password: 'dana-password' });
      assert.equal(login.body.user.id, user.id);
      await post(srv, '/api/auth/forgot-password', { username: 'DaNa' });
      assert.deepEqual(srv.control.state.account.resetRequests.at(-1), { username: 'DaNa', known: true });
      srv.control.revokeTokens('Dana');
      assert.equal(srv.control.state.tokens.has(token), false);
    });
  });
});

describe('controls', () => {
  let srv;
  before(async () => {
    srv = await start({ port: 0, dist: null });
  });
  after(() => srv?.close());

  test('every in-process control is also a route', async () => {
    const names = Object.keys(srv.control).filter((n) => typeof srv.control[n] === 'function');
    assert.ok(names.length > 30);
    for (const name of names) {
      const r = await fetch(`${srv.chatOrigin}/__control/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"args":["nobody-here"]}' });
      assert.notEqual(r.status, 404, name);
    }
    const created = await post(srv, '/__control/createUser', { args: [{ username: 'erin' }] });
    assert.equal(srv.control.sessionsOf('erin'), 1, 'the route runs the in-process function');
    assert.equal(created.body.result.user.username, 'erin');
  });

  test('a name is exposed or provided once', () => {
    const registry = createRegistry({ log: createLog(), state: {} });
    const a = registry.featureContext('a', {});
    const b = registry.featureContext('b', {});
    a.expose('ping', () => 'pong');
    assert.equal(registry.control.ping(), 'pong');
    assert.throws(() => b.expose('ping', () => 'other'), /ping is exposed twice/);
    assert.throws(() => b.expose('log', () => []), /exposed twice/, 'the log is the server\'s');
    a.provide('api', {});
    assert.throws(() => b.provide('api', {}), /api is provided twice: by a and by b/);
    assert.throws(() => registry.featureContext('a', {}), /state\.a is taken/);
  });
});

describe('features', () => {
  test('use() reaches a provider loaded later; a name nobody provides fails the start', () => {
    const registry = createRegistry({ log: createLog(), state: {} });
    const early = registry.featureContext('early', {}).use('clock');
    assert.throws(() => early.now(), /early uses clock, which nothing provides/);
    assert.throws(() => registry.check(), /early use clock, which no feature provides/);
    registry.featureContext('late', {}).provide('clock', { now: () => 42 });
    assert.equal(early.now(), 42);
    registry.check();
  });

  test('the server works with its features loaded in reverse order', async () => {
    const srv = await start({ port: 0, dist: null, features: [...FEATURES].reverse() });
    try {
      // settings (first) reads the second factor that account (last) keeps.
      const { token } = srv.control.createUser({ username: 'frank', password: 'frank-password' });
      const before = await fetch(`${srv.chatOrigin}/api/auth/totp/status`, { headers: { Authorization: `Bearer ${token}` } }).then((r) => r.json());
      assert.deepEqual(before, { enabled: false });
      // Set up through the settings window's routes: the factor lands in account.
      const setup = await post(srv, '/api/auth/totp/setup', {}, token);
      const verified = await post(srv, '/api/auth/totp/verify-setup', { code: totpAt(setup.body.base32Secret, Date.now()) }, token);
      assert.equal(verified.status, 200);
      const { backupCodes } = verified.body;
      const status = () => fetch(`${srv.chatOrigin}/api/auth/totp/status`, { headers: { Authorization: `Bearer ${verified.body.token}` } }).then((r) => r.json());
      assert.deepEqual(await status(), { enabled: true, backupCodesRemaining: 8 });
      assert.equal(srv.control.totpCode('frank'), totpAt(setup.body.base32Secret, Date.now()));
      // A backup code spent at sign-in is one fewer remaining.
      const login = await post(srv, '/api/auth/login', { username: 'frank', password: 'frank-password' });
      const done = await post(srv, '/api/auth/totp/validate', { challengeToken: login.body.challengeToken, code: backupCodes[0] });
      assert.equal(done.status, 200);
      assert.deepEqual(await status(), { enabled: true, backupCodesRemaining: 7 });
    } finally {
      await srv.close();
    }
  });

  test('each feature file is core or one of the web client\'s features, and is loaded', () => {
    // A feature's parts may sit in a folder of its name; only the files are features.
    const files = fs.readdirSync(path.join(root, 'devserver', 'features')).filter((f) => f.endsWith('.mjs')).map((f) => f.replace(/\.mjs$/, ''));
    assert.deepEqual([...files].sort(), [...FEATURES].sort(), 'every file is loaded');
    assert.deepEqual(FEATURES.filter((f) => f !== 'core').sort(), [...WEB_FEATURES].sort());
  });
});
