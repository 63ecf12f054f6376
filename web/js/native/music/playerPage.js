// The chat server's player page ("/dj-player.html") in a frame, steered with window messages:
// the music bar's audio-only variant, the personal DJ's invisible one and karaoke's visible
// one. Each falls back to the direct embed when the page does not answer.
import { serverUrl } from '../core/index.js';
import { callHook as call, embedPageUrl, makeFrame, openEmbed } from './embedPlayer.js';

const PAGE_PATH = '/dj-player.html';
const HELLO_EVERY_MS = 500;
// The attempt that gives up instead of sending: 16 hellos, about 8 s after the load event.
const GIVE_UP_ATTEMPT = 17;
// A frame that never loads never starts the count: it gives up this long after its creation.
const LOAD_DEADLINE_MS = 8000;
const KNOWN_STATES = new Set([0, 1, 2, 5]);

// The page origin of a server address, or null (unparsable, or the opaque "null").
export function pageOrigin(address) {
  try {
    const origin = new URL(String(address)).origin;
    return origin && origin !== 'null' ? origin : null;
  } catch {
    return null;
  }
}

export function pageUrl(origin, query) {
  const q = new URLSearchParams(query).toString();
  return `${origin}${PAGE_PATH}${q ? `?${q}` : ''}`;
}

// The handshake and message filter shared by the three variants. `on` receives the page's
// valid messages ({event, ...}); `giveUp(reason)` runs once when the page never answers.
function startBridge(frame, origin, { onMessage, giveUp }) {
  let ready = false;
  let down = false;
  let attempts = 0;
  let interval = null;
  const post = (msg) => {
    if (down) return;
    try {
      frame.contentWindow.postMessage({ type: 'dj', ...msg }, origin);
    } catch {
      // a frame gone or navigated: ignored
    }
  };
  const deadline = setTimeout(() => fail('did not answer'), LOAD_DEADLINE_MS);
  const tick = () => {
    if (ready || down) {
      clearInterval(interval);
      return;
    }
    attempts += 1;
    if (attempts >= GIVE_UP_ATTEMPT) fail('did not answer');
    else post({ cmd: 'hello' });
  };
  const onLoad = () => {
    clearTimeout(deadline);
    if (ready || down) return;
    if (attempts === 0) attempts = 1;
    post({ cmd: 'hello' });
    if (!interval) interval = setInterval(tick, HELLO_EVERY_MS);
  };
  const listener = (e) => {
    if (down || e.source !== frame.contentWindow || e.origin !== origin) return;
    const d = e.data;
    if (!d || typeof d !== 'object' || d.type !== 'dj-player' || typeof d.event !== 'string') return;
    if (d.event === 'ready') {
      if (ready) return;
      ready = true;
      clearInterval(interval);
    } else if (!ready) {
      return;
    }
    onMessage(d);
  };
  function tearDown() {
    if (down) return;
    down = true;
    clearTimeout(deadline);
    clearInterval(interval);
    window.removeEventListener('message', listener);
    frame.removeEventListener('load', onLoad);
  }
  function fail(reason) {
    if (down || ready) return;
    tearDown();
    giveUp(reason);
  }
  frame.addEventListener('load', onLoad);
  window.addEventListener('message', listener);
  return {
    post,
    tearDown,
    isReady: () => ready && !down,
    isDown: () => down,
    // A too-old page: the caller's fallback, once.
    reject: (reason) => {
      ready = false;
      fail(reason);
    },
  };
}

const removeFrame = (frame) => {
  try {
    frame.remove();
  } catch {
    // already gone
  }
};

// The music bar's variant: audio only, started muted. Calls before "ready" are dropped;
// `isCurrent()` says whether the bar still waits for this track. hooks: onReady(proxy),
// onState(state), onTime(current, duration), onError(code), onGiveUp(reason) (the bar's
// direct embed follows when still current; the warning is written here).
export function openBarPlayerPage(wrapper, frameId, videoId, { serverUrl: address = serverUrl, isCurrent = () => true } = {}, hooks = {}) {
  const origin = pageOrigin(address);
  let current = 0;
  let duration = 0;
  let destroyed = false;
  let bridge = null;
  let frame = null;
  const proxy = {
    via: 'page',
    frame: () => frame,
    playVideo: () => send({ cmd: 'play' }),
    pauseVideo: () => send({ cmd: 'pause' }),
    stopVideo: () => send({ cmd: 'stop' }),
    seekTo(seconds) {
      const s = Math.max(0, Number(seconds) || 0);
      if (send({ cmd: 'seek', seconds: s })) current = s;
    },
    setVolume: (v) => send({ cmd: 'volume', volume: clampVolume(v) }),
    mute: () => send({ cmd: 'mute' }),
    unMute: () => send({ cmd: 'unmute' }),
    loadVideoById(id) {
      if (send({ cmd: 'load', videoId: String(id) })) {
        current = 0;
        duration = 0;
      }
    },
    getCurrentTime: () => current,
    getDuration: () => duration,
    destroy() {
      destroyed = true;
      if (bridge) bridge.tearDown();
      if (frame) removeFrame(frame);
    },
  };
  function send(msg) {
    if (destroyed || !bridge || !bridge.isReady()) return false;
    bridge.post(msg);
    return true;
  }
  const giveUp = (reason) => {
    console.warn(`[Music] ${origin || address}${PAGE_PATH} ${reason} — using the direct embed`);
    if (frame) removeFrame(frame);
    if (!destroyed && isCurrent(proxy)) call(hooks.onGiveUp, reason);
  };
  if (!origin) {
    Promise.resolve().then(() => giveUp('has no origin'));
    return proxy;
  }
  frame = makeFrame(frameId, pageUrl(origin, { mute: '1', v: videoId }), { height: '200', allow: 'autoplay; encrypted-media', quiet: true });
  bridge = startBridge(frame, origin, {
    giveUp,
    onMessage(d) {
      if (d.event === 'ready') {
        if (!(Number(d.ver) >= 2)) {
          bridge.reject('is too old (no volume/time support)');
          return;
        }
        if (destroyed || !isCurrent(proxy)) {
          proxy.destroy();
          return;
        }
        call(hooks.onReady, proxy);
      } else if (d.event === 'state') {
        const s = Number(d.state);
        if (KNOWN_STATES.has(s)) call(hooks.onState, s);
      } else if (d.event === 'time') {
        const c = Number(d.current);
        const t = Number(d.duration);
        if (Number.isFinite(c)) current = c;
        if (Number.isFinite(t)) duration = t;
        call(hooks.onTime, current, duration);
      } else if (d.event === 'error') {
        call(hooks.onError, Number(d.code));
      }
    },
  });
  wrapper.appendChild(frame);
  return proxy;
}

const djPlayers = new Map(); // code -> proxy

// The personal DJ's variant: an invisible page, its fallback an invisible direct embed in this
// window. hooks: onReady(proxy), onState(state), onError(code), onFallback().
export function openDjPlayerPage(code, { serverUrl: address = serverUrl } = {}, hooks = {}) {
  const id = `room-dj-iframe-${code}`;
  document.getElementById(id)?.remove();
  djPlayers.get(code)?.destroy();
  const origin = pageOrigin(address);
  let destroyed = false;
  let bridge = null;
  let embed = null;
  const send = (msg) => {
    if (destroyed) return;
    if (embed) embed.command(msg);
    else if (bridge && bridge.isReady()) bridge.post(msg);
  };
  const proxy = {
    via: 'page',
    playVideo: () => send({ cmd: 'play' }),
    pauseVideo: () => send({ cmd: 'pause' }),
    stopVideo: () => send({ cmd: 'stop' }),
    seekTo: (s) => send({ cmd: 'seek', seconds: Math.max(0, Number(s) || 0) }),
    setVolume: (v) => send({ cmd: 'volume', volume: clampVolume(v) }),
    mute: () => send({ cmd: 'mute' }),
    unMute: () => send({ cmd: 'unmute' }),
    loadVideoById: (videoId) => send({ cmd: 'load', videoId: String(videoId) }),
    destroy() {
      destroyed = true;
      if (bridge) bridge.tearDown();
      document.getElementById(id)?.remove();
      if (embed) embed.destroy();
      if (djPlayers.get(code) === proxy) djPlayers.delete(code);
    },
  };
  djPlayers.set(code, proxy);
  const fallBack = () => {
    if (origin) console.warn(`[DJ] ${origin}${PAGE_PATH} did not answer — falling back to the in-window player`);
    document.getElementById(id)?.remove();
    if (destroyed) return;
    proxy.via = 'embed';
    embed = openEmbed(document.body, { frameId: id, videoId: '', hidden: true }, {
      onReady: () => call(hooks.onReady, proxy),
      onState: (s) => call(hooks.onState, s),
      onError: (c) => call(hooks.onError, c),
    });
    call(hooks.onFallback);
  };
  if (!origin) {
    Promise.resolve().then(fallBack);
    return proxy;
  }
  const frame = makeFrame(id, pageUrl(origin, {}), { allow: 'autoplay; encrypted-media', quiet: true });
  hideFrame(frame);
  bridge = startBridge(frame, origin, {
    giveUp: fallBack,
    onMessage(d) {
      if (d.event === 'ready') call(hooks.onReady, proxy);
      else if (d.event === 'state' && KNOWN_STATES.has(Number(d.state))) call(hooks.onState, Number(d.state));
      else if (d.event === 'error') call(hooks.onError, Number(d.code));
    },
  });
  document.body.appendChild(frame);
  return proxy;
}

// The fixed, invisible corner the DJ's players sit in.
export function hideFrame(el) {
  Object.assign(el.style, {
    position: 'fixed', left: '0', bottom: '0', width: '200px', height: '200px', border: '0', opacity: '0', pointerEvents: 'none', zIndex: '-1', overflow: 'hidden',
  });
}

const karaokeBridges = new Map(); // code -> bridge handle

// Karaoke's variant: the page with its own controls fills the wrapper; only "hello" is ever
// sent. hooks: onReady(), onEnded() (state 0), onFallback(). The direct embed reports nothing.
export function openKaraokePlayerPage(code, wrapper, videoId, { serverUrl: address = serverUrl } = {}, hooks = {}) {
  karaokeBridges.get(code)?.tearDown();
  karaokeBridges.delete(code);
  const origin = pageOrigin(address);
  const direct = () => {
    return makeFrame(null, embedPageUrl(videoId, { autoplay: '1', enablejsapi: '1', origin: location.origin, rel: '0', modestbranding: '1' }), {
      allow: 'autoplay; fullscreen; accelerometer; clipboard-write; encrypted-media; gyroscope; picture-in-picture', fullscreen: true, eager: true,
    });
  };
  if (!origin) {
    wrapper.replaceChildren(direct());
    Promise.resolve().then(() => call(hooks.onFallback));
    return { tearDown() {} };
  }
  const frame = makeFrame(null, pageUrl(origin, { controls: '1', v: videoId }), { allow: 'autoplay; fullscreen; encrypted-media; picture-in-picture', fullscreen: true });
  const bridge = startBridge(frame, origin, {
    giveUp() {
      console.warn(`[karaoke] ${origin}${PAGE_PATH} did not answer — using the direct embed`);
      if (frame.isConnected) frame.replaceWith(direct());
      call(hooks.onFallback);
    },
    onMessage(d) {
      if (d.event === 'ready') call(hooks.onReady);
      else if (d.event === 'state' && Number(d.state) === 0) call(hooks.onEnded);
    },
  });
  const handle = {
    tearDown() {
      bridge.tearDown();
      if (karaokeBridges.get(code) === handle) karaokeBridges.delete(code);
    },
  };
  karaokeBridges.set(code, handle);
  wrapper.replaceChildren(frame);
  return handle;
}

export function clampVolume(v) {
  const n = Math.round(Number(v));
  return Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : 0;
}

