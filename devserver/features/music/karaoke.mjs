// Karaoke's search: "karaoke-search" {query, offset, code, includeBlocked} answers the asking
// socket alone with "karaoke-search-results" {code, results, query, offset, hasMore,
// nextOffset}, pages of a catalogue the tests set, where some videos refuse embedding (left
// out unless `includeBlocked`). Answers can be held back and released in any order.
const PAGE_SIZE = 10;
const QUERY_MAX = 200;
const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');

export function registerKaraoke({ io, state, sockets, expose, use }, { thumbnailOrigin }) {
  const rooms = use('rooms');
  const own = (state.karaoke = { catalogue: [], hold: false, held: [], fail: 0 });

  function search(socket, payload) {
    const code = isObj(payload) && (typeof payload.code === 'string' || typeof payload.code === 'number') ? String(payload.code) : null;
    const room = code === null ? null : rooms.room(code);
    if (!room || !rooms.onlineIds(room.code).includes(socket.data.user.id)) return;
    if (own.fail > 0) {
      own.fail -= 1;
      socket.emit('error-msg', 'Karaoke search failed. Try again.');
      return;
    }
    const query = str(payload.query).trim().slice(0, QUERY_MAX);
    const offset = Number.isSafeInteger(payload.offset) && payload.offset >= 0 ? payload.offset : 0;
    const words = query.toLowerCase().split(/\s+/).filter(Boolean);
    const hits = own.catalogue
      .filter((c) => payload.includeBlocked === true || c.embeddable)
      .filter((c) => words.every((w) => `${c.title} ${c.channel} ${c.tags}`.toLowerCase().includes(w)));
    const page = hits.slice(offset, offset + PAGE_SIZE);
    const results = page.map((c) => ({
      videoId: c.videoId, title: c.title, channel: c.channel, embeddable: c.embeddable,
      thumbnail: `${thumbnailOrigin}/vi/${encodeURIComponent(c.videoId)}/mqdefault.jpg`,
    }));
    const hasMore = offset + page.length < hits.length;
    const answer = { code: room.code, results, query, offset, hasMore, nextOffset: offset + page.length };
    const send = () => socket.emit('karaoke-search-results', answer);
    if (own.hold) own.held.push({ query, offset, send });
    else send();
  }

  io.on('connection', (socket) => {
    socket.on('karaoke-search', (payload) => search(socket, payload));
  });

  // --- controls ------------------------------------------------------------------------------
  // Entries {videoId, title, channel, embeddable (default true), tags (text also searched)}.
  expose('setKaraokeCatalogue', (list) => {
    own.catalogue = (Array.isArray(list) ? list : []).filter((e) => isObj(e) && VIDEO_ID.test(str(e.videoId)))
      .map((e) => ({ videoId: e.videoId, title: str(e.title), channel: str(e.channel), embeddable: e.embeddable !== false, tags: str(e.tags) }));
    return own.catalogue.length;
  });
  // Any payload as "karaoke-search-results" to a user's sockets (answers the server would not
  // write: ids that are no ids, lists that are not lists).
  expose('pushKaraokeResults', (who, payload) => sockets.emitToUser(who, 'karaoke-search-results', payload));
  expose('failKaraokeSearches', (n = 1) => {
    own.fail = n;
  });
  // While held, answers wait; releasing sends those waiting (all, or the one at an index).
  expose('holdKaraokeResults', (on = true) => {
    own.hold = !!on;
  });
  expose('heldKaraokeResults', () => own.held.map(({ query, offset }) => ({ query, offset })));
  expose('releaseKaraokeResults', (index = null) => {
    const out = index === null ? own.held.splice(0) : own.held.splice(index, 1);
    for (const h of out) h.send();
    return out.length;
  });
}
