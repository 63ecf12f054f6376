// The stream controls behind the toolbar, the Tools menu and the stream windows: the webcam and
// the screen share switched through the room's voice engine, a new shared surface, who shares a
// screen, the record of who watches the user's streams and its snapshot for the viewers window.
// Every control does nothing while this window is not in the room's voice.
import {
  appWindow, getCurrentUser, hostBridge, openStreamPopout, safeHexColor, seams, showToast, windowLabel,
} from '../core/index.js';
import { StreamViewers, changeSourceNotice, idOf, isObject, otherSharers, viewersSnapshot } from './streamsStore.js';

export const streamViewers = new StreamViewers();
export const myId = () => idOf((getCurrentUser() || {}).id);
export const engineOf = (code) => seams.call('voiceFor', String(code)) || null;

// Set by the toolbar: its looks and the view-screen button of a room.
const views = { shareLooks: () => {}, viewScreen: () => {} };
export function useControlViews(parts) {
  Object.assign(views, parts);
}

export function sharingRoomFor(kind) {
  for (const code of seams.call('voiceRoomCodes') || []) {
    const e = engineOf(code);
    if (e && (kind === 'cam' ? e.isWebcamActive : kind === 'screen' && e.isScreenSharing)) return String(code);
  }
  return null;
}

export function voiceUserName(code, userId) {
  const state = seams.call('roomVoiceState', String(code));
  const id = idOf(userId);
  const u = isObject(state) && Array.isArray(state.users) ? state.users.find((x) => isObject(x) && idOf(x.id) === id) : null;
  return (u && (u.display_name || u.displayName || u.username)) || 'Someone';
}

export function listScreenSharers(code) {
  const e = engineOf(code);
  if (!e) return [];
  const meta = e.screenSharersMeta instanceof Map ? e.screenSharersMeta : new Map();
  return [...(e.screenSharers || [])].map((id) => ({ userId: id, username: meta.get(id) || voiceUserName(code, id) }));
}

export const watchableSharers = (code) => otherSharers(listScreenSharers(code), myId());

// The colour a member's name has in the room, when it is a colour.
export const memberColor = (code, userId) => safeHexColor(seams.call('memberNameColor', String(code), userId));

export function openScreenWindow(code, userId, name) {
  const shown = name || voiceUserName(code, userId);
  return openStreamPopout('screen', String(code), userId, `${shown}'s screen`, shown, memberColor(code, userId) || '');
}

export function openCameraPopout(code, userId, name) {
  const shown = name || voiceUserName(code, userId);
  return openStreamPopout('cam', String(code), userId, `${shown}'s Camera`, shown, memberColor(code, userId) || '');
}

export function refreshShareButtons(code) {
  const key = String(code);
  const e = engineOf(key);
  views.shareLooks(key, !!(e && e.isWebcamActive), !!(e && e.isScreenSharing));
  refreshViewersPopout(key);
}

export async function toggleWebcam(code) {
  const key = String(code);
  const e = engineOf(key);
  if (!e) return;
  if (e.isWebcamActive) {
    e.stopWebcam();
    seams.call('setMemberCamera', key, myId(), false);
  } else if (await e.startWebcam()) {
    seams.call('setMemberCamera', key, myId(), true);
  }
  refreshShareButtons(key);
}

export async function toggleScreenShare(code) {
  const key = String(code);
  const e = engineOf(key);
  if (!e) return;
  if (e.isScreenSharing) e.stopScreenShare();
  else await e.shareScreen();
  refreshShareButtons(key);
}

export async function pickNewScreenSource(code, fromPopout) {
  const key = String(code);
  const e = engineOf(key);
  if (!e || !e.isScreenSharing) return;
  if (fromPopout && appWindow) {
    await Promise.resolve().then(() => appWindow.show()).catch(() => {});
    await Promise.resolve().then(() => appWindow.setFocus()).catch(() => {});
  }
  try {
    await e.changeScreenSource();
  } catch (err) {
    const notice = changeSourceNotice(err && err.name, !!fromPopout);
    if (notice && notice.log) console.error('[RoomVoice] Change screen source failed:', err);
    if (notice) showToast(notice.message, notice.kind);
  }
  refreshShareButtons(key);
}

export function refreshScreenShares(code) {
  views.viewScreen(String(code));
}

// --- viewers --------------------------------------------------------------------------------------

export function snapshotOf(code) {
  const key = String(code);
  const e = engineOf(key);
  const record = streamViewers.has(key) ? streamViewers.of(key) : null;
  const s = viewersSnapshot(key, record, !!(e && e.isWebcamActive), !!(e && e.isScreenSharing));
  // The viewers window has no member list: each viewer carries the colour this window knows.
  const coloured = (v) => {
    const color = memberColor(key, v.id);
    return color ? { ...v, color } : v;
  };
  return { ...s, cam: s.cam.map(coloured), screen: s.screen.map(coloured) };
}

export function publishViewers(code) {
  if (!hostBridge.hasHost()) return;
  Promise.resolve().then(() => hostBridge.emit('room-viewers-data', snapshotOf(code))).catch(() => {});
}

export function refreshViewersPopout(code) {
  const key = String(code);
  const s = snapshotOf(key);
  if (s.sharingCam || s.sharingScreen) {
    publishViewers(key);
    return;
  }
  if (!hostBridge.hasHost()) return;
  hostBridge.windowByLabel(windowLabel('viewers', key)).then((win) => win && win.close()).catch(() => {});
}

export function forgetStreamViewers(code) {
  streamViewers.forget(code);
}

const codeOf = (p) => {
  const v = isObject(p) ? p.code ?? p.channelCode : null;
  return typeof v === 'string' || typeof v === 'number' ? String(v) : null;
};

// "webcam-viewers-update": a room code names the room; without one, the first room of this
// window sharing a camera.
export function onWebcamViewers(p) {
  if (!isObject(p) || idOf(p.cameraUserId) === null || idOf(p.cameraUserId) !== myId()) return;
  const code = codeOf(p) ?? sharingRoomFor('cam');
  if (code === null || !engineOf(code)) return;
  streamViewers.setCam(code, p.viewers);
  refreshViewersPopout(code);
}

export function onScreenViewers(p) {
  const code = codeOf(p);
  if (code === null || !engineOf(code)) return;
  streamViewers.setScreen(code, isObject(p) ? p.streams : null, myId());
  refreshViewersPopout(code);
}

// Which windows may ask for a room's viewers: its viewers window and the user's own stream windows.
export function mayAskForViewers(label, code) {
  const me = myId();
  return label === windowLabel('viewers', code) || (me !== null && (label === windowLabel('cam', code, me) || label === windowLabel('screen', code, me)));
}
const ASKING_PREFIXES = ['viewers-', 'cam-', 'screen-'];
export const askingWindow = (label) => typeof label === 'string' && ASKING_PREFIXES.some((p) => label.startsWith(p));

export function onViewersRequest(p, meta) {
  const code = codeOf(p);
  if (code === null || !mayAskForViewers(meta && meta.source, code) || !engineOf(code)) return;
  publishViewers(code);
}
