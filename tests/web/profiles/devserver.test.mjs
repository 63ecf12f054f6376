// The dev server's rooms directory, invitations, profiles, avatar uploads and rankings: what
// each request changes, who hears of it, and that malformed or refused requests change nothing.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { peerUser, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();
const user = peerUser;
// Everything sent before the round trip arrived: nothing else is on its way.
const settled = async (...peers) => {
  for (const p of peers) await p.roundTrip();
};
const errors = (p) => p.got('error-msg');
const listOf = async (p) => {
  const before = p.got('channels-list').length;
  p.emit('get-channels');
  await p.next('channels-list', () => p.got('channels-list').length > before);
  return p.got('channels-list').at(-1);
};

describe('rooms directory', () => {
  test('create, rename, hide and delete by right', async () => {
    const maker = await user({ permissions: ['create_channel'] });
    const plain = await user();
    const mod = await user({ extra: { effectiveLevel: 50 } });
    const refused = [
      { p: plain, event: 'create-channel', payload: { name: 'Nope', isPrivate: false, roomCategory: 'general' } },
      { p: maker, event: 'create-channel', payload: { name: '', isPrivate: false, roomCategory: 'general' } },
      { p: maker, event: 'create-channel', payload: { name: 'x'.repeat(51), isPrivate: false, roomCategory: 'general' } },
      { p: maker, event: 'create-channel', payload: { name: 'Odd', isPrivate: 'yes', roomCategory: 'general' } },
      { p: maker, event: 'create-channel', payload: { name: 'Odd', isPrivate: false, roomCategory: 'other' } },
      { p: maker, event: 'create-channel', payload: null },
    ];
    const count = () => srv.control.state.core.channels.size;
    const had = count();
    for (const r of refused) r.p.emit(r.event, r.payload);
    await settled(maker, plain);
    assert.equal(count(), had);
    assert.equal(errors(plain).length + errors(maker).length, refused.length);

    maker.emit('create-channel', { name: ' Lounge ', isPrivate: true, roomCategory: 'adult' });
    const room = await maker.next('channel-created');
    assert.deepEqual([room.name, room.is_private, room.room_category, room.is_member, room.created_by], ['Lounge', 1, 'adult', 1, maker.id]);
    assert.equal((await listOf(plain)).find((c) => c.code === room.code).is_member, 0, 'listed to a non-member, not a member');

    plain.emit('rename-channel', { code: room.code, name: 'Mine' });
    plain.emit('delete-channel', { code: room.code });
    plain.emit('toggle-channel-private', { code: room.code });
    maker.emit('rename-channel', { code: room.code, name: '' });
    maker.emit('rename-channel', { code: 'nosuch', name: 'x' });
    await settled(plain, maker);
    assert.equal(errors(plain).length, 4);
    assert.equal(srv.control.state.core.channels.get(room.code).name, 'Lounge');

    maker.emit('rename-channel', { code: room.code, name: 'Den' });
    assert.deepEqual(await plain.next('channel-renamed'), { code: room.code, name: 'Den' });
    mod.emit('toggle-channel-private', { code: room.code });
    await plain.next('channel-code-rotated');
    assert.equal(srv.control.state.core.channels.get(room.code).is_private, 0);
    mod.emit('delete-channel', { code: room.code });
    assert.deepEqual(await plain.next('channel-deleted'), { code: room.code });
    assert.equal(srv.control.state.core.channels.has(room.code), false);
  });

  test('online counts', async () => {
    const p = await user();
    srv.control.setRoomUserCounts({ lobby: 3 });
    p.emit('get-welcome-room-counts');
    assert.deepEqual(await p.next('channel-user-counts'), { lobby: 3 });
  });
});

describe('room invitations', () => {
  test('invite, answer once, only by the invited', async () => {
    const owner = await user({ username: 'inv-owner', displayName: 'Owner' });
    const guest = await user({ username: 'inv-guest' });
    const other = await user();
    const room = srv.control.addChannel({ code: 'inv-room', name: 'Secret', code_visibility: 'invite_only', created_by: owner.id });
    srv.control.addRoomMember('inv-room', owner.id);
    other.emit('invite-to-channel', { targetUserId: guest.id, channelId: room.id });
    owner.emit('invite-to-channel', { targetUserId: 'x', channelId: room.id });
    owner.emit('invite-to-channel', { targetUserId: guest.id, channelId: 9999 });
    await settled(other, owner);
    assert.equal(errors(other).length + errors(owner).length, 3);
    assert.equal(guest.got('room-invitation').length, 0);

    owner.emit('invite-to-channel', { targetUserId: guest.id, channelId: room.id });
    const inv = await guest.next('room-invitation');
    assert.deepEqual(inv, { id: inv.id, channelId: room.id, channelName: 'Secret', inviterUsername: 'Owner' });
    other.emit('respond-room-invitation', { invitationId: inv.id, accept: true });
    guest.emit('respond-room-invitation', { invitationId: inv.id, accept: 'yes' });
    await settled(other, guest);
    assert.equal(srv.control.roomInvitations().find((i) => i.id === inv.id).state, 'pending');

    guest.emit('respond-room-invitation', { invitationId: inv.id, accept: true });
    const list = await guest.next('channels-list');
    assert.equal(list.find((c) => c.code === 'inv-room').is_member, 1);
    assert.deepEqual(await owner.next('room-invitation-response'), { invitedUsername: 'inv-guest', accepted: true, channelName: 'Secret' });
    guest.emit('respond-room-invitation', { invitationId: inv.id, accept: false });
    await settled(guest);
    assert.equal(errors(guest).length, 2, 'a second answer is refused');
    assert.equal(owner.got('room-invitation-response').length, 1);
  });

  test('a new private room with its invitation; a ping', async () => {
    const owner = await user();
    const guest = await user();
    owner.emit('create-private-room', { name: 'Hideout', targetUserId: guest.id });
    const inv = await guest.next('room-invitation');
    assert.equal(inv.channelName, 'Hideout');
    const room = srv.control.state.core.channels.get([...srv.control.state.core.channels.keys()].find((k) => srv.control.state.core.channels.get(k).id === inv.channelId));
    assert.deepEqual([room.code_visibility, room.created_by], ['invite_only', owner.id]);
    guest.emit('respond-room-invitation', { invitationId: inv.id, accept: false });
    assert.equal((await owner.next('room-invitation-response')).accepted, false);
    guest.emit('join-channel', { code: room.code });
    await settled(guest);
    assert.equal(errors(guest).length, 1, 'a declined invitation does not let one in');

    srv.control.sendRoomPing(owner.id, room.code, guest.id);
    assert.deepEqual(await guest.next('room-invite-received'), { channelCode: room.code, channelName: 'Hideout', inviterUsername: owner.who.user.username });
  });
});

describe('profiles', () => {
  test('look-ups as event and acknowledged', async () => {
    const a = await user({ username: 'prof-a', extra: { bio: 'hi', subTier: 'gold' } });
    a.emit('get-user-profile', { userId: a.id });
    const prof = await a.next('user-profile');
    assert.deepEqual([prof.id, prof.username, prof.bio, prof.online, prof.subTier], [a.id, 'prof-a', 'hi', true, 'gold']);
    const acked = await new Promise((resolve) => a.socket.emit('get-user-profile', { userId: a.id }, resolve));
    assert.equal(acked.id, a.id);
    // Silenced, a look-up gets no answer while the one after it does.
    srv.control.silenceProfileLookups(true);
    let answered = false;
    a.socket.emit('get-user-profile', { userId: a.id }, () => {
      answered = true;
    });
    await settled(a);
    srv.control.silenceProfileLookups(false);
    assert.equal(answered, false);
    a.emit('get-user-profile', { userId: 'x' });
    await settled(a);
    assert.equal(errors(a).length, 1);
  });

  test('renames by the rules, answered to the user, told to everyone', async () => {
    const a = await user({ username: 'ren-a', extra: { subTier: 'gold', effectiveLevel: 10 } });
    const b = await user({ username: 'ren-b' });
    const lvl40 = await user({ username: 'ren-c', extra: { subTier: 'gold', effectiveLevel: 40 } });
    const cases = [
      { p: b, name: 'Valid Name', refused: true },
      { p: a, name: 'a'.repeat(25), refused: true },
      { p: a, name: 'abcd', refused: true },
      { p: a, name: 'bad\u0007name', refused: true },
      { p: a, name: 42, refused: true },
      { p: lvl40, name: 'a'.repeat(41), refused: true },
    ];
    for (const c of cases) c.p.emit('rename-user', { username: c.name });
    await settled(a, b, lvl40);
    assert.deepEqual([errors(a).length, errors(b).length, errors(lvl40).length], [4, 1, 1]);
    assert.equal(srv.control.profileOf(a.id).displayName, 'ren-a');

    lvl40.emit('rename-user', { username: `  ${'c'.repeat(25)}\t x ` });
    assert.equal((await lvl40.next('renamed')).user.displayName, `${'c'.repeat(25)} x`);
    assert.deepEqual(await b.next('user-profile-changed', (p) => p.userId === lvl40.id), { userId: lvl40.id, displayName: `${'c'.repeat(25)} x` });
    lvl40.emit('remove-display-name');
    await lvl40.next('renamed', (p) => p.user.displayName === 'ren-c');
  });

  test('bio and shape; avatars only from this user\'s uploads', async () => {
    const a = await user();
    const b = await user();
    a.emit('set-bio', { bio: 'x'.repeat(191) });
    a.emit('set-avatar-shape', { shape: 'star' });
    a.emit('set-avatar', { url: 'https://elsewhere/a.png' });
    await settled(a);
    assert.equal(errors(a).length, 3);
    a.emit('set-bio', { bio: 'hello' });
    assert.deepEqual(await b.next('user-profile-changed', (p) => p.userId === a.id), { userId: a.id, bio: 'hello' });

    const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(32)]);
    const upload = async (token, data, name = 'a.png') => {
      const form = new FormData();
      form.append('avatar', new Blob([data]), name);
      const res = await fetch(`${srv.chatOrigin}/api/upload-avatar`, { method: 'POST', body: form, headers: token ? { Authorization: `Bearer ${token}` } : {} });
      return { status: res.status, body: await res.json().catch(() => null) };
    };
    assert.equal((await upload(null, png)).status, 401);
    assert.equal((await upload(a.who.token, Buffer.from('<svg onload=alert(1)>'))).status, 415);
    assert.equal((await upload(a.who.token, Buffer.concat([png, Buffer.alloc(5 * 1024 * 1024)]))).status, 413);
    const ok = await upload(a.who.token, png);
    assert.equal(ok.status, 200);
    assert.match(ok.body.url, /^\/uploads\/avatars\/[0-9a-f]+\.png$/);
    const served = await fetch(`${srv.chatOrigin}${ok.body.url}`);
    assert.equal(served.headers.get('content-type'), 'image/png');
    b.emit('set-avatar', { url: ok.body.url });
    await settled(b);
    assert.equal(errors(b).length, 1, 'another user\'s upload is refused');
    a.emit('set-avatar', { url: ok.body.url });
    assert.equal((await b.next('user-profile-changed', (p) => p.userId === a.id && p.avatar)).avatar, ok.body.url);

    const shape = (body, token = a.who.token) => fetch(`${srv.chatOrigin}/api/set-avatar-shape`, {
      method: 'POST', body: JSON.stringify(body), headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    }).then((r) => r.status);
    assert.deepEqual([await shape({ shape: 'hex' }), await shape({ shape: 'nope' }), await shape({ shape: 'hex' }, 'bad')], [200, 400, 401]);
    assert.equal(srv.control.profileOf(a.id).avatarShape, 'hex');
  });
});

describe('rankings', () => {
  test('ordered by points less deductions; changes pushed', async () => {
    const a = await user({ username: 'rank-a' });
    const b = await user({ username: 'rank-b' });
    srv.control.setPatronPoints(a.id, { spent: 100000 });
    srv.control.setPatronPoints(b.id, { spent: 500000, deduction: 450000 });
    const pushed = await a.next('rankings-updated', (r) => r.patrons.some((p) => p.user_id === b.id));
    const ours = (r) => r.patrons.filter((p) => [a.id, b.id].includes(p.user_id)).map((p) => p.user_id);
    assert.deepEqual(ours(pushed), [a.id, b.id]);
    const res = await fetch(`${srv.chatOrigin}/api/rankings`, { headers: { Authorization: `Bearer ${a.who.token}` } });
    assert.deepEqual(ours(await res.json()), [a.id, b.id]);
    assert.equal((await fetch(`${srv.chatOrigin}/api/rankings`)).status, 401);
  });
});
