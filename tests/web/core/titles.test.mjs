// Window titles once each pop-out's view has drawn (a view may set its own): opened from a
// signed-in main window as the user opens them, each keeps the title its kind names; a room
// opened from the directory is a window of its own with the room's name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();

// Each opener runs in the main window's page; `me` is the user's id.
const KINDS = [
  { label: 'rooms-self', title: 'Available Rooms', open: () => window.bramlyneCore.openRoomsPopout().then(() => true) },
  { label: 'room-ttl-room', title: 'Title Lounge', open: () => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel('ttl-room')).then(() => true) },
  { label: 'connections-self', title: 'My Connections', open: () => window.bramlyneCore.openConnectionsPopout().then(() => true) },
  { label: 'addfriend-self', title: 'Add Friend', open: () => window.bramlyneCore.openAddFriendPopout().then(() => true) },
  { label: 'leaderboard-self', title: 'Leaderboard', open: () => window.bramlyneCore.openLeaderboardPopout().then(() => true) },
  { label: 'settings-self', title: 'Settings', open: () => window.bramlyneCore.openSettingsPopout().then(() => true) },
  { label: 'editprofile-self', title: 'Edit Profile', open: () => window.bramlyneCore.openEditProfilePopout().then(() => true) },
  { label: 'members-self', title: 'All Members', open: () => window.bramlyneCore.openMembersPopout().then(() => true) },
  { label: 'profile-me', title: 'Ann’s Profile', open: (me) => window.bramlyneCore.openProfilePopout(me, 'Ann').then(() => true) },
  {
    label: 'roominvite-ping-ttl-room',
    title: 'Room Invitation',
    open: () => window.bramlyneCore.openRoomInvitePopout({ mode: 'ping', code: 'ttl-room', channelName: 'Title Lounge', inviterUsername: 'bob' })
      .then(() => true),
  },
];

test('every pop-out keeps its kind\'s title after its view drew; a room from the directory titles its own window', async () => {
  const lobby = await t.lobbyFor({ username: 'titles' });
  t.env.control.addRoom({ code: 'ttl-room', name: 'Title Lounge', creator: lobby.id, members: [] });
  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(lobby.page, () => !!window.bramlyneCore.findChannel('ttl-room'));
  const seen = {};
  for (const k of KINDS) {
    const label = k.label === 'profile-me' ? `profile-${lobby.id}` : k.label;
    await lobby.page.evaluate(k.open, lobby.id);
    const win = await lobby.host.waitForWindow(label);
    await win.loading;
    await waitInPage(win.page, () => window.bramlyneCore.popoutRendered === true);
    await lobby.host.settle();
    seen[k.label] = win.state.title;
  }
  assert.deepEqual(seen, Object.fromEntries(KINDS.map((k) => [k.label, k.title])));

  // The directory's double-click: the room's own window, the directory keeps its title.
  await lobby.host.closeWindow(lobby.host.window('room-ttl-room'));
  const dir = lobby.host.window('rooms-self');
  await waitInPage(dir.page, () => !!document.querySelector('.room-list-item[data-code="ttl-room"]'));
  await dir.page.dblclick('.room-list-item[data-code="ttl-room"]');
  const room = await lobby.host.waitForWindow('room-ttl-room');
  await room.loading;
  await waitInPage(room.page, () => window.bramlyneCore.seams.call('roomState', 'ttl-room')?.visible === true);
  await lobby.host.settle();
  assert.deepEqual([room.state.title, dir.state.title], ['Title Lounge', 'Available Rooms']);
});
