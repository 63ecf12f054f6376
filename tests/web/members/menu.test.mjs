// The user menu in the browser against the dev server: its items for each relation, role and
// setting, placement and closing, the staff dialogs, reports, and blocking hiding messages.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { installAndPause } from '../harness/fakeHost.mjs';
import { flushWindow, useLobbyEnv } from '../social/support.mjs';
import { peer } from '../harness/devserver.mjs';
import { logPosition, recorded, sentBy, stubSeams, waitInPage } from './support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);
const control = () => t.env.control;
const ADMIN = { isAdmin: true, extra: { effectiveLevel: 100 } };
const ROOM_STUBS = ['startWhisper', 'precreateGiftWindow', 'openGiftColor', 'openGiftBadge', 'openGiftCrown', 'openGiftHighlight',
  'requestRemoteControl', 'openCameraPopout', 'promptLocalNickname', 'openProfileViewer'];

// Room stand-ins: a room "den" whose members, moderation state and voice state the test sets.
function provideRoom(page, { members = [], mod = null, queue = [], webcams = [] } = {}) {
  return page.evaluate(({ members, mod, queue, webcams }) => {
    const { seams } = window.bramlyneCore;
    const o = { replace: true };
    seams.provide('roomMember', (code, id) => (code === 'den' ? members.find((m) => m.id === id) || null : null), o);
    if (mod) seams.provide('roomModerationState', (code) => (code === 'den' ? mod : null), o);
    seams.provide('raisedHandQueue', (code) => (code === 'den' ? queue : []), o);
    seams.provide('webcamUserIds', (code) => (code === 'den' ? webcams : []), o);
  }, { members, mod, queue, webcams });
}

// Opens the menu by a right-click at (x, y) on a probe element and reads it.
async function openMenu(page, userId, code = null, at = { x: 100, y: 100 }) {
  await page.evaluate(({ userId, code, at }) => {
    const probe = document.createElement('div');
    probe.className = 'menu-probe';
    probe.style.cssText = `position:fixed;left:${at.x}px;top:${at.y}px;width:1px;height:1px`;
    probe.addEventListener('contextmenu', (e) => window.bramlyneCore.seams.call('openUserContextMenu', e, userId, code));
    document.body.appendChild(probe);
  }, { userId, code, at });
  await page.click('.menu-probe', { button: 'right', position: { x: 0, y: 0 } });
  await page.evaluate(() => document.querySelector('.menu-probe').remove());
  await until(page, () => document.getElementById('user-context-menu'));
}

const outline = (page) => page.evaluate(() => {
  const read = (el) => [...el.children].map((c) => {
    if (c.classList.contains('user-ctx-separator')) return '—';
    if (c.classList.contains('user-ctx-submenu-wrapper')) {
      return [c.querySelector('.user-ctx-submenu-trigger').textContent.replace(/ ▸$/, ''), read(c.querySelector('.user-ctx-submenu'))];
    }
    if (c.classList.contains('user-ctx-header')) return null;
    return c.disabled ? `${c.textContent} (disabled)` : c.textContent;
  }).filter((x) => x !== null);
  const menu = document.getElementById('user-context-menu');
  return menu ? read(menu) : null;
});
const submenu = (o, label) => (o.find((x) => Array.isArray(x) && x[0] === label) || [null, null])[1];
const clickItem = (page, label) => page.evaluate((l) => {
  const btn = [...document.querySelectorAll('#user-context-menu .user-ctx-item')].find((b) => b.textContent === l);
  if (!btn) throw new Error(`no item ${l}`);
  btn.click();
}, label);

async function lobby(fields = {}, stubs = ROOM_STUBS) {
  const l = await t.lobbyFor(fields);
  await stubSeams(l.page, stubs);
  return l;
}

describe('menu items', () => {
  test('relations: own entry, friend, requests both ways, stranger, blocked, ignored', async () => {
    const me = await lobby({}, ['startWhisper']);
    const friend = control().createUser({ username: 'pal' });
    const sentTo = control().createUser({ username: 'askedby' });
    const from = control().createUser({ username: 'asker' });
    const stranger = control().createUser({ username: 'stranger' });
    control().befriend(me.id, friend.user.id);
    control().requestFriend(me.id, sentTo.user.id);
    control().requestFriend(from.user.id, me.id);
    await me.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    await until(me.page, () => window.bramlyneCore.seams.call('friendState', 0) === 'none'
      && document.querySelectorAll('#home-friends-mount .friend-item').length >= 1);
    await until(me.page, (id) => window.bramlyneCore.seams.call('friendState', id) === 'pending_received', from.user.id);
    const base = ['View Profile', 'Direct Message', 'Add Friend', '—', 'Block User', 'Ignore User', '🚩 Report User', '—',
      ['Invite to Private Room', ['+ New Private Room']]];
    const swap = (from, to) => base.map((x) => (x === from ? to : x));
    const cases = [
      ['own entry', me.id, ['View Profile', 'Direct Message']],
      ['friend', friend.user.id, swap('Add Friend', 'Remove Friend')],
      ['request sent', sentTo.user.id, swap('Add Friend', 'Request Sent (disabled)')],
      ['request received', from.user.id, swap('Add Friend', 'Accept Friend Request')],
      ['stranger', stranger.user.id, base],
    ];
    for (const [name, id, want] of cases) {
      await openMenu(me.page, id);
      const o = await outline(me.page);
      // The gift submenu and its separator are the gifts tests' matter.
      const isGifts = (x) => Array.isArray(x) && x[0] === 'Send a Gift';
      assert.deepEqual(o.filter((x, i) => !isGifts(x) && !(x === '—' && isGifts(o[i + 1]))), want, name);
    }
    await me.page.evaluate((id) => window.bramlyneCore.getSocket().emit('block-user', { targetUserId: id }), stranger.user.id);
    await me.page.evaluate((id) => window.bramlyneCore.getSocket().emit('ignore-user', { targetUserId: id }), stranger.user.id);
    await until(me.page, (id) => window.bramlyneCore.seams.call('isHiddenUser', id), stranger.user.id);
    await flushWindow(t.env, me.page, me.id, 'lists');
    await me.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    await openMenu(me.page, stranger.user.id);
    const o = await outline(me.page);
    assert.ok(o.includes('Unblock User') && o.includes('Unignore User'), JSON.stringify(o));
    // The request-sent entry cannot be chosen.
    await openMenu(me.page, sentTo.user.id);
    assert.equal(await me.page.evaluate(() => [...document.querySelectorAll('.user-ctx-item')].find((b) => b.textContent === 'Request Sent').disabled), true);
  });

  test('staff: own entry shows Admin Tools with only Set Nickname; an administrator\'s tools for others', async () => {
    const admin = await lobby(ADMIN);
    await openMenu(admin.page, admin.id);
    assert.deepEqual(await outline(admin.page), ['View Profile', 'Direct Message', '—', ['Admin Tools', ['Set Nickname']]]);
    const other = control().createUser({ username: 'someone' });
    await openMenu(admin.page, other.user.id);
    assert.deepEqual(submenu(await outline(admin.page), 'Admin Tools'), ['Set Nickname', 'Change Display Name', 'Edit Username', 'Add Currency', 'Transfer Admin']);
  });

  test('settings: gifts with services_enabled, remote control with remote_control_enabled, in rooms and outside', async () => {
    const me = await lobby();
    const other = control().createUser({ username: 'giftee' });
    await provideRoom(me.page, { members: [{ id: other.user.id, display_name: 'Giftee', username: 'giftee' }], webcams: [other.user.id] });
    try {
      for (const [services, remote] of [['true', 'true'], ['false', 'false']]) {
        control().setServerSetting('services_enabled', services);
        control().setServerSetting('remote_control_enabled', remote);
        await until(me.page, (v) => window.bramlyneCore.serverSettings.remote_control_enabled === v, remote);
        for (const code of [null, 'den']) {
          await openMenu(me.page, other.user.id, code);
          const o = await outline(me.page);
          assert.equal(!!submenu(o, 'Send a Gift'), services === 'true', `gifts ${services} ${code}`);
          assert.equal(o.includes('Request Remote Control'), remote === 'true', `remote ${remote} ${code}`);
          assert.equal(o.includes('Whisper'), code === 'den');
          assert.equal(o.includes('View Camera'), code === 'den');
        }
        await openMenu(me.page, me.id, 'den');
        assert.ok(!(await outline(me.page)).includes('Request Remote Control'));
      }
    } finally {
      control().setServerSetting('services_enabled', 'true');
      control().setServerSetting('remote_control_enabled', 'false');
    }
  });

  test('room roles: Tanod, Kagawad, creator and administrator', async () => {
    const target = control().createUser({ username: 'roomie' }).user.id;
    const kag = control().createUser({ username: 'otherkag' }).user.id;
    const MOD = ['Kick from Room', 'Ban from Room', 'Disable in Room', 'Disable Voice', 'Disable Text', 'Disable Camera'];
    const cases = [
      ['a Tanod', {}, (me) => ({ enforcerIds: [me], seniorEnforcerIds: [] }), target, MOD, null],
      ['a Kagawad about another Kagawad', {}, (me) => ({ enforcerIds: [], seniorEnforcerIds: [me, kag] }), kag, MOD, []],
      ['a Kagawad about a member', {}, (me) => ({ seniorEnforcerIds: [me] }), target, MOD, ['Make Tanod']],
      ['the creator', {}, (me) => ({ creatorId: me, enforcerIds: [target] }), target, MOD, ['Promote to Kagawad', 'Remove Tanod']],
      ['an administrator', ADMIN, () => ({ seniorEnforcerIds: [kag] }), kag, MOD, ['Demote to Tanod', 'Remove Kagawad']],
      ['an administrator about a plain member', ADMIN, () => ({}), target, MOD, ['Make Kagawad', 'Make Tanod']],
      ['a member', {}, () => ({}), target, null, null],
    ];
    for (const [name, fields, mod, who, wantMod, wantTanod] of cases) {
      const me = await lobby(fields);
      await provideRoom(me.page, { mod: mod(me.id) });
      await openMenu(me.page, who, 'den');
      const o = await outline(me.page);
      assert.deepEqual(submenu(o, 'Room Moderation'), wantMod, name);
      assert.deepEqual(submenu(o, 'Manage Tanod'), wantTanod, name);
      await me.close();
    }
  });
});

describe('menu choices', () => {
  test('each choice sends its event or calls its seam', async () => {
    const me = await lobby(ADMIN);
    const other = control().createUser({ username: 'acted', displayName: 'Acted' });
    const id = other.user.id;
    await provideRoom(me.page, {
      members: [{ id, display_name: 'Acted', username: 'acted', subTier: 'gold' }], mod: { seniorEnforcerIds: [], enforcerIds: [id], restrictions: { [id]: { text: true } } },
      queue: [{ userId: id }],
    });
    control().setServerSetting('remote_control_enabled', 'true');
    await until(me.page, () => window.bramlyneCore.serverSettings.remote_control_enabled === 'true');
    const answerDialog = async (value) => {
      await until(me.page, () => document.getElementById('native-dialog').style.display === 'flex');
      if (value !== true) await me.page.fill('#native-dialog-input', value);
      await me.page.click('#native-dialog-ok');
    };
    // [item, dialog answer, event, payload] or [item, null, seam, args].
    const cases = [
      ['Add Friend', null, 'send-friend-request', { targetUserId: id }],
      ['Ignore User', null, 'ignore-user', { targetUserId: id }],
      ['Kick from Room', 'noisy', 'room-kick-user', { userId: id, channelCode: 'den', reason: 'noisy' }],
      ['Ban from Room', '', 'room-ban-user', { userId: id, channelCode: 'den', reason: '' }],
      ['Unraise Hand', null, 'unraise-hand', { userId: id, code: 'den' }],
      ['Disable in Room', 'spam', 'room-disable-user', { userId: id, channelCode: 'den', reason: 'spam' }],
      ['Disable Voice', null, 'room-set-user-restriction', { userId: id, channelCode: 'den', type: 'voice', disabled: true }],
      ['Re-enable Text', null, 'room-set-user-restriction', { userId: id, channelCode: 'den', type: 'text', disabled: false }],
      ['Promote to Kagawad', null, 'room-set-enforcer', { userId: id, channelCode: 'den', isSenior: true, remove: false }],
      ['Remove Tanod', null, 'room-set-enforcer', { userId: id, channelCode: 'den', isSenior: false, remove: true }],
      ['+ New Private Room', 'Hideout', 'create-private-room', { name: 'Hideout', targetUserId: id }],
    ];
    for (const [label, answer, event, payload] of cases) {
      const from = logPosition(t.env);
      await openMenu(me.page, id, 'den');
      await clickItem(me.page, label);
      if (answer !== null) await answerDialog(answer);
      await t.env.control.log.waitFor((e) => e.seq > from && e.userId === me.id && e.event === event);
      assert.deepEqual(sentBy(t.env, me.id, event, from).map((e) => e.payload), [payload], label);
      assert.equal(await me.page.evaluate(() => !!document.getElementById('user-context-menu')), false, `${label} closes the menu`);
    }
    const seamCases = [
      ['Whisper', 'startWhisper', ['den', id, 'Acted']],
      ['Gift Color', 'openGiftColor', [id, 'Acted', 'den', 'gold']],
      ['Request Remote Control', 'requestRemoteControl', ['den', id, 'Acted']],
      ['Set Nickname', 'promptLocalNickname', [id, 'Acted']],
    ];
    for (const [label, seam, args] of seamCases) {
      await openMenu(me.page, id, 'den');
      await clickItem(me.page, label);
      assert.deepEqual((await recorded(me.page, seam)).at(-1), args, label);
    }
    // The gift window is made ahead at the first pointer entry and the first click of its trigger.
    await openMenu(me.page, id, 'den');
    const before = (await recorded(me.page, 'precreateGiftWindow')).length;
    await me.page.hover('.user-ctx-submenu-wrapper[data-sub="gifts"] .user-ctx-submenu-trigger');
    await me.page.click('.user-ctx-submenu-wrapper[data-sub="gifts"] .user-ctx-submenu-trigger');
    await me.page.click('.user-ctx-submenu-wrapper[data-sub="gifts"] .user-ctx-submenu-trigger');
    assert.deepEqual((await recorded(me.page, 'precreateGiftWindow')).slice(before), [[true], [true]]);
    control().setServerSetting('remote_control_enabled', 'false');
  });
});

describe('menu behaviour', () => {
  test('inside the edges, submenus to the left near the right edge, Escape and outside clicks close', async () => {
    const me = await lobby();
    const other = control().createUser({ username: 'edgy' });
    const size = await me.page.evaluate(() => [window.innerWidth, window.innerHeight]);
    await openMenu(me.page, other.user.id, null, { x: size[0] - 3, y: size[1] - 3 });
    await until(me.page, ([w, h]) => {
      const r = document.getElementById('user-context-menu').getBoundingClientRect();
      return Math.round(r.right) === w - 8 && (r.bottom <= h - 8 + 0.5 || Math.round(r.top) === 8);
    }, size);
    await me.page.hover('#user-context-menu .user-ctx-submenu-trigger');
    assert.equal(await me.page.evaluate(() => document.querySelector('.user-ctx-submenu-wrapper').classList.contains('open-left')), true);
    await me.page.keyboard.press('Escape');
    await until(me.page, () => !document.getElementById('user-context-menu'));
    await openMenu(me.page, other.user.id);
    await me.page.mouse.click(5, 5);
    await until(me.page, () => !document.getElementById('user-context-menu'));
    // The (roomCode, userId) form opens at the last pointer position.
    await me.page.mouse.move(200, 150);
    await me.page.evaluate((id) => window.bramlyneCore.seams.call('openUserContextMenu', null, id), other.user.id);
    // There, held 8 px inside the edges once the menu has its size (the next frame).
    await until(me.page, () => {
      const r = document.getElementById('user-context-menu').getBoundingClientRect();
      const at = (p, size, room) => Math.max(8, Math.min(p, room - size - 8));
      return r.left === at(200, r.width, innerWidth) && r.top === at(150, r.height, innerHeight);
    });
  });

  test('Edit Username: the looked-up login name, or the shown name after 1,500 ms, one dialog', async () => {
    const me = await lobby({ permissions: ['change_login_username'] });
    const other = control().createUser({ username: 'loginname', displayName: 'Shown' });
    await provideRoom(me.page, { members: [{ id: other.user.id, display_name: 'Shown', username: 'loginname' }] });
    control().scriptAck('get-user-profile', { value: { username: 'loginname' } });
    await openMenu(me.page, other.user.id, 'den');
    await clickItem(me.page, 'Edit Username');
    await until(me.page, () => document.getElementById('elu-username')?.value === 'loginname');
    await me.page.click('.elu-cancel');
    // The server's own look-up answer is held back from here on.
    control().silenceProfileLookups(true);
    t.closers.push(async () => control().silenceProfileLookups(false));
    await installAndPause(me.page.clock);
    await openMenu(me.page, other.user.id, 'den');
    await clickItem(me.page, 'Edit Username');
    await me.page.clock.runFor(1499);
    assert.equal(await me.page.evaluate(() => !!document.getElementById('elu-dialog')), false);
    await me.page.clock.runFor(1);
    await until(me.page, () => document.getElementById('elu-username')?.value === 'Shown');
    await me.page.clock.runFor(10000);
    assert.equal(await me.page.evaluate(() => document.querySelectorAll('#elu-dialog').length), 1);
    control().silenceProfileLookups(false);
  });

  test('Change Display Name: four characters send nothing, five are sent', async () => {
    const me = await lobby(ADMIN);
    const other = control().createUser({ username: 'renamee' });
    const from = logPosition(t.env);
    for (const answer of ['abcd', 'abcde']) {
      await openMenu(me.page, other.user.id);
      await me.page.hover('.user-ctx-submenu-wrapper[data-sub="admin"]');
      await clickItem(me.page, 'Change Display Name');
      await until(me.page, () => document.getElementById('native-dialog').style.display === 'flex');
      await me.page.fill('#native-dialog-input', answer);
      await me.page.click('#native-dialog-ok');
    }
    await flushWindow(t.env, me.page, me.id, 'renames');
    assert.deepEqual(sentBy(t.env, me.id, 'admin-rename-user', from).map((e) => e.payload), [{ userId: other.user.id, displayName: 'abcde' }]);
  });

  test('blocking hides drawn messages and drops the friend; unblocking shows them again', async () => {
    const me = await lobby();
    const pal = control().createUser({ username: 'blockedpal', displayName: 'Pal' });
    control().befriend(me.id, pal.user.id);
    const p = await peer(t.env.chatOrigin, pal);
    t.closers.push(async () => p.close());
    await me.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-friends'));
    await until(me.page, (id) => !!document.querySelector(`#home-friends-mount .friend-item[data-uid="${id}"]`), pal.user.id);
    await me.page.evaluate(([own, other]) => {
      for (const [id, uid] of [[1, other], [2, own], [3, other]]) {
        const el = document.createElement('div');
        el.setAttribute('data-msg-id', String(id));
        el.setAttribute('data-user-id', String(uid));
        el.textContent = `message ${id}`;
        document.body.appendChild(el);
      }
    }, [me.id, pal.user.id]);
    const hidden = () => me.page.evaluate(() => [...document.querySelectorAll('[data-msg-id]')].filter((e) => e.classList.contains('user-blocked-hidden')).map((e) => e.dataset.msgId));
    await openMenu(me.page, pal.user.id, null);
    await clickItem(me.page, 'Block User');
    await until(me.page, () => document.getElementById('native-dialog').style.display === 'flex');
    assert.match(await me.page.textContent('#native-dialog-text'), /^Block User\? They won’t be able to DM/);
    await me.page.click('#native-dialog-ok');
    await until(me.page, () => document.querySelectorAll('.user-blocked-hidden').length === 2);
    assert.deepEqual(await hidden(), ['1', '3']);
    await until(me.page, (id) => !document.querySelector(`#home-friends-mount .friend-item[data-uid="${id}"]`), pal.user.id);
    assert.deepEqual(control().friendshipsOf(me.id), []);
    await openMenu(me.page, pal.user.id, null);
    await clickItem(me.page, 'Unblock User');
    await until(me.page, () => document.querySelectorAll('.user-blocked-hidden').length === 0);
  });
});

describe('dialogs from the menu', () => {
  test('the report dialog: types, categories, blank details, room reports, escaped title', async () => {
    const me = await lobby();
    const open = (type, opts) => me.page.evaluate(([ty, o]) => window.bramlyneCore.seams.call('openReportDialog', ty, o), [type, opts]);
    const read = () => me.page.evaluate(() => ({
      title: document.querySelector('#report-dialog .room-mod-dialog-title').textContent,
      bold: document.querySelectorAll('#report-dialog .room-mod-dialog-title *').length,
      categories: [...document.querySelectorAll('#report-category-select option')].map((o) => o.value),
      placeholder: document.getElementById('report-reason-input').placeholder,
      focused: document.activeElement.id,
    }));
    const cases = [
      ['bogus', {}, { title: '🚩 Report an Issue', categories: ['bug', 'inappropriate', 'harassment', 'other'], placeholder: 'Describe the issue…' }],
      ['user', { targetUserId: 5, targetUsername: '<b>x</b>' }, { title: '🚩 Report <b>x</b>', categories: ['harassment', 'spam', 'inappropriate', 'impersonation', 'other'], placeholder: 'What happened?' }],
      ['room', { targetUsername: 'den', channelCode: 'den' }, { title: '🚩 Report #den', categories: ['inappropriate', 'spam', 'harassment', 'other'], placeholder: "What's wrong with this room?" }],
    ];
    for (const [type, opts, want] of cases) {
      await open(type, opts);
      assert.deepEqual(await read(), { ...want, bold: 0, focused: 'report-reason-input' }, type);
    }
    const target = control().createUser({ username: 'reported' });
    const from = logPosition(t.env);
    await open('room', { targetUserId: target.user.id, targetUsername: 'den', channelCode: 'den' });
    await me.page.fill('#report-reason-input', '   ');
    await me.page.click('#report-submit-btn');
    assert.equal(await me.page.evaluate(() => !!document.getElementById('report-dialog')), true);
    await me.page.selectOption('#report-category-select', 'spam');
    await me.page.fill('#report-reason-input', ' scam room ');
    await me.page.click('#report-submit-btn');
    await until(me.page, () => !document.getElementById('report-dialog'));
    await flushWindow(t.env, me.page, me.id, 'reports');
    assert.deepEqual(sentBy(t.env, me.id, 'submit-report', from).map((e) => e.payload), [{ type: 'room', category: 'spam', reason: 'scam room', channelCode: 'den' }]);
    await open('user', {});
    await me.page.press('#report-reason-input', 'Escape');
    assert.equal(await me.page.evaluate(() => !!document.getElementById('report-dialog')), false);
  });

  test('add currency below 1 is marked red; transfer admin: an error clears the password, success closes', async () => {
    const me = await lobby({ ...ADMIN, password: 'rightpass' });
    const heir = control().createUser({ username: 'heir' });
    await openMenu(me.page, heir.user.id);
    await clickItem(me.page, 'Add Currency');
    await me.page.fill('#add-currency-amount', '0');
    await me.page.press('#add-currency-amount', 'Enter');
    assert.equal(await me.page.evaluate(() => document.getElementById('add-currency-amount').classList.contains('invalid')), true);
    const from = logPosition(t.env);
    await me.page.fill('#add-currency-amount', '2.6');
    await me.page.fill('#add-currency-note', ' gift ');
    await me.page.press('#add-currency-amount', 'Enter');
    await until(me.page, () => !document.getElementById('add-currency-dialog'));
    await flushWindow(t.env, me.page, me.id, 'coins');
    assert.deepEqual(sentBy(t.env, me.id, 'admin-add-wallet-currency', from)[0].payload, { userId: heir.user.id, amount: 3, note: 'gift' });
    assert.equal(control().state.users.get(heir.user.id).qzBalance, 3);

    await openMenu(me.page, heir.user.id);
    await clickItem(me.page, 'Transfer Admin');
    await me.page.click('#transfer-admin-dialog .transfer-confirm');
    assert.equal(await me.page.textContent('#transfer-admin-error'), 'Password is required.');
    await me.page.fill('#transfer-admin-pw', 'wrong');
    await me.page.press('#transfer-admin-pw', 'Enter');
    await until(me.page, () => document.getElementById('transfer-admin-error').textContent === 'Incorrect password.');
    assert.deepEqual(await me.page.evaluate(() => [document.getElementById('transfer-admin-pw').value, document.querySelector('.transfer-confirm').textContent,
      document.querySelector('.transfer-confirm').disabled]), ['', 'Transfer Admin', false]);
    await me.page.fill('#transfer-admin-pw', 'rightpass');
    await me.page.click('#transfer-admin-dialog .transfer-confirm');
    await until(me.page, () => !document.getElementById('transfer-admin-dialog'));
    assert.equal(control().state.users.get(heir.user.id).isAdmin, true);
    void recorded;
  });
});
