// Opening and closing room windows: the pop-out's checks, join and admission waits on the
// page clock, the entry requests, one leave per pop-out whichever way it closes, and the
// main window's cache of closed frames.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ROOM_EVENTS, frameShown, historyShown, mark, openInMain, openRoomPopout, runClockUntil, sentBetween, sentSince, uniq, useLobbyEnv,
  userWithRoom, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
const closed = (lobby) => lobby.host.destroyed.includes(lobby.win.label) || lobby.win.closed;
const roomSent = (id, since) => sentSince(t.env, id, since, ROOM_EVENTS);

describe('opening a room pop-out', () => {
  test('a member enters: the requests go out in order and the frame shows the room', async () => {
    const { who, id, code } = userWithRoom(t.env, { room: { topic: 'Be <b>kind</b>' } });
    const since = mark(t.env);
    const pop = await openRoomPopout(t, who, code);
    await frameShown(pop.page, code);
    await historyShown(pop.page, code);
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === id && e.event === 'request-voice-users');
    assert.deepEqual(roomSent(id, since).map((e) => e[0]),
      ['request-online-users', 'get-messages', 'get-active-announcements', 'request-online-users', 'request-voice-users']);
    const view = await pop.page.evaluate((c) => ({
      name: document.getElementById(`room-float-name-${c}`).textContent,
      topic: document.getElementById(`room-float-topic-text-${c}`).innerHTML,
      standalone: document.getElementById(`room-float-modal-${c}`).classList.contains('standalone'),
      empty: !!document.querySelector(`#room-float-messages-${c} .room-float-empty`),
      suffixed: [...document.getElementById(`room-float-modal-${c}`).querySelectorAll('[id^="room-float-"]')].every((el) => el.id.endsWith(`-${c}`)),
    }), code);
    assert.deepEqual(view, { name: `Room ${code}`, topic: 'Be &lt;b&gt;kind&lt;/b&gt;', standalone: true, empty: true, suffixed: true });
    assert.equal(pop.win.state.title, `Room ${code}`);
  });

  test('a non-member joins first; opening the open room again sends nothing', async () => {
    const owner = userWithRoom(t.env);
    const guest = t.env.control.createUser({ username: uniq('g') });
    const since = mark(t.env);
    const pop = await openRoomPopout(t, guest, owner.code);
    await historyShown(pop.page, owner.code);
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === guest.user.id && e.event === 'request-voice-users');
    assert.deepEqual(roomSent(guest.user.id, since).map((e) => e[0]),
      ['join-channel', 'request-online-users', 'get-messages', 'get-active-announcements', 'request-online-users', 'request-voice-users']);
    const again = mark(t.env);
    await pop.page.evaluate((c) => window.bramlyneCore.seams.call('openRoom', c), owner.code);
    await pop.page.evaluate(() => window.bramlyneCore.getSocket().emit('test-marker', {}));
    await t.env.control.log.waitFor((e) => e.event === 'test-marker' && e.userId === guest.user.id);
    assert.deepEqual(roomSent(guest.user.id, again), []);
  });

  test('an unknown code and a private room of a non-member close the pop-out at once', async () => {
    const owner = userWithRoom(t.env, { room: { is_private: 1 } });
    const guest = t.env.control.createUser({ username: uniq('g') });
    for (const code of [uniq('nosuch'), owner.code]) {
      const since = mark(t.env);
      const pop = await openRoomPopout(t, guest, code);
      await waitInPage(pop.page, () => true);
      await pop.host.waitFor(() => closed(pop), 'the pop-out closed');
      assert.deepEqual(roomSent(guest.user.id, since), [], code);
    }
  });
});

describe('the room limit and signing out', () => {
  test('past the room limit the dialog gets the payload and the room is not shown', async () => {
    const lobby = await t.lobbyFor();
    const [a, b] = [uniq('lim'), uniq('lim')];
    for (const code of [a, b]) t.env.control.addRoom({ code, name: `Limit ${code}`, creator: lobby.id, members: [] });
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await waitInPage(lobby.page, (list) => list.every((c) => window.bramlyneCore.findChannel(c)), [a, b]);
    await lobby.page.evaluate(() => {
      window.__limit = [];
      window.bramlyneCore.seams.provide('showRoomLimitDialog', (p) => window.__limit.push(p), { replace: true });
    });
    t.env.control.setRoomLimit(lobby.id, 1);
    await openInMain(lobby.page, a);
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('openRoom', c), b);
    await waitInPage(lobby.page, () => window.__limit.length === 1);
    const [payload] = await lobby.page.evaluate(() => window.__limit);
    assert.deepEqual(payload, { channelCode: b, channelName: `Limit ${b}`, subTier: null, roomLimit: 1, currentRooms: [{ code: a, name: `Limit ${a}` }] });
    assert.equal(await lobby.page.evaluate((c) => !!document.getElementById(`room-float-modal-${c}`), b), false);
  });

  test('signing out removes every frame and entry', async () => {
    const lobby = await t.lobbyFor();
    const code = uniq('out');
    t.env.control.addRoom({ code, creator: lobby.id, members: [] });
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await waitInPage(lobby.page, (c) => !!window.bramlyneCore.findChannel(c), code);
    await openInMain(lobby.page, code);
    await lobby.page.evaluate(() => window.bramlyneFeatures.account.logout());
    await waitInPage(lobby.page, (c) => !document.getElementById(`room-float-modal-${c}`)
      && window.bramlyneFeatures.rooms.roomEntryCount(c) === 0 && window.bramlyneCore.seams.call('roomState', c) === null, code);
  });
});

describe('waits of the opening, on the page clock', () => {
  // A withheld answer closes the pop-out only after 8,000 ms.
  for (const [what, answer, needsJoin] of [['"channel-joined"', 'joined', true], ['admission answer', 'admission', false]]) {
    test(`a withheld ${what} closes the pop-out when the 8,000 ms have run out`, async () => {
      const owner = userWithRoom(t.env);
      const guest = needsJoin ? t.env.control.createUser({ username: uniq('g') }) : owner.who;
      t.env.control.setRoomAnswer(answer, 'withhold');
      try {
        const since = mark(t.env);
        const pop = await openRoomPopout(t, guest, owner.code, { clock: true });
        const event = needsJoin ? 'join-channel' : 'request-online-users';
        const [lo, hi] = await sentBetween(t.env, pop.page, guest.user.id, event, since);
        t.env.control.setRoomAnswer(answer, null);
        // An answer for another room does not end the wait.
        if (!needsJoin) t.env.control.emitToUser(guest.user.id, 'room-modal-online-users', { channelCode: 'other', users: [] });
        await pop.host.settle();
        await pop.page.clock.runFor(lo + 7999 - hi);
        await pop.host.settle();
        assert.equal(closed(pop), false, 'still open just before 8,000 ms');
        await pop.page.clock.runFor(hi - lo + 2);
        await pop.host.waitFor(() => closed(pop), 'closed after 8,000 ms');
        const shown = await pop.page.evaluate(() => !!document.querySelector('.room-float-modal[style*="flex"]')).catch(() => false);
        assert.equal(shown, false);
      } finally {
        t.env.control.setRoomAnswer(answer, null);
      }
    });
  }
});

describe('closing a room pop-out', () => {
  const leaves = (id, since) => roomSent(id, since).filter((e) => e[0] === 'leave-room-modal');

  test('the close button and then the host\'s close request send one leave; the window goes', async () => {
    const { who, id, code } = userWithRoom(t.env);
    const pop = await openRoomPopout(t, who, code);
    await historyShown(pop.page, code);
    const since = mark(t.env);
    t.env.control.setRoomAnswer('leave', 'withhold');
    try {
      await pop.page.click(`#room-float-close-btn-${code}`);
      await t.env.control.log.waitFor((e) => e.userId === id && e.event === 'leave-room-modal');
      await pop.host.requestClose(pop.win.label);
      await pop.host.waitFor(() => closed(pop), 'the pop-out destroyed');
    } finally {
      t.env.control.setRoomAnswer('leave', null);
    }
    assert.deepEqual(leaves(id, since), [['leave-room-modal', { code }]]);
    assert.deepEqual(t.env.control.openRoomsOf(id), []);
  });

  test('with the acknowledgement withheld the window is destroyed at 1,500 ms', async () => {
    const { who, id, code } = userWithRoom(t.env);
    const pop = await openRoomPopout(t, who, code, { clock: true });
    await runClockUntil(pop.page, async () => pop.page.evaluate((c) => !!window.bramlyneCore.seams.call('roomState', c)?.visible, code));
    t.env.control.setRoomAnswer('leave', 'withhold');
    try {
      const since = mark(t.env);
      await pop.host.requestClose(pop.win.label);
      await t.env.control.log.waitFor((e) => e.userId === id && e.event === 'leave-room-modal');
      await pop.page.clock.runFor(1490);
      await pop.host.settle();
      assert.equal(closed(pop), false, 'waiting for the acknowledgement');
      await pop.page.clock.runFor(20);
      await pop.host.waitFor(() => closed(pop), 'destroyed at 1,500 ms');
      assert.equal(leaves(id, since).length, 1);
    } finally {
      t.env.control.setRoomAnswer('leave', null);
    }
  });

  test('a quit broadcast and then a close send one leave between them', async () => {
    const { who, id, code } = userWithRoom(t.env);
    const pop = await openRoomPopout(t, who, code);
    await historyShown(pop.page, code);
    const since = mark(t.env);
    // The main window's quit cleanup, as the host delivers it.
    await pop.win.send({ event: 'app-quit-cleanup', payload: {}, source: 'main' });
    await t.env.control.log.waitFor((e) => e.userId === id && e.event === 'leave-room-modal');
    assert.equal(closed(pop), false, 'the quit broadcast does not close the pop-out');
    await pop.host.requestClose(pop.win.label);
    await pop.host.waitFor(() => closed(pop), 'closed at once');
    assert.equal(leaves(id, since).length, 1);
  });
});

describe('frames of the main window', () => {
  test('eight rooms closed in turn keep six frames; the first two go with every entry; a reopened one stays', async () => {
    const lobby = await t.lobbyFor();
    const codes = [];
    for (let i = 0; i < 8; i++) {
      const code = uniq('cache');
      t.env.control.addRoom({ code, name: `Cache ${i}`, creator: lobby.id, members: [] });
      codes.push(code);
    }
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await waitInPage(lobby.page, (list) => list.every((c) => window.bramlyneCore.findChannel(c)), codes);
    await lobby.page.evaluate(() => {
      window.__destroyed = [];
      window.bramlyneCore.seams.addHook('roomDestroyed', (c) => window.__destroyed.push([c, window.bramlyneFeatures.rooms.roomEntryCount(c)]));
    });
    // The third is reopened before it falls out and stays open.
    for (const code of codes) await openInMain(lobby.page, code);
    const close = (c) => lobby.page.evaluate((x) => window.bramlyneCore.seams.call('closeRoomWindow', x), c);
    await close(codes[0]);
    await close(codes[1]);
    await close(codes[2]);
    const firstFrame = await lobby.page.evaluate((c) => { window.__third = document.getElementById(`room-float-modal-${c}`); return !!window.__third; }, codes[2]);
    assert.ok(firstFrame);
    await openInMain(lobby.page, codes[2]);
    assert.equal(await lobby.page.evaluate((c) => document.getElementById(`room-float-modal-${c}`) === window.__third, codes[2]), true, 'the kept frame is reused');
    for (const code of codes.slice(3)) await close(code);
    // Closed frames slide out before they hide.
    await waitInPage(lobby.page, () => !document.querySelector('.room-float-slide-out'));
    const state = await lobby.page.evaluate((list) => ({
      frames: list.map((c) => !!document.getElementById(`room-float-modal-${c}`)),
      hidden: document.querySelectorAll('.room-float-modal[id^="room-float-modal-"][style*="display: none"]').length,
      destroyed: window.__destroyed,
    }), codes);
    assert.deepEqual(state.destroyed, [[codes[0], 0], [codes[1], 0]], 'destroyed with no entry left');
    assert.deepEqual(state.frames, [false, false, true, true, true, true, true, true]);
    assert.equal(state.hidden, 5, 'five closed frames stay hidden; the reopened one is shown');
    // Reopening a destroyed room builds a new frame.
    await openInMain(lobby.page, codes[0]);
    assert.equal(await lobby.page.evaluate((c) => document.querySelectorAll(`[id="room-float-modal-${c}"]`).length, codes[0]), 1);
  });
});

describe('a room pop-out opened by the main window', () => {
  test('it has the room\'s label, size and title', async () => {
    const lobby = await t.lobbyFor();
    const code = uniq('pop');
    t.env.control.addRoom({ code, name: 'Pop <Room>', creator: lobby.id, members: [] });
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await waitInPage(lobby.page, (c) => !!window.bramlyneCore.findChannel(c), code);
    await lobby.page.evaluate((c) => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel(c)), code);
    const pop = await lobby.host.waitForWindow(`room-${code}`);
    assert.deepEqual(pop.state.size, { width: 716, height: 672 });
    assert.deepEqual(pop.state.minSize, { width: 715, height: 600 });
    assert.equal(pop.state.title, 'Pop <Room>');
    await frameShown(pop.page, code);
  });
});
