// The shared music's rules without a page: link kinds and ids, the sync projection, the stored
// volume, rights, the queue line, result rows and which screen a search answer belongs to.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  canControlMusic, errorMessage, mayOpenMusicPanel, musicLinkKind, projectSync, readQueue, readResults, readShared, readStoredVolume,
  readSyncRecord, SearchContexts, toggledVolume, upNextText, youtubeIdOf,
} from '../../../web/js/native/music/musicStore.js';

const HOSTS = { soundcloud: 'soundcloud.com', watch: '127.0.0.1:9' };
const ID = 'dQw4w9WgXcQ';

test('link kinds and video ids', () => {
  const cases = [
    // text, kind, id
    [`https://www.youtube.com/watch?v=${ID}`, 'youtube', ID],
    [`https://music.youtube.com/watch?v=${ID}&list=x`, 'youtube', ID],
    [`https://youtu.be/${ID}?t=3`, 'youtube', ID],
    [`https://www.youtube.com/shorts/${ID}`, 'youtube', ID],
    ['https://www.youtube.com/watch?v=short', null, null],
    [`https://www.youtube.com/watch?v=${ID}"><b>`, 'youtube', ID],
    [`https://evil.example/watch?v=${ID}`, null, null],
    [`http://127.0.0.1:9/watch?v=${ID}`, 'youtube', ID],
    [`http://127.0.0.1:8/watch?v=${ID}`, null, null],
    [`javascript:alert(1)//youtube.com/watch?v=${ID}`, null, null],
    ['https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy', 'spotify', null],
    ['https://open.spotify.com/artist/4aawyAB9vmqN3uQ7FjRGTy', null, null],
    ['https://soundcloud.com/artist/track', 'soundcloud', null],
    ['lofi beats', null, null],
    [42, null, null],
  ];
  for (const [text, kind, id] of cases) {
    assert.equal(musicLinkKind(text, HOSTS), kind, String(text));
    assert.equal(youtubeIdOf(text, HOSTS.watch), id, String(text));
  }
});

test('a sync record projects on the server clock, capped at the duration', () => {
  const now = 1_000_000;
  const cases = [
    // record, position now
    [{ isPlaying: true, positionSeconds: 30, durationSeconds: 200, updatedAt: now - 5000 }, 35],
    [{ isPlaying: true, positionSeconds: 30, durationSeconds: 200, updatedAt: now - 400000 }, 200],
    [{ isPlaying: true, positionSeconds: 30, updatedAt: now + 5000 }, 30],
    [{ isPlaying: false, positionSeconds: 30, durationSeconds: 200, updatedAt: now - 5000 }, 30],
    [{ isPlaying: true, positionSeconds: 30, updatedAt: now - 400000 }, 430],
    [{ positionSeconds: 12 }, 12],
    [{ isPlaying: true }, NaN],
  ];
  for (const [record, at] of cases) assert.equal(projectSync(record, now), at, JSON.stringify(record));
});

test('sync records with non-finite fields change nothing', () => {
  assert.equal(readSyncRecord(undefined), null);
  assert.deepEqual(readSyncRecord({ isPlaying: true, positionSeconds: 3 }), { isPlaying: true, positionSeconds: 3 });
  for (const bad of [{ positionSeconds: NaN }, { updatedAt: Infinity }, { positionSeconds: '3' }, { isPlaying: 'yes' }, 'x', [1]]) {
    assert.equal(readSyncRecord(bad), false, JSON.stringify(bad));
    assert.equal(readShared({ channelCode: 'r', url: 'x', syncState: bad }), null);
  }
});

test('stored volume and mute', () => {
  for (const [text, v] of [['65', 65], ['0', 0], ['100', 100], ['101', 80], ['-3', 80], ['4.5', 80], ['loud', 80], [null, 80]]) {
    assert.equal(readStoredVolume(text), v, String(text));
  }
  assert.deepEqual(toggledVolume(65, null), { volume: 0, prevVolume: 65 });
  assert.deepEqual(toggledVolume(0, 65), { volume: 65, prevVolume: 65 });
  assert.deepEqual(toggledVolume(0, null), { volume: 80, prevVolume: null });
});

test('who may skip and stop, and who may open the music window', () => {
  const state = { requestorId: 7 };
  const cases = [
    // user, may control
    [null, false],
    [{ id: 3 }, false],
    [{ id: 7 }, true],
    [{ id: '7' }, true],
    [{ id: 3, isAdmin: true }, true],
    [{ id: 3, permissions: ['manage_music_queue'] }, true],
    [{ id: 3, permissions: [{ name: '*' }] }, true],
    [{ id: 3, permissions: ['manage_rooms'] }, false],
  ];
  for (const [user, may] of cases) assert.equal(canControlMusic(user, state), may, JSON.stringify(user));
  assert.equal(canControlMusic({ id: 3 }, { requestorId: null }), false);
  const panel = [
    [{ effectiveLevel: 29 }, false, false],
    [{ effectiveLevel: 30 }, false, true],
    [{ effectiveLevel: 29 }, true, true],
    [{ effectiveLevel: 'x', isAdmin: true }, false, true],
    [null, true, false],
  ];
  for (const [user, tier, may] of panel) assert.equal(mayOpenMusicPanel(user, tier), may, JSON.stringify([user, tier]));
});

test('queue: a non-list reads empty, "Up next" is cut at 54 characters', () => {
  assert.deepEqual(readQueue({ queue: 'x' }), { queue: [], upNext: null });
  const q = readQueue({ queue: [{ title: 'A', username: 'ann', subColor: 'red;x', url: 'u' }, 5] });
  assert.deepEqual(q.queue, [{ title: 'A', username: 'ann', subColor: null, url: 'u' }]);
  assert.equal(q.upNext.title, 'A');
  assert.equal(readQueue({ queue: [], upNext: { title: 'B' } }).upNext.title, 'B');
  const long = `${'x'.repeat(52)} ${'y'.repeat(7)}`;
  assert.equal(upNextText({ title: long }), `Up next: ${'x'.repeat(52)}…`);
  assert.equal(upNextText({ title: 'z'.repeat(60) }), `Up next: ${'z'.repeat(53)}…`);
  assert.equal(upNextText(null), 'Up next: Nothing queued');
});

test('result rows: only ids, untitled ones numbered from the offset, thumbnails only safe', () => {
  const rows = readResults([
    { videoId: ID, title: '', thumbnail: 'javascript:alert(1)' },
    { videoId: 'nope', title: 'gone' },
    { videoId: 'abcdefghijk', title: 'Song', channel: 'Ch', thumbnail: 'http://127.0.0.1/t.jpg' },
  ], 10);
  assert.deepEqual(rows, [
    { videoId: ID, title: 'Result 11', channel: '', thumbnail: null },
    { videoId: 'abcdefghijk', title: 'Song', channel: 'Ch', thumbnail: 'http://127.0.0.1/t.jpg' },
  ]);
});

test('a search answer goes to the screen whose newest query it answers, else nowhere', () => {
  const c = new SearchContexts();
  c.set('r', 'bar', { query: 'jazz', offset: 0 });
  c.set('r', 'panelSearch', { query: 'rock', panelSearch: true });
  assert.equal(c.route('r', 'jazz').kind, 'bar');
  assert.equal(c.route('r', 'rock').kind, 'panelSearch');
  c.set('r', 'bar', { query: 'blues', offset: 0 });
  assert.equal(c.route('r', 'jazz'), null, 'an outdated answer');
  c.set('r', 'ntt', { query: 'blues', ntt: true });
  assert.equal(c.route('r', 'blues').kind, 'ntt', 'the screen that asked last');
  assert.equal(c.route('other', 'blues'), null);
  c.forget('r');
  assert.equal(c.route('r', 'blues'), null);
});

test('error messages', () => {
  const meanings = { 150: 'embedding disabled by owner' };
  assert.equal(errorMessage(150, 'Song', false, meanings), 'Couldn’t play “Song” — YouTube error 150 (embedding disabled by owner)');
  assert.equal(errorMessage(7, '', false, meanings), 'Couldn’t play this track — YouTube error 7');
  assert.equal(errorMessage(150, 'Song', true, meanings), 'Couldn’t play this track — YouTube error 150 (embedding disabled by owner)');
});
