// The rooms directory (pop-out kind rooms) and room invitations (pop-out kind roominvite):
// the room events that change the channel list, one debounced refresh of it, and the
// invitation windows the main window opens. Installs its seams and events when loaded.
import {
  events, findChannel, getChannelList, getCurrentUser, isPopout, openRoomInvitePopout, openRoomWindow, registerPopoutView, seams,
  setChannelList, serverText, showToast, upsertChannel,
} from '../core/index.js';
import { createdChannel, deletedCode, isPrivateRoom, mayManageRoom, userCounts } from './directoryStore.js';
import {
  closeRoomMenu, refreshChannelsSoon, refreshCreateButtons, renderRoomList, renderRoomsPopout, setUserCounts, wireDirectory,
} from './directoryView.js';
import { inviteDescriptor, pingDescriptor, responseNotice } from './inviteStore.js';
import { onChannelsList, renderRoomInvitePopout, wireInvite } from './inviteView.js';

const on = (event, handler) => events.registerSocketHandler(event, handler, 'directory');

on('channel-user-counts', (payload) => {
  setUserCounts(userCounts(payload));
  renderRoomList();
});
on('channel-created', (payload) => {
  const channel = createdChannel(payload);
  if (!channel) return;
  upsertChannel(channel);
  renderRoomList();
  // The new room opens in a room window of its own, as every other way into a room does.
  if (!isPopout) openRoomWindow(findChannel(channel.code) || channel).catch(() => {});
});
on('channel-renamed', (payload) => {
  const code = payload && typeof payload === 'object' ? payload.code : null;
  const room = findChannel(code);
  if (room && typeof payload.name === 'string') {
    room.name = payload.name;
    if ((seams.call('visibleRoomCodes') || []).includes(room.code)) seams.call('renderRoomTitle', room, room.code);
  }
  renderRoomList();
  refreshChannelsSoon();
});
on('channel-deleted', (payload) => {
  const code = deletedCode(payload);
  if (code === null) return;
  seams.call('closeRoomWindow', code);
  seams.call('closeDmWindow', code);
  setChannelList(getChannelList().filter((c) => serverText(c.code) !== code));
  renderRoomList();
  seams.call('renderFriends');
  refreshChannelsSoon();
});
on('temp-channel-created', () => refreshChannelsSoon());
on('channel-code-rotated', () => refreshChannelsSoon());

// Invitations open their windows from the main window only. A repeat that comes while its
// window is still being made waits for that one instead of making a second.
const opening = new Map();
function openInvitation(d) {
  if (!d || isPopout) return;
  const key = `${d.mode}-${d.mode === 'invite' ? d.id : d.code}`;
  const before = opening.get(key) || Promise.resolve();
  const next = before.then(() => openRoomInvitePopout(d)).catch(() => {}).finally(() => {
    if (opening.get(key) === next) opening.delete(key);
  });
  opening.set(key, next);
}
on('room-invitation', (payload) => openInvitation(inviteDescriptor(payload)));
on('room-invite-received', (payload) => openInvitation(pingDescriptor(payload)));
on('room-invitation-response', (payload) => {
  const notice = responseNotice(payload);
  if (notice) showToast(notice.message, notice.kind);
});

seams.provide('renderRoomList', renderRoomList);
seams.provide('refreshChannelsSoon', refreshChannelsSoon);
seams.provide('isPrivateRoom', isPrivateRoom);
seams.provide('mayManageRoom', (channel) => mayManageRoom(channel, getCurrentUser()));

seams.addHook('bootWiring', () => {
  wireDirectory();
  wireInvite();
});
seams.addHook('channelsChanged', onChannelsList);
seams.addHook('logoutTeardown', () => {
  setUserCounts({});
  closeRoomMenu();
});
registerPopoutView('rooms', renderRoomsPopout);
registerPopoutView('roominvite', renderRoomInvitePopout);

export { refreshChannelsSoon, refreshCreateButtons, renderRoomList, renderRoomsPopout, renderRoomInvitePopout };
