// Pop-out windows as the host is asked to make them: label, title, size, minimum size, page
// query and options of every kind, and the opening rules (raise, background DM, gift retarget,
// staff-only kinds).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { connected, newUser, recordPageEffects, signedInMain } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const COMMON = { decorations: false, transparent: true, shadow: false, center: true, focus: true, backgroundThrottling: 'disabled' };
const LOUNGE = { code: 'R1', name: 'Lounge' };

// Each row: how a feature opens the kind, and what the host must be asked for.
const KINDS = [
  { kind: 'dm', open: (c) => c.openDmWindow({ code: 'a b.c', dm_target: { display_name: 'Ann', username: 'ann' } }), label: 'dm-:6120622e63', title: 'Ann', size: [380, 560], min: [320, 400], query: { code: 'a b.c' } },
  { kind: 'room', open: (c) => c.openRoomWindow({ code: 'R.1', name: 'Lounge' }), label: 'room-:522e31', title: 'Lounge', size: [716, 672], min: [715, 600], query: { code: 'R.1' } },
  { kind: 'rooms', open: (c) => c.openRoomsPopout(), label: 'rooms-self', title: 'Available Rooms', size: [700, 640], min: [700, 420] },
  {
    kind: 'roominvite', open: (c) => c.openRoomInvitePopout({ mode: 'invite', id: 9, channelId: 4, channelName: 'Lounge & co', inviterUsername: 'bob' }),
    label: 'roominvite-invite-9', title: 'Room Invitation', size: [404, 232], min: [404, 232], options: { resizable: false, maximizable: false },
    query: { code: '9', mode: 'invite', channelName: 'Lounge & co', inviterUsername: 'bob', invitationId: '9', channelId: '4' },
  },
  { kind: 'connections', open: (c) => c.openConnectionsPopout(), label: 'connections-self', title: 'My Connections', size: [440, 600], min: [380, 440] },
  { kind: 'addfriend', open: (c) => c.openAddFriendPopout(), label: 'addfriend-self', title: 'Add Friend', size: [400, 520], min: [340, 400] },
  { kind: 'leaderboard', open: (c) => c.openLeaderboardPopout(), label: 'leaderboard-self', title: 'Leaderboard', size: [720, 640], min: [600, 460] },
  { kind: 'wallet', open: (c) => c.openWalletPopout(), label: 'wallet-self', title: 'QZ Coins', size: [440, 660], min: [400, 480] },
  { kind: 'settings', open: (c) => c.openSettingsPopout(), label: 'settings-self', title: 'Settings', size: [860, 640], min: [680, 460] },
  { kind: 'editprofile', open: (c) => c.openEditProfilePopout(), label: 'editprofile-self', title: 'Edit Profile', size: [420, 660], min: [380, 520] },
  {
    kind: 'profile', open: (c) => c.openProfilePopout(42, 'Ann', '#ff0000', '', 'gold'), label: 'profile-42', title: 'Ann’s Profile',
    size: [360, 580], min: [320, 480], query: { code: '42', name: 'Ann', color: '#ff0000', subTier: 'gold' },
  },
  { kind: 'services', open: (c) => c.openServicesPopout('R1'), label: 'services-self', title: 'Services', size: [860, 700], min: [680, 500], query: { room: 'R1' } },
  {
    kind: 'gift', open: (c) => c.openGiftWindow('badge', 7, 'Ann', 'gold', 'R1'), label: 'gift-self', title: 'Gift a Badge', size: [460, 600], min: [380, 460],
    query: { giftKind: 'badge', targetUserId: '7', name: 'Ann', tier: 'gold', room: 'R1', bal: '0' },
  },
  { kind: 'members', open: (c) => c.openMembersPopout(), label: 'members-self', title: 'All Members', size: [860, 720], min: [680, 480] },
  { kind: 'subscriptions', open: (c) => c.openSubscriptionsPopout(), label: 'subscriptions-self', title: 'Subscriptions', size: [760, 680], min: [560, 440] },
  { kind: 'auditlogs', open: (c) => c.openAuditLogsPopout(), label: 'auditlogs-self', title: 'Audit Logs', size: [900, 720], min: [640, 460] },
  {
    kind: 'cam', open: (c) => c.openStreamPopout('cam', 'R1', 5, '', 'Ann', '#00ff00'), label: 'cam-R1-5', title: 'Camera', size: [360, 300], min: [240, 180],
    options: { maximizable: false }, query: { code: 'R1', targetUserId: '5', title: 'Camera', name: 'Ann', color: '#00ff00' },
  },
  {
    kind: 'screen', open: (c) => c.openStreamPopout('screen', 'R1', 5, 'Desk', 'Ann'), label: 'screen-R1-5', title: 'Desk', size: [336, 288], min: [240, 180],
    options: { maximizable: false }, query: { code: 'R1', targetUserId: '5', title: 'Desk' }, absent: ['name', 'color'],
  },
  { kind: 'karaoke', open: (c) => c.openKaraokePopout('R1'), label: 'karaoke-R1', title: 'Karaoke — Lounge', size: [620, 760], min: [380, 400], query: { code: 'R1' } },
  { kind: 'music', open: (c) => c.openMusicPopout('R1'), label: 'music-R1', title: 'Music — Lounge', size: [560, 420], min: [300, 380], query: { code: 'R1' } },
  { kind: 'ntt', open: (c) => c.openGamePopout('ntt', 'R1'), label: 'ntt-R1', title: 'Name That Tune — Lounge', size: [460, 560], min: [380, 400], query: { code: 'R1' } },
  { kind: 'trivia', open: (c) => c.openGamePopout('trivia', 'R1'), label: 'trivia-R1', title: 'Trivia Bot — Lounge', size: [460, 560], min: [380, 400], query: { code: 'R1' } },
  { kind: 'viewers', open: (c) => c.openViewersPopout('R1'), label: 'viewers-R1', title: 'Lounge', size: [224, 320], min: [224, 150], query: { code: 'R1' } },
  {
    kind: 'dmcall', open: (c) => c.openPopout('dmcall', 'd1', c.popoutTitle('dmcall', { name: 'Ann' }), c.popoutSize('dmcall')),
    label: 'dmcall-d1', title: 'Video call — Ann', size: [560, 460], min: [360, 320], query: { code: 'd1' },
  },
];

// Sizes of the kinds that follow the screen, by available area (logical px).
const SCREENS = [
  { name: '500 x 400', monitor: { workArea: { position: { x: 0, y: 0 }, size: { width: 500, height: 400 } }, scaleFactor: 1 }, sizes: { karaoke: [468, 400], music: [460, 380], ntt: [460, 400], trivia: [460, 400] } },
  { name: '1366 x 728 at scale 2', monitor: { workArea: { position: { x: 0, y: 0 }, size: { width: 2732, height: 1456 } }, scaleFactor: 2 }, sizes: { karaoke: [620, 696], music: [560, 420], ntt: [460, 560] } },
  { name: 'unknown (1280 x 800)', monitor: null, sizes: { karaoke: [620, 760], music: [560, 420], ntt: [460, 560] } },
];

// A signed-in main window whose window creations are recorded instead of carried out.
async function recordingMain(fields = { isAdmin: true }) {
  const who = await newUser(env, fields);
  const { host, main } = await signedInMain(env, who);
  await connected(main.page);
  const created = [];
  host.setCommand('plugin:webview|create_webview_window', (args) => {
    created.push(args.options);
    return null;
  });
  env.control.addChannel(LOUNGE);
  await main.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(main.page, (code) => !!window.bramlyneCore.findChannel(code), LOUNGE.code);
  return { who, host, main, created };
}

async function openOne(main, created, row) {
  const before = created.length;
  await main.page.evaluate(`(${row.open.toString()})(window.bramlyneCore)`);
  return created.slice(before);
}

// A main window on the paused clock: its time is run in steps until it has connected.
async function connectOnClock(host, main) {
  for (let i = 0; i < 40 && !(await main.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected)); i++) {
    await main.page.clock.runFor(250);
    await host.settle();
  }
}

describe('the kind table', () => {
  test('all 24 kinds: label, title, size, minimum size, query and options', async () => {
    assert.equal(KINDS.length, 24);
    const { main, created } = await recordingMain();
    const daylight = await main.page.evaluate(() => document.documentElement.getAttribute('data-theme') === 'daylight');
    const theme = daylight ? 'light' : 'dark';
    for (const row of KINDS) {
      const made = await openOne(main, created, row);
      assert.equal(made.length, 1, row.kind);
      const o = made[0];
      assert.equal(o.label, row.label, row.kind);
      assert.equal(o.title, row.title, row.kind);
      assert.deepEqual([o.width, o.height], row.size, `${row.kind} size`);
      assert.deepEqual([o.minWidth, o.minHeight], row.min, `${row.kind} minimum`);
      for (const [k, v] of Object.entries({ ...COMMON, theme, resizable: true, ...(row.options || {}) })) assert.equal(o[k], v, `${row.kind} option ${k}`);
      const url = new URL(o.url, 'http://x/');
      assert.equal(url.pathname, '/index.html', row.kind);
      const q = Object.fromEntries(url.searchParams);
      assert.deepEqual(q, { popout: row.kind, code: 'self', ...(row.query || {}) }, `${row.kind} query`);
      for (const k of row.absent || []) assert.ok(!(k in q), `${row.kind} without ${k}`);
    }
  });

  for (const screen of SCREENS) {
    test(`sizes that follow a screen of ${screen.name}`, async () => {
      const { host, main, created } = await recordingMain();
      host.setCommand('plugin:window|current_monitor', () => (screen.monitor ? { name: 's', size: screen.monitor.workArea.size, position: { x: 0, y: 0 }, ...screen.monitor } : null));
      for (const [kind, size] of Object.entries(screen.sizes)) {
        const [o] = await openOne(main, created, KINDS.find((r) => r.kind === kind));
        assert.deepEqual([o.width, o.height], size, kind);
      }
    });
  }

  test('staff-only kinds open nothing for a member; an invisible member opens no room', async () => {
    const { main, created } = await recordingMain({});
    await main.page.evaluate(async () => {
      const c = window.bramlyneCore;
      window.__access = [];
      c.seams.provide('showRoomAccessNotice', (...args) => window.__access.push(args), { replace: true });
      await c.openSubscriptionsPopout();
      await c.openAuditLogsPopout();
      c.patchCurrentUser({ status: 'invisible' });
      await c.openRoomWindow({ code: 'R1', name: 'Lounge' });
    });
    assert.deepEqual(created, []);
    assert.deepEqual(await main.page.evaluate(() => window.__access), [['invisible', 'R1']], 'the notice names the reason and the room');
  });
});

describe('opening rules', () => {
  test('an existing label is raised, not created again; codes that differ anywhere open windows of their own', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    await main.page.evaluate(() => window.bramlyneCore.openRoomWindow({ code: 'a b', name: 'Lounge' }));
    const room = await host.waitForWindow(await main.page.evaluate(() => window.bramlyneCore.windowLabel('room', 'a b')));
    Object.assign(room.state, { minimized: true, focused: false });
    await main.page.evaluate(() => window.bramlyneCore.openRoomWindow({ code: 'a b', name: 'Lounge' }));
    await host.settle();
    assert.equal(host.calls('plugin:webview|create_webview_window').length, 1);
    assert.equal(room.state.minimized, false);
    assert.equal(room.state.focused, true);

    // Codes that an earlier rule turned into one label ("a_b"), each with a window of its own.
    const rooms = ['a.b', 'a_b', 'a/b', 'a:b', 'é', ':612e62'];
    const dms = ['a.b', 'a_b'];
    await main.page.evaluate(async ({ rooms: r, dms: d }) => {
      const c = window.bramlyneCore;
      for (const code of r) await c.openRoomWindow({ code, name: 'Lounge' });
      for (const code of d) await c.openDmWindow({ code, is_dm: true, dm_target: { username: 'ann' } });
    }, { rooms, dms });
    await host.settle();
    const made = host.calls('plugin:webview|create_webview_window').map((e) => e.args.options);
    // Each asked for a window of its own (a blank pop-out may close itself later, which is no matter here).
    assert.equal(made.length, 1 + rooms.length + dms.length, made.map((o) => o.label).join());
    assert.equal(new Set(made.map((o) => o.label)).size, made.length, 'one label per code');
    for (const o of made) {
      const code = new URL(o.url, 'http://x/').searchParams.get('code');
      assert.match(o.label, /^(room|dm)-/, 'within the pop-out capability');
      assert.equal(o.label.slice(o.label.indexOf('-') + 1) === code, /^[A-Za-z0-9_-]*$/.test(code), `${code}: a plain code stands as it is`);
    }
  });

  test('a DM opened in the background is created on top, unfocused and flashed; again, a minimised one only flashes', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    host.focus('main');
    const ch = { code: 'dm1', is_dm: true, dm_target: { username: 'ann' } };
    await main.page.evaluate((c) => window.bramlyneCore.openDmWindow(c, false), ch);
    const dm = await host.waitForWindow('dm-dm1');
    await host.settle();
    const [create] = host.calls('plugin:webview|create_webview_window');
    assert.equal(create.args.options.alwaysOnTop, true);
    assert.equal(create.args.options.focus, false);
    assert.equal(create.args.options.title, 'ann');
    assert.equal(dm.state.focused, false);
    assert.equal(host.window('main').state.focused, true);
    assert.equal(dm.state.attention, 1);

    Object.assign(dm.state, { minimized: true, attention: null, alwaysOnTop: false });
    await main.page.evaluate((c) => window.bramlyneCore.openDmWindow(c, false), ch);
    await host.waitFor(() => dm.state.attention === 1, 'the flash');
    await host.settle();
    assert.equal(dm.state.minimized, true);
    assert.equal(dm.state.focused, false);
    assert.equal(dm.state.alwaysOnTop, false, 'a minimised window is not put on top');
    assert.equal(host.calls('plugin:webview|create_webview_window').length, 1);
  });

  test('a window the main window flashed drops on-top at its own first focus, not 4 s later', async () => {
    const who = await newUser(env);
    // On the paused clock the 4 s fallback never ends the flash first, however slow the machine.
    const { host, main } = await signedInMain(env, who, {}, { clock: true });
    await connectOnClock(host, main);
    await connected(main.page);
    host.focus('main');
    const onTopCalls = (label) => host.calls((e) => e.cmd === 'plugin:window|set_always_on_top' && e.args.label === label).map((e) => [e.label, e.args.value]);
    const ch = { code: 'dm2', is_dm: true, dm_target: { username: 'ann' } };

    // Created on top in the background: the new page was flashed before it listened.
    await main.page.evaluate((c) => window.bramlyneCore.openDmWindow(c, false), ch);
    const dm = await host.waitForWindow('dm-dm2');
    await waitInPage(dm.page, () => !!window.bramlyneCore);
    await host.waitForCall((e) => e.label === 'dm-dm2' && e.cmd === 'plugin:window|is_always_on_top');
    await host.settle();
    assert.equal(dm.state.alwaysOnTop, true);
    host.focus('dm-dm2');
    await host.waitFor(() => dm.state.alwaysOnTop === false, 'on top dropped at the first focus');
    assert.deepEqual(onTopCalls('dm-dm2').at(-1), ['dm-dm2', false], 'the window itself dropped it');

    // An existing window flashed again: the same at its next first focus.
    host.focus('main');
    await main.page.evaluate((c) => window.bramlyneCore.openDmWindow(c, false), ch);
    await host.waitFor(() => dm.state.alwaysOnTop === true, 'on top again');
    await host.settle();
    host.focus('dm-dm2');
    await host.waitFor(() => dm.state.alwaysOnTop === false, 'on top dropped at the first focus');
    // Losing and taking focus later sets nothing more.
    const count = onTopCalls('dm-dm2').length;
    host.focus('main');
    host.focus('dm-dm2');
    await host.settle();
    assert.equal(onTopCalls('dm-dm2').length, count);
  });

  test('a second gift open retargets the open window four times and opens none', async () => {
    const who = await newUser(env);
    const host = await env.newHost();
    await recordPageEffects(host.context);
    const main = await host.open('main', { clock: true, session: { morva_token: who.token, morva_user: JSON.stringify(who.user) } });
    await connectOnClock(host, main);
    await main.page.evaluate(() => { window.bramlyneCore.openGiftWindow('color', 7, 'Ann', '', 'R1'); });
    const gift = await host.waitForWindow('gift-self');
    await waitInPage(gift.page, () => !!window.bramlyneCore);
    await gift.page.evaluate(() => {
      window.__targets = [];
      window.bramlyneCore.hostBridge.listen('bramlyne-gift-retarget', (p) => window.__targets.push(p));
    });
    await host.settle();
    const emits = () => host.calls((e) => e.cmd === 'plugin:event|emit' && e.args.event === 'bramlyne-gift-retarget');

    await main.page.evaluate(() => { window.bramlyneCore.openGiftWindow('crown', 8, 'Bo', 'gold', 'R2'); });
    await host.settle();
    const steps = [[1, 1], [60, 1], [150, 2], [300, 3], [500, 4]];
    for (const [ms, count] of steps) {
      await main.page.clock.runFor(ms);
      await host.settle();
      assert.equal(emits().length, count, `after ${ms} more ms`);
    }
    assert.ok(host.calls((e) => e.cmd === 'plugin:window|set_focus' && e.args.label === 'gift-self').length >= 1, 'raised after 40 ms');
    assert.equal(host.calls('plugin:webview|create_webview_window').length, 1);
    const want = { kind: 'crown', uid: '8', name: 'Bo', tier: 'gold', code: 'R2', bal: 0 };
    for (const e of emits()) assert.deepEqual(e.args.payload, want);
    await waitInPage(gift.page, () => window.__targets.length === 4);
  });

  test('closing all pop-outs leaves the main window only', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    await main.page.evaluate(async () => {
      await window.bramlyneCore.openWalletPopout();
      await window.bramlyneCore.openSettingsPopout();
    });
    await host.waitForWindow('settings-self');
    await main.page.evaluate(() => window.bramlyneCore.closeAllPopouts());
    await host.waitFor(() => host.windows.size === 1, 'pop-outs to close');
    assert.deepEqual([...host.windows.keys()], ['main']);
  });
});
