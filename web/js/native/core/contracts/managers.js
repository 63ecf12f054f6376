// Seams of the administration tools' windows that other parts call. The audit log and
// subscriptions viewers need none (each is its own pop-out).
import { defineSeams } from '../seams.js';

// The panel's manager windows (opened by the sections' buttons) and their redraws.
defineSeams('managers', {
  openSoundManager: () => {},
  openEmojiManager: () => {},
  openFontManager: () => {},
  openGiftManager: () => {},
  openBotEditor: () => {},
  openEliteBots: () => {},
  openDiscordImport: () => {},
  // The emoji management window's list and count line drawn again (when it is on screen).
  renderEmojiManagerList: () => {},
  // The font manager redrawn after the chat font catalogue changed (when it is on screen).
  renderFontManager: () => {},
  // The gift manager's list drawn again after the mic-gift catalogue changed (when it is on screen).
  renderGiftManager: () => {},
});
