// Room voice: the engines of this window by room, joining and leaving (also silently across a
// lost connection), the window-wide voice records fed by the server's events, the voice
// section's controls and hotkeys, and the seams through which the rooms, the member list and
// the user menu reach it.
import {
  events, findChannel, getCurrentUser, getSocket, hostBridge, isPopout, openStreamPopout, popoutCode, popoutKind,
  roomVolumeKey, seams, storage, windowLabel,
} from '../core/index.js';
import { RoomVoiceEngine } from './engine.js';
import { RoomSocketScope } from './scope.js';
import {
  el, mountVoiceSection, renderVoiceSection as drawSection, retrySpeakerMeter, showVolume, speakerMuted, startMeters, stopMeters,
} from './sectionView.js';
import { hideVoiceSettings, isSettingsShown, toggleVoiceSettings, wireSettingsPanel } from './settingsView.js';
import {
  applyMicOwnerUpdate, applyRaisedHands, applyVoiceUsersUpdate, forgetVoiceRoom, handQueueLeftAt, idOf, isObject, lastMicOwners,
  readRoomVolume, roomCodeOf, setCamUsers, voiceState, volumeIcon,
} from './voiceStore.js';

const REJOIN_AFTER_CONNECT_MS = 500;
const REFRESH_REJOIN_MS = 300;
const REDRAW_MS = 80;

const roomVoices = new Map(); // code -> engine (also one waiting to rejoin)
const joiningVoice = new Set();
const voiceOptOut = new Set(); // rooms the user left on purpose (never filled here)
const speakerVolumeBeforeMute = new Map();

const myId = () => Number((getCurrentUser() || {}).id);
export const voiceFor = (code) => {
  const e = roomVoices.get(String(code));
  return e && e.inVoice ? e : null;
};
const enginesInVoice = () => [...roomVoices].filter(([, e]) => e.inVoice);
const roomVisible = (code) => {
  const s = seams.call('roomState', code);
  return !!(s && s.visible);
};

export function renderVoiceSection(code) {
  drawSection(code, voiceFor(code));
}
const redrawSoon = (code) => setTimeout(() => renderVoiceSection(code), REDRAW_MS);

// --- joining and leaving -------------------------------------------------------------------------

function setTalking(code, who, on) {
  const list = el('voice-users', code);
  if (!list) return;
  const id = who === 'self' ? myId() : Number(who);
  for (const row of list.querySelectorAll('[data-user-id]')) if (Number(row.dataset.userId) === id) row.classList.toggle('talking', on);
}

function ownStreamWindow(kind, code) {
  return (label) => label === windowLabel(kind, `${code}-${myId()}`);
}

function wireEngine(code, engine) {
  engine.onMicOwnerChanged = (owner) => {
    renderVoiceSection(code);
    startMeters(enginesInVoice);
    engine._meterMisses = 0;
    if (owner !== null && owner !== myId() && engine.getUserAudioLevel(owner) === 0) retrySpeakerMeter(engine, owner, enginesInVoice);
  };
  engine.onTalkingChange = (who, on) => setTalking(code, who, on);
  engine.onWebcamStream = (id, stream) => {
    if (id === myId() && stream) openStreamPopout('cam', code, id, 'My Camera');
  };
  engine.onScreenStream = (id, stream) => {
    if (id === myId() && stream) openStreamPopout('screen', code, id, 'My Screen');
  };
  const subs = [];
  const own = (p) => isObject(p) && String(p.code) === code && idOf(p.targetUserId) === myId();
  const from = (label) => ownStreamWindow('cam', code)(label) || ownStreamWindow('screen', code)(label);
  subs.push(hostBridge.onWindowEvent('stream-popout-closed', { from }, (p) => {
    if (!own(p)) return;
    if (p.kind === 'cam' && engine.isWebcamActive) seams.call('toggleWebcam', code);
    if (p.kind === 'screen' && engine.isScreenSharing) seams.call('toggleScreenShare', code);
  }));
  subs.push(hostBridge.onWindowEvent('stream-popout-change-source', { from: ownStreamWindow('screen', code) }, (p) => {
    if (own(p)) seams.call('pickNewScreenSource', code, true);
  }));
  engine._windowSubs = subs;
}

function endWindowSubs(engine) {
  for (const sub of engine._windowSubs || []) Promise.resolve(sub).then((off) => typeof off === 'function' && off(), () => {});
  engine._windowSubs = [];
}

export async function joinVoice(code) {
  const key = String(code);
  const socket = getSocket();
  if (voiceFor(key) || !socket || !socket.connected || joiningVoice.has(key)) return;
  joiningVoice.add(key);
  const stale = roomVoices.get(key);
  if (stale) {
    try {
      leaveEngine(key, stale, {});
    } catch {
      // dropped anyway
    }
  }
  const engine = new RoomVoiceEngine(new RoomSocketScope(socket, key), myId());
  wireEngine(key, engine);
  let ok = false;
  try {
    ok = await engine.join(key);
  } finally {
    joiningVoice.delete(key);
  }
  if (!ok) {
    endWindowSubs(engine);
    engine.socket.cleanup();
    return;
  }
  roomVoices.set(key, engine);
  startMeters(enginesInVoice);
  renderVoiceSection(key);
  socket.emit('request-voice-users', { code: key });
  socket.emit('request-online-users', { code: key });
}

function leaveEngine(code, engine, opts) {
  const camWasOn = engine.isWebcamActive;
  endWindowSubs(engine);
  engine.leave(opts);
  if (camWasOn) seams.call('setMemberCamera', code, myId(), false);
  engine.socket.cleanup();
  roomVoices.delete(code);
}

export function leaveVoice(code, opts = {}) {
  const key = String(code);
  const engine = roomVoices.get(key);
  if (!engine) return;
  leaveEngine(key, engine, { silent: !!opts.silent, keepHand: !!opts.keepHand });
  seams.call('forgetStreamViewers', key);
  seams.call('resetShareChips', key);
  seams.call('refreshShareButtons', key);
  renderVoiceSection(key);
  seams.call('resetMusicBar', key);
  if (!enginesInVoice().length) stopMeters();
}

export function rejoinVoice(code) {
  const key = String(code);
  const engine = roomVoices.get(key);
  const hand = !!(engine && engine.isHandRaised);
  if (engine) leaveVoice(key, { keepHand: hand });
  const channel = findChannel(key);
  if (channel && (channel.voice_enabled === 0 || channel.voice_enabled === '0')) return;
  setTimeout(async () => {
    await joinVoice(key);
    const again = voiceFor(key);
    if (hand && again && !again.isHandRaised) again.raiseHand();
    renderVoiceSection(key);
  }, REFRESH_REJOIN_MS);
}

// After the connection stayed down: every engine in voice leaves without a word and waits.
function leaveSilently() {
  for (const [code, engine] of enginesInVoice()) {
    engine.leave({ silent: true });
    renderVoiceSection(code);
  }
}

async function rejoinPending() {
  for (const [code, engine] of [...roomVoices]) {
    if (!engine._pendingReconnect || joiningVoice.has(code)) continue;
    joiningVoice.add(code);
    let ok = false;
    try {
      ok = await engine.join(code);
    } finally {
      joiningVoice.delete(code);
    }
    if (ok) {
      renderVoiceSection(code);
      engine.socket.emit('request-voice-users', { code });
      engine.socket.emit('request-online-users', { code });
    } else {
      leaveVoice(code);
    }
  }
}

// Each visible room not in voice whose voice is on joins again.
export function rejoinVoiceRooms() {
  const socket = getSocket();
  if (!socket || !socket.connected || !getCurrentUser()) return;
  for (const code of seams.call('visibleRoomCodes') || []) {
    const channel = findChannel(code);
    if (voiceFor(code) || (channel && (channel.voice_enabled === 0 || channel.voice_enabled === '0'))) continue;
    joinVoice(code);
  }
}

// --- controls ------------------------------------------------------------------------------------

function toggleMicLock(code) {
  const engine = voiceFor(code);
  if (!engine) return;
  if (engine.isMicOwner()) {
    engine.socket.emit('lower-hand', { code });
    engine.releaseMicOwnership();
  } else if (engine.canEnableMic()) {
    engine.claimMicOwnership();
  }
  redrawSoon(code);
}

function toggleHand(code) {
  const engine = voiceFor(code);
  if (!engine) return;
  if (!engine.isMicOwner()) {
    if (engine.isHandRaised) engine.lowerHand();
    else engine.raiseHand();
  }
  redrawSoon(code);
}

function toggleJump(code) {
  const engine = voiceFor(code);
  if (!engine) return;
  const ignore = () => {};
  if (engine.isMicOwner()) {
    engine.isHandRaised = false;
    engine.socket.emit('lower-hand', { code });
    engine.jumpReleaseMic().catch(ignore);
  } else if (engine.isJumpActivated()) {
    engine.jumpDeactivate().catch(ignore);
  } else {
    engine.jumpActivate().catch(ignore);
  }
  redrawSoon(code);
}

function toggleSelfMute(code) {
  const engine = voiceFor(code);
  if (!engine) return;
  engine.toggleMute();
  renderVoiceSection(code);
}

function setRoomVolume(code, v) {
  storage.local.set(roomVolumeKey(code), String(v));
  showVolume(code, v);
  const engine = voiceFor(code);
  if (engine) engine.setMasterVolume(v / 100);
}

function toggleSpeakerMute(code) {
  if (speakerMuted.get(code)) {
    setRoomVolume(code, speakerVolumeBeforeMute.get(code) || 100);
  } else {
    const stored = readRoomVolume(storage.local.get(roomVolumeKey(code)));
    speakerVolumeBeforeMute.set(code, stored > 0 ? stored : 100);
    setRoomVolume(code, 0);
  }
  speakerMuted.set(code, !speakerMuted.get(code));
  const mute = el('sb-mute-btn', code);
  if (mute) {
    mute.classList.toggle('muted', speakerMuted.get(code));
    mute.title = speakerMuted.get(code) ? 'Unmute current speaker' : 'Mute current speaker';
  }
}

function closeVolumePopovers() {
  let closed = false;
  for (const box of document.querySelectorAll('.room-volume-slider-container.visible')) {
    box.classList.remove('visible');
    closed = true;
  }
  for (const t of document.querySelectorAll('.room-volume-toggle.active')) t.classList.remove('active');
  return closed;
}

export function wireVoiceControls(code, frame) {
  const on = (name, event, fn) => {
    const node = el(name, code);
    if (node) node.addEventListener(event, fn);
  };
  on('voice-join', 'click', () => joinVoice(code));
  on('sb-lock', 'click', () => toggleMicLock(code));
  on('sb-selfmute', 'click', () => toggleSelfMute(code));
  on('sb-raise', 'click', () => toggleHand(code));
  on('sb-jump', 'click', () => toggleJump(code));
  on('sb-leave', 'click', () => rejoinVoice(code));
  on('sb-settings', 'click', (e) => {
    e.stopPropagation();
    toggleVoiceSettings(code, e.currentTarget, voiceFor);
  });
  on('sb-vol-toggle', 'click', (e) => {
    e.stopPropagation();
    const box = el('sb-vol-container', code);
    if (!box) return;
    const show = !box.classList.contains('visible');
    box.classList.toggle('visible', show);
    e.currentTarget.classList.toggle('active', show);
  });
  on('sb-vol-container', 'click', (e) => e.stopPropagation());
  on('sb-vol-slider', 'input', (e) => {
    const v = readRoomVolume(e.currentTarget.value);
    setRoomVolume(code, v);
    const icon = el('sb-vol-toggle', code)?.querySelector('.room-volume-icon');
    if (icon) icon.textContent = volumeIcon(v);
  });
  on('sb-mute-btn', 'click', () => toggleSpeakerMute(code));
  on('voice-tab', 'click', () => frame.classList.toggle('voice-sidebar-open'));
  const state = seams.call('roomState', code);
  if (state) {
    state.voiceVolDocClick = () => closeVolumePopovers();
    document.addEventListener('click', state.voiceVolDocClick);
  }
  const list = el('voice-users', code);
  if (list) {
    list.addEventListener('click', (e) => {
      const gift = e.target.closest('.mic-gift-btn');
      if (!gift) return;
      e.stopPropagation();
      seams.call('openMicGiftDialog', Number(gift.dataset.giftTarget), code);
    });
  }
  seams.call('wireMusicBar', frame, code);
}

// Ctrl/Cmd + L or H (no Alt): the room of this pop-out, else the room whose music is heard.
function onHotkey(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const key = String(e.key || '').toLowerCase();
  if (key !== 'l' && key !== 'h') return;
  const target = isPopout && popoutKind === 'room' ? popoutCode : seams.call('audibleRoom');
  if (!target) return;
  e.preventDefault();
  if (key === 'l') toggleMicLock(String(target));
  else toggleHand(String(target));
}

// Enter closes what floats over the rooms (settings panel, volume popovers, emoji pickers) and
// goes no further; with nothing open it reaches the focused field.
function onEnter(e) {
  if (e.key !== 'Enter') return;
  let closed = false;
  if (isSettingsShown()) {
    hideVoiceSettings();
    closed = true;
  }
  if (closeVolumePopovers()) closed = true;
  for (const picker of document.querySelectorAll('.room-float-emoji-picker')) {
    if (seams.call('isEmojiPickerShown', picker)) {
      seams.call('hideEmojiPicker', picker);
      closed = true;
    }
  }
  if (closed) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }
}

// --- the window's voice records ------------------------------------------------------------------

function afterVoiceUsers(result) {
  if (!result) return;
  const { code, lostMine, camsLost } = result;
  const engine = voiceFor(code);
  if (lostMine && engine) {
    engine.isHandRaised = false;
    engine.jumpUsers.delete(myId());
  }
  if (camsLost) seams.call('renderCameraMarks', code);
  if (roomVisible(code)) {
    renderVoiceSection(code);
    seams.call('scheduleMemberListRender', code);
  }
}

const on = (event, fn) => events.registerSocketHandler(event, fn, 'voice');
on('voice-users-update', (p) => afterVoiceUsers(applyVoiceUsersUpdate(p, myId())));
on('mic-owner-update', (p) => {
  const r = applyMicOwnerUpdate(p, myId());
  if (r) afterVoiceUsers({ ...r, camsLost: false });
});
for (const event of ['mic-locked', 'mic-unlocked']) on(event, () => {
  for (const [code] of enginesInVoice()) renderVoiceSection(code);
});
on('raised-hands-update', (p) => {
  const code = roomCodeOf(p);
  if (code === null || p.channelCode === undefined || !roomVisible(code)) return;
  const r = applyRaisedHands(p, Date.now());
  if (!r) return;
  seams.call('renderRaisedHandQueue', r.code, r.queue);
  renderVoiceSection(r.code);
});
on('active-webcam-users', (p) => {
  if (!isObject(p) || p.channelCode === undefined || p.channelCode === null) return;
  const code = String(p.channelCode);
  setCamUsers(code, (Array.isArray(p.users) ? p.users : []).map((u) => (isObject(u) ? u.id : null)));
  seams.call('renderCameraMarks', code);
});
for (const [event, camOn] of [['webcam-started', true], ['webcam-stopped', false]]) {
  on(event, (p) => {
    if (!isObject(p) || p.channelCode === undefined || p.channelCode === null || idOf(p.userId) === null) return;
    seams.call('setMemberCamera', String(p.channelCode), idOf(p.userId), camOn);
  });
}
on('room:user-restriction-updated', (p) => {
  const code = roomCodeOf(p);
  if (code !== null) renderVoiceSection(code);
});

// --- seams and hooks ---------------------------------------------------------------------------------

seams.provide('voiceRoomCodes', () => [...roomVoices.keys()]);
seams.provide('joinVoice', (code) => joinVoice(code));
seams.provide('rejoinVoice', (code) => rejoinVoice(code));
seams.provide('leaveVoice', (code, opts) => leaveVoice(code, opts));
seams.provide('clearVoiceOptOut', (code) => {
  voiceOptOut.delete(String(code));
});
seams.provide('voiceFor', voiceFor);
seams.provide('roomVoiceState', (code, opts) => voiceState(code, opts));
seams.provide('raisedHandQueue', (code) => (voiceState(code) ? voiceState(code).queue : []));
seams.provide('webcamUserIds', (code) => {
  const engine = voiceFor(code);
  return engine ? [...engine.webcamUsers] : (voiceState(code) ? voiceState(code).camUsers : []);
});
seams.provide('lastMicOwner', (code) => lastMicOwners.get(String(code)) ?? null);
seams.provide('handQueueLeftAt', (code, userId) => handQueueLeftAt.get(String(code))?.get(Number(userId)) || 0);

seams.addHook('roomBuilt', (code, frame) => {
  mountVoiceSection(code, frame);
  wireVoiceControls(String(code), frame);
  renderVoiceSection(code);
});
seams.addHook('roomShown', (code) => renderVoiceSection(code));
seams.addHook('roomClosed', (code) => {
  const state = voiceState(code);
  if (state) {
    state.camUsers = [];
    state.queue = [];
  }
  if (isSettingsShown(code)) hideVoiceSettings();
});
seams.addHook('roomDestroyed', (code) => {
  const state = seams.call('roomState', code);
  if (state && state.voiceVolDocClick) document.removeEventListener('click', state.voiceVolDocClick);
  if (isSettingsShown(code)) hideVoiceSettings();
  leaveVoice(code);
  forgetVoiceRoom(code);
});
seams.addHook('connectionLost', leaveSilently);
seams.addHook('connected', ({ first } = {}) => {
  if (first) return;
  rejoinPending();
  setTimeout(rejoinVoiceRooms, REJOIN_AFTER_CONNECT_MS);
});
seams.addHook('rankingsChanged', () => {
  for (const code of seams.call('visibleRoomCodes') || []) renderVoiceSection(code);
});
seams.addHook('bootWiring', () => {
  document.addEventListener('keydown', onHotkey);
  document.addEventListener('keydown', onEnter, true);
  wireSettingsPanel(voiceFor);
});
