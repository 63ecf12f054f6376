// The DJ's queue rules without a page: the history cap, previous and next, playlist tracks and
// the walk through alternatives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { advance, DjState, djTrack, enqueue, goBack, takeAlternative, takeTracks } from '../../../web/js/native/music/djStore.js';

const id = (n) => `vid${String(n).padStart(8, '0')}`;

test('after 51 songs end one after another the history holds the last 50', () => {
  const s = new DjState();
  s.current = djTrack(id(0), 'Song 0', '');
  for (let n = 1; n <= 51; n++) s.queue.push(djTrack(id(n), `Song ${n}`, ''));
  for (let n = 0; n < 51; n++) advance(s);
  assert.equal(s.history.length, 50);
  assert.equal(s.history[0].videoId, id(1));
  assert.equal(s.current.videoId, id(51));
  assert.equal(advance(s), null);
  assert.deepEqual([s.current, s.isPlaying], [null, false]);
});

test('previous, playlist tracks and alternatives', () => {
  const s = new DjState();
  assert.equal(enqueue(s, djTrack(id(1), 'A', '')), 'play');
  s.current = djTrack(id(1), 'A', '');
  assert.equal(enqueue(s, djTrack(id(2), 'B', '')), 'queued');
  assert.equal(goBack(s), 'restart', 'no history: the song starts over');
  advance(s);
  assert.equal(goBack(s).videoId, id(1));
  assert.deepEqual(s.queue.map((t) => t.videoId), [id(2)], 'the interrupted song first in the queue');

  const tracks = [{ url: 'x', title: 'no id' }, { videoId: id(7), title: 'Seven', artist: 'Band' }, null, { videoId: id(8) }];
  const idOf = (t) => t.videoId || '';
  assert.deepEqual(takeTracks(new DjState(), [{ url: 'x' }], 'play', idOf), { kept: 0, play: null }, 'nothing playable changes nothing');
  assert.deepEqual(takeTracks(s, tracks, 'queue', idOf).kept, 2);
  assert.deepEqual(s.queue.map((t) => t.videoId), [id(2), id(7), id(8)], 'queued behind the current song');
  const { play } = takeTracks(s, tracks, 'play', idOf);
  assert.deepEqual([play.videoId, play.title, play.channel, s.current.videoId], [id(7), 'Seven', 'Band', id(7)]);
  assert.equal(s.queue[0].videoId, id(8), 'the rest queued first');

  const refused = djTrack(id(3), 'R', '');
  refused.alts = [id(4), id(5)];
  assert.equal(takeAlternative(refused), id(4));
  assert.equal(takeAlternative(refused), id(5));
  assert.deepEqual([refused.originalId, refused.videoId], [id(3), id(5)], 'the first id kept');
  assert.equal(takeAlternative(refused), null);
  assert.equal(refused.alts, 'exhausted');
});
