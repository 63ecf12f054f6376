// The friends panel against the dev server: requests between two users end to end, the online
// rule, counters, the add-friend search with stale replies, and opening a DM by name.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { roundTrip, useLobbyEnv } from '../social/support.mjs';
import { clickRowButton, notices, panel } from './support.mjs';
import { peer } from '../harness/devserver.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);

async function peerOf(who) {
  const p = await peer(t.env.chatOrigin, who);
  t.closers.push(async () => p.close());
  return p;
}

async function addFriendWindow(lobby) {
  await lobby.page.click('#home-open-addfriend-btn');
  const win = await lobby.host.waitForWindow('addfriend-self');
  await win.loading;
  await until(win.page, () => document.getElementById('add-friend-modal').style.display === 'flex'
    && !!window.bramlyneCore.getSocket()?.connected);
  return win;
}

const results = (page) => page.evaluate(() => ({
  rows: [...document.querySelectorAll('#add-friend-results-list .add-friend-row')].map((r) => [
    r.querySelector('.add-friend-name').textContent, r.querySelector('button').textContent,
  ]),
  empty: document.getElementById('add-friend-empty').style.display === 'none' ? null : document.getElementById('add-friend-empty-text').textContent,
}));

describe('friend requests between two users', () => {
  test('find, request, accept, decline, cancel and remove', async () => {
    const a = await t.lobbyFor({ username: 'reqann', displayName: 'Ann' });
    const b = await t.lobbyFor({ username: 'reqbob', displayName: 'Bob' });
    const win = await addFriendWindow(a);
    await win.page.fill('#add-friend-search-input', 'REQB');
    await until(win.page, () => document.querySelectorAll('#add-friend-results-list .add-friend-row').length === 1);
    assert.deepEqual((await results(win.page)).rows, [['Bob', 'Add']]);
    await win.page.click('#add-friend-results-list button');
    assert.deepEqual((await results(win.page)).rows, [['Bob', 'Cancel Request']]);
    await b.page.waitForFunction(() => document.getElementById('friends-pending-badge').textContent === '1');
    // Cancelling from the results turns the button back, and the request is gone for Bob.
    await win.page.click('#add-friend-results-list button');
    assert.deepEqual((await results(win.page)).rows, [['Bob', 'Add']]);
    await until(b.page, () => document.getElementById('friends-pending-badge').style.display === 'none');
    await win.page.click('#add-friend-results-list button');
    assert.deepEqual((await results(win.page)).rows, [['Bob', 'Cancel Request']]);

    await until(b.page, () => document.getElementById('friends-pending-badge').textContent === '1');
    let seen = await panel(b.page);
    assert.equal(seen.requestsChip, '1');
    assert.equal(seen.badge, '1');
    assert.deepEqual(seen.requests.map((r) => [r.uid, r.cls, r.name]), [[String(a.id), 'friend-pending', 'Ann']]);
    assert.deepEqual(seen.labels.filter((l) => /Incoming|Outgoing/.test(l)), ['Incoming — 1']);
    assert.ok((await notices(b.page)).includes('Notice: Friend request from reqann'));

    // A repeat adds no row but files the notice again.
    const noticesOfAnn = () => b.page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries').filter((e) => /reqann/.test(e.message)).length);
    const before = await noticesOfAnn();
    t.env.control.emitToUser(b.id, 'friend-request-received', { requesterId: a.id, username: 'reqann', display_name: 'Ann' });
    await until(b.page, (n) => window.bramlyneCore.seams.call('notificationEntries').filter((e) => /reqann/.test(e.message)).length === n + 1, before);
    assert.equal((await panel(b.page)).requests.length, 1);

    // Accepting waits for the server's answer.
    await b.page.click('#friends-tab-requests');
    const right = await b.page.evaluate((id) => {
      document.querySelector(`.friend-item[data-uid="${id}"] [data-friend-action="accept"]`).click();
      return document.querySelectorAll('#friends-requests-list .friend-pending').length;
    }, String(a.id));
    assert.equal(right, 1, 'nothing changes before friend-request-accepted');
    await until(b.page, () => document.getElementById('friends-requests-empty').style.display !== 'none');
    await until(a.page, (id) => !!document.querySelector(`#friends-list-section .friend-item[data-uid="${id}"]`), String(b.id));
    assert.equal((await panel(a.page)).friendCount, '· 1 friend');
    // Bob came online after Ann's online list: she learns his presence with the accept.
    await until(a.page, (id) => !!document.querySelector(`#friends-list-online .friend-item.online[data-uid="${id}"]`), String(b.id));
    assert.deepEqual((await panel(a.page)).offline, []);
    // Ann was online when Bob connected: his list has her in its online set.
    seen = await panel(b.page);
    assert.deepEqual(seen.online.map((r) => [r.uid, r.cls]), [['self', 'friend-self online'], [String(a.id), 'online']]);
    assert.equal(seen.labels[0], 'Online — 2', 'the label counts the user');
    assert.equal(seen.onlineCount, '1');

    // Decline and cancel drop the row at once.
    const carl = await peerOf(t.env.control.createUser({ username: 'reqcarl' }));
    carl.emit('send-friend-request', { targetUserId: b.id });
    await until(b.page, () => document.querySelectorAll('#friends-requests-list .friend-pending').length === 1);
    const afterDecline = await b.page.evaluate((id) => {
      document.querySelector(`.friend-item[data-uid="${id}"] [data-friend-action="decline"]`).click();
      return document.querySelectorAll('#friends-requests-list .friend-item').length;
    }, String(carl.id));
    assert.equal(afterDecline, 0);
    await carl.next('friend-removed', (p) => p.friendId === b.id);

    t.env.control.requestFriend(b.id, carl.id);
    await b.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    await until(b.page, () => document.querySelectorAll('#friends-requests-list .friend-pending-sent').length === 1);
    assert.deepEqual((await panel(b.page)).labels.filter((l) => /Outgoing/.test(l)), ['Outgoing — 1']);
    const afterCancel = await b.page.evaluate((id) => {
      document.querySelector(`.friend-item[data-uid="${id}"] [data-friend-action="cancel"]`).click();
      return document.querySelectorAll('#friends-requests-list .friend-item').length;
    }, String(carl.id));
    assert.equal(afterCancel, 0);
    await carl.next('friend-removed', (p) => p.friendId === b.id, 'the cancel');

    // Removing asks first.
    await clickRowButton(a.page, b.id, 'remove');
    await until(a.page, () => document.getElementById('native-dialog').style.display === 'flex');
    await until(a.page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.deepEqual(await a.page.evaluate(() => [
      document.getElementById('native-dialog-title').textContent, document.getElementById('native-dialog-text').textContent,
      document.getElementById('native-dialog-ok').textContent,
    ]), ['Remove Friend', 'Remove Bob from your friends list?', 'Remove']);
    assert.equal(await a.page.evaluate((id) => !!document.querySelector(`#friends-list-section .friend-item[data-uid="${id}"]`), String(b.id)), true, 'still a friend while asking');
    await a.page.click('#native-dialog-ok');
    await until(a.page, () => document.getElementById('friends-empty').style.display !== 'none');
    await until(b.page, () => document.getElementById('friends-empty').style.display !== 'none');
    assert.equal((await panel(a.page)).friendCount, '· 0 friends');
  });
});

describe('presence before the first online list', () => {
  test('is ignored: no change, no toast; once the list came it counts', async () => {
    const me = t.env.control.createUser();
    const f = t.env.control.createUser({ displayName: 'Early' });
    t.env.control.befriend(me.user.id, f.user.id);
    t.env.control.holdOnlineList(me.user.id);
    try {
      const lobby = await t.open(me);
      await until(lobby.page, () => document.getElementById('home-friend-count').textContent === '· 1 friend'
        && !!window.bramlyneCore.getSocket()?.connected);
      t.env.control.emitToUser(me.user.id, 'friend:presence', { userId: f.user.id, online: true, display_name: 'Early' });
      await roundTrip(lobby.page);
      assert.equal(await lobby.page.evaluate((id) => window.bramlyneCore.seams.call('onlineUserIds').has(id), f.user.id), false);
      assert.deepEqual((await panel(lobby.page)).offline.map((r) => r.uid), [String(f.user.id)]);
      t.env.control.releaseOnlineList(me.user.id);
      await roundTrip(lobby.page);
      t.env.control.emitToUser(me.user.id, 'friend:presence', { userId: f.user.id, online: true, display_name: 'Early' });
      await roundTrip(lobby.page);
      assert.deepEqual((await panel(lobby.page)).online.map((r) => r.uid), ['self', String(f.user.id)]);
      await lobby.host.waitFor(() => [...lobby.host.windows.keys()].some((l) => l.startsWith('toast-')), 'the toast after the list');
      assert.equal(lobby.host.calls((e) => e.cmd === 'plugin:webview|create_webview_window').length, 1, 'one toast: the early event made none');
    } finally {
      t.env.control.releaseOnlineList(me.user.id);
    }
  });
});

describe('the online rule', () => {
  const entry = (id, fields = {}) => ({ friend_id: id, status: 'accepted', username: `f${id}`, display_name: `F${id}`, ...fields });
  const cases = [
    { what: 'an empty set: the flag decides', ids: [], friends: [entry(1, { isOnline: true }), entry(2, { isOnline: false })], online: ['1'], offline: ['2'] },
    { what: 'a set: membership decides', ids: [2], friends: [entry(1, { isOnline: true }), entry(2)], online: ['2'], offline: ['1'] },
    { what: 'invisible in the set is offline, without its text', ids: [1, 2], friends: [entry(1, { userStatus: 'invisible', statusText: 'hidden' }), entry(2, { userStatus: 'away', statusText: 'lunch' })], online: ['2'], offline: ['1'] },
  ];
  test('as a table, then three online with one invisible', async () => {
    const a = await t.lobbyFor();
    for (const c of cases) {
      t.env.control.emitToUser(a.id, 'friends-list', c.friends);
      t.env.control.emitToUser(a.id, 'global-online-users', { userIds: c.ids });
      await roundTrip(a.page);
      const seen = await panel(a.page);
      assert.deepEqual(seen.online.filter((r) => r.uid !== 'self').map((r) => r.uid), c.online, c.what);
      assert.deepEqual(seen.offline.map((r) => r.uid), c.offline, c.what);
      for (const r of seen.offline) assert.deepEqual([r.cls, r.custom], ['offline', ''], `${c.what}: ${r.uid}`);
    }
    assert.deepEqual((await panel(a.page)).online.find((r) => r.uid === '2'), { uid: '2', cls: 'away', name: 'F2', custom: 'lunch', unread: '' });
    t.env.control.emitToUser(a.id, 'friends-list', [entry(1), entry(2), entry(3, { userStatus: 'invisible' }), entry(4)]);
    t.env.control.emitToUser(a.id, 'global-online-users', { userIds: [1, 2, 3] });
    await roundTrip(a.page);
    const seen = await panel(a.page);
    assert.equal(seen.labels[0], 'Online — 3');
    assert.equal(seen.labels[1], 'Offline — 2');
    assert.equal(seen.onlineCount, '2');
    // Bad input is ignored, never thrown.
    for (const [event, payload] of [['friends-list', { not: 'a list' }], ['global-online-users', { userIds: 'x' }],
      ['friend:presence', { userId: 'abc', online: true }], ['friend-status-changed', { userId: 2, status: 'weird' }],
      ['friend-request-received', { requesterId: null }], ['friend-removed', null]]) {
      t.env.control.emitToUser(a.id, event, payload);
    }
    await roundTrip(a.page);
    const after = await panel(a.page);
    assert.equal(after.labels[0], 'Online — 3');
    assert.equal(after.online.find((r) => r.uid === '2').cls, 'online', 'an unknown status reads as online');
    assert.deepEqual(a.win.errors, []);
  });
});

describe('counters, badges and the tab', () => {
  test('friend count, requests chip, 99+ unread and the tab after a reload', async () => {
    const me = t.env.control.createUser();
    const f1 = t.env.control.createUser({ displayName: 'Unread Friend' });
    const f2 = t.env.control.createUser();
    t.env.control.befriend(me.user.id, f1.user.id);
    t.env.control.befriend(me.user.id, f2.user.id);
    t.env.control.addChannel({ code: 'dm-unread', is_dm: true, members: [me.user.id], dm_target: { id: f1.user.id }, unreadCount: 250 });
    const lobby = await t.open(me);
    await until(lobby.page, () => document.getElementById('home-friend-count').textContent !== ''
      && !!document.querySelector('.friend-unread'));
    const seen = await panel(lobby.page);
    assert.equal(seen.friendCount, '· 2 friends');
    assert.equal(seen.requestsChip, null, 'no chip at 0');
    assert.equal(seen.badge, null);
    assert.equal(seen.offline.find((r) => r.uid === String(f1.user.id)).unread, '99+');
    await lobby.page.click('#friends-tab-requests');
    assert.equal((await panel(lobby.page)).tab, 'friends-tab-requests');
    await lobby.page.reload();
    await until(lobby.page, () => !!document.querySelector('.friends-tab.active'));
    assert.equal((await panel(lobby.page)).tab, 'friends-tab-requests');
    assert.equal(await lobby.page.evaluate(() => document.getElementById('friends-list-section').style.display), 'none');
  });
});

describe('the add-friend search', () => {
  for (const echo of [true, false]) {
    test(`a held reply to an older text is never drawn (${echo ? 'with' : 'without'} the echo)`, async () => {
      const a = await t.lobbyFor();
      const friend = t.env.control.createUser({ username: `mikfriend${echo ? 1 : 2}` });
      const asker = t.env.control.createUser({ username: `mikasker${echo ? 1 : 2}` });
      t.env.control.createUser({ username: `miother${echo ? 1 : 2}` });
      t.env.control.befriend(a.id, friend.user.id);
      t.env.control.requestFriend(asker.user.id, a.id);
      t.env.control.echoSearchQuery(echo);
      t.env.control.holdSearch('mi');
      try {
        const win = await addFriendWindow(a);
        await until(win.page, () => document.getElementById('add-friend-empty-text').textContent.startsWith('Type at least'));
        const since = t.env.control.log.lastSeq();
        await win.page.fill('#add-friend-search-input', 'mi');
        await t.env.control.log.waitFor((e) => e.seq > since && e.kind === 'event' && e.event === 'search-users' && e.payload?.query === 'mi');
        assert.equal((await results(win.page)).empty, 'Searching…');
        await win.page.fill('#add-friend-search-input', 'mik');
        await until(win.page, () => document.querySelectorAll('.add-friend-row').length > 0);
        t.env.control.releaseSearch('mi');
        await roundTrip(win.page);
        const rows = (await results(win.page)).rows;
        assert.ok(rows.length >= 2 && rows.every(([name]) => name.includes('mik')), JSON.stringify(rows));
        const byName = Object.fromEntries(rows);
        assert.equal(byName[`mikfriend${echo ? 1 : 2}`], 'Friends');
        assert.equal(byName[`mikasker${echo ? 1 : 2}`], 'Accept Request');
        assert.equal(await win.page.evaluate(() => document.querySelector('.add-friend-btn-friends').disabled), true);
        const beforeAccept = t.env.control.log.lastSeq();
        await win.page.click('.add-friend-btn-accept');
        await t.env.control.log.waitFor((e) => e.seq > beforeAccept && e.event === 'friend-request-action'
          && e.payload?.requesterId === asker.user.id && e.payload?.action === 'accept');
        assert.equal(Object.fromEntries((await results(win.page)).rows)[`mikasker${echo ? 1 : 2}`], 'Friends');
        await win.page.fill('#add-friend-search-input', 'zzzz-nobody');
        await until(win.page, () => document.getElementById('add-friend-empty-text').textContent === 'No users found.');
        await win.page.fill('#add-friend-search-input', 'a');
        await until(win.page, () => document.getElementById('add-friend-empty-text').textContent.startsWith('Type at least 2'));
        await win.page.click('#add-friend-modal-min');
        await a.host.waitFor(() => win.state.minimized, 'minimised');
        await win.page.click('#add-friend-modal-close');
        await a.host.waitFor(() => !a.host.window('addfriend-self'), 'the pop-out closed');
      } finally {
        t.env.control.releaseSearch('mi');
        t.env.control.echoSearchQuery(true);
      }
    });
  }
});

describe('a DM by name', () => {
  async function askName(page, answer) {
    await page.evaluate(() => window.bramlyneCore.seams.call('messageFriendByName'));
    await until(page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.equal(await page.textContent('#native-dialog-title'), 'Direct Message');
    await page.fill('#native-dialog-input', answer);
    await page.click('#native-dialog-ok');
  }
  test('any case, with an at sign; no match warns; an existing DM opens its window', async () => {
    const me = t.env.control.createUser();
    // One friend per answer: the server opens a DM on the first start-dm, so a second answer
    // naming the same friend would open that window instead of asking again.
    const named = t.env.control.createUser({ username: 'Some_Name', displayName: 'Other Name' });
    const shown = t.env.control.createUser({ username: 'shown_user', displayName: 'Shown Name' });
    const withDm = t.env.control.createUser({ username: 'hasdm' });
    for (const f of [named, shown, withDm]) t.env.control.befriend(me.user.id, f.user.id);
    t.env.control.addChannel({ code: 'dm-hasdm', is_dm: true, members: [me.user.id], dm_target: { id: withDm.user.id, username: 'hasdm' } });
    const lobby = await t.open(me);
    await until(lobby.page, () => document.getElementById('home-friend-count').textContent === '· 3 friends'
      && window.bramlyneCore.getChannelList().length > 0);
    for (const [answer, friend] of [['@SOME_NAME', named], ['shown name', shown]]) {
      const since = t.env.control.log.lastSeq();
      await askName(lobby.page, answer);
      await t.env.control.log.waitFor((e) => e.seq > since && e.kind === 'event' && e.userId === me.user.id && e.event === 'start-dm'
        && e.payload?.targetUserId === friend.user.id);
    }
    await askName(lobby.page, '@Nobody');
    await until(lobby.page, () => window.bramlyneCore.seams.call('notificationEntries')
      .some((e) => e.title === 'Warning' && e.message === 'No friend named "@Nobody" — you can only message friends from here.'));
    await askName(lobby.page, 'HasDM');
    await lobby.host.waitForWindow('dm-dm-hasdm');
  });
});

describe('a right-click on a friend', () => {
  test('opens the user menu for that friend; on the own row it opens nothing', async () => {
    const a = await t.lobbyFor({ username: 'menuann' });
    const b = t.env.control.createUser({ username: 'menubob', displayName: 'Bob' });
    t.env.control.befriend(a.id, b.user.id);
    await a.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    const row = `#home-friends-mount .friend-item[data-uid="${b.user.id}"]`;
    await until(a.page, (s) => !!document.querySelector(s), row);
    await a.page.click(row, { button: 'right' });
    await until(a.page, () => !!document.getElementById('user-context-menu'));
    const items = await a.page.evaluate(() => [...document.querySelectorAll('#user-context-menu .user-ctx-item')].map((i) => i.textContent));
    assert.ok(items.includes('Remove Friend'), items.join(' | '));
    await a.page.keyboard.press('Escape');
    await until(a.page, () => !document.getElementById('user-context-menu'));
    const prevented = await a.page.evaluate(() => {
      const own = document.querySelector('#home-friends-mount .friend-item[data-self]');
      if (!own) return null;
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 });
      own.dispatchEvent(e);
      return [e.defaultPrevented, !!document.getElementById('user-context-menu')];
    });
    if (prevented) assert.deepEqual(prevented, [false, false]);
  });
});

describe('hooks, names and a lost connection', () => {
  test('hooks run after the event is applied; names are text; broken avatars show the initial', async () => {
    const a = await t.lobbyFor();
    // The lobby's own first friends list must be in before the hooks listen.
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === a.id && e.event === 'get-friends');
    await roundTrip(a.page);
    await a.page.evaluate(() => {
      window.__hooks = [];
      const { seams } = window.bramlyneCore;
      seams.addHook('friendsChanged', ({ event }) => window.__hooks.push([event, seams.call('friendState', 77)]));
      seams.addHook('presenceChanged', ({ event }) => window.__hooks.push([event, seams.call('isFriendOnline', 77), seams.call('onlineUserIds').has(77)]));
    });
    const evil = '<img src=x onerror="window.__pwned=1">';
    t.env.control.emitToUser(a.id, 'friends-list', [{ friend_id: 77, status: 'accepted', display_name: evil, avatar: 'http://127.0.0.1:1/broken.png' }]);
    t.env.control.emitToUser(a.id, 'friend:presence', { userId: 77, online: true, display_name: evil });
    t.env.control.emitToUser(a.id, 'friend-removed', { friendId: 77 });
    await roundTrip(a.page);
    assert.deepEqual(await a.page.evaluate(() => window.__hooks), [
      ['friends-list', 'accepted'], ['friend:presence', true, true], ['friend-removed', 'none'],
    ]);
    t.env.control.emitToUser(a.id, 'friends-list', [{ friend_id: 78, status: 'accepted', display_name: evil, avatar: 'http://127.0.0.1:1/broken.png' }]);
    await roundTrip(a.page);
    await until(a.page, () => !document.querySelector('.friend-item[data-uid="78"] .friend-avatar-img'));
    assert.deepEqual(await a.page.evaluate(() => {
      const row = document.querySelector('.friend-item[data-uid="78"]');
      return [row.querySelector('.friend-name').textContent, row.querySelectorAll('img').length, row.querySelector('.friend-avatar-fallback').textContent, !!window.__pwned];
    }), [evil, 0, '<', false]);
  });

  test('while disconnected the buttons, the DM and the name dialog only warn', async () => {
    const a = await t.lobbyFor();
    t.env.control.emitToUser(a.id, 'friends-list', [{ friend_id: 90, status: 'accepted', display_name: 'Nia' },
      { friend_id: 91, status: 'pending', direction: 'received', display_name: 'Oli' }]);
    await roundTrip(a.page);
    await a.page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
    const since = t.env.control.log.lastSeq();
    await clickRowButton(a.page, 90, 'remove');
    await clickRowButton(a.page, 90, 'message');
    await clickRowButton(a.page, 91, 'decline');
    await a.page.evaluate(() => window.bramlyneCore.seams.call('messageFriendByName'));
    const warnings = (await notices(a.page)).filter((n) => n === 'Warning: Not connected to the server.');
    assert.equal(warnings.length, 4);
    assert.equal(await a.page.evaluate(() => document.getElementById('native-dialog').style.display), 'none', 'no dialog');
    assert.equal((await panel(a.page)).requests.length, 1, 'the declined row stays');
    assert.deepEqual(t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === a.id), []);
  });
});

describe('sign-in and sign-out', () => {
  test('the first friends list fits the window once; logout empties the lists and the online set', async () => {
    const me = t.env.control.createUser();
    const friend = await t.lobbyFor();
    t.env.control.befriend(me.user.id, friend.id);
    const lobby = await t.open(me);
    await until(lobby.page, () => document.getElementById('home-friend-count').textContent === '· 1 friend');
    // A fit waits for the fonts and two frames before it sizes the window.
    const fitsDone = async () => {
      await lobby.page.evaluate(() => document.fonts.ready.then(() => new Promise((r) => {
        requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)));
      })));
      await lobby.host.settle();
    };
    const fits = () => lobby.host.calls((e) => e.cmd === 'plugin:window|set_size' && e.label === 'main').length;
    await fitsDone();
    const before = fits();
    assert.ok(before >= 1);
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    await roundTrip(lobby.page);
    await fitsDone();
    assert.equal(fits(), before, 'a later list fits nothing');
    assert.equal(await lobby.page.evaluate((id) => window.bramlyneCore.seams.call('isFriendOnline', id), friend.id), true);

    await lobby.page.click('#home-logout');
    await until(lobby.page, () => getComputedStyle(document.getElementById('native-dialog')).display === 'flex');
    await lobby.page.click('#native-dialog-ok');
    await until(lobby.page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
    assert.deepEqual(await lobby.page.evaluate((id) => {
      const { seams } = window.bramlyneCore;
      return [seams.call('friendState', id), seams.call('onlineUserIds').size, document.querySelectorAll('#home-friends-mount .friend-item').length,
        document.getElementById('home-friend-count').textContent, document.getElementById('home-stat-online').textContent];
    }, friend.id), ['none', 0, 0, '', '']);
  });
});
