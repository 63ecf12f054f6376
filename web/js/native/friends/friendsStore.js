// The friends list and who is online, as the server's events leave them; no DOM. Each apply*
// takes an event's payload as it came and returns whether anything changed; malformed input is
// ignored, never thrown.

export const STATUSES = ['online', 'away', 'dnd', 'invisible'];
export const TABS = ['friends', 'requests'];
export const SEARCH_MIN_CHARS = 2;

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

// A user id as a number: a whole number or its digits as text; else null.
export function userIdOf(value) {
  if (typeof value === 'number') return Number.isSafeInteger(value) ? value : null;
  if (typeof value === 'string' && /^\d+$/.test(value.trim())) {
    const n = Number(value.trim());
    return Number.isSafeInteger(n) ? n : null;
  }
  return null;
}

const text = (v) => (typeof v === 'string' ? v : '');
const orNull = (v) => (v === undefined || v === null ? null : v);

export function statusOf(entry) {
  const s = entry ? entry.userStatus ?? entry.userstatus : undefined;
  return STATUSES.includes(s) ? s : 'online';
}

export function statusTextOf(entry) {
  return entry ? text(entry.statusText ?? entry.statustext) : '';
}

// One FriendEntry from the server, or null when it names no user.
export function readEntry(raw) {
  if (!isObject(raw)) return null;
  const id = userIdOf(raw.friend_id);
  if (id === null) return null;
  return { ...raw, friend_id: id, status: raw.status === 'pending' ? 'pending' : 'accepted' };
}

export function displayNameOf(entry, fallback = '?') {
  if (!entry) return fallback;
  return text(entry.display_name) || text(entry.username) || fallback;
}

export function createFriendsStore() {
  const state = { friends: [], onlineUserIds: new Set(), onlineListReceived: false };
  const find = (id) => state.friends.find((f) => f.friend_id === id) || null;

  const store = {
    state,
    get friends() {
      return state.friends;
    },
    find,

    reset() {
      state.friends = [];
      state.onlineUserIds = new Set();
      state.onlineListReceived = false;
    },

    // The online rule: with an online set, membership decides, else the entry's flag; an
    // invisible friend is never online.
    isOnline(entry) {
      if (!entry || statusOf(entry) === 'invisible') return false;
      return state.onlineUserIds.size > 0 ? state.onlineUserIds.has(entry.friend_id) : entry.isOnline === true;
    },
    isUserOnline(id) {
      const uid = userIdOf(id);
      if (uid === null) return false;
      const entry = find(uid);
      if (entry) return store.isOnline(entry);
      return state.onlineUserIds.has(uid);
    },
    // The row state: the presence status while online, else "offline".
    rowState(entry) {
      return store.isOnline(entry) ? statusOf(entry) : 'offline';
    },

    friendState(id) {
      const entry = find(userIdOf(id));
      if (!entry) return 'none';
      if (entry.status === 'accepted') return 'accepted';
      if (entry.direction === 'sent') return 'pending_sent';
      if (entry.direction === 'received') return 'pending_received';
      return 'none';
    },

    onlineIds() {
      return new Set(state.onlineUserIds);
    },

    applyFriendsList(list) {
      if (!Array.isArray(list)) return false;
      const seen = new Set();
      state.friends = list.map(readEntry).filter((e) => e && !seen.has(e.friend_id) && seen.add(e.friend_id));
      // The list's online flags are newer than the connect-time online list for these friends
      // (a new friend who came online since then is only known online from here).
      if (state.onlineListReceived) {
        for (const f of state.friends) {
          if (f.status !== 'accepted' || typeof f.isOnline !== 'boolean') continue;
          if (f.isOnline) state.onlineUserIds.add(f.friend_id);
          else state.onlineUserIds.delete(f.friend_id);
        }
      }
      return true;
    },

    applyRequestReceived(p) {
      if (!isObject(p)) return { changed: false, notice: null };
      const id = userIdOf(p.requesterId);
      if (id === null) return { changed: false, notice: null };
      const name = text(p.username) || text(p.display_name) || 'someone';
      const notice = `Friend request from ${name}`;
      if (find(id)) return { changed: false, notice };
      state.friends.push({
        friend_id: id, status: 'pending', direction: 'received', username: text(p.username),
        display_name: text(p.display_name) || text(p.username), avatar: orNull(p.avatar), role: orNull(p.role),
      });
      return { changed: true, notice };
    },

    applyRequestSent(p) {
      if (!isObject(p)) return false;
      const id = userIdOf(p.friendId);
      if (id === null || find(id)) return false;
      state.friends.push({
        friend_id: id, status: 'pending', direction: 'sent', username: text(p.username),
        display_name: text(p.display_name) || text(p.username), avatar: orNull(p.avatar), role: orNull(p.role),
      });
      return true;
    },

    applyAccepted(p) {
      if (!isObject(p)) return false;
      const id = userIdOf(p.friendId);
      if (id === null) return false;
      const entry = find(id);
      if (entry) {
        entry.status = 'accepted';
        entry.display_name = text(p.display_name) || text(p.username) || entry.display_name;
        if (text(p.username)) entry.username = p.username;
        entry.avatar = orNull(p.avatar ?? entry.avatar);
        entry.role = orNull(p.role ?? entry.role);
        return true;
      }
      state.friends.push({
        friend_id: id, status: 'accepted', direction: 'sent', username: text(p.username),
        display_name: text(p.display_name) || text(p.username), avatar: orNull(p.avatar), role: orNull(p.role),
      });
      return true;
    },

    remove(idValue) {
      const id = userIdOf(idValue);
      const before = state.friends.length;
      state.friends = state.friends.filter((f) => f.friend_id !== id);
      return state.friends.length !== before;
    },

    applyRemoved(p) {
      return isObject(p) ? store.remove(p.friendId) : false;
    },

    applyStatusChanged(p) {
      if (!isObject(p)) return false;
      const entry = find(userIdOf(p.userId));
      if (!entry) return false;
      entry.userStatus = STATUSES.includes(p.status) ? p.status : 'online';
      delete entry.userstatus;
      entry.statusText = text(p.statusText);
      delete entry.statustext;
      return true;
    },

    // A user's changed profile: their entry's names and avatar.
    applyProfileChange(userId, change) {
      const entry = find(userIdOf(userId));
      if (!entry || !isObject(change)) return false;
      if (typeof change.displayName === 'string') entry.display_name = change.displayName;
      if (typeof change.username === 'string') entry.username = change.username;
      if (Object.prototype.hasOwnProperty.call(change, 'avatar')) entry.avatar = typeof change.avatar === 'string' ? change.avatar : null;
      return true;
    },

    applyOnlineList(p) {
      const ids = isObject(p) ? p.userIds : null;
      if (!Array.isArray(ids)) return false;
      state.onlineUserIds = new Set(ids.map(userIdOf).filter((id) => id !== null));
      state.onlineListReceived = true;
      return true;
    },

    // The record to queue as a presence toast, or null when the event is ignored.
    applyPresence(p) {
      if (!state.onlineListReceived || !isObject(p)) return null;
      const id = userIdOf(p.userId);
      if (id === null) return null;
      const online = p.online === true;
      if (online) state.onlineUserIds.add(id);
      else state.onlineUserIds.delete(id);
      const entry = find(id);
      const record = entry
        ? { friend_id: id, display_name: entry.display_name, username: entry.username, avatar: entry.avatar }
        : { friend_id: id, display_name: text(p.display_name), username: text(p.username), avatar: orNull(p.avatar) };
      return { record, online };
    },

    // Accepted friends split by the online rule, and the requests by direction.
    sections() {
      const accepted = state.friends.filter((f) => f.status === 'accepted');
      const pending = state.friends.filter((f) => f.status === 'pending');
      return {
        accepted,
        online: accepted.filter((f) => store.isOnline(f)),
        offline: accepted.filter((f) => !store.isOnline(f)),
        incoming: pending.filter((f) => f.direction === 'received'),
        outgoing: pending.filter((f) => f.direction === 'sent'),
      };
    },

    // An accepted friend whose user or display name is the answer (one leading "@", any case).
    friendByName(answer) {
      const wanted = String(answer ?? '').trim().replace(/^@/, '').toLowerCase();
      if (!wanted) return null;
      return state.friends.find((f) => f.status === 'accepted'
        && (text(f.username).toLowerCase() === wanted || text(f.display_name).toLowerCase() === wanted)) || null;
    },
  };
  return store;
}

export function friendCountText(n) {
  return n === 1 ? '· 1 friend' : `· ${n} friends`;
}

export function unreadBadgeText(count) {
  const n = Number(count);
  if (!Number.isFinite(n) || n <= 0) return '';
  return n > 99 ? '99+' : String(Math.floor(n));
}

export function noFriendNamedText(answer) {
  return `No friend named "${answer}" — you can only message friends from here.`;
}

// The unread count of the DM with a user, from the channel list.
export function dmUnreadFor(channels, userId) {
  if (!Array.isArray(channels)) return 0;
  const dm = dmChannelWith(channels, userId);
  if (!dm) return 0;
  const n = Number(dm.unreadCount ?? dm.unread_count);
  return Number.isFinite(n) ? n : 0;
}

export function dmChannelWith(channels, userId) {
  const id = userIdOf(userId);
  if (id === null || !Array.isArray(channels)) return null;
  return channels.find((c) => isObject(c) && c.is_dm && isObject(c.dm_target) && userIdOf(c.dm_target.id) === id) || null;
}

// Searches in flight: each request gets a number; a reply is matched to its request by its
// `query` (the oldest with that text). A reply without one goes to the newest request that
// every row it holds answers (a user or display name containing the text), else to the oldest
// outstanding one. It is drawn only when that request is the newest.
const rowAnswers = (row, q) => isObject(row) && [row.username, row.display_name]
  .some((n) => typeof n === 'string' && n.toLowerCase().includes(q.toLowerCase()));

export function createSearchTracker() {
  let counter = 0;
  let outstanding = [];
  const requestFor = (reply) => {
    const q = isObject(reply) && typeof reply.query === 'string' ? reply.query.trim() : null;
    if (q !== null) return outstanding.findIndex((r) => r.query === q);
    const rows = isObject(reply) && Array.isArray(reply.users) ? reply.users : [];
    if (rows.length) {
      for (let i = outstanding.length - 1; i >= 0; i--) {
        if (rows.every((row) => rowAnswers(row, outstanding[i].query))) return i;
      }
    }
    return outstanding.length ? 0 : -1;
  };
  return {
    get latest() {
      return counter;
    },
    begin(query) {
      counter += 1;
      outstanding.push({ n: counter, query: String(query) });
      return counter;
    },
    // Requests that never reach the server (too short, disconnected) still make older replies stale.
    skip() {
      counter += 1;
      return counter;
    },
    accept(reply) {
      const i = requestFor(reply);
      if (i < 0) return false;
      const [hit] = outstanding.splice(i, 1);
      return hit.n === counter;
    },
    reset() {
      outstanding = [];
    },
  };
}
