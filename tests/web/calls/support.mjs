// Shared steps of the call window and call surface tests: two users with a DM, each a main
// window of their own instance on the paused clock (fake devices, loopback-only ICE), the DM
// and call windows their clients open, and readers of what the call view, the DM window's
// call button and dock, the notes and the lobby's call preference show.
import { recordNoticesNow, notices } from '../harness/notices.mjs';
import { START_MS } from '../harness/wait.mjs';
import { mainOnClock, pair, roundTrip, until } from '../dm/support.mjs';
import { useVoiceEnv } from '../voice/support.mjs';

export { notices, roundTrip, until, useVoiceEnv };

export const callLabel = (code) => `dmcall-${code}`;

// Every peer connection asks loopback only, whatever list the client was given.
function loopbackOnly() {
  const Real = window.RTCPeerConnection;
  if (!Real) return;
  window.RTCPeerConnection = class extends Real {
    constructor(config = {}, ...rest) {
      super({ ...config, iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }, ...rest);
    }
  };
}

// A user's main window on the paused clock, notices recorded (opts.keys: a ready key store).
export async function mainFor(t, who, opts = {}) {
  const lobby = await mainOnClock(t, who, { keys: false, ...opts });
  await lobby.context.addInitScript(loopbackOnly);
  await lobby.page.evaluate(loopbackOnly);
  await recordNoticesNow(lobby.page);
  return lobby;
}

// Ann and Ben (friends unless told), their DM, their main windows; opts.dm: who opens the DM
// window (opts.keys: who gets a key store, those by default); opts.local: both instances' stored values (a theme); opts.setup(pair): server state
// made before anyone signs in.
export async function twoUsers(t, { a = {}, b = {}, friends = true, dm = ['ann'], keys = dm, local, setup } = {}) {
  const p = pair(t, { a: { displayName: 'Ann', ...a }, b: { displayName: 'Ben', ...b } });
  if (friends) t.env.control.befriend(p.a.user.id, p.b.user.id);
  if (setup) setup(p);
  // Only a user with a DM window needs a ready key store (else the window asks to enable it).
  const ann = await mainFor(t, p.a, { local, keys: keys.includes('ann') });
  const ben = await mainFor(t, p.b, { local, keys: keys.includes('ben') });
  const s = { ...p, ann, ben };
  for (const who of dm) s[`${who}Dm`] = await openDmOf(s[who], p.code);
  return s;
}

// Waits (on the harness's real-time bound) until probe() holds, running the instance's paused
// clock a step before each new look, up to `max` ms of clock in all: the product's short timers
// (a connection's start, the ended view's 1.8 s, the dock's tick) move on, while a busy machine
// only makes the wait longer in real time, never the clock run longer (a ringing call's 45 s
// stays far off).
export async function onClock(lobby, probe, what, opts = {}) {
  return onClocks([lobby.page], probe, what, opts);
}

// The same over several pages' paused clocks: the first runs a step before each new look; each
// other one runs only while it stays `lag` ms behind the first.
export async function onClocks(pages, probe, what, { step = 100, max = 3000, lag = 0, timeout } = {}) {
  let ran = 0;
  const behind = pages.slice(1).map(() => 0);
  return until(async () => {
    let v = false;
    try {
      v = await probe();
    } catch {
      v = false;
    }
    if (v) return v;
    if (ran < max) {
      ran += step;
      await pages[0].clock.runFor(step);
      for (let i = 0; i < behind.length; i++) {
        if (behind[i] + step > ran - lag) continue;
        behind[i] += step;
        await pages[i + 1].clock.runFor(step);
      }
    }
    return false;
  }, { what, ...(timeout ? { timeout } : {}) });
}

// A window's page boots like a page of a new browser: it gets the start bound.
const boot = { timeout: START_MS };

// The DM window opened by the main window, mounted, its first page drawn.
export async function openDmOf(lobby, code) {
  const opening = lobby.page.evaluate((c) => {
    const core = window.bramlyneCore;
    return core.openDmWindow(core.findChannel(c) || { code: c, is_dm: true }, true).then(() => true);
  }, code);
  const win = await onClock(lobby, () => lobby.host.window(`dm-${code}`), 'the DM window', boot);
  await opening;
  await win.loading;
  await onClock(lobby, () => win.page.evaluate((c) => {
    const s = window.bramlyneCore.seams.call('dmState', c);
    return !!s && s.visible && !s.pendingAutoShow && !!window.bramlyneCore.getSocket()?.connected;
  }, code), 'the DM window drawn', boot);
  return win;
}

// The call window a user's client opened, its view built.
export async function callWindowOf(lobby, code) {
  const win = await onClock(lobby, () => lobby.host.window(callLabel(code)), 'the call window', boot);
  await win.loading;
  await onClock(lobby, () => win.page.evaluate(() => !!document.querySelector('.dm-call-win')), 'the call view', boot);
  return win;
}

// What the call view shows.
export const viewOf = (page) => page.evaluate(() => {
  const root = document.querySelector('.dm-call-win');
  const text = (sel) => root.querySelector(sel).textContent;
  const shown = (el) => getComputedStyle(el).display !== 'none';
  return {
    state: root.dataset.state,
    name: text('.dm-call-name'),
    status: text('.dm-call-status'),
    timer: text('.dm-call-timer'),
    classes: [...root.classList].filter((c) => c.startsWith('dm-call-') && c !== 'dm-call-win' && c !== 'dm-call-win-standalone'),
    controls: [...root.querySelectorAll('.dm-call-controls .dm-call-btn')].filter(shown).map((b) => b.classList[1].replace('dm-call-', '')),
    mic: root.querySelector('.dm-call-mic').title,
    cam: root.querySelector('.dm-call-cam').title,
  };
});
export const viewIn = async (lobby, page, state) => {
  try {
    return await onClock(lobby, async () => ((await viewOf(page)).state === state ? viewOf(page) : null), `the view ${state}`);
  } catch (err) {
    const trace = await page.evaluate(() => window.dmCallTrace && window.dmCallTrace()).catch(() => '');
    throw new Error(`${err.message}\n${trace}`);
  }
};

// The DM window's call button and dock.
export const buttonOf = (page, code) => page.evaluate((c) => {
  const b = document.getElementById(`dm-float-call-btn-${c}`);
  return {
    shown: getComputedStyle(b).display !== 'none',
    title: b.title,
    active: b.classList.contains('active'),
    ringing: b.classList.contains('ringing'),
    locked: b.classList.contains('locked'),
    disabled: b.getAttribute('aria-disabled'),
  };
}, code);
export const dockOf = (page, code) => page.evaluate((c) => {
  const d = document.querySelector(`#dm-float-modal-${c} .dm-call-dock`);
  if (!d || d.hidden || getComputedStyle(d).display === 'none') return null;
  return {
    state: d.dataset.state,
    first: d.parentElement.firstElementChild === d && d.parentElement.id === `dm-float-body-${c}`,
    title: d.querySelector('.dm-call-dock-title').textContent,
    sub: d.querySelector('.dm-call-dock-sub').textContent,
    buttons: [...d.querySelectorAll('.dm-call-dock-btn')].filter((b) => getComputedStyle(b).display !== 'none').map((b) => b.dataset.act),
  };
}, code);

// The call notes of a DM window's list.
export const notesOf = (page, code) => page.evaluate((c) => [...document.querySelectorAll(`#dm-float-messages-${c} .dm-call-note`)]
  .map((n) => n.textContent), code);

// The controller of a page, read.
export const callState = (page) => page.evaluate(() => window.bramlyneFeatures.calls.dmCall.call?.state ?? null);

// Ann calls Ben from her DM window's button; Ben's main window opens his call window ringing.
export async function annCalls(t, opts) {
  const s = await twoUsers(t, opts);
  await s.annDm.page.click(`#dm-float-call-btn-${s.code}`);
  s.annCall = await callWindowOf(s.ann, s.code);
  await viewIn(s.ann, s.annCall.page, 'outgoing');
  s.benCall = await callWindowOf(s.ben, s.code);
  await viewIn(s.ben, s.benCall.page, 'incoming');
  return s;
}

// A click on a button of the call view. The ringing buttons bob, so a click at a measured point
// can land beside its button (on Decline, next to Accept): the click goes to the button itself.
export const press = (page, selector) => page.locator(selector).dispatchEvent('click');

// Ben accepts in his call window; both views active.
export async function connected(t, opts) {
  const s = await annCalls(t, opts);
  await press(s.benCall.page, '.dm-call-accept');
  await viewIn(s.ben, s.benCall.page, 'active');
  await viewIn(s.ann, s.annCall.page, 'active');
  return s;
}

// A window went away (the host destroyed it).
export const gone = (lobby, label) => onClock(lobby, () => lobby.host.destroyed.includes(label), `${label} destroyed`);

export const noticesOf = (lobby) => notices(lobby.page);
