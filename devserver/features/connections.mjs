// My Connections' side of the chat server: each user's favourite rooms (`isFavorite` in that
// user's channel list), the reports filed about each user with their outcome (asked for by
// "get-my-reports"; filed by other members or by control) and the community guidelines page.
const GUIDELINES_HTML = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Community Guidelines</title></head>
<body><h1>Community Guidelines</h1>
<p>Be kind. No harassment, spam, impersonation or inappropriate content. Reports are reviewed by the staff.</p>
</body></html>`;

export function register({ app, io, state, users, expose, use, onLoaded }) {
  const channels = use('channels');
  state.favorites = new Map(); // user id -> Set of channel ids (as text)
  const reports = use('reports');

  const favoritesOf = (id) => {
    if (!state.favorites.has(id)) state.favorites.set(id, new Set());
    return state.favorites.get(id);
  };
  onLoaded(() => channels.addView((channel, user) => (channel.is_dm ? {} : { isFavorite: favoritesOf(user.id).has(String(channel.id)) })));

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);
    const roomOf = (payload) => channels.roomOfPayload(payload);
    // The reports about me, without who filed them.
    socket.on('get-my-reports', () => {
      socket.emit('my-reports-list', { reports: reports.about(user.id).map(reportView) });
    });

    for (const [event, answer, on] of [['favorite-room', 'room-favorited', true], ['unfavorite-room', 'room-unfavorited', false]]) {
      socket.on(event, (payload) => {
        const channel = roomOf(payload);
        if (!channel) return refuse('Room not found');
        const set = favoritesOf(user.id);
        if (on) set.add(String(channel.id));
        else set.delete(String(channel.id));
        io.to(`user:${user.id}`).emit(answer, { channelId: channel.id });
        return undefined;
      });
    }
  });

  app.get('/guidelines', (req, res) => {
    res.setHeader('Content-Type', 'text/html; charset=utf-8');
    res.send(GUIDELINES_HTML);
  });

  // What the reported member sees of a report.
  function reportView(r) {
    const room = r.channelCode ? channels.get(r.channelCode) : null;
    return {
      id: r.id, status: r.status, category: r.category, reason: r.reason,
      target_channel_name: room ? room.name : r.channelName ?? null, created_at: r.createdAt, resolution_note: r.resolutionNote,
    };
  }

  // A report about a user (fields: status, category, reason, target_channel_name, created_at,
  // resolution_note), and a later outcome.
  expose('addReportAbout', (who, fields = {}) => reportView(reports.file({
    type: 'user', category: fields.category ?? 'other', reason: fields.reason ?? '', targetUserId: users.get(who).id,
    status: fields.status ?? 'open', channelName: fields.target_channel_name ?? null, resolutionNote: fields.resolution_note ?? null,
    ...('created_at' in fields ? { createdAt: fields.created_at } : {}),
  })));
  expose('settleReport', (id, status, note = null) => {
    const report = reports.find(id);
    if (!report) throw new Error(`no report ${id}`);
    Object.assign(report, { status: String(status), resolutionNote: note });
    return reportView(report);
  });
  expose('favoritesOf', (who) => [...favoritesOf(users.get(who).id)].map(Number));
}
