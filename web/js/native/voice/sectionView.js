// The voice section of a room window's sidebar: its markup (put into the room frame when the
// frame is built), the owner row and the buttons redrawn from the room's voice record and the
// engine, and the page's one 60 ms timer for the level meters.
import { escapeHtml, findChannel, getCurrentUser, roomVolumeKey, seams, storage, userNameColor } from '../core/index.js';
import {
  BUTTON_CLASSES, METER_BARS, barZone, emptyVoiceState, meterBars, readRoomVolume, shownName, voiceButtons, voiceState, volumeIcon,
} from './voiceStore.js';

const METER_MS = 60;
const SPEAKER_RETRY_MS = 300;

export const el = (name, code) => document.getElementById(`room-float-${name}-${code}`);
const myId = () => Number((getCurrentUser() || {}).id);

// The section's parts: the owner list, the level row with volume and speaker mute.
export function voiceSectionHtml(code) {
  const c = escapeHtml(code);
  return `<button type="button" id="room-float-voice-join-${c}" class="btn-voice" style="display:none">🎤 Join Voice</button>`
    + `<div id="room-float-voice-users-${c}" class="room-float-voice-users"><p class="muted-text">Lock on Mic to use Voice</p></div>`
    + `<div id="room-float-sb-mic-level-${c}" class="room-float-sb-mic-level" style="display:none">`
    + `<div class="room-volume-wrap"><button type="button" id="room-float-sb-vol-toggle-${c}" class="voice-panel-btn room-volume-toggle" title="Adjust room volume"><span class="room-volume-icon">🔊</span></button>`
    + `<div id="room-float-sb-vol-container-${c}" class="room-volume-slider-container"><span class="room-volume-label">Vol</span>`
    + `<input type="range" id="room-float-sb-vol-slider-${c}" class="room-volume-slider" min="0" max="100" value="100">`
    + `<span id="room-float-sb-vol-value-${c}" class="room-volume-value">100%</span></div></div>`
    + `<div id="room-float-sb-mic-visualizer-${c}" class="mic-visualizer"><div class="mic-level-fill"></div><div id="room-float-sb-audio-bars-${c}" class="audio-bars"></div></div>`
    + `<button type="button" id="room-float-sb-mute-btn-${c}" class="voice-panel-btn room-speaker-mute" title="Mute current speaker">🔇</button></div>`;
}

export function micPanelHtml(code) {
  const c = escapeHtml(code);
  return `<div id="room-float-mic-and-queue-${c}" class="mic-and-queue">`
    + '<div class="voice-row voice-row-main">'
    + `<button type="button" id="room-float-sb-lock-${c}" class="voice-header-btn disabled" disabled>🎙️ LOCK</button>`
    + `<button type="button" id="room-float-sb-raise-${c}" class="voice-panel-btn voice-raise-btn disabled" disabled>✋ RAISE</button>`
    + `<button type="button" id="room-float-sb-settings-${c}" class="voice-panel-btn voice-settings-btn" title="Voice Settings">⚙️</button></div>`
    + '<div class="voice-row voice-row-mute" style="display:none">'
    + `<button type="button" id="room-float-sb-selfmute-${c}" class="voice-panel-btn voice-selfmute-btn disabled" title="Mute your microphone" disabled>🎤 MUTE MIC</button></div>`
    + '<div class="voice-row">'
    + `<button type="button" id="room-float-sb-jump-${c}" class="voice-panel-btn voice-jump-btn disabled" title="⚡ Snatch Activation" disabled>⚡ SNATCH</button>`
    + `<button type="button" id="room-float-sb-leave-${c}" class="voice-panel-leave disabled" title="Refresh Voice">↻</button></div></div>`;
}

// Fills the frame's empty voice places once.
export function mountVoiceSection(code, frame) {
  const c = String(code);
  const place = (name) => frame.querySelector(`#room-float-${name}-${CSS.escape(c)}`);
  const section = place('voice-section');
  if (section && !section.dataset.voiceMounted) {
    section.dataset.voiceMounted = '1';
    section.innerHTML = voiceSectionHtml(c);
    section.style.display = 'none';
  }
  const panel = place('mic-panel');
  if (panel && !panel.dataset.voiceMounted) {
    panel.dataset.voiceMounted = '1';
    panel.innerHTML = micPanelHtml(c);
  }
  const tab = place('voice-tab');
  if (tab && !tab.textContent) {
    tab.textContent = '🎤';
    tab.title = 'Voice Panel';
  }
}

const lastOwnerMarkup = new Map();
export const speakerMuted = new Map(); // code -> true while the current speaker is muted here

function ownerRowHtml(code, owner) {
  const color = userNameColor(owner);
  const id = Number(owner.id);
  const name = seams.call('displayNameFor', id, shownName(owner)) || shownName(owner);
  const gift = id !== myId() && seams.isProvided('openMicGiftDialog')
    ? `<button type="button" class="mic-gift-btn" title="Send a Gift" data-gift-target="${escapeHtml(id)}">🎁</button>` : '';
  const badgeHtml = seams.call('patronMiniBadgeHtml', owner) || '';
  return `<div class="user-item voice-user-item" data-user-id="${escapeHtml(id)}">`
    + '<span class="user-dot voice"></span><span class="voice-badge mic-owner" title="Mic Owner">🎙️</span>'
    + `<strong class="voice-user-name" data-color="${escapeHtml(color)}">${escapeHtml(name)}</strong>${gift}${badgeHtml}</div>`;
}

// The owner's name colour (a checked hex colour or a theme variable) on the dot and the name.
function paintOwnerColour(list) {
  const name = list.querySelector('.voice-user-name');
  const dot = list.querySelector('.user-dot.voice');
  if (!name || !dot) return;
  const color = name.dataset.color;
  name.style.color = color;
  // css-checked: userNameColor's value, written into data-color by ownerRowHtml
  dot.style.background = color;
  // css-checked: the same value
  dot.style.setProperty('--voice-dot-color', color);
}

// Talking marks follow edges only: a row drawn while its member already talks takes the mark.
function markTalking(list, owner, engine) {
  const id = Number(owner.id);
  const row = list.querySelector('.voice-user-item');
  if (row && engine) row.classList.toggle('talking', !!engine._talking.get(id === myId() ? 'self' : id));
}

function setButton(button, look, strip) {
  if (!button) return;
  button.classList.remove(...strip);
  button.classList.add(...look.classes);
  button.textContent = look.text;
  button.disabled = !look.enabled;
  if (look.title) button.title = look.title;
}

export function renderVoiceSection(code, engine) {
  const c = String(code);
  const section = el('voice-section', c);
  if (!section) return;
  const channel = findChannel(c) || {};
  const off = channel.voice_enabled === 0 || channel.voice_enabled === '0';
  section.style.display = off ? 'none' : '';
  const state = voiceState(c) || emptyVoiceState();
  const list = el('voice-users', c);
  if (list) {
    const owner = state.micOwnerId === null ? null : state.users.find((u) => Number(u.id) === Number(state.micOwnerId));
    const listHtml = owner ? ownerRowHtml(c, owner) : '<p class="muted-text">Lock on Mic to use Voice</p>';
    if (lastOwnerMarkup.get(c) !== listHtml) {
      lastOwnerMarkup.set(c, listHtml);
      list.innerHTML = listHtml;
      paintOwnerColour(list);
      if (owner) markTalking(list, owner, engine);
    }
  }
  const inV = !!engine;
  const mine = inV && engine.isMicOwner();
  const looks = voiceButtons({
    inV,
    jump: inV && engine.isJumpActivated(),
    owner: mine,
    otherOwner: inV && engine.micOwnerId !== null && !mine,
    muted: inV && engine.isMuted,
    hand: inV && engine.isHandRaised,
  });
  for (const name of ['lock', 'selfmute', 'raise', 'jump']) setButton(el(`sb-${name}`, c), looks[name], BUTTON_CLASSES[name]);
  const lock = el('sb-lock', c);
  if (lock && inV) {
    lock.classList.toggle('lock-ready', looks.lock.enabled);
    lock.classList.toggle('lock-owner', mine);
  }
  const leave = el('sb-leave', c);
  if (leave) leave.classList.remove('disabled');
  const join = el('voice-join', c);
  if (join) join.style.display = 'none';
  const v = readRoomVolume(storage.local.get(roomVolumeKey(c)));
  showVolume(c, v);
  if (engine && Math.abs((engine._masterVolume ?? 1) - v / 100) > 0.001) engine.setMasterVolume(v / 100);
  const mute = el('sb-mute-btn', c);
  if (mute) {
    mute.classList.toggle('muted', !!speakerMuted.get(c));
    mute.title = speakerMuted.get(c) ? 'Unmute current speaker' : 'Mute current speaker';
  }
  seams.call('renderHandCount', c);
  seams.call('refreshViewersPopout', c);
}

export function showVolume(code, v) {
  const slider = el('sb-vol-slider', code);
  if (slider) slider.value = String(v);
  const value = el('sb-vol-value', code);
  if (value) value.textContent = `${v}%`;
  const icon = el('sb-vol-toggle', code)?.querySelector('.room-volume-icon');
  if (icon) icon.textContent = volumeIcon(v);
}

// --- meters ------------------------------------------------------------------------------------

let meterInterval = null;

export function startMeters(engines) {
  if (meterInterval) return;
  meterInterval = setInterval(() => tickLevelMeters(engines), METER_MS);
}

export function stopMeters() {
  clearInterval(meterInterval);
  meterInterval = null;
}

function bars(code) {
  const box = el('sb-audio-bars', code);
  if (box && box.children.length !== METER_BARS) {
    box.textContent = '';
    for (let i = 0; i < METER_BARS; i++) {
      const span = document.createElement('span');
      span.dataset.index = String(i);
      span.dataset.zone = barZone(i);
      box.appendChild(span);
    }
  }
  return box;
}

export function drawMeter(code, level) {
  const box = bars(code);
  if (box) {
    const { lit, height } = meterBars(level);
    [...box.children].forEach((bar, i) => {
      bar.classList.toggle('active', i < lit);
      bar.style.height = i < lit ? `${height}px` : '0px';
    });
  }
  const fill = el('sb-mic-visualizer', code)?.querySelector('.mic-level-fill');
  if (fill) fill.style.width = `${level}%`;
}

export function tickLevelMeters(engines) {
  for (const [code, engine] of engines()) {
    if (!engine.inVoice) continue;
    const owner = engine.micOwnerId;
    const other = owner !== null && !engine.isMicOwner();
    if (other) speakerCheck(engine, owner, engines);
    const frame = document.getElementById(`room-float-modal-${code}`);
    const state = seams.call('roomState', code);
    if (!frame || !state || !state.visible) continue;
    const level = engine.isMicOwner() ? engine.currentMicLevel : other ? engine.getUserAudioLevel(owner) : 0;
    drawMeter(code, level);
    const row = el('sb-mic-level', code);
    if (row) row.style.display = owner !== null ? 'flex' : 'none';
  }
}

function speakerCheck(engine, owner, engines) {
  if (!engine.analysers.has(owner) || engine.getUserAudioLevel(owner) === 0) {
    engine._meterMisses += 1;
    if (engine._meterMisses % 16 === 0) {
      engine._meterMisses = 0;
      retrySpeakerMeter(engine, owner, engines);
    }
  } else {
    engine._meterMisses = 0;
  }
}

export function retrySpeakerMeter(engine, speaker, engines, tries = 50) {
  if (!engine || speaker === null || speaker === undefined) return;
  if (engine.getUserAudioLevel(speaker) > 0 || tries <= 0) {
    tickLevelMeters(engines);
    return;
  }
  setTimeout(() => retrySpeakerMeter(engine, speaker, engines, tries - 1), SPEAKER_RETRY_MS);
}
