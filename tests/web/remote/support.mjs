// Shared steps of the remote control tests: members with a main window (own instance, fake
// capture, loopback-only ICE, notices recorded; on the paused clock when asked), a member as a
// plain socket of the test, rooms shown in a window, and readers of the prompts, the modal, the
// banner and what the host was asked to inject.
import { WEBRTC_ARGS } from '../harness/browser.mjs';
import { peer } from '../harness/devserver.mjs';
import { notices, recordNoticesNow } from '../harness/notices.mjs';
import { mainOnClock, runUntil } from '../dm/support.mjs';
import { askOpenRoom, frameShown, uniq } from '../rooms/support.mjs';
import { ready, roundTrip, useLobbyEnv } from '../social/support.mjs';
import { until, waitInPage } from '../harness/env.mjs';

export { notices, peer, roundTrip, runUntil, uniq, until, waitInPage };

export function useRemoteEnv() {
  return useLobbyEnv({ browserArgs: WEBRTC_ARGS });
}

export const enable = (t, on = true) => t.env.control.setServerSetting('remote_control_enabled', on ? 'true' : 'false');

// Every peer connection asks loopback only and is kept, with the data channels it made; the
// controller's status line is logged as it changes (null: hidden).
function recordConnections() {
  if (window.testConnections) return;
  const Real = window.RTCPeerConnection;
  window.testConnections = [];
  window.testChannels = [];
  window.testStatuses = [];
  const watch = () => new MutationObserver(() => {
    const s = document.querySelector('.remote-control-status');
    const v = s && s.style.display !== 'none' ? s.textContent : null;
    if (s && window.testStatuses.at(-1) !== v) window.testStatuses.push(v);
  }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  if (document.body) watch();
  else document.addEventListener('DOMContentLoaded', watch);
  window.RTCPeerConnection = class extends Real {
    constructor(config = {}, ...rest) {
      super({ ...config, iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }, ...rest);
      this.askedConfig = config;
      window.testConnections.push(this);
    }

    createDataChannel(...args) {
      const channel = super.createDataChannel(...args);
      window.testChannels.push(channel);
      return channel;
    }
  };
}

// A user's main window, connected, notices recorded. opts: clock, contextOptions, local.
export async function member(t, who, opts = {}) {
  const lobby = opts.clock ? await mainOnClock(t, who, { keys: false, ...opts }) : await t.open(who, opts);
  if (!opts.clock) await ready(t.env, lobby.page);
  await lobby.context.addInitScript(recordConnections);
  await lobby.page.evaluate(recordConnections);
  await recordNoticesNow(lobby.page);
  return { ...lobby, who, id: who.user.id };
}

// A user connected as a plain socket, closed with the test.
export async function socketUser(t, fields = {}) {
  const who = t.env.control.createUser({ username: uniq('p'), ...fields });
  const p = await peer(t.env.chatOrigin, who);
  t.closers.push(() => p.close());
  return Object.assign(p, { who });
}

export function roomOf(t, ids) {
  const code = uniq('rc');
  t.env.control.addRoom({ name: `Room ${code}`, creator: ids[0], members: ids, code });
  return code;
}

// The room shown in a window (on the paused clock when the window has one).
export async function showRoom(m, code, { clock = false } = {}) {
  await askOpenRoom(m.page, code);
  const listed = () => m.page.evaluate((c) => !!document.getElementById(`room-float-messages-${c}`), code);
  if (clock) await runUntil(m.page, listed, { what: `room ${code}'s list` });
  else await frameShown(m.page, code);
}

// A server event as the window's connection delivers it, to the window's own listeners.
export const arrive = (page, event, payload) => page.evaluate(([e, p]) => {
  for (const fn of window.bramlyneCore.getSocket().listeners(e)) fn(p);
}, [event, payload]);

// The prompts a window shows: the room's inline ones and the modals, with their texts.
export const prompts = (page) => page.evaluate(() => {
  const read = (root, part, where) => ({
    where,
    title: root.querySelector(`.remote-control-${part}-title`).textContent,
    titleHtml: root.querySelector(`.remote-control-${part}-title`).innerHTML,
    sub: root.querySelector(`.remote-control-${part}-sub`).textContent,
    countdown: root.querySelector(`.remote-control-${part}-countdown`).textContent,
    buttons: [...root.querySelectorAll('button')].map((b) => b.textContent),
  });
  return [
    ...[...document.querySelectorAll('.remote-control-inline-card')].filter((c) => c.querySelector('.remote-control-accept-btn'))
      .map((c) => read(c, 'inline', c.parentElement.id)),
    ...[...document.querySelectorAll('.remote-control-request-modal')].map((m) => read(m, 'request', 'modal')),
  ];
});

// The controller's own cards in a room's list (title and sub line).
export const cards = (page, code) => page.evaluate((c) => [...document.querySelectorAll(`#room-float-messages-${c} .remote-control-inline-card`)]
  .map((el) => [el.querySelector('.remote-control-inline-title')?.textContent, el.querySelector('.remote-control-inline-sub')?.textContent ?? null]), code);

// The controller's modal: title, status (null when hidden), and whether a picture is attached.
export const modal = (page) => page.evaluate(() => {
  const m = document.querySelector('.remote-control-modal');
  if (!m) return null;
  const status = m.querySelector('.remote-control-status');
  return {
    title: m.querySelector('.remote-control-modal-header span').textContent,
    status: status.style.display === 'none' ? null : status.textContent,
    attached: !!m.querySelector('video').srcObject,
  };
});

export const banner = (page) => page.evaluate(() => {
  const b = document.querySelector('.remote-control-banner');
  return b ? { text: b.querySelector('.remote-control-banner-text').textContent, buttons: [...b.querySelectorAll('button')].map((x) => x.textContent) } : null;
});

export const state = (page) => page.evaluate(() => window.bramlyneFeatures.remote.remoteState());

// Answers sent to the server by a user's sockets since a log position, as payloads.
export const sentOf = (t, userId, event, since = 0) => t.env.control.log.since(since)
  .filter((e) => e.kind === 'event' && e.userId === userId && e.event === event).map((e) => e.payload);
export const mark = (t) => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;

// The input events the host was asked to inject.
export const injected = (host) => host.calls('inject_input_event').map((c) => c.args.event);
