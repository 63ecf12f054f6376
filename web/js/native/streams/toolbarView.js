// The room media toolbar under a room window's menu bar: the own camera and screen toggles, the
// button to watch the others' screens, the music and game entries; the looks that follow the
// shares, the menu bar's Tools items, the header's camera chip and the stream windows' openers.
import { escapeHtml, getCurrentUser, openKaraokePopout, seams } from '../core/index.js';
import {
  engineOf, memberColor, myId, openScreenWindow, toggleScreenShare, toggleWebcam, watchableSharers,
} from './controls.js';
import { closeScreenPicker, isPickerOpen, openScreenPicker, renderScreenPickerList } from './pickerView.js';
import { cameraCount, mayShareScreen, toolsLabels, viewScreenLabel } from './streamsStore.js';

export const el = (name, code) => document.getElementById(`room-float-${name}-${code}`);

// id part, own class, title, label, icon markup, accessible label, hidden at first.
const CAMERA_ICON_HTML = '<img class="room-toolbar-cam-dark" src="images/camera_dark.png" width="14" height="14" alt="">'
  + '<img class="room-toolbar-cam-light" src="images/camera_light.png" width="14" height="14" alt="">';
const BUTTONS = [
  ['tb-cam', 'cam', 'Toggle Camera', 'Camera', CAMERA_ICON_HTML, 'Toggle camera', false],
  ['tb-screen', 'screen', 'Share Screen', 'Share Screen', '🖥️', 'Toggle screen share', false],
  ['tb-view-screen', 'view-screen', 'View screen share', 'View screen', '👁', 'View screen share', true],
  null,
  ['tb-karaoke', 'karaoke', 'Karaoke — search & play YouTube music', 'Karaoke', '🎤', 'Karaoke', false],
  ['tb-ytmusic', 'ytmusic', 'Music — search & play YouTube Music tracks', 'Music', '🎵', 'Music', false],
  ['tb-ntt', 'ntt', 'Name That Tune — guess songs and win points', 'NTT', '🎯', 'Name That Tune', true],
  ['tb-trivia', 'trivia', 'Trivia Bot — answer questions and win points', 'Trivia', '🧠', 'Trivia Bot', true],
];

export function toolbarHtml(code) {
  const c = escapeHtml(code);
  return BUTTONS.map((b) => {
    if (!b) return '<span class="room-toolbar-separator" aria-hidden="true"></span>';
    const [id, own, title, label, iconHtml, aria, hidden] = b;
    const labelClass = own === 'view-screen' ? 'room-toolbar-label room-view-screen-label' : 'room-toolbar-label';
    return `<button type="button" id="room-float-${id}-${c}" class="room-toolbar-btn room-toolbar-btn-${own}" title="${escapeHtml(title)}"`
      + ` aria-label="${escapeHtml(aria)}"${hidden ? ' style="display:none"' : ''}>`
      + `<span class="room-toolbar-icon" aria-hidden="true">${iconHtml}</span><span class="${labelClass}">${escapeHtml(label)}</span></button>`;
  }).join('');
}

function onViewScreen(code, button) {
  if (isPickerOpen(code)) {
    closeScreenPicker(code);
    return;
  }
  const sharers = watchableSharers(code);
  if (sharers.length > 1) openScreenPicker(code, button);
  else if (sharers.length === 1) openScreenWindow(code, sharers[0].userId, sharers[0].username);
}

// The toolbar's screen-share rule for the signed-in user now; the room controls show the button
// by it too.
export const userMayShareScreen = () => mayShareScreen(getCurrentUser(), seams.call('mySubscription'));

const unlessDisabled = (fn) => (code, button) => {
  if (!button.disabled) fn(code);
};
const ACTIONS = {
  'tb-screen': (code) => {
    if (userMayShareScreen()) toggleScreenShare(code);
  },
  'tb-view-screen': onViewScreen,
  'tb-karaoke': unlessDisabled((code) => openKaraokePopout(code)),
  'tb-ytmusic': unlessDisabled((code) => seams.call('toggleMusicPanel', code)),
  'tb-ntt': unlessDisabled((code) => seams.call('toggleNttPanel', code)),
  'tb-trivia': unlessDisabled((code) => seams.call('toggleTriviaPanel', code)),
};

// Fills and wires the frame's toolbar once.
export function mountToolbar(code, frame) {
  const c = String(code);
  const bar = frame.querySelector(`#room-float-toolbar-${CSS.escape(c)}`);
  if (!bar || bar.dataset.toolbarMounted) return;
  bar.dataset.toolbarMounted = '1';
  bar.classList.add('room-toolbar');
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', 'Room toolbar');
  bar.innerHTML = toolbarHtml(c);
  bar.querySelector(`#room-float-tb-cam-${CSS.escape(c)}`).addEventListener('click', () => toggleWebcam(c));
  for (const [id, run] of Object.entries(ACTIONS)) {
    const button = bar.querySelector(`#room-float-${id}-${CSS.escape(c)}`);
    button.addEventListener('click', (e) => {
      e.stopPropagation();
      run(c, button);
    });
  }
  updateViewScreenButton(c);
}

// The toolbar's `sharing` looks and the menu bar's Tools items.
export function renderShareLooks(code, camOn, screenOn) {
  el('tb-cam', code)?.classList.toggle('sharing', camOn);
  el('tb-screen', code)?.classList.toggle('sharing', screenOn);
  const menubar = el('menubar', code);
  if (!menubar) return;
  const labels = toolsLabels(camOn, screenOn);
  const item = (action) => menubar.querySelector(`.room-menu-action[data-action="${action}"]`);
  const cam = item('toggle-camera');
  if (cam) cam.textContent = labels.cam;
  const screen = item('toggle-screen');
  if (screen) screen.textContent = labels.screen;
  const change = item('change-screen-source');
  if (change) change.style.display = labels.changeSource ? '' : 'none';
}

export function updateViewScreenButton(code) {
  const key = String(code);
  const button = el('tb-view-screen', key);
  if (!button) return;
  const sharers = watchableSharers(key);
  const look = viewScreenLabel(sharers);
  if (!look.shown) {
    button.style.display = 'none';
    delete button.dataset.screenCount;
    return;
  }
  const label = button.querySelector('.room-view-screen-label');
  if (label) {
    if (look.count === 1) {
      const colour = memberColor(key, sharers[0].userId);
      const nameHtml = colour ? `<span class="room-view-screen-name" style="color:${escapeHtml(colour)}">${escapeHtml(look.name)}</span>` : escapeHtml(look.name);
      label.innerHTML = `View ${nameHtml}'s screen`;
    } else {
      label.textContent = look.text;
    }
    label.title = look.text;
  }
  button.dataset.screenCount = String(look.count);
  button.style.display = '';
}

export function refreshScreenSharesView(code) {
  const key = String(code);
  updateViewScreenButton(key);
  if (!isPickerOpen(key)) return;
  if (watchableSharers(key).length) renderScreenPickerList(key);
  else closeScreenPicker(key);
}

export function renderCameraCount(code) {
  const key = String(code);
  const chip = el('camera-count', key);
  if (!chip) return;
  const state = seams.call('roomVoiceState', key);
  const e = engineOf(key);
  const n = cameraCount(state && state.camUsers, myId(), !!(e && e.isWebcamActive));
  const value = chip.querySelector('.room-float-chip-value');
  if (value) value.textContent = String(n);
  chip.style.display = n > 0 ? '' : 'none';
}

export function resetShareChips(code) {
  const key = String(code);
  closeScreenPicker(key);
  renderCameraCount(key);
  updateViewScreenButton(key);
}
