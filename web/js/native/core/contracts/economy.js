// Seams of the economy (the service catalogue, coins, badges, crowns, highlights) that other
// parts call, and of its parts still to come (shop, gifts, mic gifts), kept under owners of
// their own so that each seam is provided by the part that builds it.
import { defineHooks, defineSeams } from '../seams.js';
import { escapeHtml } from '../helpers.js';

defineSeams('economy', {
  // The service catalogue fetched again (resolves when done); its badge entries (null before
  // the first fetch); a badge's markup (an emoji, or an image path or web address at a scale).
  reloadServicesCatalogue: async () => {},
  badgeCatalog: () => null,
  badgeHtml: (badge, _scale) => escapeHtml(badge),
  // An entry of a category ("user", "room", "crown" or "room_crown", "badge", "id",
  // "highlight", "icon") by its id, or null.
  catalogItem: (_category, _id) => null,
  // Whether a nickname tier unlocks a feature ("ytmusic", "karaoke", "screen", "image"); what a
  // room tier allows: games, renaming, the longest room name.
  tierHasFeature: (_tier, _feature) => false,
  roomTierHasGames: (_tier) => false,
  roomTierCanRename: (_tier) => false,
  roomNameLimitFor: (_tier) => 50,
  // The crown catalogue: a tier's sort key (the highest crown 1, the lowest the count of active
  // crowns, none or unknown one more: sort ascending), its name, its badge (tier, colour or
  // null, class name).
  crownTierRank: (_tier) => 1,
  crownTierName: (_tier) => null,
  crownBadgeHtml: (_tier, _color, _className) => '',
  // The catalogue's icon for a key ("kapitan", "camera_dark", "raise_hand", ...), else the
  // built-in drawing given.
  idBadgeHtml: (_key, fallbackHtml) => fallbackHtml,
  // Whole coins the user can spend (wallet balance and coins).
  spendableCoins: () => 0,
});

//   highlightChanged  a member's highlight plan changed (userId, tier or null): rooms patch
//                     their member entries so later messages draw with it
defineHooks('economy', ['highlightChanged']);

defineSeams('shop', {
  // The user's colour subscription ({tier, color, ...}) or null; its tier lets the toolbar share a screen.
  mySubscription: () => null,
  // The user's room subscription ({tier, color}) or null: renaming and the room's limits.
  myRoomSubscription: () => null,
  // The services view redrawn (an open shop after a catalogue change, the pop-out on a new
  // channel list), and its in-page fallback without a host window factory.
  refreshServicesView: () => {},
  openServicesInPage: (_roomCode) => {},
});

defineSeams('gifts', {
  // The gift window redrawn after a catalogue change; its in-page fallback.
  refreshGiftWindow: () => {},
  openGiftInPage: (_target) => {},
  // Gifts from the user menu: the gift window made ahead (forced), and each kind's opener
  // (userId, name, roomCode; the colour gift also the member's current tier).
  precreateGiftWindow: (_force) => {},
  openGiftColor: (_userId, _name, _roomCode, _tier) => {},
  openGiftBadge: (_userId, _name, _roomCode) => {},
  openGiftCrown: (_userId, _name, _roomCode) => {},
  openGiftHighlight: (_userId, _name, _roomCode) => {},
});

defineSeams('micgifts', {
  // A mic gift's effect over the room ({channelCode, giftId, emoji, iconUrl, name, fx...}), or
  // over the host element given (a preview).
  showMicGiftEffect: (_gift, _host) => {},
  // The mic-gift dialog for the room's microphone owner (the voice section's gift button shows
  // only while this is provided).
  openMicGiftDialog: (_userId, _roomCode) => {},
  // The mic-gift catalogue fetched again (resolves when done; a failure keeps the old one).
  fetchGifts: async () => {},
});
