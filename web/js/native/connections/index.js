// The connections feature: My Connections (the DM history, blocked and ignored members,
// favourite rooms, reports about me) in every page and as its own pop-out, and the rooms'
// favourite flag. Installs its seams, hooks and server events when the main script loads.
import { events, isPopout, popoutKind, registerPopoutView, seams } from '../core/index.js';
import { entriesOf, timeAgoShort } from './connectionsStore.js';
import {
  channelsChanged, closeConnections, connectionsActiveTab, conversationDeleted, loadBlockedAndIgnored, loadMyReports, openConnections,
  renderConnectionsFavorites, renderConnectionsHistory, renderConnectionsPopout, renderBlockedOrIgnored, renderFavoriteButton, renderMyReports, resetConnections,
  selectConnectionsTab, setRoomFavorite, toggleFavoriteRoom, wireConnections,
} from './connectionsView.js';

const channelIdOf = (p) => (p && typeof p === 'object' ? p.channelId : undefined);
events.registerSocketHandler('room-favorited', (p) => setRoomFavorite(channelIdOf(p), true), 'connections');
events.registerSocketHandler('room-unfavorited', (p) => setRoomFavorite(channelIdOf(p), false), 'connections');
events.registerSocketHandler('channel-deleted', conversationDeleted, 'connections');
events.registerSocketHandler('blocked-users-list', (p) => renderBlockedOrIgnored('blocked', entriesOf(p, 'blocked')), 'connections');
events.registerSocketHandler('ignored-users-list', (p) => renderBlockedOrIgnored('ignored', entriesOf(p, 'ignored')), 'connections');

seams.provide('openConnectionsTab', (tab) => openConnections(tab));
seams.provide('connectionsActiveTab', connectionsActiveTab);
seams.provide('renderConnectionsHistory', renderConnectionsHistory);
seams.provide('toggleFavoriteRoom', toggleFavoriteRoom);
seams.provide('setRoomFavorite', setRoomFavorite);
seams.provide('renderFavoriteButton', renderFavoriteButton);
seams.provide('timeAgoShort', (time) => timeAgoShort(time));

seams.addHook('bootWiring', wireConnections);
seams.addHook('channelsChanged', channelsChanged);
// A tab drawn before the connection was up asked nothing: it asks once connected.
seams.addHook('connected', () => {
  const tab = connectionsActiveTab();
  if (tab === 'reports') loadMyReports();
  else if (tab === 'blocked' && !(isPopout && popoutKind === 'connections')) loadBlockedAndIgnored();
});
seams.addHook('logoutTeardown', () => {
  if (!isPopout) resetConnections();
});
registerPopoutView('connections', renderConnectionsPopout);

export {
  closeConnections, loadBlockedAndIgnored, openConnections, renderConnectionsFavorites, renderConnectionsHistory,
  renderMyReports, selectConnectionsTab, setRoomFavorite, timeAgoShort, toggleFavoriteRoom,
};
