// The friends feature: the lobby's friends panel and counters, the add-friend pop-out, the
// friends and presence events, opening a DM with a user and the presence toasts. Installs its
// seams, hooks and server events when the main script loads.
import {
  events, findChannel, fitWindowToCard, getChannelList, isPopout, openDmWindow, registerPopoutView, seams,
  showDialog, showToast,
} from '../core/index.js';
import { closeAddFriend, onSearchResults, renderAddFriendPopout, searchUsers, wireAddFriend } from './addFriendView.js';
import { createFriendsStore, dmChannelWith, noFriendNamedText, userIdOf } from './friendsStore.js';
import {
  clearPanel, connectedSocket, initFriendsTabs, mountPanel, NOT_CONNECTED_TEXT, renderCounters, renderPanel, wirePanelClicks,
} from './friendsView.js';
import {
  listenForDestroyedWindows, openPresenceToast, queueFriendOfflineToast, queueFriendOnlineToast, resetToasts,
} from './toasts.js';

const store = createFriendsStore();
let listReceived = false;
let fittedAfterSignIn = false;

export function renderFriends() {
  renderPanel(store);
  renderCounters(store, listReceived);
}

export function startDmWith(userId) {
  const id = userIdOf(userId);
  if (!connectedSocket()) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  if (id === null) return;
  const dm = dmChannelWith(getChannelList(), id);
  if (dm) {
    openDmWindow(findChannel(dm.code) || dm);
    return;
  }
  seams.call('setPendingDmTarget', id);
  connectedSocket().emit('start-dm', { targetUserId: id });
  seams.call('refreshChannelsSoon');
}

export async function messageFriendByName() {
  if (!connectedSocket()) {
    showToast(NOT_CONNECTED_TEXT, 'warning');
    return;
  }
  const answer = await showDialog({
    title: 'Direct Message', text: "Enter a friend's username to start a conversation:", value: '',
    placeholder: 'Username', okLabel: 'Message',
  });
  if (typeof answer !== 'string' || !answer) return;
  const friend = store.friendByName(answer);
  if (friend) startDmWith(friend.friend_id);
  else showToast(noFriendNamedText(answer), 'warning');
}

// --- server events -----------------------------------------------------------------------------

function friendsEvent(event, apply) {
  events.registerSocketHandler(event, (payload) => {
    if (!apply(payload)) return;
    renderFriends();
    seams.runHooks('friendsChanged', { event, payload });
  }, 'friends');
}

function presenceEvent(event, apply) {
  events.registerSocketHandler(event, (payload) => {
    if (!apply(payload)) return;
    renderFriends();
    seams.runHooks('presenceChanged', { event, payload });
  }, 'friends');
}

friendsEvent('friends-list', (list) => {
  if (!store.applyFriendsList(list)) return false;
  listReceived = true;
  if (!isPopout && !fittedAfterSignIn) {
    fittedAfterSignIn = true;
    fitWindowToCard().catch(() => {});
  }
  return true;
});
friendsEvent('friend-request-received', (p) => {
  const { changed, notice } = store.applyRequestReceived(p);
  if (notice) showToast(notice, 'info');
  return changed;
});
friendsEvent('friend-request-sent', (p) => store.applyRequestSent(p));
// The accepted friend's presence and status come with the server's list, asked for at once.
friendsEvent('friend-request-accepted', (p) => {
  if (!store.applyAccepted(p)) return false;
  connectedSocket()?.emit('get-friends');
  return true;
});
friendsEvent('friend-removed', (p) => store.applyRemoved(p));
presenceEvent('friend-status-changed', (p) => store.applyStatusChanged(p));
presenceEvent('global-online-users', (p) => store.applyOnlineList(p));
presenceEvent('friend:presence', (p) => {
  const hit = store.applyPresence(p);
  if (!hit) return false;
  if (hit.online) queueFriendOnlineToast(hit.record);
  else queueFriendOfflineToast(hit.record);
  return true;
});
events.registerSocketHandler('user-search-results', (payload) => onSearchResults(store, payload), 'friends');

// --- wiring ------------------------------------------------------------------------------------

seams.provide('friendState', (id) => store.friendState(id));
seams.provide('isFriendOnline', (id) => store.isUserOnline(id));
seams.provide('onlineUserIds', () => store.onlineIds());
seams.provide('acceptedFriends', () => store.friends.filter((f) => f.status === 'accepted').map((f) => ({ ...f })));
seams.provide('startDmWith', startDmWith);
seams.provide('messageFriendByName', () => {
  messageFriendByName().catch((err) => console.error('[friends] message by name failed:', err));
});
seams.provide('renderFriends', renderFriends);

seams.addHook('bootWiring', () => {
  mountPanel();
  initFriendsTabs();
  wirePanelClicks(store, { render: renderFriends, startDmWith });
  wireAddFriend();
  listenForDestroyedWindows();
  renderFriends();
});
seams.addHook('profileChanged', (userId, change) => {
  if (store.applyProfileChange(userId, change)) renderFriends();
});
seams.addHook('logoutTeardown', () => {
  store.reset();
  listReceived = false;
  fittedAfterSignIn = false;
  resetToasts();
  clearPanel();
  renderCounters(store, listReceived);
});
registerPopoutView('addfriend', renderAddFriendPopout);

export { closeAddFriend, openPresenceToast, queueFriendOfflineToast, queueFriendOnlineToast, renderAddFriendPopout, searchUsers };
export const friendState = (id) => store.friendState(id);
export const onlineUserIds = () => store.onlineIds();
