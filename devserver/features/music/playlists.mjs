// Saved playlists, kept per user: REST under /api/music/playlists with the bearer token (401
// without one). A playlist holds at most 500 http(s) tracks; a new or replacing save keeps the
// first 500, an append keeps what fits and answers how many it `skipped`. Every playlist
// answers 404 to anyone but its owner.
const LIMIT = 500;
const NAME_MAX = 80;
const TITLE_MAX = 200;
const URL_MAX = 1000;
const VIDEO_ID = /(?:youtu\.be\/|[?&]v=|\/(?:embed|shorts|live)\/)([A-Za-z0-9_-]{11})/;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');

function httpUrl(text) {
  if (typeof text !== 'string' || text.length > URL_MAX) return null;
  try {
    const u = new URL(text);
    return u.protocol === 'http:' || u.protocol === 'https:' ? text : null;
  } catch {
    return null;
  }
}

// A list of tracks as given, or null when it is not a list of http(s) tracks.
function readTracks(list) {
  if (!Array.isArray(list)) return null;
  const out = [];
  for (const t of list) {
    const url = isObj(t) ? httpUrl(t.url) : null;
    if (!url) return null;
    out.push({ url, title: str(t.title).trim().slice(0, TITLE_MAX) || 'Untitled track', artist: str(t.artist).trim().slice(0, TITLE_MAX) });
  }
  return out;
}

function readName(v) {
  const name = str(v).trim();
  return name && name.length <= NAME_MAX ? name : null;
}

export function registerPlaylists({ app, state, users, expose }) {
  const own = (state.playlists = { byUser: new Map(), nextId: 1 });
  const listOf = (userId) => {
    if (!own.byUser.has(userId)) own.byUser.set(userId, []);
    return own.byUser.get(userId);
  };
  const coverOf = (t) => {
    const m = VIDEO_ID.exec(t.url);
    return m ? m[1] : t.url;
  };
  const summary = (p) => ({ id: p.id, name: p.name, count: p.tracks.length, covers: p.tracks.slice(0, 4).map(coverOf), updatedAt: p.updatedAt });
  const full = (p) => ({ id: p.id, name: p.name, tracks: p.tracks.map((t) => ({ ...t })), updatedAt: p.updatedAt });
  function make(userId, name, tracks, updatedAt = new Date().toISOString()) {
    const p = { id: own.nextId++, name, tracks: tracks.slice(0, LIMIT), updatedAt };
    listOf(userId).unshift(p);
    return p;
  }
  const bad = (res, error) => res.status(400).json({ error });
  // The request's playlist when the user owns it, else the 404 sent.
  function owned(req, res) {
    const id = /^\d{1,9}$/.test(req.params.id) ? Number(req.params.id) : null;
    const p = id === null ? null : listOf(req.user.id).find((x) => x.id === id);
    if (!p) res.status(404).json({ error: 'Playlist not found' });
    return p;
  }
  const withUser = (req, res, next) => {
    const user = users.fromRequest(req);
    if (!user) {
      res.status(401).json({ error: 'Authentication required' });
      return;
    }
    req.user = user;
    next();
  };

  app.get('/api/music/playlists', withUser, (req, res) => res.json({ playlists: listOf(req.user.id).map(summary) }));
  app.post('/api/music/playlists', withUser, (req, res) => {
    const b = isObj(req.body) ? req.body : {};
    const name = readName(b.name);
    if (!name) return bad(res, 'A playlist name has 1 to 80 characters');
    const tracks = b.tracks === undefined ? [] : readTracks(b.tracks);
    if (!tracks) return bad(res, 'Tracks must be web links');
    return res.json({ playlist: full(make(req.user.id, name, tracks)) });
  });
  app.get('/api/music/playlists/:id', withUser, (req, res) => {
    const p = owned(req, res);
    if (p) res.json({ playlist: full(p) });
  });
  app.put('/api/music/playlists/:id', withUser, (req, res) => {
    const p = owned(req, res);
    if (!p) return undefined;
    const b = isObj(req.body) ? req.body : {};
    let skipped = 0;
    if (b.name !== undefined) {
      const name = readName(b.name);
      if (!name) return bad(res, 'A playlist name has 1 to 80 characters');
      p.name = name;
    } else if (b.tracks !== undefined) {
      const tracks = readTracks(b.tracks);
      if (!tracks) return bad(res, 'Tracks must be web links');
      p.tracks = tracks.slice(0, LIMIT);
    } else if (b.append !== undefined) {
      const tracks = readTracks(b.append);
      if (!tracks) return bad(res, 'Tracks must be web links');
      const room = Math.max(0, LIMIT - p.tracks.length);
      skipped = Math.max(0, tracks.length - room);
      p.tracks = p.tracks.concat(tracks.slice(0, room));
    } else {
      return bad(res, 'Nothing to change');
    }
    p.updatedAt = new Date().toISOString();
    return res.json({ playlist: full(p), skipped });
  });
  app.delete('/api/music/playlists/:id', withUser, (req, res) => {
    const p = owned(req, res);
    if (!p) return;
    const list = listOf(req.user.id);
    list.splice(list.indexOf(p), 1);
    res.json({ success: true });
  });

  // --- controls ------------------------------------------------------------------------------
  // A user's playlists, newest first: [{name, tracks, updatedAt}] (tracks taken as given).
  expose('setPlaylists', (who, lists = []) => {
    const id = users.get(who).id;
    own.byUser.set(id, []);
    for (const l of [...lists].reverse()) make(id, str(l.name) || 'Playlist', Array.isArray(l.tracks) ? l.tracks : [], l.updatedAt || new Date().toISOString());
    return listOf(id).map(summary);
  });
  expose('playlistsOf', (who) => listOf(users.get(who).id).map(full));
}
