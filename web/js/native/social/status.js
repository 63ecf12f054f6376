// The user's own status: the picker under the lobby's dot, queueing while offline, the question
// before going invisible, and the server's "status-updated" that every window follows.
import {
  addConnectStep, connectionLost, WebviewWindowFactory, events, isPopout, seams, showToast,
} from '../core/index.js';
import { isAdmin } from './permissions.js';
import { me, saveMe } from './user.js';

export const STATUSES = ['online', 'away', 'dnd', 'invisible'];
const PICKER_WIDTH = 220;

// True while the status was chosen by hand and is not "online": automatic away and back
// leave it alone then.
export let statusSetByHand = false;
// A choice made while the connection was down, sent on the next connect.
export let pendingStatus = null;

export function setStatusSetByHand(on) {
  statusSetByHand = !!on;
}

// From the server's session information: dnd and invisible count as chosen by hand.
export function statusFromSessionInfo(status) {
  if (typeof status !== 'string') return;
  statusSetByHand = status !== 'online' && status !== 'away';
}

export function takePendingStatus() {
  const p = pendingStatus;
  pendingStatus = null;
  return p;
}

export function currentStatus() {
  const u = me();
  return u && STATUSES.includes(u.status) ? u.status : 'online';
}

export function currentStatusText() {
  const u = me();
  return u && typeof u.statusText === 'string' ? u.statusText : '';
}

export function connectedSocket() {
  const socket = seams.call('getSocket');
  return socket && socket.connected ? socket : null;
}

// While the connection is lost nobody sees the user's status: the dot says offline.
export function renderMyStatus() {
  const dot = document.getElementById('home-status-dot');
  if (!dot) return;
  const status = connectionLost ? 'offline' : currentStatus();
  dot.className = 'user-dot status-picker-dot';
  if (status !== 'online') dot.classList.add(status);
  dot.title = connectionLost ? 'Offline — connection lost' : 'Set status';
}

export function setOwnStatus(status, text) {
  const statusText = typeof text === 'string' ? text : '';
  statusSetByHand = status !== 'online';
  const socket = connectedSocket();
  if (socket) {
    socket.emit('set-status', { status, statusText });
    return;
  }
  pendingStatus = { status, statusText };
  showToast('Status will be applied once reconnected.', 'info');
}

// Room windows of this page that are visible, plus every host window of a room.
export async function countOpenRooms() {
  const own = seams.call('visibleRoomCodes');
  const pageCount = Array.isArray(own) ? own.length : 0;
  if (!WebviewWindowFactory) return pageCount;
  try {
    const windows = await WebviewWindowFactory.getAll();
    return pageCount + windows.filter((w) => String(w.label).startsWith('room-')).length;
  } catch {
    return pageCount;
  }
}

function closeInvisibleConfirm() {
  const old = document.getElementById('invisible-confirm-modal');
  if (old) old.remove();
}

// Built anew each time; resolves true for "Go Invisible", false for Cancel or the backdrop.
function askGoInvisible() {
  closeInvisibleConfirm();
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.id = 'invisible-confirm-modal';
    overlay.className = 'invisible-confirm-overlay';
    const box = document.createElement('div');
    box.className = 'invisible-confirm-box';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    const icon = document.createElement('div');
    icon.className = 'invisible-confirm-icon';
    icon.textContent = '🕶️';
    const title = document.createElement('h3');
    title.className = 'invisible-confirm-title';
    title.textContent = 'Go invisible?';
    const body = document.createElement('p');
    body.className = 'invisible-confirm-text';
    body.textContent = "While your status is Invisible you can't be in any rooms. Any rooms you have open will be closed.";
    const actions = document.createElement('div');
    actions.className = 'invisible-confirm-actions';
    const cancel = document.createElement('button');
    cancel.type = 'button';
    cancel.id = 'invisible-confirm-cancel';
    cancel.className = 'invisible-confirm-btn invisible-confirm-cancel';
    cancel.textContent = 'Cancel';
    const go = document.createElement('button');
    go.type = 'button';
    go.id = 'invisible-confirm-go';
    go.className = 'invisible-confirm-btn invisible-confirm-go';
    go.textContent = 'Go Invisible';
    actions.append(cancel, go);
    box.append(icon, title, body, actions);
    overlay.appendChild(box);
    const finish = (answer) => {
      overlay.remove();
      resolve(answer);
    };
    go.addEventListener('click', () => finish(true));
    cancel.addEventListener('click', () => finish(false));
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay) finish(false);
    });
    document.body.appendChild(overlay);
    go.focus();
  });
}

export async function chooseStatus(status, text) {
  if (!STATUSES.includes(status)) return;
  if (status === 'invisible' && !isAdmin()) {
    const rooms = await countOpenRooms();
    if (rooms > 0 && !(await askGoInvisible())) return;
  }
  setOwnStatus(status, text);
}

// --- picker ---------------------------------------------------------------------------------

function picker() {
  return document.getElementById('status-picker');
}

export function closeStatusPicker({ refocus = false } = {}) {
  const p = picker();
  if (!p || p.style.display === 'none') return;
  p.style.display = 'none';
  if (refocus) document.getElementById('home-status-dot')?.focus();
}

const pickerOptions = () => [...(picker()?.querySelectorAll('.status-option, #status-text-input') || [])];

// Arrow keys walk the options and the text row, round; Escape closes and goes back to the dot.
function onPickerKey(e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    closeStatusPicker({ refocus: true });
    return;
  }
  const step = { ArrowDown: 1, ArrowUp: -1 }[e.key];
  const items = pickerOptions();
  if (!items.length || (step === undefined && e.key !== 'Home' && e.key !== 'End')) return;
  if ((e.key === 'Home' || e.key === 'End') && e.target instanceof HTMLInputElement) return;
  e.preventDefault();
  const at = items.indexOf(document.activeElement);
  let next;
  if (e.key === 'Home') next = 0;
  else if (e.key === 'End') next = items.length - 1;
  else next = at < 0 ? 0 : (at + step + items.length) % items.length;
  items[next].focus();
}

function placePicker(p, dot) {
  const r = dot.getBoundingClientRect();
  p.style.left = `${Math.round(r.left)}px`;
  const below = window.innerHeight - r.bottom;
  if (below > PICKER_WIDTH) {
    p.style.top = `${Math.round(r.bottom + 4)}px`;
    p.style.bottom = '';
  } else {
    p.style.top = '';
    p.style.bottom = `${Math.round(window.innerHeight - r.top + 4)}px`;
  }
}

export function toggleStatusPicker() {
  const p = picker();
  const dot = document.getElementById('home-status-dot');
  if (!p || !dot) return;
  if (p.style.display !== 'none') {
    closeStatusPicker();
    return;
  }
  const input = document.getElementById('status-text-input');
  if (input) input.value = currentStatusText();
  p.style.display = 'block';
  placePicker(p, dot);
  const current = p.querySelector(`.status-option[data-status="${currentStatus()}"]`);
  (current || pickerOptions()[0])?.focus();
}

function pickerText() {
  const input = document.getElementById('status-text-input');
  return input ? input.value.trim().slice(0, 128) : '';
}

function wirePicker() {
  const p = picker();
  const dot = document.getElementById('home-status-dot');
  if (!p || !dot) return;
  dot.addEventListener('click', (e) => {
    e.stopPropagation();
    toggleStatusPicker();
  });
  p.querySelectorAll('.status-option').forEach((btn) => {
    btn.addEventListener('click', () => {
      const text = pickerText();
      closeStatusPicker();
      chooseStatus(btn.getAttribute('data-status'), text);
    });
  });
  p.addEventListener('keydown', onPickerKey);
  const input = document.getElementById('status-text-input');
  if (input) {
    input.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      const text = pickerText();
      closeStatusPicker();
      setOwnStatus(currentStatus(), text);
    });
  }
  // Escape closes it also when the focus has left it (a click on its text).
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && p.style.display !== 'none' && !p.contains(document.activeElement)) closeStatusPicker();
  });
  document.addEventListener('click', (e) => {
    if (p.style.display === 'none') return;
    const t = e.target instanceof Node ? e.target : null;
    if (t && (p.contains(t) || dot.contains(t))) return;
    closeStatusPicker();
  });
}

// --- the server's answer --------------------------------------------------------------------

async function closeRoomWindowsForInvisible() {
  const visible = seams.call('visibleRoomCodes');
  for (const code of Array.isArray(visible) ? visible : []) seams.call('closeRoomWindow', code);
  const voiced = seams.call('voiceRoomCodes');
  for (const code of Array.isArray(voiced) ? voiced : []) seams.call('leaveVoice', code);
  // Room pop-outs close themselves on their own "status-updated"; the main window also closes
  // any that could not (a page that never finished loading).
  if (isPopout || !WebviewWindowFactory) return;
  try {
    const windows = await WebviewWindowFactory.getAll();
    for (const w of windows) {
      if (String(w.label).startsWith('room-')) w.close().catch(() => {});
    }
  } catch {
    // the window list cannot be read: nothing more to close
  }
}

export function onStatusUpdated(payload, { afterInvisibleLeft } = {}) {
  const u = me();
  if (!u || !payload || typeof payload !== 'object' || !STATUSES.includes(payload.status)) return;
  const previous = u.status;
  u.status = payload.status;
  u.statusText = typeof payload.statusText === 'string' ? payload.statusText : '';
  saveMe();
  if (payload.status === 'invisible' && !isAdmin(u)) closeRoomWindowsForInvisible();
  renderMyStatus();
  seams.call('renderFriends');
  if (previous === 'invisible' && payload.status !== 'invisible') {
    seams.call('renderRoomList');
    if (afterInvisibleLeft) afterInvisibleLeft();
  }
}

export function installStatus({ afterInvisibleLeft } = {}) {
  // The status chosen while offline goes out at the end of each connect's requests.
  addConnectStep('pendingStatus', ({ emit }) => {
    const pending = takePendingStatus();
    if (pending !== null && pending !== undefined) emit('set-status', pending);
  });
  events.registerSocketHandler('status-updated', (payload) => onStatusUpdated(payload, { afterInvisibleLeft }), 'status');
  // The server's session information says whether the status was chosen by hand.
  events.registerSocketHandler('session-info', (info) => {
    if (info && typeof info === 'object') statusFromSessionInfo(info.status);
  }, 'status');
  seams.addHook('bootWiring', wirePicker);
  for (const hook of ['connectionLost', 'connected']) seams.addHook(hook, renderMyStatus);
}
