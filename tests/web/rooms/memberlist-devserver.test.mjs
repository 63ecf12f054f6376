// The dev server's room member records over real sockets: the fields, the order of entering,
// and a new list for the room on each entry, leave and profile change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();
const lastList = (s, code) => s.inbox.filter(([e, p]) => e === 'online-users' && p.channelCode === code).at(-1)?.[1].users;

test('member records: fields, join order, and a fresh list on entry, change and leave', async () => {
  const owner = srv.control.createUser({ username: 'rosterowner' });
  const guest = srv.control.createUser({ username: 'rosterguest', displayName: 'Guest' });
  const code = srv.control.addRoom({ code: 'rosterroom', creator: owner.user.id, members: [] }).code;
  const so = await socketFor(owner);
  so.emit('request-online-users', { code });
  await settle(so);
  srv.control.seatInRoom(code, guest.user.id);
  await settle(so);
  const [first, second] = lastList(so, code);
  assert.deepEqual(Object.keys(first).sort(), [
    'avatar', 'avatarShape', 'badgeDisplay', 'badgeTiers', 'crownSubTier', 'display_name', 'highlightTier', 'id', 'isAdmin', 'joinOrder',
    'online', 'patronRankDeduction', 'patronReceived', 'patronSpent', 'role', 'status', 'subColor', 'subTier', 'username',
  ]);
  assert.equal(first.id, owner.user.id);
  assert.equal(second.display_name, 'Guest');
  assert.ok(first.joinOrder > 0 && second.joinOrder > first.joinOrder, 'entering later gives a larger join order');
  assert.equal(second.online, true);

  srv.control.setMemberFields(guest.user.id, { online: false, status: 'dnd', crownSubTier: 'gold', badgeTiers: ['star'], patronSpent: 5 });
  await settle(so);
  const changed = lastList(so, code).find((m) => m.id === guest.user.id);
  assert.deepEqual([changed.online, changed.status, changed.crownSubTier, changed.badgeTiers, changed.patronSpent], [false, 'dnd', 'gold', ['star'], 5]);

  srv.control.setProfile(guest.user.id, { displayName: 'Renamed' });
  srv.control.pushProfileChange({ userId: guest.user.id, displayName: 'Renamed' });
  await settle(so);
  assert.equal(lastList(so, code).find((m) => m.id === guest.user.id).display_name, 'Renamed');

  srv.control.unseatFromRoom(code, guest.user.id);
  await settle(so);
  assert.deepEqual(lastList(so, code).map((m) => m.id), [owner.user.id]);
  srv.control.seatInRoom(code, guest.user.id);
  await settle(so);
  const again = lastList(so, code);
  assert.ok(again[1].joinOrder > again[0].joinOrder && again[1].joinOrder > second.joinOrder, 'a new entry counts again');
});
