// Seams of the rooms directory: the room list redrawn after channel, status and session
// changes, and the room and DM list asked for again shortly.
import { defineSeams } from '../seams.js';

defineSeams('directory', {
  renderRoomList: () => {},
  refreshChannelsSoon: () => {},
  // Whether a channel record is a private room, and whether the user may manage it.
  isPrivateRoom: (_channel) => false,
  mayManageRoom: (_channel) => false,
});
