// The players the music bar sounds a track with, behind one small surface: a video through the
// chat server's player page (the direct embed when the page does not serve), a SoundCloud
// track in the widget. Every call is guarded; calls before a player is ready are dropped.
import { isVideoId, requestWithAck } from '../core/index.js';
import { callHook, openEmbed } from './embedPlayer.js';
import { clampVolume, openBarPlayerPage } from './playerPage.js';
import { openWidget } from './widgetPlayer.js';

export { pageOrigin, openBarPlayerPage, openDjPlayerPage, openKaraokePlayerPage } from './playerPage.js';
export { embedPageUrl, openEmbed } from './embedPlayer.js';
export { openWidget, soundcloudTrackUrl, widgetPageUrl } from './widgetPlayer.js';

export { isVideoId };

export const YOUTUBE_ERRORS = Object.freeze({
  2: 'bad video id',
  5: 'HTML5 player error',
  100: 'video removed or private',
  101: 'embedding disabled by owner',
  150: 'embedding disabled by owner',
  153: 'missing referrer / player config',
});
// The codes of an embedding refusal: other uploads of the track are tried.
export const EMBED_REFUSED = new Set([101, 150, 153]);

const ALTERNATIVES_WAIT_MS = 9000;

// Other uploads of a track, by title: the ids in the server's order, only real ids, never the
// excluded one. A failed, late or malformed answer is an empty list.
export async function requestAlternatives(title, artist, exclude) {
  const reply = await requestWithAck('dj-alternatives', { title: String(title || ''), artist: String(artist || ''), exclude: String(exclude || '') }, ALTERNATIVES_WAIT_MS);
  if (!reply || reply.success !== true || !Array.isArray(reply.results)) return [];
  return reply.results.map((r) => (r && typeof r === 'object' ? r.videoId : null)).filter((id) => isVideoId(id) && id !== exclude);
}

// opts: kind "youtube" (videoId) or "soundcloud" (url, audible), frameId, isCurrent() (asked
// when a page answers late), serverUrl (defaults to the configured chat server).
// hooks: onReady(player), onState(state), onTime(current, duration) (seconds), onError(code),
// onFallback(reason), onSilent(). Answers null when the id or link is unusable.
export function createPlayer(container, opts = {}, hooks = {}) {
  if (!container || typeof container.appendChild !== 'function') return null;
  if (opts.kind === 'youtube') return videoPlayer(container, opts, hooks);
  if (opts.kind === 'soundcloud') return widgetPlayer(container, opts, hooks);
  return null;
}

function videoPlayer(container, { videoId, frameId, isCurrent = () => true, serverUrl } = {}, hooks) {
  if (!isVideoId(videoId)) return null;
  let destroyed = false;
  let page = null;
  let embed = null;
  const pageCall = (name, ...args) => page && page[name](...args);
  const embedCall = (cmd, extra = {}) => embed && embed.command({ cmd, ...extra });
  const via = (pageName, cmd, extra) => (...args) => {
    if (destroyed) return;
    if (embed) embedCall(cmd, typeof extra === 'function' ? extra(...args) : extra);
    else pageCall(pageName, ...args);
  };
  const player = {
    kind: 'youtube',
    via: 'page',
    play: via('playVideo', 'play'),
    pause: via('pauseVideo', 'pause'),
    stop: via('stopVideo', 'stop'),
    seek: via('seekTo', 'seek', (s) => ({ seconds: Math.max(0, Number(s) || 0) })),
    setVolume: via('setVolume', 'volume', (v) => ({ volume: clampVolume(v) })),
    mute: via('mute', 'mute'),
    unmute: via('unMute', 'unmute'),
    load: (id) => {
      if (isVideoId(id)) via('loadVideoById', 'load', () => ({ videoId: id }))(id);
    },
    next() {},
    prev() {},
    currentTime: () => (embed ? embed.currentTime() : proxy.getCurrentTime()),
    duration: () => (embed ? embed.duration() : proxy.getDuration()),
    frame: () => (embed ? embed.frame() : proxy.frame()),
    destroy() {
      destroyed = true;
      proxy.destroy();
      if (embed) embed.destroy();
    },
  };
  const live = () => !destroyed && isCurrent();
  const events = {
    onState: (s) => live() && callHook(hooks.onState, s),
    onTime: (c, d) => live() && callHook(hooks.onTime, c, d),
    onError: (c) => live() && callHook(hooks.onError, c),
  };
  const proxy = openBarPlayerPage(container, frameId, videoId, { serverUrl, isCurrent: live }, {
    ...events,
    onReady(p) {
      page = p;
      callHook(hooks.onReady, player);
    },
    onGiveUp(reason) {
      if (!live()) return;
      player.via = 'embed';
      callHook(hooks.onFallback, reason);
      embed = openEmbed(container, {
        frameId, videoId, query: { autoplay: '1', mute: '1', enablejsapi: '1', origin: location.origin, rel: '0' },
      }, {
        ...events,
        onReady: () => live() && callHook(hooks.onReady, player),
        onSilent: () => live() && callHook(hooks.onSilent),
      });
    },
  });
  return player;
}

function widgetPlayer(container, { url, frameId, audible = false } = {}, hooks) {
  let destroyed = false;
  const w = openWidget(container, { frameId, url, audible }, {
    onReady: () => !destroyed && callHook(hooks.onReady, player),
    onState: (s) => !destroyed && callHook(hooks.onState, s),
    onTime: (c, d) => !destroyed && callHook(hooks.onTime, c, d),
    onSilent: () => !destroyed && callHook(hooks.onSilent),
  });
  if (!w) return null;
  const guard = (fn) => (...args) => {
    if (!destroyed) fn(...args);
  };
  const player = {
    kind: 'soundcloud',
    via: 'widget',
    play: guard(() => w.play()),
    pause: guard(() => w.pause()),
    stop: guard(() => w.pause()),
    seek: guard((s) => w.seekTo(Math.max(0, Number(s) || 0) * 1000)),
    setVolume: guard((v) => w.setVolume(v)),
    mute: guard(() => w.setVolume(0)),
    unmute() {},
    load() {},
    next: guard(() => w.next()),
    prev: guard(() => w.prev()),
    currentTime: () => w.position() / 1000,
    duration: () => w.duration() / 1000,
    frame: () => w.frame(),
    destroy() {
      destroyed = true;
      w.destroy();
    },
  };
  return player;
}
