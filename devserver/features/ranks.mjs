// The patron rankings: GET /api/rankings, ordered by the users' patron points, and a control
// that changes a user's points and pushes "rankings-updated" to everyone (and the user's new
// member record to the rooms they are in).
export function register({ app, io, state, users, expose, use }) {
  const rooms = use('rooms');
  const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
  const points = (u) => num(u.patronSpent) + num(u.patronReceived);

  function rankings() {
    const patrons = users.all().filter((u) => points(u) > 0)
      .sort((a, b) => points(b) - num(b.patronRankDeduction) - (points(a) - num(a.patronRankDeduction)) || a.id - b.id)
      .map((u) => ({
        user_id: u.id, username: u.username, display_name: u.displayName || u.username, avatar: u.avatar || '',
        avatar_shape: u.avatarShape || 'circle', total_qz: points(u), total_spent: num(u.patronSpent),
        total_received: num(u.patronReceived), rank_points: points(u), rank_deduction: num(u.patronRankDeduction),
      }));
    return { patrons };
  }
  state.rankings = rankings;

  app.get('/api/rankings', users.requireUser, (req, res) => res.json(rankings()));

  expose('setPatronPoints', (who, { spent, received, deduction } = {}) => {
    const u = users.get(who);
    if (spent !== undefined) u.patronSpent = num(spent);
    if (received !== undefined) u.patronReceived = num(received);
    if (deduction !== undefined) u.patronRankDeduction = num(deduction);
    const record = rankings();
    io.emit('rankings-updated', record);
    rooms.memberChanged(u.id);
    return record;
  });
  expose('rankings', () => rankings());
}
