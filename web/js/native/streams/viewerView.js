// The stream viewer window (pop-out kinds "cam" and "screen"): one member's webcam or shared
// screen received over a peer connection of its own from the window holding that member's
// voice engine, the handshake relayed by the server by socket id. The same window shows the
// user's own stream and then doubles as its control (stop, change the screen, who watches).
import {
  LOCAL_KEYS, PUBLIC_STUN_SERVERS, appWindow, getSocket, hostBridge, openViewersPopout, query, safeHexColor, storage,
  storedUserText, windowLabel,
} from '../core/index.js';
import {
  CLOSE_AFTER_ENDED_MS, CLOSE_AFTER_UNAVAILABLE_MS, VIEWERS_REQUEST_DELAYS_MS, isOwnStream, kindIcon, kindName, streamTitle,
  viewerCount, volumeIcon, volumeOf, withVolume,
} from './viewerStore.js';

const $ = (id) => document.getElementById(id);
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};

// The window's one viewer; null until the view renders.
let viewer = null;

const targetId = (q) => {
  const n = Number(q.targetUserId);
  return q.targetUserId !== '' && Number.isFinite(n) ? n : null;
};
const ownStream = () => isOwnStream(storedUserText(), viewer.target);

function emitToServer(event, payload) {
  const socket = getSocket();
  if (socket) socket.emit(event, payload);
}

function setStatus(text) {
  const box = $('stream-popout-status');
  const label = $('stream-popout-status-text');
  if (label && text !== null) label.textContent = text;
  if (box) box.style.display = text === null ? 'none' : 'flex';
}

function closeConnection() {
  const pc = viewer.pc;
  viewer.pc = null;
  if (!pc) return;
  try {
    pc.close();
  } catch {
    // already closed
  }
}

// --- the title, the window buttons ---------------------------------------------------------

function renderTitle() {
  const title = streamTitle(query, viewer.kind, safeHexColor);
  const el = $('stream-popout-title');
  if (el) {
    el.textContent = '';
    if (title.color) {
      const name = document.createElement('span');
      name.textContent = title.name;
      name.style.color = safeHexColor(title.color);
      el.append(name, document.createTextNode(title.suffix));
    } else {
      el.textContent = title.text;
    }
  }
  if (appWindow) quiet(appWindow.setTitle(title.text));
}

function setPinned(on) {
  viewer.pinned = on;
  const btn = $('stream-popout-pin');
  btn.classList.toggle('is-pinned', on);
  btn.setAttribute('aria-pressed', on ? 'true' : 'false');
  const label = on ? 'Unpin' : 'Pin on top';
  btn.title = label;
  btn.setAttribute('aria-label', label);
  if (hostBridge.hasHost()) {
    hostBridge.invoke('set_window_pinned', { pinned: on }).catch((err) => console.error('set_window_pinned failed', err));
  }
  quiet(appWindow.setAlwaysOnTop(on));
}

// The window manager may drop a pinned window's on-top state when it loses focus.
async function restackPinned(focused) {
  if (focused || !viewer.pinned) return;
  try {
    await appWindow.setAlwaysOnTop(false);
    await appWindow.setAlwaysOnTop(true);
  } catch {
    // ignored
  }
}

function wirePin() {
  if (!appWindow) return;
  const btn = $('stream-popout-pin');
  if (!btn) return;
  btn.style.display = '';
  btn.addEventListener('click', () => setPinned(!viewer.pinned));
  quiet(appWindow.onFocusChanged((focused) => restackPinned(focused)));
}

// --- volume ---------------------------------------------------------------------------------

function applyVolume(volume, muted) {
  const video = $('stream-popout-video');
  video.volume = volume / 100;
  video.muted = muted;
  const slider = $('stream-popout-vol-slider');
  if (slider) slider.value = String(volume);
  const value = $('stream-popout-vol-value');
  if (value) value.textContent = `${volume}%`;
  const icon = $('stream-popout-vol-icon');
  if (icon) icon.textContent = volumeIcon(volume, muted);
}

function wireVolume() {
  const volume = volumeOf(storage.local.get(LOCAL_KEYS.streamVolumes), viewer.target);
  applyVolume(volume, volume === 0);
  const panel = $('stream-popout-vol-panel');
  const toggle = $('stream-popout-vol-toggle');
  const slider = $('stream-popout-vol-slider');
  if (toggle && panel) toggle.addEventListener('click', () => panel.classList.toggle('open'));
  document.addEventListener('click', (e) => {
    if (!panel || !panel.classList.contains('open')) return;
    if (panel.contains(e.target) || (toggle && toggle.contains(e.target))) return;
    panel.classList.remove('open');
  });
  if (!slider) return;
  slider.addEventListener('input', () => {
    const v = Math.round(Number(slider.value));
    applyVolume(v, v === 0);
    storage.local.set(LOCAL_KEYS.streamVolumes, withVolume(storage.local.get(LOCAL_KEYS.streamVolumes), viewer.target, v));
  });
}

// --- own-stream mode --------------------------------------------------------------------------

function wireViewerCount() {
  const btn = $('stream-popout-viewers');
  const label = $('stream-popout-viewers-label');
  if (!btn || !label) return;
  btn.style.display = '';
  label.textContent = '👁 0';
  btn.addEventListener('click', () => quiet(openViewersPopout(viewer.code)));
  if (!hostBridge.hasHost()) return;
  const from = ['main', windowLabel('room', viewer.code)];
  quiet(hostBridge.onWindowEvent('room-viewers-data', { from }, (snapshot) => {
    const n = viewerCount(snapshot, viewer.code);
    if (n !== null) label.textContent = `👁 ${n}`;
  }));
  for (const ms of VIEWERS_REQUEST_DELAYS_MS) {
    setTimeout(() => quiet(hostBridge.emit('room-viewers-request', { code: viewer.code })), ms);
  }
}

function wireOwnScreen() {
  const show = (id, on) => {
    const el = $(id);
    if (el) el.style.display = on ? '' : 'none';
  };
  show('stream-popout-live', true);
  show('stream-popout-stop', true);
  $('stream-popout-stop')?.addEventListener('click', () => closeStreamPopout());
  if (hostBridge.hasHost()) {
    show('stream-popout-change', true);
    $('stream-popout-change')?.addEventListener('click', () => {
      quiet(hostBridge.emit('stream-popout-change-source', { code: viewer.code, targetUserId: viewer.target }));
    });
  }
  show('stream-popout-close', false);
  show('stream-popout-vol-wrapper', false);
  // The user's own shared sound is not played back to them.
  applyVolume(0, true);
}

// --- receiving the stream ---------------------------------------------------------------------

const forThisRoom = (p) => !!viewer && !!p && typeof p === 'object' && String(p.code) === viewer.code;

function showTrack(e) {
  const video = $('stream-popout-video');
  let stream = e.streams && e.streams[0];
  if (!stream) {
    if (video.srcObject instanceof MediaStream && viewer.madeStream === video.srcObject) {
      video.srcObject.addTrack(e.track);
      stream = video.srcObject;
    } else {
      stream = new MediaStream([e.track]);
      viewer.madeStream = stream;
    }
  }
  if (video.srcObject !== stream) video.srcObject = stream;
  quiet(video.play());
  setStatus(null);
}

async function onOffer(p) {
  if (!forThisRoom(p) || viewer.closing || !p.offer) return;
  closeConnection();
  const from = p.fromSocketId;
  viewer.sharer = from;
  const pc = new RTCPeerConnection({ iceServers: PUBLIC_STUN_SERVERS.map((e) => ({ ...e })) });
  viewer.pc = pc;
  const current = () => viewer.pc === pc;
  pc.ontrack = (e) => {
    if (current()) showTrack(e);
  };
  pc.onicecandidate = (e) => {
    if (e.candidate && current()) emitToServer('stream-window-ice', { code: viewer.code, toSocketId: from, candidate: e.candidate });
  };
  pc.onconnectionstatechange = () => {
    if (current() && (pc.connectionState === 'failed' || pc.connectionState === 'closed')) setStatus('Connection lost');
  };
  try {
    await pc.setRemoteDescription(p.offer);
    await pc.setLocalDescription(await pc.createAnswer());
    if (current()) emitToServer('stream-window-answer', { code: viewer.code, toSocketId: from, answer: pc.localDescription });
  } catch (err) {
    if (!current()) return;
    console.error('[StreamPopout] Failed to answer offer:', err);
    setStatus('Could not connect');
  }
}

function onIce(p) {
  if (!forThisRoom(p) || p.fromSocketId !== viewer.sharer || !viewer.pc) return;
  viewer.pc.addIceCandidate(p.candidate).catch(() => {});
}

function endStream(text, closeAfterMs) {
  viewer.ended = true;
  setStatus(text);
  setTimeout(() => closeStreamPopout(), closeAfterMs);
}

function onClosed(p) {
  if (!forThisRoom(p) || p.fromSocketId !== viewer.sharer) return;
  const video = $('stream-popout-video');
  if (video) video.srcObject = null;
  endStream(`${kindName(viewer.kind)} ended`, CLOSE_AFTER_ENDED_MS);
}

function onUnavailable(p) {
  if (forThisRoom(p)) endStream('No longer available', CLOSE_AFTER_UNAVAILABLE_MS);
}

// Each handler sees its event only once the view has rendered.
export const STREAM_WINDOW_HANDLERS = Object.freeze({
  'stream-window-offer': onOffer,
  'stream-window-ice': onIce,
  'stream-window-closed': onClosed,
  'stream-window-unavailable': onUnavailable,
});

// --- rendering and closing ----------------------------------------------------------------------

const watchEvent = (kind, target, code) => (kind === 'screen'
  ? ['stream-watch', { code, sharerId: target }]
  : ['webcam-view-start', { code, cameraUserId: target }]);
const unwatchEvent = (kind, target, code) => (kind === 'screen'
  ? ['stream-unwatch', { code, sharerId: target }]
  : ['webcam-view-stop', { code, cameraUserId: target }]);

export function renderStreamPopout(code, kind) {
  const view = $('stream-popout-view');
  const video = $('stream-popout-video');
  if (!view || !video || viewer) return;
  viewer = {
    code: String(code), kind: kind === 'screen' ? 'screen' : 'cam', target: targetId(query),
    pc: null, sharer: null, ended: false, closing: false, pinned: false, madeStream: null,
  };
  renderTitle();
  const icon = $('stream-popout-kind-icon');
  if (icon) icon.textContent = kindIcon(viewer.kind);
  view.style.display = 'flex';
  $('stream-popout-min')?.addEventListener('click', () => appWindow && quiet(appWindow.minimize()));
  wirePin();
  const own = ownStream();
  if (own) wireViewerCount();
  wireVolume();
  $('stream-popout-close')?.addEventListener('click', () => closeStreamPopout());
  if (appWindow) quiet(appWindow.onCloseRequested(() => closeStreamPopout()));
  if (own && viewer.kind === 'screen') wireOwnScreen();
  setStatus('Connecting…');
  // A member who cannot be named has no stream to ask for.
  if (viewer.target === null) return;
  emitToServer('stream-window-request', { code: viewer.code, targetUserId: viewer.target, kind: viewer.kind });
  if (!own) emitToServer(...watchEvent(viewer.kind, viewer.target, viewer.code));
}

export async function closeStreamPopout() {
  if (!appWindow || !viewer || viewer.closing) return;
  viewer.closing = true;
  const socket = getSocket();
  if (!ownStream() && socket && socket.connected && viewer.target !== null) {
    socket.emit(...unwatchEvent(viewer.kind, viewer.target, viewer.code));
  }
  if (!viewer.ended) {
    try {
      await hostBridge.emit('stream-popout-closed', { code: viewer.code, kind: viewer.kind, targetUserId: viewer.target });
    } catch {
      // the bus is gone; the window closes anyway
    }
  }
  closeConnection();
  try {
    await appWindow.destroy();
  } catch {
    // ignored
  }
}
