// A room's shared music without the DOM: the per-room record, link kinds and video ids, the
// sync record and its projection on the server's clock, echo suppression, control rights, the
// stored volume, the queue, search results and which screen an answer belongs to.
import { hasPermission, isAdmin, safeHexColor, safeUrl, serverText } from '../core/index.js';
import { isVideoId } from './players.js';

export const DEFAULT_VOLUME = 80;
export const SUPPRESS_MS = 1500;
export const HINT_MS = 4000;
export const UP_NEXT_MAX = 54;
export const MUSIC_PANEL_LEVEL = 30;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// --- the per-room record -----------------------------------------------------------------------

export class RoomMusicState {
  constructor(volume = DEFAULT_VOLUME) {
    this.active = null;
    this.trackId = null;
    this.requestorId = null;
    this.platform = null;
    this.playing = false;
    this.queue = [];
    this.upNext = null;
    this.volume = volume;
    this.prevVolume = null;
    this.suppressUntil = 0;
    this.lastSync = null;
    this.pendingSyncState = null;
    this.player = null;
    this.ready = false;
    this.scDeferredPlay = false;
    this.altIds = null;
    this.altResync = false;
    this.gameMode = false;
    this.generation = 0;
  }
}

// The stored volume: a decimal integer 0..100, else the default.
export function readStoredVolume(text) {
  if (typeof text !== 'string' || !/^\d{1,3}$/.test(text.trim())) return DEFAULT_VOLUME;
  const n = Number(text.trim());
  return n <= 100 ? n : DEFAULT_VOLUME;
}

export function clampVolume(v) {
  const n = Math.round(Number(v));
  return Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : DEFAULT_VOLUME;
}

// Mute remembers the level; unmute gives back the remembered one, else the default.
export function toggledVolume(volume, prevVolume) {
  if (volume > 0) return { volume: 0, prevVolume: volume };
  return { volume: prevVolume > 0 ? prevVolume : DEFAULT_VOLUME, prevVolume };
}

// --- links and ids -----------------------------------------------------------------------------

const YOUTUBE_HOSTS = new Set(['youtube.com', 'www.youtube.com', 'm.youtube.com', 'music.youtube.com']);
const SHORT_HOSTS = new Set(['youtu.be', 'www.youtu.be']);
const SPOTIFY = /^https?:\/\/open\.spotify\.com\/(?:intl-[a-z-]+\/)?(?:track|album|playlist|episode|show)\/[A-Za-z0-9]+(?:[/?#]|$)/i;

function parsedUrl(text) {
  try {
    const url = new URL(text.trim());
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

// watchHost: the configured music site (host and port), whose watch links count too.
export function youtubeIdOf(text, watchHost = null) {
  if (typeof text !== 'string') return null;
  const url = parsedUrl(text);
  if (!url) return null;
  const host = url.hostname.toLowerCase();
  let id = null;
  if (SHORT_HOSTS.has(host)) id = url.pathname.split('/')[1] || null;
  else if (YOUTUBE_HOSTS.has(host) || (watchHost && url.host === watchHost)) {
    const parts = url.pathname.split('/');
    if (parts[1] === 'watch') id = url.searchParams.get('v');
    else if (parts[1] === 'shorts') id = parts[2] || null;
  }
  const m = typeof id === 'string' ? /^([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(id) : null;
  return m && isVideoId(m[1]) ? m[1] : null;
}

export function isSoundcloudLink(text, soundcloudHost) {
  return typeof text === 'string' && !!soundcloudHost && text.toLowerCase().includes(`${soundcloudHost.toLowerCase()}/`);
}

// "spotify", "youtube", "soundcloud" or null; hosts {soundcloud, watch} of the media table.
export function musicLinkKind(text, hosts = {}) {
  if (typeof text !== 'string') return null;
  if (SPOTIFY.test(text.trim())) return 'spotify';
  if (youtubeIdOf(text, hosts.watch)) return 'youtube';
  if (isSoundcloudLink(text, hosts.soundcloud)) return 'soundcloud';
  return null;
}

export function platformOf(url, hosts = {}) {
  if (youtubeIdOf(url, hosts.watch)) return 'youtube';
  if (isSoundcloudLink(url, hosts.soundcloud)) return 'soundcloud';
  return null;
}

// --- sync records ------------------------------------------------------------------------------

const SYNC_NUMBERS = ['positionSeconds', 'durationSeconds', 'updatedAt'];

// A sync record from the wire: null when missing, false when malformed (a present number that
// is not finite, a play flag that is not a boolean), else the record's own fields.
export function readSyncRecord(v) {
  if (v === undefined || v === null) return null;
  if (!isObject(v)) return false;
  const out = {};
  for (const name of SYNC_NUMBERS) {
    if (v[name] === undefined || v[name] === null) continue;
    if (typeof v[name] !== 'number' || !Number.isFinite(v[name])) return false;
    out[name] = v[name];
  }
  if (v.isPlaying !== undefined && v.isPlaying !== null) {
    if (typeof v.isPlaying !== 'boolean') return false;
    out.isPlaying = v.isPlaying;
  }
  return out;
}

// The position the record stands for now (server clock), capped at the duration; NaN without one.
export function projectSync(record, now) {
  if (!record || typeof record.positionSeconds !== 'number' || !Number.isFinite(record.positionSeconds)) return NaN;
  let position = record.positionSeconds;
  if (record.isPlaying === true && Number.isFinite(record.updatedAt)) {
    position += Math.max(0, now - record.updatedAt) / 1000;
    if (Number.isFinite(record.durationSeconds)) position = Math.min(position, record.durationSeconds);
  }
  return Math.max(0, position);
}

// --- echo suppression --------------------------------------------------------------------------

export function suppressEcho(state, now) {
  state.suppressUntil = now + SUPPRESS_MS;
}

export const isSuppressed = (state, now) => now < state.suppressUntil;

// --- rights ------------------------------------------------------------------------------------

export function canControlMusic(user, state) {
  if (!user || typeof user !== 'object') return false;
  if (isAdmin(user)) return true;
  const me = Number(user.id);
  if (state && state.requestorId !== null && Number.isFinite(me) && me === state.requestorId) return true;
  return hasPermission('manage_music_queue', user);
}

// The music window: administrators, effective level 30 and up, a tier with "ytmusic".
export function mayOpenMusicPanel(user, tierHasYtmusic) {
  if (!user || typeof user !== 'object') return false;
  if (isAdmin(user)) return true;
  const level = Number(user.effectiveLevel);
  return (Number.isFinite(level) && level >= MUSIC_PANEL_LEVEL) || tierHasYtmusic === true;
}

// --- the shared track --------------------------------------------------------------------------

// A "music-shared" payload, read: null when it changes nothing.
export function readShared(p) {
  if (!isObject(p)) return null;
  const sync = readSyncRecord(p.syncState);
  if (sync === false) return null;
  const userId = typeof p.userId === 'number' || (typeof p.userId === 'string' && p.userId.trim() !== '') ? Number(p.userId) : NaN;
  return {
    payload: p,
    trackId: p.trackId === undefined ? null : p.trackId,
    requestorId: Number.isFinite(userId) ? userId : null,
    url: serverText(p.url),
    title: serverText(p.title),
    username: serverText(p.username),
    sync,
  };
}

export function sharerOf(shared) {
  return { userId: shared.requestorId, username: shared.username || 'someone' };
}

// --- queue -------------------------------------------------------------------------------------

function readEntry(e) {
  if (!isObject(e)) return null;
  return { title: serverText(e.title), username: serverText(e.username), subColor: safeHexColor(e.subColor), url: serverText(e.url) };
}

export function readQueue(p) {
  const queue = Array.isArray(p && p.queue) ? p.queue.map(readEntry).filter(Boolean) : [];
  const upNext = readEntry(p && p.upNext) || queue[0] || null;
  return { queue, upNext };
}

export function truncate(text, max) {
  const s = String(text);
  return s.length > max ? `${s.slice(0, max - 1).trimEnd()}…` : s;
}

export function upNextText(entry) {
  const title = entry && entry.title ? entry.title : '';
  return title ? `Up next: ${truncate(title, UP_NEXT_MAX)}` : 'Up next: Nothing queued';
}

// --- search ------------------------------------------------------------------------------------

// Result rows: only those with a video id; untitled ones read "Result {n}" from offset + 1.
export function readResults(list, offset) {
  const start = Number.isInteger(offset) && offset >= 0 ? offset : 0;
  const rows = [];
  (Array.isArray(list) ? list : []).forEach((r, i) => {
    if (!isObject(r) || !isVideoId(r.videoId)) return;
    rows.push({
      videoId: r.videoId,
      title: serverText(r.title).trim() || `Result ${start + i + 1}`,
      channel: serverText(r.channel),
      thumbnail: safeUrl(serverText(r.thumbnail)),
    });
  });
  return rows;
}

export const SEARCH_KINDS = ['panelSearch', 'ntt', 'nttGame', 'gameRelay', 'karaoke'];
export const BAR_SEARCH = 'bar';

export function searchKindOf(context) {
  if (!isObject(context)) return null;
  return SEARCH_KINDS.find((k) => context[k] === true) || null;
}

// Per room, each waiting screen's newest query; an answer belongs to the screen that asked
// that query last, else to nobody.
export class SearchContexts {
  constructor() {
    this.rooms = new Map();
    this.seq = 0;
  }

  set(code, kind, context) {
    const query = typeof context.query === 'string' ? context.query : '';
    let room = this.rooms.get(code);
    if (!room) this.rooms.set(code, (room = new Map()));
    room.set(kind, { ...context, kind, query, seq: ++this.seq });
  }

  get(code, kind) {
    const room = this.rooms.get(code);
    return (room && room.get(kind)) || null;
  }

  drop(code, kind) {
    const room = this.rooms.get(code);
    if (!room) return;
    room.delete(kind);
    if (!room.size) this.rooms.delete(code);
  }

  forget(code) {
    this.rooms.delete(code);
  }

  route(code, query) {
    const room = this.rooms.get(code);
    if (!room || typeof query !== 'string') return null;
    let best = null;
    for (const ctx of room.values()) if (ctx.query === query && (!best || ctx.seq > best.seq)) best = ctx;
    return best;
  }
}

// --- errors ------------------------------------------------------------------------------------

export function errorMessage(code, title, gameMode, meanings) {
  const label = gameMode ? 'this track' : title ? `“${title}”` : 'this track';
  const meaning = meanings && Object.prototype.hasOwnProperty.call(meanings, code) ? ` (${meanings[code]})` : '';
  return `Couldn’t play ${label} — YouTube error ${code}${meaning}`;
}
