// The member list of a room pop-out: order with the hand queue's sticky block, the microphone
// owner and the online chip, rows rebuilt only when they change, marks, clicks, the 33 ms
// debounce and the type-ahead on the page clock. Voice state, crowns and the openers are stubs.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { frameShown, historyShown, openRoomPopout, runClockUntil, uniq, useLobbyEnv, userWithRoom, waitInPage } from './support.mjs';

const t = useLobbyEnv();

// A room pop-out of its owner and the members seated after them, in order.
async function roomWith(names, opts = {}) {
  const room = userWithRoom(t.env, { user: { displayName: opts.ownerName || 'Zed Owner' } });
  const pop = await openRoomPopout(t, room.who, room.code, { clock: !!opts.clock });
  await frameShown(pop.page, room.code);
  await historyShown(pop.page, room.code);
  const others = names.map((name) => {
    const who = t.env.control.createUser({ username: uniq('m'), displayName: name });
    t.env.control.seatInRoom(room.code, who.user.id);
    return who.user.id;
  });
  const all = { ...room, page: pop.page, others };
  if (opts.clock) await runClockUntil(pop.page, () => rowCount(all).then((n) => n === names.length + 1));
  else await waitInPage(pop.page, ([c, n]) => document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`).length === n, [room.code, names.length + 1]);
  return all;
}

// Everything the server sent the page before this has arrived.
const roundTrip = (page) => page.evaluate(() => new Promise((resolve) => window.bramlyneCore.getSocket().emit('ping-check', resolve)));

const rowCount = (r) => r.page.evaluate((c) => document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`).length, r.code);

// What the list shows: the names in order, marked "^" inside the sticky block.
const shown = (r) => r.page.evaluate((c) => {
  const list = document.getElementById(`room-float-sidebar-users-${c}`);
  return [...list.querySelectorAll('.user-item')].map((row) => (row.parentElement.classList.contains('room-queue-sticky') ? '^' : '')
    + row.querySelector('.user-item-name').textContent);
}, r.code);
const chip = (r, name) => r.page.evaluate(([c, n]) => {
  const el = document.getElementById(`room-float-${n}-${c}`);
  return { value: el.querySelector('.room-float-chip-value')?.textContent ?? null, hidden: el.style.display === 'none' };
}, [r.code, name]);
const emptyText = (r) => r.page.evaluate((c) => document.querySelector(`#room-float-sidebar-users-${c} .room-members-empty`)?.textContent ?? null, r.code);

// Seams of the voice state, crowns and openers, replaced in the page. voice: {queue, micOwnerId,
// camUsers}; calls are recorded in window.__calls.
function stub(r, { voice = null, crowns = null } = {}) {
  return r.page.evaluate(([v, crownList]) => {
    const { seams } = window.bramlyneCore;
    window.__voice = v;
    window.__calls = [];
    const record = (name) => seams.provide(name, (...args) => {
      window.__calls.push([name, ...args.map((a) => (a && typeof a === 'object' && 'clientX' in a ? 'event' : a))]);
    }, { replace: true });
    for (const name of ['startDmWith', 'openUserContextMenu', 'toggleMemberRestriction', 'openCameraPopout']) record(name);
    seams.provide('roomVoiceState', (_code, opts) => {
      if (!window.__voice && opts && opts.create) window.__voice = { users: [], queue: [], camUsers: [], micOwnerId: null };
      return window.__voice;
    }, { replace: true });
    if (crownList) {
      const n = crownList.length;
      seams.provide('crownTierRank', (tier) => (crownList.includes(tier) ? n - crownList.indexOf(tier) : n + 1), { replace: true });
      seams.provide('catalogItem', (category, id) => (category === 'crown' && crownList.includes(id) ? { id } : null), { replace: true });
      seams.provide('crownTierName', (tier) => tier.charAt(0).toUpperCase() + tier.slice(1), { replace: true });
      seams.provide('crownBadgeHtml', () => '👑', { replace: true });
    }
  }, [voice, crowns]);
}
const render = (r) => r.page.evaluate((c) => window.bramlyneCore.seams.call('renderMemberList', c), r.code);
const calls = (r) => r.page.evaluate(() => window.__calls);

describe('order and counts', () => {
  test('three queued members lead inside the sticky block in queue order, ahead of better crowns', async () => {
    const r = await roomWith(['Ann', 'Bea', 'Cid', 'Dot']);
    const [ann, bea, cid, dot] = r.others;
    await stub(r, { voice: { queue: [{ userId: cid }, { userId: ann }, { userId: bea }], camUsers: [] }, crowns: ['bronze', 'gold'] });
    await r.page.evaluate(() => {
      const { seams, serverSettings } = window.bramlyneCore;
      serverSettings.services_enabled = 'true';
      seams.provide('badgeCatalog', () => [{ id: 'star', name: 'Shooting Star', badge: '🌠' }, { id: 'vip', badge: '💎' }], { replace: true });
      seams.provide('badgeHtml', (badge) => `<i class="probe-badge">${badge}</i>`, { replace: true });
    });
    t.env.control.setMemberFields(dot, { crownSubTier: 'gold', badgeTiers: ['vip', 'star'], badgeDisplay: ['star'] });
    t.env.control.setMemberFields(ann, { crownSubTier: 'bronze', badgeTiers: ['vip'] });
    t.env.control.setMemberFields(bea, { badgeTiers: ['vip'], badgeDisplay: [] });
    await waitInPage(r.page, (c) => document.querySelectorAll(`#room-float-sidebar-users-${c} .member-crown`).length === 2, r.code);
    await waitInPage(r.page, ([c, id]) => window.bramlyneCore.seams.call('findRoomMember', c, id)?.badgeDisplay?.length === 0, [r.code, bea]);
    assert.deepEqual(await r.page.evaluate((c) => [...document.querySelectorAll(`#room-float-sidebar-users-${c} .member-sub-badge`)]
      .map((e) => [e.closest('.user-item').querySelector('.user-item-name').textContent, e.title, e.textContent]), r.code),
    [['Ann', 'Vip', '💎'], ['Dot', 'Shooting Star', '🌠']], 'the chosen badge, else the first owned; an empty choice shows none');
    assert.deepEqual(await shown(r), ['^Cid', '^Ann', '^Bea', 'Dot', 'Zed Owner']);
    const marks = await r.page.evaluate((c) => [...document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`)]
      .map((row) => [row.classList.contains('has-raised-hand'), row.querySelector('.raise-hand-indicator').title]), r.code);
    assert.deepEqual(marks, [[true, 'Raise Hand Queue #1'], [true, 'Raise Hand Queue #2'], [true, 'Raise Hand Queue #3'], [false, ''], [false, '']]);
    assert.deepEqual(await chip(r, 'hand-count'), { value: '3', hidden: false });
    assert.deepEqual(await r.page.evaluate((c) => [...document.querySelectorAll(`#room-float-sidebar-users-${c} .member-crown`)]
      .map((e) => [e.closest('.user-item').querySelector('.user-item-name').textContent, e.title]), r.code), [['Ann', 'Bronze Crown'], ['Dot', 'Gold Crown']]);
    // The queue empties: the block goes, crowns lead, the chip hides.
    await r.page.evaluate((c) => window.bramlyneCore.seams.call('renderRaisedHandQueue', c, (window.__voice.queue = [])), r.code);
    await waitInPage(r.page, (c) => !document.querySelector(`#room-float-sidebar-users-${c} .room-queue-sticky`), r.code);
    assert.deepEqual(await shown(r), ['Dot', 'Ann', 'Zed Owner', 'Bea', 'Cid']);
    assert.deepEqual(await chip(r, 'hand-count'), { value: '0', hidden: true });
  });

  test('two uncrowned members order by when they entered, not by id', async () => {
    const room = userWithRoom(t.env, { user: { displayName: 'Zed Owner' } });
    const early = t.env.control.createUser({ username: uniq('m'), displayName: 'Made first' });
    const late = t.env.control.createUser({ username: uniq('m'), displayName: 'Made second' });
    t.env.control.seatInRoom(room.code, late.user.id);
    t.env.control.seatInRoom(room.code, early.user.id);
    const pop = await openRoomPopout(t, room.who, room.code);
    const r = { ...room, page: pop.page };
    await waitInPage(pop.page, (c) => document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`).length === 3, room.code);
    assert.deepEqual(await shown(r), ['Made second', 'Made first', 'Zed Owner']);
  });

  test('the microphone owner is counted but not listed; alone, or nobody, shows "No one here"', async () => {
    const r = await roomWith(['Ann', 'Bea']);
    const [ann] = r.others;
    await stub(r, { voice: { queue: [], camUsers: [], micOwnerId: ann } });
    await render(r);
    assert.deepEqual(await shown(r), ['Zed Owner', 'Bea']);
    assert.equal((await chip(r, 'usercount')).value, '3');
    // Offline members are dimmed and not counted.
    t.env.control.setMemberFields(r.others[1], { online: false });
    await waitInPage(r.page, (c) => !!document.querySelector(`#room-float-sidebar-users-${c} .user-item.offline`), r.code);
    assert.equal(await r.page.evaluate((c) => getComputedStyle(document.querySelector(`#room-float-sidebar-users-${c} .user-item.offline`)).opacity, r.code), '0.45');
    await waitInPage(r.page, (c) => document.querySelector(`#room-float-usercount-${c} .room-float-chip-value`).textContent === '2', r.code);
    // Only the microphone owner in the room.
    const me = r.id;
    await r.page.evaluate(([c, id]) => {
      window.__voice.micOwnerId = id;
      window.bramlyneCore.seams.call('renderMemberList', c);
    }, [r.code, me]);
    t.env.control.unseatFromRoom(r.code, r.others[0]);
    t.env.control.unseatFromRoom(r.code, r.others[1]);
    await waitInPage(r.page, (c) => !!document.querySelector(`#room-float-sidebar-users-${c} .room-members-empty`), r.code);
    assert.equal(await emptyText(r), 'No one here');
    await waitInPage(r.page, (c) => document.querySelector(`#room-float-usercount-${c} .room-float-chip-value`).textContent === '1', r.code);
    // Nobody at all.
    t.env.control.emitToUser(r.id, 'room-modal-online-users', { channelCode: r.code, users: [] });
    await waitInPage(r.page, (c) => document.querySelector(`#room-float-usercount-${c} .room-float-chip-value`).textContent === '0', r.code);
    assert.equal(await emptyText(r), 'No one here');
    // Members again: the line goes.
    t.env.control.emitToUser(r.id, 'room-modal-online-users', { channelCode: r.code, users: [{ id: 999999, username: 'ghost' }] });
    await waitInPage(r.page, (c) => document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`).length === 1, r.code);
    assert.equal(await emptyText(r), null);
  });
});

describe('rows', () => {
  test('a new display name rebuilds only that row; names are escaped; roles and restrictions redraw the row', async () => {
    const r = await roomWith(['Ann', 'Bea', 'Cid']);
    const [ann, bea, cid] = r.others;
    const tag = () => r.page.evaluate((c) => {
      for (const row of document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`)) row.__tag = row.dataset.userId;
    }, r.code);
    const tagged = () => r.page.evaluate((c) => Object.fromEntries([...document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`)]
      .map((row) => [row.dataset.userId, !!row.__tag])), r.code);
    await tag();
    t.env.control.setMemberFields(bea, { displayName: '<img src=x id=evil>Bee' });
    await waitInPage(r.page, (c) => [...document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item-name`)].some((e) => e.textContent.includes('Bee')), r.code);
    assert.deepEqual(await tagged(), { [r.id]: true, [ann]: true, [bea]: false, [cid]: true });
    assert.equal(await r.page.evaluate(() => !!document.getElementById('evil')), false);
    assert.deepEqual(await shown(r), ['Zed Owner', 'Ann', '<img src=x id=evil>Bee', 'Cid']);
    // The creator is Kapitan; new enforcer lists give Kagawad and Tanod.
    await tag();
    t.env.control.emitToUser(r.id, 'room:enforcer-updated', { channelCode: r.code, enforcers: [cid], seniorEnforcers: [ann] });
    t.env.control.emitToUser(r.id, 'room:user-restriction-updated', { channelCode: r.code, userId: cid, type: 'camera', disabled: true });
    await waitInPage(r.page, (c) => !!document.querySelector(`#room-float-sidebar-users-${c} .member-restriction-mark`), r.code);
    const view = await r.page.evaluate((c) => [...document.querySelectorAll(`#room-float-sidebar-users-${c} .user-item`)].map((row) => [
      row.querySelector('.user-item-name').textContent, row.querySelector('.role-pin-badge')?.title ?? '', row.querySelector('.member-restriction-mark')?.title ?? '',
    ]), r.code);
    assert.deepEqual(view, [
      ['Zed Owner', 'Kapitan', ''], ['Ann', 'Kagawad', ''], ['<img src=x id=evil>Bee', '', ''], ['Cid', 'Tanod', 'Camera disabled in this room'],
    ]);
    assert.deepEqual(await tagged(), { [r.id]: true, [ann]: false, [bea]: true, [cid]: false });
  });

  test('the leaderboard star follows new patron points', async () => {
    const r = await roomWith(['Ann', 'Bea']);
    const [ann] = r.others;
    const starOf = (id) => r.page.evaluate(([c, i]) => document.querySelector(`#room-float-sidebar-users-${c} .user-item[data-user-id="${i}"] .lt-mini-badge`)?.title ?? null, [r.code, id]);
    assert.equal(await starOf(ann), '', 'no points: the placeholder star has no title');
    t.env.control.setPatronPoints(ann, { spent: 50000 });
    await waitInPage(r.page, ([c, i]) => /#1 Patron/.test(document.querySelector(`#room-float-sidebar-users-${c} .user-item[data-user-id="${i}"] .lt-mini-badge`)?.title || ''), [r.code, ann]);
    t.env.control.setPatronPoints(ann, { spent: 0 });
  });

  test('camera marks are toggled in place and open the camera window; clicks reach their openers', async () => {
    const r = await roomWith(['Ann', 'Bea']);
    const [ann, bea] = r.others;
    await stub(r);
    await r.page.evaluate(([c, id]) => {
      const row = document.querySelector(`#room-float-sidebar-users-${c} .user-item[data-user-id="${id}"]`);
      row.__tag = 1;
      window.bramlyneCore.seams.call('setMemberCamera', c, id, true);
    }, [r.code, ann]);
    const row = (id) => `#room-float-sidebar-users-${r.code} .user-item[data-user-id="${id}"]`;
    const camOf = (id) => r.page.evaluate((sel) => {
      const el = document.querySelector(sel);
      return [el.classList.contains('has-camera-on'), el.querySelector('.voice-badge.cam-active').style.display !== 'none', !!el.__tag];
    }, row(id));
    assert.deepEqual(await camOf(ann), [true, true, true]);
    assert.deepEqual(await camOf(bea), [false, false, false]);
    assert.deepEqual(await r.page.evaluate(() => window.__voice.camUsers), [ann]);
    await r.page.click(`${row(ann)} .voice-badge.cam-active`);
    await r.page.dblclick(`${row(bea)} .user-item-name`);
    await r.page.dblclick(`${row(r.id)} .user-item-name`);
    await r.page.click(`${row(bea)} .user-item-name`, { button: 'right' });
    await r.page.click(`${row(bea)} .user-item-name`, { modifiers: ['Shift'] });
    await r.page.click(`${row(r.id)} .user-item-name`, { modifiers: ['Shift'] });
    const got = await calls(r);
    assert.deepEqual(got, [
      ['openCameraPopout', r.code, ann, 'Ann'], ['startDmWith', bea], ['openUserContextMenu', 'event', bea, r.code],
      ['toggleMemberRestriction', r.code, bea],
    ]);
    // A plain click on a name selects that row; the list has taken focus.
    await r.page.click(`${row(bea)} .user-item-name`);
    const selected = () => r.page.evaluate((c) => [...document.querySelectorAll(`#room-float-sidebar-users-${c} .kbd-nav-selected`)].map((e) => Number(e.dataset.userId)), r.code);
    assert.deepEqual(await selected(), [bea]);
    assert.equal(await r.page.evaluate(() => document.activeElement?.id), `room-float-sidebar-users-${r.code}`);
    assert.equal((await calls(r)).length, 4, 'a plain click opens nothing');
    await r.page.evaluate(([c, id]) => window.bramlyneCore.seams.call('setMemberCamera', c, id, false), [r.code, ann]);
    assert.deepEqual(await camOf(ann), [false, false, true]);
  });
});

describe('no sideways scroll', () => {
  test('in a window narrower than the room, a clicked name, type-ahead and a long list move nothing sideways', async () => {
    const names = [...Array.from({ length: 30 }, (_, i) => `Ann ${String(i).padStart(2, '0')}`), 'Zora'];
    const r = await roomWith(names);
    await r.page.setViewportSize({ width: 700, height: 640 });
    const sideways = () => r.page.evaluate((c) => [...document.querySelectorAll(`#room-float-modal-${c}, #room-float-modal-${c} *`)]
      .filter((el) => el.scrollLeft !== 0).map((el) => `${el.id || el.className}: ${el.scrollLeft}`), r.code);
    const list = `#room-float-sidebar-users-${r.code}`;
    await r.page.click(`${list} .user-item:nth-child(2) .user-item-name`);
    assert.deepEqual(await sideways(), [], 'a clicked name');
    for (const theme of ['nord', 'daylight']) {
      await r.page.evaluate((th) => document.documentElement.setAttribute('data-theme', th), theme);
      await keepScreenshot(r.page, 'rooms', `member-clicked-${theme}`);
    }
    // The last member is below the fold: the list alone scrolls down to it.
    await r.page.keyboard.type('zo');
    const seen = await r.page.evaluate((l) => {
      const row = document.querySelector(`${l} .user-item.kbd-nav-selected`);
      const box = row.closest('.room-float-sb-members, .room-float-sidebar-users');
      const a = row.getBoundingClientRect();
      const scrolled = [...document.querySelectorAll(`${l}, ${l} *`)].concat([document.querySelector(l).parentElement]).some((el) => el.scrollTop > 0);
      return { name: row.querySelector('.user-item-name').textContent, inView: a.bottom <= innerHeight && a.top >= 0 && !!box, scrolled };
    }, list);
    assert.deepEqual(seen, { name: 'Zora', inView: true, scrolled: true });
    assert.deepEqual(await sideways(), [], 'type-ahead');
    await r.page.evaluate((c) => document.getElementById(`room-float-modal-${c}`).scrollTo(40, 40), r.code);
    assert.deepEqual(await sideways(), [], 'the frame cannot be scrolled at all');
  });
});

describe('on the page clock', () => {
  test('a burst of member lists renders once, 33 ms after the last', async () => {
    const r = await roomWith(['Ann'], { clock: true });
    await roundTrip(r.page);
    await r.page.clock.runFor(100);
    await r.page.evaluate(() => {
      window.__renders = 0;
      window.bramlyneCore.seams.provide('renderCameraCount', () => { window.__renders += 1; }, { replace: true });
    });
    const renders = () => r.page.evaluate(() => window.__renders);
    const list = (name) => [{ id: r.id, username: 'me', display_name: 'Zed Owner' }, { id: r.others[0], username: 'a', display_name: name }];
    const arrived = (name) => waitInPage(r.page, ([c, id, n]) => window.bramlyneCore.seams.call('findRoomMember', c, id)?.display_name === n, [r.code, r.others[0], name]);
    t.env.control.emitToUser(r.id, 'room-modal-online-users', { channelCode: r.code, users: list('One') });
    await arrived('One');
    await r.page.clock.runFor(20);
    t.env.control.emitToUser(r.id, 'room-modal-online-users', { channelCode: r.code, users: list('Two') });
    await arrived('Two');
    await r.page.clock.runFor(32);
    assert.equal(await renders(), 0, 'the second list restarted the wait');
    await r.page.clock.runFor(1);
    assert.equal(await renders(), 1);
    await r.page.clock.runFor(200);
    assert.equal(await renders(), 1);
    assert.deepEqual(await shown(r), ['Zed Owner', 'Two']);
  });

  test('in the main window: a rebuilt list starts afresh; closing the room cancels its pending render', async () => {
    const me = t.env.control.createUser({ username: uniq('own'), displayName: 'Zed Owner' });
    const lobby = { ...(await t.open(me, { clock: true })), id: me.user.id };
    await runClockUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 100);
    const code = uniq('room');
    t.env.control.addRoom({ code, name: `Room ${code}`, creator: lobby.id, members: [] });
    await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    await waitInPage(lobby.page, (c) => !!window.bramlyneCore.findChannel(c), code);
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('openRoom', c), code);
    await frameShown(lobby.page, code);
    const r = { code, id: lobby.id, page: lobby.page };
    await runClockUntil(lobby.page, () => rowCount(r).then((n) => n === 1));
    const fresh = await lobby.page.evaluate((c) => {
      const old = document.getElementById(`room-float-sidebar-users-${c}`);
      const row = old.querySelector('.user-item');
      const list = old.cloneNode(false);
      old.replaceWith(list);
      window.bramlyneCore.seams.call('renderMemberList', c);
      const now = list.querySelector('.user-item');
      return { rows: list.querySelectorAll('.user-item').length, same: now === row, oldRows: old.querySelectorAll('.user-item').length };
    }, code);
    assert.deepEqual(fresh, { rows: 1, same: false, oldRows: 1 });
    await roundTrip(lobby.page);
    // Keys go to the audible room's list, only while its frame is open.
    const pressed = async (key) => {
      await lobby.page.evaluate(() => {
        document.activeElement?.blur();
        for (const el of document.querySelectorAll('.kbd-nav-selected')) el.classList.remove('kbd-nav-selected');
      });
      await lobby.page.clock.runFor(1000);
      await lobby.page.keyboard.press(key);
      return lobby.page.evaluate(() => document.querySelectorAll('.kbd-nav-selected').length);
    };
    assert.equal(await pressed('z'), 0, 'no audible room');
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.provide('audibleRoom', () => c, { replace: true }), code);
    assert.equal(await pressed('z'), 1);
    await lobby.page.click(`#room-float-minimize-btn-${code}`);
    assert.equal(await pressed('z'), 0, 'collapsed');
    // The collapsed bar hides its minimise button; a click on the bar expands it.
    await lobby.page.click(`#room-float-name-${code}`);
    await waitInPage(lobby.page, (c) => !document.getElementById(`room-float-modal-${c}`).classList.contains('room-float-minimized'), code);
    await lobby.page.evaluate(() => {
      window.__renders = 0;
      window.bramlyneCore.seams.provide('renderCameraCount', () => { window.__renders += 1; }, { replace: true });
    });
    t.env.control.emitToUser(lobby.id, 'room-modal-online-users', { channelCode: code, users: [{ id: lobby.id, username: 'me', display_name: 'Late' }] });
    await waitInPage(lobby.page, ([c, id]) => window.bramlyneCore.seams.call('findRoomMember', c, id)?.display_name === 'Late', [code, lobby.id]);
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('closeRoomWindow', c), code);
    await lobby.page.clock.runFor(200);
    assert.equal(await lobby.page.evaluate(() => window.__renders), 0);
    assert.deepEqual(await shown(r), ['Zed Owner']);
  });

  test('type-ahead: a repeated initial moves on, two letters search the prefix, a pause of 900 ms starts over', async () => {
    const r = await roomWith(['Mara', 'Bob', 'Mike', 'Max'], { clock: true });
    // The composer takes focus 80 ms after the frame shows; keys typed there are text.
    await r.page.clock.runFor(100);
    await r.page.evaluate(() => document.activeElement && document.activeElement.blur());
    const selected = () => r.page.evaluate((c) => [...document.querySelectorAll(`#room-float-sidebar-users-${c} .kbd-nav-selected .user-item-name`)].map((e) => e.textContent), r.code);
    const steps = [
      ['m', 0, ['Mara']], ['m', 500, ['Mike']], ['m', 899, ['Max']], ['m', 900, ['Mara']], ['i', 100, ['Mike']], ['z', 100, ['Zed Owner']],
      ['b', 1000, ['Bob']], ['q', 100, ['Bob']],
    ];
    for (const [key, wait, want] of steps) {
      await r.page.clock.runFor(wait);
      await r.page.keyboard.press(key);
      assert.deepEqual(await selected(), want, `${key} after ${wait} ms`);
    }
    // A clicked name goes on from that row with its initial.
    await r.page.clock.runFor(1000);
    await r.page.click(`#room-float-sidebar-users-${r.code} .user-item[data-user-id="${r.others[2]}"] .user-item-name`);
    assert.deepEqual(await selected(), ['Mike']);
    await r.page.keyboard.press('m');
    assert.deepEqual(await selected(), ['Max']);
    // In the composer a letter is text.
    await r.page.focus(`#room-float-input-${r.code}`);
    await r.page.clock.runFor(1000);
    await r.page.keyboard.press('m');
    assert.deepEqual(await selected(), ['Max']);
    assert.equal(await r.page.evaluate((c) => document.getElementById(`room-float-input-${c}`).textContent, r.code), 'm');
  });
});
