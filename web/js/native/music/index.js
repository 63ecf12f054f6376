// A room's shared music: the bar in each room window, its players (the server's player page,
// the direct embed or the SoundCloud widget), the sync with the other members, the controls and
// who may use them, which room sounds in the main window, and the "/play" search picker.
import {
  events, getCurrentUser, getSocket, isPopout, LOCAL_KEYS, mediaConfig, popoutCode, popoutKind, registerPopoutView, seams, showToast, soundcloudHost, storage,
  youtubeWatchUrl,
} from '../core/index.js';
import {
  BAR_SEARCH, canControlMusic as mayControl, clampVolume, errorMessage, mayOpenMusicPanel, musicLinkKind, platformOf, projectSync,
  readQueue, readShared, readStoredVolume, readSyncRecord, RoomMusicState, SearchContexts, searchKindOf, sharerOf, suppressEcho,
  isSuppressed, toggledVolume, youtubeIdOf,
} from './musicStore.js';
import {
  clearEmbed, clearHint, el, forgetHint, prepareEmbed, renderButtons, renderLabel, renderMusicSharer as drawSharer, renderMute,
  renderUpNext as drawUpNext, showBar, showEmbed, showHint, toggleEmbedCollapsed,
} from './barView.js';
import { closeMusicSearchPicker, showMusicSearchPicker } from './pickerView.js';
import { createPlayer, EMBED_REFUSED, isVideoId, requestAlternatives, YOUTUBE_ERRORS } from './players.js';
import { openMusicPopout } from '../core/index.js';
import { destroyDjPlayer } from './djPlayer.js';
import { renderMusicPopout } from './popoutView.js';
import { detachMusicPopout, forgetMusicRoom, forwardPanelResults, installMusicRelay, isDucked, publishMusicState } from './relay.js';
import { closeYoutubeWindows, onKaraokeResults, renderKaraokePopout } from './karaokeView.js';
import { publishPlaylists } from './playlistsView.js';

export * as players from './players.js';
export { RoomMusicState };

const VOLUME_KEY = LOCAL_KEYS.musicVolume || 'morva_music_volume';

export const roomMusicStates = new Map();
export const roomMusicSharers = new Map();
const searchContexts = new SearchContexts();
let audible = null;

export function roomMusicState(code) {
  const key = String(code);
  let state = roomMusicStates.get(key);
  if (!state) roomMusicStates.set(key, (state = new RoomMusicState(readStoredVolume(storage.local.get(VOLUME_KEY)))));
  return state;
}

const liveSocket = () => {
  const s = getSocket();
  return s && s.connected ? s : null;
};
function send(event, payload) {
  const s = liveSocket();
  if (s) s.emit(event, payload);
}
const hasWindow = (code) => !!seams.call('roomWindow', code) && !!el('music-bar', code);
const inVoice = (code) => !!seams.call('voiceFor', code);
const isAudible = (code) => isPopout || audible === code;
// The media table's hosts that links are told apart by.
const linkHosts = () => {
  try {
    return { soundcloud: soundcloudHost(), watch: new URL(mediaConfig().youtubeWatch).host };
  } catch {
    return {};
  }
};
const guard = (fn) => {
  try {
    fn();
  } catch {
    // a player call that fails changes nothing
  }
};

export const canControlMusic = (code) => mayControl(getCurrentUser(), roomMusicStates.get(String(code)));

// --- players -----------------------------------------------------------------------------------

function destroyPlayers(state) {
  const player = state.player;
  state.player = null;
  state.ready = false;
  state.scDeferredPlay = false;
  if (player) guard(() => player.destroy());
}

// Volume to the room's player: the level while the room sounds here and no personal DJ of its
// music window plays, else silence.
function applyVolume(code, state) {
  const p = state.player;
  if (!p || !state.ready) return;
  const loud = isAudible(code) && !isDucked(code) ? state.volume : 0;
  guard(() => {
    p.setVolume(loud);
    if (state.platform === 'youtube') {
      if (loud > 0) p.unmute();
      else p.mute();
    }
    if (state.platform === 'soundcloud' && loud > 0 && state.scDeferredPlay) {
      state.scDeferredPlay = false;
      p.play();
    }
  });
}

function position(p) {
  let now = NaN;
  let total = NaN;
  guard(() => {
    now = Number(p.currentTime());
    total = Number(p.duration());
  });
  return { positionSeconds: Number.isFinite(now) ? now : 0, durationSeconds: Number.isFinite(total) ? total : 0 };
}

function startPlayer(code, state) {
  const wrapper = prepareEmbed(code, state);
  if (!wrapper || !state.platform) return;
  const url = state.active.url;
  let player = null;
  const current = () => roomMusicStates.get(code) === state && state.player === player;
  const hooks = {
    onReady: () => current() && onPlayerReady(code, state),
    onState: (s) => current() && onPlayerState(code, state, s),
    onError: (c) => current() && onTrackError(code, state, c),
  };
  const audibleNow = isAudible(code);
  state.scDeferredPlay = state.platform === 'soundcloud' && !audibleNow;
  guard(() => {
    player = createPlayer(wrapper, {
      kind: state.platform,
      videoId: youtubeIdOf(url, linkHosts().watch),
      url,
      frameId: `room-float-music-iframe-${code}`,
      audible: audibleNow,
      isCurrent: current,
    }, hooks);
  });
  state.player = player || null;
}

function onPlayerReady(code, state) {
  state.ready = true;
  applyVolume(code, state);
  if (state.pendingSyncState) applySync(code, state, state.pendingSyncState);
}

const STATES = { 1: 'play', 2: 'pause', 0: 'finish', play: 'play', pause: 'pause', finish: 'finish' };

function onPlayerState(code, state, raw) {
  const what = STATES[raw];
  const p = state.player;
  if (!what || !p) return;
  if (what === 'play') {
    if (state.altResync && state.platform === 'youtube') {
      state.altResync = false;
      if (state.lastSync) applySync(code, state, state.lastSync);
      return;
    }
    state.playing = true;
    if (!isSuppressed(state, Date.now())) send('music-control', { code, action: 'play', ...position(p) });
  } else if (what === 'pause') {
    state.playing = false;
    if (!isSuppressed(state, Date.now())) send('music-control', { code, action: 'pause', ...position(p) });
  } else {
    if (state.platform === 'youtube') state.playing = false;
    if (state.trackId !== null) send('music-finished', { code, trackId: state.trackId, ...position(p) });
  }
}

// --- sync --------------------------------------------------------------------------------------

function applySync(code, state, record) {
  state.lastSync = record;
  const p = state.player;
  if (!p || !state.ready) {
    state.pendingSyncState = record;
    return;
  }
  state.pendingSyncState = null;
  suppressEcho(state, Date.now());
  const at = projectSync(record, Date.now());
  guard(() => {
    if (Number.isFinite(at)) p.seek(at);
    if (record.isPlaying === true) p.play();
    else if (record.isPlaying === false) p.pause();
  });
  if (typeof record.isPlaying === 'boolean') state.playing = record.isPlaying;
}

// --- server events -----------------------------------------------------------------------------

function onMusicShared(code, p) {
  const shared = readShared(p);
  if (!shared) return;
  const state = roomMusicState(code);
  destroyPlayers(state);
  Object.assign(state, {
    active: { ...p, url: shared.url, title: shared.title, username: shared.username },
    trackId: shared.trackId,
    requestorId: shared.requestorId,
    playing: !(shared.sync && shared.sync.isPlaying === false),
    pendingSyncState: shared.sync,
    lastSync: shared.sync,
    suppressUntil: 0,
    altIds: null,
    altResync: false,
    platform: platformOf(shared.url, linkHosts()),
  });
  roomMusicSharers.set(code, sharerOf(shared));
  clearHint(code);
  renderLabel(code, state);
  showBar(code, true);
  drawSharer(code, roomMusicSharers.get(code));
  renderMute(code, state.volume);
  startPlayer(code, state);
  refresh(code, state);
  closeMusicSearchPicker(code);
}

function refresh(code, state) {
  drawUpNext(code, state);
  renderButtons(code, state, canControlMusic(code));
  publishMusicState(code);
}

function onMusicStopped(code) {
  const state = roomMusicState(code);
  clearTrack(state);
  clearEmbed(code);
  showBar(code, false);
  drawSharer(code, null);
  roomMusicSharers.delete(code);
  refresh(code, state);
}

function clearTrack(state) {
  destroyPlayers(state);
  Object.assign(state, {
    active: null, trackId: null, requestorId: null, platform: null, playing: false, lastSync: null, pendingSyncState: null,
    altIds: null, altResync: false,
  });
}

const nameOf = (p) => (typeof p.username === 'string' && p.username.trim() ? p.username : 'Someone');

function onMusicControl(code, p) {
  const sync = readSyncRecord(p.syncState);
  if (sync === false) return;
  const state = roomMusicState(code);
  const player = state.player;
  const now = Date.now();
  if (p.action === 'pause' || p.action === 'play') {
    suppressEcho(state, now);
    const play = p.action === 'play';
    if (player && state.ready) guard(() => (play ? player.play() : player.pause()));
    state.playing = play;
    showHint(code, `${nameOf(p)} ${play ? 'resumed' : 'paused'} playback.`);
    publishMusicState(code);
  } else if (p.action === 'next' || p.action === 'prev') {
    suppressEcho(state, now);
    if (player && state.platform === 'soundcloud') guard(() => (p.action === 'next' ? player.next() : player.prev()));
  } else {
    return;
  }
  if (sync) applySync(code, state, sync);
}

function onMusicSeek(code, p) {
  const sync = readSyncRecord(p.syncState);
  if (sync === false) return;
  const state = roomMusicState(code);
  if (sync) applySync(code, state, sync);
  else if (typeof p.positionSeconds === 'number' && Number.isFinite(p.positionSeconds)) applySync(code, state, { positionSeconds: p.positionSeconds });
  else if (typeof p.position === 'number' && Number.isFinite(p.position) && state.player && state.ready) {
    const player = state.player;
    const total = position(player).durationSeconds;
    if (total > 0) {
      suppressEcho(state, Date.now());
      guard(() => player.seek((Math.min(100, Math.max(0, p.position)) / 100) * total));
    }
  } else {
    return;
  }
  if (typeof p.username === 'string' && p.username.trim()) showHint(code, `${p.username} seeked.`);
}

function onMusicQueueUpdate(code, p) {
  const state = roomMusicState(code);
  const { queue, upNext } = readQueue(p);
  state.queue = queue;
  state.upNext = upNext;
  refresh(code, state);
}

function onSearchResults(code, p) {
  const context = searchContexts.route(code, p.query);
  if (!context) return;
  if (context.kind === BAR_SEARCH) {
    showMusicSearchPicker(code, p, pickerActions(code));
    return;
  }
  if (context.kind === 'panelSearch') forwardPanelResults(code, p);
  else if (context.kind === 'ntt' || context.kind === 'nttGame' || context.kind === 'gameRelay') seams.call('gameSearchResults', code, context, p);
}

function pickerActions(code) {
  return {
    pick: (row) => {
      if (!row || !liveSocket() || !inVoice(code)) return;
      send('music-share', { code, url: youtubeWatchUrl(row.videoId), title: row.title });
      closeMusicSearchPicker(code);
    },
    more: (query, offset) => {
      if (!liveSocket()) return;
      searchContexts.set(code, BAR_SEARCH, { query, offset });
      send('music-search', { code, query, offset });
    },
    cancel: () => {
      closeMusicSearchPicker(code);
      searchContexts.drop(code, BAR_SEARCH);
    },
  };
}

// --- track errors ------------------------------------------------------------------------------

function onTrackError(code, state, raw) {
  const errorCode = Number(raw);
  if (!state.active || !state.player || !Number.isFinite(errorCode)) return;
  if (!EMBED_REFUSED.has(errorCode) || state.altIds === 'exhausted') {
    reportError(code, state, errorCode);
    return;
  }
  if (state.altIds === 'loading') return;
  if (Array.isArray(state.altIds)) {
    tryNextAlternative(code, state, errorCode);
    return;
  }
  state.altIds = 'loading';
  const active = state.active;
  const asked = requestAlternatives(active.title, '', youtubeIdOf(active.url, linkHosts().watch));
  Promise.resolve(asked).then((ids) => {
    if (roomMusicStates.get(code) !== state || state.active !== active || state.altIds !== 'loading') return;
    state.altIds = Array.isArray(ids) ? ids.filter(isVideoId) : [];
    tryNextAlternative(code, state, errorCode);
  }, () => {});
}

function tryNextAlternative(code, state, errorCode) {
  const next = Array.isArray(state.altIds) ? state.altIds.shift() : null;
  if (!next) {
    state.altIds = 'exhausted';
    reportError(code, state, errorCode);
    return;
  }
  state.altResync = true;
  const player = state.player;
  guard(() => player.load(next));
}

function reportError(code, state, errorCode) {
  const message = errorMessage(errorCode, state.active && state.active.title, state.gameMode, YOUTUBE_ERRORS);
  showHint(code, message);
  state.playing = false;
  if (canControlMusic(code) || (state.gameMode && seams.call('canHostGames', code) === true)) showToast(`${message}. Skip it to continue.`, 'info');
}

// --- operations --------------------------------------------------------------------------------

export function playFromCommand(code, text) {
  const key = String(code);
  const query = typeof text === 'string' ? text.trim() : '';
  if (!query || !inVoice(key) || !liveSocket()) return;
  if (musicLinkKind(query, linkHosts())) {
    send('music-share', { code: key, url: query });
    return;
  }
  searchContexts.set(key, BAR_SEARCH, { query, offset: 0 });
  send('music-search', { code: key, query, offset: 0 });
}

export function setMusicVolume(code, volume) {
  const key = String(code);
  const state = roomMusicState(key);
  state.volume = clampVolume(volume);
  storage.local.set(VOLUME_KEY, String(state.volume));
  applyVolume(key, state);
  renderMute(key, state.volume);
  publishMusicState(key);
}

export function toggleMusicMute(code) {
  const state = roomMusicState(code);
  const next = toggledVolume(state.volume, state.prevVolume);
  state.prevVolume = next.prevVolume;
  setMusicVolume(code, next.volume);
}

export function skipTrack(code) {
  const key = String(code);
  const state = roomMusicStates.get(key);
  if (!state || !canControlMusic(key)) return;
  suppressEcho(state, Date.now());
  if (state.platform === 'soundcloud') {
    const player = state.player;
    if (player) guard(() => player.next());
    send('music-control', { code: key, action: 'next' });
  } else if (state.trackId !== null) {
    send('music-finished', { code: key, trackId: state.trackId, ...(state.player ? position(state.player) : {}), isSkip: true });
  }
}

export function stopSharedMusic(code) {
  const key = String(code);
  if (canControlMusic(key)) send('music-stop', { code: key });
}

function silence(code) {
  const state = roomMusicStates.get(code);
  const p = state && state.player;
  if (!p || !state.ready) return;
  guard(() => {
    p.setVolume(0);
    if (state.platform === 'youtube') p.mute();
  });
}

export function setAudibleRoom(code) {
  const key = String(code);
  if (audible === key) return;
  const before = audible;
  audible = key;
  if (before !== null && !isPopout) silence(before);
  const state = roomMusicStates.get(key);
  if (state) applyVolume(key, state);
}

export function muteRoomMusic(code) {
  const key = String(code);
  if (audible === key) audible = null;
  silence(key);
}

export function resetMusicBar(code) {
  const key = String(code);
  const state = roomMusicStates.get(key);
  if (state) clearTrack(state);
  closeMusicSearchPicker(key);
  clearEmbed(key);
  showBar(key, false);
  drawSharer(key, null);
  roomMusicSharers.delete(key);
}

export function closeRoomMusic(code) {
  const key = String(code);
  seams.call('closeNttPanel', key);
  seams.call('closeTriviaPanel', key);
  seams.call('detachMusicPopout', key);
  closeYoutubeWindows(key);
  if (isPopout) return;
  resetMusicBar(key);
  seams.call('destroyDjPlayer', key);
  if (audible === key) audible = null;
}

export function toggleMusicPanel(code) {
  const sub = seams.call('mySubscription');
  const tier = sub && typeof sub === 'object' ? sub.tier : null;
  if (mayOpenMusicPanel(getCurrentUser(), seams.call('tierHasFeature', tier, 'ytmusic') === true)) seams.call('openMusicPopout', String(code));
}

export function wireMusicBar(_frame, code) {
  const key = String(code);
  const bar = el('music-bar', key);
  if (!bar || bar.dataset.musicWired) return;
  bar.dataset.musicWired = '1';
  const on = (name, fn) => el(name, key)?.addEventListener('click', (e) => {
    e.stopPropagation();
    fn(key);
  });
  on('music-next-btn', skipTrack);
  on('music-stop-btn', stopSharedMusic);
  on('music-mute-btn', toggleMusicMute);
  on('music-collapse-btn', toggleEmbedCollapsed);
  on('music-queue-btn', toggleMusicPanel);
  renderMute(key, roomMusicState(key).volume);
}

export function setMusicGameMode(code, on) {
  const key = String(code);
  const state = roomMusicState(key);
  state.gameMode = !!on;
  if (!hasWindow(key)) return;
  renderLabel(key, state);
  drawUpNext(key, state);
  showEmbed(key, state);
}

export function setMusicSearchContext(code, context) {
  const kind = searchKindOf(context);
  if (kind) searchContexts.set(String(code), kind, context);
}

export const dropMusicSearchContext = (code, kind) => searchContexts.drop(String(code), kind);
export const hotkeyRoom = () => (isPopout && popoutKind === 'room' ? popoutCode : audible);
export const renderUpNext = (code) => drawUpNext(String(code), roomMusicState(code));
export const renderMusicSharer = (code) => drawSharer(String(code), roomMusicSharers.get(String(code)) || null);

function forgetRoom(code) {
  const key = String(code);
  const state = roomMusicStates.get(key);
  if (state) destroyPlayers(state);
  roomMusicStates.delete(key);
  roomMusicSharers.delete(key);
  searchContexts.forget(key);
  forgetHint(key);
  forgetMusicRoom(key);
  if (audible === key) audible = null;
}

// --- wiring ------------------------------------------------------------------------------------

for (const [name, fn] of Object.entries({
  playFromCommand, setAudibleRoom, audibleRoom: () => audible, muteRoomMusic, closeRoomMusic, wireMusicBar, resetMusicBar, hotkeyRoom,
  setMusicGameMode, setMusicSearchContext, dropMusicSearchContext, toggleMusicPanel,
})) seams.provide(name, fn);

// Each handler: its room's code, for a room whose window is open here.
const ROOM_EVENTS = {
  'music-shared': onMusicShared,
  'music-stopped': onMusicStopped,
  'music-control': onMusicControl,
  'music-seek': onMusicSeek,
  'music-queue-update': onMusicQueueUpdate,
};
const codeOf = (v) => (typeof v === 'string' && v !== '' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : null);
for (const [event, handler] of Object.entries(ROOM_EVENTS)) {
  events.registerSocketHandler(event, (p) => {
    const code = p && typeof p === 'object' ? codeOf(p.channelCode) : null;
    if (code !== null && hasWindow(code)) handler(code, p);
  }, 'music');
}
events.registerSocketHandler('music-search-results', (p) => {
  const code = p && typeof p === 'object' ? codeOf(p.code) : null;
  if (code !== null && hasWindow(code)) onSearchResults(code, p);
}, 'music');

// The music window's actions, taken in the windows that show the room.
installMusicRelay({
  roomState: (code) => roomMusicStates.get(code) || null,
  shows: (code) => hasWindow(code) && (seams.call('visibleRoomCodes') || []).map(String).includes(code),
  send,
  toggleMute: toggleMusicMute,
  canControl: canControlMusic,
  setSearch: (code, context) => searchContexts.set(code, 'panelSearch', context),
  dropSearch: (code, kind) => searchContexts.drop(code, kind),
  applyVolume: (code) => {
    const state = roomMusicStates.get(code);
    if (state) applyVolume(code, state);
  },
  isVideoId,
  watchUrl: youtubeWatchUrl,
});
seams.provide('openMusicPopout', (code) => openMusicPopout(code));
seams.provide('detachMusicPopout', detachMusicPopout);
seams.provide('destroyDjPlayer', destroyDjPlayer);
registerPopoutView('music', renderMusicPopout);

seams.addHook('roomBuilt', (code, frame) => wireMusicBar(frame, code));
seams.addHook('roomDestroyed', forgetRoom);
seams.addHook('logoutTeardown', () => {
  for (const code of [...roomMusicStates.keys()]) forgetRoom(code);
  searchContexts.rooms.clear();
  audible = null;
});

// Saved playlists, for the music window to mount.
publishPlaylists();

// Karaoke: its window, and its search answers in that window only.
registerPopoutView('karaoke', renderKaraokePopout);
if (popoutKind === 'karaoke') events.registerSocketHandler('karaoke-search-results', onKaraokeResults, 'music');
