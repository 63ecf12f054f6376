// The development chat server's own promises to the tests: CORS, the control API, injected
// route faults, transport refusal, token checks and the ordered log.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { io as connect } from 'socket.io-client';
import { start, PRIVATE_ORIGIN } from '../../../devserver/server.mjs';
import { WAIT_MS } from '../harness/wait.mjs';

let srv;
before(async () => {
  srv = await start({ port: 0, dist: null, corsOrigins: ['http://127.0.0.1:1'] });
});
after(() => srv?.close());

const get = (path, headers = {}) => fetch(srv.chatOrigin + path, { headers });

function socketFor(token) {
  return connect(srv.chatOrigin, { transports: ['websocket'], auth: { token, sessionId: 'tab-1', isNative: true }, reconnection: false, forceNew: true });
}
// An event that never comes fails the test within the harness's bound, naming it.
const once = (s, ev) => new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error(`no "${ev}" within ${WAIT_MS} ms`)), WAIT_MS);
  s.once(ev, (v) => { clearTimeout(timer); resolve(v); });
});

describe('devserver', () => {
  test('CORS admits the private origin and the test origin, nothing else', async () => {
    const cases = [[PRIVATE_ORIGIN, PRIVATE_ORIGIN], ['http://127.0.0.1:1', 'http://127.0.0.1:1'], ['http://evil.test', null]];
    for (const [origin, want] of cases) {
      const res = await get('/api/version', { Origin: origin });
      assert.equal(res.headers.get('access-control-allow-origin'), want, origin);
      const pre = await fetch(`${srv.chatOrigin}/api/version`, { method: 'OPTIONS', headers: { Origin: origin, 'Access-Control-Request-Headers': 'authorization' } });
      assert.equal(pre.status, 204);
    }
    assert.deepEqual(await (await get('/api/version')).json(), { version: '1.0.0' });
  });

  test('route faults: fail, non-JSON page, late, hang, limited by times', async () => {
    srv.control.failRoute({ path: '/api/version', mode: 'fail', status: 503, times: 1 });
    let res = await get('/api/version');
    assert.equal(res.status, 503);
    assert.equal((await get('/api/version')).status, 200, 'times: 1 applies once');

    srv.control.failRoute({ path: '/api/ver*', mode: 'html', times: 1 });
    res = await get('/api/version');
    assert.equal(res.status, 200);
    await assert.rejects(res.clone().json());
    assert.match(await res.text(), /<html>/);

    srv.control.failRoute({ path: '/api/version', mode: 'late', delayMs: 150, times: 1 });
    const t0 = Date.now();
    res = await get('/api/version');
    assert.ok(Date.now() - t0 >= 140);
    assert.equal(res.status, 200);

    srv.control.failRoute({ path: '/api/version', mode: 'hang' });
    const base = srv.control.log.lastSeq();
    const pending = fetch(`${srv.chatOrigin}/api/version`);
    await srv.control.log.waitFor((e) => e.seq > base && e.path === '/api/version');
    srv.control.clearFaults();
    await assert.rejects(pending, 'a hanging request ends only when the faults are cleared');
  });

  test('the control API over HTTP: users, log', async () => {
    const r = await fetch(`${srv.chatOrigin}/__control/createUser`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ args: [{ username: 'carol' }] }),
    });
    const { result } = await r.json();
    assert.equal(result.user.username, 'carol');
    assert.equal(result.user.password, undefined, 'passwords never leave the server');
    assert.match(result.token, /^[0-9a-f]{48}$/);
    const fromPage = await fetch(`${srv.chatOrigin}/__control/log`, { headers: { Origin: PRIVATE_ORIGIN } });
    assert.equal(fromPage.headers.get('access-control-allow-origin'), null, 'no page may drive the control API');
    const bad = await fetch(`${srv.chatOrigin}/__control/nope`, { method: 'POST' });
    assert.equal(bad.status, 404);
    const log = await (await fetch(`${srv.chatOrigin}/__control/log?since=0`)).json();
    const seqs = log.map((e) => e.seq);
    assert.deepEqual(seqs, [...seqs].sort((a, b) => a - b));
    assert.ok(log.every((e) => typeof e.at === 'number'));
  });

  test('sockets need a valid token; pushes reach the user; events are logged in order', async () => {
    const bad = socketFor('not-a-token');
    const err = await once(bad, 'connect_error');
    assert.equal(err.message, 'Invalid token');
    bad.close();

    const { user, token } = srv.control.createUser({ username: 'dave' });
    const s = socketFor(token);
    await once(s, 'connect');
    const got = once(s, 'toast');
    srv.control.emitToUser('dave', 'toast', { message: 'hi', type: 'info' });
    assert.deepEqual(await got, { message: 'hi', type: 'info' });
    s.emit('first-event', { a: 1 });
    s.emit('second-event', 2);
    const second = await srv.control.log.waitFor((e) => e.kind === 'event' && e.event === 'second-event');
    const first = srv.control.log.find((e) => e.kind === 'event' && e.event === 'first-event')[0];
    assert.ok(first.seq < second.seq);
    assert.deepEqual(first.payload, { a: 1 });
    assert.equal(first.userId, user.id);
    s.close();
  });

  test('transports are refused for a while, then admitted again', async () => {
    const { token } = srv.control.createUser({ username: 'erin' });
    srv.control.refuseTransports(60000);
    const s = socketFor(token);
    await once(s, 'connect_error');
    s.close();
    srv.control.refuseTransports(0);
    const s2 = socketFor(token);
    await once(s2, 'connect');
    s2.close();
  });

  test('friends: "get-friends" answers the accepted friends; who is online comes at connect', async () => {
    const a = srv.control.createUser({ username: 'friendly-a' });
    const b = srv.control.createUser({ username: 'friendly-b', displayName: 'Bee' });
    const c = srv.control.createUser({ username: 'friendly-c' });
    srv.control.befriend(a.user.id, 'FRIENDLY-B');
    srv.control.befriend('friendly-a', c.user.id);
    const sb = socketFor(b.token);
    await once(sb, 'connect');
    const sa = socketFor(a.token);
    const firstOnline = once(sa, 'global-online-users');
    await once(sa, 'connect');
    const ids = (await firstOnline).userIds;
    assert.ok(ids.includes(a.user.id) && ids.includes(b.user.id) && !ids.includes(c.user.id), 'sent at connect');
    const list = once(sa, 'friends-list');
    sa.emit('get-friends');
    const entries = await list;
    assert.deepEqual(entries.map((f) => [f.friend_id, f.status, f.display_name]).sort(), [
      [b.user.id, 'accepted', 'Bee'], [c.user.id, 'accepted', 'friendly-c'],
    ].sort());
    sa.close();
    sb.close();
  });
});
