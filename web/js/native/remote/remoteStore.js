// The rules of remote control without the DOM: the consent countdown, which window prompts, the
// pointer's place on the picture, the input channel's messages and the host's input events, the
// buttons a controlled page holds, and the texts.

export const INPUT_CHANNEL = 'remote-input';
export const DEFAULT_TTL_MS = 30000;
export const TICK_MS = 1000;
export const CARD_SETTLE_MS = 4000;
export const CARD_LIST_MAX = 120;

export const TEXT = Object.freeze({
  notConnected: 'Not connected',
  alreadyOpen: 'A remote control session is already open',
  alreadyPending: 'A remote control request is already pending',
  sendFailed: 'Could not send remote control request',
  waiting: 'Waiting for them to respond.',
  connecting: 'Connecting…',
  lost: 'Connection lost',
  couldNotConnect: 'Could not connect',
  stop: 'Stop',
  decline: 'Decline',
  accept: 'Accept',
  promptSub: 'They’ll be able to move your mouse and type on your keyboard until you stop it.',
  captureRefused: 'Screen capture was not granted — remote control canceled',
  grant: 'Enable Mouse/Keyboard Control…',
  ended: 'Remote control session ended',
});

export const texts = {
  requesting: (name) => `Requesting remote control from ${name}…`,
  sent: (name) => `Remote control request sent to ${name}…`,
  noResponse: (name) => `${name} did not respond`,
  declinedNotice: (name) => `${name} declined the remote control request`,
  declinedCard: (name) => `${name} declined`,
  acceptedCard: (name) => `${name} accepted — connecting…`,
  modalTitle: (name) => `Controlling ${name}’s screen`,
  started: (name) => `Remote control started with ${name}`,
  promptTitle: (name) => `${name} wants to control your screen`,
  countdown: (n) => `Auto-declining in ${n}s`,
  banner: (name) => `Being controlled by ${name}`,
  grantNotice: (name) => `${name} can see your screen, but mouse/keyboard control needs Accessibility access — click "${TEXT.grant}" in the banner, then have them try again.`,
  endedBy: (name) => `${name} ended the remote control session`,
};

// The prompt's seconds: the server's time to answer, 30 s when it gives none.
export function countdownSeconds(ttlMs) {
  const ms = Number(ttlMs);
  return Math.round((Number.isFinite(ms) && ms !== 0 ? ms : DEFAULT_TTL_MS) / 1000);
}

// Which window of the controlled member prompts for a request: the room window of its room when
// one is open, else the main window. Returns "card" (the room's list is in this window),
// "modal", or null (another window prompts).
export function promptPlace({ kind, popoutCode, code, roomWindowOpen, listShown }) {
  const room = code === null || code === undefined || code === '' ? null : String(code);
  if (kind === 'room') return room !== null && String(popoutCode) === room ? 'card' : null;
  if (kind !== 'main') return null;
  if (room !== null && roomWindowOpen) return null;
  return listShown ? 'card' : 'modal';
}

export function remoteButtonName(button) {
  if (button === 2) return 'right';
  if (button === 1) return 'middle';
  return 'left';
}

const clamp01 = (v) => (v < 0 ? 0 : v > 1 ? 1 : v);

// The pointer's place on the picture as drawn (contained, centred), each axis 0..1: the bars
// map to the nearest edge. box: {left, top, width, height}; the picture's size falls back to
// the box's while the video's is unknown.
export function mapToPicture(clientX, clientY, box, pictureWidth, pictureHeight) {
  const pw = pictureWidth > 0 ? pictureWidth : box.width;
  const ph = pictureHeight > 0 ? pictureHeight : box.height;
  let scale = Math.min(box.width / pw, box.height / ph);
  if (!Number.isFinite(scale) || scale === 0) scale = 1;
  const w = pw * scale;
  const h = ph * scale;
  const left = box.left + (box.width - w) / 2;
  const top = box.top + (box.height - h) / 2;
  const x = (clientX - left) / w;
  const y = (clientY - top) / h;
  return { x: Number.isNaN(x) ? 0 : clamp01(x), y: Number.isNaN(y) ? 0 : clamp01(y) };
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

// One channel message as the host's input event, or null when it has no kind. screen: the
// page's screen {width, height} in page pixels; ratio: device pixels per page pixel. The host
// places positions in device pixels of the screen.
export function toRemoteInputEvent(message, screen, ratio = 1) {
  if (!message || typeof message !== 'object' || Array.isArray(message)) return null;
  if (typeof message.t !== 'string' || !message.t) return null;
  const event = { kind: message.t };
  const scale = isNumber(ratio) && ratio > 0 ? ratio : 1;
  if (isNumber(message.x) && isNumber(message.y)) {
    event.x = Math.round(clamp01(message.x) * screen.width * scale);
    event.y = Math.round(clamp01(message.y) * screen.height * scale);
  }
  if (typeof message.button === 'string' && message.button) event.button = message.button;
  if (typeof message.key === 'string' && message.key) event.key = message.key;
  if (isNumber(message.deltaY)) event.deltaY = message.deltaY;
  return event;
}

// The buttons a controlled page pressed and has not released, after one event went to the host.
export function heldAfter(held, event) {
  const next = new Set(held);
  const button = typeof event.button === 'string' && (event.button === 'right' || event.button === 'middle') ? event.button : 'left';
  if (event.kind === 'down') next.add(button);
  else if (event.kind === 'up') next.delete(button);
  return next;
}

// The events that release what is still held.
export const releaseEvents = (held) => [...held].map((button) => ({ kind: 'up', button }));

// A payload's sender {id, username}, or null.
export function senderOf(payload) {
  const from = payload && typeof payload === 'object' ? payload.from : null;
  if (!from || typeof from !== 'object' || from.id === null || from.id === undefined) return null;
  return { id: from.id, username: typeof from.username === 'string' ? from.username : String(from.username ?? '') };
}

export const sameId = (a, b) => a !== null && a !== undefined && b !== null && b !== undefined && Number(a) === Number(b);

export const hasSessionId = (payload) => !!payload && typeof payload === 'object'
  && payload.sessionId !== null && payload.sessionId !== undefined && payload.sessionId !== '';
