// The user menu feature: the context menu for a user, reports, the staff dialogs it opens, and
// the block and ignore sets that hide those users' drawn messages.
import {
  events, getChannelList, getCurrentUser, hasPermission, isModerator, openProfilePopout, requestWithAck, safeHexColor, seams,
  serverSettings, showDialog,
} from '../core/index.js';
import {
  openAddCurrencyDialog, openReportDialog, openTransferAdminDialog, promptAdminRename, promptDisableUser, promptRoomKickBan,
} from './dialogsView.js';
import { createBlockStore, menuItems, userIdOf } from './menuStore.js';
import { closeContextMenu, showMenu, trackPointer } from './menuView.js';

export const PROFILE_LOOKUP_MS = 1500;
const blocks = createBlockStore();

const socket = () => {
  const s = seams.call('getSocket');
  return s && s.connected ? s : null;
};
const emit = (event, payload) => socket()?.emit(event, payload);
const asList = (v) => (Array.isArray(v) ? v : []);

export function applyBlockedHiding() {
  const me = getCurrentUser();
  const own = me ? Number(me.id) : null;
  for (const el of document.querySelectorAll('[data-msg-id][data-user-id]')) {
    const id = userIdOf(el.getAttribute('data-user-id'));
    el.classList.toggle('user-blocked-hidden', id !== null && id !== own && blocks.isHidden(id));
  }
}

// The room's part of the menu's context for a target.
function roomContext(code, targetId, me) {
  const mod = seams.call('roomModerationState', code) || {};
  const ids = (v) => asList(v).map(userIdOf);
  const enforcers = ids(mod.enforcerIds);
  const seniors = ids(mod.seniorEnforcerIds);
  const channel = getChannelList().find((c) => c && String(c.code) === String(code));
  const creatorId = userIdOf(mod.creatorId ?? channel?.created_by);
  const restrictions = mod.restrictions && typeof mod.restrictions === 'object' ? mod.restrictions[targetId] || {} : {};
  return {
    isCreator: creatorId !== null && creatorId === me.id,
    callerEnforcer: enforcers.includes(me.id), callerSenior: seniors.includes(me.id),
    targetEnforcer: enforcers.includes(targetId), targetSenior: seniors.includes(targetId),
    disabled: ids(mod.disabledIds).includes(targetId),
    restricted: { voice: !!restrictions.voice, text: !!restrictions.text, camera: !!restrictions.camera },
    raisedHand: asList(seams.call('raisedHandQueue', code)).some((e) => e && userIdOf(e.userId) === targetId),
    webcamOn: ids(seams.call('webcamUserIds', code)).includes(targetId),
  };
}

// (event, userId, roomCode, opts) or (roomCode, userId, opts); opts.name: the name to show
// when the room has no record of the user.
export function openUserContextMenu(...args) {
  const first = args[0];
  const isEvent = !!first && typeof first === 'object' && 'clientX' in first;
  const [event, rawId, rawCode, rawOpts] = isEvent ? args : [null, args[1], args[0], args[2]];
  closeContextMenu();
  const me = getCurrentUser();
  const id = userIdOf(rawId);
  if (!me || id === null) return;
  if (event && typeof event.preventDefault === 'function') event.preventDefault();
  const code = rawCode === null || rawCode === undefined || rawCode === '' ? null : String(rawCode);
  const opts = rawOpts && typeof rawOpts === 'object' ? rawOpts : {};
  const self = id === Number(me.id);
  const member = code ? seams.call('roomMember', code, id) : null;
  const name = (member && (member.display_name || member.username)) || (typeof opts.name === 'string' && opts.name) || 'User';
  const shown = seams.call('displayNameFor', id, name) || name;
  if (member) {
    const win = seams.call('roomWindow', code);
    if (win && win.style) win.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + 1);
  }
  const caller = {
    isAdmin: !!me.isAdmin, isDev: !!me.isDev, isModerator: isModerator(), level: Number(me.effectiveLevel) || 0,
    mayChangeLoginName: hasPermission('change_login_username'),
  };
  const inviteRooms = getChannelList().filter((c) => c && !c.is_dm && c.code_visibility === 'invite_only' && userIdOf(c.created_by) === Number(me.id))
    .map((c) => ({ id: c.id, name: c.name, title: c.topic || c.name }));
  const items = menuItems({
    self, inRoom: !!code, relation: seams.call('friendState', id), blocked: blocks.isBlocked(id), ignored: blocks.isIgnored(id),
    caller, services: serverSettings.services_enabled === 'true', remoteControl: serverSettings.remote_control_enabled === 'true',
    has: seams.isProvided, inviteRooms, room: code ? roomContext(code, id, { id: Number(me.id) }) : {},
  });
  const target = { id, name, shown, code, member };
  const at = event ? { x: event.clientX, y: event.clientY, event } : null;
  const giftWindow = () => seams.call('precreateGiftWindow', true);
  const hooks = {
    onSubmenuEnter: (sub) => sub === 'gifts' && giftWindow(),
    onSubmenuClick: (sub) => sub === 'gifts' && !hooks.clicked && ((hooks.clicked = true), giftWindow()),
  };
  showMenu(items, at, (chosen) => choose(chosen, target), hooks);
}

async function choose(item, t) {
  const { id, name, shown, code, member } = t;
  // Items that close the menu themselves, or right after they send.
  if (item.id === 'remote') {
    seams.call('requestRemoteControl', code, id, shown);
    return;
  }
  if (item.id === 'invite-room') {
    emit('invite-to-channel', { targetUserId: id, channelId: item.arg.channelId });
    closeContextMenu();
    return;
  }
  closeContextMenu();
  const roomEvent = (event, extra) => emit(event, { userId: id, channelCode: code, ...extra });
  switch (item.id) {
    case 'profile': {
      const color = safeHexColor(member && member.subColor) || safeHexColor(member && member.role && member.role.color) || null;
      openProfilePopout(id, name, color, member ? member.crownSubTier : undefined, member ? member.subTier : undefined);
      break;
    }
    case 'dm': seams.call('startDmWith', id); break;
    case 'whisper': seams.call('startWhisper', code, id, shown); break;
    case 'friend-remove':
      if (await showDialog({ title: 'Remove Friend', text: `Remove ${shown} from your friends list?`, okLabel: 'Remove', danger: true }) === true) {
        emit('remove-friend', { friendId: id });
      }
      break;
    case 'friend-accept': emit('friend-request-action', { requesterId: id, action: 'accept' }); break;
    case 'friend-add': emit('send-friend-request', { targetUserId: id }); break;
    case 'block':
      if (await showDialog({
        title: 'Block User', okLabel: 'Block', danger: true,
        text: `Block ${shown}? They won’t be able to DM, whisper, or friend-request you, and their messages will be hidden from you.`,
      }) === true) emit('block-user', { targetUserId: id });
      break;
    case 'unblock': emit('unblock-user', { targetUserId: id }); break;
    case 'ignore': emit('ignore-user', { targetUserId: id }); break;
    case 'unignore': emit('unignore-user', { targetUserId: id }); break;
    case 'report': openReportDialog('user', { targetUserId: id, targetUsername: shown, channelCode: code || undefined }); break;
    case 'gift-color': seams.call('openGiftColor', id, shown, code, member ? member.subTier : undefined); break;
    case 'gift-badge': seams.call('openGiftBadge', id, shown, code); break;
    case 'gift-crown': seams.call('openGiftCrown', id, shown, code); break;
    case 'gift-highlight': seams.call('openGiftHighlight', id, shown, code); break;
    case 'camera': seams.call('openCameraPopout', code, id, shown); break;
    case 'private-room': {
      const room = await showDialog({
        title: 'New Private Room', value: '', placeholder: 'Room name', okLabel: 'Create & Invite',
        text: `Invite ${shown} to a new private, invite-only room. It won’t be visible to anyone else in the room list.`,
      });
      if (typeof room === 'string' && room) {
        emit('create-private-room', { name: room, targetUserId: id });
        seams.call('refreshChannelsSoon');
      }
      break;
    }
    case 'nickname': seams.call('promptLocalNickname', id, name); break;
    case 'rename': await promptAdminRename(id, name); break;
    case 'username': {
      const answer = await requestWithAck('get-user-profile', { userId: id, silent: true }, PROFILE_LOOKUP_MS);
      const login = answer && typeof answer.username === 'string' && answer.username ? answer.username : name;
      seams.call('openEditUsernameDialog', id, login);
      break;
    }
    case 'currency': openAddCurrencyDialog(id, shown); break;
    case 'transfer': openTransferAdminDialog(id, shown); break;
    case 'room-kick': await promptRoomKickBan('kick', id, shown, code); break;
    case 'room-ban': await promptRoomKickBan('ban', id, shown, code); break;
    case 'unraise': emit('unraise-hand', { userId: id, code }); break;
    case 'room-enable': roomEvent('room-disable-user', { remove: true }); break;
    case 'room-disable': await promptDisableUser(id, shown, code); break;
    case 'restrict': roomEvent('room-set-user-restriction', { type: item.arg.type, disabled: item.arg.disabled }); break;
    default:
      if (item.arg && 'isSenior' in item.arg) roomEvent('room-set-enforcer', { isSenior: item.arg.isSenior, remove: item.arg.remove });
      break;
  }
}

// --- block and ignore events -------------------------------------------------------------------

const on = (event, apply) => events.registerSocketHandler(event, (payload) => {
  if (apply(payload) === false) return;
  applyBlockedHiding();
}, 'usermenu');
on('blocked-users-list', (p) => blocks.replace('blocked', p && p.blocked));
on('ignored-users-list', (p) => blocks.replace('ignored', p && p.ignored));
on('user-blocked', (p) => {
  if (!blocks.patch('blocked', p, true)) return false;
  seams.call('renderFriends');
  return true;
});
on('user-unblocked', (p) => blocks.patch('blocked', p, false));
on('user-ignored', (p) => blocks.patch('ignored', p, true));
on('user-unignored', (p) => blocks.patch('ignored', p, false));

export function reloadBlockedAndIgnored() {
  emit('get-blocked-users');
  emit('get-ignored-users');
}

seams.provide('openUserContextMenu', openUserContextMenu);
seams.provide('closeContextMenu', closeContextMenu);
seams.provide('openReportDialog', openReportDialog);
seams.provide('isHiddenUser', (id) => blocks.isHidden(id));
seams.provide('reloadBlockedAndIgnored', reloadBlockedAndIgnored);
seams.provide('applyBlockedHiding', applyBlockedHiding);

seams.addHook('bootWiring', trackPointer);
seams.addHook('logoutTeardown', () => {
  closeContextMenu();
  blocks.reset();
});

export { closeContextMenu, openAddCurrencyDialog, openReportDialog, openTransferAdminDialog, promptAdminRename, promptDisableUser, promptRoomKickBan };
export const isHiddenUser = (id) => blocks.isHidden(id);
