// Room voice without the DOM: the window's voice records by room and the server events that
// keep them, the offer rules (session id, who is polite), codec order, bit-rate limits, capture
// settings, the voice section's button table and the meters' arithmetic.

export const idOf = (v) => {
  if (v === null || v === undefined || v === '' || typeof v === 'boolean') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};
// 0 counts as no owner wherever an event's value is read.
export const ownerOf = (v) => {
  const n = idOf(v);
  return n === null || n === 0 ? null : n;
};
export const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
export const roomCodeOf = (p) => {
  if (!isObject(p)) return null;
  const v = p.channelCode ?? p.code;
  return typeof v === 'string' || typeof v === 'number' ? String(v) : null;
};
export const shownName = (u) => (u && (u.display_name || u.displayName || u.username)) || 'Someone';

// --- the window's voice records ---------------------------------------------------------------

export const roomVoiceStates = new Map(); // code -> {users, micOwnerId, queue, camUsers}
export const voiceStateTimestamps = new Map(); // code -> newest accepted queue timestamp
export const lastMicOwners = new Map(); // code -> member id or null
export const handQueueLeftAt = new Map(); // code -> Map(member id -> ms)

export const emptyVoiceState = () => ({ users: [], micOwnerId: null, queue: [], camUsers: [] });

export function voiceState(code, { create = false } = {}) {
  const key = String(code);
  if (!roomVoiceStates.has(key) && create) roomVoiceStates.set(key, emptyVoiceState());
  return roomVoiceStates.get(key) || null;
}

export function forgetVoiceRoom(code) {
  const key = String(code);
  for (const m of [roomVoiceStates, voiceStateTimestamps, lastMicOwners, handQueueLeftAt]) m.delete(key);
}

const asList = (v) => (Array.isArray(v) ? v : []);
const idsOf = (list) => asList(list).map((e) => idOf(isObject(e) ? e.id ?? e.userId : e)).filter((n) => n !== null);

// The previous and next owner moved lastMicOwners; answers whether the signed-in user lost it.
function noteOwner(code, previous, next, myId) {
  if (next !== null) lastMicOwners.set(code, null);
  else if (previous !== null) lastMicOwners.set(code, previous);
  return previous !== null && previous === myId && next !== myId;
}

// "voice-users-update": answers {lostMine, camsLost} or null when ignored.
export function applyVoiceUsersUpdate(p, myId) {
  if (!isObject(p) || p.channelCode === undefined || p.channelCode === null) return null;
  const code = String(p.channelCode);
  const prev = voiceState(code);
  const previous = prev ? ownerOf(prev.micOwnerId) : null;
  const next = ownerOf(p.micOwnerId);
  const lostMine = noteOwner(code, previous, next, myId);
  const stored = voiceStateTimestamps.get(code);
  const ts = typeof p.timestamp === 'number' ? p.timestamp : null;
  const fresh = Array.isArray(p.raisedHandQueue) && !(ts !== null && stored !== undefined && ts < stored);
  if (fresh && ts !== null) voiceStateTimestamps.set(code, ts);
  const users = asList(p.users).filter(isObject);
  const userIds = new Set(idsOf(users));
  const camBefore = prev ? prev.camUsers : [];
  const camUsers = camBefore.filter((id) => userIds.has(Number(id)));
  roomVoiceStates.set(code, {
    users, micOwnerId: next, queue: fresh ? p.raisedHandQueue.filter(isObject) : (prev ? prev.queue : []), camUsers,
  });
  return { code, lostMine, camsLost: camUsers.length < camBefore.length };
}

// "mic-owner-update": ignored without a record for the room.
export function applyMicOwnerUpdate(p, myId) {
  if (!isObject(p) || p.channelCode === undefined || p.channelCode === null) return null;
  const code = String(p.channelCode);
  const state = voiceState(code);
  if (!state) return null;
  const next = ownerOf(p.micOwnerId);
  const lostMine = noteOwner(code, ownerOf(state.micOwnerId), next, myId);
  state.micOwnerId = next;
  return { code, lostMine };
}

// "raised-hands-update" for a visible room: members who dropped out get their time.
export function applyRaisedHands(p, now) {
  if (!isObject(p) || p.channelCode === undefined || p.channelCode === null) return null;
  const code = String(p.channelCode);
  const ts = typeof p.timestamp === 'number' ? p.timestamp : null;
  const stored = voiceStateTimestamps.get(code);
  if (ts !== null && stored !== undefined && ts <= stored) return null;
  if (ts !== null) voiceStateTimestamps.set(code, ts);
  const state = voiceState(code, { create: true });
  const queue = asList(p.queue).filter(isObject);
  const still = new Set(idsOf(queue));
  if (!handQueueLeftAt.has(code)) handQueueLeftAt.set(code, new Map());
  for (const id of idsOf(state.queue)) if (!still.has(id)) handQueueLeftAt.get(code).set(id, now);
  state.queue = queue;
  return { code, queue };
}

export function setCamUsers(code, ids) {
  const state = voiceState(code, { create: true });
  state.camUsers = idsOf(ids);
  return state;
}

// --- offers -----------------------------------------------------------------------------------

// The session id of an offer: the digits after the user name on its first "o=" line.
export function sessionIdOf(sdp) {
  if (typeof sdp !== 'string') return null;
  const line = sdp.split(/\r?\n/).find((l) => l.startsWith('o='));
  const m = line && /^o=\S+\s+(\d+)/.exec(line);
  return m ? m[1] : null;
}

// Of two members whose offers cross, the one with the lower user id gives way.
export const isPolite = (localId, remoteId) => Number(localId) < Number(remoteId);

export function hasTurnServer(iceServers) {
  return asList(iceServers).some((e) => isObject(e)
    && (Array.isArray(e.urls) ? e.urls : [e.urls]).some((u) => typeof u === 'string' && /^turns?:/i.test(u)));
}

// An ICE list as the peer connection takes it, or null.
export function readIceList(data) {
  const list = isObject(data) ? data.iceServers : null;
  if (!Array.isArray(list) || !list.length) return null;
  const ok = list.filter((e) => isObject(e) && (typeof e.urls === 'string' || (Array.isArray(e.urls) && e.urls.every((u) => typeof u === 'string'))));
  return ok.length ? ok : null;
}

// The relay URL of an entry, never its user name or credential.
export const relayUrlOf = (entry) => (isObject(entry) ? [].concat(entry.urls).filter((u) => /^turns?:/i.test(String(u))).join(' ') : '');

// --- media ------------------------------------------------------------------------------------

export const WEBCAM_LIMITS = { 480: 1000000, 720: 2000000 };
export const webcamLimit = (res) => WEBCAM_LIMITS[res === 720 ? 720 : 480];
export const screenLimit = (height) => (Number(height) === 720 ? 1500000 : 3000000);
export const readCamResolution = (text) => (String(text) === '720' ? 720 : 480);
export function readScreenResolution(text) {
  if (text === null || text === undefined) return 720;
  const n = parseInt(text, 10);
  return !(n > 0) || n > 1080 ? 1080 : n;
}
export function readScreenFrameRate(text) {
  const n = parseInt(text ?? '30', 10);
  return Number.isFinite(n) ? n : 30;
}

export function micConstraints(deviceId) {
  const audio = {
    echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 2,
    googNoiseSuppression: false, googAutoGainControl: false, googTypingNoiseDetection: false,
  };
  if (deviceId) audio.deviceId = { exact: deviceId };
  return { audio, video: false };
}

export function camConstraints(res, deviceId) {
  const video = res === 720
    ? { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 } }
    : { width: { ideal: 640 }, height: { ideal: 480 }, frameRate: { ideal: 30 } };
  if (deviceId) video.deviceId = { exact: deviceId };
  return { video, audio: false };
}

export const screenVideoSettings = (height, fps) => ({
  width: { ideal: Number(height) === 720 ? 1280 : 1920 }, height: { ideal: Number(height) }, frameRate: { ideal: Number(fps) },
});
export const screenConstraints = (height, fps) => ({
  video: { cursor: 'always', ...screenVideoSettings(height, fps) }, audio: true,
  surfaceSwitching: 'exclude', selfBrowserSurface: 'include', monitorTypeSurfaces: 'include',
});

// H264 first, then VP8, then the rest, each group in the platform's order.
export function cheapCodecOrder(codecs) {
  const list = asList(codecs);
  const has = (c, name) => String(c && c.mimeType).toUpperCase().includes(name);
  return [...list.filter((c) => has(c, 'H264')), ...list.filter((c) => !has(c, 'H264') && has(c, 'VP8')),
    ...list.filter((c) => !has(c, 'H264') && !has(c, 'VP8'))];
}

// --- levels and meters --------------------------------------------------------------------------

// A synchronisation source's audio level (0..1) on the 0..100 scale.
export function levelOfAudioLevel(level) {
  if (!(level > 0)) return 0;
  return Math.max(0, Math.min(100, ((20 * Math.log10(level) + 50) / 50) * 100));
}
export const meanByte = (bytes) => {
  if (!bytes || !bytes.length) return 0;
  let sum = 0;
  for (const b of bytes) sum += b;
  return sum / bytes.length;
};
export const levelOfMean = (m) => Math.min(100, (m / 128) * 100);

export const METER_BARS = 20;
export const barZone = (i) => (i <= 6 ? 'low' : i <= 13 ? 'mid' : 'high');
// The section's meter at level L: how many bars light and their height in px.
export function meterBars(level) {
  const l = Math.max(0, Math.min(100, Number(level) || 0));
  return { lit: Math.ceil((l / 100) * METER_BARS), height: 3 + (l / 100) * 16 };
}
// The settings panel's bar i at level L with the random r.
export function settingsBarHeight(level, i, r) {
  return Math.max(0, Math.min(100, level + 25 * (r - 0.5) - 0.6 * i));
}
export const volumeIcon = (v) => (v === 0 ? '🔇' : v <= 50 ? '🔉' : '🔊');
export function readRoomVolume(text) {
  const n = parseInt(text ?? '100', 10);
  return Number.isFinite(n) ? Math.max(0, Math.min(100, n)) : 100;
}

// --- the voice section's buttons ----------------------------------------------------------------

// f: {inV, jump, owner (the user owns the mic), otherOwner, muted, hand}. Each button:
// {text, enabled, classes, title?}.
export function voiceButtons(f) {
  const lock = !f.inV ? ['🎙️ LOCK', false, ['disabled']]
    : f.jump ? ['🎙️ SNATCHING', false, ['disabled']]
      : f.owner ? ['🎙️ USED', false, ['disabled']]
        : f.otherOwner ? ['MIC USED', false, ['disabled']]
          : ['🎙️ LOCK', true, ['emboss']];
  const mute = f.muted && f.inV
    ? { text: '🔇 MIC MUTED', title: 'Unmute your microphone', enabled: true, classes: ['muted'] }
    : { text: '🎤 MUTE MIC', title: 'Mute your microphone', enabled: !!f.inV, classes: f.inV ? [] : ['disabled'] };
  const raise = f.owner ? ['🎤 HAS MIC', false, ['disabled']]
    : f.hand ? ['✋ LOWER', true, ['deboss']]
      : ['✋ RAISE', !!f.inV, f.inV ? ['emboss'] : ['emboss', 'disabled']];
  const jump = f.owner ? ['Release Mic', true, ['mic-owner']]
    : f.jump ? ['⚡ ACTIVATED', true, ['jump-activation', 'activated']]
      : f.inV ? ['⚡ SNATCH', true, ['jump-activation']]
        : ['⚡ SNATCH', false, ['disabled']];
  const row = ([text, enabled, classes]) => ({ text, enabled, classes });
  return { lock: row(lock), selfmute: mute, raise: row(raise), jump: row(jump) };
}
export const BUTTON_CLASSES = {
  lock: ['disabled', 'deboss', 'lock-ready', 'lock-owner', 'emboss'],
  selfmute: ['disabled', 'muted'],
  raise: ['disabled', 'deboss', 'emboss'],
  jump: ['disabled', 'jump-activation', 'activated', 'mic-owner'],
};
