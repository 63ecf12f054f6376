// Seams of media that existing parts call: DM calls and remote control. Room voice has its own
// (voice.js), the stream windows theirs (streams.js).
import { defineSeams } from '../seams.js';

defineSeams('media', {
  // The user's refusal of direct calls changed (boolean).
  setDmCallsOff: (_off) => {},
  // Asks a user for remote control (closes the user menu itself).
  requestRemoteControl: (_code, _userId, _name) => {},
  // A DM window's call: attached at mount, detached at close, its header button drawn (hidden
  // until calls exist), toggled by that button.
  dmCallAttach: (_code) => {},
  dmCallDetach: (_code) => {},
  dmCallRefreshButton: (_code, _button) => {},
  dmCallToggle: (_code) => {},
});
