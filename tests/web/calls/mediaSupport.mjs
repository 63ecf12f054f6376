// Shared steps of the call media tests: a host controller in a user's main window (as the call
// window builds it), the page's device requests recorded and failed by name where a test asks,
// and readers of the call record's media fields.
import { until } from '../harness/env.mjs';
import { mainOf, mainOnClock, pair, runUntil } from '../dm/support.mjs';

export { pair, runUntil, until };

// A host controller of the DM in the page. opts: admin (the user counts as an administrator),
// confirm (the answer to an administrator's question; `window.confirmAnswer` overrides it).
export const hostIn = (page, code, { admin = false, confirm = null } = {}) => page.evaluate(([c, isAdmin, answer]) => {
  const core = window.bramlyneCore;
  const { DmCall, fetchIceServers } = window.bramlyneFeatures.calls;
  const seen = { notes: [], asked: [], closed: 0 };
  const dmCall = new DmCall({
    mode: 'host',
    getSelfId: () => core.getCurrentUser().id,
    isAdmin: () => isAdmin,
    fetchIceServers,
    confirm: (o) => {
      seen.asked.push(o);
      return Promise.resolve(window.confirmAnswer === undefined ? answer : window.confirmAnswer);
    },
    note: (code, text) => seen.notes.push(text),
    closeWindow: () => { seen.closed += 1; },
  });
  dmCall.bindSocket(core.getSocket());
  dmCall.attach(c);
  window.testCall = { dmCall, seen };
}, [code, admin, confirm]);

// Records every getUserMedia request ({kind, exact, at}) and fails those named in
// `window.gum.fail` ("audio", "audio:exact", "video", "video:exact" -> an error name);
// `window.gum.hold(kind)` keeps that kind's next requests waiting until `window.gum.release()`.
export const stubDevices = (page) => page.evaluate(() => {
  const real = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  let gate = null;
  const gum = {
    calls: [],
    fail: {},
    hold(kind) {
      let open;
      gate = { kind, promise: new Promise((resolve) => { open = resolve; }), open };
    },
    release() {
      if (gate) gate.open();
      gate = null;
    },
  };
  window.gum = gum;
  navigator.mediaDevices.getUserMedia = async (c) => {
    const kind = c.audio ? 'audio' : 'video';
    const exact = (c[kind] && c[kind].deviceId && c[kind].deviceId.exact) || null;
    gum.calls.push({ kind, exact, at: Date.now() });
    const name = gum.fail[`${kind}${exact ? ':exact' : ''}`] || gum.fail[kind];
    if (name) throw new DOMException('stubbed device failure', name);
    if (gate && gate.kind === kind) await gate.promise;
    return real(c);
  };
});

// The fake devices' ids by kind, after a grant so that they are listed.
export const fakeDevices = (page) => page.evaluate(async () => {
  const s = await navigator.mediaDevices.getUserMedia({ audio: true });
  for (const track of s.getTracks()) track.stop();
  const list = await navigator.mediaDevices.enumerateDevices();
  const ids = (kind) => list.filter((d) => d.kind === kind && d.deviceId && d.deviceId !== 'default' && d.deviceId !== 'communications').map((d) => d.deviceId);
  return { audioinput: ids('audioinput'), videoinput: ids('videoinput') };
});

// The media fields of the current call, or null.
export const mediaOf = (page) => page.evaluate(() => {
  const { dmCall } = window.testCall;
  const c = dmCall.call;
  if (!c) return null;
  const track = (t) => (t ? { id: t.id, state: t.readyState, enabled: t.enabled, device: t.getSettings().deviceId || null, kind: t.kind } : null);
  const sender = (tx) => (tx && tx.sender.track ? tx.sender.track.id : null);
  return {
    state: c.state, micWant: c.micWant, micOn: c.micOn, camWant: c.camWant, camOn: c.camOn, micBusy: c._micBusy, camBusy: c._camBusy,
    camLoop: c._camLoop, testPattern: c.testPattern, micSim: c.micSim, camIssue: c.camIssue, camRetries: c.camRetries,
    retryPending: !!c.camRetryTimer, audio: track(c.audioTrack), video: track(c.videoTrack), out: track(c.outTrack),
    audioSender: sender(c.aTx), videoSender: sender(c.vTx), stream: c.localStream ? c.localStream.getTracks().map((t) => t.id) : [],
    hear: c.hear, hearing: c.hearing, audioBlocked: c.audioBlocked, noAudio: c.noAudio, quality: c.quality, remoteMic: c.remoteMic,
    micButton: window.bramlyneFeatures.calls.micButtonOn(c), camButton: window.bramlyneFeatures.calls.camButtonOn(c),
  };
});

export const seenIn = (page) => page.evaluate(() => window.testCall.seen);
export const run = (page, op, ...args) => page.evaluate(([o, a]) => { window.testCall.dmCall[o](...a); }, [op, args]);
export const traceOf = (page) => page.evaluate(() => window.testCall.dmCall.trace());
const withTrace = async (page, fn) => {
  try {
    return await fn();
  } catch (err) {
    throw new Error(`${err.message}\n${await traceOf(page).catch(() => '')}`);
  }
};
export const inState = (page, state) => withTrace(page, () => until(async () => (await mediaOf(page))?.state === state, { what: `the call ${state}` }));
// The media of the call opened: no device opening and the camera loop done.
export const settled = (page) => withTrace(page, () => until(async () => {
  const m = await mediaOf(page);
  return m && !m.micBusy && !m.camBusy && !m.camLoop && (await traceOf(page)).includes('media mic=') ? m : null;
}, { what: 'the call\'s media opened' }));
export async function noted(page, text) {
  const match = (n) => (text instanceof RegExp ? text.test(n) : n === text);
  try {
    return await until(async () => (await seenIn(page)).notes.find(match), { what: `the note ${text}` });
  } catch (err) {
    throw new Error(`${err.message}; noted: ${JSON.stringify((await seenIn(page)).notes)}`);
  }
}

// Ann and Ben in main windows of their own with host controllers of their DM; on the paused
// page clock unless clock is false. opts.a / opts.b: user fields and host options.
export async function callers(t, { a = {}, b = {}, clock = true } = {}) {
  const p = pair(t, { a: { displayName: 'Ann', ...a.user }, b: { displayName: 'Ben', ...b.user } });
  const open = (who, local) => (clock ? mainOnClock(t, who, { keys: false, local }) : mainOf(t, who, { keys: false, local }));
  const ann = await open(p.a, a.local);
  const ben = await open(p.b, b.local);
  for (const [w, o] of [[ann, a], [ben, b]]) {
    if (o.stub !== false) await stubDevices(w.page);
    if (o.init) await w.page.evaluate(o.init);
    await hostIn(w.page, p.code, o);
  }
  return { ...p, ann, ben };
}

// Ann calls, Ben accepts, both connected.
export async function inCall(t, opts) {
  const s = await callers(t, opts);
  await run(s.ann.page, 'start', s.code);
  await inState(s.ben.page, 'incoming');
  await run(s.ben.page, 'accept', s.code);
  await inState(s.ann.page, 'active');
  await inState(s.ben.page, 'active');
  return s;
}

// The incoming audio energy and decoded frames on the call's connection.
export const flow = (page) => page.evaluate(async () => {
  const out = { energy: 0, frames: 0 };
  (await window.testCall.dmCall.call.pc.getStats()).forEach((r) => {
    if (r.type !== 'inbound-rtp') return;
    if (r.kind === 'audio') out.energy += r.totalAudioEnergy || 0;
    if (r.kind === 'video') out.frames += r.framesDecoded || 0;
  });
  return out;
});
export async function flowing(page, { clockOf = null } = {}) {
  const start = await flow(page);
  await until(async () => {
    if (clockOf) await clockOf.clock.runFor(100);
    const now = await flow(page);
    return now.energy > start.energy && now.frames > start.frames + 10;
  }, { what: 'audio energy and decoded frames growing' });
}
