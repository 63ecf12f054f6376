// Seams of administration that existing parts call.
import { defineSeams } from '../seams.js';

defineSeams('admin', {
  // Opens the server's reports page.
  openReportsPage: () => {},
  // Administration sections of the settings window: visibility, the relay section.
  applyAdminSectionVisibility: () => {},
  initTurnSettings: () => {},
  // The rooms offered by the webhook and elite bot managers' selects, filled again.
  refreshAdminRoomSelects: () => {},
});

// Roles: the role assignment center for a member (the "Assign Role" of the members list).
defineSeams('adminRoles', {
  openRoleAssignment: (_userId, _name) => {},
});


// Room administration: moderation state, restrictions and the room access notices.
defineSeams('roomAdmin', {
  // Room access refused: the reason (e.g. "invisible") and the room's code.
  showRoomAccessNotice: (_reason, _code) => {},
  // A room's moderation state: {creatorId, enforcerIds, seniorEnforcerIds, disabledIds,
  // restrictions: {userId: {voice, text, camera}}}, or null.
  roomModerationState: (_code) => null,
  // Flips a member's restriction in a room for those with the right (nothing for oneself).
  toggleMemberRestriction: (_code, _userId) => {},
  // The room-limit dialog ({channelCode, channelName, subTier, roomLimit, currentRooms}); the
  // notice of a ban or kick from a room (kind "ban" | "kick", reason, code).
  showRoomLimitDialog: (_payload) => {},
  showRoomRemovedNotice: (_kind, _reason, _code) => {},
});
