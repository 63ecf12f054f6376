// Seams of the room windows that existing parts call. Until the rooms feature lands every
// call finds no room.
import { defineHooks, defineSeams } from '../seams.js';

defineSeams('rooms', {
  // Highest z-index of the open room windows; the dialog stacks above it.
  topRoomZ: () => 0,
  // Opening one room (channel record).
  openRoom: (_channel) => {},
  // Codes of this page's visible room windows, and closing one.
  visibleRoomCodes: () => [],
  closeRoomWindow: (_code) => {},
  // A room whose window is another one of this instance (its own pop-out): that window is asked
  // to close it, and the room is left from here at once.
  closeRoomElsewhere: (_code) => {},
  // A room window's header (name, category, icon, owner, owner's colour, star, size mode)
  // redrawn from its channel record.
  renderRoomTitle: (_channel, _code) => {},
  // A room's online-user record for a user id ({id, display_name, username, subColor, role,
  // crownSubTier, subTier}), or null; and a whisper to a user of a room.
  roomMember: (_code, _userId) => null,
  startWhisper: (_code, _userId, _name) => {},
  // The ids of a room's senior enforcers as this window last heard them.
  roomSeniorEnforcers: (_code) => [],
  // The room state this window holds for a code ({pendingCatchUp, pendingHistory, ...}), or null.
  roomState: (_code) => null,
  // The open room window's element (messages inside carry data-msg-id), or null.
  roomWindow: (_code) => null,
  // A routed message, a catch-up page, a whole history, and what a history answer says of the room.
  receiveRoomMessage: (_code, _message) => {},
  appendRoomMessages: (_code, _messages) => {},
  renderRoomHistory: (_code, _messages) => {},
  applyRoomHistoryMeta: (_code, _meta) => {},
  // A message's reaction row, its pinned/protected state, the typing line.
  renderRoomReactions: (_code, _messageId, _reactions) => {},
  // A reactions row's markup (DM windows pass no room code) and the quick-reaction bar at an
  // anchor element; both shared with the DM windows.
  reactionsRowHtml: (_messageId, _reactions, _code) => '',
  showQuickReact: (_anchor, _code, _messageId) => {},
  setRoomMessageFlag: (_code, _messageId, _flag, _on) => {},
  showTyping: (_code, _username) => {},
  // A link preview card's markup ('' draws nothing), announcement cards.
  linkPreviewHtml: (_preview) => '',
  addAdminAnnouncement: (_code, _announcement) => {},
  // Room windows for the parts around them: raising, the composer's reply and whisper modes,
  // the topic dialog, a room pop-out closing itself (true when this page is that pop-out), the
  // composer's send, its emoji picker (the greeter editor passes its own picker and editable)
  // and emptying an editable that has no editor.
  raiseRoomWindow: (_code) => {},
  // A floating frame of the main window collapsed to its bar, or expanded again.
  toggleRoomCollapsed: (_code) => {},
  startReply: (_code, _messageId, _username, _preview) => {},
  cancelReply: (_code) => {},
  cancelWhisper: (_code) => {},
  openSetTopic: (_code) => {},
  closeRoomPopout: (_code) => false,
  sendRoomMessage: (_code) => {},
  toggleRoomEmojiPicker: (_code, _picker, _target) => {},
  clearEditor: (_editable) => {},
  // The composer's sender line redrawn with my display name and subscription colour.
  renderSenderName: (_code) => {},
  // The member list of a room's sidebar: a render 33 ms after the last request, the render
  // itself, a member's name colour and record, the hand-count chip, a new raised-hand queue,
  // a member's camera turned on or off, and the camera marks redrawn.
  scheduleMemberListRender: (_code) => {},
  renderMemberList: (_code) => {},
  memberNameColor: (_code, _userId) => 'var(--text-muted)',
  findRoomMember: (_code, _userId) => null,
  renderHandCount: (_code) => {},
  renderRaisedHandQueue: (_code, _queue) => {},
  setMemberCamera: (_code, _userId, _on) => {},
  renderCameraMarks: (_code) => {},
  // A room's registries as this window holds them, and their writes: settings (an object or
  // null), restrictions (the room's entries), enforcer and senior enforcer ids, disabled ids.
  roomSettings: (_code) => null,
  roomCodesWithSettings: () => [],
  setRoomSettings: (_code, _settings) => {},
  roomRestrictions: (_code) => [],
  roomEnforcers: (_code) => [],
  roomDisabledUsers: (_code) => [],
  setRoomDisabledUsers: (_code, _ids) => {},
  // A room's window state ({showTimestamps, scrollFrozen, menuBarDocClick, ...}) while it has a frame, else null.
  roomUiState: (_code) => null,
});

//   roomBuilt      a room's frame was made and wired (code, frame): later parts wire their own
//   roomShown      a room's frame was shown or raised (code)
//   roomClosed     a room's frame was closed (code)
//   roomDestroyed  a room's frame and state are gone (code): drop every per-room entry
//   roomMembersChanged  a room's online members arrived (code, members)
//   greeterMessage  a live greeter line of an open room (code, message)
defineHooks('rooms', ['roomBuilt', 'roomShown', 'roomClosed', 'roomDestroyed', 'roomMembersChanged', 'greeterMessage']);
