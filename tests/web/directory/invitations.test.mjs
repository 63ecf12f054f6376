// Room invitations with the fake host and the dev server: one window per invitation, pings for
// rooms already joined, declining, joining after the server's channel list, the inviter's
// notices, names kept as text, and no invitation window opened by a pop-out.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { flushWindow, sent, useLobbyEnv } from '../social/support.mjs';
import { notices } from '../friends/support.mjs';
import { roomsWindow } from './support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);
const inviteWindows = (host) => [...host.windows.keys()].filter((l) => l.startsWith('roominvite-'));

async function inviteWindow(host, label) {
  const win = await host.waitForWindow(label);
  await win.loading;
  await until(win.page, () => document.getElementById('room-invite-popout-view').style.display === 'flex'
    && !!window.bramlyneCore.getSocket()?.connected);
  return win;
}

// The room pop-out that an invitation opened, through the host as every room opens.
const roomCreations = (host, code) => host.calls((e) => e.cmd === 'plugin:webview|create_webview_window' && e.args?.options?.label === `room-${code}`);

// Runs the paused clock in steps until the probe holds.
async function runUntil(page, probe, what) {
  for (let ran = 0; ran <= 20000; ran += 50) {
    // A page still loading has nothing to read yet.
    if (await probe().catch(() => false)) return;
    await page.clock.runFor(50);
  }
  throw new Error(`the clock ran 20 s without ${what}`);
}

describe('invitation windows', () => {
  test('one window per invitation id, none from a pop-out; names stay text', async () => {
    const guest = await t.lobbyFor({ username: 'invguest1' });
    await roomsWindow(guest);
    const payload = { id: 501, channelId: 7, channelName: 'Den <i>', inviterUsername: '<b>Mallory</b>' };
    t.env.control.emitToUser(guest.id, 'room-invitation', payload);
    t.env.control.emitToUser(guest.id, 'room-invitation', payload);
    const win = await inviteWindow(guest.host, 'roominvite-invite-501');
    const shown = await win.page.evaluate(() => ({
      text: document.getElementById('room-invite-popout-text').textContent,
      bold: [...document.querySelectorAll('#room-invite-popout-text *')].map((e) => e.tagName),
      room: document.getElementById('room-invite-popout-room-name').textContent,
      avatar: document.getElementById('room-invite-popout-avatar').textContent,
      query: Object.fromEntries(new URLSearchParams(location.search)),
    }));
    assert.deepEqual(shown.bold, ['STRONG']);
    assert.equal(shown.text, '<b>Mallory</b> invited you to join their private room');
    assert.deepEqual([shown.room, shown.avatar], ['Den <i>', '<']);
    assert.deepEqual([shown.query.mode, shown.query.invitationId, shown.query.channelId], ['invite', '501', '7']);
    const { options } = guest.host.window('roominvite-invite-501').state;
    assert.deepEqual([options.width, options.height, options.resizable, options.decorations, options.center, options.focus], [404, 232, false, false, true, true]);
    t.env.control.emitToUser(guest.id, 'room-invitation', { ...payload, id: 502 });
    t.env.control.emitToUser(guest.id, 'room-invite-received', { channelCode: 'x y', channelName: 'Pinged', inviterUsername: 'ann' });
    t.env.control.emitToUser(guest.id, 'room-invitation', { channelId: 7 });
    await guest.host.waitForWindow('roominvite-ping-x_y');
    await guest.host.waitForWindow('roominvite-invite-502');
    await flushWindow(t.env, guest.page, guest.id, 'windows');
    assert.deepEqual(inviteWindows(guest.host).sort(), ['roominvite-invite-501', 'roominvite-invite-502', 'roominvite-ping-x_y']);
  });

  test('a ping for a joined room opens it without joining', async () => {
    const guest = await t.lobbyFor({ username: 'invguest2' });
    t.env.control.addChannel({ code: 'joined-room', name: 'Joined', is_member: 1 });
    await guest.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
    t.env.control.emitToUser(guest.id, 'room-invite-received', { channelCode: 'joined-room', channelName: 'Joined', inviterUsername: 'ann' });
    const win = await inviteWindow(guest.host, 'roominvite-ping-joined-room');
    const since = t.env.control.log.lastSeq();
    await until(win.page, () => window.bramlyneCore.getChannelList().some((c) => c.code === 'joined-room'));
    await win.page.click('#room-invite-popout-accept');
    await guest.host.waitFor(() => guest.host.destroyed.includes('roominvite-ping-joined-room'), 'the window closed');
    assert.equal(roomCreations(guest.host, 'joined-room').length, 1, 'the room opens in its own window');
    assert.equal(sent(t.env, guest.id, 'join-channel', since).length, 0);
  });
});

describe('answers', () => {
  test('declining a ping sends nothing and closes 150 ms later', async () => {
    const me = t.env.control.createUser({ username: 'invclock' });
    const lobby = await t.open(me, { clock: true });
    await runUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 'the connect');
    t.env.control.emitToUser(me.user.id, 'room-invite-received', { channelCode: 'gone', channelName: 'Gone', inviterUsername: 'ann' });
    const win = await lobby.host.waitForWindow('roominvite-ping-gone');
    await win.loading;
    await runUntil(win.page, () => win.page.evaluate(() => document.getElementById('room-invite-popout-view').style.display === 'flex'
      && !!window.bramlyneCore.getSocket()?.connected), 'the invitation window');
    const since = t.env.control.log.lastSeq();
    await win.page.click('#room-invite-popout-decline');
    await win.page.click('#room-invite-popout-decline');
    await win.page.clock.runFor(149);
    assert.equal(lobby.host.destroyed.includes('roominvite-ping-gone'), false);
    await win.page.clock.runFor(1);
    await lobby.host.waitFor(() => lobby.host.destroyed.includes('roominvite-ping-gone'), 'the window closed');
    await flushWindow(t.env, lobby.page, me.user.id, 'declined');
    assert.equal(t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.event === 'respond-room-invitation').length, 0);
  });

  test('accepting waits for the channel list, then opens the room; the inviter hears both answers', async () => {
    const owner = await t.lobbyFor({ username: 'invowner', displayName: 'Owner' });
    const guest = await t.lobbyFor({ username: 'invguest3' });
    t.env.control.addChannel({ code: 'club', name: 'Club', code_visibility: 'invite_only', created_by: owner.id });
    t.env.control.addRoomMember('club', owner.id);

    const inv = t.env.control.sendRoomInvitation(owner.id, 'club', guest.id);
    const win = await inviteWindow(guest.host, `roominvite-invite-${inv.id}`);
    await win.page.click('#room-invite-popout-accept');
    const busy = await win.page.evaluate(() => [
      document.getElementById('room-invite-popout-accept').disabled,
      document.getElementById('room-invite-popout-accept').classList.contains('is-loading'),
      document.getElementById('room-invite-popout-accept-label').textContent,
      document.getElementById('room-invite-popout-decline').disabled,
    ]);
    assert.deepEqual(busy, [true, true, 'Opening…', true]);
    await guest.host.waitFor(() => guest.host.destroyed.includes(`roominvite-invite-${inv.id}`), 'the window closed');
    assert.equal(roomCreations(guest.host, 'club').length, 1, 'the room opens in its own window');
    await until(owner.page, () => window.bramlyneCore.seams.call('notificationEntries').some((e) => /joined #Club/.test(e.message)));
    assert.ok((await notices(owner.page)).includes('Success: invguest3 joined #Club'));
    assert.equal(t.env.control.roomInvitations().find((i) => i.id === inv.id).state, 'accepted');

    const second = t.env.control.sendRoomInvitation(owner.id, 'club', guest.id);
    const win2 = await inviteWindow(guest.host, `roominvite-invite-${second.id}`);
    await win2.page.click('#room-invite-popout-decline');
    await until(owner.page, () => window.bramlyneCore.seams.call('notificationEntries').some((e) => /declined #Club/.test(e.message)));
    assert.ok((await notices(owner.page)).includes('Notice: invguest3 declined #Club'));
  });

  test('the opened room is the one of the invitation; missing from the list, the window only closes', async () => {
    const owner = await t.lobbyFor({ username: 'invowner2' });
    const guest = await t.lobbyFor({ username: 'invguest4' });
    t.env.control.addChannel({ code: 'vault', name: 'Vault', code_visibility: 'invite_only', created_by: owner.id });
    const found = t.env.control.sendRoomInvitation(owner.id, 'vault', guest.id);
    const win = await inviteWindow(guest.host, `roominvite-invite-${found.id}`);
    await win.page.click('#room-invite-popout-accept');
    await guest.host.waitForWindow('room-vault');
    await guest.host.waitFor(() => guest.host.destroyed.includes(`roominvite-invite-${found.id}`), 'the window closed');

    const missing = t.env.control.sendRoomInvitation(owner.id, 'vault', guest.id, { notify: false });
    t.env.control.emitToUser(guest.id, 'room-invitation', { id: missing.id, channelId: 987654, channelName: 'Nowhere', inviterUsername: 'x' });
    const win2 = await inviteWindow(guest.host, `roominvite-invite-${missing.id}`);
    await win2.page.click('#room-invite-popout-accept');
    await guest.host.waitFor(() => guest.host.destroyed.includes(`roominvite-invite-${missing.id}`), 'the window closed');
    assert.equal(roomCreations(guest.host, 'vault').length, 1, 'no second room window');
  });
});

describe('joining without an answer', () => {
  test('after 8 s without a channel list the window leaves the busy state', async () => {
    const me = t.env.control.createUser({ username: 'invsilent' });
    const lobby = await t.open(me, { clock: true });
    await runUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 'the connect');
    // An invitation the server does not know: it refuses the answer and sends no list.
    t.env.control.emitToUser(me.user.id, 'room-invitation', { id: 4040, channelId: 1, channelName: 'Nowhere', inviterUsername: 'x' });
    const win = await lobby.host.waitForWindow('roominvite-invite-4040');
    await win.loading;
    await runUntil(win.page, () => win.page.evaluate(() => document.getElementById('room-invite-popout-view').style.display === 'flex'
      && !!window.bramlyneCore.getSocket()?.connected), 'the invitation window');
    await win.page.click('#room-invite-popout-accept');
    const state = () => win.page.evaluate(() => [
      document.getElementById('room-invite-popout-accept-label').textContent, document.getElementById('room-invite-popout-accept').disabled,
      document.getElementById('room-invite-popout-decline').disabled,
    ]);
    await win.page.clock.runFor(7999);
    assert.deepEqual(await state(), ['Opening…', true, true]);
    await win.page.clock.runFor(1);
    assert.deepEqual(await state(), ['Join Room', false, false]);
    assert.equal(lobby.host.destroyed.includes('roominvite-invite-4040'), false);
  });
});

describe('joining on the paused clock', () => {
  test('the room opens 80 ms after the channel list arrives', async () => {
    const owner = t.env.control.createUser({ username: 'invclockowner' });
    const me = t.env.control.createUser({ username: 'invclockguest' });
    t.env.control.addChannel({ code: 'clockroom', name: 'Clock Room', code_visibility: 'invite_only', created_by: owner.user.id });
    const lobby = await t.open(me, { clock: true });
    await runUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 'the connect');
    const inv = t.env.control.sendRoomInvitation(owner.user.id, 'clockroom', me.user.id);
    const label = `roominvite-invite-${inv.id}`;
    const win = await lobby.host.waitForWindow(label);
    await win.loading;
    await runUntil(win.page, () => win.page.evaluate(() => document.getElementById('room-invite-popout-view').style.display === 'flex'
      && !!window.bramlyneCore.getSocket()?.connected), 'the invitation window');
    await win.page.evaluate(() => {
      window.__lists = 0;
      window.bramlyneCore.seams.addHook('channelsChanged', () => { window.__lists += 1; });
    });
    // The room window is never made, so the invitation window stays to be read.
    const made = lobby.host.holdCommand('plugin:webview|create_webview_window');
    await win.page.click('#room-invite-popout-accept');
    await until(win.page, () => window.__lists === 1);
    await win.page.clock.runFor(79);
    await lobby.host.settle();
    assert.equal(made.calls.length, 0);
    await win.page.clock.runFor(1);
    await lobby.host.waitFor(() => made.calls.length === 1, 'the room window asked for');
    assert.equal(made.calls[0].args.options.label, 'room-clockroom');
  });
});
