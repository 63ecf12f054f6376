// Seams of the user context menu, reports, blocking and ignoring.
// Until they land no menu opens and nobody is hidden.
import { defineSeams } from '../seams.js';

defineSeams('usermenu', {
  // The context menu for a user: (event, userId, roomCode) or (roomCode, userId).
  openUserContextMenu: (..._args) => {},
  closeContextMenu: () => {},
  // The report dialog: (type "user" | "room" | "issue", {targetUserId, targetUsername, channelCode}).
  openReportDialog: (_type, _opts) => {},
  // Whether a user's messages are hidden here (blocked or ignored).
  isHiddenUser: (_userId) => false,
  // Asks the server for the blocked and ignored lists again (My Connections' tab).
  reloadBlockedAndIgnored: () => {},
  // Hides or shows the drawn messages of blocked and ignored users again.
  applyBlockedHiding: () => {},
});
