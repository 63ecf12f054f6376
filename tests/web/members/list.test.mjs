// The members list against the dev server: stats, filters, search and counts, each caller's
// row actions, the moderation dialogs and the live rooms part.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { installAndPause } from '../harness/fakeHost.mjs';
import { flushWindow, useLobbyEnv } from '../social/support.mjs';
import { peer } from '../harness/devserver.mjs';
import { waitNotice, recordNoticesNow } from '../harness/notices.mjs';
import { until as untilHere } from '../harness/env.mjs';
import {
  clickAction, listView, logPosition, openList, recorded, rowOf, rows, sentBy, stubSeams, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);
const ADMIN = { isAdmin: true, extra: { effectiveLevel: 100 } };
const DAY = 86400000;
const control = () => t.env.control;
const make = (fields) => control().createUser(fields);

// From here the page's timers run only with page.clock.runFor.
async function pauseClock(page) {
  await installAndPause(page.clock);
}

async function adminList(fields = ADMIN, { clock = false } = {}) {
  const lobby = await t.lobbyFor(fields);
  if (clock) await pauseClock(lobby.page);
  await stubSeams(lobby.page, ['promptLocalNickname', 'openRoleAssignment']);
  await openList(lobby.page);
  return lobby;
}

describe('list', () => {
  test('stats, pills, search and the count with digit grouping', async () => {
    const now = Date.now();
    const banned = make({ username: 'bannedfresh', extra: { banned: true, createdAt: new Date(now - DAY).toISOString() } });
    const online = make({ username: 'onlineone', extra: { createdAt: new Date(now - 30 * DAY).toISOString() } });
    make({ username: 'pinoy', extra: { country: { name: 'Philippines', code: 'PH', city: 'Cebu', flag: '🇵🇭' }, ip: '198.51.100.7' } });
    make({ username: 'roled', role: { name: 'Guardian', color: '#00ff00', level: 30 } });
    const inLounge = make({ username: 'lounger' });
    control().addChannel({ code: 'lounge', members: [inLounge.user.id] });
    const nicked = make({ username: 'nicked' });
    const bulk = [];
    for (let i = 0; i < 1500; i += 1) bulk.push(make({ username: `bulk${i}`, extra: { createdAt: new Date(now - 30 * DAY).toISOString() } }).user.id);
    // Only this test needs a list long enough for digit grouping; the later ones draw it too.
    t.closers.push(async () => {
      for (const id of bulk) control().state.users.delete(id);
      for (const [token, id] of control().state.tokens) if (bulk.includes(id)) control().state.tokens.delete(token);
    });
    const p = await peer(t.env.chatOrigin, online);
    t.closers.push(async () => p.close());

    const lobby = await t.lobbyFor(ADMIN);
    await lobby.page.evaluate((id) => window.bramlyneCore.seams.provide('localNickname', (u) => (u === id ? 'Bestie' : null), { replace: true }), nicked.user.id);
    await openList(lobby.page);
    const total = control().state.users.size;
    let v = await listView(lobby.page);
    assert.equal(v.count, `(${total.toLocaleString('en-US')})`);
    const all = await rows(lobby.page);
    assert.equal(all.length, total);
    // The banned member counts in Banned and New, in neither Online nor Offline.
    const [on, off, fresh, ban] = v.stats;
    assert.equal(ban, 1);
    assert.equal(on + off + ban, total);
    assert.ok(fresh >= 1);
    assert.match((await rowOf(lobby.page, banned.user.id)).cls, /aml-row--banned/);

    await lobby.page.click('#all-members-stats .aml-stat[data-filter="banned"]');
    v = await listView(lobby.page);
    assert.deepEqual([v.filter, v.activePill, v.activeStat, v.count], ['banned', 'banned', 'banned', `1 / ${total.toLocaleString('en-US')}`]);
    assert.deepEqual((await rows(lobby.page)).map((r) => r.id), [banned.user.id]);
    await lobby.page.click('#all-members-stats .aml-stat[data-filter="online"]');
    assert.ok((await rows(lobby.page)).some((r) => r.id === online.user.id));
    assert.ok(!(await rows(lobby.page)).some((r) => r.id === banned.user.id));
    await lobby.page.click('#all-members-stats .aml-stat[data-filter="online"]');
    v = await listView(lobby.page);
    assert.deepEqual([v.filter, v.activePill, v.count], ['all', 'all', `${total.toLocaleString('en-US')} / ${total.toLocaleString('en-US')}`]);

    const search = async (text) => {
      await lobby.page.fill('#all-members-search', text);
      return (await rows(lobby.page)).map((r) => r.name);
    };
    assert.deepEqual(await search('ph'), ['pinoy']);
    assert.deepEqual(await search('guardian'), ['roled']);
    assert.deepEqual(await search('LOUNGE'), ['lounger']);
    assert.deepEqual(await search('198.51.100'), ['pinoy']);
    assert.deepEqual(await search('bestie'), ['Bestie']);
    assert.match((await rows(lobby.page))[0].text, /\(nicked\)/);
    assert.equal((await search('nobody-here')).length, 0);
    assert.match((await listView(lobby.page)).list, /No members found/);
    const pinoy = await (async () => {
      await search('pinoy');
      return lobby.page.evaluate(() => document.querySelector('.aml-flag').title);
    })();
    assert.equal(pinoy, 'Philippines – Cebu');
  });

  test('an error answer, or none, shows its text', async () => {
    const plain = await t.lobbyFor({});
    await openList(plain.page);
    assert.match((await listView(plain.page)).list, /You do not have permission to view all members\./);
    control().leaveMembersListUnanswered(true);
    try {
      const lobby = await t.lobbyFor(ADMIN);
      await pauseClock(lobby.page);
      const opened = lobby.page.evaluate(() => window.bramlyneFeatures.members.openAllMembers());
      await until(lobby.page, () => document.querySelectorAll('#all-members-list .aml-skeleton').length === 7);
      await lobby.page.clock.runFor(8000);
      await opened;
      assert.match((await listView(lobby.page)).list, /No response from server/);
    } finally {
      control().leaveMembersListUnanswered(false);
    }
  });

  test('late answers change nothing: a list opened again, a closed coin or login-name dialog', async () => {
    const target = make({ username: 'lateone', extra: { qzBalance: 50 } });
    const lobby = await adminList({ ...ADMIN, password: 'adminpass' });
    control().holdAcks('admin-add-wallet-currency');
    control().holdAcks('admin-rename-username');
    try {
      await clickAction(lobby.page, target.user.id, 'coins');
      await lobby.page.fill('#edit-coins-amount', '25');
      await lobby.page.click('.coins-apply');
      await t.env.control.log.waitFor((e) => e.userId === lobby.id && e.event === 'admin-add-wallet-currency');
      await lobby.page.press('#edit-coins-amount', 'Escape');
      await clickAction(lobby.page, target.user.id, 'username');
      await lobby.page.fill('#elu-username', 'latename');
      await lobby.page.fill('#elu-pw', 'adminpass');
      await lobby.page.click('.elu-confirm');
      await t.env.control.log.waitFor((e) => e.userId === lobby.id && e.event === 'admin-rename-username');
      await lobby.page.click('.elu-cancel');
      control().releaseAcks('admin-add-wallet-currency');
      control().releaseAcks('admin-rename-username');
      await flushWindow(t.env, lobby.page, lobby.id, 'late');
      await lobby.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
      const row = await rowOf(lobby.page, target.user.id);
      assert.match(row.text, /🪙 50 QZ/);
      assert.doesNotMatch(row.text, /latename/);
      assert.equal(await lobby.page.evaluate(() => !!document.getElementById('edit-coins-dialog') || !!document.getElementById('elu-dialog')), false);
    } finally {
      control().releaseAcks('admin-add-wallet-currency');
      control().releaseAcks('admin-rename-username');
    }
    // A list asked for twice draws the second answer only.
    control().holdAcks('get-all-members');
    const first = lobby.page.evaluate(() => window.bramlyneFeatures.members.openAllMembers());
    const heldLists = () => control().state.members.heldAcks.get('get-all-members').length;
    await untilHere(() => heldLists() === 1, { what: 'the first list request held' });
    control().state.users.get(target.user.id).qzBalance = 77;
    const second = lobby.page.evaluate(() => window.bramlyneFeatures.members.openAllMembers());
    await untilHere(() => heldLists() === 2, { what: 'the second list request held' });
    // The older answer comes last.
    control().state.members.heldAcks.get('get-all-members').reverse();
    control().releaseAcks('get-all-members');
    await Promise.all([first, second]);
    assert.match((await rowOf(lobby.page, target.user.id)).text, /🪙 77 QZ/);
  });

  test('hostile member fields stay text, colours are checked', async () => {
    const evil = make({ username: 'evil', displayName: '<img src=x onerror=alert(1)>', role: { name: '<b>r</b>', color: 'red;background:url(x)', level: 5 },
      extra: { ip: '<i>ip</i>', country: { name: '<script>', code: 'XX' }, statusText: '<u>s</u>', subColor: 'javascript:1' } });
    const lobby = await adminList();
    const row = await lobby.page.evaluate((id) => {
      const r = document.querySelector(`.aml-member-row[data-uid="${id}"]`);
      return { imgs: r.querySelectorAll('img:not(.aml-avatar-img), b, i, u, script').length, name: r.querySelector('.aml-name').textContent, chip: r.querySelector('.aml-role-chip').getAttribute('style') };
    }, evil.user.id);
    assert.deepEqual(row, { imgs: 0, name: '<img src=x onerror=alert(1)>', chip: '--chip:#888' });
  });
});

describe('actions', () => {
  const cases = [
    ['administrator', ADMIN, (ids) => ({
      [ids.low]: ['dm', 'username', 'coins', 'password', 'nickname', 'role', 'add-channel', 'remove-channel', 'ban', 'delete'],
      [ids.admin]: ['dm', 'username', 'coins', 'password', 'nickname', 'role', 'add-channel', 'remove-channel', 'ban'],
      [ids.banned]: ['dm', 'username', 'coins', 'password', 'nickname', 'unban', 'delete'],
    })],
    ['level 50 with canBan', { role: { name: 'Mod', level: 50 }, extra: { effectiveLevel: 50 } }, (ids) => ({
      [ids.low]: ['dm', 'nickname', 'add-channel', 'remove-channel', 'ban'], [ids.equal]: ['dm', 'nickname', 'add-channel'],
      [ids.admin]: ['dm', 'nickname', 'add-channel'], [ids.banned]: ['dm', 'nickname', 'unban'],
    })],
    ['level 0 with ban_users', { permissions: ['ban_users', 'view_all_members'] }, (ids) => ({
      [ids.low]: ['dm', 'nickname', 'ban'], [ids.equal]: ['dm', 'nickname', 'ban'], [ids.admin]: ['dm', 'nickname'],
      [ids.banned]: ['dm', 'nickname', 'unban'],
    })],
    ['kick_users only', { permissions: ['kick_users', 'view_all_members'] }, (ids) => ({
      [ids.low]: ['dm', 'nickname', 'add-channel', 'remove-channel'], [ids.banned]: ['dm', 'nickname'],
    })],
    ['change_login_username at level 60', { role: { name: 'Senior', level: 60 }, permissions: ['change_login_username'], extra: { effectiveLevel: 60 } }, (ids) => ({
      [ids.low]: ['dm', 'username', 'nickname', 'add-channel', 'remove-channel', 'ban'],
      [ids.admin]: ['dm', 'nickname', 'add-channel'],
    })],
  ];
  test('each caller gets the actions its rights allow, none on its own row', async () => {
    const ids = {
      low: make({ username: 'lowfour', role: { name: 'L40', level: 40 } }).user.id,
      equal: make({ username: 'equalfifty', role: { name: 'L50', level: 50 } }).user.id,
      admin: make({ username: 'otheradmin', isAdmin: true }).user.id,
      banned: make({ username: 'wasbanned', extra: { banned: true } }).user.id,
    };
    for (const [name, fields, want] of cases) {
      const lobby = await adminList(fields);
      for (const [id, actions] of Object.entries(want(ids))) assert.deepEqual((await rowOf(lobby.page, Number(id))).actions, actions, `${name}: ${id}`);
      assert.deepEqual((await rowOf(lobby.page, lobby.id)).actions, [], `${name}: own row`);
    }
  });

  test('the password change: only for canChangePassword; errors keep the dialog, success closes it', async () => {
    const target = make({ username: 'pwtarget' });
    const lobby = await adminList();
    await recordNoticesNow(lobby.page);
    await clickAction(lobby.page, target.user.id, 'password');
    assert.equal(await lobby.page.textContent('#change-pass-desc'), 'Enter a new password for pwtarget.');
    const shown = () => lobby.page.evaluate(() => document.getElementById('change-pass-modal').style.display !== 'none');
    control().scriptReply('/api/admin-change-password', { status: 400, body: { error: 'Too weak' } });
    await lobby.page.fill('#change-pass-input', 'abc');
    await lobby.page.click('#change-pass-save-btn');
    await waitNotice(lobby.page, 'Too weak');
    assert.equal(await shown(), true);
    control().scriptReply('/api/admin-change-password', { status: 502, body: {} });
    await lobby.page.click('#change-pass-save-btn');
    await waitNotice(lobby.page, 'Failed to change password.');
    assert.equal(await shown(), true);
    control().failRoute({ path: '/api/admin-change-password', mode: 'fail', status: 500, error: 'Route down', times: 1 });
    await lobby.page.click('#change-pass-save-btn');
    await waitNotice(lobby.page, 'Route down');
    assert.equal(await shown(), true);
    await lobby.page.click('#change-pass-save-btn');
    await waitNotice(lobby.page, 'Password changed for pwtarget.');
    assert.equal(await shown(), false);
    assert.equal(control().state.users.get(target.user.id).password, 'abc');
  });
});

describe('dialogs', () => {
  test('ban and delete (asked twice) send once and reload the list once after 500 ms', async () => {
    const a = make({ username: 'tobebanned' });
    const b = make({ username: 'tobedeleted' });
    const lobby = await adminList(ADMIN, { clock: true });
    const from = logPosition(t.env);
    await clickAction(lobby.page, a.user.id, 'ban');
    assert.equal(await lobby.page.textContent('#admin-action-title'), 'Ban — tobebanned');
    await lobby.page.fill('#admin-action-reason', '  spam  ');
    await lobby.page.check('#admin-scrub-checkbox');
    await lobby.page.click('#confirm-admin-action-btn');
    await t.env.control.log.waitFor((e) => e.seq > from && e.event === 'ban-user');
    assert.deepEqual(sentBy(t.env, lobby.id, 'ban-user', from)[0].payload, { userId: a.user.id, reason: 'spam', scrubMessages: true });
    await lobby.page.clock.runFor(499);
    await flushWindow(t.env, lobby.page, lobby.id, 'before-reload');
    assert.equal(sentBy(t.env, lobby.id, 'get-all-members', from).length, 0);
    await lobby.page.clock.runFor(1);
    await t.env.control.log.waitFor((e) => e.seq > from && e.event === 'get-all-members');
    await until(lobby.page, () => document.querySelector('.aml-row--banned'));
    // Unban sends at once and reloads after 500 ms too.
    const from1 = logPosition(t.env);
    await clickAction(lobby.page, a.user.id, 'unban');
    await t.env.control.log.waitFor((e) => e.seq > from1 && e.userId === lobby.id && e.event === 'unban-user');
    assert.deepEqual(sentBy(t.env, lobby.id, 'unban-user', from1)[0].payload, { userId: a.user.id });
    await lobby.page.clock.runFor(500);
    await until(lobby.page, (id) => document.querySelector(`.aml-member-row[data-uid="${id}"]`)?.classList.contains('aml-row--offline'), a.user.id);

    const from2 = logPosition(t.env);
    await clickAction(lobby.page, b.user.id, 'delete');
    assert.equal(await lobby.page.textContent('#confirm-admin-action-btn'), 'Delete User');
    await lobby.page.click('#confirm-admin-action-btn');
    await until(lobby.page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.equal(await lobby.page.textContent('#native-dialog-title'), 'Delete tobedeleted');
    await lobby.page.click('#native-dialog-ok');
    await t.env.control.log.waitFor((e) => e.seq > from2 && e.event === 'delete-user');
    await lobby.page.clock.runFor(500);
    await t.env.control.log.waitFor((e) => e.seq > from2 && e.event === 'get-all-members');
    await lobby.page.clock.runFor(2000);
    await flushWindow(t.env, lobby.page, lobby.id, 'after-reload');
    assert.equal(sentBy(t.env, lobby.id, 'get-all-members', from2).length, 1);
    assert.equal(sentBy(t.env, lobby.id, 'delete-user', from2).length, 1);
    assert.equal(control().state.users.has(b.user.id), false);
  });

  test('the channel picker: nothing to add, nothing to remove, select all, one request per channel', async () => {
    control().addChannel({ code: 'pick-a', members: [] });
    control().addChannel({ code: 'pick-b', members: [] });
    const sub = control().addChannel({ code: 'pick-sub', parentId: 1 });
    void sub;
    const everywhere = make({ username: 'everywhere' });
    const nowhere = make({ username: 'nowhere' });
    for (const c of control().state.core.channels.values()) if (!c.is_dm && c.parentId == null) c.members = [...(c.members || []), everywhere.user.id];
    const lobby = await adminList(ADMIN, { clock: true });
    await recordNoticesNow(lobby.page);
    await clickAction(lobby.page, everywhere.user.id, 'add-channel');
    await waitNotice(lobby.page, 'No channels to add.');
    await clickAction(lobby.page, nowhere.user.id, 'remove-channel');
    await waitNotice(lobby.page, 'Not in any channel.');
    await clickAction(lobby.page, nowhere.user.id, 'add-channel');
    const labels = await lobby.page.$$eval('.aml-picker-row', (els) => els.map((e) => e.textContent.trim()));
    assert.ok(labels.includes('#pick-a') && labels.includes('#pick-b') && !labels.includes('#pick-sub'));
    await lobby.page.check('.aml-picker-select-all');
    const from = logPosition(t.env);
    await lobby.page.click('.aml-picker-confirm');
    await flushWindow(t.env, lobby.page, lobby.id, 'invites');
    assert.equal(sentBy(t.env, lobby.id, 'invite-to-channel', from).length, labels.length);
    await lobby.page.clock.runFor(800);
    await t.env.control.log.waitFor((e) => e.seq > from && e.event === 'get-all-members' && e.userId === lobby.id);
    // A removal the server refuses (the member left meanwhile) files its error.
    await until(lobby.page, () => document.querySelector('.aml-member-row [data-aml-action="remove-channel"]'));
    await clickAction(lobby.page, everywhere.user.id, 'remove-channel');
    for (const c of control().state.core.channels.values()) if (Array.isArray(c.members)) c.members = c.members.filter((id) => id !== everywhere.user.id);
    await lobby.page.click('.aml-picker-row input');
    await lobby.page.click('.aml-picker-confirm');
    await waitNotice(lobby.page, 'User is not in that channel');
  });

  test('login-name checks, an error clearing the password, success patching the row', async () => {
    const target = make({ username: 'oldlogin', displayName: 'Old Display' });
    const lobby = await adminList({ ...ADMIN, password: 'adminpass' });
    await clickAction(lobby.page, target.user.id, 'username');
    const hint = () => lobby.page.evaluate(() => [document.getElementById('elu-username-msg').textContent, document.getElementById('elu-username-msg').dataset.state]);
    const cases = [
      ['x'.repeat(27), 'Too long — maximum 26 characters', 'error'],
      ['bad\u0001name', 'No control characters allowed', 'error'],
      ['oldlogin', "That's already their username", 'error'],
      ['New Login #1!', 'Looks good', 'success'],
    ];
    for (const [value, text, state] of cases) {
      await lobby.page.evaluate((v) => {
        const el = document.getElementById('elu-username');
        el.maxLength = 100;
        el.value = v;
        el.dispatchEvent(new Event('input'));
      }, value);
      assert.deepEqual(await hint(), [text, state], JSON.stringify(value));
    }
    await lobby.page.click('.elu-confirm');
    assert.equal(await lobby.page.textContent('#elu-pw-msg'), 'Password is required.');
    await lobby.page.fill('#elu-pw', 'wrongpass');
    assert.equal(await lobby.page.textContent('#elu-pw-msg'), '');
    await lobby.page.press('#elu-pw', 'Enter');
    await until(lobby.page, () => !document.getElementById('elu-error').hidden);
    assert.deepEqual(await lobby.page.evaluate(() => [document.getElementById('elu-error').textContent, document.getElementById('elu-pw').value,
      document.activeElement.id, document.querySelector('.elu-confirm-label').textContent]), ['Incorrect password.', '', 'elu-pw', 'Change Username']);
    await lobby.page.fill('#elu-pw', 'adminpass');
    await lobby.page.click('.elu-confirm');
    await until(lobby.page, () => !document.getElementById('elu-dialog'));
    assert.equal(control().state.users.get(target.user.id).username, 'New Login #1!');
    assert.match((await rowOf(lobby.page, target.user.id)).text, /@New Login #1!/);
  });

  test('the coin preview clamps at 0 while the negative amount is sent; the balance comes from the answer', async () => {
    const target = make({ username: 'coinholder', extra: { qzBalance: 200 } });
    const lobby = await adminList();
    assert.match((await rowOf(lobby.page, target.user.id)).text, /🪙 200 QZ/);
    await clickAction(lobby.page, target.user.id, 'coins');
    await lobby.page.click('.coins-apply');
    assert.equal(await lobby.page.evaluate(() => document.getElementById('edit-coins-amount').classList.contains('invalid')), true);
    await lobby.page.fill('#edit-coins-amount', '-500');
    assert.equal(await lobby.page.textContent('.coins-preview'), 'New balance: 0 QZ');
    const from = logPosition(t.env);
    await lobby.page.click('.coins-apply');
    await until(lobby.page, () => !document.getElementById('edit-coins-dialog'));
    assert.deepEqual(sentBy(t.env, lobby.id, 'admin-add-wallet-currency', from)[0].payload, { userId: target.user.id, currency: 'coins', amount: -500, note: '' });
    assert.match((await rowOf(lobby.page, target.user.id)).text, /🪙 0 QZ/);
    await clickAction(lobby.page, target.user.id, 'coins');
    assert.match(await lobby.page.textContent('#edit-coins-dialog'), /Current balance: 0 QZ/);
    await lobby.page.fill('#edit-coins-amount', '1234.6');
    assert.equal(await lobby.page.textContent('.coins-preview'), 'New balance: 1,235 QZ');
    await lobby.page.press('#edit-coins-amount', 'Escape');
    assert.equal(await lobby.page.evaluate(() => !!document.getElementById('edit-coins-dialog')), false);
  });
});

describe('live rooms', () => {
  test('a change redraws one row, still expanded; after the list closes the next event unwatches', async () => {
    const mover = make({ username: 'mover' });
    control().setMemberRooms(mover.user.id, [{ name: 'alpha' }]);
    const lobby = await adminList();
    await t.env.control.log.waitFor((e) => e.userId === lobby.id && e.event === 'watch-member-rooms');
    const part = () => lobby.page.evaluate((id) => {
      const r = document.querySelector(`.aml-member-row[data-uid="${id}"]`);
      const toggle = r.querySelector('.aml-rooms-toggle');
      const list = r.querySelector('.aml-rooms-list');
      return toggle ? [toggle.textContent, toggle.getAttribute('aria-expanded'), getComputedStyle(list).display === 'none',
        [...r.querySelectorAll('.aml-room-chip')].map((c) => c.textContent)] : null;
    }, mover.user.id);
    assert.deepEqual(await part(), ['📍 In 1 room ▾', 'false', true, ['alpha']]);
    await lobby.page.click(`.aml-member-row[data-uid="${mover.user.id}"] .aml-rooms-toggle`);
    await lobby.page.evaluate(() => {
      window.__marker = document.querySelector('.aml-member-row');
    });
    control().setMemberRooms(mover.user.id, [{ name: 'alpha' }, { name: 'beta' }]);
    await until(lobby.page, (id) => document.querySelectorAll(`.aml-member-row[data-uid="${id}"] .aml-room-chip`).length === 2, mover.user.id);
    assert.deepEqual(await part(), ['📍 In 2 rooms ▾', 'true', false, ['alpha', 'beta']]);
    assert.equal(await lobby.page.evaluate(() => window.__marker === document.querySelector('.aml-member-row')), true);
    // Hidden without unwatching (the backdrop is not the only way): the next event unwatches.
    await lobby.page.evaluate(() => {
      document.getElementById('all-members-modal').style.display = 'none';
    });
    const from = logPosition(t.env);
    control().setMemberRooms(mover.user.id, []);
    await t.env.control.log.waitFor((e) => e.seq > from && e.userId === lobby.id && e.event === 'unwatch-member-rooms');
    await lobby.page.evaluate(() => window.bramlyneFeatures.members.openAllMembers());
    await t.env.control.log.waitFor((e) => e.seq > from && e.userId === lobby.id && e.event === 'watch-member-rooms');
    await lobby.page.click('#close-all-members-btn');
    await t.env.control.log.waitFor((e) => e.seq > from && e.userId === lobby.id && e.event === 'unwatch-member-rooms'
      && sentBy(t.env, lobby.id, 'unwatch-member-rooms', from).length === 2);
  });

  test('a right-click on a row opens the user menu for that member', async () => {
    const other = make({ username: 'rightclicked', displayName: 'Righty' });
    const lobby = await adminList();
    await lobby.page.click(`.aml-member-row[data-uid="${other.user.id}"] .aml-name`, { button: 'right' });
    await until(lobby.page, () => document.getElementById('user-context-menu'));
    await lobby.page.evaluate(() => [...document.querySelectorAll('#user-context-menu .user-ctx-item')].find((b) => b.textContent === 'Block User').click());
    await until(lobby.page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.match(await lobby.page.textContent('#native-dialog-text'), /^Block Righty\?/);
    await lobby.page.click('#native-dialog-cancel');
    // The row's message and nickname buttons.
    const from = logPosition(t.env);
    await clickAction(lobby.page, other.user.id, 'dm');
    await t.env.control.log.waitFor((e) => e.seq > from && e.userId === lobby.id && e.event === 'start-dm');
    assert.deepEqual(sentBy(t.env, lobby.id, 'start-dm', from)[0].payload, { targetUserId: other.user.id });
    await clickAction(lobby.page, other.user.id, 'nickname');
    await until(lobby.page, () => (window.__rec || []).some((r) => r[0] === 'promptLocalNickname'));
    assert.deepEqual(await recorded(lobby.page, 'promptLocalNickname'), [[other.user.id, 'rightclicked']]);
  });

  test('the lobby button opens the list in its pop-out', async () => {
    const lobby = await t.lobbyFor(ADMIN);
    await lobby.page.click('#home-members-btn');
    const win = await lobby.host.waitForWindow('members-self');
    await win.loading;
    await until(win.page, () => document.getElementById('all-members-modal').classList.contains('popout-modal-frame')
      && document.querySelectorAll('#all-members-list .aml-member-row').length > 0);
  });
});
