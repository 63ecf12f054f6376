// The stream viewer window's rules, without the page: the stored volume of each member, the
// volume icon, the title, whether the window shows the user's own stream, and the own-stream
// viewer count of a viewers snapshot.

export const DEFAULT_VOLUME = 100;
export const CLOSE_AFTER_ENDED_MS = 1500;
export const CLOSE_AFTER_UNAVAILABLE_MS = 1800;
// The own-stream window asks the engine's window for the viewers at once and once more.
export const VIEWERS_REQUEST_DELAYS_MS = [0, 400];

export const kindName = (kind) => (kind === 'screen' ? 'Screen share' : 'Camera');
export const kindIcon = (kind) => (kind === 'screen' ? '🖥️' : '📷');
const titleSuffix = (kind) => (kind === 'screen' ? "'s screen" : "'s Camera");

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

export function clampVolume(v) {
  const n = Math.round(Number(v));
  if (!Number.isFinite(n)) return DEFAULT_VOLUME;
  return Math.min(100, Math.max(0, n));
}

// The stored map ("morva_stream_volumes"): a JSON object from user id to 0..100; anything
// else reads as empty.
export function parseVolumes(text) {
  if (typeof text !== 'string' || !text) return {};
  try {
    const map = JSON.parse(text);
    return isObject(map) ? map : {};
  } catch {
    return {};
  }
}

// A member's volume: 100 unless a number is stored for them, clamped to 0..100.
export function volumeOf(text, userId) {
  const map = parseVolumes(text);
  const key = String(userId);
  if (!Object.prototype.hasOwnProperty.call(map, key)) return DEFAULT_VOLUME;
  const v = map[key];
  return typeof v === 'number' && Number.isFinite(v) ? clampVolume(v) : DEFAULT_VOLUME;
}

// The stored text with one member's volume set; the other entries are kept as they are.
export function withVolume(text, userId, volume) {
  return JSON.stringify({ ...parseVolumes(text), [String(userId)]: clampVolume(volume) });
}

export function volumeIcon(volume, muted) {
  if (muted || volume === 0) return '🔇';
  return volume <= 50 ? '🔉' : '🔊';
}

// {text, name, color}: the window title's text; name and color only when the title is drawn
// in the member's colour (both given and the colour valid, checked by the caller's test).
export function streamTitle(query, kind, validColor) {
  const text = typeof query.title === 'string' && query.title ? query.title : kindName(kind);
  const color = query.name ? validColor(query.color) : null;
  return color ? { text, name: query.name, color, suffix: titleSuffix(kind) } : { text };
}

// Whether the stored user record (its JSON text) is the member whose stream this is.
export function isOwnStream(userText, targetUserId) {
  if (typeof userText !== 'string' || !userText) return false;
  let user = null;
  try {
    user = JSON.parse(userText);
  } catch {
    return false;
  }
  if (!isObject(user) || user.id === undefined || user.id === null || user.id === '') return false;
  const target = Number(targetUserId);
  return Number.isFinite(target) && Number(user.id) === target;
}

// The own-stream count: every entry of both lists, so a member watching both counts twice.
// null when the snapshot is not for this room.
export function viewerCount(snapshot, code) {
  if (!isObject(snapshot) || String(snapshot.code) !== String(code)) return null;
  const n = (list) => (Array.isArray(list) ? list.length : 0);
  return n(snapshot.cam) + n(snapshot.screen);
}
