// Seams of the account feature (sign-in card, logout, quit) that other parts call.
import { defineHooks, defineSeams } from '../seams.js';
import { SESSION_KEYS } from '../storageKeys.js';
import { session } from '../storage.js';

defineSeams('account', {
  // Forced logout (reason: "expired" when left out, "deleted", "unreadable" for a stored user
  // record that does not parse); a pop-out hands it to the main window.
  forceLogout: (_reason) => {
    session.remove(SESSION_KEYS.token);
    session.remove(SESSION_KEYS.user);
  },
  // The frame's close buttons (quit and logout). `win` is this page's host window.
  handleCloseRequest: (win) => (win ? win.close() : undefined),
  // Shows the sign-in card (the update gate passed).
  showAuthScreen: () => {},
  // Before the process ends: leave rooms, sign out, drop the connection and the account lock.
  cleanupBeforeQuit: async () => {},
  // A room pop-out's one leave: true for the first caller only (its close or the quit broadcast).
  claimRoomLeave: () => true,
  // The wrap secret of a password (64 hex characters), or null.
  deriveWrapKey: async (_password) => null,
});

//   logoutTeardown  at sign-out, each feature drops its conversations, timers and lobby state ({ forced })
defineHooks('account', ['logoutTeardown']);
