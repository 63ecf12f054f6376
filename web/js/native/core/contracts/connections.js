// Seams of My Connections (the member's DM history, blocked and ignored members, favourite
// rooms and reports about the member) and of the favourite flag of rooms.
import { defineSeams } from '../seams.js';

defineSeams('connections', {
  // Shows My Connections on one tab ("history", "blocked", "favorites", "reports").
  openConnectionsTab: (_tab) => {},
  // The tab shown in this window ('' while My Connections is hidden or absent).
  connectionsActiveTab: () => '',
  // Redraws the history tab (after a conversation is gone).
  renderConnectionsHistory: () => {},
  // Flips a room's favourite flag and tells the server; sets it from the server's answer.
  toggleFavoriteRoom: (_code) => {},
  setRoomFavorite: (_channelId, _on) => {},
  // The favourite star of a room's header (room-float-favorite-btn-<code>) drawn on or off.
  renderFavoriteButton: (_code, _on) => {},
  // "just now", "5m ago", ... for a time.
  timeAgoShort: (_time) => '',
});
