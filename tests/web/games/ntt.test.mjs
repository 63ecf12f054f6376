// Name That Tune end to end: the search through the relay, the filter and paging, chips, the
// pre-game queue and its cap, start payloads, the four panels, the scoreboard, and the room
// window's marks while a game runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flushSocket, gameRoom, gameSent, HOST, mainWith, mark, nttShows, nttView, openGame, SONGS, useGamesEnv, waitInPage,
} from './support.mjs';

const t = useGamesEnv();

async function hostWithPanel(users = [HOST]) {
  const room = gameRoom(t, users);
  const main = await mainWith(t, room.who[0], room.code);
  const win = await openGame(main, 'ntt', room.code);
  return { ...room, main, win, page: win.page };
}

const search = async (page, code, text) => {
  await page.fill(`#room-ntt-search-input-${code}`, text);
  await page.press(`#room-ntt-search-input-${code}`, 'Enter');
};

test('a search goes out through the room window and its answer comes back to the game window; Select, the ready panel and Start', async () => {
  const { code, ids: [id], main, page } = await hostWithPanel();
  const since = mark(t.env);
  await search(page, code, '  velvet ');
  let v = await nttShows(page, code, (s) => s.results.length === 1, 'the answer relayed back');
  assert.deepEqual(v.results, ['Velvet Thunder']);
  await flushSocket(t.env, main.page, id);
  assert.deepEqual(gameSent(t, id, since, ['music-search']).map(([, p]) => p), [{ query: 'velvet', offset: 0, code }], 'sent once, by the room window');

  await page.click(`#room-ntt-search-results-${code} .ntt-select-btn`);
  v = await nttView(page, code);
  assert.deepEqual([v.panel, v.readyTitle], ['ready', 'Velvet Thunder']);
  await page.check(`#room-ntt-continuous-${code}`);
  await page.fill(`#room-ntt-win-score-${code}`, '');
  await page.click(`#room-ntt-start-btn-${code}`);
  await flushSocket(t.env, main.page, id);
  const [[, start]] = gameSent(t, id, since, ['ntt-start']);
  assert.deepEqual({ ...start, thumbnail: typeof start.thumbnail }, {
    code, videoId: SONGS[0].videoId, title: 'Velvet Thunder', channel: 'Synth Lane', thumbnail: 'string',
    continuous: true, timeLimitEnabled: false, winScore: 0, queue: [], genres: [],
  }, 'an empty win score starts at 0');
  v = await nttShows(page, code, (s) => s.panel === 'game' && s.status === 'Live', 'the running game');
  assert.equal(v.current, 'Velvet Thunder');
  await waitInPage(main.page, (c) => document.getElementById(`room-float-music-label-${c}`).textContent === ''
    && document.getElementById(`room-float-tb-ytmusic-${c}`).classList.contains('disabled'), code);
});

test('a state without a game, again, keeps the chosen song ready; a game that ends goes back to the search', async () => {
  const { code, main, page } = await hostWithPanel();
  await search(page, code, 'velvet');
  await nttShows(page, code, (s) => s.results.length === 1, 'the results');
  await page.click(`#room-ntt-search-results-${code} .ntt-select-btn`);
  await nttShows(page, code, (s) => s.panel === 'ready', 'the chosen song');

  // Both a second answer to the window's hello and the server's own states bring the idle state again.
  const relayed = (event) => main.host.calls((e) => e.label === 'main' && e.args?.event === 'game-panel-event' && e.args.payload?.event === event).length;
  const idle = { channelCode: code, active: false, paused: false, scores: {}, queue: [] };
  for (const event of ['ntt-state', 'ntt-active']) {
    const before = relayed(event);
    t.env.control.pushGameEvent(code, event, idle);
    await main.host.waitFor(() => relayed(event) > before, `the idle ${event} relayed`);
    await main.host.settle();
    const v = await nttView(page, code);
    assert.deepEqual([v.panel, v.readyTitle, v.status], ['ready', 'Velvet Thunder', 'Idle'], event);
  }

  t.env.control.pushGameEvent(code, 'ntt-state', { ...idle, active: true, currentSong: { videoId: SONGS[0].videoId, title: SONGS[0].title } });
  await nttShows(page, code, (s) => s.panel === 'game', 'the running game');
  t.env.control.pushGameEvent(code, 'ntt-state', idle);
  await nttShows(page, code, (s) => s.panel === 'search' && s.status === 'Idle', 'the search once the game ended');
});

// A page of results answered to the room window, as the server would for the game window's query.
async function answer(t, who, code, query, results, offset = 0) {
  t.env.control.emitToUser(who.user.id, 'music-search-results', { code, query, offset, results });
}
const result = (i, fields = {}) => ({ videoId: `flt${String(i).padStart(8, '0')}`, title: `Tune ${i}`, channel: 'Ch', thumbnail: '', ...fields });

test('the filter: whole words, both duration forms at and past eight minutes; an all-filtered page still offers more at the unfiltered offset', async () => {
  const { code, who: [who], page } = await hostWithPanel();
  await search(page, code, 'zz filter');
  await nttShows(page, code, (s) => s.empty === 'No results foundTry a different search term', 'the empty answer');
  const cases = [
    ['Song Remix', '', false], ['Remixed Life', '', false], ['The Remixes', '', false], ['Remixology', '', true], ['Top PLAYLIST 2020', '', false],
    ['Mash-up Mix', '', false], ['A mash up', '', false], ['Mashup', '', false], ['Nonstop Hits', '', false], ['Non-Stop Party', '', false],
    ['non stop', '', false], ['Eight flat', '8:00', true], ['Eight one', '8:01', false], ['Hour form flat', '0:08:00', true],
    ['Hour form past', '0:08:01', false], ['An hour', '1:00:00', false], ['Odd duration', 'soon', true], ['Plain', '3:30', true],
  ];
  await answer(t, who, code, 'zz filter', cases.map(([title, duration], i) => result(i, { title, duration })));
  const v = await nttShows(page, code, (s) => s.results.length > 0, 'the kept results');
  assert.deepEqual(v.results, cases.filter(([, , kept]) => kept).map(([title]) => title));
  assert.equal(v.more, cases.length, '"Load more results" from offset + the unfiltered count');

  await search(page, code, 'zz all gone');
  await nttShows(page, code, (s) => s.empty && s.empty.startsWith('No results'), 'the empty answer');
  await answer(t, who, code, 'zz all gone', [1, 2, 3, 4, 5].map((i) => result(i, { title: `Remix ${i}` })));
  const gone = await nttShows(page, code, (s) => s.more === 5, 'more offered after a filtered page');
  assert.deepEqual([gone.results, gone.empty], [[], 'No results foundTry a different search term']);
});

test('chips search and toggle; the pre-game queue caps at 50; the queue\'s Start sends its first song, the rest and the genres', async () => {
  const { code, who: [who], ids: [id], main, page } = await hostWithPanel();
  const since = mark(t.env);
  await page.click(`#room-ntt-genre-chips-${code} [data-genre="r&b"]`);
  await page.click(`#room-ntt-genre-chips-${code} [data-genre="kpop"]`);
  await page.click(`#room-ntt-genre-chips-${code} [data-genre="kpop"]`);
  let v = await nttView(page, code);
  assert.deepEqual(v.chips, ['r&b']);
  await flushSocket(t.env, main.page, id);
  assert.deepEqual(gameSent(t, id, since, ['music-search']).map(([, p]) => p.query), ['r&b', 'kpop'], 'deactivating searches nothing');

  await answer(t, who, code, 'kpop', Array.from({ length: 10 }, (_, i) => result(i)));
  await nttShows(page, code, (s) => s.results.length === 10, 'ten results');
  for (let round = 0; round < 6; round++) {
    for (let i = 0; i < 10 && round * 10 + i < 51; i++) await page.click(`#room-ntt-search-results-${code} .ntt-result:nth-child(${i + 1}) .ntt-add-btn`);
    await page.clock.runFor(1600);
  }
  v = await nttView(page, code);
  assert.deepEqual([v.preCount, v.preQueue.length], ['50', 50], 'the 51st changes nothing');

  await page.click(`#room-ntt-pregame-queue-list-${code} .ntt-queue-row:nth-child(2) .ntt-queue-remove`);
  await page.check(`#room-ntt-time-limit-q-${code}`);
  await page.fill(`#room-ntt-win-score-q-${code}`, '7');
  await page.click(`#room-ntt-start-queued-btn-${code}`);
  await flushSocket(t.env, main.page, id);
  const [[, start]] = gameSent(t, id, since, ['ntt-start']);
  assert.deepEqual([start.videoId, start.queue.length, start.queue[0].videoId, start.genres, start.continuous, start.timeLimitEnabled, start.winScore],
    [result(0).videoId, 48, result(2).videoId, ['r&b'], false, true, 7]);
  v = await nttView(page, code);
  assert.deepEqual(v.preQueue, [], 'emptied by the start');
});

test('the scoreboard: highest first with medals, points and members\' colours; Pause shows the badge and Resume', async () => {
  const { code, who: [who], ids: [id], main, page } = await hostWithPanel([{ ...HOST, extra: { effectiveLevel: 50, subColor: '#12ab34' } }]);
  await main.page.evaluate(([c, s]) => window.bramlyneCore.getSocket().emit('ntt-start', { code: c, ...s, queue: [], genres: [] }), [code, SONGS[0]]);
  await nttShows(page, code, (s) => s.panel === 'game' && s.status === 'Live', 'the running game');
  await page.click(`#room-ntt-pause-btn-${code}`);
  await nttShows(page, code, (s) => s.paused && s.status === 'Paused', 'the paused game');
  assert.equal(await page.isVisible(`#room-ntt-resume-btn-${code}`), true);
  t.env.control.pushGameEvent(code, 'ntt-state', {
    channelCode: code, active: true, paused: true, currentSong: { videoId: SONGS[0].videoId, title: '<b>Velvet</b>' },
    scores: { 901: { username: 'ann', score: 3 }, [id]: { username: who.user.username, score: 5 }, 903: { username: '<i>cat</i>', score: 1 }, 904: { username: 'dan', score: 0 }, 905: 'x' },
    queue: [{ videoId: SONGS[2].videoId, title: 'Copper Sky' }],
  });
  const v = await nttShows(page, code, (s) => s.scoreboard.length === 4, 'the pushed scores');
  assert.deepEqual(v.scoreboard, [
    { rank: '🥇', cls: 'gold', name: who.user.username, color: 'rgb(18, 171, 52)', points: '5 pts' },
    { rank: '🥈', cls: 'silver', name: 'ann', color: '', points: '3 pts' },
    { rank: '🥉', cls: 'bronze', name: '<i>cat</i>', color: '', points: '1 pt' },
    { rank: '#4', cls: '', name: 'dan', color: '', points: '0 pts' },
  ]);
  assert.deepEqual([v.current, v.status, v.queue], ['<b>Velvet</b>', 'Paused', ['Copper Sky']]);
});

test('in the game, "Song" swaps the game for its own filtered search; "+ Queue" queues once per 1.5 s, Play plays at once and returns; Back', async () => {
  const { code, who: [who], ids: [id], main, page } = await hostWithPanel();
  await main.page.evaluate(([c, s]) => window.bramlyneCore.getSocket().emit('ntt-start', { code: c, ...s, queue: [], genres: [] }), [code, SONGS[0]]);
  await nttShows(page, code, (s) => s.panel === 'game' && s.status === 'Live', 'the running game');
  const parts = () => page.evaluate((c) => {
    const shown = (n) => document.getElementById(`room-ntt-${n}-${c}`).style.display !== 'none';
    return { search: shown('game-search'), content: shown('game-content'), song: shown('search-song-btn'), back: shown('cancel-gs-btn'), focus: document.activeElement.id };
  }, code);
  await page.click(`#room-ntt-search-song-btn-${code}`);
  assert.deepEqual(await parts(), { search: true, content: false, song: false, back: true, focus: `room-ntt-gs-input-${code}` });

  const since = mark(t.env);
  await page.fill(`#room-ntt-gs-input-${code}`, ' mix ');
  await page.press(`#room-ntt-gs-input-${code}`, 'Enter');
  await flushSocket(t.env, main.page, id);
  assert.deepEqual(gameSent(t, id, since, ['music-search']).map(([, p]) => p), [{ query: 'mix', offset: 0, code }]);
  await answer(t, who, code, 'mix', [result(1, { title: 'Summer Playlist' }), SONGS[2], result(3, { duration: '8:01' })]);
  await nttShows(page, code, (s) => s.gameResults.length === 1, 'the in-game results, filtered');
  assert.deepEqual((await nttView(page, code)).results, [], 'the pre-game list is left alone');

  const add = `#room-ntt-gs-results-${code} .ntt-add-btn`;
  await page.click(add);
  assert.deepEqual(await page.$eval(add, (b) => [b.textContent, b.disabled]), ['✓ Queued', true]);
  await page.click(add, { force: true });
  await page.clock.runFor(1500);
  assert.deepEqual(await page.$eval(add, (b) => [b.textContent, b.disabled]), ['+ Queue', false]);
  await nttShows(page, code, (s) => s.queue.length === 1, 'the server queue');

  await page.click(`#room-ntt-gs-results-${code} .ntt-select-btn`);
  const played = await parts();
  assert.deepEqual([played.search, played.content, played.song, played.back], [false, true, true, false], 'back to the game');
  await flushSocket(t.env, main.page, id);
  const song = { code, videoId: SONGS[2].videoId, title: SONGS[2].title, thumbnail: undefined, channel: SONGS[2].channel };
  assert.deepEqual(gameSent(t, id, since, ['ntt-queue-song', 'ntt-play-song']).map(([e, p]) => [e, { ...p, thumbnail: undefined }]),
    [['ntt-queue-song', song], ['ntt-play-song', song]], 'one queued song, then the one played');
  await nttShows(page, code, (s) => s.current === 'Copper Sky', 'the song played now');

  await page.click(`#room-ntt-search-song-btn-${code}`);
  await page.click(`#room-ntt-cancel-gs-btn-${code}`);
  const back = await parts();
  assert.deepEqual([back.search, back.content, back.song, back.back], [false, true, true, false]);
});
