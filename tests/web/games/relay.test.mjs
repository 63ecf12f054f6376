// The game relay: which requests a game window may have sent for it, events reaching only a
// window that said "hello" (a running game's state at once), one "bye", and a room shown in the
// main window and its room pop-out sending each request once, also after the pop-out goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  actionsFrom, emitFrom, flushSocket, gameRoom, gameSent, HOST, mainWith, mark, nttShows, nttView, openGame, roomPopout, SONGS, until,
  useGamesEnv, waitInPage,
} from './support.mjs';

const t = useGamesEnv();
let probe = 0;

test('the emit filter: each kind its own prefix, "music-search" from Name That Tune only; the rest never reaches the server', async () => {
  const { code, who: [who], ids: [id] } = gameRoom(t, [HOST]);
  const main = await mainWith(t, who, code);
  const wins = { ntt: await openGame(main, 'ntt', code), trivia: await openGame(main, 'trivia', code) };
  const cases = [
    ['ntt', 'ntt-get-state', true],
    ['ntt', 'music-search', true],
    ['ntt', 'trivia-get-state', false],
    ['ntt', 'send-message', false],
    ['ntt', 'nttget-state', false],
    ['trivia', 'trivia-get-state', true],
    ['trivia', 'ntt-get-state', false],
    ['trivia', 'music-search', false],
    ['trivia', 'join-channel', false],
  ];
  const since = mark(t.env);
  const sent = [];
  for (const [kind, event] of cases) {
    probe += 1;
    sent.push(probe);
    await emitFrom(wins[kind], code, event, { probe, query: `probe ${probe}`, offset: 0, content: 'x' });
  }
  await wins.ntt.page.evaluate((c) => window.bramlyneFeatures.games.gameEmit(c, 42, { code: c, probe: -1 }), code);
  await until(() => gameSent(t, id, since, ['ntt-get-state']).some(([, p]) => p.probe === sent[0])
    && gameSent(t, id, since, ['trivia-get-state']).some(([, p]) => p.probe === sent[5]), { what: 'the allowed requests' });
  await flushSocket(t.env, main.page, id);
  const heard = new Set(gameSent(t, id, since).filter(([, p]) => p && typeof p === 'object' && typeof p.probe === 'number').map(([, p]) => p.probe));
  assert.deepEqual(cases.map(([kind, event], i) => [kind, event, heard.has(sent[i])]), cases);
  assert.equal(heard.has(-1), false, 'an event name that is no text is dropped');
});

test('events reach only a window that said "hello"; the hello brings a running game\'s state at once', async () => {
  const { code, who: [who], ids: [id] } = gameRoom(t, [HOST]);
  const main = await mainWith(t, who, code);
  const gate = main.host.holdEvent('game-panel-action', { from: `ntt-${code}` });
  const win = await openGame(main, 'ntt', code);
  await main.page.evaluate(([c, s]) => window.bramlyneCore.getSocket().emit('ntt-start', { code: c, ...s, queue: [], genres: [] }), [code, SONGS[1]]);
  await waitInPage(main.page, (c) => document.getElementById(`room-float-tb-ytmusic-${c}`).classList.contains('disabled'), code);
  await flushSocket(t.env, main.page, id);
  assert.equal(main.host.calls((e) => e.label === 'main' && e.args && e.args.event === 'game-panel-event').length, 0, 'nothing forwarded before "hello"');
  assert.equal((await nttView(win.page, code)).status, 'Idle');

  gate.release();
  const v = await nttShows(win.page, code, (s) => s.panel === 'game', 'the running game at once');
  assert.deepEqual([v.status, v.current], ['Live', 'Paper Lanterns']);
  await waitInPage(main.page, (c) => document.getElementById(`room-float-tb-ntt-${c}`).classList.contains('active'), code);

  await win.page.click(`#room-ntt-close-${code}`);
  await main.host.waitFor(() => main.host.destroyed.includes(`ntt-${code}`), 'the game window gone');
  await waitInPage(main.page, (c) => !document.getElementById(`room-float-tb-ntt-${c}`).classList.contains('active'), code);
  assert.equal(actionsFrom(main.host, `ntt-${code}`, 'bye').length, 1, 'close, then unload: one "bye"');
});

test('the room in the main window and its room pop-out: one skip and one queued song reach the server, also after the pop-out goes', async () => {
  const { code, who: [who], ids: [id] } = gameRoom(t, [HOST]);
  const main = await mainWith(t, who, code);
  const room = await roomPopout(main, code);
  await main.page.evaluate(([c, s]) => window.bramlyneCore.getSocket().emit('ntt-start', { code: c, ...s, queue: [], genres: [] }), [code, SONGS[0]]);
  const win = await openGame(main, 'ntt', code);
  await nttShows(win.page, code, (s) => s.panel === 'game', 'the running game');
  const label = `ntt-${code}`;
  const queued = { videoId: SONGS[2].videoId, title: SONGS[2].title, channel: SONGS[2].channel, thumbnail: '' };

  const twice = async (what) => {
    const since = mark(t.env);
    await emitFrom(win, code, 'ntt-queue-song', queued);
    await emitFrom(win, code, 'ntt-skip', {});
    await until(() => gameSent(t, id, since, ['ntt-skip']).length > 0, { what: `the skip ${what}` });
    await flushSocket(t.env, main.page, id);
    if (!room.closed) await flushSocket(t.env, room.page, id);
    const got = gameSent(t, id, since, ['ntt-skip', 'ntt-queue-song']).map(([event]) => event).sort();
    assert.deepEqual(got, ['ntt-queue-song', 'ntt-skip'], what);
  };
  // The room pop-out's answer makes it the chosen window, which the game window greets again.
  await main.host.waitFor(() => actionsFrom(main.host, label, 'hello').length >= 2, 'the room pop-out chosen');
  await twice('with both windows showing the room');

  const hellos = actionsFrom(main.host, label, 'hello').length;
  await main.host.closeWindow(room);
  await main.host.waitFor(() => actionsFrom(main.host, label, 'hello').length > hellos, 'the main window taking over');
  await twice('with the main window alone');
});
