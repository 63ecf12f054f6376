// The members feature: the members list (pop-out kind members) with its moderation dialogs,
// and the login-name and coin dialogs the user menu also opens.
import { appWindow, events, registerPopoutView, seams } from '../core/index.js';
import {
  openChangePasswordDialog, openChannelPicker, openEditCoinsDialog, openEditUsernameDialog, openModerationDialog, wireDialogs,
} from './membersDialogs.js';
import {
  closeAllMembers, connectedSocket, filterMembers, onMemberRoomsChanged, openAllMembers, reloadSoon, wireList,
} from './membersView.js';

export function renderMembersPopout() {
  if (appWindow) appWindow.setTitle('All Members').catch(() => {});
  openAllMembers().catch((err) => console.error('[members] list failed:', err));
}

async function setNickname(m) {
  await seams.callAsync('promptLocalNickname', m.id, m.username);
  seams.call('renderFriends');
  filterMembers();
}

function onAction(action, m, btn) {
  const name = m.displayName || m.username;
  switch (action) {
    case 'dm': seams.call('startDmWith', m.id); break;
    case 'username': openEditUsernameDialog(m.id, m.username); break;
    case 'coins': openEditCoinsDialog(m.id, name, Number(btn.dataset.balance) || 0); break;
    case 'password': openChangePasswordDialog(m.id, name); break;
    case 'nickname': setNickname(m).catch(() => {}); break;
    case 'role': seams.call('openRoleAssignment', m.id, name); break;
    case 'add-channel': openChannelPicker(m.id, name, 'add'); break;
    case 'remove-channel': openChannelPicker(m.id, name, 'remove'); break;
    case 'ban': openModerationDialog('ban', m.id, name); break;
    case 'delete': openModerationDialog('delete-user', m.id, name); break;
    case 'unban':
      connectedSocket()?.emit('unban-user', { userId: m.id });
      reloadSoon();
      break;
    default: break;
  }
}

events.registerSocketHandler('member-rooms-changed', onMemberRoomsChanged, 'members');

seams.provide('openEditUsernameDialog', openEditUsernameDialog);
seams.provide('openEditCoinsDialog', openEditCoinsDialog);
seams.provide('openAllMembers', () => {
  openAllMembers().catch(() => {});
});

seams.addHook('bootWiring', () => {
  wireList(onAction);
  wireDialogs();
});
seams.addHook('logoutTeardown', () => {
  const modal = document.getElementById('all-members-modal');
  if (modal) modal.style.display = 'none';
});
registerPopoutView('members', renderMembersPopout);

export { closeAllMembers, filterMembers, openAllMembers, openChangePasswordDialog, openChannelPicker, openEditCoinsDialog, openEditUsernameDialog, openModerationDialog };
