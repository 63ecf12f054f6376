// The SoundCloud widget steered over its window messages, in place of the service's widget
// script. Only a track link on the service's own host is played, and it goes into the widget's
// query encoded; messages count only from that frame at the configured widget origin.
import { mediaConfig } from '../core/index.js';
import { callHook, makeFrame, parseMessage } from './embedPlayer.js';

const SILENT_MS = 10000;
const EVENTS = ['play', 'pause', 'finish', 'playProgress'];

// A track link on the SoundCloud host (or one of its subdomains), as text; else null.
export function soundcloudTrackUrl(text) {
  if (typeof text !== 'string') return null;
  let url;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  const host = new URL(mediaConfig().soundcloudLinks).hostname;
  const onHost = url.hostname === host || url.hostname.endsWith(`.${host}`);
  if ((url.protocol !== 'https:' && url.protocol !== 'http:') || !onHost || url.username || url.password || url.pathname.length < 2) return null;
  return url.href;
}

export function widgetPageUrl(trackUrl, audible) {
  const q = new URLSearchParams({
    url: trackUrl, color: '#ff5500', auto_play: audible ? 'true' : 'false', hide_related: 'true', show_comments: 'false',
    show_user: 'true', show_reposts: 'false', show_teaser: 'false', visual: 'false',
  });
  return `${mediaConfig().soundcloudWidget}/player/?${q.toString().replace(/\+/g, '%20')}`;
}

// opts: frameId, url (the track link), audible. hooks: onReady(), onState('play' | 'pause' |
// 'finish'), onTime(seconds, durationSeconds), onSilent(). Answers null for a link off the
// host; else {play, pause, seekTo(ms), setVolume(v), next, prev, position() (ms),
// duration() (ms), frame(), destroy()}.
export function openWidget(container, { frameId, url, audible = false } = {}, hooks = {}) {
  const track = soundcloudTrackUrl(url);
  if (!track) return null;
  const origin = mediaConfig().soundcloudWidget;
  const frame = makeFrame(frameId, widgetPageUrl(track, audible), { height: '166', allow: 'autoplay' });
  frame.setAttribute('scrolling', 'no');

  let ready = false;
  let down = false;
  let position = 0;
  let duration = 0;
  const post = (method, value) => {
    if (down) return;
    try {
      frame.contentWindow.postMessage(JSON.stringify(value === undefined ? { method } : { method, value }), origin);
    } catch {
      // a frame gone or navigated: ignored
    }
  };
  const silent = setTimeout(() => {
    if (ready || down) return;
    stop();
    callHook(hooks.onSilent);
  }, SILENT_MS);
  const progress = (v) => {
    if (v && typeof v === 'object' && Number.isFinite(Number(v.currentPosition))) position = Number(v.currentPosition);
  };
  const listener = (e) => {
    if (down || e.source !== frame.contentWindow || e.origin !== origin) return;
    const d = parseMessage(e.data);
    if (!d || typeof d.method !== 'string') return;
    if (d.method === 'ready') {
      if (ready) return;
      ready = true;
      clearTimeout(silent);
      for (const name of EVENTS) post('addEventListener', name);
      post('getDuration');
      callHook(hooks.onReady);
      return;
    }
    if (!ready) return;
    if (d.method === 'getDuration') {
      if (Number.isFinite(Number(d.value))) duration = Number(d.value);
    } else if (d.method === 'playProgress') {
      progress(d.value);
      callHook(hooks.onTime, position / 1000, duration / 1000);
    } else if (d.method === 'play' || d.method === 'pause' || d.method === 'finish') {
      progress(d.value);
      if (d.method === 'play') post('getDuration');
      callHook(hooks.onState, d.method);
    }
  };
  function stop() {
    down = true;
    clearTimeout(silent);
    window.removeEventListener('message', listener);
  }
  window.addEventListener('message', listener);
  container.appendChild(frame);
  const send = (method, value) => {
    if (ready && !down) post(method, value);
  };
  return {
    via: 'widget',
    play: () => send('play'),
    pause: () => send('pause'),
    seekTo: (ms) => {
      const v = Math.max(0, Number(ms) || 0);
      send('seekTo', v);
      position = v;
    },
    setVolume: (v) => send('setVolume', Math.min(100, Math.max(0, Math.round(Number(v)) || 0))),
    next: () => send('next'),
    prev: () => send('prev'),
    position: () => position,
    duration: () => duration,
    frame: () => frame,
    destroy() {
      stop();
      frame.remove();
    },
  };
}

