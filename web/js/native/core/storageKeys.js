// Every web storage key the main client reads or writes, in one place. The names are what
// existing installations already hold: renaming one loses the user's stored value.
// The appearance keys are also written by the standalone theme scripts (web/appearance/
// tokens.mjs names them there; a test keeps the two lists equal).

// sessionStorage: one window's session.
export const SESSION_KEYS = Object.freeze({
  token: 'morva_token',
  user: 'morva_user',
  tabId: 'morva_tab_id',
  // The origin the stored token was issued by; a token is only ever sent there.
  sessionOrigin: 'bramlyne_session_origin',
});

// localStorage: the user's choices, shared by every window.
export const LOCAL_KEYS = Object.freeze({
  serverUrl: 'bramlyne_server_url',
  loginHistory: 'bramlyne_login_history',
  minimizeToTray: 'morva_minimize_to_tray',
  perfMode: 'morva_perf_mode',
  osPerfTier: 'morva_os_perf_tier',
  serverTheme: 'morva_native_theme',
  notifyEnabled: 'morva_notif_enabled',
  dmSoundEnabled: 'morva_dm_sound_enabled',
  // DM conversations marked unread from a message: {code: message id}
  dmUnread: 'morva_dm_unread',
  notifyVolume: 'morva_notif_volume',
  mentionVolume: 'morva_notif_mention_volume',
  // messaging: the composers' default text style (old per-room copies start with it plus "_")
  // and the colour picker's custom colours
  textStyleDefault: 'morva_rt_default',
  customTextColors: 'morva_fmt_custom_colors',
  // emoji: the recently used emojis of every window and account (a JSON array, newest first)
  recentEmojis: 'morva_global_recent_emojis',
  // room windows: message times shown ("0" hides them)
  showTimestamps: 'morva_show_timestamps',
  // the lobby's friends tab ("friends" or "requests")
  friendsTab: 'morva_friends_active_tab',
  // profiles: the own avatar shape, and the local nicknames of other users (JSON by user id)
  avatarShape: 'morva_avatar_shape',
  nicknames: 'morva_nicknames',
  // My Connections' last tab
  connectionsTab: 'morva_connections_tab',
  // room windows: the size mode ("default" or "compact") last chosen in any room
  roomSize: 'morva_room_size',
  // room voice: devices (ids, empty for the system default) and stream qualities
  inputDevice: 'morva_input_device',
  outputDevice: 'morva_output_device',
  camDevice: 'morva_cam_device',
  camResolution: 'morva_cam_res',
  // DM calls: devices (ids, empty for the system default); absent, room voice's choice holds
  dmInputDevice: 'morva_dm_input_device',
  dmOutputDevice: 'morva_dm_output_device',
  dmCamDevice: 'morva_dm_cam_device',
  screenResolution: 'morva_screen_res',
  screenFrameRate: 'morva_screen_fps',
  // stream viewer windows: each member's volume (JSON by user id, 0..100)
  streamVolumes: 'morva_stream_volumes',
  // appearance
  theme: 'morva_theme',
  nordAccent: 'nord_accent',
  cloudyAccent: 'cloudy_accent',
  fontSize: 'morva-fontsize',
  emojiSize: 'morva-emojisize',
  density: 'morva-density',
  imageMode: 'morva-image-mode',
  // room music: the listening volume, decimal "0" to "100"
  musicVolume: 'morva_music_volume',
  // the outside media services' origins, when they are not the public ones (JSON; see config.js)
  mediaOrigins: 'bramlyne_media_origins',
});

// The tone chosen for one notification event ("msg", "mention", ...).
export const soundKey = (event) => `morva_notif_${event}_sound`;
// A room's join and leave messages ("0" hides them).
export const joinLeaveKey = (code) => `morva_joinleave_${code}`;
// The size mode chosen in one room.
export const roomSizeKey = (code) => `morva_room_size_${code}`;
// Room voice per room: the own microphone muted ("1"/"0"), the room volume 0..100.
export const voiceMutedKey = (code) => `morva_voice_muted_${code}`;
export const roomVolumeKey = (code) => `morva_room_volume_${code}`;
