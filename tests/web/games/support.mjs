// Shared steps of the game tests: a room open in members' main windows (on the paused page
// clock), the game windows they open, what those show, what the server heard and the games'
// own relay traffic through the host.
import { mediaLocal, openRooms } from '../music/support.mjs';
import { flushSocket, mark, runClockUntil, sentSince, uniq, until, useLobbyEnv, waitInPage } from '../rooms/support.mjs';

export { flushSocket, mark, runClockUntil, sentSince, uniq, until, waitInPage };

export const HOST = { extra: { effectiveLevel: 50 } };
export const SONGS = [
  { videoId: 'nttsong0001', title: 'Velvet Thunder', channel: 'Synth Lane', duration: 200 },
  { videoId: 'nttsong0002', title: 'Paper Lanterns', channel: 'Dock', duration: 150 },
  { videoId: 'nttsong0003', title: 'Copper Sky', channel: 'Kettle', duration: 180 },
];

export const useGamesEnv = () => useLobbyEnv();

// A room of members (the first its creator); users: each member's fields.
export function gameRoom(t, users = [{}], room = {}) {
  t.env.control.setMusicCatalogue(SONGS);
  const who = users.map((fields) => t.env.control.createUser({ username: uniq('gm'), ...fields }));
  const code = room.code || uniq('gr');
  t.env.control.addRoom({ name: `Room ${code}`, creator: who[0].user.id, members: who.map((w) => w.user.id), ...room, code });
  return { code, who, ids: who.map((w) => w.user.id) };
}

// A member's main window with the room open, on the paused clock.
export async function mainWith(t, who, code) {
  const main = await t.open(who, { clock: true, local: mediaLocal(t) });
  await runClockUntil(main.page, () => main.page.evaluate(() => document.getElementById('home-screen')?.style.display === 'flex'));
  await openRooms(t, main.page, code);
  return main;
}

// The room's pop-out opened by the main window, in the same instance.
export async function roomPopout(main, code) {
  await main.page.evaluate((c) => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel(c)), code);
  const pop = await main.host.waitForWindow(`room-${code}`);
  await waitInPage(pop.page, (c) => {
    const s = window.bramlyneCore.seams.call('roomState', c);
    return !!s && s.visible && !s.pendingHistory;
  }, code);
  return pop;
}

// The game's window opened from the main window's toggle; its panel drawn and "hello" heard.
export async function openGame(main, kind, code, { from = main } = {}) {
  await from.page.evaluate(([k, c]) => {
    window.bramlyneCore.seams.call(k === 'ntt' ? 'toggleNttPanel' : 'toggleTriviaPanel', c);
  }, [kind, code]);
  const win = await main.host.waitForWindow(`${kind}-${code}`);
  await waitInPage(win.page, ([k, c]) => !!document.getElementById(`room-${k}-status-${c}`), [kind, code]);
  return win;
}

// A game's request from inside its window, as a panel would send it.
export const emitFrom = (win, code, event, payload) => win.page.evaluate(([c, e, p]) => window.bramlyneFeatures.games.gameEmit(c, e, p), [code, event, { code, ...payload }]);

// The "game-panel-action" messages a window sent through the host.
export const actionsFrom = (host, label, action) => host.calls((e) => e.label === label && e.cmd && e.cmd.startsWith('plugin:event|emit')
  && e.args && e.args.event === 'game-panel-action' && (!action || (e.args.payload && e.args.payload.action === action)));

// What the Name That Tune window shows.
export const nttView = (page, code) => page.evaluate((c) => {
  const $ = (n) => document.getElementById(`room-ntt-${n}-${c}`);
  const shown = (el) => !!el && el.style.display !== 'none';
  const panel = ['search', 'ready', 'game', 'locked'].filter((p) => shown($(`${p}-panel`)));
  const rows = (n) => [...$(n).querySelectorAll('.ntt-result')].map((r) => r.querySelector('.ntt-result-title').textContent);
  return {
    panel: panel.join(','),
    status: $('status').textContent,
    statusClass: $('status').className,
    results: rows('search-results'),
    gameResults: rows('gs-results'),
    empty: shown($('search-empty')) ? $('search-empty').textContent : null,
    more: shown($('more-btn')) ? Number($('more-btn').dataset.offset) : null,
    preQueue: shown($('pregame-queue')) ? [...$('pregame-queue-list').querySelectorAll('.ntt-queue-title')].map((e) => e.textContent) : [],
    preCount: $('pregame-queue-count').textContent,
    chips: [...$('genre-chips').querySelectorAll('.ntt-genre-chip.active')].map((e) => e.dataset.genre),
    readyTitle: $('ready-title').textContent,
    current: $('current-title').textContent,
    paused: shown($('paused-badge')),
    scoreboard: [...$('scoreboard').querySelectorAll('.ntt-score-row')].map((r) => ({
      rank: r.querySelector('.ntt-rank').textContent, cls: r.className.replace('ntt-score-row', '').trim(),
      name: r.querySelector('.ntt-score-name').textContent, color: r.querySelector('.ntt-score-name').style.color, points: r.querySelector('.ntt-score-points').textContent,
    })),
    scoreText: $('scoreboard').textContent,
    queue: shown($('queue-section')) ? [...$('queue-list').querySelectorAll('.ntt-queue-title')].map((e) => e.textContent) : [],
  };
}, code);

export const nttShows = (page, code, probe, what) => until(async () => {
  const v = await nttView(page, code);
  return probe(v) ? v : null;
}, { what });

// The game events a user's sockets sent since a mark, [event, payload].
export const gameSent = (t, userId, since, names) => sentSince(t.env, userId, since, names);
