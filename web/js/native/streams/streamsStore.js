// The rules of the room media toolbar and the viewers records, without the DOM: who may share
// a screen from the toolbar, the screen sharers the user can watch, the view-screen label, the
// camera count, the viewers lists as the server sends them, the snapshot other windows get and
// the rows the viewers window lists, and the notice of a failed source change.

// Colour subscription tiers whose holders may share their screen from the toolbar.
export const SCREEN_SHARE_TIERS = Object.freeze(['legend', 'champion', 'sovereign', 'celestial', 'mythic', 'apex']);
export const SCREEN_SHARE_LEVEL = 30;

export const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
export const idOf = (v) => (v !== null && v !== '' && typeof v !== 'boolean' && Number.isFinite(Number(v)) ? Number(v) : null);

// user: the signed-in user's record; subscription: the colour subscription ({tier}) or null.
export function mayShareScreen(user, subscription) {
  if (!isObject(user)) return false;
  if (user.isAdmin) return true;
  const level = Number(user.effectiveLevel);
  if (Number.isFinite(level) && level >= SCREEN_SHARE_LEVEL) return true;
  return isObject(subscription) && SCREEN_SHARE_TIERS.includes(subscription.tier);
}

// The sharers ({userId, username}) other than the user.
export const otherSharers = (sharers, myId) => (Array.isArray(sharers) ? sharers : []).filter((s) => isObject(s) && idOf(s.userId) !== null && idOf(s.userId) !== idOf(myId));

// What the view-screen button shows for these sharers: hidden, one member's screen or a count.
export function viewScreenLabel(sharers) {
  const n = sharers.length;
  if (!n) return { shown: false, count: 0 };
  if (n === 1) return { shown: true, count: 1, name: sharers[0].username || 'Someone', text: `View ${sharers[0].username || 'Someone'}'s screen` };
  return { shown: true, count: n, text: `Live Screens (${n})` };
}

// The header chip: the room's camera users other than the user, plus the user's own webcam.
export function cameraCount(camUsers, myId, webcamOn) {
  const me = idOf(myId);
  const others = new Set((Array.isArray(camUsers) ? camUsers : []).map(idOf).filter((id) => id !== null && id !== me));
  return others.size + (webcamOn ? 1 : 0);
}

// A viewers list as the server sends it: entries without an id are dropped.
export function readViewers(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((v) => isObject(v) && idOf(v.id) !== null)
    .map((v) => ({ id: idOf(v.id), username: typeof v.username === 'string' ? v.username : '', ...(typeof v.color === 'string' ? { color: v.color } : {}) }));
}

// The record of who watches the user's streams, per room code: {cam, screen}.
export class StreamViewers {
  constructor() {
    this.rooms = new Map();
  }

  of(code) {
    const key = String(code);
    if (!this.rooms.has(key)) this.rooms.set(key, { cam: [], screen: [] });
    return this.rooms.get(key);
  }

  has(code) {
    return this.rooms.has(String(code));
  }

  forget(code) {
    this.rooms.delete(String(code));
  }

  setCam(code, viewers) {
    this.of(code).cam = readViewers(viewers);
  }

  // streams: [{sharerId, viewers}]; the user's entry, else nobody.
  setScreen(code, streams, myId) {
    const mine = (Array.isArray(streams) ? streams : []).find((s) => isObject(s) && idOf(s.sharerId) !== null && idOf(s.sharerId) === idOf(myId));
    this.of(code).screen = readViewers(mine ? mine.viewers : []);
  }
}

// The payload of "room-viewers-data": each list only while its stream is on.
export function viewersSnapshot(code, record, sharingCam, sharingScreen) {
  const r = record || { cam: [], screen: [] };
  return {
    code: String(code), cam: sharingCam ? r.cam.slice() : [], screen: sharingScreen ? r.screen.slice() : [],
    sharingCam: !!sharingCam, sharingScreen: !!sharingScreen,
  };
}

// What the viewers window lists for a snapshot: 'not-sharing', 'empty', or the viewers of the
// shared streams, each once (the first entry of an id wins).
export function viewerRows(snapshot) {
  if (!isObject(snapshot) || (!snapshot.sharingCam && !snapshot.sharingScreen)) return { state: 'not-sharing', rows: [] };
  const list = [...(snapshot.sharingCam ? readViewers(snapshot.cam) : []), ...(snapshot.sharingScreen ? readViewers(snapshot.screen) : [])];
  const seen = new Set();
  const rows = list.filter((v) => {
    if (seen.has(v.id)) return false;
    seen.add(v.id);
    return true;
  });
  return { state: rows.length ? 'rows' : 'empty', rows };
}

export const avatarLetter = (name) => (typeof name === 'string' && name ? [...name][0].toUpperCase() : '?');

export const CHANGE_SOURCE_HINT = 'Use Tools ▸ Change Source in the room window to pick a new screen';
export const CHANGE_SOURCE_FAILED = 'Could not change the shared screen';

// The notice of a failed source change ({message, kind, log}), or null when the user cancelled.
export function changeSourceNotice(errorName, fromPopout) {
  if (fromPopout && (errorName === 'InvalidAccessError' || errorName === 'InvalidStateError')) return { message: CHANGE_SOURCE_HINT, kind: 'info', log: false };
  if (errorName === 'NotAllowedError' || errorName === 'AbortError') return null;
  return { message: CHANGE_SOURCE_FAILED, kind: 'error', log: true };
}

// The menu bar's Tools items for the share state.
export const toolsLabels = (camOn, screenOn) => ({
  cam: camOn ? '📷 Stop Camera' : '📷 Camera',
  screen: screenOn ? '🖥️ Stop Sharing' : '🖥️ Share Screen',
  changeSource: screenOn,
});
