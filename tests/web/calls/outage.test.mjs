// A connected call whose network path breaks, in the real windows of two users: cut and kept
// cut, the caller restarts ICE at most four times before the drop timer ends the call on both
// sides; cut on both sides for a while and then restored, the call comes back without an ending.
// Each instance runs on its own paused page clock (the controller's timers move only as the
// test runs them); WebRTC runs in real time inside the suite's own network namespace, where the
// direct path between the two connections is cut.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callLabel, callState, connected, gone, notesOf, noticesOf, onClocks, until, useVoiceEnv, viewOf } from './support.mjs';
import { WAIT_MS } from '../harness/wait.mjs';
import { NO_NAMESPACE, withDirectPathCut } from '../voice/turn.mjs';

const t = useVoiceEnv();

// A call window's connection: its state, its UDP host ports and the audio energy it received.
const linkOf = (page) => page.evaluate(async () => {
  const call = window.bramlyneFeatures.calls.dmCall.call;
  if (!call || !call.pc) return { state: null, hostPorts: [], energy: 0 };
  // The stats list only candidates already paired: ports gathered since come from the events.
  const hostPorts = [...(window.gatheredPorts || [])];
  let energy = 0;
  (await call.pc.getStats()).forEach((r) => {
    if (r.type === 'local-candidate' && r.candidateType === 'host' && r.protocol === 'udp') hostPorts.push(r.port);
    if (r.type === 'inbound-rtp' && r.kind === 'audio') energy += r.totalAudioEnergy || 0;
  });
  return { state: call.pc.connectionState, hostPorts, energy };
});
const traceOf = (page) => page.evaluate(async () => {
  const pc = window.bramlyneFeatures.calls.dmCall.call?.pc;
  const lines = [];
  if (pc) (await pc.getStats()).forEach((r) => {
    if (r.type === 'local-candidate' || r.type === 'remote-candidate') lines.push(`${r.type} ${r.id} ${r.address}:${r.port} ${r.candidateType} ${r.protocol}`);
    if (r.type === 'candidate-pair') lines.push(`pair ${r.localCandidateId} ${r.remoteCandidateId} ${r.state} nom=${r.nominated}`);
    if (r.type === 'transport') lines.push(`transport sel=${r.selectedCandidatePairId}`);
  });
  return `${window.dmCallTrace()}\n${lines.join('\n')}`;
}).catch((err) => String(err));
const traces = async (s) => `\nAnn's trace:\n${await traceOf(s.annCall.page)}\nBen's trace:\n${await traceOf(s.benCall.page)}`;

// The two call windows' connections cut while `body` runs. An ICE restart gathers new ports,
// which pair at once with the other end's known candidates: so every port either side ever had
// is cut from all others, and while cut a candidate reaches a connection only once that
// connection has gathered its current generation and the cut covers those ports too.
const cutCall = (s, body) => {
  const seen = [new Set(), new Set()];
  return withDirectPathCut(async () => {
    const links = await Promise.all([linkOf(s.annCall.page), linkOf(s.benCall.page)]);
    links.forEach((l, i) => l.hostPorts.forEach((p) => seen[i].add(p)));
    return seen.map((x) => [...x]);
  }, (cutNow) => gatedBody(s, cutNow, body), { whole: true });
};
async function gatedBody(s, cutNow, body) {
  let cutting = true;
  const inflight = new Set();
  const cutPorts = () => {
    if (!cutting) return undefined;
    const p = cutNow().finally(() => inflight.delete(p));
    inflight.add(p);
    return p;
  };
  for (const win of [s.annCall, s.benCall]) {
    await win.page.exposeFunction('cutCallPorts', cutPorts);
    await win.page.evaluate(() => {
      const pc = window.bramlyneFeatures.calls.dmCall.call.pc;
      const ufrag = () => (/a=ice-ufrag:(\S+)/.exec(pc.localDescription ? pc.localDescription.sdp : '') || [])[1];
      let gathered = pc.iceGatheringState === 'complete' ? ufrag() : null;
      const waiting = new Set();
      window.gatheredPorts = new Set();
      pc.addEventListener('icecandidate', (e) => {
        const c = e.candidate;
        if (c && c.protocol === 'udp' && c.type === 'host') window.gatheredPorts.add(c.port);
        if (c) return;
        gathered = ufrag();
        for (const w of waiting) w();
      });
      const own = pc.addIceCandidate.bind(pc);
      window.pathCut = true;
      pc.addIceCandidate = async (c) => {
        if (window.pathCut) {
          await new Promise((resolve) => {
            const check = () => {
              if (gathered !== ufrag()) return;
              waiting.delete(check);
              resolve();
            };
            waiting.add(check);
            check();
          });
          await window.cutCallPorts();
        }
        return own(c);
      };
    });
  }
  try {
    await body();
  } finally {
    cutting = false;
    for (const win of [s.annCall, s.benCall]) await win.page.evaluate(() => { window.pathCut = false; }).catch(() => {});
    await Promise.allSettled([...inflight]);
  }
}

// Each side hears the other: the audio energy its connection received grows.
async function hearEachOther(s) {
  for (const [name, win] of [['Ann', s.annCall], ['Ben', s.benCall]]) {
    const start = (await linkOf(win.page)).energy;
    await until(async () => (await linkOf(win.page)).energy > start, { what: `${name} hearing the other` });
  }
}

// The caller's offers as the server relayed them, each with its ICE user fragment.
const ufragOf = (sdp) => (/a=ice-ufrag:(\S+)/.exec(sdp) || [])[1] || null;
const offersOf = (s) => t.env.control.log.since(0)
  .filter((e) => e.kind === 'event' && e.event === 'dm-call-signal' && e.userId === s.a.user.id && e.payload?.kind === 'offer' && e.payload.code === s.code)
  .map((e) => ufragOf(e.payload.sdp));
// The offers after the first that start a new ICE generation.
const restartOffers = (s) => offersOf(s).filter((u, i, all) => i > 0 && u !== all[i - 1]).length;

// Runs both instances' paused clocks a step before each new look until probe() holds, up to
// `max` ms of clock; Ben's clock runs only while it stays `lag` ms behind Ann's. A failure carries both calls' traces.
async function onBothClocks(s, probe, what, { step = 500, ...opts } = {}) {
  try {
    return await onClocks([s.ann.page, s.ben.page], probe, what, { step, ...opts });
  } catch (err) {
    err.message += await traces(s);
    throw err;
  }
}

const statesOf = (s) => Promise.all([linkOf(s.annCall.page), linkOf(s.benCall.page)]).then((l) => l.map((x) => x.state));
const bothDown = async (s) => (await statesOf(s)).every((x) => x === 'disconnected' || x === 'failed');

test('a path that stays cut: at most four ICE restarts, then the drop timer ends the call on both sides', async (tc) => {
  const s = await connected(t, { dm: ['ann'] });
  await hearEachOther(s);
  const before = restartOffers(s);
  const ran = await cutCall(s, async () => {
    await until(() => bothDown(s), { what: 'both connections down' });
    // The drop timer's 25 s of clock, run a step at a time beside real-time WebRTC, take a busy
    // machine longer than one wait's bound. Ben's clock stays behind, so Ann's runs out first.
    await onBothClocks(s, async () => (await callState(s.annCall.page)) === null, 'Ann\'s call dropped',
      { step: 1000, max: 30000, lag: 2000, timeout: 4 * WAIT_MS });
    await until(async () => (await callState(s.benCall.page)) === null, { what: 'Ben\'s call ended by her hang-up' });
  });
  if (!ran) {
    tc.skip(NO_NAMESPACE);
    return;
  }
  const restarts = restartOffers(s) - before;
  assert.ok(restarts >= 1 && restarts <= 4, `${restarts} ICE restarts${await traces(s)}`);
  const annView = await viewOf(s.annCall.page);
  assert.equal(annView.state, 'ended');
  assert.match(annView.status, /^Call dropped · 0:\d\d$/);
  const benView = await viewOf(s.benCall.page);
  assert.equal(benView.state, 'ended');
  assert.match(benView.status, /^Call ended · 0:\d\d$/);
  assert.deepEqual(await notesOf(s.annDm.page, s.code), [`📹 ${annView.status}`]);
  assert.deepEqual((await noticesOf(s.ben)).map((n) => n.message), [benView.status]);
  await gone(s.ann, callLabel(s.code));
  await gone(s.ben, callLabel(s.code));
});

test('a loss on both sides at once, then the path back: the call comes back without an ending', async (tc) => {
  const s = await connected(t, { dm: ['ann'] });
  await hearEachOther(s);
  const before = restartOffers(s);
  const ran = await cutCall(s, async () => {
    await until(() => bothDown(s), { what: 'both connections down' });
    // Both restart timers run out while the path is still cut.
    await onBothClocks(s, () => restartOffers(s) > before, 'an ICE restart while cut', { max: 5000 });
  });
  if (!ran) {
    tc.skip(NO_NAMESPACE);
    return;
  }
  // Well short of the drop timer's 25 s.
  await onBothClocks(s, async () => (await statesOf(s)).every((x) => x === 'connected'), 'both connected again', { max: 15000 });
  await hearEachOther(s);
  for (const win of [s.annCall, s.benCall]) {
    assert.equal(await callState(win.page), 'active');
    assert.equal((await viewOf(win.page)).state, 'active');
  }
  assert.deepEqual(await notesOf(s.annDm.page, s.code), []);
  assert.deepEqual(await noticesOf(s.ben), []);
});
