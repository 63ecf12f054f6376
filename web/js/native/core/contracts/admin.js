// Seams of administration that existing parts call.
import { defineSeams } from '../seams.js';

defineSeams('admin', {
  // Opens the server's reports page.
  openReportsPage: () => {},
  // Administration sections of the settings window: visibility, the relay section, sounds.
  applyAdminSectionVisibility: () => {},
  initTurnSettings: () => {},
  openSoundManager: () => {},
  // Room access refused, e.g. reason "invisible".
  showRoomAccessNotice: (_reason) => {},
});
