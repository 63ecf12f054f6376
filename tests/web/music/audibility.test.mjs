// Which room sounds: of two room windows in the main window only the one raised last has volume
// and minimising it silences it, a room pop-out always sounds; mute and unmute give back the
// earlier level (or the default), and the level outlives a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  barShows, frames, inMain, lastVolume, link, musicRoom, openRooms, roomFrameNumber, sharer, until, useMusicEnv, VIDEOS,
} from './support.mjs';
import { frameShown, historyShown } from '../rooms/support.mjs';

const t = useMusicEnv();

// Two rooms without voice, each playing a track shared by an administrator without a window.
async function twoRooms() {
  const first = musicRoom(t, 2, { room: { voice_enabled: 0 }, users: [{ isAdmin: true }, {}] });
  const code2 = `${first.code}b`;
  t.env.control.addRoom({ name: `Room ${code2}`, creator: first.ids[0], members: first.ids, voice_enabled: 0, code: code2 });
  const dj = await sharer(t, first.who[0], [first.code, code2]);
  return { codes: [first.code, code2], who: first.who, dj };
}

const heard = (t2, id) => lastVolume(frames(t2, id)[0]);

test('two rooms in the main window: only the one raised last sounds, minimising silences it; a room pop-out always sounds', async () => {
  const { codes: [r1, r2], who, dj } = await twoRooms();
  const lobby = await inMain(t, who[1], [r1, r2]);
  const main = lobby.page;
  dj.share(r1, link(VIDEOS[0].videoId));
  dj.share(r2, link(VIDEOS[1].videoId));
  const [f1, f2] = [await roomFrameNumber(main, r1), await roomFrameNumber(main, r2)];
  const volumes = (a, b) => until(() => {
    const [v1, v2] = [heard(t, f1), heard(t, f2)];
    return v1.volume === a.volume && v1.muted === a.muted && v2.volume === b.volume && v2.muted === b.muted;
  }, { what: `volumes ${JSON.stringify([a, b])}, have ${JSON.stringify([heard(t, f1), heard(t, f2)])}` });
  const LOUD = { volume: 80, muted: false };
  const QUIET = { volume: 0, muted: true };
  await volumes(QUIET, LOUD);
  await main.locator(`#room-float-messages-${r1}`).dispatchEvent('pointerdown');
  await volumes(LOUD, QUIET);
  await main.click(`#room-float-minimize-btn-${r1}`);
  await volumes(QUIET, QUIET);
  assert.equal(await main.evaluate(() => window.bramlyneCore.seams.call('audibleRoom')), null);

  const pop = await lobby.host.open(`room-${r2}`, {
    query: { popout: 'room', code: r2 }, session: { morva_token: who[1].token, morva_user: JSON.stringify(who[1].user) },
  });
  await frameShown(pop.page, r2);
  await historyShown(pop.page, r2);
  dj.share(r2, link(VIDEOS[2].videoId));
  dj.socket.emit('music-finished', { code: r2, trackId: t.env.control.musicState(r2).trackId, isSkip: true });
  await barShows(pop.page, r2, (b) => b.title === VIDEOS[2].title, 'the pop-out\'s bar');
  const fp = await roomFrameNumber(pop.page, r2);
  await until(() => heard(t, fp).volume === 80 && heard(t, fp).muted === false, { what: 'the room pop-out sounds' });
});

test('mute and unmute give back the earlier level or the default; the level outlives a reload', async () => {
  const { codes: [r1], who, dj } = await twoRooms();
  const main = (await inMain(t, who[1], r1)).page;
  dj.share(r1, link(VIDEOS[0].videoId));
  let f = await roomFrameNumber(main, r1);
  await until(() => heard(t, f).volume === 80, { what: 'the default level' });
  const mute = () => main.click(`#room-float-music-mute-btn-${r1}`);
  const cases = [
    // level set first (null: none), after mute, after unmute
    [null, 0, 80],
    [65, 0, 65],
  ];
  for (const [level, muted, back] of cases) {
    if (level !== null) {
      await main.evaluate(([c, v]) => window.bramlyneFeatures.music.setMusicVolume(c, v), [r1, level]);
      await until(() => heard(t, f).volume === level, { what: `level ${level}` });
    }
    await mute();
    await until(() => heard(t, f).volume === muted && heard(t, f).muted === true, { what: 'muted' });
    assert.equal((await main.locator(`#room-float-music-mute-btn-${r1}`).getAttribute('class')).includes('muted'), true);
    await mute();
    await until(() => heard(t, f).volume === back && heard(t, f).muted === false, { what: `back to ${back}` });
  }
  assert.equal(await main.evaluate(() => localStorage.getItem('morva_music_volume')), '65');
  await main.reload();
  await openRooms(t, main, r1);
  dj.share(r1, link(VIDEOS[1].videoId));
  dj.socket.emit('music-finished', { code: r1, trackId: t.env.control.musicState(r1).trackId, isSkip: true });
  f = await roomFrameNumber(main, r1);
  await until(() => heard(t, f).volume === 65, { what: 'the stored level after the reload' });
});
