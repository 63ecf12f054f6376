// The dev server's saved playlists over REST and karaoke's search over a socket: each user's
// own playlists, the 500-track cap, names and links the server refuses, strangers answered 404;
// karaoke pages with `hasMore` and `nextOffset`, refused embeds only when asked for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

let n = 0;
const track = (i) => ({ url: `https://www.youtube.com/watch?v=${String(i).padStart(11, 'x')}`, title: `Song ${i}` });
const tracks = (count, from = 0) => Array.from({ length: count }, (_, i) => track(from + i));

async function call(who, method, path, body) {
  const headers = who ? { Authorization: `Bearer ${who.token}` } : {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(`${srv.chatOrigin}/api/music/playlists${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
}

test('playlists: create, list with counts and covers, rename, replace, append past the cap, delete; strangers get 404', async () => {
  n += 1;
  const ada = srv.control.createUser({ username: `ada${n}` });
  const bob = srv.control.createUser({ username: `bob${n}` });
  assert.equal((await call(null, 'GET', '')).status, 401);

  const made = await call(ada, 'POST', '', { name: ' Road trip ', tracks: tracks(620) });
  assert.equal(made.status, 200);
  const { id } = made.body.playlist;
  assert.equal(made.body.playlist.name, 'Road trip');
  assert.equal(made.body.playlist.tracks.length, 500, 'a new save keeps the first 500');

  const listed = (await call(ada, 'GET', '')).body.playlists;
  assert.deepEqual(listed.map((p) => [p.id, p.name, p.count, p.covers.length]), [[id, 'Road trip', 500, 4]]);
  assert.equal(listed[0].covers[0], 'xxxxxxxxxx0');
  assert.ok(Date.parse(listed[0].updatedAt) > 0);
  assert.deepEqual((await call(bob, 'GET', '')).body.playlists, [], 'each user sees their own');

  for (const [method, body] of [['GET'], ['PUT', { name: 'Mine now' }], ['DELETE']]) {
    assert.equal((await call(bob, method, `/${id}`, body)).status, 404, `${method} by a stranger`);
  }
  assert.equal((await call(ada, 'PUT', `/${id}`, { name: 'Drive' })).body.playlist.name, 'Drive');
  const replaced = await call(ada, 'PUT', `/${id}`, { tracks: tracks(3, 7) });
  assert.deepEqual(replaced.body.playlist.tracks.map((t) => t.title), ['Song 7', 'Song 8', 'Song 9']);
  const appended = await call(ada, 'PUT', `/${id}`, { append: tracks(620) });
  assert.deepEqual([appended.body.playlist.tracks.length, appended.body.skipped], [500, 123]);
  assert.equal((await call(ada, 'DELETE', `/${id}`)).status, 200);
  assert.equal((await call(ada, 'GET', `/${id}`)).status, 404);
});

test('playlists: names over 80 characters, empty names and tracks that are not web links are refused', async () => {
  n += 1;
  const ada = srv.control.createUser({ username: `cy${n}` });
  const cases = [
    [{ name: 'x'.repeat(81), tracks: [] }, 'a name of 81 characters'],
    [{ name: '   ', tracks: [] }, 'a blank name'],
    [{ name: 'A', tracks: [{ url: 'javascript:alert(1)', title: 'x' }] }, 'a script link'],
    [{ name: 'A', tracks: [{ url: 'file:///etc/passwd' }] }, 'a file link'],
    [{ name: 'A', tracks: 'none' }, 'tracks that are not a list'],
  ];
  for (const [body, what] of cases) assert.equal((await call(ada, 'POST', '', body)).status, 400, what);
  assert.equal((await call(ada, 'POST', '', { name: 'x'.repeat(80) })).status, 200, '80 characters are fine');
  const [p] = srv.control.playlistsOf(ada.user.id);
  assert.equal((await call(ada, 'PUT', `/${p.id}`, { append: [{ url: 'ftp://x/y' }] })).status, 400);
  assert.equal(srv.control.playlistsOf(ada.user.id)[0].tracks.length, 0, 'nothing changed');
});

test('karaoke search answers the asking socket with pages, `hasMore` and `nextOffset`; refused embeds only with includeBlocked', async () => {
  n += 1;
  const ada = srv.control.createUser({ username: `kd${n}` });
  const eve = srv.control.createUser({ username: `ke${n}` });
  const code = `k${n}`;
  srv.control.addRoom({ code, creator: ada.user.id, members: [ada.user.id, eve.user.id] });
  srv.control.setKaraokeCatalogue(Array.from({ length: 14 }, (_, i) => ({
    videoId: `kkkkkkkkk${String(i).padStart(2, '0')}`, title: `Song ${i} karaoke`, channel: 'Sing', embeddable: i !== 1,
  })));
  const [a, e] = await Promise.all([socketFor(ada), socketFor(eve)]);
  for (const s of [a, e]) s.emit('request-online-users', { code });
  await settle(a, e);
  a.emit('karaoke-search', { query: 'karaoke', offset: 0, code, includeBlocked: true });
  a.emit('karaoke-search', { query: 'karaoke', offset: 10, code, includeBlocked: true });
  a.emit('karaoke-search', { query: 'karaoke', offset: 0, code });
  a.emit('karaoke-search', { code });
  a.emit('karaoke-search', 'nonsense');
  await settle(a, e);
  const [first, second, filtered, empty] = got(a, 'karaoke-search-results');
  assert.deepEqual([first.results.length, first.hasMore, first.nextOffset, first.code], [10, true, 10, code]);
  assert.equal(first.results[1].embeddable, false);
  assert.deepEqual([second.results.length, second.hasMore, second.nextOffset], [4, false, 14]);
  assert.ok(filtered.results.every((r) => r.embeddable), 'without includeBlocked no refused embed');
  assert.equal(empty.query, '');
  assert.equal(got(a, 'karaoke-search-results').length, 4, 'a payload that is not an object is ignored');
  assert.deepEqual(got(e, 'karaoke-search-results'), [], 'only the asking socket hears');

  srv.control.holdKaraokeResults(true);
  a.emit('karaoke-search', { query: 'song 1', offset: 0, code, includeBlocked: true });
  a.emit('karaoke-search', { query: 'song 2', offset: 0, code, includeBlocked: true });
  await settle(a);
  assert.deepEqual(srv.control.heldKaraokeResults(), [{ query: 'song 1', offset: 0 }, { query: 'song 2', offset: 0 }]);
  assert.equal(srv.control.releaseKaraokeResults(1), 1);
  srv.control.holdKaraokeResults(false);
  srv.control.releaseKaraokeResults();
  await settle(a);
  assert.deepEqual(got(a, 'karaoke-search-results').slice(4).map((p) => p.query), ['song 2', 'song 1'], 'released in the order asked for');
});
