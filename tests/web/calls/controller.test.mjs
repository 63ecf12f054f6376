// The DM call controller between two users, each a signed-in main window of its own with fake
// devices, over the dev server: the call placed, rung, accepted and connected with audio and
// video flowing both ways; each way a call ends; the server's refusals; a partner's socket gone
// past the grace; signals that must be ignored. Each context runs on the paused page clock, so
// the product's timers move only when a test runs them; WebRTC runs in real time.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useVoiceEnv } from '../voice/support.mjs';
import { mainOnClock, pair, roundTrip, runUntil, until } from '../dm/support.mjs';
import { flow } from './mediaSupport.mjs';

const t = useVoiceEnv();

// A host controller in the page, attached to the DM, with what it noted and published recorded.
const hostIn = (page, code) => page.evaluate((c) => {
  const core = window.bramlyneCore;
  const { DmCall, fetchIceServers } = window.bramlyneFeatures.calls;
  const seen = { notes: [], snaps: [], incoming: [], closed: 0 };
  // The page's own relay opens no call window of its own beside the test's controller.
  window.bramlyneFeatures.calls.dmCall.o.notify = false;
  const dmCall = new DmCall({
    mode: 'host',
    getSelfId: () => core.getCurrentUser().id,
    fetchIceServers,
    note: (code, text) => seen.notes.push(text),
    publish: (code, snap) => seen.snaps.push(snap),
    onIncoming: (code, name) => seen.incoming.push(name),
    closeWindow: () => { seen.closed += 1; },
  });
  dmCall.bindSocket(core.getSocket());
  dmCall.attach(c);
  window.testCall = { dmCall, seen };
}, code);

const stateOf = (page) => page.evaluate(() => window.testCall.dmCall.call?.state || null);
const seenIn = (page) => page.evaluate(() => window.testCall.seen);
const run = (page, op, code) => page.evaluate(([o, c]) => { window.testCall.dmCall[o](c); }, [op, code]);
async function inState(page, state) {
  try {
    await until(async () => (await stateOf(page)) === state, { what: `the call ${state}` });
  } catch (err) {
    throw new Error(`${err.message}\n${await page.evaluate(() => window.testCall.dmCall.trace())}`);
  }
}
async function noted(page, text) {
  const match = (n) => (text instanceof RegExp ? text.test(n) : n === text);
  try {
    return await until(async () => (await seenIn(page)).notes.find(match), { what: `the note ${text}` });
  } catch (err) {
    throw new Error(`${err.message}; noted: ${JSON.stringify((await seenIn(page)).notes)}`);
  }
}

// Ann and Ben, each in a main window with a host controller of their DM.
async function callers({ a = {}, b = {} } = {}) {
  const p = pair(t, { a: { displayName: 'Ann', ...a }, b: { displayName: 'Ben', ...b } });
  const ann = await mainOnClock(t, p.a, { keys: false });
  const ben = await mainOnClock(t, p.b, { keys: false });
  await hostIn(ann.page, p.code);
  await hostIn(ben.page, p.code);
  return { ...p, ann, ben };
}

// Ann calls, Ben's window rings.
async function ringing(opts) {
  const s = await callers(opts);
  await run(s.ann.page, 'start', s.code);
  await inState(s.ben.page, 'incoming');
  assert.equal(await stateOf(s.ann.page), 'outgoing');
  return s;
}

// Ann calls, Ben accepts, both connected.
async function inCall(opts) {
  const s = await ringing(opts);
  await run(s.ben.page, 'accept', s.code);
  await inState(s.ann.page, 'active');
  await inState(s.ben.page, 'active');
  return s;
}

async function flowing(page) {
  const start = await flow(page);
  await until(async () => {
    const now = await flow(page);
    return now.energy > start.energy && now.frames > start.frames + 10;
  }, { what: 'audio energy and decoded frames growing' });
}

describe('a call between two users', () => {
  test('rings, connects, carries audio and video both ways, shows the states it passes', async () => {
    const s = await ringing();
    assert.deepEqual((await seenIn(s.ben.page)).incoming, ['Ann']);
    await run(s.ben.page, 'accept', s.code);
    await inState(s.ann.page, 'active');
    await inState(s.ben.page, 'active');
    await flowing(s.ann.page);
    await flowing(s.ben.page);
    for (const page of [s.ann.page, s.ben.page]) {
      const states = (await seenIn(page)).snaps.map((snap) => snap && snap.state);
      assert.deepEqual(states.filter((x, i) => x !== states[i - 1]).slice(-2), ['connecting', 'active']);
    }
    const bitrate = await s.ann.page.evaluate(() => window.testCall.dmCall.call.vTx.sender.getParameters().encodings[0].maxBitrate);
    assert.equal(bitrate, 800000);
  });

  test('hanging up on either side ends the call on both with the ended text', async () => {
    for (const side of ['ann', 'ben']) {
      const s = await inCall();
      const other = side === 'ann' ? s.ben : s.ann;
      await run(s[side].page, 'hangup', s.code);
      await noted(s[side].page, /^📹 Call ended · 0:\d\d$/);
      await noted(other.page, /^📹 Call ended · 0:\d\d$/);
      for (const page of [s.ann.page, s.ben.page]) {
        assert.equal(await stateOf(page), null, side);
        assert.equal((await seenIn(page)).snaps.at(-1), null, `${side}: the snapshot withdrawn`);
        assert.equal(await page.evaluate(() => window.testCall.dmCall.inCall()), false);
      }
      await runUntil(s[side].page, async () => (await seenIn(s[side].page)).closed > 0, { step: 300, max: 3000, what: 'the window closing after the ended view' });
    }
  });
});

describe('a ringing call ends', () => {
  const cases = [
    { why: 'Ben declines', act: (s) => run(s.ben.page, 'decline', s.code), ann: '📹 Ben declined the call', ben: '📹 Call declined' },
    { why: 'Ann cancels', act: (s) => run(s.ann.page, 'hangup', s.code), ann: '📹 Call cancelled', ben: '📹 Missed video call from Ann' },
  ];
  for (const c of cases) {
    test(c.why, async () => {
      const s = await ringing();
      await c.act(s);
      await noted(s.ann.page, c.ann);
      await noted(s.ben.page, c.ben);
      assert.equal(await stateOf(s.ben.page), null);
    });
  }
});

describe('an invite not admitted', () => {
  const cases = [
    { why: 'the partner takes no calls', set: (s) => t.env.control.setDmCallsOff(s.b.user.id, true), text: '📹 Ben is not taking video calls' },
    { why: 'an empty answer', set: (s) => t.env.control.answerNextCallInvite(s.a.user.id, null), text: '📹 Call failed' },
    { why: 'a refusal with its text', set: (s) => t.env.control.answerNextCallInvite(s.a.user.id, { ok: false, error: 'Try later' }), text: '📹 Try later' },
    {
      why: 'no answer in time', text: '📹 Call timed out — try again',
      set: (s) => t.env.control.holdCallInvites(s.a.user.id),
      after: async (s) => {
        await until(() => t.env.control.heldCallInvites(s.a.user.id) === 1, { what: 'the held invite' });
        await runUntil(s.ann.page, async () => (await stateOf(s.ann.page)) === null, { step: 1000, max: 9000, what: 'the invite limit' });
      },
    },
  ];
  for (const c of cases) {
    test(c.why, async () => {
      const s = await callers();
      c.set(s);
      await run(s.ann.page, 'start', s.code);
      if (c.after) await c.after(s);
      await noted(s.ann.page, c.text);
      assert.equal(await stateOf(s.ann.page), null);
      assert.equal(await stateOf(s.ben.page), null, 'Ben was not rung');
    });
  }
});

describe('a call window opened while the call rings finds it by asking', () => {
  const traced = (page, text) => until(() => page.evaluate((x) => window.testCall.dmCall.trace().includes(x), text), { what: `"${text}" in the trace` });
  const cases = [
    { why: 'an admitted call rings the asking window', refused: false, ben: 'incoming' },
    { why: 'a refused call rings nobody, asked before its answer', refused: true, ben: null },
  ];
  for (const c of cases) {
    test(c.why, async () => {
      const p = pair(t, { a: { displayName: 'Ann' }, b: { displayName: 'Ben' } });
      const ann = await mainOnClock(t, p.a, { keys: false });
      const ben = await mainOnClock(t, p.b, { keys: false });
      await hostIn(ann.page, p.code);
      t.env.control.holdCallInvites(p.a.user.id);
      if (c.refused) t.env.control.setDmCallsOff(p.b.user.id, true);
      await run(ann.page, 'start', p.code);
      await until(() => t.env.control.heldCallInvites(p.a.user.id) === 1, { what: 'the held invite' });
      if (c.refused) {
        await hostIn(ben.page, p.code);
        await traced(ann.page, 'signal query -> answer-query');
      }
      t.env.control.releaseCallInvites(p.a.user.id);
      if (c.refused) await noted(ann.page, '📹 Ben is not taking video calls');
      else {
        await traced(ann.page, 'admitted');
        await hostIn(ben.page, p.code);
        await inState(ben.page, 'incoming');
      }
      // Whatever Ann sent before her round trip has reached Ben by the end of his.
      await roundTrip(ann.page);
      await roundTrip(ben.page);
      assert.equal(await stateOf(ben.page), c.ben);
    });
  }
});

describe('a connected call keeps going through trouble', () => {
  test('the partner\'s socket gone: shaky, then ended past the grace unless it comes back', async () => {
    const s = await inCall();
    const benSid = await s.ben.page.evaluate(() => window.bramlyneCore.getSocket().id);
    t.env.control.pushCallGone(s.a.user.id, s.code, 'someone-else');
    t.env.control.pushCallGone(s.a.user.id, s.code, benSid);
    await until(async () => (await seenIn(s.ann.page)).snaps.at(-1)?.shaky === true, { what: 'the shaky snapshot' });
    await s.ann.page.clock.runFor(19000);
    assert.equal(await stateOf(s.ann.page), 'active', 'still within the grace');
    await s.ann.page.clock.runFor(1500);
    await noted(s.ann.page, '📹 Call ended — connection lost');
    assert.equal(await stateOf(s.ann.page), null);
  });

  test('a dropped socket: shaky within the grace, then rebound to the partner and going on', async () => {
    const s = await inCall();
    const before = await s.ann.page.evaluate(() => window.bramlyneCore.getSocket().id);
    await s.ann.page.evaluate(() => window.bramlyneCore.getSocket().io.engine.close());
    await until(async () => (await seenIn(s.ann.page)).snaps.at(-1)?.shaky === true, { what: 'the shaky snapshot' });
    await runUntil(s.ann.page, () => s.ann.page.evaluate((old) => {
      const socket = window.bramlyneCore.getSocket();
      window.testCall.dmCall.bindSocket(socket);
      return socket.connected && socket.id !== old;
    }, before), { step: 500, max: 15000, what: 'the connection back' });
    await until(async () => (await seenIn(s.ann.page)).snaps.at(-1)?.shaky === false, { what: 'the call steady again' });
    const after = await s.ann.page.evaluate(() => window.bramlyneCore.getSocket().id);
    await until(() => s.ben.page.evaluate((sid) => window.testCall.dmCall.call?.peerSid === sid, after), { what: 'Ben rebound to the new socket' });
    assert.equal(await stateOf(s.ann.page), 'active');
    await flowing(s.ann.page);
    await run(s.ben.page, 'hangup', s.code);
    await noted(s.ann.page, /^📹 Call ended · \d+:\d\d$/);
  });

  test('signals that are malformed, addressed elsewhere or of another call are ignored', async () => {
    const s = await ringing();
    const ids = await s.ben.page.evaluate(() => {
      const { call } = window.testCall.dmCall;
      return { callId: call.id, peerSid: call.peerSid };
    });
    const base = { channelCode: s.code, callId: ids.callId, fromUserId: s.a.user.id, fromSocketId: ids.peerSid, fromUsername: 'Ann' };
    const bad = [
      { ...base, channelCode: undefined, kind: 'cancel' },
      { ...base, channelCode: 7, kind: 'cancel' },
      { ...base, kind: 'vanish' },
      { ...base, kind: 'cancel', callId: 5 },
      { ...base, kind: 'cancel', callId: 'another' },
      { ...base, kind: 'cancel', toSocketId: 'someone-else' },
      { ...base, kind: 'cancel', fromUserId: 'x' },
      { ...base, kind: 'offer', sdp: { type: 'offer' } },
      { ...base, kind: 'ice', candidate: 42 },
      { ...base, kind: 'hangup', fromSocketId: 'another-socket' },
      { ...base, kind: 'accept', fromSelf: true, callId: 'another' },
      { ...base, kind: 'hangup', fromUserId: s.b.user.id },
      'cancel',
      null,
    ];
    await s.ben.page.evaluate((list) => {
      const socket = window.bramlyneCore.getSocket();
      for (const p of list) for (const fn of socket.listeners('dm-call-signal')) fn(p);
    }, bad);
    assert.equal(await stateOf(s.ben.page), 'incoming');
    assert.deepEqual((await seenIn(s.ben.page)).notes, []);
    // A cancel from the caller's other socket still ends the ringing call.
    await s.ben.page.evaluate((p) => {
      for (const fn of window.bramlyneCore.getSocket().listeners('dm-call-signal')) fn(p);
    }, { ...base, kind: 'cancel', fromSocketId: 'another-socket' });
    await noted(s.ben.page, '📹 Missed video call from Ann');
  });
});
