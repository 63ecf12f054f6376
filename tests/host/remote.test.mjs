// Remote control on the real host under openbox, signed in as the controlled member, the
// controller a headless Chromium with a fake host: consent in the real window, the whole screen
// captured without a picker, the channel's messages placing the X pointer on the device pixel
// under a display scale and without, a press left open released when the session ends, an
// unanswered request declined when its countdown ends. And without a session: input only from
// the windows where a controlled session runs, no mouse button left down by a window that
// goes, the keyboard map put back however the host ends itself.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { HostProcess, OFFLINE_RESOLVER, TEST_LIMIT, execFileP, tempHome, waitFor, xWindowsByTitle, xwininfo } from './harness.mjs';
import { TrayHost, keysTo } from './desktop.mjs';
import { call, installProbe, openAppWindow, post, probeCall } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { notices } from '../web/harness/notices.mjs';
import { WEBRTC_ARGS } from '../web/harness/browser.mjs';
import { startEnv } from '../web/harness/env.mjs';
import { openLobby, ready } from '../web/social/support.mjs';

const X_INPUT = new URL('./x_input.py', import.meta.url).pathname;
// Debian's interpreter, which carries python3-xlib.
const xInput = async (what) => JSON.parse((await execFileP('/usr/bin/python3', [X_INPUT, what])).stdout);
const pointer = () => xInput('pointer');
const keymap = () => xInput('keymap');
// A corner of the desktop no window of the host covers.
const CORNER = { x: 1900, y: 1060 };
const inject = (page, event) => call(page, 'inject_input_event', { event });

async function buttonsDown(want, what) {
  await waitFor(async () => JSON.stringify((await pointer()).buttons) === JSON.stringify(want), { what });
}

test('input only from the main and room windows; a room window gone mid-drag leaves no button down', TEST_LIMIT, async () => {
  const host = await new HostProcess().start();
  try {
    const main = await host.page();
    await execFileP('xdotool', ['mousemove', '5', '5']);
    const dm = await openAppWindow(host, main, { label: 'dm-ann', url: 'index.html?popout=dm&code=ann', title: 'DM ann', visible: false });
    const room = await openAppWindow(host, main, {
      label: 'room-lobby', url: 'index.html?popout=room&code=lobby', title: 'Room lobby', visible: false,
    });
    for (const event of [{ kind: 'move', x: 40, y: 50 }, { kind: 'down', ...CORNER }]) {
      const { ok, error } = await inject(dm, event);
      assert.deepEqual({ ok, error }, { ok: false, error: 'inject_input_event not allowed on window "dm-ann"' });
    }
    assert.deepEqual(await pointer(), { x: 5, y: 5, buttons: [] }, 'the refused calls did nothing');

    // The room window holds the left and right buttons, the main window the middle one.
    for (const [page, event] of [[room, { kind: 'down', ...CORNER }], [room, { kind: 'down', button: 'right' }],
      [main, { kind: 'down', button: 'middle' }]]) {
      assert.equal((await inject(page, event)).ok, true, JSON.stringify(event));
    }
    assert.deepEqual(await pointer(), { ...CORNER, buttons: [1, 2, 3] });
    await post(room, 'plugin:window|destroy', { label: 'room-lobby' });
    await buttonsDown([2], 'the room window\'s buttons released');
    assert.equal((await inject(main, { kind: 'up', button: 'middle' })).ok, true);
    await buttonsDown([], 'every button up');
  } finally {
    await host.stop();
  }
});

// The spare keycode stays remapped for a second after its last use: quitting right after a
// character ends the process while it is remapped.
test('quit_app right after an accented character and a press: the keyboard map as before, no button down', TEST_LIMIT, async () => {
  const host = await new HostProcess().start();
  try {
    const main = await host.page();
    const before = await keymap();
    await main.evaluate((corner) => {
      const bridge = window.bramlyneCore.hostBridge;
      bridge.request('inject_input_event', { event: { kind: 'keydown', key: 'é' } })
        .then(() => bridge.request('inject_input_event', { event: { kind: 'down', ...corner } }))
        .then(() => bridge.request('quit_app', {}));
    }, CORNER);
    assert.deepEqual(await host.exited, { code: 0, signal: null });
    assert.deepEqual(await keymap(), before);
    assert.deepEqual((await pointer()).buttons, []);
  } finally {
    await host.stop();
  }
});

test('the tray\'s Quit while characters are typed: the keyboard map as before, no button down', TEST_LIMIT, async () => {
  const tray = await new TrayHost().start();
  const host = await new HostProcess().start();
  try {
    const main = await host.page();
    await tray.waitForItem();
    // The page hears nothing of the quit (its own handler would quit at once): the tray's
    // fallback ends the process.
    await installProbe(main);
    const before = await keymap();
    await tray.send({ cmd: 'click', label: 'Quit' });
    const [box] = await waitFor(async () => {
      const ids = await xWindowsByTitle(host.pid, 'Quit Bramlyne');
      return ids.length === 1 && ids;
    }, { what: 'the quit box' });
    await keysTo(box, 'Return');
    assert.equal((await probeCall(main, 'inject_input_event', { event: { kind: 'down', ...CORNER } })).ok, true);
    // Characters until the process ends (a call fails): the spare keycode is in use at the end.
    for (;;) {
      const typed = await probeCall(main, 'inject_input_event', { event: { kind: 'keydown', key: 'é' } }).catch(() => null);
      if (!typed?.ok) break;
    }
    assert.deepEqual(await host.exited, { code: 0, signal: null });
    assert.deepEqual(await keymap(), before);
    assert.deepEqual((await pointer()).buttons, []);
  } finally {
    await host.stop();
    tray.stop();
  }
});

// --- sessions ------------------------------------------------------------------------------

const PASSWORD = 'remote pass 1';
// The public STUN servers are never looked up: names resolve to nothing, and every peer
// connection asks a loopback address instead (the pages have no outside network either way).
// The engine's Chromium offers no loopback candidate, so the two sides meet on the machine's
// own address.
const HOST_FLAGS = `${OFFLINE_RESOLVER} --disable-features=WebRtcHideLocalIpsWithMdns`;
const CONTROLLER_ARGS = [...WEBRTC_ARGS, '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];
let env = null;
let users = 0;

before(async () => {
  env = await startEnv({ browserArgs: CONTROLLER_ARGS });
  env.control.setServerSetting('remote_control_enabled', 'true');
}, TEST_LIMIT);
after(async () => env?.close());

// In the page: peer connections on a loopback ICE list, and the data channels they make kept.
function loopbackIce() {
  if (window.testChannels) return;
  const Real = window.RTCPeerConnection;
  window.testChannels = [];
  window.testConnections = [];
  window.RTCPeerConnection = class extends Real {
    constructor(config = {}, ...rest) {
      super({ ...config, iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }, ...rest);
      window.testConnections.push(this);
    }

    createDataChannel(...args) {
      const channel = super.createDataChannel(...args);
      window.testChannels.push(channel);
      return channel;
    }
  };
}

// Ben signed in on a real host at display scale `scale`, Ann in the controller's browser.
async function members(scale) {
  const n = ++users;
  const [ann, ben] = ['Ann', 'Ben'].map((name) => env.control.createUser({ username: `${name.toLowerCase()}.remote${n}`, displayName: name, password: PASSWORD }));
  const home = tempHome();
  const host = new HostProcess({ home, env: { QTWEBENGINE_CHROMIUM_FLAGS: HOST_FLAGS, QT_SCALE_FACTOR: String(scale) } });
  await host.start();
  const main = await openCard(host, env.chatOrigin);
  await signIn(main, ben.user.username, PASSWORD);
  await waitFor(() => inLobby(main), { what: 'lobby' });
  await waitFor(() => main.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), { what: 'Ben connected' });
  await main.evaluate(loopbackIce);
  const lobby = await openLobby(env, ann);
  await ready(env, lobby.page);
  await lobby.page.evaluate(loopbackIce);
  const close = async () => {
    await lobby.close();
    await host.stop();
    home.cleanup();
  };
  return { ann, ben, host, main, controller: lobby.page, close };
}

const ask = (m) => m.controller.evaluate((id) => window.bramlyneCore.seams.call('requestRemoteControl', null, id, 'Ben'), m.ben.user.id);
const promptShown = (main) => main.evaluate(() => !!document.querySelector('.remote-control-request-modal .remote-control-accept-btn'));
const send = (m, message) => m.controller.evaluate((msg) => window.testChannels[0].send(JSON.stringify(msg)), message);
async function pointerAt(at, what) {
  await waitFor(async () => {
    const p = await pointer();
    return p.x === at.x && p.y === at.y;
  }, { what });
}

// Asked, accepted in the real window, the picture on the controller's side and its channel open.
async function controlled(m) {
  await ask(m);
  await waitFor(() => promptShown(m.main), { what: 'the consent modal' });
  await m.main.evaluate(() => document.querySelector('.remote-control-request-modal .remote-control-accept-btn').click());
  await waitFor(() => m.main.evaluate(() => !!document.querySelector('.remote-control-banner')), { what: 'the banner' });
  const picture = await waitFor(() => m.controller.evaluate(() => {
    const video = document.querySelector('.remote-control-video');
    const status = document.querySelector('.remote-control-status');
    const frames = video?.getVideoPlaybackQuality?.().totalVideoFrames || 0;
    // The frame count can run ahead of the size, which the element takes on a later task.
    return video && frames > 0 && video.videoWidth > 0 && status.style.display === 'none'
      && { width: video.videoWidth, height: video.videoHeight };
  }), { what: 'the picture decoded' }).catch(async (err) => {
    const states = (page) => page.evaluate(() => window.testConnections.map((pc) => `${pc.connectionState}/${pc.iceConnectionState}/${pc.iceGatheringState}`));
    throw new Error(`${err.message}: controller ${await states(m.controller)}, controlled ${await states(m.main)}`);
  });
  // The whole X screen (in its pixels, or the page's under a display scale): no picker, no
  // fake source.
  const page = await m.main.evaluate(() => ({ width: screen.width, height: screen.height }));
  assert.ok([JSON.stringify({ width: 1920, height: 1080 }), JSON.stringify(page)].includes(JSON.stringify(picture)), JSON.stringify(picture));
  await waitFor(() => m.controller.evaluate(() => window.testChannels[0]?.readyState === 'open'), { what: 'the input channel open' });
}

// An X window in a corner of the screen to press in, so a press reaches no window of the host.
async function pressTarget() {
  const proc = spawn('stdbuf', ['-oL', 'xev', '-geometry', '200x150+1700+900', '-name', 'bramlyne-remote-target', '-event', 'mouse'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  proc.stdout.on('data', (d) => (text += d));
  const m = await waitFor(() => /Outer window is (0x[0-9a-f]+)/.exec(text), { what: 'the press target' });
  await waitFor(async () => /Map State: IsViewable/.test(await xwininfo(m[1])), { what: 'the press target mapped' });
  return proc;
}

const MOVES = [
  [{ t: 'move', x: 0.25, y: 0.5 }, { x: 480, y: 540 }],
  [{ t: 'move', x: 0.75, y: 0.9 }, { x: 1440, y: 972 }],
  [{ t: 'move', x: -1, y: 2 }, { x: 0, y: 1079 }],
];

for (const scale of [1.5, 1]) {
  test(`at display scale ${scale}: consent in the real window, the screen shared, the pointer on the device pixel, a held press released at the end`, TEST_LIMIT, async () => {
    const m = await members(scale);
    let target = null;
    try {
      assert.equal(await m.main.evaluate(() => window.devicePixelRatio), scale);
      await controlled(m);
      for (const [message, at] of MOVES) {
        await send(m, message);
        await pointerAt(at, `${JSON.stringify(message)} at ${at.x},${at.y}`);
      }
      target = await pressTarget();
      await send(m, { t: 'down', x: 0.95, y: 0.9, button: 'left' });
      await waitFor(async () => JSON.stringify(await pointer()) === JSON.stringify({ x: 1824, y: 972, buttons: [1] }), { what: 'the press held' });
      // The controller stops; the controlled window lets the button go.
      await m.controller.evaluate(() => document.querySelector('.remote-control-stop-btn').click());
      await buttonsDown([], 'the press released');
      await waitFor(() => m.main.evaluate(() => !document.querySelector('.remote-control-banner')), { what: 'the banner gone' });
      assert.ok((await notices(m.main)).some((n) => n.message === 'Remote control session ended'));
      // Only host candidates went between the two: no STUN answer came from anywhere.
      const candidates = env.control.log.find((e) => e.kind === 'push' && e.event === 'remote-ice-candidate' && [m.ann.user.id, m.ben.user.id].includes(e.userId));
      assert.ok(candidates.length > 0);
      assert.ok(candidates.every((e) => / typ host/.test(e.payload.candidate.candidate)), JSON.stringify(candidates.map((e) => e.payload.candidate)));
    } finally {
      target?.kill();
      await m.close();
    }
  });
}

test('an unanswered request declines itself when its countdown ends', TEST_LIMIT, async () => {
  const m = await members(1);
  // The prompt counts round(2.4) = 2 s; the server would give up only later.
  env.control.setRemoteControlTtl(2400);
  try {
    const since = env.control.log.lastSeq();
    await ask(m);
    await waitFor(() => promptShown(m.main), { what: 'the consent modal' });
    await waitFor(() => m.main.evaluate(() => !document.querySelector('.remote-control-request-modal')), { what: 'the prompt gone' });
    const asked = env.control.log.find((e) => e.seq > since && e.kind === 'push' && e.event === 'remote-control-request' && e.userId === m.ben.user.id)[0];
    const answer = await env.control.log.waitFor((e) => e.seq > since && e.kind === 'event' && e.event === 'remote-control-response' && e.userId === m.ben.user.id);
    // The window's own decline, counted from the short time (30 s when it is not read).
    assert.deepEqual(answer.payload, { requestId: asked.payload.requestId, accepted: false });
    assert.ok(answer.at - asked.at < 15000, `answered after ${answer.at - asked.at} ms`);
    assert.equal(await m.main.evaluate(() => !!document.querySelector('.remote-control-banner')), false);
  } finally {
    env.control.setRemoteControlTtl(null);
    await m.close();
  }
});
