// Seams of media (voice, calls) that existing parts call.
import { defineSeams } from '../seams.js';

defineSeams('media', {
  // The rooms with voice state, and leaving one's voice.
  voiceRoomCodes: () => [],
  leaveVoice: (_code) => {},
  // The user's refusal of direct calls changed (boolean).
  setDmCallsOff: (_off) => {},
});
