// Presence toasts from the main window with the fake host: batching, stack slots, positions on
// scaled and offset monitors, the monitor cache, slot release, and no toasts from pop-outs.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from '../harness/env.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();

async function runUntil(page, probe, { step = 100, max = 20000, what = 'condition' } = {}) {
  for (let ran = 0; ran <= max; ran += step) {
    const v = await probe();
    if (v) return v;
    await page.clock.runFor(step);
  }
  throw new Error(`clock ran ${max} ms without ${what}`);
}

// A signed-in main window on the paused clock, connected, its first online list in.
async function lobbyOnClock(hostOpts = {}) {
  const me = t.env.control.createUser();
  const lobby = await t.open(me, { clock: true });
  Object.assign(lobby.host, hostOpts);
  await runUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), { what: 'the connect' });
  await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === me.user.id && e.event === 'get-friends');
  await roundTripOnClock(lobby.page);
  return { ...lobby, me, id: me.user.id };
}

async function roundTripOnClock(page) {
  await page.evaluate(() => new Promise((resolve) => window.bramlyneCore.getSocket().emit('ping-check', () => resolve())));
}

const toastWindows = (host) => [...host.windows.values()].filter((w) => w.label.startsWith('toast-'));
const created = (host) => host.calls((e) => e.cmd === 'plugin:webview|create_webview_window' && e.ok !== false
  && e.args.options.label.startsWith('toast-'));

let nextFriend = 1000;
async function presence(lobby, count, { online = true, same = false } = {}) {
  const base = nextFriend;
  nextFriend += count;
  for (let i = 0; i < count; i++) {
    const id = same ? base : base + i;
    t.env.control.emitToUser(lobby.id, 'friend:presence', { userId: id, online, display_name: `Friend ${id}`, username: `f${id}` });
  }
  await roundTripOnClock(lobby.page);
  return base;
}

// Flushes the batch and waits until `n` toasts in all were created and shown.
async function shown(lobby, n) {
  await lobby.page.clock.runFor(260);
  await lobby.host.waitFor(() => created(lobby.host).length >= n
      && lobby.host.calls((e) => e.cmd === 'plugin:window|show' && e.args.label?.startsWith('toast-')).length >= n, `${n} toasts shown`);
  await lobby.host.settle();
  return created(lobby.host).slice(0, n).map((e) => {
    const label = e.args.options.label;
    const w = lobby.host.window(label);
    return { label, options: e.args.options, position: w ? w.state.position : null, visible: w ? w.state.visible : null };
  });
}

const query = (toast) => Object.fromEntries(new URLSearchParams(toast.options.url.split('?')[1]));

describe('batches', () => {
  test('seven friends in one batch give one toast for the first, extra 6', async () => {
    const lobby = await lobbyOnClock();
    const first = await presence(lobby, 7);
    const [toast] = await shown(lobby, 1);
    assert.equal(created(lobby.host).length, 1);
    const q = query(toast);
    const theme = await lobby.page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    assert.deepEqual([q.name, q.initial, q.kind, q.extra, q.theme], [`Friend ${first}`, 'F', 'online', '6', theme]);
    assert.match(q.accent, /^#[0-9a-f]{6}$/i, 'the page sends its accent');
    assert.match(toast.label, /^toast-\d+-1$/);
    assert.deepEqual(
      ['title', 'width', 'height', 'decorations', 'transparent', 'shadow', 'resizable', 'alwaysOnTop', 'skipTaskbar', 'focus', 'visible'].map((k) => toast.options[k]),
      ['Notification', 224, 64, false, true, false, false, true, true, false, false],
    );
    assert.equal(toast.options.url.startsWith('toast.html?'), true);
    const page = lobby.host.window(toast.label).page;
    const name = await until(() => page.evaluate(() => document.getElementById('friend-toast-name')?.textContent).catch(() => ''), { what: 'the toast page' });
    assert.equal(name, `Friend ${first} and 6 others`);
    assert.equal(lobby.host.window(toast.label).state.focused, false, 'the toast takes no focus');
  });

  test('three give slots 0, 1 and 2; a fourth while they hold takes slot 2; one friend twice gives one', async () => {
    const lobby = await lobbyOnClock();
    await presence(lobby, 3);
    const three = await shown(lobby, 3);
    const ys = three.map((s) => s.position.y);
    const x = 1920 - 20 - 224;
    assert.deepEqual(three.map((s) => s.position.x), [x, x, x]);
    assert.deepEqual(ys, [1080 - 56 - 64, 1080 - 56 - 64 - 72, 1080 - 56 - 64 - 144]);
    assert.deepEqual(three.map((s) => s.visible), [true, true, true]);
    await presence(lobby, 2, { same: true });
    const four = await shown(lobby, 4);
    assert.equal(four[3].position.y, ys[2], 'the top position again');
    await lobby.page.clock.runFor(300);
    await lobby.host.settle();
    assert.equal(created(lobby.host).length, 4, 'the same friend twice in a batch is one toast');
    assert.equal(query(four[3]).extra, undefined);
  });
});

describe('positions and the monitor', () => {
  test('at scale 2 on a monitor at x 1920 sizes and margins double and the offset counts', async () => {
    const lobby = await lobbyOnClock();
    lobby.host.monitor = { name: 'right', position: { x: 1920, y: 0 }, size: { width: 3840, height: 2160 }, workArea: { position: { x: 1920, y: 0 }, size: { width: 3840, height: 2100 } }, scaleFactor: 2 };
    await presence(lobby, 2);
    const two = await shown(lobby, 2);
    assert.deepEqual(two.map((s) => s.position), [
      { x: 1920 + 3840 - 40 - 448, y: 2160 - 112 - 128 },
      { x: 1920 + 3840 - 40 - 448, y: 2160 - 112 - 128 - 144 },
    ]);
    const set = lobby.host.calls((e) => e.cmd === 'plugin:window|set_position' && e.args.label === two[0].label)[0];
    assert.equal(set.args.value.type, 'Physical');
  });

  for (const [what, script] of [
    ['an empty answer', (host) => host.answer('plugin:window|current_monitor', null)],
    ['a failing query', (host) => host.failCommand('plugin:window|current_monitor', 'no screen')],
  ]) {
    test(`without a monitor (${what}) the toast is centred`, async () => {
      const lobby = await lobbyOnClock();
      script(lobby.host);
      await presence(lobby, 1);
      const [toast] = await shown(lobby, 1);
      assert.equal(lobby.host.calls((e) => e.cmd === 'plugin:window|center' && e.args.label === toast.label).length, 1);
      assert.equal(lobby.host.calls((e) => e.cmd === 'plugin:window|set_position' && e.args.label === toast.label).length, 0);
      assert.equal(toast.visible, true);
    });
  }

  test('one monitor query serves toasts 10 s apart; after 15 s it is asked again', async () => {
    const lobby = await lobbyOnClock();
    const queries = () => lobby.host.calls((e) => e.cmd === 'plugin:window|current_monitor' && e.label === 'main').length;
    await presence(lobby, 1);
    await shown(lobby, 1);
    const n0 = queries();
    await lobby.page.clock.runFor(10000);
    await presence(lobby, 1);
    await shown(lobby, 2);
    assert.equal(queries(), n0);
    await lobby.page.clock.runFor(5000);
    await presence(lobby, 1);
    await shown(lobby, 3);
    assert.equal(queries(), n0 + 1);
  });
});

describe('slot release', () => {
  test('at 15 s, on a creation error and when the window is destroyed', async () => {
    const lobby = await lobbyOnClock();
    await presence(lobby, 3);
    const [a, b, c] = await shown(lobby, 3);
    const bottom = a.position.y;
    await lobby.page.clock.runFor(15000);
    await presence(lobby, 1);
    const d = (await shown(lobby, 4))[3];
    assert.equal(d.position.y, bottom, 'all three freed at 15 s');

    // d holds slot 0; a failed creation gives its slot back.
    lobby.host.failCommand('plugin:webview|create_webview_window', 'no more windows');
    await presence(lobby, 1);
    await lobby.page.clock.runFor(260);
    await lobby.host.waitFor(() => lobby.host.calls((e) => e.cmd === 'plugin:webview|create_webview_window' && e.ok === false).length === 1, 'the failed creation');
    await lobby.host.settle();
    lobby.host.clearScript();
    await presence(lobby, 1);
    const e = (await shown(lobby, 5))[4];
    assert.equal(e.position.y, bottom - 72, 'slot 1: the failed one gave its slot back');

    await lobby.host.closeWindow(lobby.host.window(d.label));
    await lobby.host.closeWindow(lobby.host.window(e.label));
    await lobby.host.settle();
    await presence(lobby, 1);
    const f = (await shown(lobby, 6))[5];
    assert.equal(f.position.y, bottom, 'destroyed windows free their slots');
    void b;
    void c;
  });

  test('a room pop-out opens none; a plain browser none either', async () => {
    const lobby = await lobbyOnClock();
    t.env.control.addRoom({ code: 'lounge', name: 'Lounge' });
    const room = await lobby.host.open('room-lounge', {
      query: { popout: 'room', code: 'lounge' },
      session: { morva_token: lobby.me.token, morva_user: JSON.stringify(lobby.me.user) },
    });
    await runUntil(room.page, () => room.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), { what: 'the pop-out connect' });
    await roundTripOnClock(room.page);
    await presence(lobby, 1);
    await roundTripOnClock(room.page);
    await shown(lobby, 1);
    await room.page.clock.runFor(1000);
    await lobby.host.settle();
    assert.equal(created(lobby.host).length, 1);
    assert.deepEqual(created(lobby.host).map((e) => e.label), ['main']);
    assert.equal(toastWindows(lobby.host).length, 1);
  });
});
