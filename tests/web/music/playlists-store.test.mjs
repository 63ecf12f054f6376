// Saved playlists' rules without a page: video ids in links, tracks from results, unique names,
// the shuffle over a fixed random source, relative times and counts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { counted, relativeTime, shuffled, toTrack, uniqueName, videoIdOf } from '../../../web/js/native/music/playlistsStore.js';

const ID = 'dQw4w9WgXcQ';
const watch = (id) => `https://www.youtube.com/watch?v=${id}`;

test('videoIdOf: the own id, else one after the short-link host, v=, embed, shorts or live', () => {
  const cases = [
    [{ videoId: ID }, ID],
    [{ videoId: 'short', url: `https://youtu.be/${ID}` }, ID],
    [{ url: `https://youtu.be/${ID}?t=3` }, ID],
    [{ url: `https://music.youtube.com/watch?list=x&v=${ID}` }, ID],
    [{ url: `https://www.youtube.com/embed/${ID}` }, ID],
    [{ url: `https://www.youtube.com/shorts/${ID}` }, ID],
    [{ url: `https://www.youtube.com/live/${ID}?feature=share` }, ID],
    [{ url: `https://www.youtube.com/watch?v=${ID}x` }, ''],
    [{ url: 'https://soundcloud.com/a/b' }, ''],
    [{ url: 42 }, ''],
    [null, ''],
  ];
  for (const [track, want] of cases) assert.equal(videoIdOf(track), want, JSON.stringify(track));
});

test('toTrack: web links only, the watch address for a bare id, the defaults of title and artist', () => {
  const cases = [
    [{ videoId: ID, title: '  Song ', channel: 'Chan' }, { url: watch(ID), title: 'Song', artist: 'Chan' }],
    [{ url: 'http://x.test/a', title: '', artist: ' Me ', channel: 'Chan' }, { url: 'http://x.test/a', title: 'Untitled track', artist: 'Me' }],
    [{ url: 'javascript:alert(1)', title: 'x' }, null],
    [{ url: 'ftp://x.test/a' }, null],
    [{ videoId: 'not-an-id' }, null],
    [undefined, null],
  ];
  for (const [item, want] of cases) assert.deepEqual(toTrack(item, watch), want, JSON.stringify(item));
});

test('uniqueName: cut to 70 characters, " 2" … appended case-insensitively; counts', () => {
  const lists = (...names) => names.map((name) => ({ name }));
  assert.equal(uniqueName('Lobby mix', lists('lobby MIX')), 'Lobby mix 2');
  assert.equal(uniqueName('Lobby mix', lists('Lobby mix', 'Lobby mix 2')), 'Lobby mix 3');
  assert.equal(uniqueName('', []), 'My playlist');
  assert.equal(uniqueName('x'.repeat(90), []).length, 70);
  assert.deepEqual([counted(1, 'track'), counted(0, 'track'), counted(2, 'playlist')], ['1 track', '0 tracks', '2 playlists']);
});

test('shuffled: Fisher–Yates from the last index down over the given random source, on a copy', () => {
  const list = [1, 2, 3, 4];
  assert.deepEqual(shuffled(list, () => 0), [2, 3, 4, 1]);
  assert.deepEqual(shuffled(list, () => 0.999), [1, 2, 3, 4]);
  assert.deepEqual(list, [1, 2, 3, 4], 'the original untouched');
});

test('relativeTime: just now, minutes, hours, days, then the date; nothing for nonsense or the future', () => {
  const now = Date.parse('2026-03-10T12:00:00Z');
  const ago = (ms) => new Date(now - ms).toISOString();
  const cases = [
    [ago(30e3), 'just now'], [ago(5 * 60e3), '5m ago'], [ago(59.4 * 60e3), '59m ago'], [ago(59.6 * 60e3), '1h ago'],
    [ago(5 * 3600e3), '5h ago'], [ago(3 * 86400e3), '3d ago'], [ago(-1000), ''], ['soon', ''], [null, ''],
  ];
  for (const [at, want] of cases) assert.equal(relativeTime(at, now), want, String(at));
  assert.equal(relativeTime(ago(40 * 86400e3), now), new Date(now - 40 * 86400e3).toLocaleDateString());
});
