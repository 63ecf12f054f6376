// The dev server's "music-share-tracks" over real sockets: a saved playlist appended to the room
// queue by the share rule, http(s) tracks only; nothing playable, outside the voice or with
// nonsense sends nothing but the refusal.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

const watch = (id) => `https://music.youtube.com/watch?v=${id}`;
let n = 0;

async function room(voice) {
  n += 1;
  const who = ['dj', 'ear'].map((name) => srv.control.createUser({ username: `${name}${n}` }));
  const code = `st${n}`;
  srv.control.setMusicCatalogue([{ videoId: 'aaaaaaaaaa1', title: 'Blue Monday', channel: 'New Order', duration: 200 }]);
  srv.control.addRoom({ code, creator: who[0].user.id, members: who.map((w) => w.user.id) });
  const socks = await Promise.all(who.map((w) => socketFor(w, { sessionId: `st-${w.user.id}` })));
  for (const [i, s] of socks.entries()) {
    s.emit('request-online-users', { code });
    if (voice.includes(i)) s.emit('voice-join', { code });
  }
  await settle(...socks);
  for (const s of socks) s.inbox.length = 0;
  return { code, socks };
}

test('a playlist starts the music and queues the rest, http(s) tracks only, titles from the catalogue or the list', async () => {
  const { code, socks: [a, b] } = await room([0, 1]);
  a.emit('music-share-tracks', {
    code, name: 'Mix',
    tracks: [{ url: watch('aaaaaaaaaa1'), title: 'mine' }, { url: 'javascript:alert(1)', title: 'x' }, { url: 'ftp://h/a.mp3' }, 'nonsense', { url: 'https://example.test/b.mp3', title: ' B <i> ' }],
  });
  await settle(a, b);
  assert.equal(got(b, 'music-shared').at(-1).title, 'Blue Monday');
  assert.deepEqual(got(b, 'music-queue-update').at(-1).queue.map((e) => [e.url, e.title]), [['https://example.test/b.mp3', 'B <i>']]);
  a.emit('music-share-tracks', { code, tracks: [{ url: 'https://example.test/c.mp3' }] });
  await settle(a, b);
  assert.deepEqual(srv.control.musicState(code).queue.map((e) => e.title), ['B <i>', 'https://example.test/c.mp3'], 'appended after the queue');
});

test('nothing playable, a member outside the voice and payloads that are not lists change nothing', async () => {
  const { code, socks: [a, b] } = await room([0]);
  const cases = [
    // socket, payload, refusal
    [a, { code, tracks: [{ url: 'data:text/html,x' }] }, 'Nothing in that playlist can be played.'],
    [a, { code, tracks: 'https://example.test/a.mp3' }, 'Nothing in that playlist can be played.'],
    [b, { code, tracks: [{ url: 'https://example.test/a.mp3' }] }, 'Join the voice chat to share music.'],
    [a, { code: 'nope', tracks: [{ url: 'https://example.test/a.mp3' }] }, null],
    [a, null, null],
  ];
  for (const [s, payload, refusal] of cases) {
    s.inbox.length = 0;
    s.emit('music-share-tracks', payload);
    await settle(a, b);
    assert.deepEqual(got(s, 'error-msg'), refusal ? [refusal] : [], JSON.stringify(payload));
  }
  assert.equal(srv.control.musicState(code), null, 'the room never had music');
});
