// Which controls of a room window are on, from the room's settings, the user's own restrictions
// there and the user's feature rights. No DOM.
import { switchOn } from './settingsStore.js';

export const TEXT_PLACEHOLDERS = Object.freeze({
  restricted: 'You have been restricted from texting in this room',
  off: 'Chat has been disabled in this room',
  on: 'Message…',
});

// rights: {admin, level, tierHas(feature), roomTierGames, screen (may share a screen, the
// toolbar's own rule)}
export function featureAllowed(rights, feature) {
  return !!rights.admin || rights.level >= 30 || !!(rights.tierHas && rights.tierHas(feature));
}
export function gamesAllowed(rights) {
  return !!rights.admin || rights.level >= 30 || !!rights.roomTierGames;
}

// mine: the user's own restrictions {voice, text, camera}. Answers the on/off state of each
// control by its id part, whether the screen button shows at all, the input's placeholder and
// whether the microphone must be given up.
export function controlStates(settings, mine = {}, rights = {}) {
  const on = (key) => switchOn(settings, key);
  const mic = on('mic_enabled') && !mine.voice;
  const text = on('text_enabled') && !mine.text;
  return {
    enabled: {
      'sb-raise': mic && on('queue_enabled'),
      'sb-lock': mic,
      'sb-selfmute': mic,
      input: text,
      'send-btn': text,
      'emoji-btn': text,
      'attach-btn': on('media_enabled') && on('text_enabled'),
      'tb-cam': on('cameras_enabled') && !mine.camera,
      'tb-screen': on('streams_enabled') && !!rights.screen,
      'tb-karaoke': on('youtube_enabled') && featureAllowed(rights, 'karaoke'),
      'tb-ytmusic': on('ytmusic_enabled') && featureAllowed(rights, 'ytmusic'),
      'tb-ntt': on('ntt_enabled') && gamesAllowed(rights),
      'tb-trivia': on('trivia_enabled') && gamesAllowed(rights),
    },
    screenShown: !!rights.screen,
    placeholder: mine.text ? TEXT_PLACEHOLDERS.restricted : !on('text_enabled') ? TEXT_PLACEHOLDERS.off : TEXT_PLACEHOLDERS.on,
    releaseMic: !mic,
  };
}
