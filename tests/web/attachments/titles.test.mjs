// The attach buttons as the user meets them: a room pop-out's and a DM pop-out's, opened from
// the main window, each titled and labelled "Attach file".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mainOf, openDmFrom, pair, useLobbyEnv } from '../dm/support.mjs';
import { frameShown } from '../rooms/support.mjs';

const t = useLobbyEnv();

const attach = (page, id) => page.evaluate((i) => {
  const b = document.getElementById(i);
  return b ? { title: b.title, label: b.getAttribute('aria-label') } : null;
}, id);

test('the room and DM composers\' attach buttons say "Attach file"', async () => {
  const { a, code: dmCode } = pair(t);
  const room = `attach${Date.now() % 100000}`;
  t.env.control.addRoom({ code: room, name: 'Attach Room', creator: a.user.id, members: [] });
  const lobby = await mainOf(t, a);
  const dm = await openDmFrom(t, lobby, dmCode);
  await lobby.page.evaluate((c) => {
    const core = window.bramlyneCore;
    core.getSocket().emit('get-channels');
    return core.openRoomWindow({ code: c, name: 'Attach Room' }).then(() => true);
  }, room);
  const pop = await lobby.host.waitForWindow(`room-${room}`);
  await pop.loading;
  await frameShown(pop.page, room);
  const want = { title: 'Attach file', label: 'Attach file' };
  assert.deepEqual(await attach(pop.page, `room-float-attach-btn-${room}`), want, 'room');
  assert.deepEqual(await attach(dm.page, `dm-float-attach-btn-${dmCode}`), want, 'DM');
});
