// Seams of messaging (rooms, direct messages, My Connections) that existing parts call.
import { defineSeams } from '../seams.js';

defineSeams('messaging', {
  // Highest z-index of the open room windows; the dialog stacks above it.
  topRoomZ: () => 0,
  // Lobby panels redrawn after status, session and channel changes.
  renderFriends: () => {},
  renderRoomList: () => {},
  // Opening one room (channel record) and My Connections on one of its tabs.
  openRoom: (_channel) => {},
  openConnectionsTab: (_tab) => {},
  // Codes of this page's visible room windows, and closing one.
  visibleRoomCodes: () => [],
  closeRoomWindow: (_code) => {},
  // My Connections pop-out: its active tab, and the blocked/ignored reload.
  connectionsActiveTab: () => '',
  reloadBlockedAndIgnored: () => {},
});
