// Shared room music of the chat server: each room's track (`trackId`, requester, the sync
// record on the server's clock), its queue and what plays next. A member with the room open
// who sits in its voice, or may open the music window, shares; play and pause of a listener
// move the sync for everyone; skips and stop need an administrator, the requester or the
// "manage_music_queue" permission; a natural end advances once per track. Searches answer from
// a catalogue the tests set ("music-search-results" carries `code`, every other music event
// `channelCode`); "dj-alternatives" answers ids by title. Provides "roomMusic" to the games.
// The player pages the clients load are stand-ins (music/standins.mjs).
import { createStandIns } from './music/standins.mjs';
import { registerKaraoke } from './music/karaoke.mjs';
import { registerPlaylists } from './music/playlists.mjs';

const URL_MAX = 1000;
const TITLE_MAX = 200;
const QUERY_MAX = 200;
const PAGE_SIZE = 8;
const MUSIC_LEVEL = 30;
const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const SHARED_TRACKS_MAX = 500;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// A link's kind, as the client tells them apart; null for anything else.
export function linkKind(text, { watchHost = null } = {}) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return null;
  const host = url.hostname.replace(/^www\.|^m\./, '');
  if (host === 'open.spotify.com' && /^\/(?:intl-[a-z]+\/)?(track|album|playlist|episode|show)\/[A-Za-z0-9]+/.test(url.pathname)) return { kind: 'spotify' };
  return videoIdOf(url, host, watchHost) ? { kind: 'youtube', videoId: videoIdOf(url, host, watchHost) } : host === 'soundcloud.com' && url.pathname.length > 1 ? { kind: 'soundcloud' } : null;
}

function videoIdOf(url, host, watchHost) {
  let id = null;
  if (host === 'youtu.be') id = url.pathname.slice(1, 12);
  else if (host === 'youtube.com' || host === 'music.youtube.com' || url.host === watchHost) {
    const shorts = /^\/shorts\/([^/?#]+)/.exec(url.pathname);
    id = shorts ? shorts[1] : url.pathname === '/watch' ? url.searchParams.get('v') : null;
  }
  return typeof id === 'string' && VIDEO_ID.test(id) ? id : null;
}

export async function register(ctx) {
  const { app, io, state, users, log, expose, provide, use } = ctx;
  const rooms = use('rooms');
  const seats = use('voiceSeats');
  const rights = use('memberRights');
  const catalogApi = use('catalog');
  state.rooms = new Map(); // code -> music record
  state.catalogue = []; // {videoId, title, channel, duration}
  state.searchRule = { fail: 0 };
  state.alternatives = { rule: null }; // null | 'fail' | 'malformed' | delay in ms
  let tracks = 0;

  const standIns = await createStandIns({ app, log, catalogue: () => state.catalogue });
  io.httpServer?.once('close', () => standIns.close());
  const watchHost = new URL(standIns.origin).host;
  registerPlaylists(ctx);
  registerKaraoke(ctx, { thumbnailOrigin: standIns.origin });

  const codeOf = (p) => (isObj(p) && (typeof p.code === 'string' || typeof p.code === 'number') ? String(p.code) : null);
  function recordOf(code) {
    if (!state.rooms.has(code)) state.rooms.set(code, { code, current: null, queue: [], played: [], ended: new Set() });
    return state.rooms.get(code);
  }
  const scoped = (code, payload) => ({ channelCode: code, ...payload });
  const openIn = (code, id) => rooms.onlineIds(code).includes(id);
  const toRoom = (code, event, payload, exceptSocket = null) => {
    const targets = rooms.onlineIds(code).map((id) => `user:${id}`);
    if (!targets.length) return;
    const to = exceptSocket ? io.to(targets).except(exceptSocket) : io.to(targets);
    to.emit(event, payload);
  };

  // Where the track is now: the sync record projected to this moment.
  function syncNow(cur) {
    const s = cur.sync;
    const out = { isPlaying: s.isPlaying, positionSeconds: s.positionSeconds, updatedAt: Date.now() };
    if (s.isPlaying) out.positionSeconds += Math.max(0, Date.now() - s.updatedAt) / 1000;
    if (finite(s.durationSeconds)) {
      out.durationSeconds = s.durationSeconds;
      out.positionSeconds = Math.min(out.positionSeconds, s.durationSeconds);
    }
    return out;
  }
  const wireSync = (cur) => ({ ...cur.sync });
  const upNextOf = (r) => r.queue[0] || null;
  const queueEntry = (e) => ({ title: e.title, username: e.username, subColor: e.subColor, url: e.url });
  const queueUpdate = (r) => toRoom(r.code, 'music-queue-update', scoped(r.code, { queue: r.queue.map(queueEntry), upNext: upNextOf(r) ? queueEntry(upNextOf(r)) : null }));

  function start(r, entry) {
    const durationSeconds = entry.videoId ? Number(state.catalogue.find((c) => c.videoId === entry.videoId)?.duration) : NaN;
    r.current = {
      ...entry, trackId: `track-${++tracks}`,
      sync: { isPlaying: true, positionSeconds: 0, updatedAt: Date.now(), ...(durationSeconds > 0 ? { durationSeconds } : {}) },
    };
    toRoom(r.code, 'music-shared', scoped(r.code, {
      trackId: r.current.trackId, userId: entry.userId, username: entry.username, url: entry.url, title: entry.title, syncState: wireSync(r.current),
    }));
  }

  function stop(r) {
    if (r.current) r.played.push(r.current);
    r.current = null;
    toRoom(r.code, 'music-stopped', scoped(r.code, {}));
  }

  // The next queued track, or the end of the music.
  function advance(r) {
    if (r.current) r.played.push(r.current);
    r.current = null;
    const next = r.queue.shift();
    if (next) start(r, next);
    else toRoom(r.code, 'music-stopped', scoped(r.code, {}));
    queueUpdate(r);
  }

  function back(r) {
    const prev = r.played.pop();
    if (!prev) return;
    if (r.current) r.queue.unshift(r.current);
    r.current = null;
    start(r, prev);
    queueUpdate(r);
  }

  const tierHas = (u, feature) => {
    const tier = catalogApi.item('user', u.subTier);
    return !!(tier && tier[`feature${feature}`] === true);
  };
  const mayOpenMusic = (u) => !!u.isAdmin || rights.levelOf(u) >= MUSIC_LEVEL || tierHas(u, 'Ytmusic');
  const mayControl = (r, u) => !!u.isAdmin || (r.current && r.current.userId === u.id) || rights.hasPermission(u, 'manage_music_queue');

  // The room of a member's request: the room's record, or null after telling why.
  function roomFor(socket, payload) {
    const code = codeOf(payload);
    const room = code === null ? null : rooms.room(code);
    if (!room || !openIn(room.code, socket.data.user.id)) return null;
    return room;
  }

  function share(socket, payload) {
    const user = socket.data.user;
    const room = roomFor(socket, payload);
    if (!room) return;
    const refuse = (text) => socket.emit('error-msg', text);
    if (room.ytmusic_enabled === 0 || room.ytmusic_enabled === '0' || room.ytmusic_enabled === false) return refuse('Music is turned off in this room.');
    if (!seats.has(room.code, user.id) && !mayOpenMusic(user)) return refuse('Join the voice chat to share music.');
    const url = str(payload.url).trim();
    const kind = url.length <= URL_MAX ? linkKind(url, { watchHost }) : null;
    if (!kind) return refuse('That link cannot be played.');
    const known = kind.videoId ? state.catalogue.find((c) => c.videoId === kind.videoId) : null;
    const title = (known && known.title) || str(payload.title).trim().slice(0, TITLE_MAX) || url;
    const entry = { url, title, videoId: kind.videoId || null, userId: user.id, username: user.username, subColor: user.subColor || null };
    const r = recordOf(room.code);
    if (!r.current) start(r, entry);
    else {
      r.queue.push(entry);
      queueUpdate(r);
    }
    return undefined;
  }

  // A saved playlist appended to the room queue, by the share rule; http(s) links only.
  function shareTracks(socket, payload) {
    const user = socket.data.user;
    const room = roomFor(socket, payload);
    if (!room) return undefined;
    const refuse = (text) => socket.emit('error-msg', text);
    if (room.ytmusic_enabled === 0 || room.ytmusic_enabled === '0' || room.ytmusic_enabled === false) return refuse('Music is turned off in this room.');
    if (!seats.has(room.code, user.id) && !mayOpenMusic(user)) return refuse('Join the voice chat to share music.');
    const entries = (Array.isArray(payload.tracks) ? payload.tracks : []).slice(0, SHARED_TRACKS_MAX).map((t) => {
      const url = isObj(t) ? str(t.url).trim() : '';
      if (!url || url.length > URL_MAX || !/^https?:\/\/[^\s/]+/i.test(url)) return null;
      const videoId = linkKind(url, { watchHost })?.videoId || null;
      const known = videoId ? state.catalogue.find((c) => c.videoId === videoId) : null;
      const title = (known && known.title) || str(t.title).trim().slice(0, TITLE_MAX) || url;
      return { url, title, videoId, userId: user.id, username: user.username, subColor: user.subColor || null };
    }).filter(Boolean);
    if (!entries.length) return refuse('Nothing in that playlist can be played.');
    const r = recordOf(room.code);
    r.queue.push(...entries);
    if (!r.current) start(r, r.queue.shift());
    queueUpdate(r);
    return undefined;
  }

  function search(socket, payload) {
    const room = roomFor(socket, payload);
    if (!room) return;
    const query = str(payload.query).trim().slice(0, QUERY_MAX);
    const offset = Number.isSafeInteger(payload.offset) && payload.offset >= 0 ? payload.offset : 0;
    if (state.searchRule.fail > 0) {
      state.searchRule.fail -= 1;
      socket.emit('error-msg', 'Music search failed. Try again.');
      return;
    }
    const words = query.toLowerCase().split(/\s+/).filter(Boolean);
    const hits = state.catalogue.filter((c) => words.every((w) => `${c.title} ${c.channel}`.toLowerCase().includes(w)));
    const results = hits.slice(offset, offset + PAGE_SIZE).map((c) => ({
      videoId: c.videoId, title: c.title, channel: c.channel || '', ...(c.duration ? { duration: c.duration } : {}),
      thumbnail: `${standIns.origin}/vi/${encodeURIComponent(c.videoId)}/mqdefault.jpg`,
    }));
    socket.emit('music-search-results', { code: room.code, results, query, offset });
  }

  function alternatives(payload, ack) {
    if (typeof ack !== 'function') return;
    const p = isObj(payload) ? payload : {};
    const title = str(p.title).trim().toLowerCase();
    const exclude = str(p.exclude);
    const rule = state.alternatives.rule;
    const results = state.catalogue.filter((c) => title && c.title.toLowerCase() === title && c.videoId !== exclude).map((c) => ({ videoId: c.videoId, title: c.title }));
    const answer = rule === 'fail' ? { success: false, error: 'Search failed' } : rule === 'malformed' ? { success: true, results: 'none' } : { success: true, results };
    if (typeof rule === 'number' && rule > 0) setTimeout(() => ack(answer), rule);
    else ack(answer);
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.on('music-share', (payload) => share(socket, payload));
    socket.on('music-search', (payload) => search(socket, payload));
    socket.on('music-share-tracks', (payload) => shareTracks(socket, isObj(payload) ? payload : {}));
    socket.on('dj-alternatives', (payload, ack) => alternatives(payload, ack));

    socket.on('music-control', (payload) => {
      const room = roomFor(socket, payload);
      const r = room && state.rooms.get(room.code);
      if (!r || !r.current) return;
      const action = payload.action;
      if (action === 'play' || action === 'pause') {
        const s = r.current.sync;
        const at = syncNow(r.current);
        r.current.sync = {
          isPlaying: action === 'play', positionSeconds: finite(payload.positionSeconds) && payload.positionSeconds >= 0 ? payload.positionSeconds : at.positionSeconds,
          updatedAt: Date.now(),
        };
        const d = finite(payload.durationSeconds) && payload.durationSeconds > 0 ? payload.durationSeconds : s.durationSeconds;
        if (finite(d)) r.current.sync.durationSeconds = d;
        toRoom(room.code, 'music-control', scoped(room.code, { action, username: user.username, syncState: wireSync(r.current) }), socket.id);
      } else if (action === 'next' || action === 'prev') {
        if (!mayControl(r, user)) return socket.emit('error-msg', 'Only the DJ or a moderator can skip tracks.');
        toRoom(room.code, 'music-control', scoped(room.code, { action, username: user.username }), socket.id);
        if (action === 'next') advance(r);
        else back(r);
      }
      return undefined;
    });

    socket.on('music-finished', (payload) => {
      const room = roomFor(socket, payload);
      const r = room && state.rooms.get(room.code);
      if (!r || !r.current || payload.trackId !== r.current.trackId) return undefined;
      if (payload.isSkip === true) {
        if (!mayControl(r, user)) return socket.emit('error-msg', 'Only the DJ or a moderator can skip tracks.');
        advance(r);
        return undefined;
      }
      // Every listener reports the end: the first report moves the room, once.
      if (r.ended.has(r.current.trackId)) return undefined;
      r.ended.add(r.current.trackId);
      log.add({ kind: 'music-ended', code: room.code, trackId: r.current.trackId, userId: user.id });
      advance(r);
      return undefined;
    });

    socket.on('music-stop', (payload) => {
      const room = roomFor(socket, payload);
      const r = room && state.rooms.get(room.code);
      if (!r || !r.current) return undefined;
      if (!mayControl(r, user)) return socket.emit('error-msg', 'Only the DJ or a moderator can stop the music.');
      r.queue = [];
      stop(r);
      queueUpdate(r);
      return undefined;
    });
  });

  const view = (r) => (r ? {
    code: r.code, trackId: r.current ? r.current.trackId : null, current: r.current ? { url: r.current.url, title: r.current.title, userId: r.current.userId, username: r.current.username } : null,
    syncState: r.current ? syncNow(r.current) : null, queue: r.queue.map(queueEntry), upNext: upNextOf(r) ? queueEntry(upNextOf(r)) : null,
    played: r.played.map((e) => e.trackId),
  } : null);

  // What the games see and do of a room's music.
  provide('roomMusic', {
    state: (code) => view(state.rooms.get(String(code)) || null),
    // Plays an entry {url, title, userId, username} now (the queue waits) or after the queue.
    play(code, entry, { now = true } = {}) {
      const r = recordOf(String(code));
      const kind = linkKind(str(entry.url), { watchHost });
      const e = { url: str(entry.url), title: str(entry.title), videoId: kind?.videoId || null, userId: entry.userId ?? null, username: str(entry.username) || 'someone', subColor: null };
      if (now || !r.current) start(r, e);
      else {
        r.queue.push(e);
        queueUpdate(r);
      }
    },
    stop: (code) => {
      const r = state.rooms.get(String(code));
      if (r && r.current) stop(r);
    },
    skip: (code) => {
      const r = state.rooms.get(String(code));
      if (r && r.current) advance(r);
    },
  });

  // --- controls ------------------------------------------------------------------------------
  // The stand-ins' origin for every outside media service (the client's media table).
  expose('mediaOrigins', () => ({ youtubeEmbed: standIns.origin, youtubeWatch: standIns.origin, soundcloudWidget: standIns.origin, thumbnails: standIns.origin }));
  expose('musicState', (code) => view(state.rooms.get(String(code)) || null));
  // Entries {videoId, title, channel, duration (seconds)}.
  expose('setMusicCatalogue', (list) => {
    state.catalogue = (Array.isArray(list) ? list : []).filter((e) => isObj(e) && VIDEO_ID.test(str(e.videoId)))
      .map((e) => ({ videoId: e.videoId, title: str(e.title), channel: str(e.channel), duration: Number(e.duration) || 0 }));
    return state.catalogue.length;
  });
  expose('failMusicSearches', (n = 1) => {
    state.searchRule.fail = n;
  });
  // null | 'fail' | 'malformed' | a delay in ms.
  expose('setAlternativesAnswer', (rule = null) => {
    state.alternatives.rule = rule;
  });
  // A page ("dj", "embed", "widget") or one id / track link behaves so from its next load:
  // {version, silent, hang, error (code), end, duration}; null forgets it.
  expose('setMusicPage', (key, behaviour = {}) => standIns.setBehaviour(key, behaviour));
  expose('resetMusicPages', () => standIns.resetBehaviours());
  // The frames loaded (all, or those of a frame number, page or id), with their commands.
  expose('musicFrames', (key) => standIns.frames(key));
  // Into the live frames a key names: {do: 'ready' | 'end' | 'error', code | 'state', state}.
  expose('pushMusicFrame', (key, action) => standIns.push(key, action));
  // Another member's seek or control reaches the room (that member excepted).
  expose('pushMusicAs', (code, who, event, fields = {}) => {
    if (event !== 'music-seek' && event !== 'music-control') throw new Error(`not a pushed music event: ${event}`);
    const u = users.get(who);
    const payload = scoped(String(code), { username: u.username, ...fields });
    for (const id of rooms.onlineIds(String(code))) if (id !== u.id) io.to(`user:${id}`).emit(event, payload);
    log.add({ kind: 'push', event, userId: null, payload });
    return payload;
  });
  expose('stopRoomMusic', (code) => {
    const r = state.rooms.get(String(code));
    if (!r) return;
    r.queue = [];
    if (r.current) stop(r);
    queueUpdate(r);
  });
}
