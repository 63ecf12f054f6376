// The lobby as a signed-in user meets it: greeting by the hour (page clock, fixed time zone),
// the header by the user's rights, the own status with its picker, queueing and the question
// before going invisible, automatic away and back, and the reports badge. Screenshots of both
// themes go to test-artifacts/.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { installAndPause } from '../harness/fakeHost.mjs';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitInPage } from '../harness/env.mjs';
import {
  badge, connected, dotClass, flushWindow, lobbyShown, roundTrip, sent, useLobbyEnv,
} from './support.mjs';
import { capture } from '../harness/screenshots.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'test-artifacts');

const t = useLobbyEnv();
const lobbyFor = t.lobbyFor;

const shown = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  return !!el && el.style.display !== 'none';
}, id);

const pickStatus = async (page, status) => {
  await page.click('#home-status-dot');
  await page.click(`#status-picker .status-option[data-status="${status}"]`);
};

const waitDot = (page, cls) => waitInPage(page, (c) => {
  const el = document.getElementById('home-status-dot');
  return c ? el.classList.contains(c) : el.className === 'user-dot status-picker-dot';
}, cls);

const waitSent = (id, event, pred = () => true) => t.env.control.log.waitFor(
  (e) => e.kind === 'event' && e.userId === id && e.event === event && pred(e.payload || {}),
);

test('greeting follows the local hour, refreshed every minute', async () => {
  const at = (hhmm) => new Date(`2026-12-15T${hhmm}:00-05:00`);
  const { id, page } = await lobbyFor();
  // From here the page's clock is fake; the server's session information redraws the lobby
  // and re-arms its minute timer on that clock.
  await page.clock.install({ time: at('04:59') });
  t.env.control.emitToUser(id, 'session-info', {});
  const greeting = () => page.textContent('#home-greeting');
  await waitInPage(page, () => document.getElementById('home-greeting').textContent === 'Good Night');
  for (const [hhmm, text] of [['05:00', 'Good Morning'], ['12:00', 'Good Afternoon'], ['17:00', 'Good Evening'], ['21:00', 'Good Night']]) {
    await page.clock.setSystemTime(at(hhmm));
    await page.clock.runFor(60000);
    assert.equal(await greeting(), text, hhmm);
  }
});

describe('header', () => {
  const cases = [
    {
      name: 'administrator with a role colour and no avatar',
      fields: { username: 'ada', displayName: 'Ada', isAdmin: true, role: { name: 'Admin', color: '#e91e63', text_effect: 'fx-probe' } },
      expect: { name: 'Ada', color: 'rgb(233, 30, 99)', avatar: 'A', img: false, badge: true, members: true, links: true, effect: true },
    },
    {
      name: 'member without display name or rights',
      fields: { username: 'bob', displayName: '' },
      expect: { name: 'bob', color: 'muted', avatar: 'B', img: false, badge: false, members: false, links: false, effect: false },
    },
    {
      name: 'developer at level 25 with a subscription colour and a working avatar',
      fields: { username: 'dev', isDev: true, extra: { effectiveLevel: 25, subColor: '#00ff00' }, role: { color: '#123456' }, avatar: 'WEB/images/logo.png' },
      expect: { name: 'dev', color: 'rgb(0, 255, 0)', avatar: '', img: true, badge: false, members: true, links: true, effect: false },
    },
    {
      name: 'member allowed to list members, with a broken avatar',
      fields: { username: 'carl', permissions: ['view_all_members'], avatar: '/uploads/missing.png' },
      expect: { name: 'carl', color: 'muted', avatar: '', img: false, badge: false, members: true, links: false, effect: false },
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const fields = { ...c.fields };
      if (fields.avatar && fields.avatar.startsWith('WEB/')) fields.avatar = `${t.env.webOrigin}/${fields.avatar.slice(4)}`;
      const { page } = await lobbyFor(fields);
      const img = await page.evaluate(() => {
        const i = document.querySelector('#home-avatar img');
        // Settles on load or error: a broken avatar never fires "load".
        return i
          ? new Promise((r) => {
            if (i.complete) return r(true);
            i.addEventListener('load', () => r(true), { once: true });
            i.addEventListener('error', () => r(true), { once: true });
            return undefined;
          })
          : false;
      });
      if (!c.expect.img) await waitInPage(page, () => !document.querySelector('#home-avatar img'));
      const seen = await page.evaluate(() => {
        const name = document.getElementById('home-username');
        const probe = document.createElement('span');
        probe.style.color = 'var(--text-muted)';
        document.body.appendChild(probe);
        const muted = getComputedStyle(probe).color;
        probe.remove();
        const color = getComputedStyle(name).color;
        return {
          name: name.textContent,
          title: name.title,
          color: color === muted ? 'muted' : color,
          avatar: document.getElementById('home-avatar').textContent,
          effect: name.classList.contains('un-fx') && name.classList.contains('fx-probe'),
        };
      });
      assert.deepEqual({
        name: seen.name, color: seen.color, avatar: seen.avatar, img: !!img && !!(await page.$('#home-avatar img')),
        badge: await shown(page, 'home-admin-badge'), members: await shown(page, 'home-members-btn'),
        links: await shown(page, 'home-admin-links'), effect: seen.effect,
      }, c.expect);
      assert.equal(seen.title, c.expect.name);
    });
  }
});

test('rights decide the members button, administrator links and create buttons', async () => {
  const cases = [
    [{}, { members: false, links: false, create: false }],
    [{ permissions: ['*'] }, { members: true, links: false, create: false }],
    [{ permissions: [{ name: 'create_channel_private' }] }, { members: false, links: false, create: true }],
    [{ permissions: ['create_channel'] }, { members: false, links: false, create: true }],
    [{ extra: { effectiveLevel: 24 } }, { members: false, links: false, create: false }],
    [{ extra: { effectiveLevel: 50 } }, { members: true, links: false, create: false }],
    [{ isDev: true }, { members: false, links: true, create: false }],
    [{ isAdmin: true }, { members: true, links: true, create: true }],
  ];
  for (const [fields, expected] of cases) {
    const { id, page, close } = await lobbyFor(fields);
    // The rooms directory's create buttons, as that feature draws them.
    await page.evaluate(() => {
      for (const btnId of ['home-create-room', 'home-dm-btn']) {
        const b = document.createElement('button');
        b.id = btnId;
        document.getElementById('home-rooms-mount').appendChild(b);
      }
    });
    t.env.control.emitToUser(id, 'session-info', {});
    await roundTrip(page);
    assert.deepEqual({
      members: await shown(page, 'home-members-btn'),
      links: await shown(page, 'home-admin-links'),
      create: await shown(page, 'home-create-room') && await shown(page, 'home-dm-btn'),
    }, expected, JSON.stringify(fields));
    await close();
  }
});

describe('own status', () => {
  test('choosing a status sends it; the dot follows only the server', async () => {
    const { id, page } = await lobbyFor();
    t.env.control.holdStatusUpdates(id);
    await pickStatus(page, 'away');
    await waitSent(id, 'set-status', (p) => p.status === 'away' && p.statusText === '');
    assert.equal(await dotClass(page), 'user-dot status-picker-dot');
    assert.equal(await shown(page, 'status-picker'), false);
    t.env.control.releaseStatusUpdates(id);
    await waitDot(page, 'away');

    // A custom text is sent with the current status on Enter.
    await page.click('#home-status-dot');
    await page.fill('#status-text-input', '  out for lunch  ');
    await page.press('#status-text-input', 'Enter');
    await waitSent(id, 'set-status', (p) => p.status === 'away' && p.statusText === 'out for lunch');
    await waitInPage(page, () => JSON.parse(sessionStorage.getItem('morva_user')).statusText === 'out for lunch');
    await page.click('#home-status-dot');
    assert.equal(await page.inputValue('#status-text-input'), 'out for lunch');
    // A click elsewhere closes the picker.
    await page.mouse.click(5, 690);
    assert.equal(await shown(page, 'status-picker'), false);
  });

  test('offline, the choice waits for the next connect with a notice', async () => {
    const { id, page } = await lobbyFor();
    t.env.control.refuseTransports(60000, { dropExisting: true });
    await waitInPage(page, () => !window.bramlyneCore.getSocket().connected);
    await pickStatus(page, 'online');
    await pickStatus(page, 'dnd');
    await page.click('#home-notif-btn');
    await waitInPage(page, () => !!document.querySelector('#notification-list .nc-item-msg'));
    const first = await page.evaluate(() => ({
      title: document.querySelector('#notification-list .nc-item-title').textContent,
      msg: document.querySelector('#notification-list .nc-item-msg').textContent,
    }));
    assert.deepEqual(first, { title: 'Notice', msg: 'Status will be applied once reconnected.' });
    const since = t.env.control.log.lastSeq();
    t.env.control.refuseTransports(0);
    await connected(page);
    await waitDot(page, 'dnd');
    // Only the newest choice is sent.
    assert.deepEqual(sent(t.env, id, 'set-status', since).map((e) => e.payload.status), ['dnd']);
  });

  const invisibleCases = [
    { name: 'with a room window open, a member is asked first', admin: false, room: true, asks: true },
    { name: 'with no room open, a member goes at once', admin: false, room: false, asks: false },
    { name: 'an administrator is never asked', admin: true, room: true, asks: false },
  ];
  for (const c of invisibleCases) {
    test(`invisible: ${c.name}`, async () => {
      const { id, page, host } = await lobbyFor({ isAdmin: c.admin });
      if (c.room) {
        t.env.control.addRoom({ code: 'abc', name: 'ABC' });
        await host.open('room-abc', { query: { popout: 'room', code: 'abc' } });
      }
      if (c.asks) {
        await pickStatus(page, 'invisible');
        await waitInPage(page, () => !!document.getElementById('invisible-confirm-modal'));
        assert.equal(await page.textContent('#invisible-confirm-modal h3'), 'Go invisible?');
        await page.click('#invisible-confirm-cancel');
        assert.equal(await page.$('#invisible-confirm-modal'), null);
        await flushWindow(t.env, page, id, 'after-cancel');
        assert.equal(sent(t.env, id, 'set-status').length, 0);
        await pickStatus(page, 'invisible');
        await page.click('#invisible-confirm-go');
      } else {
        await pickStatus(page, 'invisible');
      }
      await waitSent(id, 'set-status', (p) => p.status === 'invisible');
      assert.equal(await page.$('#invisible-confirm-modal'), null);
      await waitDot(page, 'invisible');
      if (c.room) {
        if (c.admin) assert.ok(host.window('room-abc'), 'an administrator keeps the room');
        else await host.waitFor(() => !host.window('room-abc'), 'the room window to close');
      }
    });
  }
});

describe('automatic away', () => {
  // The clock is installed once connected, so the connection keeps real timers and only the
  // lobby's own timers (armed by the first activity after it) run on the page clock.
  async function lobbyOnClock() {
    const lobby = await lobbyFor();
    // Paused: the page's time moves only when a test runs it.
    await installAndPause(lobby.page.clock);
    await lobby.page.mouse.click(5, 690);
    return lobby;
  }

  test('five idle minutes make an online user away; a key press brings them back 300 ms later', async () => {
    const { id, page } = await lobbyOnClock();
    await page.clock.runFor(299000);
    assert.equal(await dotClass(page), 'user-dot status-picker-dot');
    await page.clock.runFor(1000);
    await waitDot(page, 'away');
    await waitSent(id, 'set-status', (p) => p.status === 'away');
    // The jump in time outlived the connection's heartbeat: the change went out after a
    // reconnect; wait for the server's answer before going on.
    await roundTrip(page);
    await waitInPage(page, () => window.bramlyneCore.getCurrentUser().status === 'away');
    await page.keyboard.press('Shift');
    await page.clock.runFor(299);
    assert.ok((await dotClass(page)).includes('away'));
    await page.clock.runFor(1);
    await waitDot(page, null);
    await waitSent(id, 'set-status', (p) => p.status === 'online');
  });

  test('two idle minutes while the page is hidden make the user away', async () => {
    const { id, page } = await lobbyOnClock();
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.clock.runFor(120000);
    await waitSent(id, 'set-status', (p) => p.status === 'away');
  });

  for (const status of ['dnd', 'away']) {
    test(`a hand-picked ${status} is never changed automatically`, async () => {
      const { id, page } = await lobbyOnClock();
      await pickStatus(page, status);
      await waitDot(page, status);
      const since = t.env.control.log.lastSeq();
      await page.keyboard.press('Shift');
      await page.clock.runFor(301000);
      await page.keyboard.press('Shift');
      await page.clock.runFor(1000);
      await flushWindow(t.env, page, id, `idle-${status}`);
      assert.deepEqual(sent(t.env, id, 'set-status', since), []);
      assert.ok((await dotClass(page)).includes(status));
    });
  }
});

test('reports badge: counts, odd counts and the allowed flag', async () => {
  const { id, page } = await lobbyFor({ isAdmin: true });
  await waitInPage(page, () => document.getElementById('home-reports-wrap').style.display !== 'none');
  const steps = [
    [{ allowed: true, count: 150 }, { wrap: true, badge: '99+', title: 'Reports — 150 open' }],
    [{ allowed: true, count: 'abc' }, { wrap: true, badge: null, title: 'Reports' }],
    [{ allowed: true, count: -4 }, { wrap: true, badge: null, title: 'Reports' }],
    [{ allowed: true, count: '12' }, { wrap: true, badge: '12', title: 'Reports — 12 open' }],
    [{ allowed: false, count: 5 }, { wrap: false, badge: null, title: 'Reports' }],
    [{ allowed: true, count: 3 }, { wrap: true, badge: '3', title: 'Reports — 3 open' }],
  ];
  for (const [payload, expected] of steps) {
    t.env.control.emitToUser(id, 'reports-count', payload);
    await roundTrip(page);
    assert.deepEqual({
      wrap: await shown(page, 'home-reports-wrap'),
      badge: await badge(page, 'home-reports-badge'),
      title: await page.getAttribute('#home-reports-btn', 'title'),
    }, expected, JSON.stringify(payload));
  }
  assert.equal(await page.evaluate(() => JSON.parse(sessionStorage.getItem('morva_user')).canViewReports), true);
  // The button opens nothing until the reports page is plugged in.
  await page.click('#home-reports-btn');
  await flushWindow(t.env, page, id, 'reports-click');
});

test('lobby in both themes (screenshots)', async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  for (const theme of ['nord', 'daylight']) {
    const { page } = await lobbyFor({ username: 'ada', displayName: 'Ada', isAdmin: true, role: { color: '#e91e63' } }, { local: { morva_theme: theme } });
    await lobbyShown(page);
    await waitInPage(page, () => document.querySelector('.home-card').getBoundingClientRect().height >= 700);
    await page.evaluate(() => window.bramlyneCore.showToast('Saved', 'success'));
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), theme);
    await capture(page, { path: path.join(artifacts, `lobby-${theme}.png`) });
  }
});
