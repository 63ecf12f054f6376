// The invitation popup of a room window: the online accepted friends only, each invited once,
// a broken avatar showing the initial, its place near the page's edges, and closing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { peer } from '../harness/devserver.mjs';
import { flushSocket, historyShown, mark, openRoomPopout, sentSince, uniq, useLobbyEnv, waitInPage } from '../rooms/support.mjs';

const t = useLobbyEnv();

const popup = (page) => page.evaluate(() => {
  const el = document.getElementById('room-invite-popup');
  if (!el) return null;
  return {
    count: document.querySelectorAll('#room-invite-popup').length,
    header: el.querySelector('.room-invite-header').textContent,
    empty: el.querySelector('.room-invite-empty')?.textContent ?? null,
    rows: [...el.querySelectorAll('.room-invite-row')].map((r) => [
      r.querySelector('.room-invite-name').textContent, r.querySelector('.room-invite-status').className.replace('room-invite-status ', ''),
      r.querySelector('img') ? 'img' : r.querySelector('.room-invite-initial').textContent, r.querySelector('.room-invite-btn').textContent,
    ]),
    top: parseFloat(el.style.top), left: parseFloat(el.style.left),
  };
});

test('online accepted friends only; "Invite" sends once and reads "Sent ✓"; a broken avatar shows the initial; an outside click closes', async () => {
  const me = t.env.control.createUser({ username: uniq('me') });
  const code = uniq('inv');
  t.env.control.addRoom({ code, name: `Room ${code}`, creator: me.user.id, members: [] });
  const make = (name, fields = {}) => t.env.control.createUser({ username: uniq(name), ...fields });
  const ann = make('ann', { displayName: 'ann <b>A</b>', avatar: '/uploads/missing.png' });
  const bob = make('bob');
  const pending = make('pend');
  const offline = make('off');
  t.env.control.state.users.get(bob.user.id).status = 'away';
  for (const f of [ann, bob, offline]) t.env.control.befriend(me.user.id, f.user.id);
  t.env.control.requestFriend(pending.user.id, me.user.id);
  const peers = [];
  for (const f of [ann, bob, pending]) peers.push(await peer(t.env.chatOrigin, f));
  t.closers.push(() => peers.forEach((p) => p.close()));
  const pop = await openRoomPopout(t, me, code);
  await historyShown(pop.page, code);
  await waitInPage(pop.page, (ids) => ids.every((id) => window.bramlyneCore.seams.call('onlineUserIds').has(id))
    && window.bramlyneCore.seams.call('acceptedFriends').length === 3, [ann.user.id, bob.user.id]);
  const button = `#room-float-tb-invite-${code}`;
  await pop.page.click(button);
  await waitInPage(pop.page, () => !document.querySelector('#room-invite-popup img'));
  const shown = await popup(pop.page);
  assert.deepEqual([shown.count, shown.header, shown.empty], [1, 'Invite Friends to Room', null]);
  // Two rows do not fit above the menu bar's button: the popup goes below it, clear of it.
  const rect = await pop.page.evaluate((sel) => document.querySelector(sel).getBoundingClientRect().toJSON(), button);
  assert.equal(Math.round(shown.top), Math.round(rect.bottom + 8));
  assert.deepEqual(shown.rows.sort(), [['ann <b>A</b>', 'online', 'A', 'Invite'], [bob.user.username, 'away', bob.user.username[0].toUpperCase(), 'Invite']].sort());

  const since = mark(t.env);
  const annButton = `#room-invite-popup .room-invite-btn[data-invite="${ann.user.id}"]`;
  await pop.page.click(annButton);
  await pop.page.evaluate((sel) => document.querySelector(sel).dispatchEvent(new MouseEvent('click', { bubbles: true })), annButton);
  await flushSocket(t.env, pop.page, me.user.id);
  assert.deepEqual(sentSince(t.env, me.user.id, since, ['room-invite-friend']).map((e) => e[1]), [{ targetUserId: ann.user.id, channelCode: code }]);
  assert.deepEqual(await pop.page.evaluate((sel) => {
    const b = document.querySelector(sel);
    return [b.textContent, b.disabled, b.classList.contains('sent')];
  }, annButton), ['Sent ✓', true, true]);
  await peers[0].next('room-invite-received', (p) => p.channelCode === code);

  // The button again: a fresh popup, sent marks not kept; a click inside keeps it, outside closes.
  await pop.page.click(button);
  assert.deepEqual((await popup(pop.page)).rows.map((r) => r[3]), ['Invite', 'Invite']);
  await pop.page.click('#room-invite-popup .room-invite-header');
  assert.notEqual(await popup(pop.page), null);
  await pop.page.click(`#room-float-messages-${code}`);
  assert.equal(await popup(pop.page), null);
});

test('without online friends it says so and sits 44 px above its button, below one too near the top, held inside the page', async () => {
  const me = t.env.control.createUser({ username: uniq('lone') });
  const code = uniq('inv');
  t.env.control.addRoom({ code, name: `Room ${code}`, creator: me.user.id, members: [] });
  const pop = await openRoomPopout(t, me, code);
  await historyShown(pop.page, code);
  const button = `#room-float-tb-invite-${code}`;
  // The button's place as the click sees it (the bar's labels may still settle afterwards).
  const rect = await pop.page.evaluate((sel) => {
    const b = document.querySelector(sel);
    const r = b.getBoundingClientRect().toJSON();
    b.click();
    return r;
  }, button);
  const shown = await popup(pop.page);
  assert.deepEqual([shown.header, shown.empty, shown.rows], ['Invite Friends', 'No online friends to invite', []]);
  const width = await pop.page.evaluate(() => innerWidth);
  assert.deepEqual([shown.top, shown.left].map(Math.round), [rect.top - 44, Math.min(rect.left, width - 308)].map(Math.round));
  // Anchors lower in the page (44 px above: one row's estimate plus the gap), at the top edge and at the right edge.
  const placed = await pop.page.evaluate((c) => {
    const out = [];
    for (const [top, left] of [[300, 10], [4, 10], [300, innerWidth - 40]]) {
      const a = document.createElement('button');
      a.style.cssText = `position:fixed;top:${top}px;left:${left}px;width:20px;height:20px`;
      document.body.appendChild(a);
      window.bramlyneCore.seams.call('openInvitePopup', c, a);
      const { style } = document.getElementById('room-invite-popup');
      out.push([parseFloat(style.top), parseFloat(style.left)]);
      a.remove();
    }
    return [out, innerWidth];
  }, code);
  assert.deepEqual(placed[0], [[300 - 44, 10], [4 + 20 + 8, 10], [300 - 44, placed[1] - 308]]);
});
