// How calls end, in the real windows of two users: declined, cancelled, hung up, busy, and an
// idle call window closing. Ann keeps her DM window open (notes land in its list); Ben has none
// (notes are his main window's notices). Each instance runs on its own paused page clock;
// WebRTC runs in real time inside the loopback-only namespace.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { annCalls, buttonOf, callLabel, callState, callWindowOf, connected, gone, mainFor, notesOf, noticesOf, onClock, press, roundTrip, twoUsers, useVoiceEnv, viewIn, viewOf } from './support.mjs';

const t = useVoiceEnv();

describe('each way a call ends, in the windows', () => {
  const cases = [
    {
      why: 'Ben declines in his call window', from: annCalls, act: (s) => press(s.benCall.page, '.dm-call-decline'),
      ann: '📹 Ben declined the call', ben: 'Call declined',
    },
    {
      why: 'Ann closes her ringing call window', from: annCalls, act: (s) => s.annCall.page.click('.dm-call-x'),
      ann: '📹 Call cancelled', ben: 'Missed video call from Ann',
    },
    {
      why: 'Ben hangs up a connected call', from: connected, act: (s) => s.benCall.page.click('.dm-call-hangup'),
      ann: /^📹 Call ended · 0:\d\d$/, ben: /^Call ended · 0:\d\d$/,
    },
  ];
  for (const c of cases) {
    test(c.why, async () => {
      const s = await c.from(t);
      await c.act(s);
      const match = (want, got) => (want instanceof RegExp ? want.test(got) : want === got);
      await onClock(s.ann, async () => (await notesOf(s.annDm.page, s.code)).length > 0, 'Ann\'s note');
      const [note] = await notesOf(s.annDm.page, s.code);
      assert.ok(match(c.ann, note), note);
      await onClock(s.ben, async () => (await noticesOf(s.ben)).length > 0, 'Ben\'s notice');
      const [notice] = await noticesOf(s.ben);
      assert.ok(match(c.ben, notice.message) && notice.kind === 'info', JSON.stringify(notice));
      // Each ended view names its ending, then its window closes.
      for (const [who, win, text] of [[s.ann, s.annCall, note.replace(/^📹 /, '')], [s.ben, s.benCall, notice.message]]) {
        if (who.host.destroyed.includes(callLabel(s.code))) continue;
        const view = await viewOf(win.page).catch(() => null);
        if (view) assert.ok(view.state === 'ended' && view.status === text, JSON.stringify(view));
        await gone(who, callLabel(s.code));
      }
      assert.equal(await buttonOf(s.annDm.page, s.code).then((b) => b.title), 'Start video call');
    });
  }

  test('a call ringing for Ben while he is in another is answered busy; his call goes on', async () => {
    const s = await connected(t);
    const cy = t.env.control.createUser({ displayName: 'Cy' });
    t.env.control.befriend(cy.user.id, s.b.user.id);
    const dm = t.env.control.openDm(cy.user.id, s.b.user.id);
    const cyMain = await mainFor(t, cy);
    await cyMain.page.evaluate((c) => window.bramlyneFeatures.calls.openDmCallWindow(c, { start: true }), dm.code);
    const cyCall = await callWindowOf(cyMain, dm.code);
    const ended = await viewIn(cyMain, cyCall.page, 'ended');
    assert.equal(ended.status, 'Ben is on another call');
    await onClock(cyMain, async () => (await noticesOf(cyMain)).length > 0, 'Cy\'s notice');
    assert.deepEqual(await noticesOf(cyMain), [{ kind: 'info', message: 'Ben is on another call' }]);
    // Ben's main window opened no second call window; his call is still on.
    await roundTrip(s.ben.page);
    assert.equal(s.ben.host.window(callLabel(dm.code)), null);
    assert.equal(await callState(s.benCall.page), 'active');
    assert.equal((await viewOf(s.benCall.page)).state, 'active');
  });

  test('a call window opened with no call shows the idle view and closes after 25 s', async () => {
    const s = await twoUsers(t, { dm: [] });
    await s.ben.page.evaluate((c) => window.bramlyneFeatures.calls.openDmCallWindow(c, {}), s.code);
    const win = await callWindowOf(s.ben, s.code);
    const idle = await viewOf(win.page);
    assert.deepEqual([idle.state, idle.status, idle.timer, idle.name, idle.controls], ['idle', 'Connecting…', 'Video call', 'Ann', []]);
    await s.ben.page.clock.runFor(24000);
    assert.equal(s.ben.host.destroyed.includes(callLabel(s.code)), false, 'still open before 25 s');
    await s.ben.page.clock.runFor(1500);
    await gone(s.ben, callLabel(s.code));
  });
});
