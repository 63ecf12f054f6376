// The rooms feature: room windows (in their pop-outs and as frames of the main window), their
// messages, menus, composer, announcements and topic. Installs its seams, hooks and server
// events when the main script loads.
import {
  appWindow, currentUser, events, findChannel, hostBridge, isPopout, LOCAL_KEYS, markPopoutRendered, popoutCode, popoutKind,
  registerPopoutView, seams, storage,
} from '../core/index.js';
import { clearEditor, sendRoomMessage, toggleRoomEmojiPicker } from './composerView.js';
import { cancelReply, cancelWhisper, closeRoomMessageMenu, editRoomMessage, openRoomMessageMenu, startReply, startWhisper } from './menuView.js';
import {
  addAdminAnnouncement, appendRoomMessages, applyMessageFlag, linkPreviewHtml, receiveRoomMessage, renderRoomHistory, renderRoomReactions,
  showTyping, watchPreviewImages,
} from './messagesView.js';
import { reactionsRowHtml, setMemberColourSource, showQuickReact } from './reactionsView.js';
import {
  roomDisabledUsers, roomEnforcers, roomEntryCount, roomOnlineUsers, roomSeniorEnforcers, roomSettings, roomStates, roomUiState, roomUserRestrictions,
  roomWindows, setTimestampsDefault,
} from './registryStore.js';
import { isObject } from './roomsStore.js';
import { withRestriction } from './memberListStore.js';
import {
  cancelMemberListRender, findRoomMember, forgetMemberList, memberListCodes, memberNameColor, renderCameraMarks, renderHandCount,
  renderMemberList, renderRaisedHandQueue, scheduleMemberListRender, setMemberCamera,
} from './memberListView.js';
import { openSetTopic } from './topicView.js';
import { toggleRoomCollapsed, useFrameParts } from './frameView.js';
import {
  bumpChannelUnread, closeRoomElsewhere, closeRoomPopout, closeRoomWindow, ROOM_CLOSE_EVENT, destroyAllRooms, openRoom, raiseRoomWindow, renderSenderName, resyncOpenRooms,
  setRoomUnread, showUnreadBadge, topRoomZ, visibleRoomCodes, visibleRoomWindow,
} from './windowView.js';
import { renderRoomOwnerChip, renderRoomTitle, setRoomTopicBar } from './headerView.js';

const { local } = storage;
setTimestampsDefault(() => local.get(LOCAL_KEYS.showTimestamps) !== '0');

// A reactor's colour from the room's member list: only a real colour, never the muted default.
setMemberColourSource((code, userId) => {
  const colour = memberNameColor(code, userId);
  return colour.startsWith('#') ? colour : null;
});

useFrameParts({ topRoomZ, setRoomUnread, showUnreadBadge });

const receiveHooks = {
  isCollapsed: (code) => !!roomUiState(code).minimized,
  showUnreadBadge,
  bumpChannelUnread,
};

// The room state for message routing: only rooms this page has met.
const stateOf = (code) => roomStates.get(String(code)) || null;

function applyRoomHistoryMeta(code, meta) {
  if (!isObject(meta)) return;
  const key = String(code);
  if (meta.enforcers) roomEnforcers.set(key, meta.enforcers.slice());
  if (meta.seniorEnforcers) roomSeniorEnforcers.set(key, meta.seniorEnforcers.slice());
  if (isObject(meta.settings)) roomSettings.set(key, { ...(roomSettings.get(key) || {}), ...meta.settings });
  if (Array.isArray(meta.restrictions)) roomUserRestrictions.set(key, meta.restrictions.slice());
  if (meta.enforcers || meta.seniorEnforcers) seams.call('renderOwnerTools', key);
  if (isObject(meta.settings)) seams.call('applyRoomSettings', key);
  if (Array.isArray(meta.restrictions)) seams.call('applyMyRestrictions', key);
}

function onHistory(code, messages) {
  const state = stateOf(code);
  if (!state) return;
  if (state.pendingCatchUp) {
    state.pendingCatchUp = false;
    appendRoomMessages(code, messages);
  } else if (state.pendingHistory) {
    state.pendingHistory = false;
    renderRoomHistory(code, messages);
  }
}

const provide = (name, fn) => seams.provide(name, fn);
provide('topRoomZ', topRoomZ);
provide('openRoom', (target) => openRoom(target));
provide('visibleRoomCodes', visibleRoomCodes);
provide('closeRoomWindow', (code) => closeRoomWindow(code));
provide('closeRoomElsewhere', (code) => closeRoomElsewhere(code));
provide('closeRoomPopout', closeRoomPopout);
provide('raiseRoomWindow', raiseRoomWindow);
provide('toggleRoomCollapsed', toggleRoomCollapsed);
provide('roomState', stateOf);
provide('roomSeniorEnforcers', (code) => (roomSeniorEnforcers.get(String(code)) || []).slice());
provide('roomWindow', visibleRoomWindow);
provide('receiveRoomMessage', (code, m) => receiveRoomMessage(code, m, receiveHooks));
provide('appendRoomMessages', (code, list) => onHistory(code, list));
provide('renderRoomHistory', (code, list) => onHistory(code, list));
provide('applyRoomHistoryMeta', applyRoomHistoryMeta);
provide('renderRoomReactions', renderRoomReactions);
provide('reactionsRowHtml', reactionsRowHtml);
provide('showQuickReact', showQuickReact);
provide('setRoomMessageFlag', applyMessageFlag);
provide('showTyping', (code, name) => {
  if (visibleRoomWindow(code)) showTyping(code, name);
});
provide('linkPreviewHtml', linkPreviewHtml);
provide('addAdminAnnouncement', addAdminAnnouncement);
// Only for a room this page has a frame for: other features never create a room's state.
const withFrame = (fn) => (code, ...args) => (roomWindows.has(String(code)) ? fn(String(code), ...args) : undefined);
provide('startReply', withFrame(startReply));
provide('cancelReply', withFrame(cancelReply));
provide('cancelWhisper', withFrame(cancelWhisper));
provide('openSetTopic', openSetTopic);
provide('sendRoomMessage', withFrame(sendRoomMessage));
provide('toggleRoomEmojiPicker', toggleRoomEmojiPicker);
provide('clearEditor', clearEditor);
provide('renderSenderName', renderSenderName);
provide('startWhisper', withFrame(startWhisper));
provide('roomMember', findRoomMember);
provide('findRoomMember', findRoomMember);
provide('memberNameColor', memberNameColor);
provide('scheduleMemberListRender', (code) => scheduleMemberListRender(code));
provide('renderMemberList', (code) => renderMemberList(code));
provide('renderHandCount', (code) => renderHandCount(code));
provide('renderRaisedHandQueue', (code, queue) => renderRaisedHandQueue(code, queue));
provide('setMemberCamera', setMemberCamera);
provide('renderCameraMarks', renderCameraMarks);
// The room registries for room administration: copies out, whole entries in.
const copyOf = (map, code, empty) => {
  const v = map.get(String(code));
  if (v === undefined) return empty;
  if (Array.isArray(v)) return v.slice();
  return v instanceof Set ? [...v] : { ...v };
};
provide('roomSettings', (code) => copyOf(roomSettings, code, null));
provide('roomCodesWithSettings', () => [...roomSettings.keys()]);
provide('setRoomSettings', (code, settings) => {
  if (isObject(settings)) roomSettings.set(String(code), { ...settings });
});
provide('roomRestrictions', (code) => copyOf(roomUserRestrictions, code, []));
provide('roomEnforcers', (code) => copyOf(roomEnforcers, code, []));
provide('roomDisabledUsers', (code) => copyOf(roomDisabledUsers, code, []));
provide('setRoomDisabledUsers', (code, ids) => {
  if (Array.isArray(ids)) roomDisabledUsers.set(String(code), new Set(ids.map(Number).filter(Number.isFinite)));
});
provide('roomUiState', (code) => (roomWindows.has(String(code)) ? roomUiState(code) : null));

// --- server events ---------------------------------------------------------------------------------

const codeOf = (p) => {
  if (typeof p === 'string' || typeof p === 'number') return String(p);
  if (!isObject(p)) return null;
  const c = p.code ?? p.channelCode;
  return c === undefined || c === null || c === '' ? null : String(c);
};
const on = (event, fn) => events.registerSocketHandler(event, fn, 'rooms');
const refreshSoon = () => seams.call('refreshChannelsSoon');

// A room's members, replaced whole; only for rooms this page has met.
function applyMembers(p) {
  const code = channelCodeOf(p);
  if (!code || !stateOf(code)) return;
  roomOnlineUsers.set(code, Array.isArray(p.users) ? p.users.filter(isObject) : []);
  renderRoomOwnerChip(code);
  scheduleMemberListRender(code);
  seams.runHooks('roomMembersChanged', code, roomOnlineUsers.get(code));
}
on('room-modal-online-users', applyMembers);
on('online-users', applyMembers);

const channelCodeOf = (p) => (isObject(p) ? codeOf({ code: p.channelCode }) : null);
// A room this page holds a frame for (shown or kept closed), or an open one.
const knownRoomCode = (p) => {
  const code = channelCodeOf(p);
  return code && roomWindows.has(code) ? code : null;
};
const openRoomCode = (p) => {
  const code = channelCodeOf(p);
  return code && visibleRoomWindow(code) ? code : null;
};
on('room:enforcer-updated', (p) => {
  const code = knownRoomCode(p);
  if (!code) return;
  roomEnforcers.set(code, Array.isArray(p.enforcers) ? p.enforcers.slice() : []);
  roomSeniorEnforcers.set(code, Array.isArray(p.seniorEnforcers) ? p.seniorEnforcers.slice() : []);
  scheduleMemberListRender(code);
  seams.call('renderOwnerTools', code);
});
on('room:user-restriction-updated', (p) => {
  const code = knownRoomCode(p);
  if (!code) return;
  roomUserRestrictions.set(code, withRestriction(roomUserRestrictions.get(code), p.userId, p.type, !!p.disabled));
  scheduleMemberListRender(code);
  if (currentUser && Number(p.userId) === Number(currentUser.id)) seams.call('applyMyRestrictions', code);
});
on('mic-owner-update', (p) => {
  const code = openRoomCode(p);
  if (code) scheduleMemberListRender(code);
});

on('channel-topic-changed', (p) => {
  const code = codeOf(p);
  if (!code || !isObject(p) || (typeof p.topic !== 'string' && p.topic !== null)) return;
  const channel = findChannel(code);
  if (channel) channel.topic = p.topic || '';
  if (roomWindows.has(code)) setRoomTopicBar(code, p.topic || '');
  refreshSoon();
});

// The directory owns the channel list and its rename and delete events; it calls these for
// the room windows.
seams.provide('renderRoomTitle', (room, code) => {
  if (roomWindows.has(String(code))) renderRoomTitle(room || findChannel(code), String(code));
});

on('room:sub_updated', (p) => {
  const code = isObject(p) ? codeOf({ code: p.channelCode }) : null;
  const channel = code ? findChannel(code) : null;
  if (!channel) return;
  for (const pair of [['owner_sub_color', 'owner_sub_tier'], ['owner_crown_color', 'owner_crown_tier']]) {
    if (pair.some((k) => p[k] !== undefined)) for (const k of pair) channel[k] = p[k] ?? null;
  }
  if (roomWindows.has(code)) renderRoomTitle(channel, code);
  seams.call('renderRoomList');
});

const mineOrNone = (id) => id === undefined || id === null || (currentUser && Number(id) === Number(currentUser.id));
for (const [event, kind] of [['room:user_banned', 'ban'], ['room:user_kicked', 'kick']]) {
  on(event, (p) => {
    const code = isObject(p) ? codeOf({ code: p.channelCode }) : null;
    if (!code || !mineOrNone(p.userId) || !visibleRoomWindow(code)) return;
    seams.call('leaveVoice', code);
    closeRoomWindow(code, { keepWindow: true });
    seams.call('showRoomRemovedNotice', kind, typeof p.reason === 'string' ? p.reason : '', code);
  });
}

on('room:invisible-blocked', (p) => {
  const code = isObject(p) ? codeOf({ code: p.channelCode }) : null;
  if (!code) return;
  if (visibleRoomWindow(code)) {
    seams.call('leaveVoice', code);
    closeRoomWindow(code, { keepWindow: !p.self });
  }
  if (p.self) {
    if (!closeRoomPopout(code)) seams.call('showRoomAccessNotice', 'invisible', null);
  } else {
    seams.call('showRoomAccessNotice', 'invisible', code);
  }
});

// --- the room pop-out page and the session ----------------------------------------------------------

registerPopoutView('room', (code) => {
  markPopoutRendered();
  const channel = findChannel(code);
  if (appWindow) appWindow.setTitle((channel && channel.name) || 'Room').catch(() => {});
  openRoom(code);
});

seams.addHook('windowListeners', () => {
  if (!isPopout || popoutKind !== 'room' || !appWindow) return;
  appWindow.onCloseRequested(() => closeRoomWindow(popoutCode)).catch(() => {});
  // Another window of this instance closing this room (the room limit's "Close & Open").
  hostBridge.onWindowEvent(ROOM_CLOSE_EVENT, { from: (label) => label === 'main' || label.startsWith('room-') }, (p) => {
    if (p && String(p.code) === String(popoutCode)) closeRoomWindow(popoutCode);
  }).catch(() => {});
});
seams.addHook('bootWiring', watchPreviewImages);
seams.addHook('connected', ({ first }) => {
  if (!first) resyncOpenRooms();
});
seams.addHook('profileChanged', (userId) => {
  if (!currentUser || Number(userId) !== Number(currentUser.id)) return;
  for (const code of visibleRoomCodes()) renderSenderName(code);
});
// Names after local nicknames and leaderboard positions are part of each row.
const renderAllMemberLists = () => {
  for (const code of memberListCodes()) if (visibleRoomWindow(code)) scheduleMemberListRender(code);
};
seams.addHook('nicknamesChanged', renderAllMemberLists);
seams.addHook('rankingsChanged', renderAllMemberLists);
// A member's new highlight plan: that member's later messages are drawn with it.
seams.addHook('highlightChanged', (userId, tier) => {
  for (const members of roomOnlineUsers.values()) {
    for (const m of members) if (Number(m.id) === Number(userId)) m.highlightTier = tier;
  }
});
seams.addHook('roomClosed', cancelMemberListRender);
seams.addHook('roomDestroyed', forgetMemberList);
seams.addHook('logoutTeardown', () => {
  closeRoomMessageMenu();
  destroyAllRooms();
});

export { QUICK_REACTIONS } from './roomsStore.js';
export { installReactionTooltip, reactionsRowHtml, showQuickReact } from './reactionsView.js';
export {
  closeRoomWindow, destroyRoomWindow, openRoom, raiseRoomWindow, setRoomUnread, topRoomZ,
} from './windowView.js';
export { toggleRoomCollapsed } from './frameView.js';
export { editRoomMessage, openRoomMessageMenu, startReply, startWhisper };
export { openSetTopic, sendRoomMessage, roomEntryCount, roomUiState };
export { applyRoomAccent, applyRoomSizeMode, renderRoomOwnerChip, renderRoomTitle, setRoomSizeMode } from './headerView.js';
export { COMPACT_SCALE, ROOM_SIZE_COMPACT, ROOM_SIZE_DEFAULT, roomSizeModes } from './headerStore.js';
