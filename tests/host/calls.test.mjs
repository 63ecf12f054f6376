// DM calls on the real host under openbox: two instances (slots 0 and 1) signed in as two friends
// with a DM, Chromium's fake devices granted by the host's own rule. Ann calls from her main
// window (as her DM window's call button does); Ben's call window rings in the background, above
// the others and asking for attention, and gives up "above" at its first focus; accepted, each
// side hears the other; the pin keeps it above while the focus moves; background blur is switched
// on in the call's settings; the window manager's close hangs up, and Ann's side sees the end.
// One call runs through the file, so the tests run in order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { TEST_LIMIT, execFileP, slotOf, tempHome, waitFor, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { WmMarker, activeXWindow, call as hostCall, focusX, isAbove, xWindow } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { endHosts, voiceHost } from './voice.mjs';
import { notices } from '../web/harness/notices.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const PASSWORD = 'call pass 1';
const ANN = 0;
const BEN = 1;
// Each window's title names its partner.
const TITLES = ['Video call — Ben', 'Video call — Ann'];
const BLUR_ROW = '.dm-call-fx-row[data-fx="blur"]';

let server, home, hosts, users, code, mains, marker;
// Per instance: the call window's page and X window, the main window's X window.
const call = [{}, {}];

before(async () => {
  server = await startDevServer({ port: 0, webPort: 0 });
  users = ['Ann', 'Ben'].map((displayName) => ({
    ...server.control.createUser({ username: `${displayName.toLowerCase()}.calls`, displayName, password: PASSWORD }), password: PASSWORD,
  }));
  server.control.befriend(users[ANN].user.id, users[BEN].user.id);
  ({ code } = server.control.openDm(users[ANN].user.id, users[BEN].user.id));
  home = tempHome();
  hosts = [voiceHost(home), voiceHost(home)];
  mains = [];
  for (const [i, h] of hosts.entries()) {
    await h.start();
    const main = await openCard(h, server.chatOrigin);
    await signIn(main, users[i].user.username, users[i].password);
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await waitFor(() => main.evaluate((c) => !!window.bramlyneCore.findChannel(c) && window.bramlyneCore.getSocket()?.connected, code), {
      what: 'the DM listed, connected',
    });
    mains.push(main);
    call[i].mainX = await xWindow(h, 'Bramlyne');
  }
  assert.deepEqual(hosts.map((h) => slotOf(h.pid)), [0, 1]);
  marker = await new WmMarker().start();
}, TEST_LIMIT);

after(() => endHosts({ hosts, home, server, marker }));

const isCallPage = (u) => u.startsWith('bramlyne://app/') && u.includes('popout=dmcall');
const viewOf = (page) => page.evaluate((row) => {
  const root = document.querySelector('.dm-call-win');
  return root ? { state: root.dataset.state, blurLine: root.querySelector(`${row} .dm-call-fx-sub`).textContent } : null;
}, BLUR_ROW);
async function viewIn(page, state) {
  try {
    await waitFor(async () => (await viewOf(page))?.state === state, { what: `the call view ${state}` });
  } catch (err) {
    throw new Error(`${err.message}\n${await page.evaluate(() => window.dmCallTrace?.()).catch(() => '')}`);
  }
}
// A click on a control of the call view, on the control itself (the ringing buttons bob).
const press = (page, selector) => page.evaluate((s) => document.querySelector(s).click(), selector);
const statesOf = async (win) => new Set((await xprop(win, '_NET_WM_STATE')).match(/_NET_WM_STATE_[A-Z_]+/g) || []);

// What a call window's connection has received: audio energy and packets, decoded frames.
const received = (page) => page.evaluate(async () => {
  const out = { energy: 0, packets: 0, frames: 0 };
  const pc = window.bramlyneFeatures.calls.dmCall.call?.pc;
  for (const r of pc ? (await pc.getStats()).values() : []) {
    if (r.type !== 'inbound-rtp') continue;
    if (r.kind === 'audio') {
      out.energy += r.totalAudioEnergy || 0;
      out.packets += r.packetsReceived || 0;
    }
    if (r.kind === 'video') out.frames += r.framesDecoded || 0;
  }
  return out;
});

test('a ring: the callee\'s window 560×460, frameless, above and asking for attention without the focus; "above" gone at its first focus; accepted, the microphone granted without a prompt and each side heard', TEST_LIMIT, async () => {
  await mains[ANN].evaluate((c) => window.bramlyneFeatures.calls.dmCall.toggle(c), code);
  // Ann's call window boots (a page's start bound), takes the focus, opens her devices and
  // places the call.
  const [dial, ring] = call;
  dial.page = await hosts[ANN].page(isCallPage);
  dial.win = await xWindow(hosts[ANN], TITLES[ANN]);
  await viewIn(dial.page, 'outgoing');
  ring.win = await xWindow(hosts[BEN], TITLES[BEN]);
  // Both show while it rings; each is noted when seen.
  const seen = new Set();
  await waitFor(async () => {
    for (const s of await statesOf(ring.win)) seen.add(s);
    return seen.has('_NET_WM_STATE_ABOVE') && seen.has('_NET_WM_STATE_DEMANDS_ATTENTION');
  }, { interval: 0, what: 'the ringing window above and asking for attention' }).catch((err) => {
    throw new Error(`${err.message}; seen ${[...seen]}`);
  });
  assert.equal(await activeXWindow(), Number(dial.win), 'the ring leaves the focus where it was');
  const geometry = await xwininfo(ring.win);
  assert.match(geometry, /Width: 560\b/);
  assert.match(geometry, /Height: 460\b/);
  // Motif hints: decorations named (flags bit 1) and none wanted.
  const motif = (await xprop(ring.win, '_MOTIF_WM_HINTS')).split('=')[1].split(',').map((x) => Number(x.trim()));
  assert.deepEqual([motif[0] & 2, motif[2]], [2, 0], 'frameless');

  ring.page = await hosts[BEN].page(isCallPage);
  await viewIn(ring.page, 'incoming');
  // The user clicks the ringing window: it gives up "above", and the window manager its call for attention.
  await focusX(ring.win);
  await waitFor(async () => {
    const s = await statesOf(ring.win);
    return !s.has('_NET_WM_STATE_ABOVE') && !s.has('_NET_WM_STATE_DEMANDS_ATTENTION');
  }, { what: 'the focused window neither above nor asking for attention' });
  assert.equal((await viewOf(ring.page)).state, 'incoming', 'still ringing');

  await press(ring.page, '.dm-call-accept');
  await Promise.all([viewIn(ring.page, 'active'), viewIn(dial.page, 'active')]);

  for (const { page } of call) {
    const media = await page.evaluate(() => {
      const c = window.bramlyneFeatures.calls.dmCall.call;
      return {
        mic: c.audioTrack?.readyState, micOn: c.micOn, simulated: c.micSim, cam: c.videoTrack?.readyState,
        ice: c.pc.getConfiguration().iceServers.flatMap((s) => [s.urls].flat()),
      };
    });
    // Chromium's fake devices themselves, not the simulated microphone: the host granted them
    // without asking anyone (an unanswered request would never open them).
    assert.deepEqual([media.mic, media.micOn, media.simulated, media.cam], ['live', true, false, 'live'], JSON.stringify(media));
    assert.ok(media.ice.length > 0 && media.ice.every((u) => /^stuns?:127\.0\.0\.1(:\d+)?$/.test(u)), `loopback ICE only: ${media.ice}`);
  }
  const start = await Promise.all(call.map(({ page }) => received(page)));
  await waitFor(async () => {
    const now = await Promise.all(call.map(({ page }) => received(page)));
    return now.every((n, i) => n.energy > start[i].energy && n.packets > start[i].packets);
  }, { what: 'audio energy and packets growing at both sides' });
});

test('the pin keeps the call window above as the focus moves; unpinned it gives "above" up', TEST_LIMIT, async () => {
  const { page, win } = call[BEN];
  assert.ok(page, 'the call of the test before');
  // A wait that runs out says what the window manager and the host each hold for the window.
  const waitAbove = (what) => waitFor(() => isAbove(win), { what }).catch(async (err) => {
    const label = await page.evaluate(() => window.bramlyneHostTransport.label);
    const onTop = await hostCall(page, 'plugin:window|is_always_on_top', { label });
    throw new Error(`${err.message}; states ${[...await statesOf(win)]}; the host's always-on-top ${JSON.stringify(onTop?.value)}`);
  });
  await press(page, '.dm-call-pin');
  await waitAbove('the pinned window above');
  assert.equal(await page.evaluate(() => document.querySelector('.dm-call-pin').getAttribute('aria-pressed')), 'true');
  for (const [i, target] of [[BEN, 'mainX'], [ANN, 'win'], [ANN, 'mainX'], [BEN, 'win'], [BEN, 'mainX']]) {
    await focusX(call[i][target]);
    // The window manager has handled the focus move, and the page's own off-and-on again.
    await marker.settle();
    await waitAbove(`above with the focus on ${target} of slot ${i}`);
  }
  await press(page, '.dm-call-pin');
  await waitFor(async () => !(await isAbove(win)), { what: 'the unpinned window below' });
  await focusX(call[ANN].win);
  await marker.settle();
  assert.equal(await isAbove(win), false, 'not above after the focus moved');
});

// Waits until the blur pipeline settles (failed, or masking frames): each step it makes (bytes of
// the segmenter's files received, a file fetched, the library run, the line's text) gets a full
// wait of its own, so a loaded machine is waited for while one that stops making progress fails.
async function blurSettled(page, fetched, bytes) {
  const look = () => page.evaluate(() => {
    const fx = window.bramlyneFeatures.calls.dmCall.call.fx;
    return { state: fx?.state, masked: fx?.stats.masked ?? 0, library: !!window.BramlyneVision, lines: window.blurLines.length };
  });
  const done = (x) => x.state === 'failed' || (x.state === 'ready' && x.masked > 0);
  const stepOf = (x) => `${bytes()}:${fetched.length}:${x.library}:${x.state}:${x.lines}`;
  let step = null;
  for (;;) {
    const x = await waitFor(async () => {
      const y = await look();
      return (done(y) || stepOf(y) !== step) && y;
    }, { what: `the blur's next step after ${step}` });
    if (done(x)) return x;
    step = stepOf(x);
  }
}

test('background blur switched on in the call\'s settings: the segmenter from our origin, and the state it reaches in the host\'s engine', TEST_LIMIT, async (t) => {
  const { page } = call[BEN];
  assert.ok(page, 'the call of the tests before');
  const [fetched, requested, glLines] = [[], [], []];
  page.on('request', (r) => requested.push(r.url()));
  page.on('requestfinished', (r) => fetched.push(r.url()));
  page.on('console', (m) => /webgl/i.test(m.text()) && glLines.push(m.text()));
  const network = await page.createCDPSession();
  await network.send('Network.enable');
  let bytes = 0;
  network.on('Network.dataReceived', (e) => (bytes += e.dataLength));
  t.after(() => network.detach().catch(() => {}));
  await press(page, '.dm-call-set');
  // The switch pressed, and from then on every text the line under it shows, in order (from the
  // records: each text as it was set, however quickly the next one followed).
  await page.evaluate((row) => {
    const el = document.querySelector(`${row} .dm-call-fx-sub`);
    window.blurLines = [];
    new MutationObserver((records) => {
      for (const node of records.flatMap((r) => [...r.addedNodes])) {
        if (window.blurLines.at(-1) !== node.textContent) window.blurLines.push(node.textContent);
      }
    }).observe(el, { childList: true });
    document.querySelector(row).click();
  }, BLUR_ROW);
  const settled = await blurSettled(page, fetched, () => bytes);
  const pipeline = await page.evaluate(() => {
    const c = window.bramlyneFeatures.calls.dmCall.call;
    const canvas = document.createElement('canvas');
    return { form: c.fx.form, mode: c.fxMode, lines: window.blurLines, webgl: !!(canvas.getContext('webgl2') || canvas.getContext('webgl')) };
  });
  t.diagnostic(`background blur in the host: form "${pipeline.form}" (${pipeline.form === 'frames' ? 'track processor' : 'canvas fallback'}), `
    + `lines ${JSON.stringify(pipeline.lines)}, WebGL ${pipeline.webgl ? 'present' : `absent (the library: ${glLines[0] ?? 'nothing'})`}`);
  assert.equal(pipeline.mode, 'ai');
  assert.ok(['frames', 'canvas'].includes(pipeline.form), pipeline.form);

  // Every file from our origin, nothing from anywhere else but the chat server. The module runs
  // (its integrity held) only once the binary's and the model's digests have; "On" below comes
  // only once its loader ran too and the segmenter was made.
  assert.equal(settled.library, true);
  const files = fetched.filter((u) => u.startsWith('bramlyne://app/segmenter/')).map((u) => u.split('/').pop()).sort();
  assert.deepEqual(files, ['selfie_segmentation_landscape.tflite', 'vision_bundle.js', 'vision_wasm_internal.js', 'vision_wasm_internal.wasm']);
  const elsewhere = requested.filter((u) => !/^(bramlyne:\/\/app\/|blob:|data:)/.test(u) && new URL(u).origin !== server.chatOrigin);
  assert.deepEqual(elsewhere, []);

  // Loaded, the segmenter is on. The library takes frames only as WebGL textures (on its CPU
  // delegate too): an engine without WebGL fails it at the first frame, and everything stays
  // blurred.
  const lines = ['Waking up the AI…', 'On — on-device AI'];
  if (pipeline.webgl) assert.equal(settled.state, 'ready');
  else lines.push('AI unavailable — blurring everything');
  assert.deepEqual(pipeline.lines, lines);
  // The partner decodes the blurred picture.
  const frames = (await received(call[ANN].page)).frames;
  await waitFor(async () => (await received(call[ANN].page)).frames > frames, { what: 'Ann decoding Ben\'s blurred camera' });

  await press(page, BLUR_ROW);
  await waitFor(async () => (await viewOf(page)).blurLine === 'Keeps you sharp, softens your room', { what: 'the blur off' });
});

test('the window manager\'s close of the call window hangs up: the partner\'s side sees the call end', TEST_LIMIT, async () => {
  const [dial, ring] = call;
  assert.ok(ring.win && dial.page, 'the call of the tests before');
  await execFileP('/usr/bin/python3', [path.resolve('tests/host/wm_close.py'), String(ring.win)]);
  await waitFor(async () => (await xWindowsByTitle(hosts[BEN].pid, TITLES[BEN])).length === 0, { what: 'Ben\'s call window gone' });
  await viewIn(dial.page, 'ended');
  await waitFor(async () => (await xWindowsByTitle(hosts[ANN].pid, TITLES[ANN])).length === 0, { what: 'Ann\'s call window gone' });
  // Neither has a DM window open: each main window tells of the end.
  for (const i of [ANN, BEN]) {
    const told = await waitFor(async () => (await notices(mains[i])).find((n) => /^Call ended · \d+:\d\d$/.test(n.message)), {
      what: `slot ${i} told the call ended`,
    });
    assert.equal(told.kind, 'info');
  }
});
