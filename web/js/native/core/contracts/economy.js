// Seams of the economy (services, coins, badges, rankings) that existing parts call.
import { defineSeams } from '../seams.js';
import { escapeHtml } from '../helpers.js';

defineSeams('economy', {
  // The service catalogue, reloaded; its badge entries (null before it is fetched); a badge's markup.
  reloadServicesCatalogue: async () => {},
  badgeCatalog: () => null,
  badgeHtml: (badge, _scale) => escapeHtml(badge),
  // The services pop-out redraws on a new channel list.
  refreshServicesView: () => {},
  // In-page fallbacks without a host window factory, and the spendable coins.
  openServicesInPage: (_roomCode) => {},
  openGiftInPage: (_target) => {},
  spendableCoins: () => 0,
  // The crown catalogue: a tier's rank (higher first; null when unknown), its name, its badge.
  crownTierRank: (_tier) => null,
  crownTierName: (_tier) => '',
  crownBadgeHtml: (_tier, _color, _className) => '',
  // The catalogue's icon for a key ("kapitan", "camera_dark", "raise_hand", ...), else the
  // built-in drawing given.
  idBadgeHtml: (_key, fallbackHtml) => fallbackHtml,
  // A mic gift's effect over the room ({channelCode, giftId, emoji, iconUrl, name, fx...}).
  showMicGiftEffect: (_gift) => {},
  // The mic-gift dialog for the room's microphone owner (the voice section's gift button shows
  // only while this is provided).
  openMicGiftDialog: (_userId, _roomCode) => {},
  // Gifts from the user menu: the gift window made ahead (forced), and each kind's opener
  // (userId, name, roomCode; the colour gift also the member's current tier).
  precreateGiftWindow: (_force) => {},
  openGiftColor: (_userId, _name, _roomCode, _tier) => {},
  openGiftBadge: (_userId, _name, _roomCode) => {},
  openGiftCrown: (_userId, _name, _roomCode) => {},
  openGiftHighlight: (_userId, _name, _roomCode) => {},
});
