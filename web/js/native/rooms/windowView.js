// Room frames: made from the page's template, wired once, opened (join, admission, entry),
// shown, raised, closed (a pop-out leaves once and goes; a frame of the main window is hidden
// and kept among the six most recently closed) and destroyed with every per-room entry.
import {
  appWindow, currentUser, findChannel, getSocket, hostBridge, isAdmin, isPopout, popoutCode, popoutKind,
  refreshWindowState, requestWithAck, roomBannerState, safeHexColor, seams, serverSettings, setPopoutFullscreen,
  setRoomConnectionBanner, windowFullscreen, windowLabel, windowMaximized, windowStateListeners,
} from '../core/index.js';
import { wireComposer } from './composerView.js';
import { assignCascadeOffset, placeRoomWindow, showMinimizeButton, slideOutRoomFrame, toggleRoomCollapsed, wireRoomFrame } from './frameView.js';
import { renderRoomTitle, setRoomTopicBar, wireRoomHeader } from './headerView.js';
import { hideReactionTip } from './reactionsView.js';
import { closeRoomMessageMenu, openMenuFromEvent } from './menuView.js';
import { wireMemberList } from './memberListView.js';
import { addAdminAnnouncement, messageList, onListClick, renderRoomHistory, scrollToBottom } from './messagesView.js';
import {
  recentlyClosed, roomEditors, roomListeners, roomOnlineUsers, roomStates, roomUiState, roomWindowBound,
  roomWindows, forgetRoomEntries, setRecentlyClosed, typingTimers,
} from './registryStore.js';
import {
  ADMISSION_WAIT_MS, JOIN_WAIT_MS, LEAVE_ACK_MS, ROOM_Z_BASE, isObject, isPrivateRoom, noteClosed, pruneClosed,
} from './roomsStore.js';

const FOCUS_DELAY_MS = 80;
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};
export const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
const connectedSocket = () => {
  const s = getSocket();
  return s && s.connected ? s : null;
};
const isOwnPopout = (code) => isPopout && popoutKind === 'room' && String(popoutCode) === String(code);

export function topRoomZ() {
  let z = ROOM_Z_BASE;
  for (const el of roomWindows.values()) {
    const v = Number(el.style.zIndex);
    if (Number.isFinite(v) && v > z) z = v;
  }
  return z;
}

// The frame shown in this page, or null (a closed frame kept hidden does not count).
export function visibleRoomWindow(code) {
  const state = roomStates.get(String(code));
  return state && state.visible ? roomWindows.get(String(code)) || null : null;
}

export const visibleRoomCodes = () => [...roomStates.values()].filter((s) => s.visible).map((s) => s.channelCode);

// --- making and wiring -----------------------------------------------------------------------

// The services entry needs the server's switch and the shop itself: a control whose seam
// nobody provides is not drawn.
const servicesShown = () => serverSettings.services_enabled === 'true' && seams.isProvided('refreshServicesView');

export function createRoomWindow(code) {
  const key = String(code);
  const existing = document.getElementById(`room-float-modal-${key}`);
  if (existing) return existing;
  const template = document.getElementById('room-float-modal');
  const source = template && template.content ? template.content.firstElementChild : null;
  if (!source) return null;
  const frame = source.cloneNode(true);
  frame.id = `room-float-modal-${key}`;
  frame.style.display = 'none';
  if (isPopout) frame.classList.add('standalone');
  const byName = {};
  for (const el of frame.querySelectorAll('[id^="room-float-"]')) {
    byName[el.id] = el;
    el.id = `${el.id}-${key}`;
  }
  if (byName['room-float-content'] && byName['room-float-sidebar']) byName['room-float-content'].appendChild(byName['room-float-sidebar']);
  for (const item of frame.querySelectorAll('.room-menu-services-item')) item.style.display = servicesShown() ? '' : 'none';
  document.body.appendChild(frame);
  roomWindows.set(key, frame);
  if (roomBannerState) setRoomConnectionBanner(key, roomBannerState);
  return frame;
}

// A document listener recorded for the room, so destroying it removes the listener.
export function listen(code, target, event, fn, capture = false) {
  target.addEventListener(event, fn, capture);
  if (!roomListeners.has(code)) roomListeners.set(code, []);
  roomListeners.get(code).push([target, event, fn, capture]);
}

function markDragRegions(header) {
  header.setAttribute('data-drag-region', '');
  for (const el of header.querySelectorAll('*')) {
    if (el.tagName !== 'BUTTON' && !el.closest('button')) el.setAttribute('data-drag-region', '');
  }
}

export function bindRoomWindow(code) {
  const key = String(code);
  if (roomWindowBound.has(key)) return;
  roomWindowBound.add(key);
  const frame = createRoomWindow(key);
  if (!frame) return;
  const header = part(key, 'header');
  const on = (name, event, fn) => {
    const el = part(key, name);
    if (el) el.addEventListener(event, fn);
  };
  on('close-btn', 'click', () => closeRoomWindow(key));
  if (isPopout) {
    if (header) markDragRegions(header);
    on('minimize-btn', 'click', () => appWindow && quiet(appWindow.minimize()));
    if (appWindow) bindRoomPopoutButtons(key);
  }
  const list = messageList(key);
  if (list) {
    list.addEventListener('click', (e) => onListClick(key, e));
    list.addEventListener('contextmenu', (e) => openMenuFromEvent(key, e));
    list.addEventListener('scroll', hideReactionTip, { passive: true });
  }
  wireComposer(key, { listen: (target, event, fn, capture) => listen(key, target, event, fn, capture) });
  wireRoomFrame(key, { listen: (target, event, fn, capture) => listen(key, target, event, fn, capture) });
  wireRoomHeader(key);
  wireMemberList(key);
  seams.runHooks('roomBuilt', key, frame);
}

// --- pop-out window buttons --------------------------------------------------------------------

const RESTORE_ICON_HTML = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><rect x="8" y="3" width="13" height="13" rx="1"/><path d="M16 16v4a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V9a1 1 0 0 1 1-1h4"/></svg>';
const MAXIMIZE_ICON_HTML = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><rect x="4" y="4" width="16" height="16" rx="1"/></svg>';

export function refreshPopoutButtons(code) {
  const max = part(code, 'maximize-btn');
  const full = part(code, 'fullscreen-btn');
  if (max) {
    max.style.display = windowFullscreen ? 'none' : '';
    const iconHtml = windowMaximized ? RESTORE_ICON_HTML : MAXIMIZE_ICON_HTML;
    max.innerHTML = iconHtml;
    max.title = windowMaximized ? 'Restore Down' : 'Maximize';
    max.setAttribute('aria-pressed', windowMaximized ? 'true' : 'false');
  }
  if (full) {
    full.style.display = '';
    full.title = windowFullscreen ? 'Exit Full Screen (Esc)' : 'Full Screen (F11)';
  }
}

let popoutKeysBound = false;

function bindRoomPopoutButtons(code) {
  const max = part(code, 'maximize-btn');
  const full = part(code, 'fullscreen-btn');
  if (max) {
    max.addEventListener('click', async () => {
      try {
        await appWindow.toggleMaximize();
      } catch {
        // ignored
      }
      quiet(refreshWindowState());
    });
  }
  if (full) full.addEventListener('click', () => quiet(setPopoutFullscreen(!windowFullscreen)));
  if (!popoutKeysBound) {
    popoutKeysBound = true;
    document.addEventListener('keydown', (e) => {
      if (e.key === 'F11') {
        e.preventDefault();
        quiet(setPopoutFullscreen(!windowFullscreen));
      } else if (e.key === 'Escape' && windowFullscreen && !e.defaultPrevented) {
        quiet(setPopoutFullscreen(false));
      }
    });
  }
  windowStateListeners.push(() => refreshPopoutButtons(code));
  refreshPopoutButtons(code);
  quiet(refreshWindowState());
}

// --- showing -----------------------------------------------------------------------------------

export function showUnreadBadge(code, n) {
  const dot = part(code, 'unread-dot');
  if (!dot) return;
  dot.textContent = n > 0 ? String(n) : '';
  dot.style.display = n > 0 ? 'inline' : 'none';
}

export function setRoomUnread(code, n) {
  const channel = findChannel(code);
  if (channel) channel.unreadCount = n;
  seams.call('renderRoomList');
}

export function bumpChannelUnread(code) {
  const channel = findChannel(code);
  if (channel) setRoomUnread(code, (Number(channel.unreadCount) || 0) + 1);
}

export function renderSenderName(code) {
  const el = part(code, 'sender-name');
  if (!el || !currentUser) return;
  el.textContent = currentUser.display_name || currentUser.displayName || currentUser.username || '';
  const sub = isObject(currentUser.mySubscription) ? currentUser.mySubscription.color : null;
  el.style.color = safeHexColor(sub) || 'var(--text-muted)';
}

export function showRoomWindow(channel, history) {
  const code = String(channel.code);
  assignCascadeOffset(code);
  bindRoomWindow(code);
  const frame = roomWindows.get(code);
  if (!frame) return;
  const state = roomUiState(code);
  frame.style.zIndex = String(topRoomZ() + 1);
  state.unreadCount = 0;
  state.minimized = false;
  setRoomUnread(code, 0);
  renderRoomTitle(channel, code);
  setRoomTopicBar(code, channel.topic);
  renderRoomHistory(code, history);
  placeRoomWindow(code);
  frame.style.display = 'flex';
  frame.style.visibility = 'visible';
  frame.style.opacity = '1';
  frame.classList.remove('room-float-minimized');
  state.visible = true;
  const content = part(code, 'content');
  if (content) content.style.display = 'flex';
  const menubar = part(code, 'menubar');
  if (menubar) menubar.style.display = '';
  showMinimizeButton(code, false);
  showUnreadBadge(code, 0);
  scrollToBottom(messageList(code));
  setTimeout(() => {
    const input = part(code, 'input');
    if (input && state.visible) input.focus();
  }, FOCUS_DELAY_MS);
  renderSenderName(code);
  seams.call('setAudibleRoom', code);
  seams.runHooks('roomShown', code);
}

export function raiseRoomWindow(code) {
  const frame = roomWindows.get(String(code));
  if (!frame) return;
  frame.style.zIndex = String(topRoomZ() + 1);
  if (roomUiState(code).minimized) toggleRoomCollapsed(code);
  else seams.call('setAudibleRoom', code);
}

// --- opening -----------------------------------------------------------------------------------

// One wait on the socket: the first event whose test passes ends it, else the timer does. Its
// listeners and timer go when it ends, and a late event finds it finished.
function waitOnce(socket, tests, ms, send) {
  return new Promise((resolve) => {
    let finished = false;
    const listeners = [];
    const end = (value) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      for (const [event, fn] of listeners) socket.off(event, fn);
      resolve(value);
    };
    for (const [event, test] of Object.entries(tests)) {
      const fn = (payload) => {
        if (!finished && test(payload)) end({ event, payload });
      };
      listeners.push([event, fn]);
      socket.on(event, fn);
    }
    const timer = setTimeout(() => end(null), ms);
    send();
  });
}

const sameCode = (code) => (p) => isObject(p) && String(p.code ?? p.channelCode) === code;

export function closeRoomPopout(code) {
  if (!isOwnPopout(code)) return false;
  if (appWindow) quiet(appWindow.close());
  return true;
}

const opening = new Set();

export async function openRoom(target) {
  const code = String(isObject(target) ? target.code : target);
  const channel = findChannel(code);
  if (!channel || channel.is_dm) {
    closeRoomPopout(code);
    return;
  }
  if (currentUser && currentUser.status === 'invisible' && !isAdmin()) {
    seams.call('showRoomAccessNotice', 'invisible', code);
    return;
  }
  const member = !!channel.is_member && channel.is_member !== '0';
  if (isPrivateRoom(channel) && !member) {
    closeRoomPopout(code);
    return;
  }
  if (roomUiState(code).visible) {
    raiseRoomWindow(code);
    return;
  }
  const socket = connectedSocket();
  if (!socket) {
    closeRoomPopout(code);
    return;
  }
  if (opening.has(code)) return;
  opening.add(code);
  try {
    if (!member) {
      const joined = await waitOnce(socket, { 'channel-joined': sameCode(code) }, JOIN_WAIT_MS, () => socket.emit('join-channel', { code }));
      if (!joined) {
        closeRoomPopout(code);
        return;
      }
      channel.is_member = 1;
    }
    const admitted = await waitOnce(socket, {
      'room-modal-online-users': (p) => isObject(p) && String(p.channelCode) === code,
      'room-join-limit-reached': (p) => isObject(p) && String(p.channelCode) === code,
    }, ADMISSION_WAIT_MS, () => socket.emit('request-online-users', { code }));
    if (!admitted) {
      closeRoomPopout(code);
      return;
    }
    if (admitted.event === 'room-join-limit-reached') {
      seams.call('showRoomLimitDialog', admitted.payload);
      return;
    }
    enterRoom(findChannel(code) || channel, socket);
  } finally {
    opening.delete(code);
  }
}

function enterRoom(channel, socket) {
  const code = String(channel.code);
  seams.call('clearVoiceOptOut', code);
  showRoomWindow(channel, []);
  const state = roomUiState(code);
  state.pendingHistory = true;
  state.pendingCatchUp = false;
  socket.emit('get-messages', { code });
  requestWithAck('get-active-announcements', {}).then((answer) => {
    if (!answer || !answer.success || !Array.isArray(answer.announcements) || !roomUiState(code).visible) return;
    for (const a of answer.announcements) addAdminAnnouncement(code, a);
  });
  socket.emit('request-online-users', { code });
  socket.emit('request-voice-users', { code });
  if (channel.voice_enabled !== 0 && channel.voice_enabled !== '0') seams.call('joinVoice', code, { silent: true });
}

// --- closing and forgetting ----------------------------------------------------------------------

function destroyHostWindow() {
  if (appWindow) quiet(appWindow.destroy());
}

let popoutLeaving = null;

// opts.keepWindow: a pop-out leaves its room but stays until a later close (a removal notice
// shown there closes it), so the member sees why.
export const ROOM_CLOSE_EVENT = 'bramlyne-room-close';

// Another window's room: its own pop-out is asked to close it (it leaves as a close does), and
// this window's connection leaves it too, ahead of whatever it sends next, so that opening
// another room right after is admitted under a room limit.
export function closeRoomElsewhere(code) {
  const key = String(code);
  if (roomWindows.has(key)) return;
  hostBridge.emitTo(windowLabel('room', key), ROOM_CLOSE_EVENT, { code: key }).catch(() => {});
  const socket = connectedSocket();
  if (socket) socket.emit('leave-room-modal', { code: key });
}

export function closeRoomWindow(code, { keepWindow = false } = {}) {
  const key = String(code);
  seams.call('closeRoomMusic', key);
  closeRoomMessageMenu();
  if (isOwnPopout(key)) {
    if (!popoutLeaving) {
      if (!seams.call('claimRoomLeave')) {
        popoutLeaving = Promise.resolve();
      } else {
        seams.call('leaveVoice', key);
        popoutLeaving = requestWithAck('leave-room-modal', { code: key }, LEAVE_ACK_MS).then(() => {}, () => {});
      }
    }
    return keepWindow ? popoutLeaving : popoutLeaving.then(destroyHostWindow);
  }
  const frame = roomWindows.get(key);
  const state = roomStates.get(key);
  if (!frame || !state) return Promise.resolve();
  slideOutRoomFrame(key);
  const socket = connectedSocket();
  if (socket && state.visible) socket.emit('leave-room-modal', { code: key });
  seams.call('leaveVoice', key);
  roomOnlineUsers.delete(key);
  clearTimeout(typingTimers.get(key));
  typingTimers.delete(key);
  for (const label of [windowLabel('viewers', key), windowLabel('karaoke', key)]) {
    try {
      quiet(new hostBridge.HostWindow(label).close());
    } catch {
      // no such window
    }
  }
  state.visible = false;
  state.unreadCount = 0;
  setRecentlyClosed(noteClosed(recentlyClosed, key));
  pruneClosedRooms();
  seams.runHooks('roomClosed', key);
  return Promise.resolve();
}

export function pruneClosedRooms() {
  const { destroy, keep } = pruneClosed(recentlyClosed, (c) => !!(roomStates.get(c) && roomStates.get(c).visible));
  setRecentlyClosed(keep);
  for (const code of destroy) destroyRoomWindow(code);
}

export function destroyRoomWindow(code) {
  const key = String(code);
  for (const [target, event, fn, capture] of roomListeners.get(key) || []) target.removeEventListener(event, fn, capture);
  const editor = roomEditors.get(key);
  if (editor && typeof editor.destroy === 'function') editor.destroy();
  clearTimeout(typingTimers.get(key));
  const frame = roomWindows.get(key) || document.getElementById(`room-float-modal-${key}`);
  if (frame) frame.remove();
  forgetRoomEntries(key);
  seams.runHooks('roomDestroyed', key);
}

// Sign-out: every frame and every entry goes.
export function destroyAllRooms() {
  closeRoomMessageMenu();
  for (const code of new Set([...roomWindows.keys(), ...roomStates.keys()])) {
    seams.call('leaveVoice', code);
    destroyRoomWindow(code);
  }
  setRecentlyClosed([]);
}

// After a reconnection each open room asks for its members again and catches up.
export function resyncOpenRooms() {
  const socket = connectedSocket();
  if (!socket) return;
  for (const code of visibleRoomCodes()) {
    const state = roomUiState(code);
    socket.emit('request-online-users', { code });
    if (state.newestMsgId !== null && state.newestMsgId !== undefined) {
      state.pendingCatchUp = true;
      socket.emit('get-messages', { code, after: state.newestMsgId });
    } else {
      state.pendingHistory = true;
      socket.emit('get-messages', { code });
    }
  }
}
