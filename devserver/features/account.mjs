// Sign-in, second factor, registration, password reset requests and sign-outs, as the chat
// server answers them, plus controls for tests: authenticator secrets and backup codes, the
// gatekeeper, the sign-in rate limit and the open sessions of a user.
// Provides "account": the second factor of a user, for the settings window's setup.
import crypto from 'node:crypto';
import { backupCodes, newSecret, totpAt, totpMatches } from '../lib/totp.mjs';

const USERNAME_RULE = /^[a-z0-9](?:[a-z0-9_-]*[a-z0-9])?$/;
const EMAIL_RULE = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/;
const CHALLENGE_TTL_MS = 5 * 60 * 1000;
const CHALLENGE_MAX_TRIES = 5;

const str = (v) => (typeof v === 'string' ? v : '');

export function register({ app, state, users, log, expose, provide }) {
  state.secondFactors = new Map(); // user id -> {secret, backupCodes: Set}
  state.challenges = new Map(); // challenge token -> {userId, expires, tries}
  state.gatekept = new Set(); // user ids waiting for the gatekeeper
  state.failures = new Map(); // lower-case name -> [times of failed sign-ins]
  state.limit = { max: 10, windowMs: 60000 };
  state.registrations = [];
  state.resetRequests = [];
  state.endedTabSessions = [];
  // Other features' admission rules: signIn(user) and register(username) answer a refusal
  // ({error, code} or {error, field}) or null.
  state.admission = { signIn: [], register: [] };
  const { secondFactors, challenges, gatekept, failures, limit } = state;

  const admissionRefusal = (kind, subject) => state.admission[kind].reduce((found, check) => found || check(subject), null);
  const sessionReply = (user) => ({ token: users.issueToken(user), user: users.publicUser(user) });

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
    const user = users.resolve(username);
    if (!user || !users.passwordMatches(user, password)) {
      recentFailures(key).push(Date.now());
      res.status(401).json({ error: user ? 'Incorrect password.' : 'Username is invalid.' });
      return;
    }
    failures.delete(key);
    if (user.banned) {
      res.status(403).json({ error: 'You have been banned from this server.', code: 'BANNED' });
      return;
    }
    const refusal = admissionRefusal('signIn', user);
    if (refusal) {
      res.status(403).json(refusal);
      return;
    }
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
    const user = users.resolve(challenge.userId);
    const factor = secondFactors.get(challenge.userId);
    let ok = false;
    if (user && factor) {
      if (/^\d{6}$/.test(code)) {
        ok = totpMatches(factor.secret, code);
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
    state.resetRequests.push({ username, known: !!users.resolve(username) });
    res.json({ ok: true });
  });

  function usernameProblem(name) {
    if (name.length < 5) return 'Username must be at least 5 characters.';
    if (name.length > 26) return 'Username must be 26 characters or fewer.';
    if (!USERNAME_RULE.test(name)) return 'Lowercase letters, numbers, underscores, and hyphens only.';
    if (users.resolve(name)) return 'That username is already taken.';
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
    const refusal = admissionRefusal('register', username);
    if (refusal) return res.status(403).json(refusal);
    if (!EMAIL_RULE.test(email)) return fail(400, 'Please enter a valid email address.', 'email');
    const lower = email.toLowerCase();
    if (users.all().some((u) => String(u.email || '').toLowerCase() === lower)) {
      return fail(409, 'An account with that email already exists.', 'email');
    }
    const age = Number(ageText);
    if (!ageText.trim() || !Number.isFinite(age) || age < 18 || age > 120) return fail(400, 'You must be at least 18 years old to register.', 'age');
    if (password.length < 8 || password.length > 128) return fail(400, 'Password must be 8 to 128 characters.', 'password');
    if (referrer && !users.resolve(referrer)) return fail(400, 'No member with that username.', 'referrer');
    const { user, token } = users.create({ username, password, extra: { email } });
    state.registrations.push({ username, email, age: ageText, referrer });
    log.add({ kind: 'registered', userId: user.id });
    return res.status(201).json({ token, user });
  });

  app.post('/api/auth/logout', (req, res) => {
    const token = users.bearer(req);
    if (token) users.endToken(token);
    res.json({ ok: true });
  });

  // Ends the window's (tab's) session; the token itself is revoked by /api/auth/logout.
  app.post('/api/session-logout', (req, res) => {
    const token = str(req.body && req.body.token);
    const sessionId = str(req.body && req.body.sessionId);
    const user = users.fromToken(token);
    if (user && sessionId) state.endedTabSessions.push({ userId: user.id, sessionId });
    res.json({ ok: true });
  });

  // Turns the second factor on; answers the secret and fresh backup codes.
  function enableTotp(who, { secret, backupCodes: codes } = {}) {
    const user = users.get(who);
    const factor = {
      secret: secret || newSecret(),
      backupCodes: new Set((codes || backupCodes(8)).map((c) => String(c).toUpperCase())),
    };
    secondFactors.set(user.id, factor);
    return { secret: factor.secret, backupCodes: [...factor.backupCodes] };
  }
  function disableTotp(who) {
    secondFactors.delete(users.get(who).id);
  }

  expose('enableTotp', enableTotp);
  expose('disableTotp', disableTotp);
  expose('totpCode', (who, offsetSteps = 0) => {
    const factor = secondFactors.get(users.get(who).id);
    if (!factor) throw new Error(`no second factor for ${who}`);
    return totpAt(factor.secret, Date.now(), Number(offsetSteps) || 0);
  });
  expose('setGatekeeper', (who, on = true) => {
    const user = users.get(who);
    if (on) gatekept.add(user.id);
    else gatekept.delete(user.id);
  });
  expose('setLoginRateLimit', (max, windowMs = 60000) => {
    limit.max = Number(max);
    limit.windowMs = Number(windowMs);
    failures.clear();
  });
  expose('sessionsOf', (who) => users.sessionsOf(who));

  provide('account', {
    addAdmissionCheck: (kind, check) => state.admission[kind].push(check),
    enableTotp,
    disableTotp,
    // {secret, backupCodesRemaining} while the second factor is on, otherwise null.
    secondFactorOf(user) {
      const f = secondFactors.get(user.id);
      return f ? { secret: f.secret, backupCodesRemaining: f.backupCodes.size } : null;
    },
  });
}
