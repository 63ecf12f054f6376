// Seams of the rooms' shared music that the room windows, the composer, the voice and the
// toolbar call. Until the music feature lands "/play" plays nothing and no room has music.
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
  // The room the voice hotkeys act on: a room pop-out's own room, else the audible room.
  hotkeyRoom: () => null,
  // A Name That Tune round in the room: the bar hides the title, "Up next" and the player.
  setMusicGameMode: (_code, _on) => {},
  // Which screen waits for a room's "music-search" answer ({query, offset, and one of
  // panelSearch, ntt, nttGame, gameRelay, karaoke: true}); forgetting one screen's wait (its kind).
  setMusicSearchContext: (_code, _context) => {},
  dropMusicSearchContext: (_code, _kind) => {},
  // The room toolbar's Music button and the bar's queue button: the music window, for those
  // allowed to open it.
  toggleMusicPanel: (_code) => {},
});

// The music window itself, its link to a closing room, and the room's personal DJ player:
// nothing until the music window lands.
defineSeams('musicPopout', {
  openMusicPopout: (_code) => {},
  // In the music window: an action for the room window ({code, action, data}).
  sendPanelAction: (_code, _action, _data) => {},
  detachMusicPopout: (_code) => {},
  destroyDjPlayer: (_code) => {},
});
