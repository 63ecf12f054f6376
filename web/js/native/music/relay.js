// The room window's side of the music window: the window's actions arrive here and are sent
// from this window's connection, and the room's music state and search answers go back. While
// the window's DJ plays, the room's shared music is silenced here.
import { hostBridge, isMusicPopout, seams, serveRoomRelay, windowLabel } from '../core/index.js';
import { panelStateOf } from './djStore.js';

export const STATE_EVENT = 'music-panel-state';
export const RESULTS_EVENT = 'music-panel-results';
export const ACTION_EVENT = 'music-panel-action';

// Room codes whose music window said "hello" (until its "bye").
export const musicPopoutRooms = new Set();
// Room codes whose music window reports a DJ track.
export const popoutDjActive = new Set();
export const musicPanelTabs = new Map(); // code -> 'dj' | 'room'
export const djSettings = new Map(); // code -> {djMode}

let api = null;
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};

export const isDucked = (code) => popoutDjActive.has(String(code));

export function djSettingsOf(code) {
  const key = String(code);
  if (!djSettings.has(key)) djSettings.set(key, { djMode: true });
  return djSettings.get(key);
}

function markQueueButton(code, on) {
  const btn = document.getElementById(`room-float-music-queue-btn-${code}`);
  if (btn) btn.classList.toggle('active', on);
}

export function publishMusicState(code) {
  const key = String(code);
  if (!api || !musicPopoutRooms.has(key) || !hostBridge.hasHost()) return;
  quiet(hostBridge.emitTo(windowLabel('music', key), STATE_EVENT, panelStateOf(key, api.roomState(key))));
}

export function forwardPanelResults(code, p) {
  const key = String(code);
  if (!musicPopoutRooms.has(key) || !hostBridge.hasHost()) return;
  const offset = Number.isSafeInteger(p.offset) && p.offset >= 0 ? p.offset : 0;
  quiet(hostBridge.emitTo(windowLabel('music', key), RESULTS_EVENT, { code: key, results: p.results, query: p.query, offset }));
}

// The DJ's activity: the shared music goes quiet while it is active and comes back after.
export function setPopoutDjActive(code, status) {
  const key = String(code);
  const before = popoutDjActive.has(key);
  const now = !!(status && status.active === true);
  if (now) popoutDjActive.add(key);
  else popoutDjActive.delete(key);
  if (before !== now && api) api.applyVolume(key);
}

const text = (v) => (typeof v === 'string' ? v : '');

export function handleMusicPanelAction(code, action, data) {
  const key = String(code);
  const d = data && typeof data === 'object' ? data : {};
  switch (action) {
    case 'hello':
      musicPopoutRooms.add(key);
      markQueueButton(key, true);
      break;
    case 'bye':
      musicPopoutRooms.delete(key);
      setPopoutDjActive(key, null);
      api.dropSearch(key, 'panelSearch');
      markQueueButton(key, false);
      return;
    case 'djstatus':
      setPopoutDjActive(key, d);
      return;
    case 'tab':
      musicPanelTabs.set(key, d.dj === true ? 'dj' : 'room');
      djSettingsOf(key).djMode = d.dj === true;
      break;
    case 'search': {
      const query = text(d.query).trim();
      if (!query) return;
      const offset = Number.isSafeInteger(d.offset) && d.offset >= 0 ? d.offset : 0;
      api.setSearch(key, { panelSearch: true, query, offset });
      api.send('music-search', { query, offset, code: key });
      return;
    }
    case 'exitSearch':
      api.dropSearch(key, 'panelSearch');
      return;
    case 'add': {
      if (!api.isVideoId(d.videoId)) return;
      api.send('music-share', { code: key, url: api.watchUrl(d.videoId), title: text(d.title) });
      break;
    }
    case 'addTracks': {
      const tracks = Array.isArray(d.tracks)
        ? d.tracks.filter((t) => t && typeof t === 'object' && text(t.url)).map((t) => ({ url: text(t.url), title: text(t.title) }))
        : [];
      if (!tracks.length) return;
      api.send('music-share-tracks', { code: key, tracks, name: text(d.name) });
      break;
    }
    case 'mute':
      api.toggleMute(key);
      break;
    case 'skip': {
      const s = api.roomState(key);
      if (!api.canControl(key) || !s || s.trackId === null || s.trackId === undefined) return;
      api.send('music-finished', { code: key, trackId: s.trackId, isSkip: true });
      break;
    }
    case 'stop':
      if (!api.canControl(key)) return;
      api.send('music-stop', { code: key });
      break;
    default:
      return;
  }
  publishMusicState(key);
}

// The room window closes: its music window is forgotten and closed.
export function detachMusicPopout(code) {
  const key = String(code);
  musicPopoutRooms.delete(key);
  musicPanelTabs.delete(key);
  if (popoutDjActive.delete(key) && api) api.applyVolume(key);
  if (api) api.dropSearch(key, 'panelSearch');
  markQueueButton(key, false);
  if (served) served.forget(key);
  if (!hostBridge.hasHost()) return;
  hostBridge.windowByLabel(windowLabel('music', key)).then((win) => (win ? win.close() : null)).catch(() => {});
}

export function forgetMusicRoom(code) {
  const key = String(code);
  musicPopoutRooms.delete(key);
  musicPanelTabs.delete(key);
  djSettings.delete(key);
  popoutDjActive.delete(key);
}

let served = null;

// api: roomState(code), shows(code), send(event, payload), toggleMute(code), canControl(code),
// setSearch(code, context), dropSearch(code, kind), applyVolume(code), isVideoId(id), watchUrl(id).
export function installMusicRelay(roomApi) {
  api = roomApi;
  if (isMusicPopout) return;
  served = serveRoomRelay({
    event: ACTION_EVENT,
    kinds: ['music'],
    shows: (code) => api.shows(code),
    onAction: (code, _kind, action, data) => handleMusicPanelAction(code, action, data),
  });
  seams.addHook('logoutTeardown', () => {
    for (const code of [...musicPopoutRooms]) forgetMusicRoom(code);
  });
}
