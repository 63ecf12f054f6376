// Announcements, the topic dialog and the server's room events (kicks, renames, deletions),
// and events with missing fields or for rooms this window does not show.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import {
  frameShown, historyShown, mark, openInMain, openRoomPopout, sentSince, uniq, useLobbyEnv, userWithRoom, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
const T1 = '2026-03-01T10:00:00.000Z';
const T2 = '2026-03-01T11:00:00.000Z';
const T3 = '2026-03-01T12:00:00.000Z';

async function mainWithRooms(fields, codes) {
  const lobby = await t.lobbyFor(fields);
  for (const code of codes) t.env.control.addRoom({ code, name: `Room ${code}`, creator: lobby.id, members: [] });
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(lobby.page, (list) => list.every((c) => window.bramlyneCore.findChannel(c)), codes);
  return lobby;
}

const listItems = (page, code) => page.evaluate((c) => [...document.getElementById(`room-float-messages-${c}`).children]
  .filter((el) => !el.classList.contains('room-float-date-sep'))
  .map((el) => (el.hasAttribute('data-announcement-id') ? `a${el.getAttribute('data-announcement-id')}` : el.querySelector('.message-content')?.textContent)), code);

describe('announcements', () => {
  test('placed by time in a history, one card per id, rescinded by rights only and removed everywhere', async () => {
    const admin = t.env.control.createUser({ username: uniq('adm'), isAdmin: true });
    const room = userWithRoom(t.env);
    t.env.control.setRoomFields(room.code, { members: [room.id, admin.user.id] });
    t.env.control.seedMessages(room.code, room.id, [{ content: 'early', created_at: T1 }, { content: 'late', created_at: T3 }]);
    // An active announcement from between the two messages.
    const adminPop = await openRoomPopout(t, admin, room.code);
    await historyShown(adminPop.page, room.code);
    await adminPop.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('post-announcement', { message: 'Mid <b>day</b>' }, r)));
    const [ann] = await adminPop.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('get-active-announcements', {}, (a) => r(a.announcements))));
    t.env.control.state.messaging.announcements.at(-1).createdAt = T2;
    const member = await openRoomPopout(t, room.who, room.code);
    await historyShown(member.page, room.code);
    await waitInPage(member.page, (c) => document.querySelectorAll(`#room-float-messages-${c} [data-announcement-id]`).length === 1, room.code);
    assert.deepEqual(await listItems(member.page, room.code), ['early', `a${ann.id}`, 'late']);
    assert.equal(await member.page.evaluate((c) => document.querySelector(`#room-float-messages-${c} .room-admin-announcement-text`).innerHTML, room.code), 'Mid &lt;b&gt;day&lt;/b&gt;');
    // The same id again draws no second card.
    t.env.control.emitToUser(room.id, 'global-announcement', { ...ann });
    await member.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal(await member.page.evaluate((c) => document.querySelectorAll(`#room-float-messages-${c} [data-announcement-id]`).length, room.code), 1);
    // The member has no rescind button; a forged rescind changes nothing.
    assert.equal(await member.page.evaluate(() => document.querySelectorAll('.room-admin-announcement-rescind').length), 0);
    const answer = await member.page.evaluate((id) => new Promise((r) => window.bramlyneCore.getSocket().emit('rescind-announcement', { id }, r)), ann.id);
    assert.deepEqual(answer, { success: false });
    await waitInPage(adminPop.page, () => document.querySelectorAll('.room-admin-announcement-rescind').length === 1);
    await adminPop.page.click('.room-admin-announcement-rescind');
    for (const page of [adminPop.page, member.page]) await waitInPage(page, () => document.querySelectorAll('[data-announcement-id]').length === 0);
  });
});

describe('the topic dialog', () => {
  test('only administrators, the creator, enforcers and holders of the right may open it', async () => {
    const owner = t.env.control.createUser({ username: uniq('own') });
    const enforcer = t.env.control.createUser({ username: uniq('enf') });
    const code = uniq('topic');
    t.env.control.addRoom({ code, creator: owner.user.id, members: [enforcer.user.id], enforcers: [enforcer.user.id] });
    const cases = [
      [owner, true], [enforcer, true], [{ isAdmin: true }, true], [{ permissions: ['set_channel_topic'] }, true], [{}, false],
    ];
    for (const [who, allowed] of cases) {
      const user = who.token ? who : t.env.control.createUser({ username: uniq('x'), ...who });
      if (!who.token) t.env.control.setRoomFields(code, { members: [...t.env.control.setRoomFields(code, {}).members, user.user.id] });
      const pop = await openRoomPopout(t, user, code);
      await historyShown(pop.page, code);
      await pop.page.evaluate((c) => window.bramlyneCore.seams.call('openSetTopic', c), code);
      assert.equal(await pop.page.evaluate(() => !!document.getElementById('room-set-topic-modal')), allowed, JSON.stringify(who.user ? who.user.username : who));
      // A forged request changes nothing.
      if (!allowed) {
        await recordNoticesNow(pop.page);
        await pop.page.evaluate((c) => window.bramlyneCore.getSocket().emit('set-channel-topic', { code: c, topic: 'forged' }), code);
        await waitNotice(pop.page, 'You cannot set the topic of this room');
        assert.equal((await notices(pop.page)).at(-1).kind, 'error');
      }
      await pop.close();
    }
    assert.notEqual(t.env.control.setRoomFields(code, {}).topic, 'forged');
  });

  test('Ctrl+Enter saves, Escape cancels; only blanks clear the topic and hide the bar when confirmed', async () => {
    const room = userWithRoom(t.env, { room: { topic: 'Old <topic>' } });
    const pop = await openRoomPopout(t, room.who, room.code);
    await historyShown(pop.page, room.code);
    const bar = () => pop.page.evaluate((c) => [document.getElementById(`room-float-topic-bar-${c}`).style.display, document.getElementById(`room-float-topic-text-${c}`).textContent], room.code);
    assert.deepEqual(await bar(), ['flex', 'Old <topic>']);
    const open = async () => {
      await pop.page.evaluate((c) => window.bramlyneCore.seams.call('openSetTopic', c), room.code);
      await pop.page.waitForSelector('.room-set-topic-input');
    };
    await open();
    assert.equal(await pop.page.inputValue('.room-set-topic-input'), 'Old <topic>');
    const since = mark(t.env);
    await pop.page.keyboard.type('ignored');
    await pop.page.keyboard.press('Escape');
    await waitInPage(pop.page, () => !document.getElementById('room-set-topic-modal'));
    await open();
    await pop.page.fill('.room-set-topic-input', '  New topic  ');
    await pop.page.keyboard.press('Control+Enter');
    await waitInPage(pop.page, (c) => document.getElementById(`room-float-topic-text-${c}`).textContent === 'New topic', room.code);
    await open();
    await pop.page.fill('.room-set-topic-input', '   ');
    await pop.page.click('.room-set-topic-save');
    await waitInPage(pop.page, (c) => document.getElementById(`room-float-topic-bar-${c}`).style.display === 'none', room.code);
    assert.deepEqual(sentSince(t.env, room.id, since, ['set-channel-topic']).map((e) => e[1].topic), ['New topic', '']);
  });
});

describe('server events', () => {
  test('a kick naming another member leaves my room open; one naming me closes it', async () => {
    const code = uniq('kick');
    const lobby = await mainWithRooms({}, [code]);
    const other = t.env.control.createUser({ username: uniq('o') });
    await openInMain(lobby.page, code);
    t.env.control.kickFromRoom(code, other.user.id, 'spam');
    await lobby.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal(await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('roomState', c).visible, code), true);
    await lobby.page.evaluate(() => {
      window.__removed = [];
      window.bramlyneCore.seams.provide('showRoomRemovedNotice', (...a) => window.__removed.push(a), { replace: true });
    });
    t.env.control.kickFromRoom(code, lobby.id, 'be nice');
    await waitInPage(lobby.page, (c) => !window.bramlyneCore.seams.call('roomState', c).visible, code);
    // Hidden once it has slid out.
    await waitInPage(lobby.page, (c) => document.getElementById(`room-float-modal-${c}`).style.display === 'none', code);
    assert.deepEqual(await lobby.page.evaluate(() => window.__removed), [['kick', 'be nice', code]]);
  });

  test('a rename of a closed room shows only on reopening; "channel-deleted" closes the room', async () => {
    const [a, b] = [uniq('ren'), uniq('del')];
    const lobby = await mainWithRooms({}, [a, b]);
    await openInMain(lobby.page, a);
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('closeRoomWindow', c), a);
    t.env.control.renameRoom(a, 'Renamed');
    await waitInPage(lobby.page, (c) => window.bramlyneCore.findChannel(c).name === 'Renamed', a);
    assert.equal(await lobby.page.evaluate((c) => document.getElementById(`room-float-name-${c}`).textContent, a), `Room ${a}`);
    await openInMain(lobby.page, a);
    assert.equal(await lobby.page.evaluate((c) => document.getElementById(`room-float-name-${c}`).textContent, a), 'Renamed');
    await openInMain(lobby.page, b);
    t.env.control.deleteRoom(b);
    await waitInPage(lobby.page, (c) => !window.bramlyneCore.seams.call('roomState', c).visible && !window.bramlyneCore.findChannel(c), b);
    assert.equal(await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('roomState', c).visible, a), true);
  });

  test('a hidden frame keeps its messages through edits, deletes, reactions and pins; reopening reloads them', async () => {
    const code = uniq('hid');
    const lobby = await mainWithRooms({}, [code]);
    const [a, b] = t.env.control.seedMessages(code, lobby.id, ['first', 'second']);
    await openInMain(lobby.page, code);
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('closeRoomWindow', c), code);
    const frame = () => lobby.page.evaluate((c) => document.getElementById(`room-float-messages-${c}`).innerHTML, code);
    const before = await frame();
    const other = t.env.control.createUser({ username: uniq('o') });
    t.env.control.setRoomFields(code, { members: [lobby.id, other.user.id] });
    t.env.control.pinMessage(code, a.id);
    t.env.control.emitToUser(lobby.id, 'message-edited', { channelCode: code, messageId: a.id, content: 'changed' });
    t.env.control.emitToUser(lobby.id, 'message-deleted', { channelCode: code, messageId: b.id });
    t.env.control.emitToUser(lobby.id, 'reactions-updated', { channelCode: code, messageId: a.id, reactions: [{ emoji: '🔥', user_id: other.user.id }] });
    await lobby.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal(await frame(), before);
    await openInMain(lobby.page, code);
    await waitInPage(lobby.page, ([c, id]) => document.querySelector(`#room-float-messages-${c} [data-msg-id="${id}"]`)?.classList.contains('pinned'), [code, a.id]);
    assert.equal(await lobby.page.evaluate(([c, id]) => !!document.querySelector(`#room-float-messages-${c} [data-msg-id="${id}"]`), [code, b.id]), true, 'the server still holds it');
  });

  test('"room:invisible-blocked" closes the room and names it; "room:sub_updated" copies the pairs it carries', async () => {
    const code = uniq('inv');
    const lobby = await mainWithRooms({}, [code]);
    await openInMain(lobby.page, code);
    await lobby.page.evaluate(() => {
      window.__notices2 = [];
      window.bramlyneCore.seams.provide('showRoomAccessNotice', (...a) => window.__notices2.push(a), { replace: true });
    });
    t.env.control.roomSubUpdated(code, { owner_sub_color: '#abcdef', owner_sub_tier: 'gold' });
    await waitInPage(lobby.page, (c) => window.bramlyneCore.findChannel(c).owner_sub_color === '#abcdef', code);
    const channel = await lobby.page.evaluate((c) => window.bramlyneCore.findChannel(c), code);
    assert.deepEqual([channel.owner_sub_tier, channel.owner_crown_color], ['gold', undefined]);
    t.env.control.emitToUser(lobby.id, 'room:invisible-blocked', { channelCode: code });
    await waitInPage(lobby.page, (c) => !window.bramlyneCore.seams.call('roomState', c).visible, code);
    assert.deepEqual(await lobby.page.evaluate(() => window.__notices2), [['invisible', code]]);
  });

  test('a kick in a pop-out closes the window after one leave, once its notice is closed', async () => {
    const room = userWithRoom(t.env);
    const pop = await openRoomPopout(t, room.who, room.code);
    await frameShown(pop.page, room.code);
    const since = mark(t.env);
    t.env.control.kickFromRoom(room.code, room.id, '');
    await pop.page.click('.room-access-denied-ok');
    await pop.host.waitFor(() => pop.host.destroyed.includes(pop.win.label), 'the pop-out closed');
    assert.equal(sentSince(t.env, room.id, since, ['leave-room-modal']).length, 1);
  });

  test('events with missing fields, or for rooms not shown here, change nothing', async () => {
    const room = userWithRoom(t.env);
    const pop = await openRoomPopout(t, room.who, room.code);
    await historyShown(pop.page, room.code);
    const [m] = t.env.control.seedMessages(room.code, room.id, ['keep me']);
    await pop.page.evaluate((c) => {
      window.bramlyneCore.seams.call('roomState', c).pendingHistory = true;
      window.bramlyneCore.getSocket().emit('get-messages', { code: c });
    }, room.code);
    await waitInPage(pop.page, (c) => document.querySelectorAll(`#room-float-messages-${c} .message`).length === 1, room.code);
    const snapshot = () => pop.page.evaluate((c) => document.getElementById(`room-float-modal-${c}`).outerHTML, room.code);
    // The member list has drawn (it renders a moment after the members arrive).
    await waitInPage(pop.page, (c) => document.querySelector(`#room-float-usercount-${c} .room-float-chip-value`)?.textContent === '1', room.code);
    const before = await snapshot();
    const bad = [
      ['channel-topic-changed', { code: room.code }], ['channel-topic-changed', { topic: 'x' }], ['channel-renamed', { code: room.code, name: 7 }],
      ['channel-renamed', { code: 'elsewhere', name: 'X' }], ['room:user_kicked', { userId: room.id }], ['room:user_kicked', { channelCode: 'elsewhere' }],
      ['reactions-updated', { channelCode: 'elsewhere', messageId: m.id, reactions: [{ emoji: '🔥', user_id: 1 }] }],
      ['message-deleted', { channelCode: 'elsewhere', messageId: m.id }], ['message-pinned', { channelCode: room.code }],
      ['new-message', { channelCode: 'elsewhere', message: { id: 5, content: 'x' } }], ['new-message', { channelCode: room.code }],
      ['room-modal-online-users', { channelCode: 'elsewhere', users: [] }], ['user-typing', { channelCode: 'elsewhere', username: 'x' }],
      ['channel-deleted', {}], ['room:sub_updated', null], ['room:invisible-blocked', {}],
    ];
    for (const [event, payload] of bad) t.env.control.emitToUser(room.id, event, payload);
    await pop.page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));
    assert.equal(await snapshot(), before);
    // A member list that is not a list reads as empty.
    t.env.control.emitToUser(room.id, 'room-modal-online-users', { channelCode: room.code, users: 'nope' });
    await waitInPage(pop.page, (c) => document.querySelector(`#room-float-usercount-${c} .room-float-chip-value`)?.textContent === '0'
      && document.getElementById(`room-float-sidebar-users-${c}`).textContent === 'No one here', room.code);
    assert.deepEqual(pop.win.errors, []);
  });
});
