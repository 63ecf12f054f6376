// The dev server's access control over sockets and REST: the ban and deleted-account lists,
// the whitelist honoured by registration, the gatekeeper at sign-in and for live sessions, the
// invite code, accounts made by staff, and every request refused to those without the right.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

let n = 0;
const unique = (name) => {
  n += 1;
  return `${name}${n}`;
};
const person = (fields = {}) => peerUser({ username: unique('a'), ...fields });
const ADMIN = { isAdmin: true };
const after = async (p, event, payload, answer) => {
  const before = p.got(answer).length;
  p.emit(event, payload);
  await p.roundTrip();
  return p.got(answer).slice(before);
};
const post = (path, body) => fetch(`${srv.chatOrigin}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
const login = (username, password = 'password123') => post('/api/auth/login', { username, password });
const register = (username) => post('/api/auth/register', { username, email: `${username}@example.com`, age: 30, password: 'longenough1' });
const setting = (key, value) => srv.control.setServerSetting(key, value);

describe('lists', () => {
  test('bans and deleted accounts come from the members tools, for staff only', async () => {
    const admin = await person(ADMIN);
    const member = await person();
    const target = srv.control.createUser({ username: unique('bad') });
    const gone = srv.control.createUser({ username: unique('gone'), displayName: 'Gone Soon' });
    admin.emit('ban-user', { userId: target.user.id, reason: 'spam' });
    admin.emit('delete-user', { userId: gone.user.id, reason: 'abuse' });
    const [bans] = await after(admin, 'get-bans', undefined, 'ban-list');
    const ban = bans.find((b) => b.user_id === target.user.id);
    assert.deepEqual([ban.username, ban.reason], [target.user.username, 'spam']);
    assert.ok(!Number.isNaN(Date.parse(ban.created_at)));
    const [deleted] = await after(admin, 'get-deleted-users', undefined, 'deleted-users-list');
    assert.deepEqual([deleted[0].username, deleted[0].display_name, deleted[0].reason], [gone.user.username, 'Gone Soon', 'abuse']);

    const self = await person();
    await new Promise((r) => self.socket.emit('self-delete-account', { password: 'password123' }, r));
    const [later] = await after(admin, 'get-deleted-users', undefined, 'deleted-users-list');
    assert.deepEqual([later[0].username, later[0].reason], [self.who.user.username, '']);

    for (const event of ['get-bans', 'get-deleted-users', 'get-whitelist', 'get-gatekeeper']) {
      assert.deepEqual(await after(member, event, undefined, 'admin-error'), ['You do not have permission to do that.'], event);
    }
    admin.emit('unban-user', { userId: target.user.id });
    const [afterUnban] = await after(admin, 'get-bans', undefined, 'ban-list');
    assert.ok(!afterUnban.some((b) => b.user_id === target.user.id));
  });

  test('the whitelist: staff add and remove within the bounds; registration honours it when on', async () => {
    const dev = await person({ isDev: true });
    const member = await person();
    const cases = [['', /1-20/], ['x'.repeat(21), /1-20/], ['bad\tname', /control/]];
    for (const [username, refused] of cases) assert.match((await after(dev, 'whitelist-add', { username }, 'admin-error'))[0], refused);
    assert.deepEqual(await after(member, 'whitelist-add', { username: 'sneaky' }, 'admin-error'), ['You do not have permission to do that.']);
    const name = unique('listed');
    const [list] = await after(dev, 'whitelist-add', { username: ` ${name} ` }, 'whitelist-list');
    assert.deepEqual(list.at(-1), { username: name });
    setting('whitelist_enabled', 'true');
    try {
      const refused = await register(unique('outsider'));
      assert.equal(refused.status, 403);
      assert.equal((await refused.json()).field, 'username');
      assert.equal((await register(name)).status, 201);
    } finally {
      setting('whitelist_enabled', 'false');
    }
    const [removed] = await after(dev, 'whitelist-remove', { username: name.toUpperCase() }, 'whitelist-list');
    assert.ok(!removed.some((e) => e.username === name));
  });
});

describe('gatekeeper', () => {
  test('invitations and the search are for administrators; the search echoes its query', async () => {
    const admin = await person(ADMIN);
    const dev = await person({ isDev: true });
    const tag = unique('gk');
    srv.control.createUser({ username: `${tag}one` });
    srv.control.createUser({ username: `${tag}two` });
    srv.control.createUser({ username: `${tag}boss`, isAdmin: true });
    assert.deepEqual(await after(dev, 'gatekeeper-invite-add', { username: `${tag}one` }, 'admin-error'), ['You do not have permission to do that.']);
    const [list] = await after(admin, 'gatekeeper-invite-add', { username: `${tag}one` }, 'gatekeeper-list');
    assert.ok(list.some((e) => e.username === `${tag}one`));
    const query = `  ${tag.toUpperCase()} `;
    const [found] = await after(admin, 'gatekeeper-user-search', { query }, 'gatekeeper-user-search-results');
    assert.equal(found.query, query);
    assert.deepEqual(found.users, [{ username: `${tag}one`, invited: true }, { username: `${tag}two`, invited: false }]);
    assert.match((await after(admin, 'gatekeeper-invite-add', { username: 'x'.repeat(27) }, 'admin-error'))[0], /1-26/);
  });

  test('when on, an uninvited member cannot sign in and live sessions end', async () => {
    const admin = await person(ADMIN);
    const guest = await person();
    const kept = await person();
    await after(admin, 'gatekeeper-invite-add', { username: kept.who.user.username }, 'gatekeeper-list');
    await after(admin, 'gatekeeper-invite-add', { username: guest.who.user.username }, 'gatekeeper-list');
    setting('gatekeeper_enabled', 'true');
    try {
      const outsider = srv.control.createUser({ username: unique('out') });
      const refused = await login(outsider.user.username);
      assert.deepEqual([refused.status, (await refused.json()).code], [403, 'GATEKEEPER']);
      assert.equal((await login(kept.who.user.username)).status, 200);
      assert.equal((await login(admin.who.user.username)).status, 200);
      // The invitation withdrawn: the live session is signed out.
      admin.emit('gatekeeper-invite-remove', { username: guest.who.user.username });
      assert.deepEqual(await guest.next('force-logout'), { reason: 'gatekeeper' });
      assert.equal(srv.control.sessionsOf(guest.who.user.id), 0);
      await kept.roundTrip();
      assert.deepEqual(kept.got('force-logout'), []);
    } finally {
      setting('gatekeeper_enabled', 'false');
    }
  });
});

describe('invite code and new accounts', () => {
  test('the invite code changes the setting for everyone; members are refused', async () => {
    const admin = await person(ADMIN);
    const member = await person();
    assert.deepEqual(await after(admin, 'generate-server-code', undefined, 'admin-success'), ['Invite code generated.']);
    const code = srv.control.state.core.serverSettings.server_code;
    assert.match(code, /^[A-Z0-9]{8}$/);
    await member.next('server-setting-changed', (p) => p.key === 'server_code' && p.value === code);
    assert.deepEqual(await after(member, 'clear-server-code', undefined, 'admin-error'), ['You do not have permission to do that.']);
    await after(admin, 'clear-server-code', undefined, 'admin-success');
    assert.equal(srv.control.state.core.serverSettings.server_code, '');
  });

  test('staff create accounts by the rules; each refusal names its field', async () => {
    const admin = await person(ADMIN);
    const member = await person();
    const taken = srv.control.createUser({ username: unique('Taken') }).user.username;
    const ok = { password: 'longenough', email: '', age: null };
    const cases = [
      [{ username: '' }, /^Username must be 1-50/], [{ username: 'x'.repeat(51) }, /^Username must be 1-50/],
      [{ username: 'a\u0007b' }, /^Username cannot contain control/], [{ username: taken.toUpperCase() }, /^Username is already taken/],
      [{ password: 'short' }, /^Password/], [{ password: 'x'.repeat(129) }, /^Password/],
      [{ age: 12 }, /^Age/], [{ age: 121 }, /^Age/], [{ age: '30' }, /^Age/], [{ email: 5 }, /^Email/],
    ];
    for (const [fields, refused] of cases) {
      const errors = await after(admin, 'admin-create-account', { username: unique('new'), ...ok, ...fields }, 'admin-error');
      assert.match(errors[0] ?? '', refused, JSON.stringify(fields));
    }
    assert.deepEqual(await after(member, 'admin-create-account', { username: unique('new'), ...ok }, 'admin-error'), ['You do not have permission to do that.']);
    for (const [username, age] of [[`Odd name #${unique('')} ✨`, 13], [unique('x').padEnd(50, 'y'), 120]]) {
      const [made] = await after(admin, 'admin-create-account', { username: ` ${username} `, ...ok, age }, 'account-created');
      assert.equal(made.username, username);
      assert.equal((await login(username, 'longenough')).status, 200);
    }
    assert.deepEqual(await after(admin, 'admin-check-username', { username: ` ${taken.toLowerCase()} ` }, 'admin-username-availability'),
      [{ username: taken.toLowerCase(), available: false }]);
  });
});
