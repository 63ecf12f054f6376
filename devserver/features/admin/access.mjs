// Who may join and stay, as the chat server enforces it: the ban list over the members
// feature's ban flag, the deleted accounts ("delete-user" and self-deletion), the registration
// whitelist, the gatekeeper's invitations (sign-in refused with "GATEKEEPER", live sessions
// ended with "force-logout" {reason: "gatekeeper"}), the invite code and accounts made by
// staff. A refused request gets "admin-error" and changes nothing.
import crypto from 'node:crypto';

const WHITELIST_MAX = 20;
const INVITE_MAX = 26;
const CREATE_NAME_MAX = 50;
const REASON_MAX = 200;
const EMAIL_MAX = 120;
const SEARCH_LIMIT = 20;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;
const NO_RIGHT = 'You do not have permission to do that.';

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : '');
const lower = (s) => s.toLowerCase();

export function registerAccess({ io, state: shared, users, sockets, log, expose, use, onLoaded }) {
  const state = {};
  shared.accessTools = state;
  const rights = use('memberRights');
  const settings = use('serverSettings');
  const account = use('account');
  state.deleted = []; // {username, display_name, reason, deleted_at}
  state.whitelist = []; // user names as added
  state.invitations = []; // user names as added
  state.banTimes = new Map(); // user id -> when the ban was asked for
  state.deletions = []; // deletions asked for, kept once the account is gone

  const isStaff = (u) => !!u.isAdmin || !!u.isDev;
  const listed = (list, name) => list.some((n) => lower(n) === lower(name));
  const gatekeeperOn = () => settings.get('gatekeeper_enabled') === 'true';
  const shutOut = (u) => gatekeeperOn() && !u.isAdmin && !listed(state.invitations, u.username);
  const banList = () => users.all().filter((u) => u.banned)
    .map((u) => ({ user_id: u.id, username: u.username, reason: text(u.banReason), created_at: text(u.bannedAt) || state.banTimes.get(u.id) || '' }));
  function noteDeletion(target, reason) {
    const { id, username, displayName } = target;
    state.deletions.push({ id, entry: { username, display_name: displayName || username, reason, deleted_at: new Date().toISOString() } });
  }
  // The accounts deleted so far, newest first.
  function deletedList() {
    for (const d of state.deletions.splice(0)) if (!users.resolve(d.id)) state.deleted.unshift(d.entry);
    return state.deleted.map((d) => ({ ...d }));
  }
  const names = (list) => list.map((username) => ({ username }));

  // Ends every live session of users the gatekeeper now keeps out.
  function enforceGatekeeper() {
    for (const s of io.of('/').sockets.values()) {
      const u = s.data.user;
      if (!u || !shutOut(u)) continue;
      s.emit('force-logout', { reason: 'gatekeeper' });
      log.add({ kind: 'push', event: 'force-logout', userId: u.id, payload: { reason: 'gatekeeper' } });
      users.revokeTokens(u.id);
      s.disconnect(true);
    }
  }

  onLoaded(() => {
    account.addAdmissionCheck('signIn', (u) => (shutOut(u)
      ? { error: 'This server is invite-only. Ask an administrator for an invitation.', code: 'GATEKEEPER' } : null));
    account.addAdmissionCheck('register', (name) => (settings.get('whitelist_enabled') === 'true' && !listed(state.whitelist, name)
      ? { error: 'Registration is limited to whitelisted usernames.', field: 'username' } : null));
  });

  // A user name of a list request: trimmed, 1..max characters, no control characters.
  function listName(p, max) {
    const name = isObj(p) ? text(p.username).trim() : '';
    if (!name || [...name].length > max) return { error: `Username must be 1-${max} characters.` };
    if (CONTROL.test(name)) return { error: 'Username cannot contain control characters.' };
    return { name };
  }

  function createProblem(p) {
    const name = text(p.username).trim();
    if (!name || [...name].length > CREATE_NAME_MAX) return `Username must be 1-${CREATE_NAME_MAX} characters.`;
    if (CONTROL.test(name)) return 'Username cannot contain control characters.';
    if (users.resolve(name)) return 'Username is already taken.';
    const password = text(p.password);
    if (password.length < 8 || password.length > 128) return 'Password must be 8-128 characters.';
    if (p.email !== undefined && typeof p.email !== 'string') return 'Email must be text.';
    if (text(p.email).trim().length > EMAIL_MAX) return `Email must be ${EMAIL_MAX} characters or fewer.`;
    if (p.age !== null && p.age !== undefined && !(Number.isInteger(p.age) && p.age >= 13 && p.age <= 120)) {
      return 'Age must be a whole number from 13 to 120.';
    }
    return null;
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    if (shutOut(user)) {
      enforceGatekeeper();
      return;
    }
    const fail = (message) => socket.emit('admin-error', message);
    // A handler for callers who pass `allowed`; anyone else gets "admin-error".
    const on = (event, allowed, fn) => socket.on(event, (...args) => {
      if (!allowed(user)) return fail(NO_RIGHT);
      return fn(typeof args[0] === 'function' ? undefined : args[0]);
    });
    const staffOnly = isStaff;
    const adminOnly = (u) => !!u.isAdmin;

    // Bans and deletions are the members feature's (and the settings window's): the time of a
    // ban and each deletion's record are taken here, before its handler runs, and count once
    // the user is banned or gone.
    socket.use(([event, payload], next) => {
      const id = isObj(payload) ? Number(payload.userId) : NaN;
      const target = Number.isSafeInteger(id) ? users.resolve(id) : null;
      if (target && event === 'ban-user' && !target.banned) state.banTimes.set(target.id, new Date().toISOString());
      else if (target && event === 'delete-user') noteDeletion(target, text(payload.reason).trim().slice(0, REASON_MAX));
      else if (event === 'self-delete-account') noteDeletion(user, '');
      // The switch is stored by the settings handler; once it is on, live sessions are checked.
      else if (event === 'update-server-setting' && isObj(payload) && payload.key === 'gatekeeper_enabled') {
        setImmediate(() => {
          if (gatekeeperOn()) enforceGatekeeper();
        });
      }
      next();
    });

    on('get-bans', (u) => isStaff(u) || rights.callerPerms(u).canBan, () => socket.emit('ban-list', banList()));
    on('get-deleted-users', staffOnly, () => socket.emit('deleted-users-list', deletedList()));

    // A list of names (the whitelist, the invitations): read, add and remove, each answered
    // with the fresh list.
    function nameList({ key, get, add, remove, listEvent, max, allowed, removed = () => {} }) {
      const send = () => socket.emit(listEvent, names(state[key]));
      on(get, allowed, send);
      on(add, allowed, (p) => {
        const { name, error } = listName(p, max);
        if (error) return fail(error);
        if (!listed(state[key], name)) state[key].push(name);
        return send();
      });
      on(remove, allowed, (p) => {
        const name = isObj(p) ? text(p.username).trim() : '';
        state[key] = state[key].filter((x) => lower(x) !== lower(name));
        send();
        removed();
      });
    }
    nameList({ key: 'whitelist', get: 'get-whitelist', add: 'whitelist-add', remove: 'whitelist-remove', listEvent: 'whitelist-list', max: WHITELIST_MAX, allowed: staffOnly });
    nameList({
      key: 'invitations', get: 'get-gatekeeper', add: 'gatekeeper-invite-add', remove: 'gatekeeper-invite-remove', listEvent: 'gatekeeper-list',
      max: INVITE_MAX, allowed: adminOnly, removed: enforceGatekeeper,
    });
    on('gatekeeper-user-search', adminOnly, (p) => {
      const query = isObj(p) ? text(p.query) : '';
      const needle = lower(query.trim());
      const found = needle && [...needle].length <= INVITE_MAX
        ? users.all().filter((u) => !u.isAdmin && (lower(u.username).includes(needle) || lower(text(u.displayName)).includes(needle)))
          .slice(0, SEARCH_LIMIT).map((u) => ({ username: u.username, invited: listed(state.invitations, u.username) }))
        : [];
      socket.emit('gatekeeper-user-search-results', { query, users: found });
    });

    on('generate-server-code', staffOnly, () => {
      settings.set('server_code', crypto.randomBytes(6).toString('base64url').toUpperCase().replace(/[^A-Z0-9]/g, 'X'));
      socket.emit('admin-success', 'Invite code generated.');
    });
    on('clear-server-code', staffOnly, () => {
      settings.set('server_code', '');
      socket.emit('admin-success', 'Invite code cleared.');
    });

    on('admin-check-username', staffOnly, (p) => {
      const name = isObj(p) ? text(p.username).trim() : '';
      if (name) socket.emit('admin-username-availability', { username: name, available: !users.resolve(name) });
    });
    on('admin-create-account', staffOnly, (p) => {
      if (!isObj(p)) return fail('Invalid request.');
      const problem = createProblem(p);
      if (problem) return fail(problem);
      const username = text(p.username).trim();
      const { user: made } = users.create({ username, password: p.password, extra: { email: text(p.email).trim(), age: p.age ?? null } });
      log.add({ kind: 'account-created', userId: made.id, by: user.id });
      return socket.emit('account-created', { username: made.username });
    });
  });

  expose('accessLists', () => ({ whitelist: [...state.whitelist], invitations: [...state.invitations], deleted: deletedList() }));
  expose('setInvitations', (list) => {
    state.invitations = (Array.isArray(list) ? list : []).map(String);
    enforceGatekeeper();
  });
  expose('setWhitelist', (list) => {
    state.whitelist = (Array.isArray(list) ? list : []).map(String);
  });
  void sockets;
}
