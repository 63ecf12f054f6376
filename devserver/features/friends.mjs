// Friendships (pending with their requester, accepted), blocked pairs, presence from live
// sockets and the user search. Every answer goes to all sockets of the users concerned, as the
// chat server sends it; a malformed or refused request gets "error-msg" and changes nothing.
const STATUSES = new Set(['online', 'away', 'dnd', 'invisible']);
const SEARCH_MIN = 2;
const SEARCH_MAX = 20;

export function register({ io, state, users, sockets, expose, provide, use }) {
  const blocklists = use('blocklists');
  state.links = new Map(); // "low:high" -> { a, b, status, requester }
  state.blocks = new Set(); // "blocker>blocked"
  state.heldSearches = []; // { socket, query } answers held back by a test
  state.holdQueries = new Set(); // queries whose answers are held
  state.echoQuery = true;
  state.heldOnlineLists = new Map(); // user id -> sockets whose connect-time online list is held
  const { links, blocks } = state;

  const keyOf = (a, b) => (a < b ? `${a}:${b}` : `${b}:${a}`);
  const linkOf = (a, b) => links.get(keyOf(a, b)) || null;
  const otherOf = (link, id) => (link.a === id ? link.b : link.a);
  const blocked = (a, b) => blocks.has(`${a}>${b}`) || blocks.has(`${b}>${a}`) || blocklists.isBlockedBetween(a, b);
  const room = (id) => `user:${id}`;
  const toUser = (id, event, payload) => io.to(room(id)).emit(event, payload);

  const liveSockets = (id) => [...io.sockets.sockets.values()].filter((s) => s.data.user && s.data.user.id === id);
  const onlineIds = () => [...new Set([...io.sockets.sockets.values()].map((s) => s.data.user && s.data.user.id).filter(Boolean))];
  const statusOf = (u) => (STATUSES.has(u.status) ? u.status : 'online');

  const card = (u) => ({
    username: u.username, display_name: u.displayName || u.username, avatar: u.avatar || null, role: u.role || null,
  });
  function entryFor(viewerId, link) {
    const other = users.resolve(otherOf(link, viewerId));
    if (!other) return null;
    const entry = {
      friend_id: other.id, status: link.status, ...card(other), userStatus: statusOf(other),
      statusText: typeof other.statusText === 'string' ? other.statusText : '',
      isOnline: liveSockets(other.id).length > 0,
    };
    if (link.status === 'pending') entry.direction = link.requester === viewerId ? 'sent' : 'received';
    return entry;
  }
  const entriesOf = (id) => [...links.values()].filter((l) => l.a === id || l.b === id).map((l) => entryFor(id, l)).filter(Boolean);
  const friendIdsOf = (id) => [...links.values()].filter((l) => l.status === 'accepted' && (l.a === id || l.b === id)).map((l) => otherOf(l, id));

  function presence(user, online) {
    if (statusOf(user) === 'invisible') return;
    const payload = { userId: user.id, online, ...card(user) };
    for (const id of friendIdsOf(user.id)) toUser(id, 'friend:presence', payload);
  }

  // A user id from a payload: a whole number naming a known user, else null.
  function targetOf(payload, key) {
    const v = payload && typeof payload === 'object' ? payload[key] : undefined;
    const id = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
    if (!Number.isSafeInteger(id)) return null;
    return users.resolve(id);
  }

  function answerSearch(socket, query, list) {
    const reply = { users: list };
    if (state.echoQuery) reply.query = query;
    socket.emit('user-search-results', reply);
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);
    if (state.heldOnlineLists.has(user.id)) state.heldOnlineLists.get(user.id).push(socket);
    else socket.emit('global-online-users', { userIds: onlineIds() });
    if (liveSockets(user.id).length === 1) presence(user, true);
    socket.on('disconnect', () => {
      if (liveSockets(user.id).length === 0) presence(user, false);
    });

    socket.on('get-friends', () => socket.emit('friends-list', entriesOf(user.id)));

    socket.on('set-status', (payload) => {
      if (!payload || typeof payload !== 'object' || !STATUSES.has(payload.status)) return;
      const statusText = typeof payload.statusText === 'string' ? payload.statusText : '';
      for (const id of friendIdsOf(user.id)) {
        toUser(id, 'friend-status-changed', { userId: user.id, status: payload.status, statusText });
      }
    });

    socket.on('send-friend-request', (payload) => {
      const target = targetOf(payload, 'targetUserId');
      if (!target) return refuse('User not found');
      if (target.id === user.id) return refuse('You cannot add yourself');
      if (linkOf(user.id, target.id)) return refuse('A friendship or request already exists');
      if (blocked(user.id, target.id)) return refuse('Cannot send a friend request to this user');
      links.set(keyOf(user.id, target.id), { a: user.id, b: target.id, status: 'pending', requester: user.id });
      toUser(user.id, 'friend-request-sent', { friendId: target.id, ...card(target) });
      toUser(target.id, 'friend-request-received', { requesterId: user.id, ...card(user) });
      return undefined;
    });

    socket.on('friend-request-action', (payload) => {
      const requester = targetOf(payload, 'requesterId');
      const action = payload && typeof payload === 'object' ? payload.action : undefined;
      if (!requester || (action !== 'accept' && action !== 'decline')) return refuse('Invalid friend request action');
      const link = linkOf(user.id, requester.id);
      if (!link || link.status !== 'pending' || link.requester !== requester.id) return refuse('No such friend request');
      if (action === 'decline') {
        links.delete(keyOf(user.id, requester.id));
        toUser(requester.id, 'friend-removed', { friendId: user.id });
        return undefined;
      }
      link.status = 'accepted';
      toUser(user.id, 'friend-request-accepted', { friendId: requester.id, ...card(requester) });
      toUser(requester.id, 'friend-request-accepted', { friendId: user.id, ...card(user) });
      return undefined;
    });

    socket.on('cancel-friend-request', (payload) => {
      const target = targetOf(payload, 'targetUserId');
      const link = target ? linkOf(user.id, target.id) : null;
      if (!link || link.status !== 'pending' || link.requester !== user.id) return refuse('No such friend request');
      links.delete(keyOf(user.id, target.id));
      toUser(target.id, 'friend-removed', { friendId: user.id });
      return undefined;
    });

    socket.on('remove-friend', (payload) => {
      const other = targetOf(payload, 'friendId');
      const link = other ? linkOf(user.id, other.id) : null;
      if (!link || link.status !== 'accepted') return refuse('Not in your friends list');
      links.delete(keyOf(user.id, other.id));
      toUser(user.id, 'friend-removed', { friendId: other.id });
      toUser(other.id, 'friend-removed', { friendId: user.id });
      return undefined;
    });

    socket.on('search-users', (payload) => {
      const raw = payload && typeof payload === 'object' ? payload.query : undefined;
      if (typeof raw !== 'string') return refuse('Invalid search');
      const query = raw.trim();
      const needle = query.toLowerCase();
      const found = needle.length < SEARCH_MIN ? [] : users.all()
        .filter((u) => u.id !== user.id && (u.username.toLowerCase().includes(needle)
          || String(u.displayName || '').toLowerCase().includes(needle)))
        .slice(0, SEARCH_MAX)
        .map((u) => ({ id: u.id, ...card(u), subColor: u.subColor || null }));
      if (state.holdQueries.has(query)) state.heldSearches.push({ socket, query: raw, found });
      else answerSearch(socket, raw, found);
      return undefined;
    });
  });

  provide('friendships', {
    areFriends: (a, b) => linkOf(a, b)?.status === 'accepted',
    isBlocked: blocked,
    // Ends any friendship or request between two users; both hear "friend-removed".
    endFriendship(a, b) {
      if (!links.delete(keyOf(a, b))) return;
      toUser(a, 'friend-removed', { friendId: b });
      toUser(b, 'friend-removed', { friendId: a });
    },
  });

  const idOf = (who) => users.get(who).id;
  // Makes two users friends (accepted both ways).
  expose('befriend', (a, b) => {
    const x = idOf(a);
    const y = idOf(b);
    links.set(keyOf(x, y), { a: x, b: y, status: 'accepted', requester: x });
  });
  // A pending request from one user to another.
  expose('requestFriend', (from, to) => {
    const x = idOf(from);
    const y = idOf(to);
    links.set(keyOf(x, y), { a: x, b: y, status: 'pending', requester: x });
  });
  expose('blockUser', (blocker, blockedUser) => {
    blocks.add(`${idOf(blocker)}>${idOf(blockedUser)}`);
  });
  // What one user's friends list holds: [{ id, status, direction }].
  expose('friendshipsOf', (who) => entriesOf(idOf(who)).map((e) => ({ id: e.friend_id, status: e.status, direction: e.direction })));
  // Holds the answers to a query (trimmed) until released.
  expose('holdSearch', (query) => {
    state.holdQueries.add(String(query));
  });
  expose('releaseSearch', (query) => {
    state.holdQueries.delete(String(query));
    const held = state.heldSearches.filter((h) => h.query.trim() === String(query));
    state.heldSearches = state.heldSearches.filter((h) => !held.includes(h));
    for (const h of held) answerSearch(h.socket, h.query, h.found);
  });
  // Whether search answers carry the query they answer.
  expose('echoSearchQuery', (on) => {
    state.echoQuery = !!on;
  });
  expose('onlineUserIds', () => onlineIds());
  // Holds the online list a user's next connections get on connect, until released.
  expose('holdOnlineList', (who) => {
    state.heldOnlineLists.set(idOf(who), []);
  });
  expose('releaseOnlineList', (who) => {
    const id = idOf(who);
    const held = state.heldOnlineLists.get(id) || [];
    state.heldOnlineLists.delete(id);
    for (const s of held) if (s.connected) s.emit('global-online-users', { userIds: onlineIds() });
  });
  void sockets;
}
