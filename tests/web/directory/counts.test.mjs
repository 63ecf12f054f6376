// The lobby's rooms counter and the directory's count on a server of their own: the same number,
// counted as the directory lists its first tab, in the right plural, and current the moment
// the user creates a room (before any new channel list).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { useLobbyEnv } from '../social/support.mjs';
import { roomsWindow, rows } from './support.mjs';

const t = useLobbyEnv();

const lobbyChip = (page) => page.evaluate(() => {
  const chip = document.getElementById('home-stat-rooms').closest('.home-stat-chip');
  return chip.style.display === 'none' ? null : chip.textContent;
});

test('"1 room", "2 rooms": the lobby and the directory agree, also while the creator is in her new room', async () => {
  const other = t.env.control.createUser({ username: 'countother' });
  t.env.control.addChannel({ code: 'cnt-general', name: 'Porch' });
  t.env.control.addChannel({ code: 'cnt-adult', name: 'Late', room_category: 'adult' });
  t.env.control.addChannel({ code: 'cnt-secret', name: 'Theirs', is_private: 1, created_by: other.user.id });
  const lobby = await t.lobbyFor({ username: 'countme', permissions: ['create_channel'] });
  await waitInPage(lobby.page, () => document.getElementById('home-stat-rooms').textContent !== '');
  assert.equal(await lobbyChip(lobby.page), '1 room');
  const dir = await roomsWindow(lobby);
  await waitInPage(dir.page, () => document.querySelectorAll('#home-room-items .room-list-item').length === 1);
  assert.deepEqual(await rows(dir.page), { count: '· 1 room', codes: ['cnt-general'], empty: null });
  for (const theme of ['nord', 'daylight']) {
    await lobby.page.evaluate((th) => document.documentElement.setAttribute('data-theme', th), theme);
    await keepScreenshot(lobby.page, 'directory', `lobby-rooms-${theme}`, '.home-footer');
  }

  await lobby.page.evaluate(() => window.bramlyneCore.getSocket().emit('create-channel', { name: 'Mine', isPrivate: false, roomCategory: 'general' }));
  const label = await lobby.host.waitFor(() => [...lobby.host.windows.keys()].find((l) => l.startsWith('room-')), 'her room window');
  const room = lobby.host.window(label);
  await room.loading;
  await waitInPage(room.page, (c) => window.bramlyneCore.seams.call('roomState', c)?.visible === true, label.slice('room-'.length));
  await waitInPage(lobby.page, () => document.getElementById('home-stat-rooms').textContent === '2');
  assert.equal(await lobbyChip(lobby.page), '2 rooms');
  await waitInPage(dir.page, () => document.querySelectorAll('#home-room-items .room-list-item').length === 2);
  assert.equal((await rows(dir.page)).count, '· 2 rooms');
});
