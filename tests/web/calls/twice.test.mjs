// Ben signed in on two devices: both ring; accepting or declining on one ends the ring on the
// other with its text, and Ann's call goes on or ends. Each instance runs on its own paused
// page clock; WebRTC runs in real time inside the loopback-only namespace.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { callLabel, callWindowOf, gone, mainFor, noticesOf, onClock, press, twoUsers, useVoiceEnv, viewIn, viewOf } from './support.mjs';

const t = useVoiceEnv();

describe('Ben signed in twice', () => {
  const cases = [
    { why: 'accepting on one device ends the ring on the other', act: '.dm-call-accept', other: 'Answered on another device', ann: 'active' },
    { why: 'declining on one device ends the ring on the other', act: '.dm-call-decline', other: 'Call declined', ann: 'ended' },
  ];
  for (const c of cases) {
    test(c.why, async () => {
      const s = await twoUsers(t);
      const ben2 = await mainFor(t, s.b);
      await s.annDm.page.click(`#dm-float-call-btn-${s.code}`);
      const annCall = await callWindowOf(s.ann, s.code);
      const one = await callWindowOf(s.ben, s.code);
      const two = await callWindowOf(ben2, s.code);
      await viewIn(s.ben, one.page, 'incoming');
      await viewIn(ben2, two.page, 'incoming');
      await press(two.page, c.act);
      const ended = await viewIn(s.ben, one.page, 'ended');
      assert.equal(ended.status, c.other);
      await onClock(s.ben, async () => (await noticesOf(s.ben)).length > 0, 'the notice on the first device');
      assert.deepEqual(await noticesOf(s.ben), [{ kind: 'info', message: c.other }]);
      await gone(s.ben, callLabel(s.code));
      await viewIn(s.ann, annCall.page, c.ann);
      if (c.ann === 'ended') assert.equal((await viewOf(annCall.page)).status, 'Ben declined the call');
    });
  }
});

