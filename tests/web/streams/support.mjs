// Shared steps of the stream tests: members of one room in its voice (room pop-outs of their own
// contexts, fake camera and screen), or members with a main window (whose pop-outs take their
// session from it); their engines' streams; the windows their hosts open; what a viewer window
// shows and decodes.
import { ready, roundTrip } from '../social/support.mjs';
import { frameShown } from '../rooms/support.mjs';
import { inVoice, until, waitInPage } from '../voice/support.mjs';

export { engineCall as engine } from '../voice/support.mjs';
export { click, connectedTo, joinAs, uniq, useVoiceEnv, voiceRoom } from '../voice/support.mjs';
export { roundTrip, until, waitInPage };

// Every peer connection of the user's pages is recorded with the configuration it was asked
// for; it is made with a loopback-only ICE list, so no look-up leaves the machine. A stream
// window logs each status it shows (and whether a stream is attached then), so a window that
// closes itself soon after can still be read.
function recordConnections() {
  document.addEventListener('DOMContentLoaded', () => {
    const text = document.getElementById('stream-popout-status-text');
    const video = document.getElementById('stream-popout-video');
    if (!text || !video) return;
    const log = () => console.log(`[test] status ${JSON.stringify({ text: text.textContent, attached: !!video.srcObject })}`);
    new MutationObserver(log).observe(text, { childList: true, characterData: true, subtree: true });
  });
  const Real = window.RTCPeerConnection;
  window.testConnections = [];
  window.RTCPeerConnection = class extends Real {
    constructor(config = {}, ...rest) {
      super({ ...config, iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }, ...rest);
      this.askedConfig = config;
      window.testConnections.push(this);
    }
  };
}

// A user's main window, connected; opts.voice: also the room's pop-out, in its voice; opts.local:
// the context's stored values (a theme, say).
export async function member(t, who, code, { voice = false, local } = {}) {
  const lobby = await t.open(who, { forFile: true, local });
  await lobby.context.addInitScript(recordConnections);
  await ready(t.env, lobby.page);
  const out = { who, id: who.user.id, host: lobby.host, main: lobby.page, context: lobby.context };
  if (voice) {
    const room = await lobby.host.open(`room-${code}`, {
      query: { popout: 'room', code }, session: { morva_token: who.token, morva_user: JSON.stringify(who.user) },
    });
    await frameShown(room.page, code);
    await inVoice(room.page, code);
    out.room = room.page;
  }
  return out;
}

export const viewLabel = (kind, code, target) => `${kind}-${code}-${target}`;

export function rendered(page) {
  return waitInPage(page, () => document.getElementById('stream-popout-view').style.display === 'flex', undefined,
    { what: 'the stream window rendered' });
}

// A stream window opened as the member's client opens it (core's openStreamPopout), rendered.
export async function openViewer(m, kind, code, target, { title = '', name = '', color = '' } = {}) {
  await m.main.evaluate(([k, c, id, ti, n, co]) => {
    window.bramlyneCore.openStreamPopout(k, c, id, ti, n, co);
  }, [kind, code, target, title, name, color]);
  const win = await m.host.waitForWindow(viewLabel(kind, code, target));
  await rendered(win.page);
  return win;
}

// What the window shows.
export const shown = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  const visible = (id) => $(id).style.display !== 'none';
  const title = $('stream-popout-title');
  const span = title.querySelector('span');
  const video = $('stream-popout-video');
  return {
    title: title.textContent,
    nameColor: span ? span.style.color : null,
    elements: title.children.length,
    icon: $('stream-popout-kind-icon').textContent,
    status: visible('stream-popout-status') ? $('stream-popout-status-text').textContent : null,
    volume: { icon: $('stream-popout-vol-icon').textContent, value: $('stream-popout-vol-value').textContent, slider: Number($('stream-popout-vol-slider').value), video: video.volume, muted: video.muted },
    buttons: ['stream-popout-live', 'stream-popout-vol-wrapper', 'stream-popout-viewers', 'stream-popout-pin', 'stream-popout-close', 'stream-popout-change', 'stream-popout-stop']
      .filter(visible).map((id) => id.replace('stream-popout-', '')),
    viewers: $('stream-popout-viewers-label').textContent,
    attached: !!video.srcObject,
  };
});

// The window's latest connection: decoded frames, codec, its state, how many were made, the
// ICE servers it asked for.
export const received = (page) => page.evaluate(async () => {
  const list = window.testConnections;
  const pc = list.at(-1);
  const out = { made: list.length, frames: 0, codec: null, state: pc ? pc.connectionState : null, asked: pc ? pc.askedConfig.iceServers : null };
  if (pc) {
    const stats = await pc.getStats();
    stats.forEach((r) => {
      if (r.type !== 'inbound-rtp' || r.kind !== 'video') return;
      out.frames += r.framesDecoded || 0;
      out.codec = stats.get(r.codecId)?.mimeType || out.codec;
    });
  }
  out.closedBefore = list.slice(0, -1).every((x) => x.signalingState === 'closed');
  return out;
});

// Frames keep coming on the latest connection.
export async function decoding(page, what) {
  await until(async () => (await received(page)).frames > 0, { what: `${what}: first frames` });
  const first = (await received(page)).frames;
  await until(async () => (await received(page)).frames > first, { what: `${what}: more frames` });
}

// The statuses a window showed, in order, each with whether a stream was attached.
export const statuses = (win) => win.console.filter((m) => m.text.startsWith('[test] status ')).map((m) => JSON.parse(m.text.slice(14)));

// A server event as the window's connection delivers it, to the window's own listeners.
export const arrive = (page, event, payload) => page.evaluate(([e, p]) => {
  for (const fn of window.bramlyneCore.getSocket().listeners(e)) fn(p);
}, [event, payload]);
export const seam = (page, name, ...args) => page.evaluate(([n, a]) => window.bramlyneCore.seams.call(n, ...a), [name, args]);

// The server has seen the user's webcam / screen as on (or off).
export const streamKnown = (t, code, id, kind, on = true) => until(() => {
  const v = t.env.control.voiceState(code);
  return (kind === 'cam' ? v.cams : v.screens).includes(id) === on;
}, { what: `${kind} of ${id} ${on ? 'on' : 'off'}` });

// The windows a host was asked to create: {label, title, url query}.
export function createdWindows(host) {
  return host.calls('plugin:webview|create_webview_window').map((c) => {
    const o = c.args.options;
    return { label: o.label, title: o.title, query: Object.fromEntries(new URL(o.url, 'http://x/').searchParams) };
  });
}
export const createdWindow = (host, label) => until(() => createdWindows(host).find((w) => w.label === label), { what: `window ${label} created` });

// The toolbar's view-screen button as shown: hidden, or its label, title and count.
export const viewScreen = (page, code) => page.evaluate((c) => {
  const b = document.getElementById(`room-float-tb-view-screen-${c}`);
  if (b.style.display === 'none') return { hidden: true, count: b.dataset.screenCount ?? null };
  const label = b.querySelector('.room-view-screen-label');
  return { text: label.textContent, title: label.title, count: b.dataset.screenCount };
}, code);

// The open picker's rows ({id, name, colour}), or null when none is open.
export const pickerRows = (page) => page.evaluate(() => {
  const pops = document.querySelectorAll('.room-screen-picker-popup');
  if (!pops.length) return null;
  return [...pops[0].querySelectorAll('.room-screen-picker-row')].map((r) => ({
    id: Number(r.dataset.userId), name: r.querySelector('.room-screen-picker-name').textContent,
    colour: r.querySelector('.room-screen-picker-name').style.color,
  }));
});
