// The dev server's upkeep and relay routes over REST and real sockets: rights, the broadcast's
// recipients by target, the TURN configuration's sources and previews, coturn's time-limited
// credentials, and calls' ICE list carrying the saved relay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

async function api(who, method, path, body) {
  const res = await fetch(`${srv.chatOrigin}${path}`, {
    method, headers: { Authorization: `Bearer ${who.token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, data: await res.json() };
}

test('only administrators reach the upkeep and relay routes', async () => {
  for (const fields of [{}, { isDev: true }, { permissions: ['manage_roles'], extra: { effectiveLevel: 90 } }]) {
    const who = srv.control.createUser(fields);
    for (const [method, path, body] of [['GET', '/api/admin/version-info'], ['POST', '/api/admin/min-version', { minVersion: '1.0.0' }],
      ['POST', '/api/admin/force-update', { updateType: 'mandatory', message: '', autoRefresh: false, countdownSecs: 5 }],
      ['GET', '/api/admin/turn'], ['POST', '/api/admin/turn', { fields: { urls: 'x:1' } }], ['POST', '/api/admin/turn/test', { fields: {} }]]) {
      const { status } = await api(who, method, path, body);
      assert.equal(status, 403, `${JSON.stringify(fields)} ${method} ${path}`);
    }
  }
  assert.deepEqual(srv.control.maintenanceState(), { minVersion: '', cleanups: 0, broadcasts: [] });
});

test('a broadcast reaches its target\'s sockets and counts them; bad bodies are refused', async () => {
  const admin = srv.control.createUser({ isAdmin: true });
  const a = await peerUser({ username: 'bcast_a' });
  const b = await peerUser({ username: 'bcast_b' });
  const body = { updateType: 'optional', message: 'New!', autoRefresh: true, countdownSecs: 3 };
  assert.deepEqual((await api(admin, 'POST', '/api/admin/force-update', { ...body, targetUserId: 'BCAST_A' })).data, { success: true, recipients: 1 });
  await a.next('force-update');
  await b.roundTrip();
  assert.deepEqual([a.got('force-update'), b.got('force-update')], [[body], []]);
  const all = await api(admin, 'POST', '/api/admin/force-update', body);
  assert.ok(all.data.recipients >= 2);
  await b.next('force-update');
  for (const bad of [{ ...body, countdownSecs: 2 }, { ...body, countdownSecs: 61 }, { ...body, message: 'x'.repeat(501) },
    { ...body, updateType: 'later' }, { ...body, autoRefresh: 'yes' }, { ...body, targetUserId: 'nobody_here' }, { ...body, targetRoom: 'nowhere' }]) {
    const res = await api(admin, 'POST', '/api/admin/force-update', bad);
    assert.equal(res.status, 400, JSON.stringify(bad));
    assert.equal(typeof res.data.error, 'string');
  }
});

test('the relay: saved over the start values, previews of two characters, coturn credentials, calls\' list', async () => {
  const admin = srv.control.createUser({ isAdmin: true });
  const member = srv.control.createUser({});
  const before = (await api(member, 'GET', '/api/ice-servers')).data.iceServers;
  const secret = crypto.randomBytes(10).toString('hex');
  assert.deepEqual((await api(admin, 'POST', '/api/admin/turn', { fields: { urls: '127.0.0.1:3478\nturns:relay.test:5349?transport=tcp', secret }, clear: [] })).data, { ok: true });
  const got = (await api(admin, 'GET', '/api/admin/turn')).data;
  assert.deepEqual(got.fields.urls, { value: 'turn:127.0.0.1:3478\nturns:relay.test:5349?transport=tcp', source: 'db' });
  assert.deepEqual(got.fields.secret, { configured: true, preview: `${secret.slice(0, 2)}…`, source: 'db' });
  assert.deepEqual(got.fields.password, { configured: false, preview: '' });
  assert.equal(JSON.stringify(got).includes(secret.slice(0, 3)), false);
  assert.deepEqual([got.relayActive, got.mode], [true, 'secret']);
  // The test's list: time-limited credentials, as coturn's use-auth-secret checks them.
  const t = (await api(admin, 'POST', '/api/admin/turn/test', { fields: { urls: '', username: '', password: '', secret: '' } })).data;
  assert.deepEqual(t.urls, ['turn:127.0.0.1:3478', 'turns:relay.test:5349?transport=tcp']);
  const [entry] = t.iceServers;
  const expiry = Number(entry.username.split(':')[0]);
  assert.ok(expiry > Date.now() / 1000);
  assert.equal(entry.credential, crypto.createHmac('sha1', secret).update(entry.username).digest('base64'));
  // Calls' list carries the saved relay; reset returns it to what it was.
  const calls = (await api(member, 'GET', '/api/ice-servers')).data.iceServers;
  assert.deepEqual(calls.slice(0, before.length), before);
  assert.deepEqual(calls.at(-1).urls, t.urls);
  for (const bad of [{ fields: { urls: 'http://x' } }, { fields: { mode: 'x' } }, { fields: { secret: 5 } }, { clear: ['everything'] }, { fields: [] }]) {
    assert.equal((await api(admin, 'POST', '/api/admin/turn', bad)).status, 400, JSON.stringify(bad));
  }
  assert.deepEqual((await api(admin, 'POST', '/api/admin/turn', { fields: {}, clear: ['urls', 'username', 'password', 'secret'] })).data, { ok: true });
  assert.deepEqual((await api(member, 'GET', '/api/ice-servers')).data.iceServers, before);
  const none = await api(admin, 'POST', '/api/admin/turn/test', { fields: {} });
  assert.deepEqual([none.status, typeof none.data.error, none.data.iceServers], [400, 'string', undefined]);
});
