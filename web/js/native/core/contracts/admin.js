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
  // The role assignment center for a member (the "Assign Role" of the members list).
  openRoleAssignment: (_userId, _name) => {},
});

// Room administration: moderation state, restrictions and the room access notices.
defineSeams('roomadmin', {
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
  // A room window's menu bar wired once it is built (frame, code); its owner and game tools
  // shown by the user's rights; its controls switched by the room's settings and by the user's
  // own restrictions there.
  wireRoomMenubar: (_frame, _code) => {},
  renderOwnerTools: (_code) => {},
  applyRoomSettings: (_code) => {},
  applyMyRestrictions: (_code) => {},
  // The overlay a member disabled in a room sees; the invite-friends popup at its anchor.
  setRoomDisabledOverlay: (_code, _on) => {},
  openInvitePopup: (_code, _anchor) => {},
});
