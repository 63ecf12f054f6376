// A room's feature switches and category: the switch table the Settings tab draws, what counts
// as on, and the payload a save sends. No DOM.

// key, icon, label, description
export const ROOM_SWITCHES = Object.freeze([
  ['voice_enabled', '🎙️', 'Voice / Audio', 'Allow users to join voice in this room'],
  ['mic_enabled', '🎤', 'Mic', 'Allow users to raise hand / claim the mic to speak'],
  ['cameras_enabled', '📷', 'Cameras', 'Allow users to turn on webcam'],
  ['streams_enabled', '🖥️', 'Screen Share', 'Allow screen sharing'],
  ['games_enabled', '🎮', 'Games', 'Allow game activities in this room'],
  ['queue_enabled', '✋', 'Hand Raise Queue', 'Allow users to raise their hand to join voice'],
  ['text_enabled', '💬', 'Text Chat', 'Allow users to send text messages'],
  ['music_enabled', '🎵', 'Music', 'Allow music sharing in this room'],
  ['media_enabled', '📎', 'Media / Files', 'Allow file and media uploads'],
  ['youtube_enabled', '▶️', 'YouTube (Karaoke)', 'Allow YouTube karaoke search and playback'],
  ['ytmusic_enabled', '🎧', 'Music', 'Allow Music autoplay feature'],
  ['ntt_enabled', '🎶', 'NTT (Name That Tune)', 'Allow Name That Tune game in this room'],
  ['trivia_enabled', '🧠', 'Trivia', 'Allow Trivia Bot game in this room'],
].map((row) => Object.freeze(row)));
export const SWITCH_KEYS = Object.freeze(ROOM_SWITCHES.map(([key]) => key));

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// On unless exactly 0 (a missing switch is on; "0" from a form counts as 0 too).
export function switchOn(settings, key) {
  const v = isObject(settings) ? settings[key] : undefined;
  return !(v === 0 || v === '0' || v === false);
}

export const categoryOf = (settings) => (isObject(settings) && settings.room_category === 'adult' ? 'adult' : 'general');

// "room-save-settings": every switch as 1 or 0 and the category.
export function savePayload(code, switches, category) {
  const out = { channelCode: code };
  for (const key of SWITCH_KEYS) out[key] = switches[key] ? 1 : 0;
  out.room_category = category === 'adult' ? 'adult' : 'general';
  return out;
}
