// The rooms directory in its pop-out against the dev server: tabs, counts and search, owner
// colours, crown order, private rooms, creating, the room menu, the debounced refresh and
// rooms created while the main window and the pop-out are open.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { flushWindow, sent, useLobbyEnv } from '../social/support.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { calls, recordSeams, roomsWindow, rows, tab } from './support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);

const ROOMS = [
  { code: 'gen-a', name: 'Alpha Lounge', topic: 'coffee and chat' },
  { code: 'gen-b', name: 'Beta Hall', owner_sub_color: '#ffeb3b', owner_crown_tier: 'silver', owner_crown_color: '#cccccc' },
  { code: 'gen-c', name: 'Gamma', owner_sub_color: '#3949ab', owner_crown_tier: 'gold', owner_crown_color: '#ffd700' },
  { code: 'gen-d', name: 'Delta', owner_sub_color: '#fff', owner_crown_tier: 'silver', owner_crown_color: '#cccccc' },
  { code: 'gen-e', name: 'Epsilon', owner_sub_color: 'url(x)' },
  { code: 'adu-a', name: 'Late Night', room_category: 'adult' },
  { code: 'sub-a', name: 'Sub Room', parent_channel_id: 1 },
  { code: 'dm-a', name: 'A DM', is_dm: 1, members: [] },
  { code: 'priv-other', name: 'Their Secret', code_visibility: 'invite_only', created_by: 999 },
  { code: 'priv-mine', name: 'My Secret', is_private: 1 },
];

let added = false;
// The rooms above, once per file (the environment starts before the first test).
function addRooms() {
  if (added) return;
  added = true;
  for (const r of ROOMS) t.env.control.addChannel(r);
}
const lobbyFor = (fields, opts) => {
  addRooms();
  return t.lobbyFor(fields, opts);
};

describe('tabs, counts and search', () => {
  test('each tab lists its rooms; sub-rooms, DMs and others\' private rooms never; the count is the tab\'s', async () => {
    const lobby = await lobbyFor({ username: 'dirmember' });
    t.env.control.addRoomMember('priv-mine', lobby.id);
    t.env.control.setRoomUserCounts({ 'gen-a': 4 });
    const win = await roomsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#home-room-items .room-list-item').length === 5);
    let seen = await rows(win.page);
    assert.equal(seen.count, '· 5 rooms');
    assert.deepEqual(new Set(seen.codes), new Set(['gen-a', 'gen-b', 'gen-c', 'gen-d', 'gen-e']));
    await tab(win.page, 'adult');
    assert.deepEqual(await rows(win.page), { count: '· 1 room', codes: ['adu-a'], empty: null });
    await tab(win.page, 'private');
    assert.deepEqual((await rows(win.page)).codes, ['priv-mine']);
    await tab(win.page, 'general');
    const first = await win.page.evaluate(() => {
      const row = document.querySelector('.room-list-item[data-code="gen-a"]');
      return { topic: row.querySelector('.room-topic').textContent, users: row.querySelector('.room-users').textContent, avatar: row.querySelector('.room-avatar').textContent };
    });
    assert.deepEqual(first, { topic: 'coffee and chat', users: '4', avatar: 'A' });
    await win.page.fill('#home-room-search', 'COFFEE');
    assert.deepEqual((await rows(win.page)).codes, ['gen-a'], 'the topic matches too');
    await win.page.fill('#home-room-search', 'zzz');
    seen = await rows(win.page);
    assert.deepEqual(seen, { count: '· 5 rooms', codes: [], empty: 'No rooms found' });
  });
});

describe('owner colours and crowns', () => {
  test('text colour either side of the threshold, short colours expanded, invalid ones ignored; crowned rooms first', async () => {
    // A catalogue without crowns: every room's key ties.
    t.env.control.setCatalog({ crown: [] }, { silent: true });
    const lobby = await lobbyFor({ username: 'dircolours' });
    const win = await roomsWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#home-room-items .room-list-item').length === 5);
    const style = (page) => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.room-list-item')].map((r) => [r.dataset.code, {
      active: r.classList.contains('room-sub-active'),
      fg: r.style.getPropertyValue('--header-fg'),
      rgb: r.style.getPropertyValue('--room-color-rgb'),
    }])));
    const s = await style(win.page);
    assert.deepEqual(s['gen-b'], { active: true, fg: 'rgba(0,0,0,0.85)', rgb: '255,235,59' });
    assert.deepEqual(s['gen-c'], { active: true, fg: '#ffffff', rgb: '57,73,171' });
    assert.deepEqual(s['gen-d'], { active: true, fg: 'rgba(0,0,0,0.85)', rgb: '255,255,255' });
    assert.deepEqual(s['gen-e'], { active: false, fg: '', rgb: '' });
    assert.deepEqual((await rows(win.page)).codes, ['gen-a', 'gen-b', 'gen-c', 'gen-d', 'gen-e'], 'no catalogue: list order');

    // A catalogue: gold above silver; the two silver rooms keep their list order.
    await win.page.evaluate(() => {
      const { seams } = window.bramlyneCore;
      const ranks = { gold: 1, silver: 2 };
      seams.provide('crownTierRank', (tier) => ranks[tier] ?? 3, { replace: true });
      seams.provide('catalogItem', (category, id) => (category === 'crown' && ranks[id] ? { id } : null), { replace: true });
      seams.provide('crownTierName', (tier) => tier[0].toUpperCase() + tier.slice(1), { replace: true });
      seams.provide('crownBadgeHtml', () => '<img class="crown-badge-img" alt="">', { replace: true });
      seams.call('renderRoomList');
    });
    assert.deepEqual((await rows(win.page)).codes, ['gen-c', 'gen-b', 'gen-d', 'gen-a', 'gen-e']);
    const crown = await win.page.evaluate(() => {
      const b = document.querySelector('.room-list-item[data-code="gen-c"] .room-sub-tier-badge');
      return [b.title, b.style.getPropertyValue('--cglow'), !!b.querySelector('.crown-badge-img')];
    });
    assert.deepEqual(crown, ['Gold Crown', '#ffd700', true]);
  });
});

describe('private rooms and opening', () => {
  test('a double-click opens the room\'s own pop-out and then raises it; a single click and a private room of others open nothing', async () => {
    const lobby = await lobbyFor({ username: 'diradmin', isAdmin: true });
    const win = await roomsWindow(lobby);
    const host = lobby.host;
    const labelOf = (e) => String(e.args?.label ?? e.args?.options?.label ?? '');
    const roomCalls = () => host.calls((e) => labelOf(e).startsWith('room-'));
    await tab(win.page, 'private');
    await until(win.page, () => document.querySelectorAll('#home-room-items .room-list-item').length === 2);
    assert.deepEqual(new Set((await rows(win.page)).codes), new Set(['priv-other', 'priv-mine']));
    await win.page.click('.room-list-item[data-code="priv-other"]');
    await win.page.dblclick('.room-list-item[data-code="priv-other"]');
    await tab(win.page, 'general');
    await win.page.click('.room-list-item[data-code="gen-a"]');
    await host.settle();
    assert.deepEqual(roomCalls(), [], 'a single click and a private room of which one is no member ask for no window');
    await win.page.dblclick('.room-list-item[data-code="gen-a"]');
    const room = await host.waitForWindow('room-gen-a');
    await room.loading;
    assert.equal(room.state.title, 'Alpha Lounge');
    assert.match(room.page.url(), /[?&]popout=room&code=gen-a(&|$)/);
    await until(room.page, () => document.getElementById('room-float-modal-gen-a')?.style.display === 'flex');
    assert.equal(await win.page.evaluate(() => !!document.getElementById('room-float-modal-gen-a')), false, 'no frame in the directory');
    host.focus('rooms-self');
    await win.page.dblclick('.room-list-item[data-code="gen-a"]');
    await host.waitFor(() => room.state.focused, 'the room window focused');
    await host.settle();
    const created = host.calls((e) => e.cmd === 'plugin:webview|create_webview_window' && labelOf(e) === 'room-gen-a');
    assert.equal(created.length, 1, 'one window');
    assert.equal(host.windows.has('room-priv-other'), false);
  });
});

describe('the keyboard', () => {
  for (const theme of ['nord', 'daylight']) {
    test(`${theme}: Tab reaches the rows, the arrows walk them, Enter opens one; a redraw keeps the focus`, async () => {
      const lobby = await lobbyFor({ username: `dirkeys${theme}` }, { local: { morva_theme: theme } });
      const win = await roomsWindow(lobby);
      await until(win.page, () => document.querySelectorAll('#home-room-items .room-list-item').length === 5);
      const order = (await rows(win.page)).codes;
      const focus = () => win.page.evaluate(() => {
        const el = document.activeElement;
        const stops = [...document.querySelectorAll('#home-room-items .room-list-item')].filter((r) => r.tabIndex === 0).map((r) => r.dataset.code);
        return { code: el.dataset.code ?? el.id, role: el.getAttribute('role'), selected: el.getAttribute('aria-selected'), stops };
      });
      assert.equal(await win.page.getAttribute('#home-room-items', 'role'), 'listbox');
      await win.page.focus('#home-room-search');
      await win.page.keyboard.press('Tab');
      assert.deepEqual(await focus(), { code: order[0], role: 'option', selected: 'true', stops: [order[0]] });
      const walk = [['ArrowDown', 1], ['ArrowDown', 2], ['End', 4], ['ArrowDown', 4], ['ArrowUp', 3], ['Home', 0], ['ArrowUp', 0], ['ArrowDown', 1]];
      for (const [key, at] of walk) {
        await win.page.keyboard.press(key);
        assert.deepEqual(await focus(), { code: order[at], role: 'option', selected: 'true', stops: [order[at]] }, key);
      }
      // New counts redraw the list: the focused row stays focused and the Tab stop.
      t.env.control.setRoomUserCounts({ [order[1]]: 7 });
      await win.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-welcome-room-counts'));
      await until(win.page, (c) => document.querySelector(`.room-list-item[data-code="${c}"] .room-users`).textContent === '7', order[1]);
      assert.deepEqual(await focus(), { code: order[1], role: 'option', selected: 'true', stops: [order[1]] });
      await keepScreenshot(win.page, 'directory', `keyboard-${theme}`);
      // Shift+Tab goes back to the search, Tab comes back to the same row.
      await win.page.keyboard.press('Shift+Tab');
      assert.equal((await focus()).code, 'home-room-search');
      await win.page.keyboard.press('ArrowDown');
      assert.equal((await focus()).code, order[1], 'the arrow down from the search');
      await win.page.keyboard.press('Enter');
      const room = await lobby.host.waitForWindow(`room-${order[1]}`);
      await room.loading;
      t.env.control.setRoomUserCounts({});
    });
  }
});

describe('creating a room', () => {
  test('the payload per category; Enter presses Create; an empty name cannot be sent', async () => {
    const lobby = await lobbyFor({ username: 'dircreator', permissions: ['create_channel'] });
    const win = await roomsWindow(lobby);
    await recordSeams(win.page, ['openRoom']);
    await until(win.page, () => document.getElementById('home-create-room').style.display !== 'none');
    const since = t.env.control.log.lastSeq();
    const cases = [
      { category: 'general', name: '  Chatter ', want: { name: 'Chatter', isPrivate: false, roomCategory: 'general' } },
      { category: 'adult', name: 'Night Owls', want: { name: 'Night Owls', isPrivate: false, roomCategory: 'adult' } },
      { category: 'private', name: 'Hidden', want: { name: 'Hidden', isPrivate: true, roomCategory: 'general' }, enter: true },
    ];
    for (const c of cases) {
      await win.page.click('#home-create-room');
      await until(win.page, () => document.getElementById('create-room-modal').style.display === 'flex');
      assert.equal(await win.page.isDisabled('#create-room-save-btn'), true);
      await win.page.fill('#new-room-name', '   ');
      assert.equal(await win.page.isDisabled('#create-room-save-btn'), true, 'white space only');
      await win.page.fill('#new-room-name', c.name);
      await win.page.click(`#new-room-category-toggle [data-category="${c.category}"]`);
      if (c.enter) await win.page.press('#new-room-name', 'Enter');
      else await win.page.click('#create-room-save-btn');
      await until(win.page, () => document.getElementById('create-room-modal').style.display === 'none');
    }
    await flushWindow(t.env, win.page, lobby.id, 'created');
    assert.deepEqual(sent(t.env, lobby.id, 'create-channel', since).map((e) => e.payload), cases.map((c) => c.want));
    // The main window opens each new room in its own pop-out; the rooms pop-out only lists it.
    const made = await lobby.page.evaluate((names) => window.bramlyneCore.getChannelList()
      .filter((c) => names.includes(c.name) && String(c.created_by) === String(window.bramlyneCore.getCurrentUser().id)).map((c) => c.code), cases.map((c) => c.want.name));
    assert.equal(made.length, 3);
    for (const code of made) await lobby.host.waitForWindow(`room-${code}`);
    assert.equal(await lobby.page.evaluate(() => document.querySelectorAll('[id^="room-float-modal-"]').length), 0, 'no frame in the lobby');
    await until(win.page, () => document.querySelectorAll('#home-room-items .room-list-item').length === 6);
    assert.equal((await calls(win.page, 'openRoom')).length, 0);
  });

  // What the creator meets: the room in a window of its own, header, member list and Send
  // all inside it, nothing in the lobby.
  for (const theme of ['nord', 'daylight']) {
    test(`${theme}: the new room opens whole in its own window`, async () => {
      const lobby = await lobbyFor({ username: `dirnew${theme}`, permissions: ['create_channel'] }, { local: { morva_theme: theme } });
      await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('create-channel', { name: 'Fresh Paint', isPrivate: false, roomCategory: 'general' }));
      const code = await lobby.host.waitFor(() => [...lobby.host.windows.keys()].find((l) => l.startsWith('room-')), 'a room window');
      const room = lobby.host.window(code);
      const roomCode = code.slice('room-'.length);
      await room.loading;
      await until(room.page, (c) => {
        const s = window.bramlyneCore.seams.call('roomState', c);
        return !!s && s.visible && !s.pendingHistory && document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`).length === 1;
      }, roomCode);
      assert.equal(room.state.title, 'Fresh Paint');
      assert.deepEqual([room.state.size.width, room.state.size.height], [716, 672]);
      const fit = await room.page.evaluate((c) => {
        const inside = (id) => {
          const r = document.getElementById(`room-float-${id}-${c}`).getBoundingClientRect();
          return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
        };
        const frame = document.getElementById(`room-float-modal-${c}`);
        return { header: inside('header'), members: inside('sidebar'), send: inside('send-btn'), sideways: frame.scrollWidth > frame.clientWidth };
      }, roomCode);
      assert.deepEqual(fit, { header: true, members: true, send: true, sideways: false });
      assert.equal(await lobby.page.evaluate(() => document.querySelectorAll('[id^="room-float-modal-"]').length), 0, 'no frame in the lobby');
      await keepScreenshot(room.page, 'directory', `new-room-${theme}`);
    });
  }

  test('while disconnected the create button only warns', async () => {
    const lobby = await lobbyFor({ username: 'dirofflinecreator', permissions: ['create_channel'] });
    const win = await roomsWindow(lobby);
    await win.page.evaluate(() => {
      window.bramlyneCore.seams.provide('pushLocalNotice', (m, k) => {
        (window.__notes = window.__notes || []).push(`${k}: ${m}`);
      }, { replace: true });
      window.bramlyneCore.getSocket().disconnect();
    });
    await win.page.click('#home-create-room');
    assert.deepEqual(await win.page.evaluate(() => [window.__notes, document.getElementById('create-room-modal').style.display]),
      [['warning: Not connected to the server.'], 'none']);
  });
});

describe('rooms and counts of others', () => {
  test('a room another user creates appears in an open directory; its count follows who is inside, the creator too', async () => {
    const viewer = await lobbyFor({ username: 'dirviewer' });
    const seen = await roomsWindow(viewer);
    const maker = await lobbyFor({ username: 'dirmaker', permissions: ['create_channel'] });
    const own = await roomsWindow(maker);
    await until(seen.page, () => document.querySelectorAll('#home-room-items .room-list-item').length > 0);
    const before = (await rows(seen.page)).codes.length;
    await maker.page.evaluate(() => window.bramlyneCore.getSocket().emit('create-channel', { name: 'Open House', isPrivate: false, roomCategory: 'general' }));
    const label = await maker.host.waitFor(() => [...maker.host.windows.keys()].find((l) => l.startsWith('room-')), 'the new room window');
    const code = label.slice('room-'.length);
    // The creator is inside her room: both directories count her.
    for (const page of [seen.page, own.page]) {
      await until(page, (c) => document.querySelector(`.room-list-item[data-code="${c}"] .room-users`)?.textContent === '1', code);
    }
    const after = await rows(seen.page);
    assert.equal(after.codes.length, before + 1);
    assert.equal(after.count, `· ${before + 1} rooms`);
    await maker.host.requestClose(label);
    await maker.host.waitFor(() => maker.host.destroyed.includes(label), 'the room window closed');
    for (const page of [seen.page, own.page]) {
      await until(page, (c) => document.querySelector(`.room-list-item[data-code="${c}"] .room-users`)?.textContent === '0', code);
    }
  });
});

describe('the room menu', () => {
  test('only on rooms one may manage; rename and delete ask, unchanged or cancelled answers send nothing', async () => {
    const lobby = await lobbyFor({ username: 'dirowner', permissions: ['create_channel'] });
    t.env.control.addChannel({ code: 'owned', name: 'Owned Room', created_by: lobby.id });
    const win = await roomsWindow(lobby);
    await until(win.page, () => !!document.querySelector('.room-list-item[data-code="owned"]'));
    const menuShown = () => win.page.evaluate(() => document.getElementById('home-room-ctx').style.display !== 'none');
    await win.page.click('.room-list-item[data-code="gen-a"]', { button: 'right' });
    assert.equal(await menuShown(), false, 'not on another\'s room');
    await win.page.click('.room-list-item[data-code="owned"]', { button: 'right' });
    assert.equal(await menuShown(), true);
    assert.equal(await win.page.textContent('#home-room-ctx-vis .home-room-ctx-label'), 'Make Private');
    await win.page.click('#home-room-search');
    assert.equal(await menuShown(), false, 'a click outside closes it');

    const since = t.env.control.log.lastSeq();
    const dialog = () => until(win.page, () => document.getElementById('native-dialog').style.display === 'flex');
    const menu = async (action) => {
      await win.page.click('.room-list-item[data-code="owned"]', { button: 'right' });
      await win.page.click(`#home-room-ctx [data-action="${action}"]`);
      await dialog();
    };
    await menu('rename');
    assert.equal(await win.page.textContent('#native-dialog-text'), 'Enter a new name for "Owned Room":');
    await win.page.click('#native-dialog-ok');
    await menu('rename');
    await win.page.fill('#native-dialog-input', '   ');
    await win.page.click('#native-dialog-ok');
    await menu('delete');
    assert.equal(await win.page.textContent('#native-dialog-text'), 'Delete "Owned Room"? This cannot be undone.');
    await win.page.click('#native-dialog-ok');
    await until(win.page, () => document.getElementById('native-dialog-ok').textContent === 'Delete Forever');
    await win.page.click('#native-dialog-cancel');
    await flushWindow(t.env, win.page, lobby.id, 'nothing');
    assert.deepEqual(['rename-channel', 'delete-channel'].map((e) => sent(t.env, lobby.id, e, since).length), [0, 0]);

    await menu('rename');
    await win.page.fill('#native-dialog-input', 'Better Room');
    await win.page.click('#native-dialog-ok');
    await until(win.page, () => document.querySelector('.room-list-item[data-code="owned"] .room-name').textContent === 'Better Room');
    await menu('delete');
    await win.page.click('#native-dialog-ok');
    await until(win.page, () => document.getElementById('native-dialog-ok').textContent === 'Delete Forever');
    await win.page.click('#native-dialog-ok');
    await until(win.page, () => !document.querySelector('.room-list-item[data-code="owned"]'));
    assert.deepEqual(sent(t.env, lobby.id, 'rename-channel', since).map((e) => e.payload), [{ code: 'owned', name: 'Better Room' }]);
    assert.deepEqual(sent(t.env, lobby.id, 'delete-channel', since).map((e) => e.payload), [{ code: 'owned' }]);
  });
});

describe('room events', () => {
  test('a rename redraws an open room\'s title; a deletion closes its windows and drops it from the list', async () => {
    const lobby = await lobbyFor({ username: 'direvents' });
    t.env.control.addChannel({ code: 'doomed', name: 'Doomed' });
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await until(lobby.page, () => !!window.bramlyneCore.findChannel('doomed'));
    await recordSeams(lobby.page, ['renderRoomTitle', 'closeRoomWindow', 'closeDmWindow', 'visibleRoomCodes', 'renderFriends'], { visibleRoomCodes: ['gen-a'] });
    t.env.control.emitToUser(lobby.id, 'channel-renamed', { code: 'gen-a', name: 'Alpha Lounge' });
    t.env.control.emitToUser(lobby.id, 'channel-renamed', { code: 'gen-b', name: 'Beta Hall' });
    t.env.control.emitToUser(lobby.id, 'channel-deleted', 'doomed');
    t.env.control.emitToUser(lobby.id, 'channel-deleted', { code: { toString: null } });
    await until(lobby.page, () => !window.bramlyneCore.findChannel('doomed'));
    assert.deepEqual((await calls(lobby.page, 'renderRoomTitle')).map(([room, code]) => [room.name, code]), [['Alpha Lounge', 'gen-a']]);
    assert.deepEqual(await calls(lobby.page, 'closeRoomWindow'), [['doomed']]);
    assert.deepEqual(await calls(lobby.page, 'closeDmWindow'), [['doomed']]);
    assert.equal((await calls(lobby.page, 'renderFriends')).length, 1);
  });
});

describe('hostile records', () => {
  test('names, topics and avatars from the server stay text or are dropped; odd fields take defaults', async () => {
    const lobby = await lobbyFor({ username: 'dirhostile' });
    const win = await roomsWindow(lobby);
    const seen = await win.page.evaluate(() => {
      const core = window.bramlyneCore;
      core.setChannelList([
        { code: 'h1', name: '<img src=x id=evil>', topic: '<b>bold</b>', avatar: 'javascript:alert(1)', unreadCount: 'lots', owner_sub_color: '#12;x' },
        { code: 'h2', name: { toString: null }, online_user_count: -3, owner_crown_tier: 'gold', owner_crown_color: 'red' },
        { code: 'h3', name: 'Pic', avatar: '/uploads/room.png', is_member: 1, unreadCount: 150 },
      ]);
      core.seams.call('renderRoomList');
      const row = (code) => document.querySelector(`.room-list-item[data-code="${code}"]`);
      return {
        evil: !!document.getElementById('evil'),
        name: row('h1').querySelector('.room-name').textContent,
        topic: row('h1').querySelector('.room-topic').innerHTML,
        images: [...document.querySelectorAll('#home-room-items img')].map((i) => new URL(i.src).pathname),
        badges: [...row('h3').querySelectorAll('.room-badge')].map((b) => b.textContent),
        users: row('h2').querySelector('.room-users').textContent,
        classes: [row('h1').className, row('h2').className],
      };
    });
    assert.deepEqual(seen, {
      evil: false, name: '<img src=x id=evil>', topic: '&lt;b&gt;bold&lt;/b&gt;', images: ['/uploads/room.png'],
      badges: ['99+', '✓ Joined', '0'], users: '0', classes: ['room-list-item', 'room-list-item'],
    });
  });
});

describe('the debounced refresh', () => {
  test('three room events within 450 ms send one request for the channel list', async () => {
    addRooms();
    const me = t.env.control.createUser({ username: 'dirclock' });
    const lobby = await t.open(me, { clock: true });
    const page = lobby.page;
    for (let ran = 0; !(await page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected)); ran += 100) {
      if (ran > 20000) throw new Error('no connect on the paused clock');
      await page.clock.runFor(100);
    }
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === me.user.id && e.event === 'get-welcome-room-counts');
    lobby.id = me.user.id;
    const since = t.env.control.log.lastSeq();
    const socketId = await page.evaluate(() => window.bramlyneCore.getSocket().id);
    const fromPage = (event) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.socketId === socketId && e.event === event);
    for (const event of ['temp-channel-created', 'channel-code-rotated', 'channel-renamed']) {
      t.env.control.emitToUser(lobby.id, event, { code: 'gen-a', name: 'Alpha Lounge' });
      await page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
      await page.clock.runFor(200);
    }
    assert.equal(fromPage('get-channels').length, 0, 'each event restarts the wait');
    await page.clock.runFor(450);
    await flushWindow(t.env, page, lobby.id, 'refresh');
    assert.deepEqual(['get-channels', 'get-welcome-room-counts'].map((e) => fromPage(e).length), [1, 1]);
  });
});
