// Seams of My Connections that existing parts call.
import { defineSeams } from '../seams.js';

defineSeams('connections', {
  // Shows My Connections on one tab ("history", "blocked", "favorites", "reports").
  openConnectionsTab: (_tab) => {},
  // The tab shown in this window ('' while My Connections is hidden or absent).
  connectionsActiveTab: () => '',
});
