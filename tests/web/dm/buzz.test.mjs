// BUZZ on the paused clock: the cooldown, a withheld or refused acknowledgement, no
// connection; a BUZZ received in the DM pop-out (shake steps, flash), while minimised (line,
// badge, attention) and in the main window (the DM opens, the notice is filed).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { notices, recordNoticesNow, waitNotice } from '../harness/notices.mjs';
import { flushWindow } from '../social/support.mjs';
import {
  mainOnClock, messagesOf, openDmOnClock, pair, peer, roundTrip, runUntil, sent, until, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();

async function buzzWindow() {
  const p = pair(t, { b: { displayName: 'Bo' } });
  const main = await mainOnClock(t, p.a);
  const win = await openDmOnClock(main, p.code);
  await recordNoticesNow(win.page);
  return { ...p, main, win, page: win.page };
}

const click = (s) => s.page.evaluate((c) => document.getElementById(`dm-float-buzz-btn-${c}`).click(), s.code);
const buttonEnabled = (s) => s.page.evaluate((c) => !document.getElementById(`dm-float-buzz-btn-${c}`).disabled, s.code);
const buzzLines = async (s) => (await messagesOf(s.page, s.code)).filter((m) => m.buzz);
const buzzes = (s, since) => sent(t.env, s.a.user.id, 'dm-buzz', since);

describe('sending a BUZZ', () => {
  test('a second BUZZ inside the cooldown sends nothing; after it one goes and the button returns', async () => {
    const s = await buzzWindow();
    const partner = await peer(t.env.chatOrigin, s.b);
    t.closers.push(async () => partner.close());
    const since = t.env.control.log.since(0).length;
    await click(s);
    await partner.next('dm-buzz', (p) => p.channelCode === s.code && p.fromUserId === s.a.user.id);
    assert.equal((await buzzLines(s)).length, 1);
    assert.equal(await buttonEnabled(s), false);
    await s.page.clock.runFor(4999);
    await s.page.evaluate((c) => window.bramlyneFeatures.dm.sendBuzz(c), s.code);
    await flushWindow(t.env, s.page, s.a.user.id, 'inside');
    assert.equal(buzzes(s, since).length, 1);
    await s.page.clock.runFor(1);
    assert.equal(await buttonEnabled(s), true);
    await click(s);
    await until(() => buzzes(s, since).length === 2, { what: 'the second BUZZ' });
  });

  test('a withheld acknowledgement times out after 6 s: the line goes, the button returns; a late answer changes nothing', async () => {
    const s = await buzzWindow();
    t.env.control.holdDm('buzzAck', s.a.user.id);
    await click(s);
    await until(() => t.env.control.heldDm('buzzAck', s.a.user.id) === 1, { what: 'the held answer' });
    await s.page.clock.runFor(5999);
    assert.equal((await buzzLines(s)).length, 1);
    assert.deepEqual(await notices(s.page), []);
    await s.page.clock.runFor(1);
    await waitNotice(s.page, 'Buzz timed out — try again');
    assert.equal((await buzzLines(s)).length, 0);
    assert.equal(await buttonEnabled(s), true);
    t.env.control.releaseDm('buzzAck', s.a.user.id);
    await roundTrip(s.page);
    await s.page.clock.runFor(6000);
    assert.equal((await notices(s.page)).length, 1);
    assert.equal(await buttonEnabled(s), true);
  });

  test('a refused BUZZ shows its error; without a connection none is sent', async () => {
    const s = await buzzWindow();
    t.env.control.answerNextBuzz(s.a.user.id, { ok: false, error: 'Bo does not take buzzes' });
    await click(s);
    await waitNotice(s.page, 'Bo does not take buzzes');
    assert.equal((await buzzLines(s)).length, 0);
    assert.equal(await buttonEnabled(s), true);
    await s.page.evaluate(() => window.bramlyneCore.getSocket().disconnect());
    await click(s);
    await waitNotice(s.page, 'Not connected — buzz not sent');
    assert.equal((await buzzLines(s)).length, 0);
    const kinds = (await notices(s.page)).map((n) => n.kind);
    assert.deepEqual(kinds, ['warning', 'warning']);
  });
});

describe('receiving a BUZZ', () => {
  test('in the DM pop-out the host window shakes and returns, the window is flashed, a line is added', async () => {
    const s = await buzzWindow();
    const label = `dm-${s.code}`;
    const start = { ...s.win.state.position };
    const partner = await peer(t.env.chatOrigin, s.b);
    t.closers.push(async () => partner.close());
    partner.socket.emit('dm-buzz', { code: s.code }, () => {});
    await waitInPage(s.page, (c) => !!document.querySelector(`#dm-float-messages-${c} .dm-float-msg-wrap-buzz`), s.code);
    const moves = () => s.main.host.calls((e) => e.cmd === 'plugin:window|set_position' && e.label === label);
    await runUntil(s.page, () => moves().length >= 14, { step: 34, what: 'the shake steps' });
    const steps = moves().map((e) => e.args.value);
    assert.equal(steps.length, 14);
    assert.ok(steps.slice(0, 13).every((p) => p.x !== start.x || p.y !== start.y), 'each step moves');
    assert.deepEqual({ x: steps[13].x, y: steps[13].y }, start, 'back where it was');
    assert.ok(s.main.host.calls((e) => e.cmd === 'plugin:window|request_user_attention' && e.label === label).length >= 1, 'attention');
    assert.ok(s.main.host.calls((e) => e.cmd === 'plugin:window|set_always_on_top' && e.label === label && e.args.value === true).length >= 1, 'on top');
    const [line] = await buzzLines(s);
    assert.match(line.text, /⚡ BUZZ!/);
  });

  test('minimised: a BUZZ line, the unread badge and attention, no shake', async () => {
    const s = await buzzWindow();
    const label = `dm-${s.code}`;
    s.win.state.minimized = true;
    s.main.host.focus('main');
    const partner = await peer(t.env.chatOrigin, s.b);
    t.closers.push(async () => partner.close());
    partner.socket.emit('dm-buzz', { code: s.code }, () => {});
    await waitInPage(s.page, (c) => !!document.querySelector(`#dm-float-messages-${c} .dm-float-msg-wrap-buzz`), s.code);
    await until(() => s.main.host.calls((e) => e.cmd === 'plugin:window|request_user_attention' && e.label === label).length, { what: 'attention' });
    await s.page.clock.runFor(1000);
    assert.equal(s.main.host.calls((e) => e.cmd === 'plugin:window|set_position' && e.label === label).length, 0);
    assert.equal(await s.page.evaluate((c) => document.getElementById(`dm-float-unread-dot-${c}`).textContent, s.code), '1');
  });

  test('in the main window the DM opens in the background carrying the BUZZ, and "<name> buzzed you!" is filed', async () => {
    const { a, b, code } = pair(t, { b: { displayName: 'Bo' } });
    const main = await mainOnClock(t, a);
    await recordNoticesNow(main.page);
    const partner = await peer(t.env.chatOrigin, b);
    t.closers.push(async () => partner.close());
    partner.socket.emit('dm-buzz', { code }, () => {});
    await waitNotice(main.page, 'Bo buzzed you!');
    const call = await until(() => main.host.calls((e) => e.cmd === 'plugin:webview|create_webview_window' && e.args.options.label === `dm-${code}`)[0], { what: 'the DM window' });
    assert.equal(call.args.options.focus, false);
    const q = new URLSearchParams(call.args.options.url.split('?')[1]);
    assert.deepEqual([q.get('buzz'), q.get('buzzFrom'), q.get('buzzUser')], ['1', String(b.user.id), 'Bo']);
    const win = main.host.window(`dm-${code}`);
    await win.loading;
    await runUntil(main.page, () => win.page.evaluate((c) => !!document.querySelector(`#dm-float-messages-${c} .dm-float-msg-wrap-buzz`), code).catch(() => false), { what: 'the BUZZ line' });
    assert.ok(main.host.calls((e) => e.cmd === 'plugin:window|request_user_attention' && e.args.label === `dm-${code}`).length >= 1);
  });
});
