// Seams of the room games (Name That Tune, Trivia Bot) that the toolbar, the message routing,
// the music bar and the room windows call; the games feature provides them.
import { defineSeams } from '../seams.js';

defineSeams('games', {
  // The room toolbar's Name That Tune and Trivia buttons: each opens or closes its panel; a
  // closing room closes both.
  toggleNttPanel: (_code) => {},
  toggleTriviaPanel: (_code) => {},
  closeNttPanel: (_code) => {},
  closeTriviaPanel: (_code) => {},
  // Room lines of the games, shown instead of the message row (true when shown).
  showGameAnnouncement: (_code, _message) => false,
  // Whether this member may host (control) the room's games.
  canHostGames: (_code) => false,
  // A "music-search-results" answer for a game's search (code, context, payload).
  gameSearchResults: (_code, _context, _payload) => {},
});
