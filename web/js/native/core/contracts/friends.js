// Seams and hooks of the friends feature: the friends list, who is online, and opening a DM.
import { defineHooks, defineSeams } from '../seams.js';

defineSeams('friends', {
  // "accepted", "pending_sent", "pending_received" or "none" for a user id.
  friendState: (_userId) => 'none',
  // Whether a user counts as online (the friends panel's rule; invisible is offline).
  isFriendOnline: (_userId) => false,
  // A copy of the set of online user ids.
  onlineUserIds: () => new Set(),
  // Copies of the accepted friends' entries ({friend_id, username, display_name, avatar, userStatus, ...}).
  acceptedFriends: () => [],
  // Opens the DM with a user (its window, or asks the server to start one).
  startDmWith: (_userId) => {},
  // The rooms directory's "Direct Message" button: asks for a friend's name, then startDmWith.
  messageFriendByName: () => {},
  // Redraws the friends panel and the lobby's friend counters.
  renderFriends: () => {},
});

//   friendsChanged   after a friends event was applied ({ event, payload })
//   presenceChanged  after an online list, presence or status event was applied ({ event, payload })
defineHooks('friends', ['friendsChanged', 'presenceChanged']);
