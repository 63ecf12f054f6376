// Seams of remote control: watching and steering another member's screen.
import { defineSeams } from '../seams.js';

defineSeams('remote', {
  // Asks a user for remote control (closes the user menu itself).
  requestRemoteControl: (_code, _userId, _name) => {},
});
