// DM calls without the DOM or a socket: the limits, the call id, the reading of the server's
// signals and invite answers, what each signal or event does to a call in each state, the
// texts of the notes and endings, the duration text and the snapshot the call window publishes.
// A call here is the controller's record: {code, role, id, state, peerSid, peerName, pc,
// startedAt, reconnecting, sigLost, peerGone}.

export const CALL_ENGINE_VERSION = '2.3.2';

export const CALL_LIMITS = Object.freeze({
  callerRingMs: 45000,
  calleeRingMs: 50000,
  inviteAnswerMs: 8000,
  restartAfterDisconnectMs: 2500,
  dropMs: 25000,
  maxRestarts: 4,
  graceMs: 20000,
  endedViewMs: 1800,
  idleWindowMs: 25000,
  iceListKeepMs: 600000,
  tickMs: 1000,
});

export const CALL_STATES = Object.freeze(['outgoing', 'incoming', 'connecting', 'active']);
export const SIGNAL_KINDS = Object.freeze([
  'query', 'ring', 'accept', 'decline', 'busy', 'cancel', 'hangup', 'offer', 'answer', 'restart', 'ice', 'media', 'rebind',
]);
const KINDS = new Set(SIGNAL_KINDS);

export const PEER_FALLBACK_NAME = 'Your contact';
export const INVITE_TIMEOUT_ERROR = 'Call timed out — try again';

export const CALL_TEXTS = Object.freeze({
  disabled: '📹 Video calls are disabled by an administrator',
  notConnected: '📹 Not connected — try again in a moment',
  unsupported: '📹 Calls are not supported here',
  alreadyInCall: '📹 You are already in a call',
  failed: '📹 Call failed',
  noAnswer: '📹 No answer',
  cancelled: '📹 Call cancelled',
  declined: '📹 Call declined',
  answeredElsewhere: '📹 Answered on another device',
  connectionLost: '📹 Call ended — connection lost',
  couldNotConnect: '📹 Call could not connect',
  ended: '📹 Call ended',
});

export const peerDeclinedText = (peer) => `📹 ${peer} declined the call`;
export const peerBusyText = (peer) => `📹 ${peer} is on another call`;
export const missedCallText = (peer) => `📹 Missed video call from ${peer}`;
export const lockNoteText = (reason) => `🔒 ${reason}`;
export const autoDeclinedText = (name) => `📵 ${typeof name === 'string' && name ? name : 'Someone'} tried to video call you — your video calls are off`;

// Whole seconds as m:ss, or h:mm:ss from one hour on.
export function formatCallDuration(ms) {
  const total = Math.max(0, Math.round((Number(ms) || 0) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const ss = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
}
const sinceStart = (call, now) => formatCallDuration(now - call.startedAt);
export const endedText = (call, now) => (call.startedAt ? `📹 Call ended · ${sinceStart(call, now)}` : CALL_TEXTS.ended);
export const droppedText = (call, now) => (call.startedAt ? `📹 Call dropped · ${sinceStart(call, now)}` : CALL_TEXTS.couldNotConnect);

// The digits after the point of a random fraction in base 36, then the time in base 36.
export function newCallId(random = Math.random, now = Date.now()) {
  return `${random().toString(36).split('.')[1] || '0'}${now.toString(36)}`;
}

// The partner's name: the page's, else the signal's, else a stand-in.
export function peerNameOf(pageName, signalName) {
  if (typeof pageName === 'string' && pageName) return pageName;
  return typeof signalName === 'string' && signalName ? signalName : PEER_FALLBACK_NAME;
}

// An avatar from a signal: an http(s) address or a path of the server, else null.
export function signalAvatar(value) {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (!text || [...text].some((c) => c.charCodeAt(0) < 0x20 || c === '\\')) return null;
  if (/^https?:\/\/[^/]/i.test(text)) return text;
  return text.startsWith('/') && !text.startsWith('//') ? text : null;
}

const optional = (v, type) => v === undefined || v === null || typeof v === type;

// A "dm-call-signal" from the server, or null when it cannot be one: no text code, an unknown
// kind, a field of the wrong type, an offer or answer without a text `sdp`, a candidate that
// is not text.
export function readSignal(p) {
  if (!p || typeof p !== 'object' || Array.isArray(p)) return null;
  if (typeof p.channelCode !== 'string' || !p.channelCode || !KINDS.has(p.kind)) return null;
  if (!optional(p.callId, 'string') || !optional(p.toSocketId, 'string') || !optional(p.fromSocketId, 'string')) return null;
  if (!optional(p.fromUsername, 'string') || !optional(p.fromSelf, 'boolean') || !optional(p.reason, 'string')) return null;
  if (!optional(p.sdp, 'string') || !optional(p.candidate, 'string') || !optional(p.mic, 'boolean') || !optional(p.cam, 'boolean')) return null;
  if (p.fromUserId !== undefined && p.fromUserId !== null && !Number.isSafeInteger(p.fromUserId)) return null;
  if ((p.kind === 'offer' || p.kind === 'answer') && typeof p.sdp !== 'string') return null;
  if (p.kind === 'ice' && typeof p.candidate !== 'string') return null;
  return {
    channelCode: p.channelCode,
    kind: p.kind,
    callId: p.callId || null,
    fromUserId: p.fromUserId ?? null,
    fromSocketId: p.fromSocketId || null,
    fromSelf: p.fromSelf === true,
    fromUsername: p.fromUsername || '',
    fromAvatar: signalAvatar(p.fromAvatar),
    toSocketId: p.toSocketId || null,
    sdp: p.sdp ?? null,
    candidate: p.candidate ?? null,
    // A report without a field counts as that device on.
    mic: p.mic !== false,
    cam: p.cam !== false,
    reason: p.reason || null,
  };
}

// "dm-call-gone" and "dm-call-auto-declined" as the controller reads them, or null.
export function readGone(p) {
  if (!p || typeof p !== 'object' || typeof p.channelCode !== 'string' || !p.channelCode || typeof p.fromSocketId !== 'string') return null;
  return { channelCode: p.channelCode, fromSocketId: p.fromSocketId };
}
export function readAutoDeclined(p) {
  if (!p || typeof p !== 'object' || typeof p.channelCode !== 'string' || !p.channelCode) return null;
  return { channelCode: p.channelCode, text: autoDeclinedText(p.fromUsername) };
}

// The invite's answer (undefined: none came in time) as {ok, text}: the ending text when refused.
export function readInviteAnswer(answer) {
  if (answer === undefined) return { ok: false, text: `📹 ${INVITE_TIMEOUT_ERROR}` };
  if (!answer || typeof answer !== 'object' || answer.ok !== true) {
    const error = answer && typeof answer === 'object' && typeof answer.error === 'string' ? answer.error : '';
    return { ok: false, text: error ? `📹 ${error}` : CALL_TEXTS.failed };
  }
  return { ok: true, text: null };
}

// The moves between states; every other event that ends a call leaves the table.
const MOVES = { incoming: { accept: 'connecting' }, outgoing: { accepted: 'connecting' }, connecting: { connected: 'active' }, active: { connected: 'active' } };
export const nextCallState = (state, event) => (Object.hasOwn(MOVES, state) && Object.hasOwn(MOVES[state], event) ? MOVES[state][event] : null);

const live = (call) => call.state === 'connecting' || call.state === 'active';
export const isShaky = (call) => !!(call && (call.reconnecting || call.sigLost || call.peerGone));

// What a host does with a read signal. ctx: {selfId, socketId, call (or null), attached(code), now}.
// Answers {act} with act one of "ignore"; "ring" (a new incoming call), "busy" (answer the
// ringing socket), "answer-query" (send "ring" to the querying socket), "end" with `text`,
// "accepted" (caller: to "connecting"), "offer", "answer", "restart", "ice", "media" with
// `mic`, `cam`, "rebind".
export function hostSignalAction(sig, { selfId, socketId, call, attached, now }) {
  const ignore = { act: 'ignore' };
  if (sig.toSocketId && sig.toSocketId !== socketId) return ignore;
  if (sig.fromSelf) {
    if (!call || call.id !== sig.callId || call.state !== 'incoming') return ignore;
    return { act: 'end', text: sig.kind === 'accept' ? CALL_TEXTS.answeredElsewhere : CALL_TEXTS.declined };
  }
  if (sig.fromUserId === selfId) return ignore;
  if (sig.kind === 'ring') {
    if (call) return call.id === sig.callId ? ignore : { act: 'busy' };
    return attached(sig.channelCode) && sig.callId && sig.fromSocketId ? { act: 'ring' } : ignore;
  }
  if (sig.kind === 'query') {
    const ringing = call && call.code === sig.channelCode && call.role === 'caller' && call.state === 'outgoing' && sig.fromSocketId;
    return ringing ? { act: 'answer-query' } : ignore;
  }
  if (!call || call.code !== sig.channelCode || !sig.callId || call.id !== sig.callId) return ignore;
  if (sig.kind === 'rebind') return call.peerSid && live(call) && sig.fromSocketId ? { act: 'rebind' } : ignore;
  if (call.peerSid && sig.fromSocketId !== call.peerSid && sig.kind !== 'cancel') return ignore;
  const caller = call.role === 'caller';
  const ringingOut = caller && call.state === 'outgoing';
  switch (sig.kind) {
    case 'accept': return ringingOut ? { act: 'accepted' } : ignore;
    case 'decline': return ringingOut ? { act: 'end', text: peerDeclinedText(call.peerName) } : ignore;
    case 'busy': return ringingOut ? { act: 'end', text: peerBusyText(call.peerName) } : ignore;
    case 'cancel': return caller ? ignore : { act: 'end', text: missedCallText(call.peerName) };
    case 'hangup': return { act: 'end', text: endedText(call, now) };
    case 'offer': return caller ? ignore : { act: 'offer' };
    case 'answer': return caller ? { act: 'answer' } : ignore;
    case 'restart': return caller ? { act: 'restart' } : ignore;
    case 'ice': return { act: 'ice' };
    case 'media': return { act: 'media', mic: sig.mic, cam: sig.cam };
    default: return ignore;
  }
}

// A relay looks only at rings from another user, and only in the window that notifies.
export const relayOpensOnRing = (sig, { selfId, socketId, notify }) => !!notify && sig.kind === 'ring' && !sig.fromSelf
  && sig.fromUserId !== selfId && !(sig.toSocketId && sig.toSocketId !== socketId) && !!sig.callId;

// The signal to send and the text to end with when the user hangs up.
export function hangupPlan(call, now) {
  if (call.state === 'incoming') return { send: { kind: 'decline', to: 'peer' }, text: CALL_TEXTS.declined };
  if (call.state === 'outgoing') return { send: { kind: 'cancel', to: 'all' }, text: CALL_TEXTS.cancelled };
  return { send: { kind: 'hangup', to: 'peer' }, text: endedText(call, now) };
}
// A call that fails tells the partner and ends.
export const failPlan = (call, now) => ({ send: { kind: 'hangup', to: 'peer' }, text: droppedText(call, now) });
// The ring time ran out; null once the call left ringing.
export function ringTimeoutPlan(call) {
  if (call.role === 'caller' && call.state === 'outgoing') return { send: { kind: 'cancel', to: 'all', reason: 'timeout' }, text: CALL_TEXTS.noAnswer };
  if (call.role === 'callee' && call.state === 'incoming') return { send: null, text: missedCallText(call.peerName) };
  return null;
}
// The own server connection went down: {text} ends the call at once, {grace: true} waits.
export const connectionLostPlan = (call) => (call.pc && call.peerSid && live(call) ? { grace: true } : { text: CALL_TEXTS.connectionLost });
// The partner's socket went away: ignored (null) unless it is the call's partner socket.
export function peerGonePlan(call, gone) {
  if (!call || gone.channelCode !== call.code || gone.fromSocketId !== call.peerSid) return null;
  if (call.pc && live(call)) return { grace: true };
  return { text: call.state === 'incoming' ? missedCallText(call.peerName) : CALL_TEXTS.connectionLost };
}
// Why a call cannot be placed now, or null.
export function startRefusal({ canCall, connected, supported }) {
  if (canCall === false) return CALL_TEXTS.disabled;
  if (!connected) return CALL_TEXTS.notConnected;
  return supported ? null : CALL_TEXTS.unsupported;
}
// The call button pressed: {act: "note", text}, "focus", "open" (relay: the call window to
// place the call) or "start" (host). mine: a call of this conversation; other: of another one.
export function toggleAction({ relay, mine, other, lockReason, canCall }) {
  if (!mine && lockReason) return { act: 'note', text: lockNoteText(lockReason) };
  if (mine) return { act: 'focus' };
  if (other) return { act: 'note', text: CALL_TEXTS.alreadyInCall };
  if (!relay) return { act: 'start' };
  return canCall === false ? { act: 'note', text: CALL_TEXTS.disabled } : { act: 'open' };
}
// Whether the user's accept applies: only to a ringing incoming call.
export const canAccept = (call) => !!call && nextCallState(call.state, 'accept') !== null;
// The caller counts a restart while below the limit of one outage.
export const mayRestartIce = (call) => !!call && !!call.pc && !!call.peerSid && !call.sigLost
  && (call.role === 'callee' || (call.restarts || 0) < CALL_LIMITS.maxRestarts);

// What the call window publishes for a conversation, or null without a call of it.
export function callSnapshot(call) {
  if (!call) return null;
  return { callId: call.id, state: call.state, startedAt: call.startedAt || 0, shaky: isShaky(call), peerName: call.peerName };
}

// --- media -------------------------------------------------------------------------------------

// The device of a call: the call key when present (even empty), else room voice's; empty or
// "default" is the system's default (null).
export function deviceChoice(callValue, roomValue) {
  const v = callValue !== null && callValue !== undefined ? callValue : roomValue;
  return typeof v === 'string' && v && v !== 'default' ? v : null;
}
export const MIC_CONSTRAINTS = Object.freeze({ echoCancellation: true, noiseSuppression: true, autoGainControl: true });
export const camConstraints = (res) => (String(res) === '720'
  ? { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 } }
  : { width: { ideal: 640 }, height: { ideal: 480 }, frameRate: { ideal: 30 } });
export const camBitrateCap = (res) => (String(res) === '720' ? 1500000 : 800000);
export const isPermissionError = (err) => !!err && (err.name === 'NotAllowedError' || err.name === 'SecurityError');
const CAMERA_MESSAGES = {
  NotAllowedError: 'Camera permission was denied', SecurityError: 'Camera permission was denied',
  NotFoundError: 'No camera found', OverconstrainedError: 'No camera found',
  NotReadableError: 'Camera is in use by another app', AbortError: 'Camera is in use by another app',
};
export const cameraMessage = (err) => CAMERA_MESSAGES[err && err.name] || 'Could not start camera';
export const micFailureText = (err) => `🎙️ ${isPermissionError(err) ? 'Microphone permission was denied' : 'Microphone unavailable'} — you are muted`;

// The timings of a call's devices, meters and tones.
export const MEDIA_LIMITS = Object.freeze({
  camStallMs: 2500,
  camLostRetryMs: 300,
  camBusyRetryMs: 500,
  camRetryStepMs: 1200,
  camMaxRetries: 3,
  micReopenMs: 300,
  camCheckMs: 600,
  meterMs: 150,
  statsEveryTicks: 13,
  hearMinMs: 33,
  noAudioMs: 4000,
  ringEveryMs: 2000,
  ringbackEveryMs: 3000,
});

export const MEDIA_TEXTS = Object.freeze({
  micSimulated: '🎙️ Microphone busy — using a simulated mic (testing mode)',
  micSwitchFailed: '🎙️ Could not switch microphone',
  camSwitchFailed: '📷 Could not switch camera',
  speakerFailed: '🔈 Could not switch to that speaker',
  camLost: 'Camera was stopped by the system',
  micKeptSimulated: '🎙️ The real microphone is busy — keeping the simulated one',
  camConfirmTitle: 'Camera unavailable',
  camConfirmOk: 'Send test pattern',
});

// Busy errors: the device exists but cannot be had now (or not as asked).
const BUSY_ERRORS = new Set(['NotFoundError', 'OverconstrainedError', 'NotReadableError', 'AbortError']);
export const isBusyError = (err) => !!err && BUSY_ERRORS.has(err.name);

export const micFailureNote = (err, joining) => `🎙️ ${isPermissionError(err) ? 'Microphone permission was denied' : 'Microphone unavailable'}${joining ? ' — you are muted' : ''}`;
export const camFailureNote = (message, joining) => `📷 ${message}${joining ? ' — joining with camera off' : ''}`;
export const camSimulatedNote = (message) => `📷 ${message} — using a simulated camera (testing mode)`;
export const camKeptSimulatedNote = (message) => `📷 ${message} — keeping the simulated camera`;
export const camConfirmText = (message) => `${message}. Send a simulated camera instead? (for testing — to always do this, pick "Testing on one PC" in the call’s ⚙ settings)`;
export const camStoppedNote = (issue) => `📷 Your camera stopped${issue ? ` (${issue})` : ''} — turn it back on to retry`;
export const clickToHearText = (peer) => `🔈 Click the call window to hear ${peer}`;

// The simulated-devices mode: only an administrator's "fallback" or "always" counts.
export const testModeOf = (value, admin) => (admin && (value === 'fallback' || value === 'always') ? value : '');

// What the buttons show. An opening in progress shows what is wanted.
export const micButtonOn = (call) => !!call && ((!!call.audioTrack && !!call.micOn) || (!!call._micBusy && !!call.micWant));
export const camButtonOn = (call) => !!call && (call._camBusy ? !!call.camWant : !!call.camOn);

// The next automatic camera re-opening after a failed one: {retries, delayMs}, or null when
// the retries are used up.
export function camRetryPlan(retries) {
  if (retries >= MEDIA_LIMITS.camMaxRetries) return null;
  const next = retries + 1;
  return { retries: next, delayMs: MEDIA_LIMITS.camRetryStepMs * next };
}

// A level 0..1 from an analyser's time-domain bytes.
export function byteLevel(bytes) {
  let peak = 0;
  for (const b of bytes) peak = Math.max(peak, Math.abs(b - 128));
  return Math.min(1, peak / 128);
}
// The receiver's audio level (0..1, linear) as a loudness estimate 0..1.
export function sourceLevel(audioLevel) {
  if (!(audioLevel > 0)) return 0;
  return Math.min(1, Math.max(0, (20 * Math.log10(audioLevel) + 45) / 35));
}
// The partner's level: the larger of the receiver's estimate and the analyser's (boosted).
export const partnerLevel = (audioLevel, analyser) => Math.max(sourceLevel(audioLevel), Math.min(1, (analyser || 0) * 1.6));
// The smoothed hearing level: a new reading counts above 0.06, else the old one fades.
export function nextHear(prev, level, { reading, remoteMic }) {
  if (!remoteMic) return 0;
  const heard = reading && level > 0.06 ? level : 0;
  const v = Math.max(heard, (prev || 0) * 0.82);
  return v < 0.01 ? 0 : v;
}

// The connection's figures from one statistics poll: round-trip time of the nominated,
// succeeded pair (s, or null) and packets lost and received over the inbound streams.
export function readStats(reports) {
  let rtt = null;
  let lost = 0;
  let recv = 0;
  for (const r of reports) {
    if (!r) continue;
    if (r.type === 'candidate-pair' && r.nominated && r.state === 'succeeded' && typeof r.currentRoundTripTime === 'number') rtt = r.currentRoundTripTime;
    if (r.type === 'inbound-rtp' && !r.isRemote) {
      lost += Math.max(0, r.packetsLost || 0);
      recv += r.packetsReceived || 0;
    }
  }
  return { rtt, lost, recv };
}
// The loss (%) over the interval since the previous poll; the first poll counts 0.
export function intervalLoss(prev, now) {
  if (!prev) return 0;
  const lost = Math.max(0, now.lost - prev.lost);
  const recv = Math.max(0, now.recv - prev.recv);
  return lost + recv > 0 ? (lost / (lost + recv)) * 100 : 0;
}
// 0 none, 1 poor, 2 fair, 3 good.
export function qualityRating({ rtt, loss }) {
  if (typeof rtt !== 'number') return 0;
  if (rtt < 0.3 && loss < 3) return 3;
  if (rtt < 0.6 && loss < 10) return 2;
  return 1;
}
const QUALITY_NAMES = ['', 'Poor connection', 'Fair connection', 'Good connection'];
export function qualityTitle(quality, stats) {
  if (!quality) return '';
  const parts = [QUALITY_NAMES[quality]];
  if (stats && typeof stats.rtt === 'number') parts.push(`${Math.round(stats.rtt * 1000)} ms`);
  parts.push(`${((stats && stats.loss) || 0).toFixed(1)}% loss`);
  return parts.join(' · ');
}
// What the indicator shows for a call: outside "active" nothing; a shaky call poor.
export function callQuality(call, rating) {
  if (!call || call.state !== 'active') return 0;
  return isShaky(call) ? 1 : rating;
}

// The line under "Blur background". state: {blur, camOn, fxMode, pipeline: "loading",
// "ready", "failed" or null}.
export function effectLine({ blur, camOn, fxMode, pipeline }) {
  if (!blur) return 'Keeps you sharp, softens your room';
  if (camOn && fxMode === 'native') return 'On — your camera does it';
  if (camOn && fxMode === 'ai' && pipeline === 'failed') return 'AI unavailable — blurring everything';
  if (camOn && fxMode === 'ai' && pipeline !== 'ready') return 'Waking up the AI…';
  if (camOn && fxMode === 'ai') return 'On — on-device AI';
  return 'On — starts with your camera';
}

// A settings list of devices of one kind ("audioinput", "audiooutput", "videoinput"): "System
// default" first, then the real devices, unnamed ones numbered; the stored id selected, else
// the default.
const DEVICE_NAMES = { audioinput: 'Microphone', audiooutput: 'Speaker', videoinput: 'Camera' };
export function deviceOptions(devices, kind, stored) {
  const shown = (Array.isArray(devices) ? devices : []).filter((d) => d && d.kind === kind && typeof d.deviceId === 'string'
    && d.deviceId && d.deviceId !== 'default' && d.deviceId !== 'communications');
  const list = [{ value: '', label: 'System default' }, ...shown.map((d, i) => ({
    value: d.deviceId, label: typeof d.label === 'string' && d.label ? d.label : `${DEVICE_NAMES[kind] || 'Device'} ${i + 1}`,
  }))];
  const pick = list.some((o) => o.value === stored) ? stored : '';
  return list.map((o) => ({ ...o, selected: o.value === pick }));
}
