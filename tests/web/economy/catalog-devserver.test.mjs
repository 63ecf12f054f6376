// The dev server's catalogue over HTTP and real sockets: the route wants a signed-in user, its
// seven lists, a change told to everyone, a member's highlight plan told to everyone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

test('GET /api/services: signed-in users only; setCatalog and setHighlightTier reach every socket', async () => {
  const anyone = await fetch(`${srv.chatOrigin}/api/services`);
  assert.equal(anyone.status, 401);
  const a = srv.control.createUser({ username: 'catalogreader' });
  const b = srv.control.createUser({ username: 'catalogother' });
  const res = await fetch(`${srv.chatOrigin}/api/services`, { headers: { Authorization: `Bearer ${a.token}` } });
  const body = await res.json();
  assert.deepEqual(Object.keys(body), ['user', 'room', 'crown', 'badge', 'id', 'highlight', 'icon']);
  assert.deepEqual(body.crown.map((c) => [c.id, c.active]), [['bronze', true], ['silver', true], ['tin', false], ['gold', true]]);
  const picture = await fetch(`${srv.chatOrigin}${body.crown[3].badge}`);
  assert.deepEqual([picture.status, picture.headers.get('content-type').split(';')[0]], [200, 'image/svg+xml']);

  const [sa, sb] = [await socketFor(a), await socketFor(b)];
  srv.control.setCatalog({ badge: [] });
  srv.control.setHighlightTier(b.user.id, 'rose');
  srv.control.setHighlightTier('catalogother', null);
  await settle(sa, sb);
  for (const s of [sa, sb]) {
    assert.equal(got(s, 'service-catalog-updated').length, 1);
    assert.deepEqual(got(s, 'user-highlight-updated'), [{ userId: b.user.id, tier: 'rose' }, { userId: b.user.id, tier: null }]);
  }
  assert.deepEqual(srv.control.catalog().badge, [], 'a merge replaces only the lists given');
  assert.equal(srv.control.catalog().crown.length, 4);
});
