// The direct video embed (`enablejsapi=1`) steered over its window messages, in place of the
// service's player script: no outside code runs in our page. Messages count only from that
// frame at the configured embed origin; an embed that stays silent for 10 s is given up and
// leaves its player mute, as a script that never loads would.
import { mediaConfig, safeUrl } from '../core/index.js';

const LISTEN_EVERY_MS = 500;
const SILENT_MS = 10000;
const KNOWN_STATES = new Set([0, 1, 2, 5]);
// The player page's commands, as the embed's functions.
const FUNCS = {
  play: () => ['playVideo', []],
  pause: () => ['pauseVideo', []],
  stop: () => ['stopVideo', []],
  seek: (m) => ['seekTo', [Math.max(0, Number(m.seconds) || 0), true]],
  volume: (m) => ['setVolume', [m.volume]],
  mute: () => ['mute', []],
  unmute: () => ['unMute', []],
  load: (m) => ['loadVideoById', [String(m.videoId)]],
};

export function embedPageUrl(videoId, query) {
  const q = new URLSearchParams(query).toString();
  return `${mediaConfig().youtubeEmbed}/embed/${encodeURIComponent(videoId || '')}${q ? `?${q}` : ''}`;
}

// A frame's message as an object: the services send JSON text, the player page objects.
export function parseMessage(data) {
  if (typeof data === 'string') {
    try {
      return JSON.parse(data);
    } catch {
      return null;
    }
  }
  return data && typeof data === 'object' ? data : null;
}

// A player frame without a border; `quiet` keeps it out of the tab order and from assistive
// technology.
export function makeFrame(id, src, { width = '100%', height = '100%', allow, quiet = false, fullscreen = false, eager = false }) {
  const frame = document.createElement('iframe');
  if (id) frame.id = id;
  frame.setAttribute('width', width);
  frame.setAttribute('height', height);
  frame.setAttribute('frameborder', '0');
  frame.setAttribute('allow', allow);
  if (quiet) {
    frame.setAttribute('tabindex', '-1');
    frame.setAttribute('aria-hidden', 'true');
  }
  if (fullscreen) frame.setAttribute('allowfullscreen', '');
  if (eager) frame.setAttribute('loading', 'eager');
  frame.style.border = '0';
  frame.src = safeUrl(src) || 'about:blank';
  return frame;
}

// A caller's hook, guarded: a throwing hook is logged and the player goes on.
export function callHook(fn, ...args) {
  if (typeof fn !== 'function') return undefined;
  try {
    return fn(...args);
  } catch (err) {
    console.error('[Music]', err);
    return undefined;
  }
}

// opts: frameId, videoId, hidden (the DJ's invisible corner), query (the page's query; the
// bar's fallback passes its own). hooks: onReady(), onState(state), onTime(current, duration),
// onError(code), onSilent(). Answers the controller: command({cmd, ...}) in the player page's
// words, the same as methods, currentTime(), duration(), frame(), destroy().
export function openEmbed(container, { frameId, videoId, hidden = false, query = null } = {}, hooks = {}) {
  const origin = mediaConfig().youtubeEmbed;
  const q = query || { autoplay: '1', enablejsapi: '1', origin: location.origin, rel: '0' };
  const frame = makeFrame(frameId, embedPageUrl(videoId, q), {
    height: '200', allow: 'autoplay; clipboard-write; encrypted-media; fullscreen; picture-in-picture', quiet: hidden, eager: true,
  });
  if (hidden) Object.assign(frame.style, { position: 'fixed', left: '0', bottom: '0', width: '200px', height: '200px', opacity: '0', pointerEvents: 'none', zIndex: '-1' });

  let ready = false;
  let down = false;
  let current = 0;
  let duration = 0;
  let listenTimer = null;
  const post = (obj) => {
    if (down) return;
    try {
      frame.contentWindow.postMessage(JSON.stringify({ ...obj, id: frameId || 'player', channel: 'widget' }), origin);
    } catch {
      // a frame gone or navigated: ignored
    }
  };
  const silent = setTimeout(() => {
    if (ready || down) return;
    stop();
    callHook(hooks.onSilent);
  }, SILENT_MS);
  const onLoad = () => {
    if (ready || down) return;
    post({ event: 'listening' });
    if (!listenTimer) listenTimer = setInterval(() => (ready || down ? clearInterval(listenTimer) : post({ event: 'listening' })), LISTEN_EVERY_MS);
  };
  const listener = (e) => {
    if (down || e.source !== frame.contentWindow || e.origin !== origin) return;
    const d = parseMessage(e.data);
    if (!d || typeof d.event !== 'string') return;
    if (d.event === 'onReady') {
      if (ready) return;
      ready = true;
      clearTimeout(silent);
      clearInterval(listenTimer);
      callHook(hooks.onReady);
      return;
    }
    if (!ready) return;
    if (d.event === 'onStateChange') {
      const s = Number(d.info);
      if (KNOWN_STATES.has(s)) callHook(hooks.onState, s);
    } else if (d.event === 'onError') {
      callHook(hooks.onError, Number(d.info));
    } else if (d.event === 'infoDelivery' && d.info && typeof d.info === 'object') {
      const c = Number(d.info.currentTime);
      const t = Number(d.info.duration);
      if (Number.isFinite(c)) current = c;
      if (Number.isFinite(t)) duration = t;
      if (Number.isFinite(c) || Number.isFinite(t)) callHook(hooks.onTime, current, duration);
    }
  };
  function stop() {
    down = true;
    clearTimeout(silent);
    clearInterval(listenTimer);
    window.removeEventListener('message', listener);
    frame.removeEventListener('load', onLoad);
  }
  frame.addEventListener('load', onLoad);
  window.addEventListener('message', listener);
  container.appendChild(frame);

  function command(msg) {
    const f = msg && Object.hasOwn(FUNCS, msg.cmd) ? FUNCS[msg.cmd] : null;
    if (!f || !ready || down) return false;
    const [func, args] = f(msg);
    post({ event: 'command', func, args });
    if (msg.cmd === 'seek') current = args[0];
    if (msg.cmd === 'load') {
      current = 0;
      duration = 0;
    }
    return true;
  }
  return {
    via: 'embed',
    command,
    frame: () => frame,
    currentTime: () => current,
    duration: () => duration,
    destroy() {
      stop();
      frame.remove();
    },
  };
}

