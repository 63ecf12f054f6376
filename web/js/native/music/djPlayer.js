// The personal DJ of the music window: a private queue played by an invisible player in this
// window only (the chat server's player page, else an in-window embed). Every change is told
// to the listeners, which redraw the window and report the DJ's activity to the room.
import { showToast } from '../core/index.js';
import { advance, djErrorMessage, DjState, djTrack, enqueue, goBack, refusalStep, removeAt, takeAlternative, takeTracks } from './djStore.js';
import { EMBED_REFUSED, openDjPlayerPage, requestAlternatives, YOUTUBE_ERRORS } from './players.js';

export const djStates = new Map();
const listeners = new Set();

export function djState(code) {
  const key = String(code);
  let s = djStates.get(key);
  if (!s) djStates.set(key, (s = new DjState()));
  return s;
}

export function onDjChange(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}
function changed(code) {
  for (const fn of [...listeners]) {
    try {
      fn(String(code));
    } catch (err) {
      console.error('[DJ] listener failed', err);
    }
  }
}
const guard = (fn) => {
  try {
    fn();
  } catch {
    // a player call that fails changes nothing
  }
};

function load(code, state) {
  const track = state.current;
  if (!track) return;
  if (state.player) {
    const p = state.player;
    guard(() => p.loadVideoById(track.videoId));
    return;
  }
  let proxy = null;
  const mine = () => state.player === proxy && djStates.get(code) === state;
  proxy = openDjPlayerPage(code, {}, {
    onReady: () => {
      if (mine() && state.current) guard(() => proxy.loadVideoById(state.current.videoId));
    },
    onState: (s) => mine() && onPlayerState(code, state, s),
    onError: (c) => mine() && onPlayerError(code, state, c),
  });
  state.player = proxy;
}

function onPlayerState(code, state, s) {
  if (s === 5) {
    if (state.current) guard(() => state.player.playVideo());
  } else if (s === 1) {
    state.isPlaying = true;
    state.lastError = null;
    changed(code);
  } else if (s === 2) {
    state.isPlaying = false;
    changed(code);
  } else if (s === 0) {
    djNext(code);
  }
}

function onPlayerError(code, state, raw) {
  const track = state.current;
  const errorCode = Number(raw);
  if (!track || !Number.isFinite(errorCode)) return;
  if (!EMBED_REFUSED.has(errorCode)) {
    report(code, state, track, errorCode);
    return;
  }
  const step = refusalStep(track);
  if (step === 'report') report(code, state, track, errorCode);
  else if (step === 'next') tryAlternative(code, state, track, errorCode);
  else if (step === 'ask') {
    track.alts = 'loading';
    Promise.resolve(requestAlternatives(track.title, track.channel, track.originalId || track.videoId)).then((ids) => {
      if (state.current !== track) return;
      track.alts = Array.isArray(ids) ? ids : [];
      tryAlternative(code, state, track, errorCode);
    }, () => {});
  }
}

function tryAlternative(code, state, track, errorCode) {
  if (state.current !== track) return;
  if (!takeAlternative(track)) {
    report(code, state, track, errorCode);
    return;
  }
  const p = state.player;
  if (p) guard(() => p.loadVideoById(track.videoId));
  changed(code);
}

function report(code, state, track, errorCode) {
  if (state.current !== track) return;
  const message = djErrorMessage(errorCode, track.title, YOUTUBE_ERRORS);
  console.warn(`[DJ] ${message}`);
  state.lastError = message;
  showToast(message, 'info');
  state.isPlaying = false;
  djNext(code, { keepError: true });
}

export function djPlayNow(code, videoId, title, channel) {
  const track = djTrack(videoId, title, channel);
  if (!track) return;
  const state = djState(code);
  state.current = track;
  load(String(code), state);
  changed(code);
}

export function djEnqueue(code, videoId, title, channel) {
  const track = djTrack(videoId, title, channel);
  if (!track) return;
  const state = djState(code);
  if (enqueue(state, track) === 'play') djPlayNow(code, track.videoId, track.title, track.channel);
  else changed(code);
}

export function djTogglePlay(code) {
  const state = djState(code);
  const p = state.player;
  if (!p) return;
  guard(() => (state.isPlaying ? p.pauseVideo() : p.playVideo()));
}

// Next; with nothing left the player stops too, so nothing sounds that the window does not show.
export function djNext(code, { keepError = false } = {}) {
  const key = String(code);
  const state = djState(key);
  const error = state.lastError;
  const next = advance(state);
  if (keepError) state.lastError = error;
  if (next) load(key, state);
  else if (state.player) {
    const p = state.player;
    guard(() => p.stopVideo());
  }
  changed(key);
}

export function djPrev(code) {
  const key = String(code);
  const state = djState(key);
  const step = goBack(state);
  if (step === 'restart') {
    const p = state.player;
    if (p && state.current) guard(() => p.seekTo(0));
    return;
  }
  load(key, state);
  changed(key);
}

export function djRemoveAt(code, index) {
  if (removeAt(djState(code), index)) changed(code);
}

// Saved-playlist tracks; the number kept.
export function djPlayTracks(code, tracks, mode) {
  const key = String(code);
  const state = djState(key);
  const lists = globalThis.QZMusicPlaylists;
  const idOf = lists && typeof lists.videoIdOf === 'function' ? lists.videoIdOf : (t) => t.videoId;
  const { kept, play } = takeTracks(state, tracks, mode, idOf);
  if (!kept) return 0;
  if (play) load(key, state);
  changed(key);
  return kept;
}

// "Stop DJ" and a closing room: the player goes, the queue and history are emptied.
export function destroyDjPlayer(code) {
  const key = String(code);
  const state = djStates.get(key);
  if (state) {
    const p = state.player;
    state.player = null;
    if (p) {
      guard(() => {
        if (typeof p.destroy === 'function') p.destroy();
        else p.stopVideo();
      });
    }
    Object.assign(state, { queue: [], history: [], current: null, isPlaying: false });
  }
  if (typeof document !== 'undefined') document.getElementById(`room-dj-iframe-${key}`)?.remove();
  if (state) changed(key);
}
