// Seams of the user context menu, reports, blocking and ignoring, and the members list.
// Until they land no menu opens and nobody is hidden.
import { defineSeams } from '../seams.js';

defineSeams('usermenu', {
  // The context menu for a user: (event, userId, roomCode) or (roomCode, userId).
  openUserContextMenu: (..._args) => {},
  closeContextMenu: () => {},
  // The report dialog: {type: 'user' | 'room' | 'message' ..., targetUserId?, roomCode?, title?}.
  openReportDialog: (_opts) => {},
  // Whether a user's messages are hidden here (blocked or ignored).
  isHiddenUser: (_userId) => false,
  openEditUsernameDialog: (_userId, _username) => {},
  openEditCoinsDialog: (_userId, _username) => {},
});
