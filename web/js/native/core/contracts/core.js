// The core's own seams and hook lists. The core runs the hooks; features add to them.
import { defineHooks, defineSeams } from '../seams.js';

defineSeams('core', {
  // The window's Socket.IO connection, or null (connection.js provides it).
  getSocket: () => null,
  // Renders a pop-out's feature view by kind (popoutViews.js dispatches to the registered views).
  renderPopoutView: (_kind, _code) => {},
});

//   windowListeners     register listeners between windows, at boot
//   bootWiring          each feature's own wiring, run once before the boot ends
//   bootFinished        the boot is over, before a stored session is entered (the sign-in card)
//   lobbyRenderers      the lobby redraws for the current user (user)
//   currentUserChanged  fields of the signed-in user's record changed (user)
//   themeApplied        a theme broadcast was applied (theme name)
//   socketCreated       a new connection object exists, before it connects (socket)
//   connected           every connect, after the window's requests ({ first })
//   connectionLost      the connection stayed down past the grace period
//   reconnecting        a reconnect attempt while lost ({ attempt })
//   connectionRestored  connected again after a loss
//   channelsChanged     a new channel list arrived from the server (list)
//   awake               the page woke (online, shown again) and asked for the channels again
//   serverSettingsApplied  the server's settings map changed: whole (key null) or one key
//                       ({ settings, key }), e.g. the services' visibility
defineHooks('core', [
  'windowListeners', 'bootWiring', 'bootFinished', 'lobbyRenderers', 'themeApplied',
  'socketCreated', 'connected', 'connectionLost', 'reconnecting', 'connectionRestored', 'channelsChanged',
  'awake', 'serverSettingsApplied', 'currentUserChanged',
]);
