// The call surfaces' texts and rules without the DOM: the call view's status and timer lines,
// the buttons' titles, the DM windows' call button and dock, the lobby's call preference, the
// routing of notes and the call window's page query.
import { PEER_FALLBACK_NAME, formatCallDuration, isShaky } from './callStore.js';

export const DOCK_TICK_MS = 1000;
export const CLOSE_DESTROY_MS = 150;
export const CONTROLS_IDLE_MS = 3200;
export const FLASH_ON_TOP_MS = 4000;
export const PIP_CORNERS = Object.freeze(['tl', 'tr', 'bl', 'br']);
export const PIP_DRAG_PX = 4;

// A note without its leading symbol: the first run of non-space characters and the spaces after it.
export const withoutSymbol = (text) => String(text ?? '').replace(/^\S+\s*/, '');

// The status line under the partner's name.
export function statusLine(call) {
  if (!call) return '';
  if (isShaky(call)) return 'Reconnecting…';
  switch (call.state) {
    case 'incoming': return 'is calling you…';
    case 'outgoing': return 'Calling…';
    case 'connecting': return 'Connecting…';
    case 'active': return [call.remoteCam === false ? 'Camera is off' : '', call.remoteMic === false ? 'Muted' : ''].filter(Boolean).join(' · ');
    default: return '';
  }
}

// The head's timer line.
export function timerLine(call, now) {
  if (!call) return '';
  if (call.state === 'incoming') return 'Incoming video call';
  if (call.state === 'outgoing') return 'Ringing…';
  if (call.state === 'connecting') return 'Connecting…';
  if (isShaky(call)) return 'Reconnecting…';
  return call.startedAt ? formatCallDuration(now - call.startedAt) : '';
}

// The microphone and camera buttons: {title, pressed, off, busy}.
export function micButton(on, busy) {
  return { title: on ? 'Mute microphone (M)' : 'Unmute microphone (M)', pressed: on ? 'false' : 'true', off: !on, busy: !!busy };
}
export function camButton(on, busy) {
  return { title: on ? 'Turn off camera (V)' : 'Turn on camera (V)', pressed: on ? 'false' : 'true', off: !on, busy: !!busy };
}

// The own preview's problem line.
export function previewIssue(call) {
  if (!call || call.state === 'incoming' || call.camOn) return '';
  if (call.camWant) return call._camBusy && !call.camIssue && !call.camRetries ? '' : 'Reconnecting camera…';
  return call.camIssue || '';
}

export function simLabel(simCam, simMic) {
  if (simCam && simMic) return 'SIM cam + mic';
  if (simCam) return 'SIM cam';
  return simMic ? 'SIM mic' : '';
}

// The upper-case first letter of a name, "?" without one.
export const initialOf = (name) => {
  const first = [...String(name ?? '').trim()][0];
  return first ? first.toUpperCase() : '?';
};

// Whether a key in the call window acts: {act} "mic", "cam", "fullscreen", "close-settings", or null.
export function keyAction({ key, ctrl, meta, alt, inField, state, settingsOpen }) {
  if (!state || state === 'incoming' || state === 'idle' || state === 'ended' || ctrl || meta || alt || inField) return null;
  const k = String(key || '');
  if (k === 'm' || k === 'M') return 'mic';
  if (k === 'v' || k === 'V') return 'cam';
  if ((k === 'f' || k === 'F') && state === 'active') return 'fullscreen';
  if (k === 'Escape' && settingsOpen) return 'close-settings';
  return null;
}

// --- the DM window's call button and dock ---------------------------------------------------

// The button's look for a conversation: {display, active, ringing, locked, title}.
// snap: the call of the conversation (snapshot or record), or null.
export function buttonLook({ allowed, snap, lockReason }) {
  const reason = snap ? '' : lockReason || '';
  let title = 'Start video call';
  if (reason) title = `${reason} — add them as a friend first`;
  else if (snap) title = snap.state === 'incoming' ? 'Incoming video call' : 'Return to call';
  return {
    display: !allowed && !snap ? 'none' : 'inline-flex',
    active: !!snap,
    ringing: !!snap && snap.state === 'incoming',
    locked: !!reason,
    title,
  };
}

// The dock's title and sub line for a snapshot.
export function dockTexts(snap, now) {
  const peer = (snap && snap.peerName) || PEER_FALLBACK_NAME;
  switch (snap && snap.state) {
    case 'incoming': return { title: 'Incoming video call', sub: peer };
    case 'outgoing': return { title: `Calling ${peer}…`, sub: 'Ringing' };
    case 'connecting': return { title: `Video call with ${peer}`, sub: 'Connecting…' };
    case 'active': return {
      title: `Video call with ${peer}`,
      sub: snap.shaky ? 'Reconnecting…' : (snap.startedAt ? formatCallDuration(now - snap.startedAt) : ''),
    };
    default: return { title: '', sub: '' };
  }
}

// A dock click: the command for the button's data-act ("show" off the buttons).
export function dockCommand(act) {
  switch (act) {
    case 'accept': return { cmd: 'accept', focus: true };
    case 'decline': return { cmd: 'decline', focus: false };
    case 'end': return { cmd: 'hangup', focus: false };
    default: return { cmd: null, focus: true };
  }
}

// Why the user may not call this partner: the DM window's friends-only target and the friend state.
export function lockReasonOf({ target, selfId, friendState, name }) {
  const id = target === null || target === undefined ? '' : String(target);
  if (!id || id === String(selfId) || friendState === 'accepted') return '';
  return `${name || 'This user'} only accepts video calls from friends`;
}

// Calls at all: administrators always; others unless either global switch is the text "false".
export const callsAllowed = (settings, isAdmin) => !!isAdmin
  || !(settings && (settings.camera_global_enabled === 'false' || settings.voice_global_enabled === 'false'));

// --- the call preference --------------------------------------------------------------------

export function prefLook(off) {
  return off
    ? { on: '0', checked: 'false', title: 'Incoming video calls are auto-declined — click to accept calls', sub: 'Auto-declining' }
    : { on: '1', checked: 'true', title: 'You can receive video calls — click to auto-decline them', sub: 'Ringing allowed' };
}

// --- the call window's page -----------------------------------------------------------------

// "&name=…&avatar=…&color=…" (each present, even empty) and "&start=1" for a user's call.
export function callWindowQuery({ name, avatar, color, start }) {
  const enc = (v) => encodeURIComponent(String(v ?? ''));
  return `&name=${enc(name)}&avatar=${enc(avatar)}&color=${enc(color)}${start ? '&start=1' : ''}`;
}
export const callWindowTitle = (name) => (name ? `Video call — ${name}` : 'Video call');

// The partner of the opener: the page's record, else what the ring said.
export function callWindowPartner({ partner, displayName, opts, color }) {
  const o = opts || {};
  const text = (v) => (typeof v === 'string' ? v : '');
  const name = (partner && displayName) || text(o.name) || '';
  const avatar = (partner && text(partner.avatar)) || text(o.avatar) || '';
  return { name, avatar, color: partner && color ? color : '' };
}
