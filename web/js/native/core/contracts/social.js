// Seams of the social feature (notification center, own status).
import { defineSeams } from '../seams.js';

defineSeams('social', {
  // The notification center's sink behind showToast.
  pushLocalNotice: (message, kind) => {
    console.info(`[notice] ${kind}: ${message == null ? '' : String(message)}`);
  },
  // A copy of this window's notification center entries, newest first.
  notificationEntries: () => [],
  // Whether the user can see the notification center now (the signed-in lobby).
  noticeCenterShown: () => false,
  // The lobby header redrawn from this window's user (after a rename or a new avatar).
  renderHomeUser: () => {},
  // The lobby's rooms counter: the number of rooms the directory lists first.
  showLobbyRoomCount: (_n) => {},
});
