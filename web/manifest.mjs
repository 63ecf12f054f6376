// The web client's features in load order: main.js imports core, then each feature's index.js
// in this order, then boots.
export const FEATURES = ['account', 'update', 'social', 'friends', 'settings', 'messaging', 'emoji', 'attachments', 'members', 'usermenu', 'directory', 'profiles', 'ranks', 'rooms', 'dm', 'connections', 'roompanels', 'e2e', 'voice', 'streams', 'calls', 'economy', 'music', 'games', 'remote', 'admin', 'roomadmin', 'managers'];

// Each page's fragments in page order: dist/<page>.html is web/pages/<page>/_frame.html with
// the fragments <owner>.html filling its @head, @views and @scripts markers. The order is the
// order of the views in the body, so it is also their stacking order where z-indexes tie.
export const PAGES = {
  index: ['update', 'account', 'settings', 'core', 'social', 'friends', 'attachments', 'members', 'directory', 'profiles', 'rooms', 'dm', 'connections', 'voice', 'streams', 'calls', 'economy', 'admin', 'music', 'games', 'managers'],
  toast: ['friends'],
};

// Each sheet's fragments in cascade order: dist/css/<sheet>.css joins web/css/<sheet>/<owner>.css.
// appearance (tokens, global rules, theme controls, scales, performance mode) comes first so
// that every feature's rules may override it.
export const SHEETS = {
  style: ['appearance', 'settings'],
  native: ['appearance', 'core', 'update', 'account', 'settings', 'social', 'friends', 'messaging', 'emoji', 'attachments', 'members', 'usermenu', 'directory', 'profiles', 'ranks', 'rooms', 'dm', 'room-panels', 'e2e', 'calls', 'wallet', 'remote', 'shop', 'gifts', 'admin', 'music', 'games', 'roomadmin', 'managers'],
  voice: ['media', 'voice', 'streamPopout', 'toolbar'],
  music: ['music'],
};
