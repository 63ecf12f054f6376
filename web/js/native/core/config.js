// Built-in values of the client.

export const BUILT_IN_VERSION = '4.3.4';
// The chat server used when neither the user nor the host names one.
export const BUILT_IN_SERVER_URL = 'https://chat.bramlyne.app';

export const DRAG_HOLD_MS = 100;
export const DRAG_PENDING_SLOP_PX = 6;
export const DRAG_TOLERANCE_PX = 6;
export const RESIZE_STRIP_PX = 6;
export const RESIZE_CORNER_PX = 10;
export const SHAKE_STEP_MS = 34;
export const FLASH_ON_TOP_MS = 4000;
export const FIT_FONT_WAIT_MS = 1500;
// At most this long for the two frames that settle the layout of a fitted window.
export const FIT_FRAME_WAIT_MS = 100;
export const BLANK_POPOUT_DEADLINE_MS = 20000;
export const UPDATE_CHECK_INTERVAL_MS = 900000;
// Room windows stack from here up; dialogs go above them.
export const ROOM_Z_BASE = 10000009;
// The ICE servers of a peer connection until the chat server has given its own list.
export const PUBLIC_STUN_SERVERS = Object.freeze([
  Object.freeze({ urls: 'stun:stun.l.google.com:19302' }),
  Object.freeze({ urls: 'stun:stun1.l.google.com:19302' }),
]);
