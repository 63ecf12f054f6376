// Seams of administration that existing parts call.
import { defineSeams } from '../seams.js';

defineSeams('admin', {
  // Opens the server's reports page.
  openReportsPage: () => {},
  // Administration sections of the settings window: visibility, the relay section.
  applyAdminSectionVisibility: () => {},
  initTurnSettings: () => {},
  // Room access refused: the reason (e.g. "invisible") and the room's code.
  showRoomAccessNotice: (_reason, _code) => {},
  // The role assignment center for a member.
  openRoleAssignment: (_userId, _name) => {},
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
