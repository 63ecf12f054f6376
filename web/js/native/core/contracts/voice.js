// Seams of room voice (the voice feature provides them): the rooms, the member list, the user
// menu and the lobby reach a room's voice only through these.
import { defineSeams } from '../seams.js';

defineSeams('voice', {
  // The rooms whose voice this window is in (or waits to rejoin), and leaving one's voice
  // (opts {silent, keepHand}).
  voiceRoomCodes: () => [],
  leaveVoice: (_code, _opts) => {},
  // Joining a room's voice on entry (a second argument is accepted and ignored); a room taken
  // out of the voice opt-outs.
  joinVoice: (_code, _opts) => {},
  // Leaving a room's voice (when in it) and joining again, the raised hand kept.
  rejoinVoice: (_code) => {},
  clearVoiceOptOut: (_code) => {},
  // A room's voice state: the raised-hand queue ([{userId}]) and the users with a webcam on.
  raisedHandQueue: (_code) => [],
  webcamUserIds: (_code) => [],
  // A room's voice record ({users, micOwnerId, queue: [{userId}], camUsers}) or null; opts.create
  // makes an empty one when missing. The member who held the microphone last while it is free,
  // and when a member left the hand queue (0 never).
  roomVoiceState: (_code, _opts) => null,
  lastMicOwner: (_code) => null,
  handQueueLeftAt: (_code, _userId) => 0,
  // The room's voice engine while this window is in its voice, else null.
  voiceFor: (_code) => null,
});
