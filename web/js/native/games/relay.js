// The game relay. A game pop-out hears no game events from the server and sends no request of
// its own: the window that shows the room runs the game events for its room window and
// forwards each to the pop-out once that said "hello"; the pop-out's requests travel the other
// way and that window sends them. The pop-out talks to one chosen window only (core's room
// relay), so a room shown in the main window and in its room pop-out sends each request once.
import {
  createRelayClient, events, getSocket, hostBridge, isGamePopout, popoutCode, popoutKind, RELAY_HERE_EVENT, seams, serveRoomRelay,
  windowLabel,
} from '../core/index.js';

export const ACTION_EVENT = 'game-panel-action';
export const PANEL_EVENT = 'game-panel-event';
export const GAME_KINDS = ['ntt', 'trivia'];

export const gameHandlers = new Map();
// Per kind, the room codes whose game pop-out said "hello" here.
export const gamePopoutRooms = { ntt: new Set(), trivia: new Set() };

export const kindOfEvent = (event) => (String(event).startsWith('ntt-') ? 'ntt' : 'trivia');
const codeText = (v) => (typeof v === 'string' && v !== '' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : null);

// Which relayed requests a kind's pop-out may have sent: its own prefix, and the song search for
// Name That Tune.
export function allowedEmit(kind, event) {
  if (typeof event !== 'string' || !GAME_KINDS.includes(kind)) return false;
  return event.startsWith(`${kind}-`) || (kind === 'ntt' && event === 'music-search');
}

// --- in a game pop-out -------------------------------------------------------------------------

let client = null;
export function relayClient() {
  if (!isGamePopout || !hostBridge.hasHost()) return null;
  if (!client) client = createRelayClient(popoutCode, { onOwnerLost: () => ownerHooks.forEach((fn) => fn()) });
  return client;
}
// Runs when the chosen window changes (the room pop-out answered, or went and the main window
// took over): the pop-out says "hello" again and asks for the state.
const ownerHooks = [];
export const onOwnerChange = (fn) => ownerHooks.push(fn);

export function gameEmit(code, event, payload) {
  if (isGamePopout) {
    const relay = relayClient();
    if (relay) relay.send(ACTION_EVENT, { code: String(code), kind: popoutKind, action: 'emit', event, data: payload });
    else sendOnSocket(event, payload);
    return;
  }
  sendOnSocket(event, payload);
}

function sendOnSocket(event, payload) {
  const s = getSocket();
  if (s && s.connected) s.emit(event, payload);
}

// "hello" and "bye" go to every window that shows the room; "bye" once per page.
let byeSent = false;
export function sayHello(code) {
  const relay = relayClient();
  if (relay) relay.broadcast(ACTION_EVENT, { code: String(code), kind: popoutKind, action: 'hello' });
}
export function sayBye(code) {
  if (byeSent) return;
  byeSent = true;
  const relay = relayClient();
  if (relay) relay.broadcast(ACTION_EVENT, { code: String(code), kind: popoutKind, action: 'bye' });
}

// The pop-out's listener of forwarded events: only from the chosen window, only its room and kind.
export function listenForPanelEvents(code, kind, onEvent) {
  const relay = relayClient();
  if (!relay) return Promise.reject(new Error('no host'));
  return hostBridge.onWindowEvent(PANEL_EVENT, { from: (l) => l === 'main' || l.startsWith('room-') }, (p, meta) => {
    if (!p || typeof p !== 'object' || !relay.accepts(meta.source)) return;
    if (codeText(p.code) !== String(code) || p.kind !== kind || typeof p.event !== 'string') return;
    onEvent(p.event, p.data);
  });
}

// The chosen window changing (the room pop-out answered "hello", or went and the main window
// took over) runs the owner hooks.
export function watchOwner() {
  const relay = relayClient();
  if (!relay) return;
  let last = relay.owner();
  const check = () => {
    if (relay.owner() === last) return;
    last = relay.owner();
    ownerHooks.forEach((fn) => fn());
  };
  ownerHooks.unshift(() => {
    last = relay.owner();
  });
  hostBridge.onWindowEvent(RELAY_HERE_EVENT, { from: (l) => l === 'main' || l.startsWith('room-') }, check).catch(() => {});
}

// --- in the windows that show rooms ------------------------------------------------------------

// What the room window adds to an event for the game window, which knows nothing of the room
// (the members' colours): event -> fn(code, data) -> data.
const decorators = new Map();
export const decorateRelayed = (event, fn) => decorators.set(event, fn);

export function relayGameEvent(kind, code, event, data) {
  if (isGamePopout || !hostBridge.hasHost() || code === null || code === undefined || !gamePopoutRooms[kind]?.has(String(code))) return;
  const key = String(code);
  const decorate = decorators.get(event);
  const sent = decorate && data && typeof data === 'object' ? decorate(key, data) : data;
  hostBridge.emitTo(windowLabel(kind, key), PANEL_EVENT, { code: key, kind, event, data: sent }).catch(() => {});
}

// Registers a game event: its handler runs in every window; outside game pop-outs the socket
// delivers it and the room's pop-out gets it forwarded after the handler.
export function onGameEvent(event, handler) {
  gameHandlers.set(event, handler);
  if (isGamePopout) return;
  events.registerSocketHandler(event, (payload) => {
    const code = payload && typeof payload === 'object' ? codeText(payload.channelCode) : null;
    if (code === null) return;
    try {
      handler(payload);
    } finally {
      relayGameEvent(kindOfEvent(event), code, event, payload);
    }
  }, 'games');
}

export const roomShows = (code) => {
  const state = seams.call('roomState', code);
  return !!seams.call('roomWindow', code) && !!state && state.visible === true;
};

function forgetPopout(code, kind) {
  gamePopoutRooms[kind].delete(code);
  const button = document.getElementById(`room-float-tb-${kind}-${code}`);
  if (button) button.classList.remove('active');
  if (kind === 'ntt') seams.call('dropMusicSearchContext', code, 'gameRelay');
}

// What the room window does for a pop-out's action; hooks.hello(code, kind) forwards a running
// game's state. A "bye" counts even while the room is hidden.
export function handleGamePanelAction(code, kind, action, event, data, hooks = {}) {
  if (!GAME_KINDS.includes(kind)) return;
  if (action === 'bye') {
    forgetPopout(code, kind);
    return;
  }
  if (!roomShows(code)) return;
  if (action === 'hello') {
    gamePopoutRooms[kind].add(code);
    document.getElementById(`room-float-tb-${kind}-${code}`)?.classList.add('active');
    if (hooks.hello) hooks.hello(code, kind);
  } else if (action === 'emit') {
    if (!allowedEmit(kind, event)) return;
    const payload = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
    if (event === 'music-search') {
      seams.call('setMusicSearchContext', code, { gameRelay: true, query: typeof payload.query === 'string' ? payload.query.trim() : '', offset: payload.offset });
    }
    sendOnSocket(event, payload);
  }
}

// Outside game pop-outs: the pop-outs' actions, from the window each names only.
export function serveGamePanels(hooks) {
  if (isGamePopout) return null;
  return serveRoomRelay({
    event: ACTION_EVENT,
    kinds: GAME_KINDS,
    shows: roomShows,
    onAction: (code, kind, action, data, _source, payload) => handleGamePanelAction(code, kind, action, payload && payload.event, data, hooks),
  });
}

// A room window closing: its pop-outs' hellos are forgotten.
export function forgetRoomPopouts(code) {
  for (const kind of GAME_KINDS) gamePopoutRooms[kind].delete(String(code));
}
