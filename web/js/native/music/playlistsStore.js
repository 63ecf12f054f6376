// Saved playlists without the page: what a track is, names, counts, the shuffle, relative
// times and the texts the playlist views flash.
export const PLAYLIST_LIMIT = 500;
export const NAME_MAX = 80;
export const DEFAULT_NAME_MAX = 70;
export const DRAG_THRESHOLD_PX = 3;
export const FLASH_MS = 2400;
export const ERROR_FLASH_MS = 3600;
const LAST_SUFFIX = 998;

const ID = /^[A-Za-z0-9_-]{11}$/;
const ID_IN_URL = [
  /(?:^|[/.])youtu\.be\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/,
  /[?&]v=([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/,
  /\/(?:embed|shorts|live)\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/,
];

const text = (v) => (typeof v === 'string' ? v : '');

// The video id of a track: its own `videoId`, else one found in its address, else ''.
export function videoIdOf(track) {
  if (!track || typeof track !== 'object') return '';
  if (ID.test(text(track.videoId))) return track.videoId;
  const url = text(track.url);
  for (const re of ID_IN_URL) {
    const m = re.exec(url);
    if (m) return m[1];
  }
  return '';
}

export function isHttpUrl(value) {
  if (typeof value !== 'string') return false;
  try {
    const u = new URL(value);
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}

// A result, queue entry or stored track as a playlist track {url, title, artist}, or null.
// watchUrl(id) gives the watch address of a bare id.
export function toTrack(item, watchUrl) {
  if (!item || typeof item !== 'object') return null;
  const id = ID.test(text(item.videoId)) ? item.videoId : '';
  const url = text(item.url) || (id && typeof watchUrl === 'function' ? watchUrl(id) : '');
  if (!isHttpUrl(url)) return null;
  const title = text(item.title).trim() || 'Untitled track';
  const artist = text(item.artist).trim() || text(item.channel).trim();
  return { url, title, artist };
}

// "1 track", "2 tracks".
export const counted = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// The name, cut to 70 characters, with " 2", " 3" … appended while a playlist has it.
export function uniqueName(base, summaries) {
  const name = (text(base).trim() || 'My playlist').slice(0, DEFAULT_NAME_MAX);
  const taken = new Set((Array.isArray(summaries) ? summaries : []).map((p) => text(p && p.name).toLowerCase()));
  if (!taken.has(name.toLowerCase())) return name;
  for (let i = 2; i <= LAST_SUFFIX; i += 1) {
    const candidate = `${name} ${i}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
  return name;
}

// Fisher–Yates over a copy; random() gives [0, 1).
export function shuffled(list, random = Math.random) {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.min(i, Math.floor(random() * (i + 1)));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// "just now", "5m ago", "3h ago", "2d ago", then the local date; '' for nonsense or the future.
export function relativeTime(value, now = Date.now()) {
  const at = typeof value === 'string' || typeof value === 'number' ? new Date(value).getTime() : NaN;
  if (!Number.isFinite(at) || at > now) return '';
  const minutes = (now - at) / 60000;
  if (minutes < 1) return 'just now';
  if (Math.round(minutes) < 60) return `${Math.round(minutes)}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.round(hours / 24);
  if (days < 30) return `${days}d ago`;
  return new Date(at).toLocaleDateString();
}

// The flash after a play: [text, type].
export function playedFlash(mode, how, n, name) {
  if (mode !== 'dj') return [`Adding ${counted(n, 'track')} to the room queue`, 'success'];
  if (how === 'queue') return [`Added ${counted(n, 'track')} to Up next`, 'success'];
  return [`Playing${name ? ` “${name}”` : ''} · ${counted(n, 'track')}`, 'success'];
}

// Lists from the server's answers: summaries and tracks that are not objects are dropped.
export function readSummaries(data) {
  const list = data && typeof data === 'object' && Array.isArray(data.playlists) ? data.playlists : [];
  return list.filter((p) => p && typeof p === 'object' && (typeof p.id === 'number' || typeof p.id === 'string')).map((p) => ({
    id: p.id,
    name: text(p.name),
    count: Number.isSafeInteger(p.count) && p.count >= 0 ? p.count : 0,
    covers: Array.isArray(p.covers) ? p.covers.filter((c) => typeof c === 'string') : [],
    updatedAt: text(p.updatedAt),
  }));
}

export function readPlaylist(data) {
  const p = data && typeof data === 'object' ? data.playlist : null;
  if (!p || typeof p !== 'object' || (typeof p.id !== 'number' && typeof p.id !== 'string')) return null;
  const tracks = Array.isArray(p.tracks) ? p.tracks.filter((t) => t && typeof t === 'object' && typeof t.url === 'string') : [];
  return {
    id: p.id,
    name: text(p.name),
    tracks: tracks.map((t) => ({ url: t.url, title: text(t.title) || 'Untitled track', artist: text(t.artist) })),
  };
}

// The ids of a mosaic's covers: ids as given, or found in addresses.
export const coverIds = (covers) => (Array.isArray(covers) ? covers : []).map((c) => (ID.test(text(c)) ? c : videoIdOf({ url: c }))).filter(Boolean);

// The index a dragged row goes to: before the first other row whose middle lies below y.
export function dropIndex(middles, y) {
  const i = middles.findIndex((m) => m > y);
  return i === -1 ? middles.length : i;
}

export const sameOrder = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
