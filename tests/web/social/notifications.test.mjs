// The notification center as the user meets it: local notices from showToast, the bell, the
// tabs, relative times, reading, dismissing and clearing against the dev server, two windows
// of one user, and malformed server items.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import {
  badge, flushWindow, ready, roundTrip, sent, useLobbyEnv,
} from './support.mjs';

const t = useLobbyEnv();
const lobbyFor = t.lobbyFor;

const openCenter = async (page) => {
  await page.click('#home-notif-btn');
  await waitInPage(page, () => document.getElementById('notification-center-modal')?.classList.contains('is-open'));
};

const rows = (page) => page.evaluate(() => [...document.querySelectorAll('#notification-list .nc-item')]
  .filter((el) => el.style.display !== 'none')
  .map((el) => ({
    title: el.querySelector('.nc-item-title').textContent,
    msg: el.querySelector('.nc-item-msg').textContent,
    time: el.querySelector('.nc-item-time').textContent,
    unread: el.classList.contains('unread'),
  })));

const emptyNote = (page) => page.evaluate(() => document.querySelector('#notification-list .nc-empty')?.textContent || null);

describe('local notices', () => {
  test('showToast files titled, unread entries at the top and the bell counts them', async () => {
    const { page } = await lobbyFor();
    await page.evaluate(() => {
      const { showToast } = window.bramlyneCore;
      showToast('saved', 'success');
      showToast('no kind');
      showToast('careful', 'warning');
      showToast('fyi', 'info');
      showToast('odd', 'sparkly');
    });
    assert.equal(await badge(page, 'home-notif-badge'), '5');
    // Other features' tests read the same entries without opening the center.
    const entries = await page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries'));
    assert.deepEqual(entries.map((e) => [e.title, e.message, e.local]).slice(0, 2), [['Notice', 'odd', true], ['Notice', 'fyi', true]]);
    await openCenter(page);
    const listed = (await rows(page)).slice(0, 5);
    assert.deepEqual(listed.map((r) => [r.title, r.msg, r.unread]), [
      ['Notice', 'odd', true],
      ['Notice', 'fyi', true],
      ['Warning', 'careful', true],
      ['Error', 'no kind', true],
      ['Success', 'saved', true],
    ]);
    assert.equal(listed[0].time, 'Just now');
    assert.equal(await page.textContent('.nc-tab[data-filter="unread"] .nc-tab-count'), '5');
  });

  test('the list keeps the newest 100 and the bell reads 99+', async () => {
    const { page } = await lobbyFor();
    await page.evaluate(() => {
      for (let i = 1; i <= 101; i++) window.bramlyneCore.showToast(`n${i}`, 'info');
    });
    assert.equal(await badge(page, 'home-notif-badge'), '99+');
    await openCenter(page);
    const listed = await rows(page);
    assert.equal(listed.length, 100);
    assert.equal(listed[0].msg, 'n101');
    assert.equal(listed[99].msg, 'n2');
  });

  test('with server notifications switched off, notices are still filed', async () => {
    const { who, page } = await lobbyFor({}, { local: { morva_notif_enabled: 'false' } });
    t.env.control.pushNotification(who.user.id, { type: 'mention', title: 'dropped' });
    await page.evaluate(() => window.bramlyneCore.showToast('kept', 'success'));
    await roundTrip(page);
    assert.equal(await badge(page, 'home-notif-badge'), '1');
  });
});

describe('server notifications', () => {
  test('tabs filter, dm items never count, and relative times read by age', async () => {
    const now = Date.parse('2026-12-15T15:00:00Z');
    const ago = (ms) => new Date(now - ms).toISOString();
    const m = 60000;
    const who = t.env.control.createUser();
    t.env.control.seedNotifications(who.user.id, [
      { type: 'system', title: 'week', createdAt: ago(7 * 1440 * m), readAt: ago(m) },
      { type: 'system', title: 'six days', createdAt: ago(6 * 1440 * m), readAt: ago(m) },
      { type: 'transaction', title: 'two days', createdAt: ago(2 * 1440 * m) },
      { type: 'mention', title: 'hour', createdAt: ago(60 * m) },
      { type: 'voice_join', title: 'fifty-nine', createdAt: ago(59 * m) },
      { type: 'dm', title: 'a dm', createdAt: ago(m) },
      { type: 'friend_request', title: 'five', createdAt: ago(5 * m) },
      { type: 'channel_invite', title: 'now', createdAt: ago(20000) },
    ].reverse());
    const lobby = await t.open(who);
        const { page } = lobby;
    await page.clock.setFixedTime(new Date(now));
    await ready(t.env, page);
    // The connect-time fetch counts the unread ones; the dm entry is left out.
    await waitInPage(page, () => document.getElementById('home-notif-badge').textContent === '5');
    await openCenter(page);
    await waitInPage(page, () => document.querySelectorAll('#notification-list .nc-item').length === 7);
    assert.deepEqual((await rows(page)).map((r) => [r.title, r.time]), [
      ['now', 'Just now'],
      ['five', '5m ago'],
      ['fifty-nine', '59m ago'],
      ['hour', '1h ago'],
      ['two days', '2d ago'],
      ['six days', '6d ago'],
      ['week', '12/8/2026'],
    ]);
    await page.click('.nc-tab[data-filter="unread"]');
    assert.deepEqual((await rows(page)).map((r) => r.title), ['now', 'five', 'fifty-nine', 'hour', 'two days']);
    await page.click('.nc-tab[data-filter="transactions"]');
    assert.deepEqual((await rows(page)).map((r) => r.title), ['two days']);

    // A pushed dm is never shown nor counted, alone or in a bulk.
    t.env.control.pushNotification(who.user.id, { type: 'dm', title: 'dm push' });
    t.env.control.emitToUser(who.user.id, 'notification:bulk', [{ id: 900, type: 'dm', title: 'bulk dm' }, { id: 901, type: 'transaction', title: 'bulk pay' }]);
    await waitInPage(page, () => document.getElementById('home-notif-badge').textContent === '6');
    assert.deepEqual((await rows(page)).map((r) => r.title), ['bulk pay', 'two days']);

    // Read everything: the unread tab shows its own empty note.
    await page.click('#mark-all-read-btn');
    await page.click('.nc-tab[data-filter="unread"]');
    assert.equal(await emptyNote(page), 'No unread notifications');
    assert.equal(await badge(page, 'home-notif-badge'), null);
  });

  test('the wallet tab without transactions says so', async () => {
    const { page } = await lobbyFor();
    await page.evaluate(() => window.bramlyneCore.showToast('hello', 'info'));
    await openCenter(page);
    await page.click('.nc-tab[data-filter="transactions"]');
    assert.equal(await emptyNote(page), 'No wallet notifications');
  });

  test('reading, dismissing, mark all and clear reach the dev server', async () => {
    const who = t.env.control.createUser();
    const [first, second, third] = t.env.control.seedNotifications(who.user.id, [
      { type: 'mention', title: 'one' }, { type: 'system', title: 'two' }, { type: 'system', title: 'three', readAt: new Date().toISOString() },
    ]);
    const lobby = await t.open(who);
        const { page } = lobby;
    await ready(t.env, page);
    await waitInPage(page, () => document.getElementById('home-notif-badge').textContent === '2');
    await openCenter(page);
    await waitInPage(page, () => document.querySelectorAll('#notification-list .nc-item').length === 3);
    const id = who.user.id;

    // Dismissing a read entry leaves the bell; dismissing an unread one lowers it by one.
    await page.hover(`.nc-item[data-id="${third.id}"]`);
    await page.click(`.nc-item[data-id="${third.id}"] .nc-dismiss`);
    assert.equal(await badge(page, 'home-notif-badge'), '2');
    await page.hover(`.nc-item[data-id="${second.id}"]`);
    await page.click(`.nc-item[data-id="${second.id}"] .nc-dismiss`);
    assert.equal(await badge(page, 'home-notif-badge'), '1');
    await t.env.control.log.waitFor((e) => e.userId === id && e.event === 'delete-notification' && e.payload.id === second.id);
    assert.deepEqual(t.env.control.notificationsOf(id).map((n) => n.title), ['one']);

    // Opening an entry reads it (and closes the dropdown: no room to open).
    await page.click(`.nc-item[data-id="${first.id}"]`);
    await t.env.control.log.waitFor((e) => e.userId === id && e.event === 'mark-notification-read' && e.payload.id === first.id);
    assert.equal(await page.evaluate(() => document.getElementById('notification-center-modal').classList.contains('is-open')), false);
    assert.equal(await badge(page, 'home-notif-badge'), null);

    t.env.control.pushNotification(id, { type: 'system', title: 'four' });
    await waitInPage(page, () => document.getElementById('home-notif-badge').textContent === '1');
    await openCenter(page);
    await page.click('#mark-all-read-btn');
    await t.env.control.log.waitFor((e) => e.userId === id && e.event === 'mark-all-notifications-read');
    assert.ok(t.env.control.notificationsOf(id).every((n) => n.readAt));
    await page.click('#clear-all-btn');
    await t.env.control.log.waitFor((e) => e.userId === id && e.event === 'clear-all-notifications');
    assert.deepEqual(t.env.control.notificationsOf(id), []);
    assert.equal(await emptyNote(page), 'No notifications yet');
  });

  test('two windows: a clear from the server is applied and never answered', async () => {
    const who = t.env.control.createUser();
    const id = who.user.id;
    const a = await t.open(who);
    const b = await t.open(who);
    for (const w of [a, b]) await ready(t.env, w.page);
    t.env.control.pushNotification(id, { type: 'mention', title: 'x' });
    t.env.control.pushNotification(id, { type: 'mention', title: 'y' });
    for (const w of [a, b]) await waitInPage(w.page, () => document.getElementById('home-notif-badge').textContent === '2');

    // The user clears in window A: the server tells B, which applies it quietly.
    const since = t.env.control.log.lastSeq();
    await openCenter(a.page);
    await a.page.click('#clear-all-btn');
    await waitInPage(b.page, () => document.getElementById('home-notif-badge').style.display === 'none');
    // And the server announcing it on its own reaches both.
    t.env.control.emitToUser(id, 'notification:clear');
    await flushWindow(t.env, a.page, id, 'a');
    await flushWindow(t.env, b.page, id, 'b');
    assert.equal(sent(t.env, id, 'clear-all-notifications', since).length, 1);
    assert.equal(sent(t.env, id, 'mark-all-notifications-read', since).length, 0);
  });
});

describe('bad input', () => {
  test('items with missing or hostile fields render escaped with defaults and route nowhere outside', async () => {
    const { who, page, host } = await lobbyFor();
    const id = who.user.id;
    const push = (fields) => t.env.control.pushNotification(id, fields, { raw: true });
    push({});
    push('junk');
    push({ id: 77, type: 'mention', title: '<img src=x onerror="window.__owned=1">', message: '<b>bold</b>', createdAt: 'not a date' });
    push({ id: 78, type: 7, title: null, message: { nested: true }, data: { channelId: 424242, url: 'javascript:window.__owned=2' } });
    await waitInPage(page, () => document.getElementById('home-notif-badge').textContent === '3');
    await openCenter(page);
    const listed = await rows(page);
    assert.deepEqual(listed.map((r) => [r.title, r.msg, r.time]), [
      ['Notification', '', ''],
      ['<img src=x onerror="window.__owned=1">', '<b>bold</b>', ''],
      ['Notification', '', ''],
    ]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#notification-list img, #notification-list b').length), 0);
    // A room that is not in the channel list only closes the dropdown.
    await page.click('.nc-item[data-id="78"]');
    assert.equal(await page.evaluate(() => document.getElementById('notification-center-modal').classList.contains('is-open')), false);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.equal(host.opened.length, 0);
    assert.deepEqual(host.window('main').errors, []);
  });

  test('kinds named like what every object inherits render as unknown kinds and the list lives on', async () => {
    const { who, page, host } = await lobbyFor();
    const kinds = ['constructor', 'toString', '__proto__', 'hasOwnProperty', 'valueOf'];
    kinds.forEach((type, i) => t.env.control.pushNotification(who.user.id, { id: 900 + i, type, title: type, message: 'm' }, { raw: true }));
    await waitInPage(page, (n) => document.getElementById('home-notif-badge').textContent === String(n), kinds.length);
    await openCenter(page);
    const shown = await page.evaluate(() => [...document.querySelectorAll('#notification-list .nc-item')]
      .map((el) => [el.querySelector('.nc-item-title').textContent, el.querySelector('.nc-item-icon').className]));
    assert.deepEqual(shown.map(([title]) => title), [...kinds].reverse());
    for (const [title, icon] of shown) assert.match(icon, /nc-icon-default/, `${title} shows the unknown kind's icon`);
    // The list still takes and shows what comes next, toasts of such kinds included.
    t.env.control.pushNotification(who.user.id, { id: 990, type: 'mention', title: 'after', message: 'm' }, { raw: true });
    await waitInPage(page, () => [...document.querySelectorAll('#notification-list .nc-item-title')].some((el) => el.textContent === 'after'));
    for (const type of kinds) t.env.control.emitToUser(who.user.id, 'toast', { message: `toast ${type}`, type });
    await waitInPage(page, (n) => [...document.querySelectorAll('#notification-list .nc-item-msg')].filter((el) => el.textContent.startsWith('toast ')).length === n, kinds.length);
    const toastTitles = await page.evaluate(() => [...document.querySelectorAll('#notification-list .nc-item')]
      .filter((el) => el.querySelector('.nc-item-msg').textContent.startsWith('toast '))
      .map((el) => el.querySelector('.nc-item-title').textContent));
    assert.deepEqual(toastTitles, kinds.map(() => 'Notice'));
    assert.deepEqual(host.window('main').errors, []);
  });
});
