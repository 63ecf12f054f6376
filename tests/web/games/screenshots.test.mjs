// Pictures of the game windows in both themes, kept in test-artifacts/games/: Name That Tune's
// search, chosen song, running game and locked panels, Trivia Bot's setup, question and batch
// manager, and both games' cards in the room's messages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { mediaLocal, openRooms } from '../music/support.mjs';
import {
  flushSocket, gameRoom, HOST, nttShows, openGame, SONGS, until, useGamesEnv, waitInPage,
} from './support.mjs';

const t = useGamesEnv();
const SIZE = { width: 440, height: 560 };

// A member's main window in the theme with the room open; on the running clock, as a picture
// waits for frames to be drawn.
async function themedMain(who, code, theme) {
  const main = await t.open(who, { local: mediaLocal(t, { morva_theme: theme }) });
  await waitInPage(main.page, () => document.getElementById('home-screen')?.style.display === 'flex');
  await openRooms(t, main.page, code);
  return main;
}

async function gameWindow(main, kind, code) {
  const win = await openGame(main, kind, code);
  await win.page.setViewportSize(SIZE);
  return win;
}

const scores = (ids) => ({
  [ids[0]]: { username: 'Morgan', score: 4 }, [ids[1]]: { username: 'Avery', score: 2 }, 903: { username: 'Blake', score: 1 }, 904: { username: 'Casey', score: 0 },
});
const COLOURS = { Morgan: '#e06c75', Avery: '#61afef', Blake: '#98c379' };

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: both games' panels and their cards`, async () => {
    const { code, who: [host, plain], ids } = gameRoom(t, [{ ...HOST, displayName: 'Morgan' }, { displayName: 'Avery' }], { name: 'Night Owls' });
    const keep = (page, name, locator) => keepScreenshot(page, 'games', `${name}-${theme}`, locator);
    const main = await themedMain(host, code, theme);

    // The cards, as the games post them.
    const post = (content, extra) => t.env.control.postMessage(code, host.user.id, content, { system: true, ...extra });
    post('🎵 Name That Tune started! Guess the song in the chat.', { ntt_announcement: true, ntt_type: 'started' });
    post('Hint: _ _ _ _ _ _   T _ _ _ _ _ _', { ntt_announcement: true, ntt_type: 'hint' });
    post('🎉 Avery got it! The song was "Velvet Thunder" by Synth Lane. Morgan 3 · Avery 2', { ntt_announcement: true, ntt_type: 'win', ntt_score_colors: COLOURS });
    post('🏆 Game over! Morgan wins with 4 points.', { ntt_announcement: true, ntt_type: 'gameover', ntt_score_colors: COLOURS });
    post('🧠 Trivia Bot started: 10 questions.', { trivia_announcement: true, trivia_type: 'started' });
    post('**Question 3/10** [Geography] What is the capital of Japan?', { trivia_announcement: true, trivia_type: 'question' });
    post('✅ **Blake** answered **Tokyo**! Blake now has 1 point.', { trivia_announcement: true, trivia_type: 'win', trivia_score_colors: COLOURS });
    post('🏁 Trivia over! **Morgan** wins with 4 points.', { trivia_announcement: true, trivia_type: 'gameover', trivia_score_colors: COLOURS });
    await until(() => main.page.evaluate((c) => document.querySelectorAll(`#room-float-messages-${c} .ntt-announcement-msg, #room-float-messages-${c} .trivia-announcement-msg`).length === 8, code), { what: 'the eight cards' });
    await main.page.setViewportSize({ width: 1100, height: 780 });
    await keep(main.page, 'announcements', `#room-float-modal-${code}`);

    // Name That Tune: results, the chosen song.
    const ntt = await gameWindow(main, 'ntt', code);
    // Every song of the catalogue has an "e" in its title.
    await ntt.page.fill(`#room-ntt-search-input-${code}`, 'e');
    await ntt.page.press(`#room-ntt-search-input-${code}`, 'Enter');
    await nttShows(ntt.page, code, (s) => s.results.length === SONGS.length, 'the results');
    await keep(ntt.page, 'ntt-search');
    await ntt.page.click(`#room-ntt-search-results-${code} .ntt-select-btn`);
    await nttShows(ntt.page, code, (s) => s.panel === 'ready', 'the chosen song');
    await keep(ntt.page, 'ntt-ready');

    // A plain member's window while a game runs: the lock.
    const other = await themedMain(plain, code, theme);
    const locked = await gameWindow(other, 'ntt', code);
    t.env.control.pushGameEvent(code, 'ntt-state', {
      channelCode: code, active: true, paused: false, currentSong: { videoId: SONGS[0].videoId, title: SONGS[0].title }, scores: {}, queue: [],
    });
    await nttShows(locked.page, code, (s) => s.panel === 'locked', 'the locked panel');
    await keep(locked.page, 'ntt-locked');

    // The running game with scores and a queue.
    await main.page.evaluate(([c, s]) => window.bramlyneCore.getSocket().emit('ntt-start', { code: c, ...s, queue: [], genres: [] }), [code, SONGS[0]]);
    await flushSocket(t.env, main.page, ids[0]);
    await until(() => t.env.control.nttGame(code)?.active, { what: 'the game running' });
    t.env.control.pushGameEvent(code, 'ntt-state', {
      channelCode: code, active: true, paused: false, currentSong: { videoId: SONGS[0].videoId, title: SONGS[0].title }, scores: scores(ids),
      queue: [{ videoId: SONGS[1].videoId, title: SONGS[1].title }, { videoId: SONGS[2].videoId, title: SONGS[2].title }],
      memberColors: { [ids[0]]: COLOURS.Morgan, [ids[1]]: COLOURS.Avery, 903: COLOURS.Blake },
    });
    await nttShows(ntt.page, code, (s) => s.panel === 'game' && s.scoreboard.length === 4 && s.queue.length === 2, 'the running game');
    await keep(ntt.page, 'ntt-game');

    // Trivia Bot: the setup, a question on the clock, the batch manager.
    const trivia = await gameWindow(main, 'trivia', code);
    await keep(trivia.page, 'trivia-setup');
    const now = await trivia.page.evaluate(() => Date.now());
    t.env.control.pushGameEvent(code, 'trivia-state', {
      channelCode: code, active: true, paused: false, roundEnd: now + 25000, scores: scores(ids),
      currentQuestion: { question: 'What is the capital of Japan?', hint: 'Populated since 1457', category: 'Geography', questionIndex: 2, totalQuestions: 10 },
    });
    await waitInPage(trivia.page, (c) => document.getElementById(`room-trivia-game-panel-${c}`).style.display !== 'none'
      && /^\d+s$/.test(document.getElementById(`room-trivia-timer-${c}`).textContent), code);
    await keep(trivia.page, 'trivia-game');
    t.env.control.pushGameEvent(code, 'trivia-state', { channelCode: code, active: false, scores: {} });
    await waitInPage(trivia.page, (c) => document.getElementById(`room-trivia-setup-panel-${c}`).style.display !== 'none', code);

    const form = new FormData();
    form.append('name', 'Movie Night');
    form.append('file', new Blob(['question,answers\n"Who directed Jaws?","Spielberg"\n"Year of Titanic?","1997"\n']), 'movies.csv');
    const res = await fetch(`${t.env.chatOrigin}/api/rooms/${code}/trivia/batches`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${host.token}` } });
    assert.equal(res.status, 200, await res.text());
    await trivia.page.click(`#room-trivia-manage-btn-${code}`);
    await waitInPage(trivia.page, (c) => document.querySelectorAll(`#room-trivia-batch-list-${c} .trivia-batch-row`).length === 1, code);
    await keep(trivia.page, 'trivia-manage');
  });
}
