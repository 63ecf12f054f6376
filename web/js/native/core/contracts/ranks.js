// Seams of the patron ranks that the member lists, voice sections and profile cards draw.
import { defineHooks, defineSeams } from '../seams.js';

defineSeams('ranks', {
  // The rankings fetched again and applied (resolves when done, whatever the answer).
  reloadRankings: async () => {},
  // The small star badge of a user record (member lists, voice sections); '' draws nothing.
  patronMiniBadgeHtml: (_user) => '',
  // A user's leaderboard position (1 is first; 0 when not ranked).
  patronPosition: (_userId) => 0,
  // A profile's band ({tier, tierIndex, level, progress, band}) or null, and its patron card's markup.
  patronBand: (_profile) => null,
  patronCardHtml: (_profile) => '',
});

//   rankingsChanged  the rankings record was applied (member lists and voice sections redraw)
defineHooks('ranks', ['rankingsChanged']);
