// The friends and toast rules without a browser: the online rule, the events' effects, name
// matching, stale searches, batching, slots, the monitor cache, positions and the toast query.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createFriendsStore, createSearchTracker, dmUnreadFor, friendCountText, noFriendNamedText, unreadBadgeText,
} from '../../../web/js/native/friends/friendsStore.js';
import {
  createBatcher, createMonitorCache, createSlots, toastInitial, toastName, toastPosition, toastQuery,
} from '../../../web/js/native/friends/toastStore.js';
import {
  fullHexColor, othersText, readToastQuery, remainingAfterHover, rgbTriple, toastDuration,
} from '../../../web/js/toast/toastQuery.js';

const friend = (id, fields = {}) => ({ friend_id: id, status: 'accepted', username: `u${id}`, display_name: `U${id}`, ...fields });

describe('the online rule', () => {
  const cases = [
    { what: 'empty set: the flag decides (on)', ids: [], entry: friend(1, { isOnline: true }), online: true },
    { what: 'empty set: the flag decides (off)', ids: [], entry: friend(1, { isOnline: false }), online: false },
    { what: 'a set: membership decides over the flag', ids: [2], entry: friend(1, { isOnline: true }), online: false },
    { what: 'a set: member', ids: [1], entry: friend(1), online: true },
    { what: 'ids as text count', ids: ['1'], entry: friend(1), online: true },
    { what: 'invisible in the set is offline', ids: [1], entry: friend(1, { userStatus: 'invisible' }), online: false },
    { what: 'invisible by the lower-case key', ids: [1], entry: friend(1, { userstatus: 'invisible' }), online: false },
    { what: 'invisible with the flag', ids: [], entry: friend(1, { isOnline: true, userStatus: 'invisible' }), online: false },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const s = createFriendsStore();
      s.applyFriendsList([c.entry]);
      s.applyOnlineList({ userIds: c.ids });
      assert.equal(s.isOnline(s.find(1)), c.online);
      assert.equal(s.rowState(s.find(1)), c.online ? 'online' : 'offline');
    });
  }

  test('an online friend away or busy keeps that state; an unknown status reads as online', () => {
    const s = createFriendsStore();
    s.applyFriendsList([friend(1, { userStatus: 'away' }), friend(2, { userStatus: 'dnd' }), friend(3, { userStatus: 'weird' })]);
    s.applyOnlineList({ userIds: [1, 2, 3] });
    assert.deepEqual([1, 2, 3].map((id) => s.rowState(s.find(id))), ['away', 'dnd', 'online']);
  });
});

describe('the events', () => {
  test('friends-list replaces, drops entries without an id and keeps the first of a repeated id', () => {
    const s = createFriendsStore();
    assert.equal(s.applyFriendsList('nope'), false);
    s.applyFriendsList([friend(1), { friend_id: 'x' }, null, friend('2'), friend(1, { display_name: 'again' })]);
    assert.deepEqual(s.friends.map((f) => [f.friend_id, f.display_name]), [[1, 'U1'], [2, 'U2']]);
  });

  test('a request received adds once but files its notice every time', () => {
    const s = createFriendsStore();
    const p = { requesterId: 5, username: 'bea', display_name: '', avatar: undefined };
    assert.deepEqual(s.applyRequestReceived(p), { changed: true, notice: 'Friend request from bea' });
    assert.deepEqual(s.applyRequestReceived(p), { changed: false, notice: 'Friend request from bea' });
    assert.deepEqual(s.find(5), { friend_id: 5, status: 'pending', direction: 'received', username: 'bea', display_name: 'bea', avatar: null, role: null });
    assert.equal(s.friendState(5), 'pending_received');
    assert.deepEqual(s.applyRequestReceived({ requesterId: 'abc' }), { changed: false, notice: null });
  });

  test('sent, accepted and removed move the friend state', () => {
    const s = createFriendsStore();
    assert.equal(s.friendState(7), 'none');
    s.applyRequestSent({ friendId: 7, username: 'cy' });
    assert.equal(s.friendState(7), 'pending_sent');
    assert.equal(s.applyRequestSent({ friendId: 7 }), false, 'once');
    s.applyAccepted({ friendId: 7, display_name: 'Cy', avatar: '/a.png' });
    assert.equal(s.friendState('7'), 'accepted');
    assert.equal(s.find(7).display_name, 'Cy');
    assert.equal(s.find(7).avatar, '/a.png');
    s.applyAccepted({ friendId: 8, username: 'dee' });
    assert.deepEqual([s.find(8).status, s.find(8).direction, s.find(8).display_name], ['accepted', 'sent', 'dee']);
    s.applyAccepted({ friendId: 8 });
    assert.equal(s.find(8).display_name, 'dee', 'keeps its old name');
    s.applyRemoved({ friendId: '7' });
    assert.equal(s.friendState(7), 'none');
    for (const bad of [null, {}, { friendId: 'x' }, { friendId: 1.5 }]) assert.equal(s.applyAccepted(bad), false);
  });

  test('status changes patch the entry; unknown statuses read as online', () => {
    const s = createFriendsStore();
    s.applyFriendsList([friend(1, { userstatus: 'away', statustext: 'old' })]);
    s.applyStatusChanged({ userId: 1, status: 'dnd', statusText: 'busy' });
    assert.deepEqual([s.find(1).userStatus, s.find(1).statusText], ['dnd', 'busy']);
    s.applyStatusChanged({ userId: 1, status: 'bogus' });
    assert.deepEqual([s.find(1).userStatus, s.find(1).statusText], ['online', '']);
    assert.equal(s.applyStatusChanged({ userId: 99, status: 'away' }), false);
  });

  test('presence is ignored before the first online list, then patches the set', () => {
    const s = createFriendsStore();
    s.applyFriendsList([friend(1, { avatar: '/f.png' })]);
    assert.equal(s.applyPresence({ userId: 1, online: true }), null);
    assert.equal(s.onlineIds().size, 0);
    assert.equal(s.applyOnlineList({ userIds: 'x' }), false);
    s.applyOnlineList({ userIds: [] });
    assert.deepEqual(s.applyPresence({ userId: 1, online: true, display_name: 'ignored' }),
      { record: { friend_id: 1, display_name: 'U1', username: 'u1', avatar: '/f.png' }, online: true });
    assert.deepEqual(s.applyPresence({ userId: '9', online: true, display_name: 'Nine', username: 'nine' }).record,
      { friend_id: 9, display_name: 'Nine', username: 'nine', avatar: null });
    assert.deepEqual([...s.onlineIds()].sort(), [1, 9]);
    s.applyPresence({ userId: 1, online: false });
    assert.deepEqual([...s.onlineIds()], [9]);
    assert.equal(s.applyPresence({ userId: 'nope', online: true }), null);
    const copy = s.onlineIds();
    copy.add(42);
    assert.equal(s.onlineIds().has(42), false, 'a copy');
  });

  test('sections split accepted, incoming and outgoing', () => {
    const s = createFriendsStore();
    s.applyFriendsList([friend(1), friend(2, { isOnline: true }), { friend_id: 3, status: 'pending', direction: 'received' },
      { friend_id: 4, status: 'pending', direction: 'sent' }]);
    const sec = s.sections();
    assert.deepEqual([sec.online, sec.offline, sec.incoming, sec.outgoing].map((l) => l.map((f) => f.friend_id)), [[2], [1], [3], [4]]);
  });
});

describe('names and counters', () => {
  test('a friend by user or display name, one leading at sign, any case; requests never match', () => {
    const s = createFriendsStore();
    s.applyFriendsList([friend(1, { username: 'Some_Name', display_name: 'Shown' }), { friend_id: 2, status: 'pending', direction: 'received', username: 'pend' }]);
    const cases = [['@Some_Name', 1], ['some_name', 1], ['@SOME_NAME', 1], ['shown', 1], ['@@some_name', null], ['pend', null], ['', null], ['  ', null]];
    for (const [answer, id] of cases) assert.equal(s.friendByName(answer)?.friend_id ?? null, id, answer);
    assert.equal(noFriendNamedText('@Bob'), 'No friend named "@Bob" — you can only message friends from here.');
  });

  test('counters and badges', () => {
    assert.deepEqual([0, 1, 2, 12].map(friendCountText), ['· 0 friends', '· 1 friend', '· 2 friends', '· 12 friends']);
    assert.deepEqual([0, 5, 99, 100, 250, 'x', -3].map(unreadBadgeText), ['', '5', '99', '99+', '99+', '', '']);
    const channels = [{ is_dm: true, dm_target: { id: 4 }, unreadCount: 120 }, { is_dm: true, dm_target: { id: '5' }, unread_count: 3 }, { code: 'room' }];
    assert.deepEqual([4, 5, 6].map((id) => dmUnreadFor(channels, id)), [120, 3, 0]);
  });
});

describe('stale searches', () => {
  const cases = [
    { what: 'echoed: only the newest request is drawn, whatever the order', sent: ['mi', 'mik'], replies: [{ query: 'mik' }, { query: 'mi' }], drawn: [true, false] },
    { what: 'echoed: the old reply first is dropped', sent: ['mi', 'mik'], replies: [{ query: 'mi' }, { query: 'mik' }], drawn: [false, true] },
    { what: 'no echo, no rows: replies match the oldest first', sent: ['mi', 'mik'], replies: [{}, {}], drawn: [false, true] },
    { what: 'no echo: the rows tell the newest text they answer', sent: ['mi', 'mik'], replies: [{ users: [{ username: 'Mika' }] }, { users: [{ username: 'mika' }, { username: 'milo' }] }], drawn: [true, false] },
    { what: 'no echo: rows that answer only the old text', sent: ['mi', 'mik'], replies: [{ users: [{ display_name: 'Milo' }] }, { users: [{ username: 'mika' }] }], drawn: [false, true] },
    { what: 'a reply nobody asked for', sent: ['ab'], replies: [{ query: 'zz' }, { query: 'ab' }], drawn: [false, true] },
    { what: 'one request, one reply', sent: ['abc'], replies: [{ users: [] }], drawn: [true] },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const t = createSearchTracker();
      for (const q of c.sent) t.begin(q);
      assert.deepEqual(c.replies.map((r) => t.accept(r)), c.drawn);
    });
  }
  test('a short text after a search makes its reply stale', () => {
    const t = createSearchTracker();
    t.begin('abc');
    t.skip();
    assert.equal(t.accept({ query: 'abc' }), false);
  });
});

describe('toast batching and slots', () => {
  function fakeTimers() {
    const timers = new Map();
    let next = 1;
    return {
      setTimer: (fn) => {
        timers.set(next, fn);
        return next++;
      },
      clearTimer: (id) => timers.delete(id),
      fire: () => {
        for (const [id, fn] of [...timers]) {
          timers.delete(id);
          fn();
        }
      },
      count: () => timers.size,
    };
  }
  const rec = (id) => ({ friend_id: id, display_name: `F${id}` });
  const cases = [
    { n: 1, shown: [[1, 0]] },
    { n: 3, shown: [[1, 0], [2, 0], [3, 0]] },
    { n: 4, shown: [[1, 3]] },
    { n: 7, shown: [[1, 6]] },
  ];
  for (const c of cases) {
    test(`${c.n} in one batch`, () => {
      const t = fakeTimers();
      const shown = [];
      const b = createBatcher({ flush: (kind, r, extra) => shown.push([r.friend_id, extra]), ...t });
      for (let i = 1; i <= c.n; i++) b.queue('online', rec(i));
      assert.equal(t.count(), 1, 'one timer, restarted');
      t.fire();
      assert.deepEqual(shown, c.shown);
    });
  }
  test('the same friend twice gives one; kinds batch apart', () => {
    const t = fakeTimers();
    const shown = [];
    const b = createBatcher({ flush: (kind, r, extra) => shown.push([kind, r.friend_id, extra]), ...t });
    assert.equal(b.queue('online', rec(1)), true);
    assert.equal(b.queue('online', rec(1)), false);
    b.queue('offline', rec(1));
    assert.equal(b.queue('elsewhere', rec(1)), false);
    t.fire();
    assert.deepEqual(shown, [['online', 1, 0], ['offline', 1, 0]]);
  });
  test('slots 0, 1, 2, then 2 again; a release works once and never goes below 0', () => {
    const s = createSlots();
    const held = [0, 1, 2, 3].map(() => s.acquire());
    assert.deepEqual(held.map((h) => h.slot), [0, 1, 2, 2]);
    assert.equal(held[0].release(), true);
    assert.equal(held[0].release(), false);
    assert.equal(s.active, 3);
    assert.equal(s.acquire().slot, 2);
    s.reset();
    assert.equal(held[1].release(), true);
    assert.equal(s.active, 0);
  });
  test('the monitor is asked again only after 15 s, and an empty answer is not kept', async () => {
    let now = 0;
    let asked = 0;
    let answer = { size: { width: 10, height: 10 } };
    const cache = createMonitorCache({ now: () => now });
    const query = async () => {
      asked += 1;
      return answer;
    };
    await cache.get(query);
    now = 10000;
    await cache.get(query);
    assert.equal(asked, 1);
    now = 15000;
    answer = null;
    assert.equal(await cache.get(query), null);
    assert.equal(await cache.get(query), null);
    assert.equal(asked, 3);
  });
});

describe('toast geometry and query', () => {
  const monitor = (x, w, h, scaleFactor) => ({ position: { x, y: 0 }, size: { width: w, height: h }, scaleFactor });
  const cases = [
    { what: 'scale 1, slot 0', m: monitor(0, 1920, 1080, 1), slot: 0, at: { x: 1920 - 20 - 224, y: 1080 - 56 - 64 } },
    { what: 'scale 1, slot 1 is 72 higher', m: monitor(0, 1920, 1080, 1), slot: 1, at: { x: 1676, y: 960 - 72 } },
    { what: 'scale 1.5: 336 x 96, 30 and 84 from the edges', m: monitor(0, 1920, 1080, 1.5), slot: 0, at: { x: 1920 - 30 - 336, y: 1080 - 84 - 96 } },
    { what: 'scale 2 on a monitor at x 1920', m: monitor(1920, 3840, 2160, 2), slot: 2, at: { x: 1920 + 3840 - 40 - 448, y: 2160 - 112 - 128 - 2 * (128 + 16) } },
    { what: 'no scale factor means 1', m: { position: { x: 0, y: 0 }, size: { width: 800, height: 600 } }, slot: 0, at: { x: 556, y: 480 } },
    { what: 'no size, no position', m: { position: { x: 0, y: 0 } }, slot: 0, at: null },
    { what: 'no monitor', m: null, slot: 0, at: null },
  ];
  for (const c of cases) test(c.what, () => assert.deepEqual(toastPosition(c.m, c.slot), c.at));

  test('name, initial and query', () => {
    assert.deepEqual([toastName({ display_name: '', username: 'bo' }), toastName({}), toastName(null)], ['bo', 'Someone', 'Someone']);
    assert.deepEqual([toastInitial('  émile'), toastInitial(''), toastInitial('😀x')], ['É', '?', '😀']);
    const q = new URLSearchParams(toastQuery({ record: { display_name: 'Ann & Co' }, extra: 2, kind: 'offline', theme: 'daylight', accent: '#123456', avatar: 'http://x/a.png' }).split('?')[1]);
    assert.deepEqual(Object.fromEntries(q), { name: 'Ann & Co', initial: 'A', theme: 'daylight', kind: 'offline', accent: '#123456', avatar: 'http://x/a.png', extra: '2' });
    const bare = new URLSearchParams(toastQuery({ record: { username: 'z' }, kind: 'online' }).split('?')[1]);
    assert.deepEqual([...bare.keys()], ['name', 'initial', 'theme', 'kind']);
  });
});

describe('the toast page query', () => {
  test('bare query defaults', () => {
    assert.deepEqual(readToastQuery(''), {
      name: 'Someone', initial: 'S', theme: 'nord', kind: 'online', accent: null, accentHover: null, accentRgb: null,
      avatar: null, extra: 0, sub: 'is now online', duration: 5000,
    });
    assert.equal(readToastQuery('kind=offline').sub, 'is now offline');
    assert.equal(readToastQuery('kind=weird').kind, 'online');
    assert.equal(readToastQuery('theme=evil').theme, 'nord');
  });
  test('checked values', () => {
    const hex = [['#abc', '#aabbcc'], ['#A1B2C3', '#A1B2C3'], ['red', null], ['#12', null], ['#12345', null], ['#abcd', '#aabbccdd'], ['url(x)', null]];
    for (const [v, want] of hex) assert.equal(fullHexColor(v), want, v);
    const rgb = [['1,2,3', '1,2,3'], [' 10, 20 ,30', '10,20,30'], ['256,0,0', null], ['1,2', null], ['1.5,2,3', null], ['-1,2,3', null], ['a,b,c', null]];
    for (const [v, want] of rgb) assert.equal(rgbTriple(v), want, v);
    const q = readToastQuery(`avatar=${encodeURIComponent('javascript:alert(1)')}`);
    assert.equal(q.avatar, null);
    assert.equal(readToastQuery(`avatar=${encodeURIComponent('/rel.png')}`).avatar, null);
    assert.equal(readToastQuery(`avatar=${encodeURIComponent('https://h/a.png')}`).avatar, 'https://h/a.png');
  });
  test('durations, the hover floor and the others text', () => {
    assert.deepEqual(['1000', '2500', '7000', 'abc', '', undefined].map(toastDuration), [2500, 2500, 7000, 5000, 5000, 5000]);
    assert.deepEqual([remainingAfterHover(5000, 4900), remainingAfterHover(5000, 1500)], [400, 3500]);
    assert.deepEqual([othersText(1), othersText(6)], [' and 1 other', ' and 6 others']);
    assert.equal(readToastQuery('extra=x').extra, 0);
    assert.equal(readToastQuery('name=bo&initial=').initial, 'B');
  });
});
