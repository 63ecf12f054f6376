// Seams of the settings feature.
import { defineSeams } from '../seams.js';

defineSeams('settings', {
  // The user's notification sound for an event key at a stored volume key.
  playNotifySound: (_eventKey, _volumeKey) => {},
  // Closes the settings window (its pop-out closes itself).
  closeSettings: () => {},
});
