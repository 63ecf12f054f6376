// The controller's side of a request, on the paused clock: the menu item only while the server
// enables it, the cards in the room's list (kept at 120) or the notice without the list, the
// answers (declined, timed out, accepted into the modal), and the refusals' notices.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cards, enable, mark, member, modal, notices, roomOf, runUntil, sentOf, showRoom, socketUser, useRemoteEnv,
} from './support.mjs';

const t = useRemoteEnv();

// The user menu for a member, opened as a right-click opens it, read as its items' labels.
async function menuItems(page, userId, code) {
  await page.evaluate(([id, c]) => {
    const probe = document.createElement('div');
    probe.addEventListener('contextmenu', (e) => window.bramlyneCore.seams.call('openUserContextMenu', e, id, c));
    document.body.appendChild(probe);
    probe.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 100, clientY: 100 }));
    probe.remove();
  }, [userId, code]);
  return page.evaluate(() => [...document.querySelectorAll('#user-context-menu .user-ctx-item')].map((b) => b.textContent));
}
const menuOpen = (page) => page.evaluate(() => !!document.getElementById('user-context-menu'));
const request = (page, code, id, name) => page.evaluate(([c, i, n]) => window.bramlyneCore.seams.call('requestRemoteControl', c, i, n), [code, id, name]);
const lastNotice = async (page) => (await notices(page)).at(-1) || null;

test('the menu item while enabled; cards, answers and refusals', async () => {
  enable(t, false);
  const who = t.env.control.createUser({ username: 'anq', displayName: 'Ann' });
  const ben = await socketUser(t, { username: 'b<i>en', displayName: 'Ben' });
  const code = roomOf(t, [who.user.id, ben.id]);
  const ann = await member(t, who, { clock: true });
  await showRoom(ann, code, { clock: true });

  assert.ok(!(await menuItems(ann.page, ben.id, code)).includes('Request Remote Control'));
  enable(t);
  await runUntil(ann.page, async () => (await menuItems(ann.page, ben.id, code)).includes('Request Remote Control'), { what: 'the item' });

  // A full list keeps 120 entries with the card.
  await ann.page.evaluate((c) => {
    const list = document.getElementById(`room-float-messages-${c}`);
    for (let i = 0; i < 130; i++) list.appendChild(Object.assign(document.createElement('div'), { className: 'filler' }));
  }, code);
  const since = mark(t);
  await ann.page.evaluate(() => [...document.querySelectorAll('#user-context-menu .user-ctx-item')]
    .find((b) => b.textContent === 'Request Remote Control').click());
  assert.equal(await menuOpen(ann.page), false);
  await runUntil(ann.page, async () => (await cards(ann.page, code)).length === 1, { what: 'the card' });
  // (The menu names the member as it knows them.)
  const [[title, line]] = await cards(ann.page, code);
  assert.match(title, /^Requesting remote control from .+…$/);
  assert.equal(line, 'Waiting for them to respond.');
  assert.deepEqual(await ann.page.evaluate((c) => {
    const list = document.getElementById(`room-float-messages-${c}`);
    return [list.children.length, list.lastElementChild.className];
  }, code), [120, 'system-message remote-control-inline-card']);
  // The page's socket writes on its clock: waits for what it sends run the clock.
  const heard = (event, test = () => true) => runUntil(ann.page, () => ben.got(event).find(test), { what: event });
  const asked = await heard('remote-control-request');
  assert.deepEqual(sentOf(t, ann.id, 'remote-control-request', since), [{ code, targetUserId: ben.id }]);

  // While it waits: only a notice.
  await request(ann.page, code, ben.id, 'Ben');
  assert.deepEqual(await lastNotice(ann.page), { kind: 'info', message: 'A remote control request is already pending' });
  assert.equal(sentOf(t, ann.id, 'remote-control-request', since).length, 1);

  // Declined: the notice, the card for 4 s.
  ben.emit('remote-control-response', { requestId: asked.requestId, accepted: false });
  await runUntil(ann.page, async () => (await lastNotice(ann.page))?.message === 'b<i>en declined the remote control request', { what: 'the decline' });
  assert.deepEqual(await cards(ann.page, code), [['b<i>en declined', null]]);
  await ann.page.clock.runFor(4000);
  assert.deepEqual(await cards(ann.page, code), []);

  // No answer in the server's time.
  t.env.control.setRemoteControlTtl(300);
  await request(ann.page, code, ben.id, 'Ben');
  await runUntil(ann.page, async () => (await lastNotice(ann.page))?.message === 'b<i>en did not respond', { what: 'the time out' });
  assert.deepEqual(await cards(ann.page, code), [['b<i>en did not respond', null]]);
  await ann.page.clock.runFor(4000);
  assert.deepEqual(await cards(ann.page, code), []);
  t.env.control.setRemoteControlTtl(null);

  // Refusals: the server's text, else the client's own; nothing stays pending.
  const offline = t.env.control.createUser({ username: 'off' });
  for (const [id, message] of [[offline.user.id, 'That user is not online'], ['nobody', 'Could not send remote control request']]) {
    await request(ann.page, code, id, 'X');
    await runUntil(ann.page, async () => (await lastNotice(ann.page))?.message === message, { what: message });
    assert.equal((await lastNotice(ann.page)).kind, 'error');
  }
  enable(t, false);
  await request(ann.page, code, ben.id, 'Ben');
  await runUntil(ann.page, async () => (await lastNotice(ann.page))?.message === 'Remote control is disabled on this server', { what: 'disabled' });
  enable(t);

  // Outside a room: the notice instead of a card; accepted, the modal waits for the picture.
  await request(ann.page, null, ben.id, 'Ben');
  await runUntil(ann.page, async () => (await lastNotice(ann.page))?.message === 'Remote control request sent to Ben…', { what: 'the sent notice' });
  const second = await heard('remote-control-request', (p) => p.code === null);
  ben.emit('remote-control-response', { requestId: second.requestId, accepted: true });
  await runUntil(ann.page, () => modal(ann.page), { what: 'the modal' });
  assert.deepEqual(await modal(ann.page), { title: 'Controlling b<i>en’s screen', status: 'Connecting…', attached: false });
  assert.ok(await ann.page.evaluate(() => document.querySelector('.remote-control-modal-header span').innerHTML.includes('b&lt;i&gt;en')));
  assert.deepEqual(await lastNotice(ann.page), { kind: 'info', message: 'Remote control started with b<i>en' });
  const offer = await heard('remote-offer');
  assert.equal(offer.from.id, ann.id);

  await request(ann.page, code, ben.id, 'Ben');
  assert.deepEqual(await lastNotice(ann.page), { kind: 'info', message: 'A remote control session is already open' });

  // Stop: the end goes to the other side, the modal closes, no notice.
  const count = (await notices(ann.page)).length;
  await ann.page.evaluate(() => document.querySelector('.remote-control-stop-btn').click());
  assert.equal(await modal(ann.page), null);
  await heard('remote-control-end', (p) => p.sessionId === offer.sessionId);
  assert.equal((await notices(ann.page)).length, count);

  await ann.page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
  await request(ann.page, code, ben.id, 'Ben');
  assert.deepEqual(await lastNotice(ann.page), { kind: 'error', message: 'Not connected' });
  assert.equal(await menuOpen(ann.page), false);
});
