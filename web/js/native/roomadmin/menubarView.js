// The room window's menu bar: one drop-down open at a time, a document click closing them,
// each action run through the part that owns it, and the two view preferences (message times
// for every room, join and leave lines per room).
import {
  appWindow, findChannel, isPopout, joinLeaveKey, LOCAL_KEYS, openRoomsPopout, popoutCode, popoutKind, seams, storage,
} from '../core/index.js';
import { openRoomOptions } from './optionsView.js';

const { local } = storage;
const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
const frameOf = (code) => document.getElementById(`room-float-modal-${code}`);
const isOwnPopout = (code) => isPopout && popoutKind === 'room' && String(popoutCode) === String(code);

export function showsJoinLeave(code) {
  try {
    return local.get(joinLeaveKey(code)) !== '0';
  } catch {
    return true;
  }
}

const checkItem = (code, action) => part(code, 'menubar')?.querySelector(`.room-menu-action[data-action="${action}"]`) || null;
function setCheck(item, on) {
  if (!item) return;
  item.setAttribute('aria-checked', on ? 'true' : 'false');
  const mark = item.querySelector('.room-menu-check-mark');
  if (mark) mark.textContent = on ? '✓' : '';
}

export function applyJoinLeavePref(code, frame = frameOf(code)) {
  const shown = showsJoinLeave(code);
  if (frame) frame.classList.toggle('hide-join-leave', !shown);
  setCheck(checkItem(code, 'toggle-join-leave'), shown);
}

function toggleShown(el) {
  if (el) el.style.display = el.style.display === 'none' ? '' : 'none';
}

function toggleTimestamps(code) {
  const state = seams.call('roomUiState', code);
  if (!state) return;
  state.showTimestamps = !state.showTimestamps;
  local.set(LOCAL_KEYS.showTimestamps, state.showTimestamps ? '1' : '0');
  for (const t of part(code, 'messages')?.querySelectorAll('.message-time') || []) {
    t.style.display = state.showTimestamps ? '' : 'none';
    t.classList.toggle('msg-ts-visible', state.showTimestamps);
  }
  setCheck(checkItem(code, 'toggle-timestamps'), state.showTimestamps);
}

const roomName = (code) => {
  const channel = findChannel(code);
  return (channel && typeof channel.name === 'string' && channel.name) || String(code);
};

const ACTIONS = {
  minimize: (code) => {
    if (isOwnPopout(code) && appWindow) appWindow.minimize().catch(() => {});
    else seams.call('toggleRoomCollapsed', code);
  },
  close: (code) => seams.call('closeRoomWindow', code),
  'toggle-sidebar': (code) => toggleShown(part(code, 'sidebar')),
  'toggle-voice-panel': (code) => toggleShown(part(code, 'voice-section')),
  'toggle-timestamps': toggleTimestamps,
  'toggle-join-leave': (code) => {
    local.set(joinLeaveKey(code), showsJoinLeave(code) ? '0' : '1');
    applyJoinLeavePref(code);
  },
  'scroll-bottom': (code) => {
    const list = part(code, 'messages');
    if (list) list.scrollTop = list.scrollHeight;
  },
  'set-topic': (code) => seams.call('openSetTopic', code),
  'set-default-settings': (code) => seams.call('saveDefaultStyle', code),
  shortcuts: () => seams.call('openShortcuts'),
  'report-room': (code) => seams.call('openReportDialog', 'room', { channelCode: code, targetUsername: roomName(code) }),
  'report-issue': (code) => seams.call('openReportDialog', 'issue', { channelCode: code }),
  'join-voice': (code) => seams.call('rejoinVoice', code),
  'leave-voice': (code) => seams.call('rejoinVoice', code),
  'toggle-camera': (code) => seams.call('toggleWebcam', code),
  'toggle-screen': (code) => seams.call('toggleScreenShare', code),
  'change-screen-source': (code) => seams.call('pickNewScreenSource', code, false),
  'open-greeter': (code) => seams.call('openGreeterEditor', code),
};

// One action for a room this page shows; nothing for a room without a window.
export function runRoomMenuAction(action, code) {
  const key = String(code);
  if (!frameOf(key) || !seams.call('roomUiState', key)) return;
  const run = Object.prototype.hasOwnProperty.call(ACTIONS, action) ? ACTIONS[action] : null;
  if (run) run(key);
}

function closeMenus(bar) {
  for (const item of bar.querySelectorAll('.room-menu-item.open')) item.classList.remove('open');
  for (const label of bar.querySelectorAll('.room-menu-label[aria-expanded]')) label.setAttribute('aria-expanded', 'false');
}

// The shop wires its own Services entry; the bar only closes its menus for it.
const OWN_LISTENERS = new Set(['open-services']);

// The four buttons after the menus.
const BUTTONS = {
  'tb-owner': (code) => openRoomOptions(code),
  'tb-join-rooms': () => openRoomsPopout(),
  'tb-invite': (code, button) => seams.call('openInvitePopup', code, button),
};

export function wireRoomMenubar(frame, code) {
  const key = String(code);
  const bar = part(key, 'menubar');
  if (!frame || !bar || bar.dataset.wired) return;
  bar.dataset.wired = '1';
  applyJoinLeavePref(key, frame);
  setCheck(checkItem(key, 'toggle-timestamps'), !!(seams.call('roomUiState', key) || {}).showTimestamps);
  for (const label of bar.querySelectorAll('.room-menu-label')) {
    label.addEventListener('click', (e) => {
      e.stopPropagation();
      const item = label.closest('.room-menu-item');
      const action = label.getAttribute('data-action');
      const button = Object.keys(BUTTONS).find((name) => label.id === `room-float-${name}-${key}`);
      if (action || button || !item.querySelector('.room-menu-dropdown')) {
        closeMenus(bar);
        if (button) BUTTONS[button](key, label);
        else if (action && !OWN_LISTENERS.has(action)) runRoomMenuAction(action, key);
        return;
      }
      const wasOpen = item.classList.contains('open');
      closeMenus(bar);
      if (wasOpen) return;
      if (item.getAttribute('data-menu') === 'tools') seams.call('refreshShareButtons', key);
      item.classList.add('open');
      label.setAttribute('aria-expanded', 'true');
    });
  }
  for (const action of bar.querySelectorAll('.room-menu-action')) {
    action.addEventListener('click', (e) => {
      e.stopPropagation();
      closeMenus(bar);
      runRoomMenuAction(action.getAttribute('data-action'), key);
    });
  }
  const onDocClick = () => closeMenus(bar);
  document.addEventListener('click', onDocClick);
  docClicks.set(key, onDocClick);
  const state = seams.call('roomUiState', key);
  if (state) state.menuBarDocClick = onDocClick;
}

// The document listener goes with the room (its state may be gone already).
const docClicks = new Map();
export function unwireRoomMenubar(code) {
  const fn = docClicks.get(String(code));
  if (fn) document.removeEventListener('click', fn);
  docClicks.delete(String(code));
}
