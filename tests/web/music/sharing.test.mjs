// Sharing a track: a "/play" link and a pick from the search picker reach every member's bar
// with the title, the sharer line in the sharer's colour and "Up next"; outside the voice
// nothing is sent; a Spotify link shows the bar without a player; a SoundCloud link makes the
// widget frame, quiet until its room is heard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  bar, barShows, flushSocket, frames, inMain, inRoom, link, mark, musicRoom, musicSent, play, until, useMusicEnv, VIDEOS,
} from './support.mjs';

const t = useMusicEnv();

test('a "/play" link and a picker pick reach both bars: title, the sharer in the sharer\'s colour, "Up next"', async () => {
  const { code, who, ids: [a] } = musicRoom(t, 2, { users: [{ displayName: 'Ada' }, {}] });
  t.env.control.setMemberFields(a, { subColor: '#12ab34' });
  const pa = (await inRoom(t, who[0], code)).page;
  const pb = (await inRoom(t, who[1], code)).page;
  await play(pa, code, link(VIDEOS[0].videoId));
  for (const page of [pa, pb]) await barShows(page, code, (b) => b.shown && b.title === 'Night Drive', 'the shared title');
  const seen = await bar(pb, code);
  assert.equal(seen.sharer, `🎤 ${who[0].user.username} is sharing audio`);
  assert.equal(seen.sharerColor, 'rgb(18, 171, 52)');
  assert.equal(seen.upNext, 'Up next: Nothing queued');

  await play(pb, code, 'morning');
  await pb.waitForSelector(`#room-float-music-search-picker-${code} .music-search-picker-row`);
  assert.equal(await pb.locator(`#room-float-music-search-picker-${code} .music-search-picker-name`).first().innerHTML(), 'Morning &lt;b&gt;Tea&lt;/b&gt;');
  await pb.click(`#room-float-music-search-picker-${code} .music-search-picker-row`);
  for (const page of [pa, pb]) await barShows(page, code, (b) => b.upNext === 'Up next: Morning <b>Tea</b>', '"Up next" names the pick');
  assert.equal(await pb.locator(`#room-float-music-search-picker-${code}`).count(), 0, 'the picker closed');
  assert.equal(frames(t, 'dj').length >= 2, true, 'each member plays through the player page');
});

test('outside the voice "/play" sends nothing and leaving resets the bar; a Spotify link shows the bar without a player', async () => {
  const { code, who, ids: [, b] } = musicRoom(t, 2);
  const pa = (await inRoom(t, who[0], code)).page;
  const pb = (await inRoom(t, who[1], code)).page;
  await play(pa, code, link(VIDEOS[2].videoId));
  await barShows(pb, code, (s) => s.title === 'Harbour Lights', 'the track on the second bar');
  await pb.evaluate((c) => window.bramlyneCore.seams.call('leaveVoice', c), code);
  await barShows(pb, code, (s) => !s.shown && s.sharer === null && !s.embed, 'the bar reset on leaving the voice');
  const since = mark(t.env);
  await play(pb, code, link(VIDEOS[0].videoId));
  await play(pb, code, 'night');
  await flushSocket(t.env, pb, b);
  assert.deepEqual(musicSent(t, b, since), []);

  t.env.control.stopRoomMusic(code);
  const spotify = 'https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy';
  await play(pa, code, spotify);
  for (const page of [pa, pb]) await barShows(page, code, (s) => s.shown && s.title === spotify, 'the Spotify link on the bar');
  assert.deepEqual([(await bar(pa, code)).embed, (await bar(pa, code)).frame], [false, null], 'no player for Spotify');
});

test('a SoundCloud link makes the widget frame; in a room not heard it stays silent until the room is brought up', async () => {
  const { code, who } = musicRoom(t, 2);
  const pa = (await inRoom(t, who[0], code)).page;
  const main = (await inMain(t, who[1], code)).page;
  await main.click(`#room-float-minimize-btn-${code}`);
  const track = 'https://soundcloud.com/someone/a-track';
  await play(pa, code, track);
  await until(() => frames(t, 'widget').length === 2, { what: 'a widget frame for each member' });
  const byAutoPlay = (v) => frames(t, 'widget').find((f) => f.query.auto_play === v);
  const [own, quiet] = [byAutoPlay('true'), byAutoPlay('false')];
  assert.ok(own && quiet, 'one frame starts at once (the room pop-out), one waits (the minimised room)');
  const expected = {
    url: track, color: '#ff5500', hide_related: 'true', show_comments: 'false', show_user: 'true', show_reposts: 'false', show_teaser: 'false', visual: 'false',
  };
  assert.deepEqual(own.query, { ...expected, auto_play: 'true' });
  assert.deepEqual(quiet.query, { ...expected, auto_play: 'false' });
  assert.equal((await main.locator(`#room-float-music-iframe-${code}`).getAttribute('height')), '166');
  const sent = () => frames(t, quiet.id)[0].commands;
  const volumes = () => sent().filter((c) => c.method === 'setVolume').map((c) => c.value);
  await until(() => volumes().length > 0, { what: 'the quiet widget given its volume' });
  assert.ok(volumes().every((v) => v === 0), 'silent while its room is minimised');
  const before = sent().length;
  await main.click(`#room-float-modal-${code}`);
  await until(() => volumes().at(-1) === 80 && sent().slice(before).some((c) => c.method === 'play'), { what: 'the widget heard once its room is brought up' });
});
