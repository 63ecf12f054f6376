// The controlled member's side of a request: the prompt (inline in the room's list when this
// window shows it, else a modal), its countdown on the paused clock and the decline at its end,
// the answers, one prompt per request among a room window and the main window, the shared
// screen's banner with the accessibility grant, a request while controlled declined unseen, and a
// prompt accepted while the screen is shared already declined.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  arrive, banner, enable, mark, member, notices, prompts, roomOf, roundTrip, runUntil, sentOf, showRoom, socketUser, until, useRemoteEnv,
  waitInPage,
} from './support.mjs';
import { frameShown } from '../rooms/support.mjs';

const t = useRemoteEnv();

const ask = (p, targetUserId, code = null) => p.socket.timeout(10000).emitWithAck('remote-control-request', { code, targetUserId });
const answers = (since, m) => sentOf(t, m.id, 'remote-control-response', since).map((a) => a.accepted);
const sub = 'They’ll be able to move your mouse and type on your keyboard until you stop it.';

test('the prompt counts down from the server\'s time and declines at its end; names are escaped', async () => {
  enable(t);
  const ben = await member(t, t.env.control.createUser({ username: 'benc' }), { clock: true });
  const ann = await socketUser(t, { username: 'a<b>nn' });
  // ttlMs, the count first shown; each row declines after that many ticks.
  for (const [ttl, first] of [[45000, 45], [0, 30], [400, 0]]) {
    t.env.control.setRemoteControlTtl(ttl);
    const since = mark(t);
    assert.deepEqual(await ask(ann, ben.id), { ok: true });
    const [shown] = await until(async () => {
      const list = await prompts(ben.page);
      return list.length ? list : null;
    }, { what: 'the prompt' });
    assert.deepEqual({ ...shown, titleHtml: undefined }, {
      where: 'modal', title: 'a<b>nn wants to control your screen', titleHtml: undefined, sub, countdown: `Auto-declining in ${first}s`,
      buttons: ['Decline', 'Accept'],
    });
    assert.equal(shown.titleHtml, 'a&lt;b&gt;nn wants to control your screen');
    if (first > 0) {
      await ben.page.clock.runFor((first - 1) * 1000);
      assert.equal((await prompts(ben.page))[0].countdown, 'Auto-declining in 1s');
      assert.deepEqual(answers(since, ben), []);
    }
    await ben.page.clock.runFor(1000);
    await runUntil(ben.page, async () => (await prompts(ben.page)).length === 0 && answers(since, ben).length === 1, { what: 'the decline' });
    assert.deepEqual(answers(since, ben), [false]);
  }
  t.env.control.setRemoteControlTtl(null);
});

test('inline where the room shows; Decline and Accept answer; one shared screen; the banner and its grant; a request while shared declined unseen', async () => {
  enable(t);
  const who = t.env.control.createUser({ username: 'benr' });
  const ann = await socketUser(t, { username: 'annr' });
  const code = roomOf(t, [who.user.id, ann.id]);
  const ben = await member(t, who, { clock: true });
  ben.host.answer('accessibility_trusted', false);
  await showRoom(ben, code, { clock: true });

  // Payloads without a request id or a sender show nothing.
  await arrive(ben.page, 'remote-control-request', { from: { id: ann.id, username: 'annr' }, code });
  await arrive(ben.page, 'remote-control-request', { requestId: 'x', code });
  // Three requests, three prompts, all in the room's list.
  const since = mark(t);
  for (let i = 0; i < 3; i++) await ask(ann, ben.id, code);
  await runUntil(ben.page, async () => (await prompts(ben.page)).length === 3, { what: 'three prompts' });
  assert.deepEqual((await prompts(ben.page)).map((p) => p.where), Array(3).fill(`room-float-messages-${code}`));

  const inCard = (name) => ben.page.locator(`.remote-control-inline-card .remote-control-${name}-btn`).first();
  await inCard('decline').click();
  await runUntil(ben.page, () => answers(since, ben).length === 1, { what: 'the decline' });
  await inCard('accept').click();
  await runUntil(ben.page, () => answers(since, ben).length === 2, { what: 'the acceptance' });
  await runUntil(ben.page, () => banner(ben.page), { what: 'the banner' });
  // One screen is shared at a time: accepting the third while shared declines it.
  await inCard('accept').click();
  await runUntil(ben.page, () => answers(since, ben).length === 3, { what: 'the third answer' });
  assert.deepEqual(answers(since, ben), [false, true, false]);
  assert.deepEqual(await prompts(ben.page), []);
  assert.equal(await ben.page.locator('.remote-control-banner').count(), 1);

  // The banner carries the grant while the host is not trusted.
  assert.deepEqual(await banner(ben.page), { text: 'Being controlled by annr', buttons: ['Enable Mouse/Keyboard Control…', 'Stop'] });
  assert.ok((await notices(ben.page)).some((n) => n.kind === 'info' && n.message
    === 'annr can see your screen, but mouse/keyboard control needs Accessibility access — click "Enable Mouse/Keyboard Control…" in the banner, then have them try again.'));
  await ben.page.locator('.remote-control-banner-grant').dispatchEvent('click');
  await runUntil(ben.page, () => ben.host.calls('open_accessibility_settings').length === 1, { what: 'the settings opened' });

  // While shared, a request is declined at once and nothing is shown.
  await ask(ann, ben.id, code);
  await runUntil(ben.page, () => answers(since, ben).length === 4, { what: 'the decline without a prompt' });
  assert.deepEqual(answers(since, ben), [false, true, false, false]);
  assert.deepEqual(await prompts(ben.page), []);

  // Stop before any offer: the banner goes, the capture ends, nothing is sent.
  await ben.page.locator('.remote-control-banner-stop').dispatchEvent('click');
  assert.equal(await banner(ben.page), null);
  assert.deepEqual(await ben.page.evaluate(() => window.bramlyneFeatures.remote.remoteState().controlled), null);
  assert.deepEqual(sentOf(t, ben.id, 'remote-control-end', since), []);
});

test('a room window and the main window open: one prompt per request', async () => {
  enable(t);
  const who = t.env.control.createUser({ username: 'beno' });
  const ann = await socketUser(t, { username: 'anno' });
  const code = roomOf(t, [who.user.id, ann.id]);
  const other = roomOf(t, [who.user.id, ann.id]);
  const ben = await member(t, who);
  const room = await ben.host.open(`room-${code}`, {
    query: { popout: 'room', code }, session: { morva_token: who.token, morva_user: JSON.stringify(who.user) },
  });
  await frameShown(room.page, code);
  await waitInPage(room.page, () => !!window.bramlyneCore.getSocket()?.connected);
  await showRoom(ben, other);
  // The request's room, another room the main window shows, no room.
  const table = [[code, 'room', `room-float-messages-${code}`], [other, 'main', `room-float-messages-${other}`], [null, 'main', 'modal']];
  for (const [asked, where, place] of table) {
    const since = mark(t);
    await ask(ann, ben.id, asked);
    const [win, idle] = where === 'room' ? [room.page, ben.page] : [ben.page, room.page];
    await until(async () => (await prompts(win)).length === 1, { what: `the prompt in the ${where} window` });
    assert.equal((await prompts(win))[0].where, place);
    await win.locator('.remote-control-decline-btn').dispatchEvent('click');
    await until(() => answers(since, ben).length === 1, { what: 'the answer' });
    // Both windows heard the request: the other one shows nothing and answers nothing.
    await roundTrip(idle);
    await ben.host.settle();
    assert.deepEqual(await prompts(idle), []);
    assert.deepEqual(answers(since, ben), [false]);
  }
});
