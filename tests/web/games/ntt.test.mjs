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
