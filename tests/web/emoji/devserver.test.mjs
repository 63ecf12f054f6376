// The dev server's emoji rules over REST and real sockets: the catalogue and its images,
// categories with their writers and pushes, favourites per user.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

async function call(method, path, who, body) {
  const headers = { 'Content-Type': 'application/json' };
  if (who) headers.Authorization = `Bearer ${who.token}`;
  const res = await fetch(`${srv.chatOrigin}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const type = res.headers.get('content-type') || '';
  return { status: res.status, body: type.includes('json') ? await res.json() : null, res };
}

let n = 0;
const user = (fields = {}) => srv.control.createUser({ username: `u${++n}`, ...fields });

describe('catalogue', () => {
  test('the list needs a token; images are served with CORS; changes push "emoji-updated" to everyone', async () => {
    srv.control.setEmojis([{ name: 'a', code: '=a=', size: 'l' }]);
    const m = user();
    const other = user();
    const [sm, so] = await Promise.all([socketFor(m), socketFor(other)]);
    assert.equal((await call('GET', '/api/emojis')).status, 401);
    const list = await call('GET', '/api/emojis', m);
    assert.deepEqual(list.body, { emojis: [{ name: 'a', code: '=a=', size: 'l', url: '/uploads/emojis/a.png', category: '' }] });
    const img = await call('GET', '/uploads/emojis/a.png');
    assert.equal(img.status, 200);
    assert.equal(img.res.headers.get('access-control-allow-origin'), '*');
    assert.deepEqual([...new Uint8Array(await img.res.arrayBuffer()).slice(1, 4)], [0x50, 0x4e, 0x47]);

    srv.control.addEmoji({ name: 'b', size: 's' });
    srv.control.changeEmoji('a', { size: 'xs', code: '' });
    srv.control.removeEmoji('b');
    await settle(sm, so);
    for (const s of [sm, so]) {
      assert.deepEqual(got(s, 'emoji-updated'), [
        { added: ['b'], name: 'b', size: 's', code: '' }, { added: [], name: 'a', size: 'xs', code: '' }, { added: [], name: 'b' },
      ]);
    }
  });
});

describe('categories', () => {
  test('reading takes no token; writes need an administrator, a developer or "manage_emojis"; each change is pushed', async () => {
    srv.control.setEmojiCategories([{ key: 'sys', name: 'System', is_system: true }, { key: 'b', name: 'B' }]);
    srv.control.setEmojis([{ name: 'x', category: 'b' }]);
    const member = user();
    const holder = user({ permissions: ['manage_emojis'] });
    const [sm, sh] = await Promise.all([socketFor(member), socketFor(holder)]);
    assert.deepEqual((await call('GET', '/api/emoji-categories')).body.categories.map((c) => c.key), ['sys', 'b']);

    const REFUSED = [['POST', '/api/emoji-categories', { name: 'n' }], ['PUT', '/api/emoji-categories/b', { name: 'Hacked' }], ['DELETE', '/api/emoji-categories/b']];
    for (const [method, path, body] of REFUSED) {
      assert.equal((await call(method, path, member, body)).status, 403, `${method} by a member`);
      assert.equal((await call(method, path, null, body)).status, 401, `${method} without a token`);
    }
    assert.deepEqual(srv.control.emojiCategories().map((c) => c.name), ['System', 'B'], 'nothing changed');

    const CASES = [
      ['POST', '/api/emoji-categories', { name: '  New  ' }, 201], ['POST', '/api/emoji-categories', { name: 'new' }, 409],
      ['POST', '/api/emoji-categories', { name: 'x'.repeat(31) }, 400], ['POST', '/api/emoji-categories', { name: ' ' }, 400],
      ['PUT', '/api/emoji-categories/b', { icon_code: ':x:' }, 200], ['PUT', '/api/emoji-categories/b', { sort_order: 0 }, 200],
      ['PUT', '/api/emoji-categories/sys', { sort_order: 1 }, 200], ['PUT', '/api/emoji-categories/b', {}, 400],
      ['PUT', '/api/emoji-categories/none', { name: 'x' }, 404], ['DELETE', '/api/emoji-categories/sys', undefined, 400],
      ['DELETE', '/api/emoji-categories/b', undefined, 200],
    ];
    for (const [method, path, body, status] of CASES) {
      const r = await call(method, path, holder, body);
      assert.equal(r.status, status, `${method} ${path} ${JSON.stringify(body)}`);
      if (status >= 400) assert.equal(typeof r.body.error, 'string');
    }
    assert.deepEqual(srv.control.emojiCategories().map((c) => [c.key, c.icon]), [['sys', ''], ['New', '']]);
    const list = await call('GET', '/api/emojis', holder);
    assert.equal(list.body.emojis[0].category, 'Others', 'the deleted category\'s emojis move to Others');
    await settle(sm, sh);
    assert.equal(got(sm, 'emoji-categories-updated').length, 5, 'every change reaches everyone');
  });

  test('an encoded key in the path', async () => {
    srv.control.setEmojiCategories([{ key: 'a b/c', name: 'Odd' }]);
    const admin = user({ isAdmin: true });
    assert.equal((await call('PUT', `/api/emoji-categories/${encodeURIComponent('a b/c')}`, admin, { name: 'Even' })).status, 200);
    assert.equal(srv.control.emojiCategories()[0].name, 'Even');
  });
});

describe('favourites', () => {
  test('per user with a token; a PUT stores the whole list and reaches that user\'s sockets only', async () => {
    const a = user();
    const b = user();
    const [sa, sa2, sb] = await Promise.all([socketFor(a), socketFor(a), socketFor(b)]);
    assert.equal((await call('GET', '/api/emoji-picks')).status, 401);
    assert.equal((await call('PUT', '/api/emoji-picks', null, { names: ['x'] })).status, 401);
    assert.deepEqual((await call('GET', '/api/emoji-picks', a)).body, { names: [] });
    for (const bad of [{ names: 'x' }, { names: [1] }, {}]) assert.equal((await call('PUT', '/api/emoji-picks', a, bad)).status, 400, JSON.stringify(bad));
    assert.equal((await call('PUT', '/api/emoji-picks', a, { names: ['x', 'y', 'x'] })).status, 200);
    assert.deepEqual((await call('GET', '/api/emoji-picks', a)).body, { names: ['x', 'y'] });
    assert.deepEqual((await call('GET', '/api/emoji-picks', b)).body, { names: [] });
    await settle(sa, sa2, sb);
    assert.deepEqual([got(sa, 'emoji-picks-updated'), got(sa2, 'emoji-picks-updated'), got(sb, 'emoji-picks-updated')], [[{ names: ['x', 'y'] }], [{ names: ['x', 'y'] }], []]);
  });
});
