// Seams of the DM windows that message routing hands over to. Until the DM feature lands no
// DM is known and nothing is drawn.
import { defineSeams } from '../seams.js';

defineSeams('dms', {
  // The DM state this window holds for a code ({visible, dmTarget, otherReadUpTo,
  // pendingAutoShow, pendingLoadBefore}), or null; whether a code is a known DM.
  dmState: (_code) => null,
  isKnownDmCode: (_code) => false,
  // The open DM window's element (messages inside carry data-msg-id), or null.
  dmWindow: (_code) => null,
  // A partner's message, an own gift notice shown at once, the echo of an own message.
  receiveDmMessage: (_code, _message, _partner) => {},
  appendDmMessage: (_code, _message) => {},
  confirmOwnDmMessage: (_code, _message) => {},
  // A history page: the first page drawn, an older page put above.
  renderDmHistory: (_code, _messages) => {},
  prependDmHistory: (_code, _messages) => {},
  renderDmReactions: (_code, _messageId, _reactions) => {},
  // Closes the DM window of a code (a deleted conversation).
  closeDmWindow: (_code) => {},
  // The user whose "dm-opened" answer opens its window even when auto pop-up is off.
  setPendingDmTarget: (_userId) => {},
  // An edit from the server drawn into a shown DM message element (content already decrypted):
  // true when drawn.
  showDmEdit: (_code, _element, _content) => false,
  // The header avatar, presence dots, add-friend buttons and friends-only locks of the DM
  // windows redrawn; a friends-only partner's grace.
  renderDmHeaderAvatar: (_channel, _code) => {},
  refreshDmPresenceDots: () => {},
  refreshDmFriendButtons: () => {},
  refreshDmFriendsOnlyLocks: () => {},
  setDmFriendsGrace: (_partnerId, _active) => {},
  // Highest stacking order of the DM windows (at least 9000009); whether a DM is focused here.
  topDmZ: () => 9000009,
  isDmFocused: (_code) => false,
  // The DM arrival sound.
  playDmChime: () => {},
});
