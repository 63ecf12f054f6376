// The user records and session tokens every feature shares (state.users, state.tokens), and the
// one way to find a user: resolve(who) takes an id (a number) or a user name in any case.
import crypto from 'node:crypto';

export function publicUser(u) {
  if (!u) return null;
  const { password, ...rest } = u;
  void password;
  return { ...rest };
}

// Constant-time comparison of two texts.
export function sameText(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

export function createUsers(state) {
  const records = new Map(); // id -> user record (with password)
  const tokens = new Map(); // token -> user id
  state.users = records;
  state.tokens = tokens;
  let nextId = 1;

  function resolve(who) {
    if (typeof who === 'number') return records.get(who) || null;
    if (typeof who !== 'string') return null;
    const name = who.toLowerCase();
    for (const u of records.values()) if (u.username.toLowerCase() === name) return u;
    return null;
  }
  function get(who) {
    const u = resolve(who);
    if (!u) throw new Error(`no such user: ${who}`);
    return u;
  }
  // The id of a user, also of one already deleted when given as a number (its sockets may
  // still be open).
  const idOf = (who) => (typeof who === 'number' ? who : resolve(who)?.id ?? null);

  function issueToken(user) {
    const token = crypto.randomBytes(24).toString('hex');
    tokens.set(token, user.id);
    return token;
  }
  function fromToken(token) {
    if (!token) return null;
    const id = tokens.get(String(token));
    return id === undefined ? null : records.get(id) || null;
  }
  function bearer(req) {
    const m = /^Bearer\s+(.+)$/i.exec(req.headers.authorization || '');
    return m ? m[1].trim() : '';
  }
  const fromRequest = (req) => fromToken(bearer(req));
  function revokeTokens(who) {
    const id = idOf(who);
    for (const [t, owner] of tokens) if (owner === id) tokens.delete(t);
  }

  function create(fields = {}) {
    const id = nextId++;
    const username = fields.username || `user${id}`;
    const user = {
      id,
      username,
      displayName: fields.displayName || username,
      password: fields.password || 'password123',
      avatar: fields.avatar || '',
      status: 'online',
      isAdmin: !!fields.isAdmin,
      isDev: !!fields.isDev,
      role: fields.role || { name: 'Member', color: null, level: 0 },
      permissions: fields.permissions || [],
      ...fields.extra,
    };
    records.set(id, user);
    return { user: publicUser(user), token: issueToken(user) };
  }

  return {
    create,
    resolve,
    get,
    idOf,
    all: () => [...records.values()],
    remove(id) {
      records.delete(id);
      revokeTokens(id);
    },
    publicUser,
    passwordMatches: (user, password) => typeof password === 'string' && password !== '' && sameText(user.password, password),
    issueToken,
    fromToken,
    fromRequest,
    bearer,
    revokeTokens,
    endToken: (token) => tokens.delete(String(token)),
    // Number of session tokens the server holds for the user.
    sessionsOf: (who) => {
      const id = get(who).id;
      return [...tokens.values()].filter((owner) => owner === id).length;
    },
    requireUser(req, res, next) {
      const user = fromRequest(req);
      if (!user) {
        res.status(401).json({ error: 'Authentication required' });
        return;
      }
      req.user = user;
      next();
    },
    controls: {
      createUser: create,
      tokenFor(who) {
        const u = resolve(who);
        return u ? issueToken(u) : null;
      },
    },
  };
}
