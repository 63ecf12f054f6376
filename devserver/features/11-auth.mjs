// Sign-in, second factor, registration, password reset requests and sign-out, as the chat
// server answers them, plus controls for tests: authenticator secrets and backup codes, the
// gatekeeper, the sign-in rate limit, the open sessions of a user and scripted answers.
import crypto from 'node:crypto';

const USERNAME_RULE = /^[a-z0-9](?:[a-z0-9_-]*[a-z0-9])?$/;
const EMAIL_RULE = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/;
const CHALLENGE_TTL_MS = 5 * 60 * 1000;
const CHALLENGE_MAX_TRIES = 5;
const TOTP_STEP_S = 30;
const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function base32Encode(buf) {
  let bits = 0;
  let value = 0;
  let out = '';
  for (const byte of buf) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += BASE32[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += BASE32[(value << (5 - bits)) & 31];
  return out;
}

function base32Decode(text) {
  let bits = 0;
  let value = 0;
  const out = [];
  for (const ch of String(text).toUpperCase().replace(/=+$/, '')) {
    const i = BASE32.indexOf(ch);
    if (i < 0) throw new Error('bad base32');
    value = (value << 5) | i;
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

// RFC 6238 with SHA-1, 30 s steps, 6 digits.
export function totpAt(secret, timeMs, offsetSteps = 0) {
  const counter = Math.floor(timeMs / 1000 / TOTP_STEP_S) + offsetSteps;
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(counter));
  const mac = crypto.createHmac('sha1', base32Decode(secret)).update(msg).digest();
  const o = mac[mac.length - 1] & 15;
  const n = ((mac[o] & 127) << 24) | (mac[o + 1] << 16) | (mac[o + 2] << 8) | mac[o + 3];
  return String(n % 1000000).padStart(6, '0');
}

function backupCode() {
  const raw = base32Encode(crypto.randomBytes(5)).slice(0, 8);
  return `${raw.slice(0, 4)}-${raw.slice(4)}`;
}

const str = (v) => (typeof v === 'string' ? v : '');
function sameText(a, b) {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

export function register({ app, state, control, controlRoute, auth, log }) {
  const secondFactors = new Map(); // user id -> {secret, backupCodes: Set}
  const challenges = new Map(); // challenge token -> {userId, expires, tries}
  const gatekept = new Set(); // user ids waiting for the gatekeeper
  const failures = new Map(); // lower-case name -> [times of failed sign-ins]
  const limit = { max: 10, windowMs: 60000 };
  state.registrations = [];
  state.resetRequests = [];
  state.endedTabSessions = [];
  const scripted = []; // {method, path, status, body, drop, times}

  // Scripted answers for the routes of this file: a JSON body with any status, or a dropped
  // connection ("drop"), `times` times.
  app.use((req, res, next) => {
    const rule = scripted.find((r) => r.times > 0 && r.path === req.path && (r.method === '*' || r.method === req.method));
    if (!rule) {
      next();
      return;
    }
    rule.times -= 1;
    if (rule.drop) req.socket.destroy();
    else res.status(rule.status).json(rule.body);
  });

  function resolveUser(who) {
    if (typeof who === 'number' || /^\d+$/.test(String(who))) return state.users.get(Number(who)) || null;
    return auth.findUserByName(who);
  }
  function mustUser(who) {
    const u = resolveUser(who);
    if (!u) throw new Error(`no such user: ${who}`);
    return u;
  }
  const sessionReply = (user) => ({ token: auth.issueToken(user), user: auth.publicUser(user) });

  function recentFailures(name) {
    const now = Date.now();
    const list = (failures.get(name) || []).filter((t) => now - t < limit.windowMs);
    failures.set(name, list);
    return list;
  }

  app.post('/api/auth/login', (req, res) => {
    const username = str(req.body && req.body.username).trim();
    const password = str(req.body && req.body.password);
    if (!username || !password) {
      res.status(400).json({ error: 'Username and password are required.' });
      return;
    }
    const key = username.toLowerCase();
    if (recentFailures(key).length >= limit.max) {
      res.status(429).json({ error: 'Too many sign-in attempts. Please wait a minute and try again.' });
      return;
    }
    const user = auth.findUserByName(username);
    if (!user || !sameText(String(user.password), password)) {
      recentFailures(key).push(Date.now());
      res.status(401).json({ error: user ? 'Incorrect password.' : 'Username is invalid.' });
      return;
    }
    failures.delete(key);
    if (gatekept.has(user.id)) {
      res.status(403).json({ error: 'Your account is waiting for approval by the server gatekeeper.', code: 'GATEKEEPER' });
      return;
    }
    if (secondFactors.has(user.id)) {
      const challengeToken = crypto.randomBytes(24).toString('hex');
      challenges.set(challengeToken, { userId: user.id, expires: Date.now() + CHALLENGE_TTL_MS, tries: 0 });
      res.json({ requiresTOTP: true, challengeToken });
      return;
    }
    res.json(sessionReply(user));
  });

  app.post('/api/auth/totp/validate', (req, res) => {
    const challengeToken = str(req.body && req.body.challengeToken);
    const code = str(req.body && req.body.code).trim();
    const challenge = challenges.get(challengeToken);
    if (!challenge || challenge.expires < Date.now()) {
      challenges.delete(challengeToken);
      res.status(401).json({ error: 'Your sign-in has expired. Please sign in again.' });
      return;
    }
    const user = state.users.get(challenge.userId);
    const factor = secondFactors.get(challenge.userId);
    let ok = false;
    if (user && factor) {
      if (/^\d{6}$/.test(code)) {
        const now = Date.now();
        ok = [-1, 0, 1].some((d) => totpAt(factor.secret, now, d) === code);
      } else if (/^[A-Za-z0-9]{4}-[A-Za-z0-9]{4}$/.test(code) && factor.backupCodes.has(code.toUpperCase())) {
        factor.backupCodes.delete(code.toUpperCase());
        ok = true;
      }
    }
    if (!ok) {
      challenge.tries += 1;
      if (challenge.tries >= CHALLENGE_MAX_TRIES) challenges.delete(challengeToken);
      res.status(401).json({ error: 'Invalid authentication code.' });
      return;
    }
    challenges.delete(challengeToken);
    res.json(sessionReply(user));
  });

  app.post('/api/auth/forgot-password', (req, res) => {
    const username = str(req.body && req.body.username).trim();
    if (!username) {
      res.status(400).json({ error: 'Username is required.' });
      return;
    }
    // The same answer whether or not the user exists.
    state.resetRequests.push({ username, known: !!auth.findUserByName(username) });
    res.json({ ok: true });
  });

  function usernameProblem(name) {
    if (name.length < 5) return 'Username must be at least 5 characters.';
    if (name.length > 26) return 'Username must be 26 characters or fewer.';
    if (!USERNAME_RULE.test(name)) return 'Lowercase letters, numbers, underscores, and hyphens only.';
    if (auth.findUserByName(name)) return 'That username is already taken.';
    return null;
  }

  app.get('/api/auth/check-username', (req, res) => {
    const problem = usernameProblem(str(req.query.username).trim());
    res.json(problem ? { valid: false, error: problem } : { valid: true, error: '' });
  });

  app.post('/api/auth/register', (req, res) => {
    const b = req.body || {};
    const username = str(b.username).trim();
    const email = str(b.email).trim();
    const ageText = typeof b.age === 'number' ? String(b.age) : str(b.age);
    const password = str(b.password);
    const referrer = str(b.referrer).trim().toLowerCase();
    const fail = (status, error, field) => res.status(status).json(field ? { error, field } : { error });
    const nameProblem = usernameProblem(username);
    if (nameProblem) return fail(nameProblem.includes('taken') ? 409 : 400, nameProblem, 'username');
    if (!EMAIL_RULE.test(email)) return fail(400, 'Please enter a valid email address.', 'email');
    const lower = email.toLowerCase();
    if ([...state.users.values()].some((u) => String(u.email || '').toLowerCase() === lower)) {
      return fail(409, 'An account with that email already exists.', 'email');
    }
    const age = Number(ageText);
    if (!ageText.trim() || !Number.isFinite(age) || age < 18 || age > 120) return fail(400, 'You must be at least 18 years old to register.', 'age');
    if (password.length < 8 || password.length > 128) return fail(400, 'Password must be 8 to 128 characters.', 'password');
    if (referrer && !auth.findUserByName(referrer)) return fail(400, 'No member with that username.', 'referrer');
    const { user, token } = control.createUser({ username, password, extra: { email } });
    state.registrations.push({ username, email, age: ageText, referrer });
    log.add({ kind: 'registered', userId: user.id });
    return res.status(201).json({ token, user });
  });

  app.post('/api/auth/logout', (req, res) => {
    const token = auth.bearer(req);
    if (token) state.tokens.delete(token);
    res.json({ ok: true });
  });

  // Ends the window's (tab's) session; the token itself is revoked by /api/auth/logout.
  app.post('/api/session-logout', (req, res) => {
    const token = str(req.body && req.body.token);
    const sessionId = str(req.body && req.body.sessionId);
    const user = auth.userFromToken(token);
    if (user && sessionId) state.endedTabSessions.push({ userId: user.id, sessionId });
    res.json({ ok: true });
  });

  Object.assign(control, {
    scriptReply(path, { method = 'POST', status = 200, body = {}, drop = false, times = 1 } = {}) {
      scripted.push({ method: String(method).toUpperCase(), path: String(path), status: Number(status), body, drop: !!drop, times: Number(times) || 1 });
    },
    clearScriptedReplies() {
      scripted.length = 0;
    },
    // Turns the second factor on; answers the secret and fresh backup codes.
    enableTotp(who, { secret, backupCodes } = {}) {
      const user = mustUser(who);
      const factor = {
        secret: secret || base32Encode(crypto.randomBytes(20)),
        backupCodes: new Set((backupCodes || Array.from({ length: 8 }, backupCode)).map((c) => String(c).toUpperCase())),
      };
      secondFactors.set(user.id, factor);
      return { secret: factor.secret, backupCodes: [...factor.backupCodes] };
    },
    disableTotp(who) {
      secondFactors.delete(mustUser(who).id);
    },
    totpCode(who, offsetSteps = 0) {
      const factor = secondFactors.get(mustUser(who).id);
      if (!factor) throw new Error(`no second factor for ${who}`);
      return totpAt(factor.secret, Date.now(), Number(offsetSteps) || 0);
    },
    setGatekeeper(who, on = true) {
      const user = mustUser(who);
      if (on) gatekept.add(user.id);
      else gatekept.delete(user.id);
    },
    setLoginRateLimit(max, windowMs = 60000) {
      limit.max = Number(max);
      limit.windowMs = Number(windowMs);
      failures.clear();
    },
    // Number of session tokens the server holds for the user.
    sessionsOf(who) {
      const user = mustUser(who);
      return [...state.tokens.values()].filter((id) => id === user.id).length;
    },
  });

  controlRoute('scriptReply', (p, o) => control.scriptReply(p, o));
  controlRoute('clearScriptedReplies', () => control.clearScriptedReplies());
  controlRoute('enableTotp', (who, o) => control.enableTotp(who, o));
  controlRoute('disableTotp', (who) => control.disableTotp(who));
  controlRoute('totpCode', (who, off) => control.totpCode(who, off));
  controlRoute('setGatekeeper', (who, on) => control.setGatekeeper(who, on));
  controlRoute('setLoginRateLimit', (max, ms) => control.setLoginRateLimit(max, ms));
  controlRoute('sessionsOf', (who) => control.sessionsOf(who));
}
