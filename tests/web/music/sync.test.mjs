// Keeping members together: a sync record seeks the player to its position projected on the
// server's clock (capped at the duration), a record that comes before the player is ready is
// applied at its "ready", a percentage seeks by the player's duration, and a change applied from
// another member is not reported back within the suppression window while a later own pause is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  barShows, commands, flushSocket, frameNumber, frames, inRoom, link, mark, musicRoom, musicSent, play, until, useMusicEnv, VIDEOS, waitInPage,
} from './support.mjs';

const t = useMusicEnv();
const ID = VIDEOS[0].videoId; // 200 s long

// Two members in the room's voice, the second on a paused clock; the first shares the track and
// the second's player page is ready. opts.page: how the second's page behaves.
async function listening(opts = {}) {
  const { code, who, ids } = musicRoom(t, 2);
  const pa = (await inRoom(t, who[0], code)).page;
  const pb = (await inRoom(t, who[1], code, { clock: true })).page;
  if (opts.page) t.env.control.setMusicPage(ID, opts.page);
  await play(pa, code, link(ID));
  await barShows(pb, code, (b) => b.title === VIDEOS[0].title, 'the track on the listener\'s bar');
  const id = await frameNumber(pb);
  return { code, who, ids, pa, pb, frame: () => frames(t, id)[0] };
}

const seeks = (f) => commands(f, 'seek').map((c) => c.seconds);

test('a sync record seeks to its position projected on the server clock, capped at the duration; a percentage by the duration', async () => {
  const { code, ids: [a], pb, frame } = await listening();
  await until(() => commands(frame(), 'volume').length > 0, { what: 'the listener\'s player ready' });
  const now = await pb.evaluate(() => Date.now());
  const cases = [
    // pushed fields, seek the page gets
    [{ syncState: { isPlaying: true, positionSeconds: 30, durationSeconds: 200, updatedAt: now - 5000 } }, 35],
    [{ syncState: { isPlaying: true, positionSeconds: 30, durationSeconds: 200, updatedAt: now - 400000 } }, 200],
    [{ syncState: { isPlaying: false, positionSeconds: 12, updatedAt: now - 5000 } }, 12],
    [{ positionSeconds: 77 }, 77],
    [{ position: 25 }, 50],
  ];
  for (const [fields, at] of cases) {
    const before = seeks(frame()).length;
    t.env.control.pushMusicAs(code, a, 'music-seek', fields);
    // The player's own seek on joining may still be on its way: the case's seek is the last.
    await until(() => seeks(frame()).length > before && seeks(frame()).at(-1) === at, { what: `a seek to ${at} for ${JSON.stringify(fields)}` });
  }
  await waitInPage(pb, (c) => document.getElementById(`room-float-music-hint-${c}`).textContent.endsWith(' seeked.'), code);
  // Malformed records change nothing.
  const before = seeks(frame()).length;
  for (const fields of [{ syncState: { positionSeconds: 'x' } }, { position: 'half' }, { channelCode: null, positionSeconds: 5 }]) t.env.control.pushMusicAs(code, a, 'music-seek', fields);
  t.env.control.pushMusicAs(code, a, 'music-seek', { positionSeconds: 9 });
  await until(() => seeks(frame()).length > before, { what: 'the well-formed seek after the malformed ones' });
  assert.deepEqual(seeks(frame()).slice(before), [9]);
});

test('a record that comes before the player is ready is applied at "ready"', async () => {
  const { code, ids: [a], frame } = await listening({ page: { silent: true } });
  t.env.control.pushMusicAs(code, a, 'music-seek', { syncState: { positionSeconds: 42 } });
  await until(() => commands(frame(), 'hello').length > 0 && frame().listening, { what: 'the listener\'s page greeted, not ready' });
  assert.deepEqual(seeks(frame()), []);
  t.env.control.pushMusicFrame(frame().id, { do: 'ready' });
  await until(() => seeks(frame()).length > 0, { what: 'the early record applied at ready' });
  assert.equal(seeks(frame())[0], 42);
});

test('a remote pause is not echoed within the suppression window; a later own pause sends one "music-control"', async () => {
  const { code, ids: [a, b], pb, frame } = await listening();
  await until(() => commands(frame(), 'volume').length > 0 && frame().listening, { what: 'the listener\'s player ready' });
  const since = mark(t.env);
  t.env.control.pushMusicAs(code, a, 'music-control', { action: 'pause', syncState: { isPlaying: false, positionSeconds: 10 } });
  await until(() => commands(frame(), 'pause').length > 0, { what: 'the pause applied' });
  await pb.clock.runFor(1000);
  t.env.control.pushMusicAs(code, a, 'music-control', { action: 'play', syncState: { isPlaying: true, positionSeconds: 10, updatedAt: await pb.evaluate(() => Date.now()) } });
  await until(() => commands(frame(), 'play').length > 0, { what: 'the play applied' });
  await waitInPage(pb, (c) => document.getElementById(`room-float-music-hint-${c}`).textContent.endsWith('resumed playback.'), code);
  t.env.control.pushMusicFrame(frame().id, { do: 'state', state: 2 });
  await flushSocket(t.env, pb, b);
  assert.deepEqual(musicSent(t, b, since), [], 'nothing echoed');

  await pb.clock.runFor(1600);
  t.env.control.pushMusicFrame(frame().id, { do: 'state', state: 2 });
  await until(() => musicSent(t, b, since).length > 0, { what: 'the own pause sent' });
  await flushSocket(t.env, pb, b);
  const sent = musicSent(t, b, since);
  assert.equal(sent.length, 1);
  assert.equal(sent[0][0], 'music-control');
  assert.equal(sent[0][1].action, 'pause');
});
