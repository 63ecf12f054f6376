// Shared steps of the room window tests: users and rooms on the dev server, a room pop-out or a
// signed-in main window, what the server heard from a user, and the room's frame as shown.
import { until, waitInPage } from '../harness/env.mjs';
import { ready, useLobbyEnv } from '../social/support.mjs';

export { ready, until, useLobbyEnv, waitInPage };

let n = 0;
export const uniq = (prefix) => `${prefix}${++n}${Date.now() % 100000}`;

// The server log's position now: later entries are what happened since.
export const mark = (env) => (env.control.log.since(0).at(-1) || { seq: 0 }).seq;

// Events a user's sockets sent since a mark, as [event, payload].
export const sentSince = (env, userId, since, names = null) => env.control.log.since(since)
  .filter((e) => e.kind === 'event' && e.userId === userId && (!names || names.includes(e.event)))
  .map((e) => [e.event, e.payload]);

export const ROOM_EVENTS = ['join-channel', 'request-online-users', 'get-messages', 'get-active-announcements', 'request-voice-users', 'leave-room-modal'];

// A user and a room they created (so a member); opts: fields of the room, user fields.
export function userWithRoom(env, { room = {}, user = {} } = {}) {
  const who = env.control.createUser({ username: uniq('u'), ...user });
  const code = room.code || uniq('room');
  env.control.addRoom({ name: `Room ${code}`, creator: who.user.id, members: [], ...room, code });
  return { who, id: who.user.id, code };
}

// A room pop-out of `code` signed in as `who` (its own host). opts: clock, local.
export async function openRoomPopout(t, who, code, opts = {}) {
  const lobby = await t.open(who, { ...opts, label: `room-${code}`, query: { popout: 'room', code } });
  return lobby;
}

export function frameShown(page, code) {
  return waitInPage(page, (c) => {
    const el = document.getElementById(`room-float-modal-${c}`);
    return !!el && el.style.display === 'flex';
  }, code, { what: `room ${code} shown` });
}

export function historyShown(page, code) {
  return waitInPage(page, (c) => {
    const list = document.getElementById(`room-float-messages-${c}`);
    const state = window.bramlyneCore.seams.call('roomState', c);
    return !!list && !!state && state.visible && !state.pendingHistory;
  }, code, { what: `room ${code} history` });
}

// Asks a window to open a room once its room list holds it: the list's answer can still be on
// its way after the lobby shows, and an unknown room opens nothing.
export async function askOpenRoom(page, code) {
  await waitInPage(page, (c) => !!window.bramlyneCore.findChannel(c), code, { what: `room ${code} in the room list` });
  await page.evaluate((c) => { window.bramlyneCore.seams.call('openRoom', c); }, code);
}

// Opens a room in a signed-in main window and waits for its history.
export async function openInMain(page, code) {
  await askOpenRoom(page, code);
  await frameShown(page, code);
  await historyShown(page, code);
}

// The ids of the messages shown in a room, in order.
export const shownIds = (page, code) => page.evaluate((c) => [...document.querySelectorAll(`#room-float-messages-${c} [data-msg-id]`)]
  .map((el) => Number(el.getAttribute('data-msg-id'))), code);

// Runs the page clock in steps until the probe holds.
export async function runClockUntil(page, probe, step = 50) {
  await until(async () => {
    if (await probe()) return true;
    await page.clock.runFor(step);
    return probe();
  }, { what: 'the page clock to bring it about' });
}

// Everything a connected page sent so far has reached the server.
export async function flushSocket(env, page, userId) {
  const n = uniq('flush');
  await page.evaluate((x) => window.bramlyneCore.getSocket().emit('test-marker', { n: x }), n);
  await env.control.log.waitFor((e) => e.kind === 'event' && e.userId === userId && e.event === 'test-marker' && e.payload && e.payload.n === n);
}

// Runs a paused page clock until the page has sent `event`; answers [lo, hi], the page times
// between which it went out.
export async function sentBetween(env, page, userId, event, since = 0) {
  const now = () => page.evaluate(() => Date.now());
  const seen = () => env.control.log.since(since).some((e) => e.kind === 'event' && e.userId === userId && e.event === event);
  let lo = await now();
  await until(async () => {
    if (await page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected)) await flushSocket(env, page, userId);
    if (seen()) return true;
    lo = await now();
    await page.clock.runFor(50);
    return false;
  }, { what: `${event} sent` });
  return [lo, await now()];
}
