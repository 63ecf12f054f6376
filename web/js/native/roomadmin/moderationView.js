// Room moderation in the page: the Disabled, Banned and Kicked lists of the options window, the
// disabled set with its overlay, the moderation state for the user menu and the member list's
// camera shortcut. The server decides every action; these only ask.
import { currentUser, events, findChannel, getSocket, isModerator, seams } from '../core/index.js';
import {
  disabledOverlayHtml, MODERATION_LISTS, ROW_ACTIONS, disabledIdsOf, idOf, mayToggleRestriction, moderationListHtml,
  moderationState,
} from './moderationStore.js';
import { onOptionsData, openOptionsCode, optionsPanel } from './optionsView.js';

const OVERLAY_CLASS = 'room-disabled-overlay';
const codeOf = (p) => {
  const c = p && typeof p === 'object' ? p.channelCode : undefined;
  return (typeof c === 'string' && c !== '') || typeof c === 'number' ? String(c) : null;
};
const myId = () => (currentUser ? idOf(currentUser.id) : null);
// Only rooms this page has met keep moderation entries (their frame's destruction drops them).
const knownRoom = (code) => !!seams.call('roomState', code);

function emit(event, payload) {
  const s = getSocket();
  if (s && s.connected) s.emit(event, payload);
}

export function setRoomDisabledOverlay(code, on) {
  const frame = document.getElementById(`room-float-modal-${code}`);
  if (!frame) return;
  const shown = frame.querySelector(`:scope > .${OVERLAY_CLASS}`);
  if (!on) {
    shown?.remove();
    return;
  }
  if (shown) return;
  const layer = document.createElement('div');
  layer.className = OVERLAY_CLASS;
  layer.setAttribute('role', 'alert');
  layer.innerHTML = disabledOverlayHtml;
  frame.appendChild(layer);
}

const disabledOf = (code) => seams.call('roomDisabledUsers', code).map(Number);
const overlayFromSet = (code) => {
  const me = myId();
  setRoomDisabledOverlay(code, me !== null && disabledOf(code).includes(me));
};

function setDisabled(code, list) {
  seams.call('setRoomDisabledUsers', code, list);
  overlayFromSet(code);
}

// A "room-options-data" payload or a part of one ({channelCode, disabled?, bans?, kicks?}).
export function renderRoomOptionsData(payload) {
  const code = codeOf(payload);
  if (!code) return;
  const disabled = disabledIdsOf(payload.disabled);
  if (disabled && knownRoom(code)) setDisabled(code, disabled);
  if (openOptionsCode() !== code) return;
  for (const list of MODERATION_LISTS) {
    if (!Array.isArray(payload[list.field])) continue;
    const panel = optionsPanel(list.tab);
    if (panel) panel.innerHTML = moderationListHtml(list, payload[list.field], undefined);
  }
}

function onDisabledChange(p, on) {
  const code = codeOf(p);
  const id = p ? idOf(p.userId) : null;
  if (!code || id === null) return;
  if (knownRoom(code)) {
    const set = new Set(disabledOf(code));
    if (on) set.add(id);
    else set.delete(id);
    setDisabled(code, [...set]);
  }
  if (openOptionsCode() === code && Array.isArray(p.disabledList)) renderRoomOptionsData({ channelCode: code, disabled: p.disabledList });
}

export function roomModerationState(code) {
  const key = String(code);
  if (!knownRoom(key)) return null;
  return moderationState({
    channel: findChannel(key),
    enforcers: seams.call('roomEnforcers', key),
    seniors: seams.call('roomSeniorEnforcers', key),
    disabled: disabledOf(key),
    restrictions: seams.call('roomRestrictions', key),
  });
}

export function toggleMemberRestriction(code, userId) {
  const key = String(code);
  const state = roomModerationState(key);
  const me = currentUser ? { id: currentUser.id, isAdmin: !!currentUser.isAdmin, isModerator: isModerator() } : null;
  if (!state || !mayToggleRestriction(me, state, userId)) return;
  const target = idOf(userId);
  const camera = !!(state.restrictions[target] && state.restrictions[target].camera);
  emit('room-set-user-restriction', { userId: target, channelCode: key, type: 'camera', disabled: !camera });
}

// The list rows' buttons, for the open options window's room.
function onRowClick(e) {
  const button = e.target instanceof Element ? e.target.closest('#room-options-modal [data-room-mod]') : null;
  if (!button) return;
  const action = Object.hasOwn(ROW_ACTIONS, button.dataset.roomMod) ? ROW_ACTIONS[button.dataset.roomMod] : null;
  const id = idOf(button.dataset.userId);
  const code = openOptionsCode();
  if (!action || id === null || !code) return;
  const [event, extra] = action;
  emit(event, { userId: id, channelCode: code, ...extra });
}

export function install() {
  seams.provide('roomModerationState', roomModerationState);
  seams.provide('toggleMemberRestriction', toggleMemberRestriction);
  seams.provide('setRoomDisabledOverlay', setRoomDisabledOverlay);
  onOptionsData((code, payload) => renderRoomOptionsData({ ...payload, channelCode: code }));
  events.registerSocketHandler('room:user_disabled', (p) => onDisabledChange(p, true), 'roomadmin');
  events.registerSocketHandler('room:user_enabled', (p) => onDisabledChange(p, false), 'roomadmin');
  seams.addHook('roomBuilt', (code) => overlayFromSet(String(code)));
  seams.addHook('roomShown', (code) => overlayFromSet(String(code)));
  document.addEventListener('click', onRowClick);
}
