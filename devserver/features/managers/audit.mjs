// The audit log: every administrative and moderation action the server records, read by staff
// page by page, newest first. Provides "audit" ({record}) to the features that record actions;
// a control seeds entries for tests.
const CATEGORY_OF = {
  ban_user: 'moderation', unban_user: 'moderation', kick_user: 'moderation', mute_user: 'moderation',
  unmute_user: 'moderation', room_ban_user: 'moderation', room_unban_user: 'moderation', room_kick_user: 'moderation',
  promote_user: 'user_mgmt', demote_user: 'user_mgmt', transfer_admin: 'user_mgmt', delete_user: 'user_mgmt', change_password: 'user_mgmt',
  create_role: 'roles', update_role: 'roles', delete_role: 'roles', assign_role: 'roles', revoke_role: 'roles',
  create_channel: 'channels', delete_channel: 'channels', rename_channel: 'channels',
  delete_message: 'content', pin_message: 'content', archive_messages: 'content', upload_emoji: 'content', delete_emoji: 'content', upload_sound: 'content',
  login: 'auth', login_failed: 'auth', admin_recover: 'auth',
};
const SEVERITIES = new Set(['critical', 'warning', 'info']);
const MAX_LIMIT = 200;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');
const posInt = (v, fallback) => {
  const n = Number(v);
  return Number.isSafeInteger(n) && n >= 1 ? n : fallback;
};
const timeOf = (v) => {
  const t = Date.parse(str(v));
  return Number.isNaN(t) ? null : t;
};

export function registerAudit({ app, state, users, expose, provide }) {
  const own = (state.audit = { entries: [], nextId: 1 });

  // One entry; the category follows the action unless given; the time is now unless given.
  function record(fields = {}) {
    const action = str(fields.action) || 'unknown';
    const entry = {
      id: own.nextId++,
      action,
      category: typeof fields.category === 'string' ? fields.category : CATEGORY_OF[action] || '',
      severity: SEVERITIES.has(fields.severity) ? fields.severity : 'info',
      created_at: str(fields.created_at) || new Date().toISOString(),
    };
    for (const k of ['actor_name', 'target_user_name', 'target_channel_name', 'ip_address']) if (str(fields[k])) entry[k] = fields[k];
    if (isObj(fields.metadata)) entry.metadata = { ...fields.metadata };
    own.entries.push(entry);
    return entry;
  }
  provide('audit', { record });

  // Newest first; entries without a readable time last.
  const ordered = () => [...own.entries].sort((a, b) => (timeOf(b.created_at) ?? -Infinity) - (timeOf(a.created_at) ?? -Infinity) || b.id - a.id);

  // `q` is plain text, matched without case against actor, target, action and details.
  function matches(e, q) {
    if (!q) return true;
    const hay = [e.actor_name, e.target_user_name, e.target_channel_name, e.action, e.action.replace(/_/g, ' '), JSON.stringify(e.metadata || {})]
      .map((v) => str(v).toLowerCase());
    return hay.some((h) => h.includes(q));
  }

  function staffOnly(req, res) {
    const user = users.fromRequest(req);
    if (!user) {
      res.status(401).json({ error: 'Authentication required' });
      return null;
    }
    if (!user.isAdmin && !user.isDev) {
      res.status(403).json({ error: 'Staff only' });
      return null;
    }
    return user;
  }

  app.get('/api/admin/audit-logs/stats', (req, res) => {
    if (!staffOnly(req, res)) return;
    const counts = new Map();
    const actors = new Map();
    const dayAgo = Date.now() - 86400000;
    let last24h = 0;
    for (const e of own.entries) {
      counts.set(e.severity, (counts.get(e.severity) || 0) + 1);
      if (e.actor_name) actors.set(e.actor_name, (actors.get(e.actor_name) || 0) + 1);
      if ((timeOf(e.created_at) ?? 0) >= dayAgo) last24h += 1;
    }
    res.json({
      bySeverity: [...counts].map(([severity, cnt]) => ({ severity, cnt })),
      topActors: [...actors].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([actor_name, cnt]) => ({ actor_name, cnt })),
      last24h,
    });
  });

  app.get('/api/admin/audit-logs', (req, res) => {
    if (!staffOnly(req, res)) return;
    const page = posInt(req.query.page, 1);
    const limit = Math.min(posInt(req.query.limit, 50), MAX_LIMIT);
    const category = str(req.query.category);
    const severity = str(req.query.severity);
    const q = str(req.query.q).trim().toLowerCase();
    const from = timeOf(req.query.from);
    const to = timeOf(req.query.to);
    const all = ordered().filter((e) => {
      const t = timeOf(e.created_at);
      return (!category || e.category === category) && (!severity || e.severity === severity) && matches(e, q)
        && (from === null || (t !== null && t >= from)) && (to === null || (t !== null && t <= to));
    });
    const pages = Math.max(1, Math.ceil(all.length / limit));
    res.json({ total: all.length, pages, logs: all.slice((page - 1) * limit, page * limit) });
  });

  // Entries for a test, in the server's own form; clearAuditLogs empties the record.
  expose('seedAuditLogs', (entries) => (Array.isArray(entries) ? entries.map((e) => record(e)).length : 0));
  expose('clearAuditLogs', () => {
    own.entries.length = 0;
  });
}
