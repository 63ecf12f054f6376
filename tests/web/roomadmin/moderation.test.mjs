// Room moderation in the page: the options window's member lists and their buttons with the
// server's rights, events for other tabs, the disabled overlay, the member list's Shift-click
// camera shortcut, and forged requests refused.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { flushSocket, historyShown, mark, openRoomPopout, sentSince, uniq, useLobbyEnv, waitInPage } from '../rooms/support.mjs';

const t = useLobbyEnv();

// A room of a creator with a Kagawad, a Tanod and two members.
function roomCast() {
  const make = (name, fields = {}) => t.env.control.createUser({ username: uniq(name), ...fields });
  const who = { creator: make('cre'), kagawad: make('kag'), tanod: make('tan'), member: make('mem', { displayName: 'Mem <b>ber</b>' }), other: make('oth') };
  const id = (k) => who[k].user.id;
  const code = uniq('mod');
  t.env.control.addRoom({
    code, name: `Room ${code}`, creator: id('creator'), members: Object.keys(who).map(id), seniorEnforcers: [id('kagawad')], enforcers: [id('tanod')],
  });
  return { who, id, code };
}

async function inRoom(c, k) {
  const pop = await openRoomPopout(t, c.who[k], c.code);
  await historyShown(pop.page, c.code);
  await recordNoticesNow(pop.page);
  return pop;
}

const panelText = (page, tab) => page.evaluate((x) => {
  const el = document.querySelector(`#room-options-modal .room-options-panel[data-tab="${x}"]`);
  return el ? [...el.querySelectorAll('.room-mod-row')].map((r) => [...r.querySelectorAll('.room-mod-name, .room-mod-meta, .room-mod-reason, .room-mod-btn')].map((e) => e.textContent))
    .concat([...el.querySelectorAll('.room-mod-empty')].map((e) => e.textContent)) : null;
}, tab);
const roundTrip = (page) => page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', r)));

describe('the member lists of the options window', () => {
  test('drawn escaped from the server\'s lists, each button lifting its measure; another tab\'s event leaves the shown list', async () => {
    const c = roomCast();
    t.env.control.setRoomModerationLists(c.code, { by: c.id('tanod'), bans: { [c.id('member')]: 'spam <i>x</i>' }, kicks: { [c.id('other')]: '' } });
    const pop = await inRoom(c, 'kagawad');
    await pop.page.evaluate((code) => window.bramlyneFeatures.roomadmin.openRoomOptions(code), c.code);
    const since = mark(t.env);
    await pop.page.click('#room-options-modal .room-options-tab[data-tab="banned"]');
    const tanod = c.who.tanod.user.username;
    await waitInPage(pop.page, () => !!document.querySelector('#room-options-modal .room-options-panel[data-tab="banned"] .room-mod-row'));
    const [banned] = await panelText(pop.page, 'banned');
    assert.deepEqual([banned[0], banned[1].startsWith(`By ${tanod} · `), banned[2], banned[3]], [c.who.member.user.username, true, 'spam <i>x</i>', 'Unban']);
    assert.match(banned[1], /^By .+ · [A-Z][a-z]{2} \d{1,2}, \d{4}$/);
    assert.deepEqual(await panelText(pop.page, 'kicked'), [[c.who.other.user.username, banned[1], 'No reason', 'Unkick']]);
    assert.deepEqual(await panelText(pop.page, 'disabled'), ['No disabled users']);
    assert.deepEqual(sentSince(t.env, c.id('kagawad'), since, ['get-room-options-data']).map((e) => e[1]), [{ channelCode: c.code }]);

    // A member disabled meanwhile: the Banned list stays, the Disabled list is redrawn from the event.
    const creator = await inRoom(c, 'creator');
    await creator.page.evaluate(([id, code]) => window.bramlyneCore.getSocket().emit('room-disable-user', { userId: id, channelCode: code, reason: 'loud' }), [c.id('other'), c.code]);
    await waitInPage(pop.page, () => !!document.querySelector('#room-options-modal .room-options-panel[data-tab="disabled"] .room-mod-row'));
    assert.deepEqual((await panelText(pop.page, 'disabled'))[0].slice(2), ['loud', 'Re-enable']);
    assert.equal((await panelText(pop.page, 'banned')).length, 1);

    for (const [tab, event] of [['banned', 'room-unban-user'], ['kicked', 'unkick-user'], ['disabled', 'room-disable-user']]) {
      await pop.page.click(`#room-options-modal .room-options-tab[data-tab="${tab}"]`);
      const at = mark(t.env);
      await pop.page.click(`#room-options-modal .room-options-panel[data-tab="${tab}"] .room-mod-btn`);
      await flushSocket(t.env, pop.page, c.id('kagawad'));
      const [[, payload]] = sentSince(t.env, c.id('kagawad'), at, [event]);
      const target = tab === 'banned' ? c.id('member') : c.id('other');
      assert.deepEqual(payload, { userId: target, channelCode: c.code, ...(tab === 'disabled' ? { remove: true } : {}) });
    }
    await waitInPage(pop.page, () => [...document.querySelectorAll('#room-options-modal .room-mod-empty')].length === 3);
    assert.deepEqual(t.env.control.roomModeration(c.code).bans, []);
  });

  test('without the right: a Tanod\'s lifting is refused with the server\'s notice and no list changes', async () => {
    const c = roomCast();
    t.env.control.setRoomModerationLists(c.code, { bans: { [c.id('member')]: 'x' } });
    const pop = await inRoom(c, 'tanod');
    await pop.page.evaluate(([id, code]) => {
      window.__data = [];
      window.bramlyneCore.getSocket().on('room-options-data', (p) => window.__data.push(p));
      window.bramlyneCore.getSocket().emit('room-unban-user', { userId: id, channelCode: code });
      window.bramlyneCore.getSocket().emit('room-ban-user', { userId: window.bramlyneCore.currentUser.id + 1000, channelCode: code, reason: '' });
    }, [c.id('member'), c.code]);
    await waitNotice(pop.page, 'You do not have permission to do that');
    await roundTrip(pop.page);
    assert.deepEqual(await pop.page.evaluate(() => window.__data), []);
    assert.equal(t.env.control.roomModeration(c.code).bans.length, 1);
    assert.equal((await notices(pop.page)).at(-1).kind, 'error');
  });
});

describe('the disabled overlay', () => {
  test('covers the room window at once, catches the pointer, is there on entering, and goes on re-enabling; messages are refused', async () => {
    const c = roomCast();
    const mem = await inRoom(c, 'member');
    const tan = await inRoom(c, 'tanod');
    const overlayAtInput = () => mem.page.evaluate((code) => {
      const input = document.getElementById(`room-float-input-${code}`);
      const r = input.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return hit ? !!hit.closest('.room-disabled-overlay') : null;
    }, c.code);
    assert.equal(await overlayAtInput(), false);
    await tan.page.evaluate(([id, code]) => window.bramlyneCore.getSocket().emit('room-disable-user', { userId: id, channelCode: code, reason: '' }), [c.id('member'), c.code]);
    await waitInPage(mem.page, (code) => !!document.querySelector(`#room-float-modal-${code} > .room-disabled-overlay`), c.code);
    assert.equal(await overlayAtInput(), true);
    assert.deepEqual(await mem.page.evaluate(() => [...document.querySelectorAll('.room-disabled-overlay > div')].map((d) => d.textContent)),
      ['🚫', 'You have been disabled in this room', 'A moderator has restricted your ability to interact in this room.']);
    // The server refuses the member's messages.
    await mem.page.evaluate((code) => window.bramlyneCore.getSocket().emit('send-message', { code, content: 'let me talk' }), c.code);
    await waitNotice(mem.page, 'You have been disabled in this room');
    // A member entering while disabled meets the overlay.
    await mem.close();
    const again = await inRoom(c, 'member');
    await waitInPage(again.page, (code) => !!document.querySelector(`#room-float-modal-${code} > .room-disabled-overlay`), c.code);
    // Re-enabling needs the Options rule: the Tanod is refused, the creator lifts it.
    await tan.page.evaluate(([id, code]) => window.bramlyneCore.getSocket().emit('room-disable-user', { userId: id, channelCode: code, remove: true }), [c.id('member'), c.code]);
    await waitNotice(tan.page, 'You do not have permission to do that');
    const cre = await inRoom(c, 'creator');
    await cre.page.evaluate(([id, code]) => window.bramlyneCore.getSocket().emit('room-disable-user', { userId: id, channelCode: code, remove: true }), [c.id('member'), c.code]);
    await waitInPage(again.page, (code) => !document.querySelector(`#room-float-modal-${code} .room-disabled-overlay`), c.code);
    for (const bad of [{}, { channelCode: c.code }, { channelCode: c.code, userId: 'x' }, { userId: c.id('member') }]) {
      await t.env.control.pushRoomEvent(c.id('member'), 'room:user_disabled', bad);
    }
    await roundTrip(again.page);
    assert.equal(await again.page.evaluate(() => document.querySelectorAll('.room-disabled-overlay').length), 0);
  });
});

describe('the member list\'s Shift-click', () => {
  test('flips a member\'s camera for a moderator of the room; sends nothing for oneself or without the right', async () => {
    const c = roomCast();
    const tan = await inRoom(c, 'tanod');
    const mem = await inRoom(c, 'member');
    const row = (id) => `.user-item[data-user-id="${id}"]`;
    for (const page of [tan.page, mem.page]) await waitInPage(page, (sel) => !!document.querySelector(sel), row(c.id('tanod')));
    await waitInPage(tan.page, (sel) => !!document.querySelector(sel), row(c.id('member')));
    const at = mark(t.env);
    await mem.page.click(row(c.id('tanod')), { modifiers: ['Shift'] });
    await tan.page.click(row(c.id('tanod')), { modifiers: ['Shift'] });
    await flushSocket(t.env, mem.page, c.id('member'));
    await flushSocket(t.env, tan.page, c.id('tanod'));
    assert.deepEqual(sentSince(t.env, c.id('member'), at, ['room-set-user-restriction']), []);
    assert.deepEqual(sentSince(t.env, c.id('tanod'), at, ['room-set-user-restriction']), []);
    await tan.page.click(row(c.id('member')), { modifiers: ['Shift'] });
    await waitInPage(tan.page, ([code, id]) => window.bramlyneCore.seams.call('roomModerationState', code).restrictions[id]?.camera === true, [c.code, c.id('member')]);
    await tan.page.click(row(c.id('member')), { modifiers: ['Shift'] });
    await waitInPage(tan.page, ([code, id]) => window.bramlyneCore.seams.call('roomModerationState', code).restrictions[id]?.camera === false, [c.code, c.id('member')]);
    assert.deepEqual(sentSince(t.env, c.id('tanod'), at, ['room-set-user-restriction']).map((e) => e[1].disabled), [true, false]);
    // The member's own record follows, and the state the user menu reads names the roles.
    const state = await mem.page.evaluate((code) => window.bramlyneCore.seams.call('roomModerationState', code), c.code);
    assert.deepEqual([state.creatorId, state.enforcerIds, state.seniorEnforcerIds, state.restrictions[c.id('member')]],
      [c.id('creator'), [c.id('tanod')], [c.id('kagawad')], { voice: false, text: false, camera: false }]);
  });
});
