// The dev server's friendships: requests and answers reach both users, malformed and refused
// requests get "error-msg" and change nothing, presence follows live sockets, search rules.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { connectPeer, peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();
const user = peerUser;

describe('friend requests', () => {
  test('send, accept and remove reach both users', async () => {
    const a = await user({ username: 'ann' });
    const b = await user({ username: 'ben' });
    a.emit('send-friend-request', { targetUserId: b.id });
    assert.equal((await a.next('friend-request-sent')).friendId, b.id);
    assert.deepEqual(await b.next('friend-request-received'), { requesterId: a.id, username: 'ann', display_name: 'ann', avatar: null, role: { name: 'Member', color: null, level: 0 } });
    assert.deepEqual(srv.control.friendshipsOf(b.id), [{ id: a.id, status: 'pending', direction: 'received' }]);
    b.emit('friend-request-action', { requesterId: a.id, action: 'accept' });
    assert.equal((await a.next('friend-request-accepted')).friendId, b.id);
    assert.equal((await b.next('friend-request-accepted')).friendId, a.id);
    b.emit('get-friends');
    const [list] = [await b.next('friends-list')];
    assert.deepEqual(list.map((e) => [e.friend_id, e.status, e.isOnline]), [[a.id, 'accepted', true]]);
    assert.equal(srv.control.state.friends.links.size > 0, true);
    a.emit('remove-friend', { friendId: b.id });
    assert.equal((await a.next('friend-removed')).friendId, b.id);
    assert.equal((await b.next('friend-removed')).friendId, a.id);
    assert.deepEqual(srv.control.friendshipsOf(a.id), []);
  });

  test('decline and cancel tell the other side', async () => {
    const a = await user();
    const b = await user();
    srv.control.requestFriend(a.id, b.id);
    b.emit('friend-request-action', { requesterId: a.id, action: 'decline' });
    assert.equal((await a.next('friend-removed')).friendId, b.id);
    srv.control.requestFriend(a.id, b.id);
    a.emit('cancel-friend-request', { targetUserId: b.id });
    assert.equal((await b.next('friend-removed')).friendId, a.id);
    assert.deepEqual(srv.control.friendshipsOf(a.id), []);
  });

  test('malformed and refused requests get error-msg and change nothing', async () => {
    const a = await user();
    const b = await user();
    const c = await user();
    srv.control.requestFriend(a.id, b.id);
    srv.control.blockUser(c.id, a.id);
    const cases = [
      ['send-friend-request', { targetUserId: a.id }, 'oneself'],
      ['send-friend-request', { targetUserId: 99999 }, 'unknown id'],
      ['send-friend-request', { targetUserId: 'abc' }, 'non-numeric id'],
      ['send-friend-request', null, 'no payload'],
      ['send-friend-request', { targetUserId: b.id }, 'existing entry'],
      ['send-friend-request', { targetUserId: c.id }, 'blocked pair'],
      ['friend-request-action', { requesterId: b.id, action: 'accept' }, 'answering a request not received'],
      ['friend-request-action', { requesterId: a.id, action: 'maybe' }, 'unknown action'],
      ['cancel-friend-request', { targetUserId: c.id }, 'cancelling one not sent'],
      ['remove-friend', { friendId: b.id }, 'removing a pending request'],
      ['search-users', { query: 5 }, 'search without text'],
    ];
    for (const [event, payload, what] of cases) {
      const before = a.got('error-msg').length;
      a.emit(event, payload);
      await a.roundTrip();
      assert.equal(a.got('error-msg').length, before + 1, what);
    }
    b.emit('send-friend-request', { targetUserId: a.id });
    await b.roundTrip();
    assert.equal(b.got('error-msg').length, 1, 'an entry the other way');
    assert.deepEqual(srv.control.friendshipsOf(a.id), [{ id: b.id, status: 'pending', direction: 'sent' }]);
    assert.deepEqual(srv.control.friendshipsOf(c.id), []);
  });
});

describe('presence and status', () => {
  test('presence on first connect and last disconnect, never for an invisible user', async () => {
    const a = await user();
    const b = await user();
    const ghost = srv.control.createUser();
    srv.control.befriend(a.id, b.id);
    srv.control.befriend(a.id, ghost.user.id);
    const again = await connectPeer(b.who);
    await a.roundTrip();
    assert.equal(a.got('friend:presence').filter((p) => p.userId === b.id).length, 0, 'a second socket is no news');
    again.close();
    b.close();
    await a.next('friend:presence', (p) => p.userId === b.id && p.online === false);
    assert.equal(a.got('friend:presence').filter((p) => p.userId === b.id).length, 1, 'only the last socket counts');
    srv.control.state.users.get(ghost.user.id).status = 'invisible';
    const g = await connectPeer(ghost);
    await a.roundTrip();
    assert.equal(a.got('friend:presence').some((p) => p.userId === ghost.user.id), false);
    assert.equal(g.got('global-online-users')[0].userIds.includes(ghost.user.id), true, 'the online list holds invisible users');
    g.emit('set-status', { status: 'away', statusText: 'brb' });
    assert.deepEqual(await a.next('friend-status-changed'), { userId: ghost.user.id, status: 'away', statusText: 'brb' });
    g.close();
  });
});

describe('search', () => {
  test('two characters, any case, user and display names, not the searcher, at most 20, query echoed', async () => {
    const me = await user({ username: 'zqsearcher' });
    for (let i = 0; i < 25; i++) srv.control.createUser({ username: `zqmany${i}` });
    srv.control.createUser({ username: 'plain', displayName: 'ZQ Shown' });
    const ask = async (query) => {
      const before = me.got('user-search-results').length;
      me.emit('search-users', { query });
      await me.next('user-search-results', () => me.got('user-search-results').length > before);
      return me.got('user-search-results').at(-1);
    };
    assert.deepEqual(await ask('z'), { users: [], query: 'z' });
    const many = await ask('ZQMANY');
    assert.equal(many.users.length, 20);
    assert.equal(many.query, 'ZQMANY');
    const shown = await ask('zq s');
    assert.deepEqual(shown.users.map((u) => u.username), ['plain']);
    assert.equal((await ask('zqsearch')).users.length, 0, 'not the searcher');
    srv.control.echoSearchQuery(false);
    assert.equal('query' in (await ask('plain')), false);
    srv.control.echoSearchQuery(true);
  });
});
