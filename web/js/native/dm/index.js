// The DM feature: DM windows (pop-out kind dm) and their conversations, and what every other
// window does with DM traffic (auto pop-up, unread counts, BUZZ, offline notices). Installs its
// seams, server events, hooks and connect step when the main script loads.
import {
  addConnectStep, appWindow, channelList, events, findChannel, isPopout, markPopoutRendered,
  openDmWindow, popoutCode, popoutKind, query, registerPopoutView, requestAttention, seams, serverSettings, upsertChannel,
} from '../core/index.js';
import {
  addBuzzLine, onDmEscape, onOfflineDms, playDmChime, queueDmAttachment, receiveDmBuzz, receiveDmMessage, sendBuzz,
  sendDmMessage, showIncomingBuzz,
} from './composerView.js';
import { dmRegistry, sameUser, settingOn } from './dmStore.js';
import {
  appendDmMessage, closeDmMessageMenu, confirmOwnDmMessage, dmMessageMenuOpen, markDmRead, onDmMessageRead,
  prependDmHistory, readOnFocus, readShownHistory, refreshDmSeen, renderDmHistory, renderDmReactions, showDmEdit, wireMessageList,
} from './messagesView.js';
import {
  closeDmWindow, dmWindowOf, emitIfConnected, focusComposerSoon, isDmFocused, mountDmWindow, onDmWindowBuilt,
  refreshDmFriendButtons, refreshDmFriendsOnlyLocks, refreshDmPresenceDots, renderDmHeaderAvatar, renderPartnerChange,
  hostHasFocus, setDmFriendsGrace, setHostFocused, takePendingFocus, topDmZ,
} from './windowView.js';

const OWNER = 'dms';
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const inDmPage = isPopout && popoutKind === 'dm';
let pendingDmTargetId = null;
let buzzOnOpen = false;

onDmWindowBuilt((code) => wireMessageList(code));

// Scroll to the bottom after layout, then the composer's focus.
function afterMount(code) {
  const list = document.getElementById(`dm-float-messages-${code}`);
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (list) list.scrollTop = list.scrollHeight;
  }));
  focusComposerSoon(code);
}

function mount(channel, messages) {
  mountDmWindow(channel, messages, { history: renderDmHistory, afterMount });
}

// --- the pop-out page --------------------------------------------------------------------

const queryValue = (name) => (Object.hasOwn(query, name) ? query[name] : undefined);

export function renderChatPopout(code) {
  const channel = findChannel(code);
  if (!channel) return;
  markPopoutRendered();
  const t = channel.dm_target || {};
  if (appWindow) appWindow.setTitle(t.display_name || t.username || 'Direct Message').catch(() => {});
  dmRegistry.know(code);
  mount(channel, []);
  const s = dmRegistry.state(code);
  s.pendingAutoShow = channel;
  seams.callAsync('ensurePartnerKey', code, s.dmTarget).catch(() => {});
  emitIfConnected('get-messages', { code });
  buzzOnOpen = queryValue('buzz') === '1';
  if (buzzOnOpen) showIncomingBuzz(code, queryValue('buzzFrom'), queryValue('buzzUser') || 'Someone');
}

// The first page after a BUZZ opened the window carries the BUZZ line again.
function renderHistoryOf(code, messages) {
  renderDmHistory(code, messages);
  if (buzzOnOpen && inDmPage && String(popoutCode) === String(code)) {
    buzzOnOpen = false;
    addBuzzLine(code, queryValue('buzzFrom'), queryValue('buzzUser') || 'Someone');
    requestAttention(appWindow);
  }
}

if (inDmPage) registerPopoutView('dm', (code) => renderChatPopout(code));

// --- server events -----------------------------------------------------------------------

function onDmOpened(payload) {
  if (!isObject(payload) || payload.code === undefined || payload.code === null || payload.code === '') return;
  const code = payload.code;
  seams.call('refreshChannelsSoon');
  dmRegistry.know(code);
  const had = findChannel(code);
  const channel = {
    ...(had || {}), code, id: payload.id, name: payload.name, is_dm: true,
    dm_target: isObject(payload.dm_target) ? payload.dm_target : (had && had.dm_target) || null,
    unreadCount: had ? had.unreadCount || 0 : 0,
  };
  upsertChannel(channel);
  const partner = channel.dm_target && channel.dm_target.id;
  if (pendingDmTargetId !== null && sameUser(partner, pendingDmTargetId)) {
    pendingDmTargetId = null;
    openDmWindow(channel, true);
    return;
  }
  if (!payload.silent && !isPopout && settingOn(serverSettings, 'dm_auto_popup')) openDmWindow(channel, false);
}

const on = (event, fn) => events.registerSocketHandler(event, (...args) => {
  const r = fn(...args);
  if (r && typeof r.catch === 'function') r.catch((err) => console.error(`[DM] ${event} failed:`, err));
}, OWNER);
on('dm-opened', onDmOpened);
on('dm-friends-grace', (p) => {
  if (isObject(p)) setDmFriendsGrace(p.partnerId, !!p.active);
});
on('dm-message-read', onDmMessageRead);
on('dm-buzz', receiveDmBuzz);
on('offline-dms', onOfflineDms);

// --- hooks and the connection ------------------------------------------------------------

seams.addHook('channelsChanged', (list) => {
  for (const c of Array.isArray(list) ? list : channelList) if (c && c.is_dm) dmRegistry.know(c.code);
  // A partner record from the server patches the open window's.
  for (const s of dmRegistry.all()) {
    const c = findChannel(s.channelCode);
    if (s.visible && c && isObject(c.dm_target)) s.dmTarget = { ...s.dmTarget, ...c.dm_target };
  }
});
seams.addHook('friendsChanged', () => {
  refreshDmFriendButtons();
  refreshDmFriendsOnlyLocks();
});
seams.addHook('presenceChanged', ({ payload } = {}) => {
  if (isObject(payload) && payload.userId !== undefined && typeof payload.status === 'string') {
    for (const s of dmRegistry.all()) {
      if (s.dmTarget && sameUser(s.dmTarget.id, payload.userId)) s.dmTarget = { ...s.dmTarget, status: payload.status };
    }
  }
  refreshDmPresenceDots();
});
seams.addHook('profileChanged', (userId, change) => {
  if (!isObject(change)) return;
  for (const s of dmRegistry.all()) {
    if (!s.visible || !s.dmTarget || !sameUser(s.dmTarget.id, userId)) continue;
    const patch = {};
    if (typeof change.displayName === 'string') patch.display_name = change.displayName;
    if (typeof change.avatar === 'string') patch.avatar = change.avatar;
    s.dmTarget = { ...s.dmTarget, ...patch };
    renderPartnerChange(s.channelCode);
  }
});

export function announceOpenDmWindows({ emit, first } = {}) {
  const send = emit || emitIfConnected;
  for (const s of dmRegistry.all()) {
    if (!s.visible) continue;
    s.dmWinOpenSent = true;
    send('dm-window-open', { code: s.channelCode });
    if (!first) {
      // Reconnected: the latest page again.
      s.pendingAutoShow = findChannel(s.channelCode) || { code: s.channelCode };
      send('get-messages', { code: s.channelCode });
    }
  }
}
if (!isPopout || inDmPage) addConnectStep('dmWindows', announceOpenDmWindows);

// --- this window's focus and keys --------------------------------------------------------

function wireWindow() {
  document.addEventListener('keydown', (e) => onDmEscape(e, dmMessageMenuOpen()));
  if (!appWindow || !inDmPage) return;
  const focused = (on) => {
    setHostFocused(on);
    if (!on) return;
    takePendingFocus();
    readOnFocus(String(popoutCode));
  };
  appWindow.onFocusChanged(focused).catch(() => {});
  // A history drawn before the window knew it had focus is read now, as if drawn focused.
  appWindow.isFocused().then((f) => {
    const learned = !!f && !hostHasFocus();
    setHostFocused(!!f);
    const s = dmRegistry.existing(String(popoutCode));
    if (learned && s && s.visible) readShownHistory(String(popoutCode));
  }, () => {});
}
seams.addHook('bootWiring', wireWindow);

// --- seams -------------------------------------------------------------------------------

seams.provide('dmState', (code) => dmRegistry.existing(code));
seams.provide('isKnownDmCode', (code) => dmRegistry.isKnown(code) || !!(findChannel(code) && findChannel(code).is_dm));
seams.provide('dmWindow', (code) => {
  const s = dmRegistry.existing(code);
  return s && s.visible ? dmWindowOf(code) : null;
});
seams.provide('receiveDmMessage', receiveDmMessage);
seams.provide('appendDmMessage', appendDmMessage);
seams.provide('confirmOwnDmMessage', confirmOwnDmMessage);
seams.provide('renderDmHistory', renderHistoryOf);
seams.provide('prependDmHistory', prependDmHistory);
seams.provide('renderDmReactions', renderDmReactions);
seams.provide('showDmEdit', showDmEdit);
seams.provide('setPendingDmTarget', (id) => {
  pendingDmTargetId = id === undefined || id === null || id === '' ? null : id;
});
seams.provide('closeDmWindow', closeDmWindow);
seams.provide('renderDmHeaderAvatar', renderDmHeaderAvatar);
seams.provide('refreshDmPresenceDots', refreshDmPresenceDots);
seams.provide('refreshDmFriendButtons', refreshDmFriendButtons);
seams.provide('refreshDmFriendsOnlyLocks', refreshDmFriendsOnlyLocks);
seams.provide('setDmFriendsGrace', setDmFriendsGrace);
seams.provide('topDmZ', topDmZ);
seams.provide('isDmFocused', isDmFocused);
seams.provide('playDmChime', playDmChime);

export {
  closeDmMessageMenu, closeDmWindow, markDmRead, queueDmAttachment, refreshDmSeen, sendBuzz, sendDmMessage, topDmZ,
};
export const dmStates = () => dmRegistry.all();
