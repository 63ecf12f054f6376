// Built-in values of the client.
import { local } from './storage.js';
import { LOCAL_KEYS } from './storageKeys.js';

export const BUILT_IN_VERSION = '4.3.4';
// The chat server used when neither the user nor the host names one.
export const BUILT_IN_SERVER_URL = 'https://chat.bramlyne.app';

export const DRAG_HOLD_MS = 100;
export const DRAG_PENDING_SLOP_PX = 6;
export const DRAG_TOLERANCE_PX = 6;
export const RESIZE_STRIP_PX = 6;
export const RESIZE_CORNER_PX = 10;
export const SHAKE_STEP_MS = 34;
export const FLASH_ON_TOP_MS = 4000;
export const FIT_FONT_WAIT_MS = 1500;
// At most this long for the two frames that settle the layout of a fitted window.
export const FIT_FRAME_WAIT_MS = 100;
export const BLANK_POPOUT_DEADLINE_MS = 20000;
export const UPDATE_CHECK_INTERVAL_MS = 900000;
// Room windows stack from here up; dialogs go above them.
export const ROOM_Z_BASE = 10000009;
// The ICE servers of a peer connection until the chat server has given its own list.
export const PUBLIC_STUN_SERVERS = Object.freeze([
  Object.freeze({ urls: 'stun:stun.l.google.com:19302' }),
  Object.freeze({ urls: 'stun:stun1.l.google.com:19302' }),
]);

// The outside media services: the video embed page, the music site's watch links, the
// SoundCloud widget page and its track links, the video thumbnails. Each is an http(s) origin;
// the paths under them are fixed by the players. A page reads the table once, with any origins
// a test or an administrator stored under LOCAL_KEYS.mediaOrigins beforehand (JSON, the same
// field names); an entry that is not a bare http(s) origin keeps its public default.
export const MEDIA_DEFAULTS = Object.freeze({
  youtubeEmbed: 'https://www.youtube.com',
  youtubeWatch: 'https://music.youtube.com',
  soundcloudWidget: 'https://w.soundcloud.com',
  soundcloudLinks: 'https://soundcloud.com',
  thumbnails: 'https://i.ytimg.com',
});

function bareHttpOrigin(value) {
  if (typeof value !== 'string') return null;
  try {
    const url = new URL(value);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.origin === value ? value : null;
  } catch {
    return null;
  }
}

function readMediaConfig() {
  let stored = null;
  try {
    stored = JSON.parse(local.get(LOCAL_KEYS.mediaOrigins) || 'null');
  } catch {
    stored = null;
  }
  const out = {};
  for (const [name, fallback] of Object.entries(MEDIA_DEFAULTS)) {
    const given = stored && typeof stored === 'object' && Object.hasOwn(stored, name) ? bareHttpOrigin(stored[name]) : null;
    out[name] = given || fallback;
  }
  return Object.freeze(out);
}

let media = null;
export function mediaConfig() {
  if (!media) media = readMediaConfig();
  return media;
}

// A video id as the services write it: 11 letters, digits, "_" or "-". Nothing else reaches an
// address or a player.
export const isVideoId = (v) => typeof v === 'string' && /^[A-Za-z0-9_-]{11}$/.test(v);

// The watch link of the music site that a picked search result is shared as.
export const youtubeWatchUrl = (videoId) => `${mediaConfig().youtubeWatch}/watch?v=${encodeURIComponent(videoId)}`;
export const youtubeThumbnailUrl = (videoId) => `${mediaConfig().thumbnails}/vi/${encodeURIComponent(videoId)}/mqdefault.jpg`;
// The host name a SoundCloud track link carries.
export const soundcloudHost = () => new URL(mediaConfig().soundcloudLinks).host;
