// My Connections against the dev server: the stored tab, the DM history (order, unread
// badges, times, deleting), the blocked and ignored lists, favourite rooms, the reports about
// me and the guidelines button, in its pop-out and inside the main window.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { roundTrip, useLobbyEnv } from '../social/support.mjs';
import { peer } from '../harness/devserver.mjs';
import { connectionsWindow, shown } from './support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);
const ago = (s) => new Date(Date.now() - s * 1000).toISOString();
let seq = 0;
const uniq = (name) => `${name}${++seq}`;

function dm(me, other, fields) {
  return t.env.control.addChannel({
    code: uniq('dm'), is_dm: true, members: [me.id, other.user.id],
    dm_target: { id: other.user.id, username: other.user.username, display_name: other.user.displayName, avatar: '' }, ...fields,
  });
}

describe('the stored tab', () => {
  const cases = [
    ['none stored', null, ['history'], ['history']],
    ['favorites', 'favorites', ['favorites'], ['favorites']],
    ['an unknown name', 'bogus-tab', [], []],
  ];
  for (const [what, stored, tabs, panels] of cases) {
    test(what, async () => {
      const lobby = await t.lobbyFor({ username: uniq('tab') }, { local: stored ? { morva_connections_tab: stored } : {} });
      const win = await connectionsWindow(lobby);
      const seen = await shown(win.page);
      assert.deepEqual(seen.tab, tabs);
      assert.deepEqual(seen.selected, tabs);
      assert.deepEqual(seen.panels, panels);
      assert.equal(win.state.title, 'My Connections');
      await win.page.click('.connections-tab[data-tab="reports"]');
      assert.equal(await win.page.evaluate(() => localStorage.getItem('morva_connections_tab')), 'reports');
      assert.deepEqual((await shown(win.page)).panels, ['reports']);
    });
  }
});

describe('history', () => {
  test('newest first, 99+ above 99 unread, relative times, escaped names; delete asks first and the row goes on channel-deleted', async () => {
    const lobby = await t.lobbyFor({ username: uniq('hist') });
    const me = lobby.who.user;
    const names = ['Old <b>Pal</b>', 'Busy', 'Recent', 'Quiet', 'Weekly', 'Ancient'].map((n) => t.env.control.createUser({ username: uniq('p'), displayName: n }));
    const old = dm(me, names[0], { latestMessageId: 3, latestMessageAt: ago(30), unreadCount: 0 });
    dm(me, names[1], { latestMessageId: 40, latestMessageAt: ago(61), unreadCount: 150 });
    dm(me, names[2], { latestMessageId: 90, latestMessageAt: ago(2 * 3600 + 5), unreadCount: 99 });
    dm(me, names[3], { latestMessageAt: ago(6 * 86400 + 60) });
    dm(me, names[4], { latestMessageId: 10, latestMessageAt: ago(9 * 86400) });
    dm(me, names[5], { latestMessageId: 5, latestMessageAt: 'garbage' });
    t.env.control.addChannel({ code: uniq('nopartner'), is_dm: true, members: [me.id], latestMessageId: 500 });
    const win = await connectionsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#connections-history-list .connections-row').length === 6);
    const nine = await win.page.evaluate((iso) => new Date(iso).toLocaleDateString('en-US', { month: 'short', day: 'numeric' }), ago(9 * 86400));
    const seen = await shown(win.page);
    assert.deepEqual(seen.history.map((r) => [r.name, r.time, r.badge]), [
      ['Recent', '2h ago', '99'], ['Busy', '1m ago', '99+'], ['Weekly', nine, null], ['Ancient', null, null],
      ['Old <b>Pal</b>', 'just now', null], ['Quiet', '6d ago', null],
    ]);
    assert.equal(await win.page.evaluate(() => document.querySelector('#connections-history-list b')), null);

    const row = `#connections-history-list .connections-row[data-code="${old.code}"]`;
    await win.page.hover(row);
    await win.page.click(`${row} .connections-delete-btn`);
    await until(win.page, () => document.getElementById('native-dialog').style.display !== 'none');
    assert.equal(await win.page.textContent('#native-dialog-title'), 'Delete DM');
    await win.page.click('#native-dialog-cancel');
    const mark = t.env.control.log.lastSeq();
    t.env.control.holdDm('deleted', me.id);
    await win.page.click(`${row} .connections-delete-btn`);
    await until(win.page, () => document.getElementById('native-dialog').style.display !== 'none');
    await win.page.click('#native-dialog-ok');
    const sent = await t.env.control.log.waitFor((e) => e.seq > mark && e.event === 'delete-dm');
    assert.deepEqual(sent.payload, { code: old.code });
    assert.equal(t.env.control.log.since(0).filter((e) => e.event === 'delete-dm').length, 1, 'the cancelled question sent nothing');
    assert.equal((await shown(win.page)).history.length, 6, 'the row stays until the server says');
    t.env.control.releaseDm('deleted', me.id);
    await until(win.page, (c) => !document.querySelector(`#connections-history-list [data-code="${c}"]`), old.code);
    // A click on a row opens its DM window.
    await win.page.click('#connections-history-list .connections-row .connections-row-name');
    await lobby.host.waitFor(() => lobby.host.calls('plugin:webview|create_webview_window').some((c) => String(c.args?.label ?? c.args?.options?.label ?? '').startsWith('dm-')), 'a DM window');
  });

  test('deleting without a connection only warns', async () => {
    const lobby = await t.lobbyFor({ username: uniq('offdel') });
    const other = t.env.control.createUser({ username: uniq('p'), displayName: 'Far' });
    const conv = dm(lobby.who.user, other, { latestMessageId: 1 });
    const win = await connectionsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#connections-history-list .connections-row').length === 1);
    await recordNoticesNow(win.page);
    await win.page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
    await win.page.click(`[data-code="${conv.code}"] .connections-delete-btn`);
    assert.deepEqual(await waitNotice(win.page, 'Not connected to the server.'), { kind: 'warning', message: 'Not connected to the server.' });
    assert.equal(await win.page.evaluate(() => document.getElementById('native-dialog').style.display), 'none', 'nothing is asked');
  });

  test('a partner shows by my local nickname', async () => {
    const lobby = await t.lobbyFor({ username: uniq('nick') });
    const other = t.env.control.createUser({ username: uniq('p'), displayName: 'Robert' });
    dm(lobby.who.user, other, { latestMessageId: 1 });
    const win = await connectionsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#connections-history-list .connections-row').length === 1);
    await win.page.evaluate((id) => window.bramlyneCore.seams.provide('displayNameFor', (userId, fallback) => (userId === id ? 'Bobby' : fallback), { replace: true }), other.user.id);
    await win.page.click('.connections-tab[data-tab="history"]');
    assert.deepEqual((await shown(win.page)).history.map((r) => r.name), ['Bobby']);
    assert.equal(await win.page.textContent('#connections-history-list .connections-avatar-letter'), 'B');
  });

  test('no conversations: the empty state', async () => {
    const lobby = await t.lobbyFor({ username: uniq('nohist') });
    const win = await connectionsWindow(lobby);
    assert.deepEqual((await shown(win.page)).empty, ['history']);
  });
});

describe('blocked and ignored', () => {
  // The user's lists as the server keeps them, made through the server's own events.
  async function listsOf(who, { blocked = [], ignored = [] }) {
    const me = await peer(t.env.chatOrigin, who);
    t.closers.push(async () => me.close());
    for (const [event, users] of [['block-user', blocked], ['ignore-user', ignored]]) {
      for (const u of users) me.emit(event, { targetUserId: u.user.id });
    }
    await me.roundTrip();
    return me;
  }

  test('rows, unblock and unignore at once, empty states and the count; not arrays read as empty', async () => {
    const who = t.env.control.createUser({ username: uniq('blk') });
    const bad = t.env.control.createUser({ username: uniq('bad'), displayName: 'bad<i>guy</i>', avatar: '/avatars/none.png' });
    const spam = t.env.control.createUser({ username: uniq('x'), displayName: 'Spammer' });
    const loud = t.env.control.createUser({ username: uniq('loud') });
    const louder = t.env.control.createUser({ username: uniq('louder') });
    await listsOf(who, { blocked: [bad, spam], ignored: [loud, louder] });
    const lobby = await t.open(who, { local: { morva_connections_tab: 'blocked' } });
    const win = await connectionsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#connections-ignored-list .connections-row').length === 2);
    let seen = await shown(win.page);
    assert.deepEqual(seen.blocked.map((r) => [r.uid, r.name]), [[String(bad.user.id), 'bad<i>guy</i>'], [String(spam.user.id), 'Spammer']]);
    assert.equal(seen.counts.blocked, '4');
    // The avatar that fails to load gives way to its letter.
    await until(win.page, (uid) => {
      const row = document.querySelector(`#connections-blocked-list [data-uid="${uid}"]`);
      return row.querySelector('img').style.display === 'none' && row.querySelector('.connections-avatar-letter').style.display === ''
        && row.querySelector('.connections-avatar-letter').textContent === 'B';
    }, String(bad.user.id));
    const mark = t.env.control.log.lastSeq();
    for (const u of [bad, spam]) await win.page.click(`#connections-blocked-list [data-uid="${u.user.id}"] .connections-remove-btn`);
    seen = await shown(win.page);
    assert.deepEqual(seen.blocked, []);
    assert.deepEqual(seen.empty, ['blocked']);
    assert.match(await win.page.textContent('#connections-blocked-empty'), /No blocked users/);
    assert.equal(seen.counts.blocked, '2', 'the count drops to the ignored ones');
    await win.page.click(`#connections-ignored-list [data-uid="${loud.user.id}"] .connections-remove-btn`);
    assert.equal((await shown(win.page)).counts.blocked, '1');
    await t.env.control.log.waitFor((e) => e.seq > mark && e.event === 'unignore-user');
    const events = t.env.control.log.since(mark).filter((e) => e.kind === 'event' && /^un(block|ignore)-user$/.test(e.event)).map((e) => [e.event, e.payload]);
    assert.deepEqual(events, [
      ['unblock-user', { targetUserId: bad.user.id }], ['unblock-user', { targetUserId: spam.user.id }], ['unignore-user', { targetUserId: loud.user.id }],
    ]);
    await roundTrip(win.page);
    assert.deepEqual([t.env.control.blockedBy(who.user.id), t.env.control.ignoredBy(who.user.id)], [[], [louder.user.id]]);

    // Payloads that are not arrays read as empty.
    t.env.control.emitToUser(who.user.id, 'blocked-users-list', { blocked: 'nonsense' });
    t.env.control.emitToUser(who.user.id, 'ignored-users-list', { ignored: { 0: { user_id: 5 } } });
    await until(win.page, () => document.getElementById('connections-ignored-empty').style.display !== 'none');
    seen = await shown(win.page);
    assert.deepEqual([seen.blocked, seen.ignored, seen.counts.blocked], [[], [], null]);
    assert.deepEqual(seen.empty, ['blocked', 'ignored']);
  });

  test('a reconnection of the pop-out loads the blocked tab again', async () => {
    const who = t.env.control.createUser({ username: uniq('rec') });
    const one = t.env.control.createUser({ username: uniq('one') });
    const two = t.env.control.createUser({ username: uniq('two') });
    const me = await listsOf(who, { blocked: [one] });
    const lobby = await t.open(who, { local: { morva_connections_tab: 'blocked' } });
    const win = await connectionsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#connections-blocked-list .connections-row').length === 1);
    me.emit('block-user', { targetUserId: two.user.id });
    await me.roundTrip();
    const socketId = await win.page.evaluate(() => window.bramlyneCore.getSocket().id);
    for (const s of t.env.server.ctx.sockets.socketsOf(who.user.id)) if (s.id === socketId) s.conn.close();
    await until(win.page, () => document.querySelectorAll('#connections-blocked-list .connections-row').length === 2);
  });
});

describe('favourites', () => {
  test('rows and count; a click opens the room except a private one I am not in; the heart unfavourites at once', async () => {
    const lobby = await t.lobbyFor({ username: uniq('fav') });
    const open = t.env.control.addChannel({ code: uniq('favopen'), name: 'Open <Room>', online_user_count: 3 });
    const closed = t.env.control.addChannel({ code: uniq('favpriv'), name: 'Secret', is_private: 1, is_member: false });
    const mine = t.env.control.addChannel({ code: uniq('favmine'), name: 'Mine', code_visibility: 'invite_only', is_member: true });
    t.env.control.addChannel({ code: uniq('notfav'), name: 'Other' });
    for (const c of [open, closed, mine]) {
      await lobby.page.evaluate((id) => window.bramlyneCore.getSocket().emit('favorite-room', { channelId: id }), c.id);
    }
    await roundTrip(lobby.page);
    assert.deepEqual(t.env.control.favoritesOf(lobby.id), [open.id, closed.id, mine.id]);
    const win = await connectionsWindow(lobby);
    await win.page.click('.connections-tab[data-tab="favorites"]');
    await until(win.page, () => document.querySelectorAll('#connections-favorites-list .connections-row').length === 3);
    let seen = await shown(win.page);
    assert.deepEqual(seen.favorites.map((r) => [r.name, r.time]), [['Open <Room>', '3 online'], ['Secret', null], ['Mine', null]]);
    assert.equal(seen.counts.favorites, '3');
    const created = () => lobby.host.calls('plugin:webview|create_webview_window').map((c) => JSON.stringify(c.args));
    await win.page.click(`#connections-favorites-list [data-code="${closed.code}"] .connections-row-name`);
    await win.page.click(`#connections-favorites-list [data-code="${mine.code}"] .connections-row-name`);
    await lobby.host.waitFor(() => created().some((a) => a.includes(mine.code)), 'the member room opened');
    await win.page.click(`#connections-favorites-list [data-code="${open.code}"] .connections-row-name`);
    await lobby.host.waitFor(() => created().some((a) => a.includes(open.code)), 'the open room opened');
    assert.equal(created().some((a) => a.includes(closed.code)), false, 'the private room I am not in stays shut');

    const mark = t.env.control.log.lastSeq();
    await win.page.hover(`#connections-favorites-list [data-code="${open.code}"]`);
    await win.page.click(`#connections-favorites-list [data-code="${open.code}"] .connections-unfav-btn`);
    seen = await shown(win.page);
    assert.deepEqual(seen.favorites.map((r) => r.name), ['Secret', 'Mine']);
    assert.equal(seen.counts.favorites, '2');
    const sent = await t.env.control.log.waitFor((e) => e.seq > mark && e.event === 'unfavorite-room');
    assert.deepEqual(sent.payload, { channelId: open.id });
    assert.equal(created().filter((a) => a.includes(open.code)).length, 1, 'the heart does not open the room');
    // The server's answer to another window keeps the flag.
    t.env.control.emitToUser(lobby.id, 'room-favorited', { channelId: open.id });
    await until(win.page, () => document.querySelectorAll('#connections-favorites-list .connections-row').length === 3);
  });
});

describe('the favourite star', () => {
  test('sends the event, pops the heart for 400 ms and follows the server', async () => {
    const room = t.env.control.addChannel({ code: uniq('starroom'), name: 'Starred' });
    const who = t.env.control.createUser({ username: uniq('star') });
    const lobby = await t.open(who, { clock: true });
    lobby.id = who.user.id;
    // The paused clock moves only when told: the boot and the connect get their time.
    for (let ran = 0; !(await lobby.page.evaluate((code) => !!window.bramlyneCore.getSocket()?.connected
      && !!window.bramlyneCore.findChannel(code), room.code)); ran += 100) {
      assert.ok(ran < 20000, 'connected with the room listed');
      await lobby.page.clock.runFor(100);
    }
    const star = () => lobby.page.evaluate((code) => {
      const el = document.getElementById(`room-float-favorite-btn-${code}`);
      return { active: el.classList.contains('active'), pop: el.classList.contains('connections-heart-pop'), flag: !!window.bramlyneCore.findChannel(code).isFavorite };
    }, room.code);
    const mark = t.env.control.log.lastSeq();
    await lobby.page.evaluate((code) => {
      const el = document.createElement('button');
      el.id = `room-float-favorite-btn-${code}`;
      document.body.appendChild(el);
      window.bramlyneCore.seams.call('toggleFavoriteRoom', code);
    }, room.code);
    assert.deepEqual(await star(), { active: true, pop: true, flag: true });
    const sent = await t.env.control.log.waitFor((e) => e.seq > mark && e.event === 'favorite-room');
    assert.deepEqual(sent.payload, { channelId: room.id });
    // The server's confirmation keeps the star on without a second pop.
    await roundTrip(lobby.page);
    await lobby.page.clock.runFor(399);
    assert.equal((await star()).pop, true);
    await lobby.page.clock.runFor(1);
    assert.deepEqual(await star(), { active: true, pop: false, flag: true });
    // Another window unfavourites: the server's answer turns the star off here too.
    t.env.control.emitToUser(lobby.id, 'room-unfavorited', { channelId: room.id });
    await until(lobby.page, (code) => !document.getElementById(`room-float-favorite-btn-${code}`).classList.contains('active'), room.code);
    assert.deepEqual(await star(), { active: false, pop: false, flag: false });
    await lobby.page.evaluate((code) => window.bramlyneCore.seams.call('toggleFavoriteRoom', code), room.code);
    await t.env.control.log.waitFor((e) => e.seq > sent.seq && e.event === 'favorite-room');
    await lobby.page.evaluate((code) => window.bramlyneCore.seams.call('toggleFavoriteRoom', code), room.code);
    await t.env.control.log.waitFor((e) => e.seq > sent.seq && e.event === 'unfavorite-room');
    await roundTrip(lobby.page);
    assert.deepEqual(t.env.control.favoritesOf(lobby.id), []);
  });
});

describe('reports', () => {
  test('status pills, category labels, where, time, reason and notes escaped; the open count; the guidelines page', async () => {
    const who = t.env.control.createUser({ username: uniq('rep') });
    for (const r of [
      { status: 'open', category: 'harassment', reason: 'said <script>x</script>', target_channel_name: 'lobby', created_at: ago(30), resolution_note: 'not shown while open' },
      { status: 'reviewed', category: 'impersonation', reason: 'r2', created_at: ago(3 * 86400), resolution_note: '<b>noted</b>' },
      { status: 'resolved', category: 'inappropriate', reason: 'r3', created_at: ago(2 * 3600) },
      { status: 'open', category: 'spam', reason: 'r4', created_at: null },
      { status: 'escalated', category: 'weird', reason: 'r5', created_at: 'x' },
    ]) t.env.control.addReportAbout(who.user.id, r);
    // Someone else's report is not mine to see.
    t.env.control.addReportAbout(t.env.control.createUser({ username: uniq('other') }).user.id, { reason: 'not yours' });
    const lobby = await t.open(who, { local: { morva_connections_tab: 'reports' } });
    const win = await connectionsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('.my-report-row').length === 5);
    const seen = await shown(win.page);
    assert.deepEqual(seen.reports, [
      { status: 'Open', cls: 'my-report-status my-report-status-open', category: 'Harassment', where: 'in #lobby', time: 'just now', reason: 'said <script>x</script>', note: null },
      { status: 'Reviewed', cls: 'my-report-status my-report-status-reviewed', category: 'Impersonation', where: null, time: '3d ago', reason: 'r2', note: '<b>noted</b>' },
      { status: 'Resolved', cls: 'my-report-status my-report-status-resolved', category: 'Inappropriate content', where: null, time: '2h ago', reason: 'r3', note: null },
      { status: 'Open', cls: 'my-report-status my-report-status-open', category: 'Spam', where: null, time: null, reason: 'r4', note: null },
      { status: 'escalated', cls: 'my-report-status my-report-status-escalated', category: 'weird', where: null, time: null, reason: 'r5', note: null },
    ]);
    assert.equal(seen.counts.reports, '2');
    // An outcome shows when the tab is chosen again.
    const first = t.env.control.reports().find((r) => r.reason.startsWith('said'));
    t.env.control.settleReport(first.id, 'resolved', 'Warned');
    await win.page.click('.connections-tab[data-tab="history"]');
    await win.page.click('.connections-tab[data-tab="reports"]');
    await until(win.page, () => document.getElementById('connections-reports-count').textContent === '1');
    assert.deepEqual((await shown(win.page)).reports[0], {
      status: 'Resolved', cls: 'my-report-status my-report-status-resolved', category: 'Harassment', where: 'in #lobby', time: 'just now', reason: 'said <script>x</script>', note: 'Warned',
    });
    await win.page.click('#connections-guidelines-btn');
    await lobby.host.waitFor(() => lobby.host.opened.includes(`${t.env.chatOrigin}/guidelines`), 'the guidelines opened');
  });

  test('no reports: the empty state and no count', async () => {
    const lobby = await t.lobbyFor({ username: uniq('norep') }, { local: { morva_connections_tab: 'reports' } });
    const win = await connectionsWindow(lobby);
    await until(win.page, () => document.getElementById('connections-reports-empty').style.display !== 'none');
    const seen = await shown(win.page);
    assert.deepEqual([seen.reports, seen.counts.reports], [[], null]);
  });
});

describe('the window', () => {
  test('the pop-out minimises and closes by its buttons', async () => {
    const lobby = await t.lobbyFor({ username: uniq('win') });
    const win = await connectionsWindow(lobby);
    await win.page.click('#connections-modal-min');
    await lobby.host.waitFor(() => win.state.minimized, 'minimised');
    await win.page.click('#connections-modal-close');
    await lobby.host.waitFor(() => !lobby.host.window('connections-self'), 'the pop-out closed');
  });

  test('inside the main window: a report notice opens the reports tab; the backdrop closes it', async () => {
    const lobby = await t.lobbyFor({ username: uniq('inmain') });
    await lobby.page.evaluate(() => window.bramlyneCore.seams.call('openConnectionsTab', 'reports'));
    let seen = await shown(lobby.page);
    assert.deepEqual(seen.panels, ['reports']);
    assert.equal(await lobby.page.evaluate(() => window.bramlyneCore.seams.call('connectionsActiveTab')), 'reports');
    assert.equal(await lobby.page.evaluate(() => document.getElementById('connections-modal').style.zIndex), '10000010', 'over the room frames');
    await lobby.page.mouse.click(3, 3);
    await until(lobby.page, () => document.getElementById('connections-modal').style.display === 'none');
    assert.equal(await lobby.page.evaluate(() => window.bramlyneCore.seams.call('connectionsActiveTab')), '');
    seen = await shown(lobby.page);
    assert.deepEqual(seen.panels, ['reports'], 'the hidden modal keeps its panel');
  });
});
