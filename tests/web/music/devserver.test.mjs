// The dev server's shared room music over real sockets: who may share and what the room hears,
// the queue, play and pause moving the sync on the server's clock, skips and stop by right, one
// advance per natural end, searches and alternatives, events pushed as another member, and
// payloads that carry nonsense.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

const CATALOGUE = [
  { videoId: 'aaaaaaaaaa1', title: 'Blue Monday', channel: 'New Order', duration: 200 },
  { videoId: 'aaaaaaaaaa2', title: 'Blue Monday', channel: 'Orgy', duration: 250 },
  { videoId: 'aaaaaaaaaa3', title: 'Blue Velvet', channel: 'Bobby Vinton', duration: 170 },
  { videoId: 'aaaaaaaaaa4', title: 'Monday Blues', channel: 'Someone', duration: 0 },
];
const watch = (id) => `https://music.youtube.com/watch?v=${id}`;

let n = 0;
// A room with users who have it open; `voice` lists who also sits in its voice.
async function musicRoom(names, { room = {}, voice = names.map((_, i) => i), users = [] } = {}) {
  n += 1;
  srv.control.setMusicCatalogue(CATALOGUE);
  const who = names.map((name, i) => srv.control.createUser({ username: `${name}${n}`, ...(users[i] || {}) }));
  const code = `m${n}`;
  srv.control.addRoom({ code, creator: who[0].user.id, members: who.map((w) => w.user.id), ...room });
  const socks = await Promise.all(who.map((w) => socketFor(w, { sessionId: `s-${w.user.id}` })));
  for (const [i, s] of socks.entries()) {
    s.emit('request-online-users', { code });
    if (voice.includes(i)) s.emit('voice-join', { code });
  }
  await settle(...socks);
  for (const s of socks) s.inbox.length = 0;
  return { code, who, socks, ids: who.map((w) => w.user.id) };
}
const last = (s, event) => got(s, event).at(-1);
const state = (code) => srv.control.musicState(code);

test('sharing: a member in voice starts the track for the room; a second share queues; outside voice, closed rooms and music off send nothing', async () => {
  const { code, socks: [a, b, c], ids: [ia] } = await musicRoom(['dj', 'ear', 'out'], { voice: [0, 1] });
  a.emit('music-share', { code, url: watch('aaaaaaaaaa1') });
  await settle(a, b, c);
  const shared = last(b, 'music-shared');
  assert.deepEqual({ ...shared, syncState: undefined }, {
    channelCode: code, trackId: shared.trackId, userId: ia, username: `dj${n}`, url: watch('aaaaaaaaaa1'), title: 'Blue Monday', syncState: undefined,
  });
  assert.deepEqual({ ...shared.syncState, updatedAt: 0 }, { isPlaying: true, positionSeconds: 0, durationSeconds: 200, updatedAt: 0 });
  assert.ok(Math.abs(shared.syncState.updatedAt - Date.now()) < 5000, 'stamped on the server clock');
  assert.deepEqual(last(a, 'music-shared'), shared, 'the sharer hears it too');

  b.emit('music-share', { code, url: 'https://soundcloud.com/artist/track', title: 'Deep <Cut>' });
  await settle(a, b);
  assert.deepEqual(last(a, 'music-queue-update'), {
    channelCode: code, queue: [{ title: 'Deep <Cut>', username: `ear${n}`, subColor: null, url: 'https://soundcloud.com/artist/track' }],
    upNext: { title: 'Deep <Cut>', username: `ear${n}`, subColor: null, url: 'https://soundcloud.com/artist/track' },
  });
  assert.equal(got(a, 'music-shared').length, 1, 'the queue waits');

  c.emit('music-share', { code, url: watch('aaaaaaaaaa3') });
  await settle(c);
  assert.deepEqual(got(c, 'error-msg'), ['Join the voice chat to share music.']);
  assert.equal(state(code).queue.length, 1, 'outside voice nothing is shared');

  const off = await musicRoom(['q'], { room: { ytmusic_enabled: 0 } });
  off.socks[0].emit('music-share', { code: off.code, url: watch('aaaaaaaaaa1') });
  await settle(off.socks[0]);
  assert.deepEqual(got(off.socks[0], 'error-msg'), ['Music is turned off in this room.']);
  assert.equal(state(off.code), null);
});

test('who may share without a seat: an administrator, level 30 and a tier with music; links the server cannot play are refused', async () => {
  const cases = [
    [{ isAdmin: true }, true],
    [{ extra: { effectiveLevel: 30 } }, true],
    [{ extra: { effectiveLevel: 29 } }, false],
    [{ extra: { subTier: 'plus' } }, true],
    [{ extra: { subTier: 'basic' } }, false],
  ];
  for (const [fields, may] of cases) {
    const { code, socks: [a] } = await musicRoom(['x'], { voice: [], users: [fields] });
    a.emit('music-share', { code, url: watch('aaaaaaaaaa1') });
    await settle(a);
    assert.equal(got(a, 'music-shared').length, may ? 1 : 0, JSON.stringify(fields));
  }
  const { code, socks: [a] } = await musicRoom(['links']);
  const links = [
    ['https://open.spotify.com/album/1DFixLWuPkv3KT3TnV35m3', 'https://open.spotify.com/album/1DFixLWuPkv3KT3TnV35m3'],
    ['https://youtu.be/aaaaaaaaaa3?t=4', null],
    ['https://www.youtube.com/shorts/aaaaaaaaaa3', null],
    ['javascript:alert(1)', 'refused'],
    ['https://youtube.com/watch?v=short', 'refused'],
    ['https://evil.example/watch?v=aaaaaaaaaa1', 'refused'],
    [42, 'refused'],
  ];
  for (const [url] of links) a.emit('music-share', { code, url });
  await settle(a);
  assert.equal(got(a, 'error-msg').length, links.filter((l) => l[1] === 'refused').length);
  assert.deepEqual([state(code).current.url, ...state(code).queue.map((e) => e.url)], links.filter((l) => l[1] !== 'refused').map((l) => l[0]));
  assert.equal(state(code).queue[1].title, 'Blue Velvet', 'a known id takes the catalogue title');
});

test('play and pause of a listener move the sync for the others on the server clock; nonsense positions keep the projection', async () => {
  const { code, socks: [a, b] } = await musicRoom(['dj', 'ear']);
  a.emit('music-share', { code, url: watch('aaaaaaaaaa1') });
  await settle(a, b);
  b.emit('music-control', { code, action: 'pause', positionSeconds: 42, durationSeconds: 200 });
  await settle(a, b);
  const paused = last(a, 'music-control');
  assert.deepEqual({ ...paused, syncState: { ...paused.syncState, updatedAt: 0 } }, {
    channelCode: code, action: 'pause', username: `ear${n}`, syncState: { isPlaying: false, positionSeconds: 42, durationSeconds: 200, updatedAt: 0 },
  });
  assert.deepEqual(got(b, 'music-control'), [], 'the sender is not told its own pause');
  assert.equal(state(code).syncState.positionSeconds, 42, 'paused, the position stays');

  for (const positionSeconds of [NaN, -5, '17', null]) b.emit('music-control', { code, action: 'play', positionSeconds });
  b.emit('music-control', { code, action: 'rewind' });
  await settle(a, b);
  const played = got(a, 'music-control').slice(1);
  assert.equal(played.length, 4);
  for (const p of played) assert.ok(p.syncState.isPlaying && p.syncState.positionSeconds >= 42 && p.syncState.positionSeconds < 60, JSON.stringify(p));
});

test('skips and stop: refused to a listener without rights, done for the requester, an administrator and a permission holder', async () => {
  const { code, socks: [dj, ear, admin, mod] } = await musicRoom(['dj', 'ear', 'adm', 'mod'], {
    users: [{}, {}, { isAdmin: true }, { permissions: [{ name: 'manage_music_queue' }] }],
  });
  for (const id of ['aaaaaaaaaa1', 'aaaaaaaaaa2', 'aaaaaaaaaa3', 'aaaaaaaaaa4']) dj.emit('music-share', { code, url: watch(id) });
  await settle(dj);
  const track = () => state(code).current?.url;
  const forged = [
    ['music-finished', () => ({ code, trackId: state(code).trackId, isSkip: true })],
    ['music-control', () => ({ code, action: 'next' })],
    ['music-stop', () => ({ code })],
  ];
  for (const [event, payload] of forged) ear.emit(event, payload());
  await settle(ear);
  assert.equal(got(ear, 'error-msg').length, 3);
  assert.equal(track(), watch('aaaaaaaaaa1'), 'a forged skip or stop changes nothing');

  dj.emit('music-finished', { code, trackId: state(code).trackId, isSkip: true });
  await settle(dj);
  assert.equal(track(), watch('aaaaaaaaaa2'), 'the requester of the track skips');
  admin.emit('music-control', { code, action: 'next' });
  await settle(admin, ear);
  assert.equal(track(), watch('aaaaaaaaaa3'));
  assert.equal(last(ear, 'music-control').action, 'next');
  mod.emit('music-control', { code, action: 'prev' });
  await settle(mod);
  assert.equal(track(), watch('aaaaaaaaaa2'), 'back to the one before');
  mod.emit('music-stop', { code });
  await settle(mod, ear);
  assert.deepEqual(last(ear, 'music-stopped'), { channelCode: code });
  assert.deepEqual([state(code).current, state(code).queue], [null, []]);
});

test('a natural end reported by every listener advances the room once per track; a stale track id is ignored', async () => {
  const { code, socks: [a, b] } = await musicRoom(['dj', 'ear']);
  a.emit('music-share', { code, url: watch('aaaaaaaaaa1') });
  a.emit('music-share', { code, url: watch('aaaaaaaaaa3') });
  await settle(a, b);
  const first = state(code).trackId;
  a.emit('music-finished', { code, trackId: first, positionSeconds: 200, durationSeconds: 200 });
  b.emit('music-finished', { code, trackId: first, positionSeconds: 200, durationSeconds: 200 });
  await settle(a, b);
  assert.deepEqual(got(b, 'music-shared').map((p) => p.title), ['Blue Monday', 'Blue Velvet']);
  assert.deepEqual(last(b, 'music-queue-update'), { channelCode: code, queue: [], upNext: null });
  b.emit('music-finished', { code, trackId: first });
  await settle(a, b);
  assert.equal(state(code).current.title, 'Blue Velvet');
  b.emit('music-finished', { code, trackId: state(code).trackId });
  await settle(a, b);
  assert.deepEqual(last(a, 'music-stopped'), { channelCode: code }, 'the last end stops the music');
});

test('searches answer with `code`, the query and offset echoed, a page at a time; a failing search says so', async () => {
  const { code, socks: [a] } = await musicRoom(['s']);
  a.emit('music-search', { code, query: 'blue', offset: 0 });
  a.emit('music-search', { code, query: 'blue monday', offset: 1 });
  a.emit('music-search', { code, query: 'zzz', offset: -3 });
  await settle(a);
  const [all, paged, none] = got(a, 'music-search-results');
  assert.deepEqual([all.code, all.query, all.offset, all.channelCode], [code, 'blue', 0, undefined]);
  assert.deepEqual(all.results.map((r) => r.videoId), ['aaaaaaaaaa1', 'aaaaaaaaaa2', 'aaaaaaaaaa3', 'aaaaaaaaaa4']);
  assert.deepEqual(Object.keys(all.results[0]).sort(), ['channel', 'duration', 'thumbnail', 'title', 'videoId']);
  assert.match(all.results[0].thumbnail, /^http:\/\/127\.0\.0\.1:\d+\/vi\/aaaaaaaaaa1\/mqdefault\.jpg$/);
  assert.deepEqual([paged.offset, paged.results.map((r) => r.channel)], [1, ['Orgy', 'Someone']]);
  assert.deepEqual([none.offset, none.results], [0, []]);
  const thumb = await fetch(all.results[0].thumbnail);
  assert.equal(thumb.headers.get('content-type'), 'image/svg+xml; charset=utf-8');

  srv.control.failMusicSearches(1);
  a.emit('music-search', { code, query: 'blue', offset: 0 });
  a.emit('music-search', { query: 'blue' });
  await settle(a);
  assert.deepEqual(got(a, 'error-msg'), ['Music search failed. Try again.']);
  assert.equal(got(a, 'music-search-results').length, 3);
});

test('"dj-alternatives" answers other uploads by title, the excluded id left out; failing, malformed and late answers as scripted', async () => {
  const { socks: [a] } = await musicRoom(['alt']);
  const ask = (payload, ms = 5000) => a.timeout(ms).emitWithAck('dj-alternatives', payload);
  assert.deepEqual(await ask({ title: 'blue monday', artist: '', exclude: 'aaaaaaaaaa1' }), { success: true, results: [{ videoId: 'aaaaaaaaaa2', title: 'Blue Monday' }] });
  assert.deepEqual(await ask({ title: '', exclude: '' }), { success: true, results: [] });
  srv.control.setAlternativesAnswer('fail');
  assert.equal((await ask({ title: 'Blue Monday' })).success, false);
  srv.control.setAlternativesAnswer('malformed');
  assert.equal((await ask({ title: 'Blue Monday' })).results, 'none');
  srv.control.setAlternativesAnswer(300);
  await assert.rejects(ask({ title: 'Blue Monday' }, 100), 'a delayed answer misses a short wait');
  srv.control.setAlternativesAnswer(null);
});

test('events pushed as another member reach everyone else in the room, that member excepted', async () => {
  const { code, who: [, wb], socks: [a, b] } = await musicRoom(['a', 'b']);
  srv.control.pushMusicAs(code, wb.user.id, 'music-seek', { syncState: { positionSeconds: 90 } });
  srv.control.pushMusicAs(code, wb.user.id, 'music-control', { action: 'pause', syncState: { isPlaying: false, positionSeconds: 91 } });
  await settle(a, b);
  assert.deepEqual(got(a, 'music-seek'), [{ channelCode: code, username: wb.user.username, syncState: { positionSeconds: 90 } }]);
  assert.equal(last(a, 'music-control').action, 'pause');
  assert.deepEqual([got(b, 'music-seek'), got(b, 'music-control')], [[], []]);
});

test('nonsense payloads and rooms the sender has not open change nothing', async () => {
  const { code, socks: [a], ids: [ia] } = await musicRoom(['n']);
  const other = await musicRoom(['o']);
  for (const bad of [undefined, null, 7, 'x', [], {}, { code: null }, { code: { nested: 1 } }, { code: 'nosuch' }, { code: other.code, url: watch('aaaaaaaaaa1') }]) {
    for (const event of ['music-share', 'music-control', 'music-finished', 'music-stop', 'music-search']) a.emit(event, bad);
  }
  a.emit('dj-alternatives', null, () => {});
  await settle(a);
  assert.deepEqual([state(code), state(other.code)], [null, null]);
  assert.deepEqual(got(a, 'music-search-results'), []);
  assert.equal(typeof ia, 'number');
});
