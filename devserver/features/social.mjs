// The lobby's server side: own status, session information, the open-reports count and the
// notification center's store. Changes one window makes reach the user's other windows the
// way the chat server announces them.
const STATUSES = new Set(['online', 'away', 'dnd', 'invisible']);
const STATUS_TEXT_MAX = 128;
const LIST_MAX = 100;

function canViewReports(user) {
  if (typeof user.canViewReports === 'boolean') return user.canViewReports;
  const perms = Array.isArray(user.permissions) ? user.permissions : [];
  const names = perms.map((p) => (typeof p === 'string' ? p : p && p.name)).filter(Boolean);
  return !!user.isAdmin || !!user.isDev || Number(user.effectiveLevel) >= 50
    || names.includes('*') || names.includes('manage_reports');
}

export function register({ io, state, users, sockets, expose, provide }) {
  state.notifications = new Map(); // user id -> items, newest first
  state.heldStatus = new Map(); // user id -> status answers held back by a test
  state.nextNotificationId = 1;
  state.openReports = 0;
  const { notifications, heldStatus } = state;
  const newItem = (fields) => ({
    id: state.nextNotificationId++, type: 'system', title: '', message: '',
    createdAt: new Date().toISOString(), readAt: null, ...fields,
  });

  const listOf = (userId) => {
    if (!notifications.has(userId)) notifications.set(userId, []);
    return notifications.get(userId);
  };
  const room = (user) => `user:${user.id}`;
  const reportsCount = (user) => ({ allowed: canViewReports(user), count: state.openReports });
  const idOf = (payload) => (payload && typeof payload === 'object' ? Number(payload.id) : NaN);

  io.on('connection', (socket) => {
    const user = socket.data.user;
    socket.emit('session-info', {
      status: STATUSES.has(user.status) ? user.status : 'online',
      statusText: typeof user.statusText === 'string' ? user.statusText : '',
      dmCallsOff: !!user.dmCallsOff,
      differentCountryLogin: !!user.differentCountryLogin,
    });
    socket.emit('reports-count', reportsCount(user));

    socket.on('set-status', (payload) => {
      if (!payload || typeof payload !== 'object' || !STATUSES.has(payload.status)) return;
      user.status = payload.status;
      user.statusText = typeof payload.statusText === 'string' ? payload.statusText.slice(0, STATUS_TEXT_MAX) : '';
      const answer = { status: user.status, statusText: user.statusText };
      if (heldStatus.has(user.id)) heldStatus.get(user.id).push(answer);
      else io.to(room(user)).emit('status-updated', answer);
    });

    socket.on('get-reports-count', () => socket.emit('reports-count', reportsCount(user)));

    socket.on('get-notifications', (...args) => {
      const ack = args[args.length - 1];
      if (typeof ack !== 'function') return;
      const opts = args.length > 1 && args[0] && typeof args[0] === 'object' ? args[0] : {};
      const limit = Math.min(LIST_MAX, Math.max(1, Number(opts.limit) || 50));
      const items = listOf(user.id).filter((n) => opts.includeRead !== false || !n.readAt);
      ack({ notifications: items.slice(0, limit).map((n) => (n && typeof n === 'object' ? { ...n } : n)) });
    });

    socket.on('mark-notification-read', (payload) => {
      const item = listOf(user.id).find((n) => n && n.id === idOf(payload));
      if (!item) return;
      if (!item.readAt) item.readAt = new Date().toISOString();
      socket.to(room(user)).emit('notification:read', { id: item.id });
    });

    socket.on('mark-all-notifications-read', () => {
      const now = new Date().toISOString();
      for (const n of listOf(user.id)) if (!n.readAt) n.readAt = now;
      socket.to(room(user)).emit('notification:clear');
    });

    socket.on('clear-all-notifications', () => {
      notifications.set(user.id, []);
      socket.to(room(user)).emit('notification:clear');
    });

    socket.on('delete-notification', (payload) => {
      const list = listOf(user.id);
      const i = list.findIndex((n) => n && n.id === idOf(payload));
      if (i < 0) return;
      list.splice(i, 1);
      socket.to(room(user)).emit('notification:count', { count: list.filter((n) => !n.readAt).length });
    });
  });

  // Files a notification for the user and pushes it to every window ("notification:new").
  // `raw` stores and sends the fields exactly as given (malformed items for tests).
  expose('pushNotification', (who, fields = {}, { raw = false } = {}) => {
    const u = users.get(who);
    if (raw) {
      if (fields && typeof fields === 'object') listOf(u.id).unshift(fields);
      sockets.emitToUser(u.id, 'notification:new', fields);
      return fields;
    }
    const item = newItem(fields);
    const list = listOf(u.id);
    list.unshift(item);
    if (list.length > LIST_MAX) list.length = LIST_MAX;
    sockets.emitToUser(u.id, 'notification:new', { ...item });
    return item;
  });
  // Stores notifications without pushing them: the next fetch returns them.
  expose('seedNotifications', (who, items) => {
    const u = users.get(who);
    const list = items.map(newItem);
    notifications.set(u.id, list.concat(listOf(u.id)).slice(0, LIST_MAX));
    return list;
  });
  expose('notificationsOf', (who) => listOf(users.get(who).id).map((n) => ({ ...n })));
  // Holds the "status-updated" answers of a user until released (in order).
  expose('holdStatusUpdates', (who) => {
    const u = users.get(who);
    if (!heldStatus.has(u.id)) heldStatus.set(u.id, []);
  });
  expose('releaseStatusUpdates', (who) => {
    const u = users.get(who);
    const held = heldStatus.get(u.id) || [];
    heldStatus.delete(u.id);
    for (const answer of held) io.to(room(u)).emit('status-updated', answer);
  });
  // A new report raises the open count every window shows.
  provide('reportsCount', {
    add(n) {
      state.openReports += n;
      for (const s of io.sockets.sockets.values()) if (s.data.user) s.emit('reports-count', reportsCount(s.data.user));
    },
  });
  expose('setOpenReports', (count) => {
    state.openReports = count;
  });
  expose('userStatus', (who) => {
    const u = users.get(who);
    return { status: u.status || 'online', statusText: u.statusText || '' };
  });
}
