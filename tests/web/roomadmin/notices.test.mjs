// The room access notice, the room limit notice, and removal from a room as the member meets it:
// in a room pop-out the window stays until the notice closes, and only the page that had the
// room open shows the notice.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { frameShown, historyShown, mark, runClockUntil, sentSince, uniq, useLobbyEnv, waitInPage } from '../rooms/support.mjs';

const t = useLobbyEnv();

const notice = (page) => page.evaluate(() => {
  const el = document.getElementById('room-access-denied-modal');
  if (!el) return null;
  const txt = (sel) => el.querySelector(sel)?.textContent ?? null;
  return {
    count: document.querySelectorAll('#room-access-denied-modal').length, icon: txt('.room-access-denied-icon'), title: txt('.room-access-denied-title'),
    room: txt('.room-access-denied-room'), reason: txt('.room-access-denied-reason'), markup: el.querySelectorAll('b, img').length,
  };
});
const show = (page, ...args) => page.evaluate((a) => window.bramlyneCore.seams.call(...a), args);

// A signed-in main window and a room of the user's; on the paused clock (opts.clock) the test
// runs the clock until the lobby is connected.
async function lobbyWithRoom(fields = {}, opts = {}) {
  let lobby;
  if (opts.clock) {
    const who = t.env.control.createUser(fields);
    lobby = { who, id: who.user.id, ...(await t.open(who, opts)) };
    await runClockUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected
      && document.getElementById('home-screen').style.display !== 'none'));
  } else {
    lobby = await t.lobbyFor(fields, opts);
  }
  const code = uniq('acc');
  t.env.control.addRoom({ code, name: 'Lobby <Room>', creator: lobby.id, members: [] });
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(lobby.page, (c) => !!window.bramlyneCore.findChannel(c), code);
  return { ...lobby, code };
}

describe('the access notice', () => {
  test('each kind with and without a room and a reason, all text escaped', async () => {
    const { page, code } = await lobbyWithRoom();
    const cases = [
      [['showRoomRemovedNotice', 'ban', 'spam <b>links</b>', code], { icon: '🔨', title: 'You have been banned from this room.', room: '# Lobby <Room>', reason: 'Reason: spam <b>links</b>' }],
      [['showRoomRemovedNotice', 'kick', '', code], { icon: '🚪', title: 'You have been kicked from this room.', room: '# Lobby <Room>', reason: null }],
      [['showRoomRemovedNotice', 'kick', 'bye', null], { icon: '🚪', title: 'You have been kicked from this room.', room: null, reason: 'Reason: bye' }],
      [['showRoomAccessNotice', 'invisible', 'gone<img>'], { icon: '🕶️', title: "You can't be in rooms while your status is Invisible.", room: '# gone<img>', reason: null }],
      [['showRoomAccessNotice', 'invisible', null], { icon: '🕶️', title: "You can't be in rooms while your status is Invisible.", room: null, reason: null }],
    ];
    for (const [args, want] of cases) {
      await show(page, ...args);
      assert.deepEqual(await notice(page), { count: 1, markup: 0, ...want }, args.join(' '));
    }
    // An unknown kind shows nothing new.
    await show(page, 'showRoomAccessNotice', 'nonsense', code);
    assert.equal((await notice(page)).icon, '🕶️');
  });

  test('closes once: OK, the backdrop, or 10 seconds on the clock; a newer notice keeps its own time', async () => {
    const { page, code } = await lobbyWithRoom({}, { clock: true });
    await show(page, 'showRoomRemovedNotice', 'ban', '', code);
    await page.click('.room-access-denied-ok');
    assert.equal(await notice(page), null);
    await show(page, 'showRoomRemovedNotice', 'ban', '', code);
    await page.click('.room-access-denied-box');
    assert.notEqual(await notice(page), null, 'a click inside the box keeps it');
    await page.mouse.click(5, 5);
    assert.equal(await notice(page), null);
    await show(page, 'showRoomRemovedNotice', 'kick', '', code);
    await page.clock.runFor(6000);
    await show(page, 'showRoomRemovedNotice', 'ban', 'second', code);
    await page.clock.runFor(5000);
    assert.equal((await notice(page))?.reason, 'Reason: second', 'the first notice\'s timer does not close the second');
    await page.clock.runFor(5100);
    assert.equal(await notice(page), null);
  });
});

describe('the room limit notice', () => {
  const limitOf = (page) => page.evaluate(() => {
    const el = document.getElementById('room-limit-modal');
    return el ? {
      lines: [...el.querySelectorAll('.room-limit-line')].map((l) => l.innerHTML),
      buttons: [...el.querySelectorAll('button')].map((b) => b.textContent),
    } : null;
  });

  test('one current room offers "Close & Open" after its delay; several only "OK"; tiers and names escaped', async () => {
    const { page, code } = await lobbyWithRoom({}, { clock: true });
    await page.evaluate(() => {
      window.__calls = [];
      for (const name of ['closeRoomWindow', 'closeRoomElsewhere', 'openRoom']) window.bramlyneCore.seams.provide(name, (c) => window.__calls.push([name, c]), { replace: true });
    });
    const one = { channelCode: code, channelName: 'Want <i>', subTier: 'gold<b>', roomLimit: 2, currentRooms: [{ code: 'r1', name: 'Old & <one>' }] };
    await show(page, 'showRoomLimitDialog', one);
    assert.deepEqual(await limitOf(page), {
      lines: ['Your <strong>gold&lt;b&gt;</strong> subscription allows 2 room(s) open at once.',
        'You need to close <strong># Old &amp; &lt;one&gt;</strong> in order to open <strong># Want &lt;i&gt;</strong>.'],
      buttons: ['Close & Open', 'Cancel'],
    });
    await page.click('[data-limit="close-open"]');
    assert.equal(await limitOf(page), null);
    // The room to close has no window in this page: its own window is asked to close it.
    await page.clock.runFor(79);
    assert.deepEqual(await page.evaluate(() => window.__calls), [['closeRoomElsewhere', 'r1']]);
    await page.clock.runFor(2);
    assert.deepEqual(await page.evaluate(() => window.__calls), [['closeRoomElsewhere', 'r1'], ['openRoom', code]]);

    const several = { channelCode: code, roomLimit: 3, currentRooms: [{ code: 'r1', name: 'A' }, { code: 'r2', name: 'B' }] };
    await show(page, 'showRoomLimitDialog', several);
    assert.deepEqual(await limitOf(page), {
      lines: ['Without a color subscription you can only have 3 room open at a time.', 'Close a room to open <strong># this room</strong>.'],
      buttons: ['OK'],
    });
    await page.click('[data-limit="cancel"]');
    assert.equal(await limitOf(page), null);
    await show(page, 'showRoomLimitDialog', one);
    await page.mouse.click(5, 5);
    assert.equal(await limitOf(page), null);
    for (const bad of [null, {}, { channelCode: '' }]) await show(page, 'showRoomLimitDialog', bad);
    assert.equal(await limitOf(page), null);
  });
});

test('"Close & Open" in the wanted room\'s pop-out closes the other room\'s pop-out and enters the wanted room', async () => {
  const lobby = await t.lobbyFor({});
  const [first, second] = [uniq('lim'), uniq('lim')];
  for (const code of [first, second]) t.env.control.addRoom({ code, name: `Room ${code}`, creator: lobby.id, members: [] });
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(lobby.page, (codes) => codes.every((c) => !!window.bramlyneCore.findChannel(c)), [first, second]);
  const openIn = async (code) => {
    await lobby.page.evaluate((c) => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel(c)), code);
    const win = await lobby.host.waitForWindow(`room-${code}`);
    await win.loading;
    return win;
  };
  const a = await openIn(first);
  await frameShown(a.page, first);
  t.env.control.setRoomLimit(lobby.id, 1);
  const b = await openIn(second);
  await waitInPage(b.page, () => !!document.querySelector('#room-limit-modal [data-limit="close-open"]'), null, { what: 'the limit notice' });
  await b.page.click('#room-limit-modal [data-limit="close-open"]');
  await frameShown(b.page, second);
  await lobby.host.waitFor(() => !lobby.host.window(`room-${first}`), `room-${first} closed`);
  assert.deepEqual(t.env.control.openRoomsOf(lobby.id), [second]);
});

describe('removal from a room', () => {
  async function mainAndPopout(opts) {
    const lobby = await lobbyWithRoom({}, opts);
    await lobby.page.evaluate((c) => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel(c)), lobby.code);
    const pop = await lobby.host.waitForWindow(`room-${lobby.code}`);
    await frameShown(pop.page, lobby.code);
    await historyShown(pop.page, lobby.code);
    return { ...lobby, pop };
  }

  for (const [kind, control] of [['ban', 'banFromRoom'], ['kick', 'kickFromRoom']]) {
    test(`a ${kind} in a room pop-out: the room is left, the notice shows there only, the window goes when it closes`, async () => {
      const { host, page, pop, code, id } = await mainAndPopout();
      const since = mark(t.env);
      t.env.control[control](code, id, 'rude <b>words</b>');
      await waitInPage(pop.page, () => !!document.getElementById('room-access-denied-modal'));
      assert.equal((await notice(pop.page)).reason, 'Reason: rude <b>words</b>');
      // Left on the server, the leave answered, and the window still there.
      await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === id && e.event === 'leave-room-modal' && e.seq > since);
      await pop.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
      assert.equal(host.destroyed.includes(pop.label), false);
      assert.deepEqual(t.env.control.openRoomsOf(id), []);
      // The main window, which had no window of that room, shows nothing.
      await page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
      assert.equal(await notice(page), null);
      await pop.page.click('.room-access-denied-ok');
      await host.waitFor(() => host.destroyed.includes(pop.label), 'the pop-out closed');
      assert.equal(sentSince(t.env, id, since, ['leave-room-modal']).length, 1);
    });
  }

  test('the notice closing by itself after 10 seconds closes the pop-out too', async () => {
    const { host, pop, code, id } = await mainAndPopout({ clock: true });
    t.env.control.kickFromRoom(code, id, '');
    await waitInPage(pop.page, () => !!document.getElementById('room-access-denied-modal'));
    assert.equal((await notice(pop.page)).reason, null);
    await pop.page.clock.runFor(9900);
    assert.equal(host.destroyed.includes(pop.label), false);
    await pop.page.clock.runFor(200);
    await host.waitFor(() => host.destroyed.includes(pop.label), 'the pop-out closed');
  });

  test('in the main window the frame closes and the notice only goes away', async () => {
    const { page, code, id, host } = await lobbyWithRoom();
    await page.evaluate((c) => window.bramlyneCore.seams.call('openRoom', c), code);
    await frameShown(page, code);
    await historyShown(page, code);
    t.env.control.banFromRoom(code, id, '');
    await waitInPage(page, () => !!document.getElementById('room-access-denied-modal'));
    assert.equal(await page.evaluate((c) => window.bramlyneCore.seams.call('roomState', c).visible, code), false);
    await page.click('.room-access-denied-ok');
    assert.equal(await notice(page), null);
    assert.equal(host.destroyed.includes('main'), false);
    // The ban bars re-entry: the room does not open again.
    await page.evaluate((c) => window.bramlyneCore.seams.call('openRoom', c), code);
    await page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal(await page.evaluate((c) => window.bramlyneCore.seams.call('roomState', c).visible, code), false);
  });
});
