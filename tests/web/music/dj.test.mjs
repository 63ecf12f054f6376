// The personal DJ over the player page stand-in: previous and next with the history, play
// state, removing a queued song; an embedding refusal walks the alternatives, then files the notice and plays the next;
// a silent page moves the DJ to its in-window player; the room's shared music is silenced while
// the DJ has a track and given back on "Stop DJ", at the queue's end, on close and when the
// window dies without "bye".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { commands, frames, lastVolume, link, roomFrameNumber, sharer, until, useMusicEnv, VIDEOS } from './support.mjs';
import { openMusicWindow, panelShows, withMusicWindow } from './popout-support.mjs';

const t = useMusicEnv();
const track = (prefix, title, n) => Array.from({ length: n }, (_, i) => ({ videoId: `${prefix}${String(i).padStart(11 - prefix.length, '0')}`, title: `${title} ${i + 1}`, channel: 'Booth', duration: 120 }));
const SONGS = track('song', 'Song', 5);
const REFUSED = ['refusd00000', 'refusd00001', 'refusd00002'].map((videoId) => ({ videoId, title: 'Refused', channel: 'Owner', duration: 100 }));

async function withDj(opts = {}) {
  const ctx = await withMusicWindow(t, { clock: true, room: { voice_enabled: 0 }, ...opts });
  t.env.control.setMusicCatalogue([...VIDEOS, ...SONGS, ...REFUSED]);
  return ctx;
}

async function searchAndAdd(page, code, query, picks) {
  const input = page.locator(`#rfm-panel-search-input-${code}`);
  await input.fill(query);
  await input.press('Enter');
  await panelShows(page, code, (p) => p.results.length > Math.max(...picks) && p.results.every((r) => r.title.startsWith(query === 'song' ? 'Song' : 'Refused')), `results for ${query}`);
  for (const i of picks) await page.click(`#rfm-panel-queue-${code} .mp-result:nth-child(${i + 1}) .mp-add`);
}

// The DJ's stand-in frame and the ids loaded into it.
const djFrame = () => frames(t, 'dj').filter((f) => !f.query.v).at(-1) || null;
const loads = () => commands(djFrame(), 'load').map((c) => c.videoId);

test('previous and next walk the history, play state follows the page, "Next" past the end stops the player', async () => {
  const { code, music } = await withDj();
  const page = music.page;
  await searchAndAdd(page, code, 'song', [0, 1, 2]);
  let p = await panelShows(page, code, (s) => s.playing && s.title === 'Song 1' && s.upNext.length === 2 && s, 'the first song playing');
  assert.deepEqual(p.upNext, [['Song 2', 'Booth'], ['Song 3', 'Booth']]);
  assert.deepEqual([p.playPause, p.prevDisabled, p.line, p.count], ['Pause', true, 'Playing locally', '2 songs']);
  assert.deepEqual(loads(), [SONGS[0].videoId]);

  await page.click(`#rfm-panel-playpause-${code}`);
  await panelShows(page, code, (s) => !s.playing && s.playPause === 'Play', 'paused');
  await page.click(`#rfm-panel-next-${code}`);
  p = await panelShows(page, code, (s) => s.title === 'Song 2' && s.playing && s, 'the second song');
  assert.deepEqual([p.line, p.prevDisabled, p.upNext.length], ['1 song played', false, 1]);
  await page.click(`#rfm-panel-prev-${code}`);
  p = await panelShows(page, code, (s) => s.title === 'Song 1' && s.upNext.length === 2 && s, 'back to the first');
  assert.deepEqual(p.upNext.map(([title]) => title), ['Song 2', 'Song 3'], 'the interrupted song leads the queue');
  assert.equal(p.prevDisabled, true, 'nothing further back');

  await page.click(`#rfm-panel-queue-${code} .mp-result:nth-child(4) .mp-add`);
  await page.click(`#mp-upnext-${code} .mp-upnext-row:nth-child(2) .mp-upnext-remove`);
  await panelShows(page, code, (s) => s.upNext.map(([x]) => x).join() === 'Song 2,Song 4', 'a queued song removed');
  for (const title of ['Song 2', 'Song 4']) {
    await page.click(`#rfm-panel-next-${code}`);
    await panelShows(page, code, (s) => s.title === title, title);
  }
  await page.click(`#rfm-panel-next-${code}`);
  p = await panelShows(page, code, (s) => s.idle && s, 'nothing current past the end');
  assert.deepEqual([p.title, p.line, p.playing], ['Nothing playing yet', 'Your private DJ booth — only you hear it 🎧', false]);
  await until(() => commands(djFrame(), 'stop').length === 1, { what: 'the player stopped' });
});

test('a refused video walks its alternatives keeping its first id, then files the notice and plays the next', async () => {
  const { code, music } = await withDj();
  const page = music.page;
  await recordNoticesNow(page);
  for (const r of REFUSED) t.env.control.setMusicPage(r.videoId, { error: 150 });
  await searchAndAdd(page, code, 'refused', [0]);
  await until(() => loads().length >= 2, { what: 'the first alternative loaded' });
  await searchAndAdd(page, code, 'song', [0]);
  const message = 'Couldn’t play “Refused” — YouTube error 150 (embedding disabled by owner)';
  await waitNotice(page, message);
  await panelShows(page, code, (s) => s.title === 'Song 1' && s.playing, 'the next song plays');
  assert.deepEqual(loads(), [...REFUSED.map((r) => r.videoId), SONGS[0].videoId]);
  const asked = t.env.control.log.since(0).filter((e) => e.kind === 'event' && e.event === 'dj-alternatives').map((e) => e.payload);
  assert.deepEqual(asked, [{ title: 'Refused', artist: 'Owner', exclude: REFUSED[0].videoId }], 'one request, leaving the first id out');
});

test('a silent page moves the DJ to its in-window player, which plays the current song', async () => {
  const { code, music } = await withDj();
  t.env.control.setMusicPage('dj', { silent: true });
  await searchAndAdd(music.page, code, 'song', [2]);
  await until(() => djFrame(), { what: 'the page frame' });
  await music.page.clock.runFor(9000);
  await until(() => frames(t, 'embed').some((f) => f.commands.some((c) => c.func === 'loadVideoById' && c.args[0] === SONGS[2].videoId)), { what: 'the in-window player loads the song' });
  await panelShows(music.page, code, (s) => s.title === 'Song 3' && s.playing, 'playing in the window');
});

test('the room\'s music is silenced while the DJ has a song, and given back on "Stop DJ", at the end, on close and when the window dies', async () => {
  const { code, who, host, main, music } = await withDj({ n: 2, users: [{ isAdmin: true }, { isAdmin: true }] });
  await (await sharer(t, who[1], code)).share(code, link(VIDEOS[0].videoId));
  const frame = await roomFrameNumber(main.page, code);
  const heard = (want, what) => until(() => {
    const v = lastVolume(frames(t, frame)[0]);
    return v.volume === want.volume && v.muted === want.muted;
  }, { what });
  const LOUD = { volume: 80, muted: false };
  const QUIET = { volume: 0, muted: true };
  await heard(LOUD, 'the shared music heard');

  let win = music;
  const ends = [
    ['"Stop DJ"', () => win.page.click(`#rfm-panel-dj-stop-${code}`)],
    ['the end of the queue', () => win.page.click(`#rfm-panel-next-${code}`)],
    ['closing the window', () => win.page.click(`#rfm-panel-close-${code}`)],
    ['the window dying', async () => {
      host.holdEvent('music-panel-action', { from: win.label });
      await host.closeWindow(win);
    }],
  ];
  for (const [name, end] of ends) {
    if (!host.window(win.label)) win = await openMusicWindow(main.page, host, code, { clock: true });
    await searchAndAdd(win.page, code, 'song', [0]);
    await heard(QUIET, `silenced while the DJ plays (before ${name})`);
    await end();
    await heard(LOUD, `given back: ${name}`);
  }
});
