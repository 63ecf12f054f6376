// The room games: Name That Tune and Trivia Bot. Their events run in every window that shows
// the room and reach the game windows through the relay; the game windows render the panels.
import {
  appWindow, findChannel, hostBridge, isGamePopout, openGamePopout, popoutTitle, registerPopoutView, seams, WebviewWindowFactory,
  windowLabel,
} from '../core/index.js';
import { showGameAnnouncement } from './announcements.js';
import { setupGamePopoutFrame } from './frameView.js';
import {
  canControlNtt, canHostGames, forgetNttRoom, nttActive, nttHelloEvents, nttStates, nttSearchResults, onNttActive, onNttRoundWin, onNttState,
  openNttPanel, wireApproveClicks,
} from './nttView.js';
import {
  forgetRoomPopouts, gameEmit, gameHandlers, gamePopoutRooms, listenForPanelEvents, onGameEvent, onOwnerChange, relayGameEvent,
  sayBye, sayHello, serveGamePanels, watchOwner,
} from './relay.js';
import {
  forgetTriviaRoom, onBatchesUpdated, onTriviaActive, onTriviaLoadError, onTriviaLoading, onTriviaState, openTriviaPanel, triviaActive,
  triviaHelloEvents, triviaStates,
} from './triviaView.js';

export { gameEmit, onGameEvent, relayGameEvent };

const HELLO_AGAIN_MS = 600;

for (const [event, handler] of Object.entries({
  'ntt-state': onNttState,
  'ntt-active': onNttActive,
  'ntt-round-win': onNttRoundWin,
  'trivia-loading': onTriviaLoading,
  'trivia-load-error': onTriviaLoadError,
  'trivia-state': onTriviaState,
  'trivia-active': onTriviaActive,
  'room-trivia-batches-updated': onBatchesUpdated,
})) onGameEvent(event, handler);

// --- windows -----------------------------------------------------------------------------------

export function closeGamePopoutWindow(kind, code) {
  gamePopoutRooms[kind].delete(code);
  if (!WebviewWindowFactory) return;
  Promise.resolve(WebviewWindowFactory.getByLabel(windowLabel(kind, code)))
    .then((win) => (win ? win.close() : null))
    .catch(() => {});
}

export function closeGamePopout() {
  sayBye(popoutCodeNow());
  if (appWindow) appWindow.close().catch(() => {});
}

let shownCode = null;
const popoutCodeNow = () => shownCode;

function closePanel(kind, code) {
  const key = String(code);
  if (isGamePopout) {
    if (key === shownCode) closeGamePopout();
    return;
  }
  closeGamePopoutWindow(kind, key);
  document.getElementById(`room-float-tb-${kind}-${key}`)?.classList.remove('active');
  if (kind === 'ntt') seams.call('dropMusicSearchContext', key, 'ntt');
}

export function toggleNttPanel(code) {
  const key = String(code);
  if (nttActive.get(key) === true && !canControlNtt(key)) return;
  if (!isGamePopout) openGamePopout('ntt', key);
}
export function toggleTriviaPanel(code) {
  if (!isGamePopout) openGamePopout('trivia', String(code));
}

// A game window's page: the panel, the relay's listener, "hello" (and again a little later for
// a room window that listened late), "bye" when it goes.
export function renderGamePopout(code, kind) {
  const key = String(code);
  const root = document.getElementById('game-popout-view');
  if (!root || !key || (kind !== 'ntt' && kind !== 'trivia')) return;
  shownCode = key;
  const channel = findChannel(key);
  const title = popoutTitle(kind, { roomName: channel && typeof channel.name === 'string' ? channel.name : '' });
  document.title = title;
  if (appWindow) appWindow.setTitle(title).catch(() => {});
  root.style.display = 'flex';
  window.addEventListener('pagehide', () => sayBye(key));
  window.addEventListener('beforeunload', () => sayBye(key));
  const ctx = { root, frame: setupGamePopoutFrame, close: () => closeGamePopout() };
  const build = () => (kind === 'ntt' ? openNttPanel(key, ctx) : openTriviaPanel(key, ctx));
  if (!hostBridge.hasHost()) {
    build();
    return;
  }
  const listening = listenForPanelEvents(key, kind, (event, data) => {
    if (event === 'music-search-results') {
      if (kind === 'ntt') nttSearchResults(key, data);
      return;
    }
    const handler = gameHandlers.get(event);
    if (handler && data && typeof data === 'object') {
      try {
        handler(data);
      } catch (err) {
        console.error(`[games] handler of "${event}" failed`, err);
      }
    }
  });
  watchOwner();
  onOwnerChange(() => {
    sayHello(key);
    gameEmit(key, `${kind}-get-state`, { code: key });
  });
  Promise.resolve(listening).catch(() => {}).then(() => {
    build();
    sayHello(key);
    setTimeout(() => sayHello(key), HELLO_AGAIN_MS);
  });
}

registerPopoutView('ntt', renderGamePopout);
registerPopoutView('trivia', renderGamePopout);

// --- the windows that show rooms ---------------------------------------------------------------

const relayServer = serveGamePanels({
  hello: (code, kind) => {
    for (const [event, data] of kind === 'ntt' ? nttHelloEvents(code) : triviaHelloEvents(code)) relayGameEvent(kind, code, event, data);
  },
});
if (!isGamePopout) wireApproveClicks();

function gameSearchResults(code, context, payload) {
  const key = String(code);
  const kind = context && context.kind;
  if (kind === 'gameRelay') relayGameEvent('ntt', key, 'music-search-results', payload);
  else if (kind === 'ntt' || kind === 'nttGame') nttSearchResults(key, payload, kind);
}

for (const [name, fn] of Object.entries({
  showGameAnnouncement,
  toggleNttPanel,
  toggleTriviaPanel,
  canHostGames,
  gameSearchResults,
  closeNttPanel: (code) => closePanel('ntt', code),
  closeTriviaPanel: (code) => closePanel('trivia', code),
})) seams.provide(name, fn);

function forgetRoom(code) {
  const key = String(code);
  forgetNttRoom(key);
  forgetTriviaRoom(key);
  forgetRoomPopouts(key);
  if (relayServer && relayServer.forget) relayServer.forget(key);
}
seams.addHook('roomDestroyed', forgetRoom);
seams.addHook('logoutTeardown', () => {
  const codes = new Set([...gamePopoutRooms.ntt, ...gamePopoutRooms.trivia, ...nttActive.keys(), ...nttStates.keys(), ...triviaActive.keys(), ...triviaStates.keys()]);
  for (const code of codes) forgetRoom(code);
});
