// Who may skip and stop: the bar's buttons follow the rights, the server refuses a forged skip or
// stop, and a natural end reported by the main window's frame and a room pop-out of one member
// moves the room one track. The queue button opens the music window only by its access rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  bar, barShows, frameNumber, inMain, inRoom, link, musicRoom, play, roomFrameNumber, sharer, useMusicEnv, VIDEOS,
} from './support.mjs';
import { frameShown, historyShown } from '../rooms/support.mjs';

const t = useMusicEnv();

test('next and stop for the requester only; a forged skip or stop is refused by the server', async () => {
  const { code, who } = musicRoom(t, 2);
  const pa = (await inRoom(t, who[0], code)).page;
  const pb = (await inRoom(t, who[1], code)).page;
  await play(pa, code, link(VIDEOS[0].videoId));
  await play(pa, code, link(VIDEOS[1].videoId));
  await barShows(pb, code, (b) => b.title === VIDEOS[0].title && b.upNext.includes('Morning'), 'a track and one queued');
  assert.deepEqual([(await bar(pa, code)).next, (await bar(pa, code)).stop], ['enabled', 'enabled'], 'the requester');
  assert.deepEqual([(await bar(pb, code)).next, (await bar(pb, code)).stop], ['disabled', 'disabled'], 'another member');
  const { trackId } = t.env.control.musicState(code);
  const refusals = await pb.evaluate(([c, id]) => new Promise((resolve) => {
    const socket = window.bramlyneCore.getSocket();
    const seen = [];
    socket.on('error-msg', (m) => {
      seen.push(m);
      if (seen.length === 2) resolve(seen);
    });
    socket.emit('music-finished', { code: c, trackId: id, isSkip: true });
    socket.emit('music-stop', { code: c });
  }), [code, trackId]);
  assert.equal(refusals.length, 2);
  assert.equal(t.env.control.musicState(code).trackId, trackId, 'the track plays on');

  await pa.click(`#room-float-music-next-btn-${code}`);
  await barShows(pb, code, (b) => b.title === VIDEOS[1].title && b.upNext === 'Up next: Nothing queued', 'the requester skipped');
  assert.equal((await bar(pb, code)).next, 'hidden');
  assert.deepEqual([(await bar(pa, code)).stop, (await bar(pb, code)).stop], ['enabled', 'disabled']);
});

test('one natural end seen by the main window and a room pop-out of one member moves the room one track', async () => {
  const { code, who } = musicRoom(t, 2, { room: { voice_enabled: 0 }, users: [{ isAdmin: true }, {}] });
  const dj = await sharer(t, who[0], code);
  const lobby = await inMain(t, who[1], code);
  const pop = await lobby.host.open(`room-${code}`, {
    query: { popout: 'room', code }, session: { morva_token: who[1].token, morva_user: JSON.stringify(who[1].user) },
  });
  await frameShown(pop.page, code);
  await historyShown(pop.page, code);
  t.env.control.setMusicPage(VIDEOS[0].videoId, { end: true });
  dj.share(code, link(VIDEOS[0].videoId));
  dj.share(code, link(VIDEOS[1].videoId));
  dj.share(code, link(VIDEOS[2].videoId));
  await roomFrameNumber(lobby.page, code);
  await frameNumber(pop.page);
  for (const page of [lobby.page, pop.page]) await barShows(page, code, (b) => b.title === VIDEOS[1].title, 'the room moved on');
  const ended = t.env.control.log.since(0).filter((e) => e.kind === 'music-ended' && e.code === code);
  assert.equal(ended.length, 1);
  assert.equal(t.env.control.musicState(code).played.length, 1);
  assert.equal(t.env.control.musicState(code).queue.length, 1);
});

test('the queue button opens the music window only for an administrator, level 30 and up, or a tier with music', async () => {
  const { code, who } = musicRoom(t, 1, { room: { voice_enabled: 0 } });
  const page = (await inMain(t, who[0], code)).page;
  await page.evaluate(() => {
    const { seams } = window.bramlyneCore;
    window.__opened = [];
    seams.provide('openMusicPopout', (c) => window.__opened.push(c), { replace: true });
    seams.provide('tierHasFeature', (tier, feature) => tier === 'gold' && feature === 'ytmusic', { replace: true });
  });
  await page.evaluate((c) => { document.getElementById(`room-float-music-bar-${c}`).style.display = ''; }, code);
  const cases = [
    // user fields, subscription tier, opens
    [{ effectiveLevel: 29, isAdmin: false }, null, false],
    [{ effectiveLevel: 30, isAdmin: false }, null, true],
    [{ effectiveLevel: 0, isAdmin: true }, null, true],
    [{ effectiveLevel: 29, isAdmin: false }, 'gold', true],
    [{ effectiveLevel: 29, isAdmin: false }, 'silver', false],
  ];
  for (const [fields, tier, opens] of cases) {
    const before = await page.evaluate(([f, ti]) => {
      window.bramlyneCore.patchCurrentUser(f);
      window.bramlyneCore.seams.provide('mySubscription', () => (ti ? { tier: ti } : null), { replace: true });
      return window.__opened.length;
    }, [fields, tier]);
    await page.click(`#room-float-music-queue-btn-${code}`);
    assert.equal(await page.evaluate(() => window.__opened.length), before + (opens ? 1 : 0), JSON.stringify([fields, tier]));
  }
});
