// My Connections' side of the chat server: each user's favourite rooms (`isFavorite` in that
// user's channel list), the reports about each user with their outcome (added by control,
// asked for by "get-my-reports") and the community guidelines page.
const GUIDELINES_HTML = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Community Guidelines</title></head>
<body><h1>Community Guidelines</h1>
<p>Be kind. No harassment, spam, impersonation or inappropriate content. Reports are reviewed by the staff.</p>
</body></html>`;

export function register({ app, io, state, users, expose, use, onLoaded }) {
  const channels = use('channels');
  state.favorites = new Map(); // user id -> Set of channel ids (as text)
  state.reportsAbout = []; // {id, userId, status, category, reason, target_channel_name, created_at, resolution_note}
  state.nextReportId = 1;

  const favoritesOf = (id) => {
    if (!state.favorites.has(id)) state.favorites.set(id, new Set());
    return state.favorites.get(id);
  };
  onLoaded(() => channels.addView((channel, user) => (channel.is_dm ? {} : { isFavorite: favoritesOf(user.id).has(String(channel.id)) })));

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);
    const roomOf = (payload) => channels.roomOfPayload(payload);
    // The reports about me, without whom they are about.
    socket.on('get-my-reports', () => {
      const reports = state.reportsAbout.filter((r) => r.userId === user.id)
        .map(({ userId, ...rest }) => (void userId, { ...rest }));
      socket.emit('my-reports-list', { reports });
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

  // A report about a user (fields: status, category, reason, target_channel_name, created_at,
  // resolution_note), and a later outcome.
  expose('addReportAbout', (who, fields = {}) => {
    const report = {
      id: state.nextReportId++, status: 'open', category: 'other', reason: '', target_channel_name: null,
      created_at: new Date().toISOString(), resolution_note: null, ...fields, userId: users.get(who).id,
    };
    state.reportsAbout.push(report);
    return { ...report };
  });
  expose('settleReport', (id, status, note = null) => {
    const report = state.reportsAbout.find((r) => r.id === Number(id));
    if (!report) throw new Error(`no report ${id}`);
    Object.assign(report, { status: String(status), resolution_note: note });
    return { ...report };
  });
  expose('favoritesOf', (who) => [...favoritesOf(users.get(who).id)].map(Number));
}
