// The two sides of a remote control session in this window: the controller (asks, watches the
// picture and sends input over the channel) and the controlled side (prompts, captures its
// screen, answers the offer and hands each input message to the host).
import {
  PUBLIC_STUN_SERVERS, getSocket, hostBridge, isPopout, popoutCode, popoutKind, seams, windowLabel,
} from '../core/index.js';
import {
  INPUT_CHANNEL, TEXT, TICK_MS, countdownSeconds, hasSessionId, heldAfter, mapToPicture, promptPlace, releaseEvents,
  remoteButtonName, senderOf, sameId, texts, toRemoteInputEvent,
} from './remoteStore.js';
import {
  cardHtml, postRemoteControlCard, roomList, settleRemoteControlCard, showControlledBanner, showControllerModal, showPrompt,
} from './remoteView.js';

const LOG = '[RemoteControl]';

let controller = null; // { sessionId, targetId, targetName, pc, channel, view }
let pendingRemoteRequest = null; // the target's name while a request waits
let pendingRemoteCard = null;
let controlled = null; // { sessionId, controllerId, controllerName, pc, channel, stream, banner, held }
// Between Accept and the capture's outcome: the controller, told "accepted" already, may offer
// before the screen is granted; its offer and candidates wait here for the capture.
let capturing = null; // { controllerId, early: [[handler, payload]] }
const EARLY_MAX = 200;

const notice = (message, kind) => seams.call('pushLocalNotice', message, kind);
const iceServers = () => PUBLIC_STUN_SERVERS.map((e) => ({ ...e }));
const sameSession = (a, b) => a !== null && a !== undefined && String(a) === String(b);
const quietly = (fn) => {
  try {
    fn();
  } catch {
    // already closed or gone
  }
};

function emit(event, payload) {
  quietly(() => getSocket()?.emit(event, payload));
}

// --- controller ----------------------------------------------------------------------------

export function requestRemoteControl(code, targetId, targetName) {
  seams.call('closeContextMenu');
  const socket = getSocket();
  const name = String(targetName ?? '');
  if (!socket || !socket.connected) {
    notice(TEXT.notConnected, 'error');
    return;
  }
  if (controller) {
    notice(TEXT.alreadyOpen, 'info');
    return;
  }
  if (pendingRemoteRequest !== null) {
    notice(TEXT.alreadyPending, 'info');
    return;
  }
  pendingRemoteRequest = name;
  const room = code === undefined || code === '' ? null : code;
  socket.emit('remote-control-request', { code: room, targetUserId: targetId }, (ack) => {
    if (!ack || typeof ack !== 'object' || !ack.ok) {
      const error = ack && typeof ack === 'object' && ack.error ? String(ack.error) : TEXT.sendFailed;
      notice(error, 'error');
      pendingRemoteRequest = null;
      return;
    }
    const card = postRemoteControlCard(room, cardHtml(texts.requesting(name), TEXT.waiting));
    if (card) pendingRemoteCard = card;
    else notice(texts.sent(name), 'info');
  });
}

export function onRemoteControlResponse(payload) {
  if (!payload || typeof payload !== 'object') return;
  const from = senderOf(payload);
  const accepted = payload.accepted === true && payload.timedOut !== true;
  // An acceptance without a session is nobody's: the pending request and its card stay.
  if (accepted && (!from || !hasSessionId(payload))) return;
  const name = (from && from.username) || pendingRemoteRequest || 'User';
  const card = pendingRemoteCard;
  pendingRemoteCard = null;
  pendingRemoteRequest = null;
  if (payload.timedOut === true) {
    notice(texts.noResponse(name), 'info');
    settleRemoteControlCard(card, cardHtml(texts.noResponse(name)));
    return;
  }
  if (!accepted) {
    notice(texts.declinedNotice(name), 'info');
    settleRemoteControlCard(card, cardHtml(texts.declinedCard(name)));
    return;
  }
  settleRemoteControlCard(card, cardHtml(texts.acceptedCard(name)));
  startControllerSession(payload.sessionId, from.id, from.username);
}

// Input on the video goes out over the channel while it is open.
function wireVideo(video, channel) {
  const send = (message) => {
    if (channel.readyState !== 'open') return;
    quietly(() => channel.send(JSON.stringify(message)));
  };
  const at = (e) => mapToPicture(e.clientX, e.clientY, video.getBoundingClientRect(), video.videoWidth, video.videoHeight);
  video.tabIndex = 0;
  video.addEventListener('click', () => video.focus());
  video.addEventListener('mousemove', (e) => send({ t: 'move', ...at(e) }));
  video.addEventListener('mousedown', (e) => {
    e.preventDefault();
    send({ t: 'down', ...at(e), button: remoteButtonName(e.button) });
  });
  video.addEventListener('mouseup', (e) => send({ t: 'up', ...at(e), button: remoteButtonName(e.button) }));
  video.addEventListener('wheel', (e) => {
    e.preventDefault();
    send({ t: 'wheel', deltaY: e.deltaY });
  }, { passive: false });
  for (const t of ['keydown', 'keyup']) {
    video.addEventListener(t, (e) => {
      e.preventDefault();
      send({ t, key: e.key });
    });
  }
  video.addEventListener('contextmenu', (e) => e.preventDefault());
}

export function startControllerSession(sessionId, targetId, targetName) {
  if (controller) return;
  const name = String(targetName ?? '');
  const view = showControllerModal(name, () => stopControllerSession());
  const pc = new RTCPeerConnection({ iceServers: iceServers() });
  const channel = pc.createDataChannel(INPUT_CHANNEL, { ordered: true });
  const s = { sessionId, targetId, targetName: name, pc, channel, view };
  controller = s;
  pc.addEventListener('track', (e) => {
    if (controller !== s) return;
    const stream = e.streams[0] || new MediaStream([e.track]);
    if (view.video.srcObject !== stream) view.video.srcObject = stream;
    view.video.play().catch(() => {});
    view.setStatus('');
  });
  pc.addEventListener('icecandidate', (e) => {
    if (e.candidate && controller === s) emit('remote-ice-candidate', { sessionId, candidate: e.candidate.toJSON() });
  });
  pc.addEventListener('connectionstatechange', () => {
    if (controller === s && (pc.connectionState === 'failed' || pc.connectionState === 'closed')) view.setStatus(TEXT.lost);
  });
  wireVideo(view.video, channel);
  (async () => {
    try {
      const offer = await pc.createOffer({ offerToReceiveVideo: true });
      await pc.setLocalDescription(offer);
      if (controller === s) emit('remote-offer', { sessionId, offer: pc.localDescription.toJSON() });
    } catch (err) {
      console.error(`${LOG} offer failed:`, err);
      if (controller === s) view.setStatus(TEXT.couldNotConnect);
    }
  })();
  notice(texts.started(name), 'info');
}

function closeController(s) {
  quietly(() => s.channel.close());
  quietly(() => s.pc.close());
  s.view.remove();
}

export function stopControllerSession() {
  const s = controller;
  if (!s) return;
  controller = null;
  emit('remote-control-end', { sessionId: s.sessionId });
  closeController(s);
}

export function onRemoteAnswer(payload) {
  const s = controller;
  if (!s || !payload || !payload.answer || !sameSession(payload.sessionId, s.sessionId)) return;
  s.pc.setRemoteDescription(payload.answer).catch((err) => console.error(`${LOG} setRemoteDescription failed:`, err));
}

export function onRemoteIceAtController(payload) {
  const s = controller;
  if (!s || !payload || !payload.candidate || !sameSession(payload.sessionId, s.sessionId)) return;
  s.pc.addIceCandidate(payload.candidate).catch(() => {});
}

// --- controlled ----------------------------------------------------------------------------

async function roomWindowOpen(code) {
  if (isPopout || code === null || code === undefined || code === '' || !hostBridge.hasHost()) return false;
  try {
    return (await hostBridge.allWindowLabels()).includes(windowLabel('room', String(code)));
  } catch {
    return false;
  }
}

export async function onRemoteControlRequest(payload) {
  if (!payload || typeof payload !== 'object' || payload.requestId === null || payload.requestId === undefined) return;
  const from = senderOf(payload);
  if (!from) return;
  const { requestId, code } = payload;
  const place = promptPlace({
    kind: isPopout ? popoutKind : 'main', popoutCode, code, roomWindowOpen: await roomWindowOpen(code), listShown: !!roomList(code),
  });
  if (!place) return;
  if (controlled) {
    emit('remote-control-response', { requestId, accepted: false });
    return;
  }
  let n = countdownSeconds(payload.ttlMs);
  let answered = false;
  let timer = null;
  const answer = (accepted) => {
    if (answered) return;
    answered = true;
    clearInterval(timer);
    prompt.remove();
    // One screen is shared at a time: a second prompt accepted meanwhile declines.
    const yes = accepted && !controlled;
    emit('remote-control-response', { requestId, accepted: yes });
    if (yes) startControlledSession(from.id, from.username);
  };
  const prompt = showPrompt(place, code, from.username, n, answer);
  timer = setInterval(() => {
    n -= 1;
    prompt.setCount(n);
    if (n <= 0) answer(false);
  }, TICK_MS);
}

// Releases every button the host was told to press and not yet to release.
function releaseHeld(s) {
  const events = releaseEvents(s.held);
  s.held = new Set();
  for (const event of events) send(event);
}

function send(event) {
  hostBridge.invoke('inject_input_event', { event }).catch((err) => console.error(`${LOG} inject_input_event failed:`, err));
}

export function injectRemoteInput(message) {
  const s = controlled;
  const event = toRemoteInputEvent(message, window.screen, window.devicePixelRatio);
  if (!event) return;
  if (s) s.held = heldAfter(s.held, event);
  send(event);
}

export async function startControlledSession(controllerId, controllerName) {
  const name = String(controllerName ?? '');
  const wait = { controllerId, early: [] };
  capturing = wait;
  let stream;
  try {
    stream = await navigator.mediaDevices.getDisplayMedia({ video: { cursor: 'always' }, audio: false });
  } catch {
    if (capturing === wait) capturing = null;
    notice(TEXT.captureRefused, 'error');
    return;
  }
  if (capturing === wait) capturing = null;
  if (controlled) {
    stream.getTracks().forEach((t) => t.stop());
    return;
  }
  const s = { sessionId: null, controllerId, controllerName: name, pc: null, channel: null, stream, banner: null, held: new Set() };
  controlled = s;
  for (const [handler, payload] of wait.early) handler(payload);
  let trusted = true;
  try {
    trusted = (await hostBridge.invoke('accessibility_trusted')) !== false;
  } catch {
    trusted = true;
  }
  if (controlled !== s) return;
  s.banner = showControlledBanner(name, {
    grant: !trusted,
    onGrant: () => hostBridge.invoke('open_accessibility_settings').catch(() => {}),
    onStop: () => stopControlledSession(),
  });
  if (!trusted) notice(texts.grantNotice(name), 'info');
  const track = stream.getVideoTracks()[0];
  if (track) {
    track.addEventListener('ended', () => {
      if (controlled === s) stopControlledSession();
    });
  }
}

function keepEarly(handler, payload) {
  if (capturing.early.length < EARLY_MAX) capturing.early.push([handler, payload]);
}

export async function onRemoteOffer(payload) {
  if (!controlled && capturing && sameId(senderOf(payload)?.id, capturing.controllerId)) {
    keepEarly(onRemoteOffer, payload);
    return;
  }
  const s = controlled;
  if (!s || s.pc || !payload || !payload.offer || !hasSessionId(payload)) return;
  const from = senderOf(payload);
  if (!from || !sameId(from.id, s.controllerId)) return;
  s.sessionId = payload.sessionId;
  const pc = new RTCPeerConnection({ iceServers: iceServers() });
  s.pc = pc;
  for (const track of s.stream.getTracks()) pc.addTrack(track, s.stream);
  pc.addEventListener('icecandidate', (e) => {
    if (e.candidate && controlled === s) emit('remote-ice-candidate', { sessionId: s.sessionId, candidate: e.candidate.toJSON() });
  });
  pc.addEventListener('datachannel', (e) => {
    if (controlled !== s || e.channel.label !== INPUT_CHANNEL) return;
    s.channel = e.channel;
    e.channel.addEventListener('message', (m) => {
      if (controlled !== s) return;
      let message;
      try {
        message = JSON.parse(m.data);
      } catch {
        return;
      }
      injectRemoteInput(message);
    });
    // The controller is gone: nothing it pressed stays down.
    e.channel.addEventListener('close', () => releaseHeld(s));
  });
  pc.addEventListener('connectionstatechange', () => {
    if (pc.connectionState === 'failed' || pc.connectionState === 'closed') releaseHeld(s);
  });
  try {
    await pc.setRemoteDescription(payload.offer);
    await pc.setLocalDescription(await pc.createAnswer());
    if (controlled === s) emit('remote-answer', { sessionId: s.sessionId, answer: pc.localDescription.toJSON() });
  } catch (err) {
    console.error(`${LOG} answer failed:`, err);
    if (controlled === s) stopControlledSession();
  }
}

export function onRemoteIceAtControlled(payload) {
  if (!controlled && capturing && hasSessionId(payload)) {
    keepEarly(onRemoteIceAtControlled, payload);
    return;
  }
  const s = controlled;
  if (!s || !s.pc || !payload || !payload.candidate || !sameSession(payload.sessionId, s.sessionId)) return;
  s.pc.addIceCandidate(payload.candidate).catch(() => {});
}

function closeControlled(s) {
  releaseHeld(s);
  quietly(() => s.pc && s.pc.close());
  for (const track of s.stream.getTracks()) quietly(() => track.stop());
  if (s.banner) s.banner.remove();
}

export function stopControlledSession() {
  const s = controlled;
  if (!s) return;
  controlled = null;
  if (s.sessionId !== null) emit('remote-control-end', { sessionId: s.sessionId });
  closeControlled(s);
}

export function onRemoteControlEnd(payload) {
  if (!hasSessionId(payload)) return;
  const c = controller;
  if (c && sameSession(payload.sessionId, c.sessionId)) {
    controller = null;
    notice(texts.endedBy(c.targetName), 'info');
    closeController(c);
  }
  const s = controlled;
  if (s && sameSession(payload.sessionId, s.sessionId)) {
    controlled = null;
    notice(TEXT.ended, 'info');
    closeControlled(s);
  }
}

// What this window holds, for diagnostics.
export const remoteState = () => ({
  controlling: controller ? { sessionId: controller.sessionId, targetId: controller.targetId } : null,
  pending: pendingRemoteRequest,
  controlled: controlled ? { sessionId: controlled.sessionId, controllerId: controlled.controllerId, held: [...controlled.held] } : null,
});
