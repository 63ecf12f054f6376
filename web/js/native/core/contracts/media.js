// Seams of media that existing parts call: DM calls. Room voice has its own (voice.js), the
// stream windows theirs (streams.js), remote control its own (remote.js).
import { defineSeams } from '../seams.js';

defineSeams('media', {
  // The user's refusal of direct calls changed (boolean).
  setDmCallsOff: (_off) => {},
  // A DM window's call: attached at mount, detached at close, its header button drawn (hidden
  // until calls exist), toggled by that button.
  dmCallAttach: (_code) => {},
  dmCallDetach: (_code) => {},
  dmCallRefreshButton: (_code, _button) => {},
  dmCallToggle: (_code) => {},
});
