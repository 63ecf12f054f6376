// Seams of the administration tools' windows that other parts call. The audit log viewer needs
// none (it is its own pop-out); the manager windows below do nothing until they land.
import { defineSeams } from '../seams.js';

defineSeams('managerWindows', {
  // The sound manager (the user's own Sound Manager button; upload and delete for staff).
  openSoundManager: () => {},
  // The emoji management window's list and count line drawn again (when it is on screen).
  renderEmojiManagerList: () => {},
  // The font manager redrawn after the chat font catalogue changed (when it is on screen).
  renderFontManager: () => {},
  // The gift manager's list drawn again after the mic-gift catalogue changed (when it is on screen).
  renderGiftManager: () => {},
});
