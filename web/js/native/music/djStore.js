// The personal DJ's rules without a page or a player: the queue, the history, previous and
// next, playlist tracks, the alternatives after an embedding refusal, and what the music window
// shows of the DJ and of the room.
import { isVideoId } from '../core/index.js';

export const HISTORY_CAP = 50;
export const RESULTS_PAGE_MIN = 5;

const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

export class DjState {
  constructor() {
    this.queue = [];
    this.history = [];
    this.current = null;
    this.player = null;
    this.isPlaying = false;
    this.lastError = null;
  }
}

// A DJ track, or null without a real video id.
export function djTrack(videoId, title, channel) {
  const id = text(videoId);
  if (!isVideoId(id)) return null;
  return { videoId: id, title: text(title), channel: text(channel) };
}

function retire(state) {
  if (state.current) state.history.push(state.current);
  if (state.history.length > HISTORY_CAP) state.history.splice(0, state.history.length - HISTORY_CAP);
  state.current = null;
}

// Adding: 'play' when the track is to start now (nothing current), else 'queued'.
export function enqueue(state, track) {
  state.lastError = null;
  if (state.current) {
    state.queue.push(track);
    return 'queued';
  }
  return 'play';
}

// Next: the track to load, or null when the queue is empty (nothing current then).
export function advance(state) {
  retire(state);
  const next = state.queue.shift() || null;
  state.current = next;
  if (!next) state.isPlaying = false;
  return next;
}

// Previous: 'restart' (no history: the current track from 0), else the track to load.
export function goBack(state) {
  if (!state.history.length) return 'restart';
  const prev = state.history.pop();
  if (state.current) state.queue.unshift(state.current);
  state.current = prev;
  return prev;
}

export function removeAt(state, index) {
  if (!Number.isInteger(index) || index < 0 || index >= state.queue.length) return false;
  state.queue.splice(index, 1);
  return true;
}

// Saved-playlist tracks: {kept, play} where play is the track to start now or null.
export function takeTracks(state, tracks, mode, videoIdOf) {
  const list = (Array.isArray(tracks) ? tracks : []).map((t) => {
    if (!t || typeof t !== 'object') return null;
    let id = '';
    try {
      id = text(videoIdOf(t));
    } catch {
      id = '';
    }
    return djTrack(id, t.title, t.artist);
  }).filter(Boolean);
  if (!list.length) return { kept: 0, play: null };
  state.lastError = null;
  if (mode === 'queue' && state.current) {
    state.queue.push(...list);
    return { kept: list.length, play: null };
  }
  retire(state);
  const [first, ...rest] = list;
  state.queue = [...rest, ...state.queue];
  state.current = first;
  return { kept: list.length, play: first };
}

// After a refusal: what to do with the track's alternatives.
// 'ask' (request them), 'wait' (asked already), 'next' (a list to try), 'report' (none left).
export function refusalStep(track) {
  if (track.alts === 'exhausted') return 'report';
  if (track.alts === 'loading') return 'wait';
  if (Array.isArray(track.alts)) return 'next';
  return 'ask';
}

// The next alternative put into the track (its first id kept as originalId), or null when none
// is left (then the track is exhausted).
export function takeAlternative(track) {
  const list = Array.isArray(track.alts) ? track.alts : [];
  const next = list.shift();
  if (!next) {
    track.alts = 'exhausted';
    return null;
  }
  if (!track.originalId) track.originalId = track.videoId;
  track.videoId = next;
  return next;
}

export function djErrorMessage(code, title, meanings) {
  const name = text(title) ? `“${text(title)}”` : 'that track';
  const meaning = meanings && Object.prototype.hasOwnProperty.call(meanings, code) ? ` (${meanings[code]})` : '';
  return `Couldn’t play ${name} — YouTube error ${code}${meaning}`;
}

const plural = (n, one) => `${n} ${one}${n === 1 ? '' : 's'}`;
export const playedLine = (n) => (n > 0 ? `${plural(n, 'song')} played` : 'Playing locally');
export const countText = (n) => (n > 0 ? plural(n, 'song') : '');

// The room's music as the room window publishes it to the music window.
export function panelStateOf(code, state) {
  const a = state && state.active;
  return {
    code: String(code),
    active: a ? { title: text(a.title), username: text(a.username), url: text(a.url) } : null,
    playing: !!(state && state.playing),
    queue: (state && Array.isArray(state.queue) ? state.queue : []).map((e) => ({
      title: text(e && e.title), username: text(e && e.username), subColor: text(e && e.subColor), url: text(e && e.url),
    })),
    volume: state && Number.isFinite(state.volume) ? state.volume : 0,
  };
}

// A published state read back in the music window; null when it is not one.
export function readPanelState(p) {
  if (!p || typeof p !== 'object') return null;
  const a = p.active && typeof p.active === 'object' ? p.active : null;
  const volume = Number(p.volume);
  return {
    active: a ? { title: text(a.title), username: text(a.username), url: text(a.url) } : null,
    playing: p.playing === true,
    queue: (Array.isArray(p.queue) ? p.queue : []).filter((e) => e && typeof e === 'object')
      .map((e) => ({ title: text(e.title), username: text(e.username), subColor: text(e.subColor), url: text(e.url) })),
    volume: Number.isFinite(volume) ? Math.min(100, Math.max(0, Math.round(volume))) : 0,
  };
}

// The ids a result counts as added by: the DJ's current (and its first id) and queued ids, or
// the room's shared track's and queue's video ids.
export function addedIds(djMode, dj, room, idOf) {
  const ids = new Set();
  if (djMode) {
    if (dj.current) {
      ids.add(dj.current.videoId);
      if (dj.current.originalId) ids.add(dj.current.originalId);
    }
    for (const t of dj.queue) ids.add(t.videoId);
  } else {
    for (const e of [room.active, ...room.queue]) {
      const id = e ? idOf(e.url) : null;
      if (id) ids.add(id);
    }
  }
  return ids;
}

// The "Up next" rows and the key they are rebuilt by.
export function upNextRows(djMode, dj, room, idOf) {
  const rows = djMode
    ? dj.queue.map((t) => ({ id: t.videoId, title: t.title, by: t.channel, color: '' }))
    : room.queue.map((e) => ({ id: idOf(e.url) || '', url: e.url, title: e.title, by: e.username, color: e.subColor }));
  const key = JSON.stringify([djMode ? 'dj' : 'room', ...rows.map((r) => [r.id || r.url || '', r.title])]);
  return { rows, key };
}

// What the window's hero shows: the item (DJ current or shared track) and the idle line.
export function heroOf(djMode, dj, room) {
  const item = djMode ? dj.current : room.active;
  let idle = 'Queue a song for the whole room 🎉';
  if (djMode) idle = dj.lastError ? `⚠️ ${dj.lastError}` : 'Your private DJ booth — only you hear it 🎧';
  return { item, playing: djMode ? !!(dj.current && dj.isPlaying) : !!(room.active && room.playing), idle };
}
