// Seams of music and games that the room windows call. Until they land "/play" plays nothing
// and no room has music.
import { defineSeams } from '../seams.js';

defineSeams('music', {
  // The composer's "/play" with its query ('' for none).
  playFromCommand: (_code, _query) => {},
  // The room whose music is heard (brought to the front); a room minimised; a room closed
  // (its game panels, music pop-out, bar, players and video windows).
  setAudibleRoom: (_code) => {},
  // The code of the room whose music is heard, or null.
  audibleRoom: () => null,
  muteRoomMusic: (_code) => {},
  closeRoomMusic: (_code) => {},
  // A room's shared music bar: its buttons bound (room window, code), and stopped and reset
  // when the room leaves voice.
  wireMusicBar: (_frame, _code) => {},
  resetMusicBar: (_code) => {},
  // The room toolbar's Music, Name That Tune and Trivia buttons: each opens or closes its panel.
  toggleMusicPanel: (_code) => {},
  toggleNttPanel: (_code) => {},
  toggleTriviaPanel: (_code) => {},
  // Room lines of the games, shown instead of the message row (true when shown).
  showGameAnnouncement: (_code, _message) => false,
});
