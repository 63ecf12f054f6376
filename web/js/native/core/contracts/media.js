// Seams of media (voice, calls) that existing parts call.
import { defineSeams } from '../seams.js';

defineSeams('media', {
  // The rooms with voice state, and leaving one's voice.
  voiceRoomCodes: () => [],
  leaveVoice: (_code) => {},
  // Joining a room's voice on entry (opts {silent}); a room taken out of the voice opt-outs.
  joinVoice: (_code, _opts) => {},
  clearVoiceOptOut: (_code) => {},
  // The user's refusal of direct calls changed (boolean).
  setDmCallsOff: (_off) => {},
  // A room's voice state: the raised-hand queue ([{userId}]) and the users with a webcam on.
  raisedHandQueue: (_code) => [],
  webcamUserIds: (_code) => [],
  openCameraPopout: (_code, _userId, _name) => {},
  // A room's voice record ({users, micOwnerId, queue: [{userId}], camUsers}) or null; opts.create
  // makes an empty one when missing. The member who held the microphone last while it is free,
  // and when a member left the hand queue (0 never); the header's camera count chip.
  roomVoiceState: (_code, _opts) => null,
  lastMicOwner: (_code) => null,
  handQueueLeftAt: (_code, _userId) => 0,
  renderCameraCount: (_code) => {},
  // Asks a user for remote control (closes the user menu itself).
  requestRemoteControl: (_code, _userId, _name) => {},
  // A DM window's call: attached at mount, detached at close, its header button drawn (hidden
  // until calls exist), toggled by that button.
  dmCallAttach: (_code) => {},
  dmCallDetach: (_code) => {},
  dmCallRefreshButton: (_code, _button) => {},
  dmCallToggle: (_code) => {},
});
