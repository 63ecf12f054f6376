// Screen capture and stream windows on the real host under Xvfb and openbox. The host grants a
// display capture to our pages only; with no picker it captures the whole X screen, and without
// a sound server it carries no sound. Two instances (slots 0 and 1) in one room's voice: a share
// sends the X screen (a colour painted on the root window shows in the frames, repainted live),
// one's camera window decodes the other's webcam, the other's screen window the shared screen,
// and a pinned viewer stays above as the focus moves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { SCREEN, TEST_LIMIT, slotOf, tempHome, waitFor } from './harness.mjs';
import { WmMarker, call, focusX, isAbove, invoke, openOutside, outsideServer, xWindow } from './pages.mjs';
import { paintRoot } from './desktop.mjs';
import { connectedTo, endHosts, joinFromPopout, voiceHost, voiceRoom } from './voice.mjs';
import { waitInPage } from '../web/harness/wait.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const CODE = 'streamhall';
const NAME = 'The Stream Hall';
// Two wallpapers no window of the client is painted in.
const [ROSE, SEA] = ['c83296', '1e64c8'];

// Fractions of a grid over the video's current frame that hold each colour ("rrggbb"), within
// what scaling and the codec leave of it; null before the first frame.
function framedColours(video, hexes) {
  if (!video || !video.videoWidth) return null;
  const [w, h] = [64, 36];
  const canvas = Object.assign(document.createElement('canvas'), { width: w, height: h });
  const g = canvas.getContext('2d', { willReadFrequently: true });
  g.drawImage(video, 0, 0, w, h);
  const px = g.getImageData(0, 0, w, h).data;
  return hexes.map((hex) => {
    const n = Number.parseInt(hex, 16);
    const want = [(n >> 16) & 255, (n >> 8) & 255, n & 255];
    let hits = 0;
    for (let i = 0; i < px.length; i += 4) if (want.every((v, k) => Math.abs(px[i + k] - v) <= 28)) hits += 1;
    return hits / (w * h);
  });
}

// Waits until the video that `locate` (a page expression) names shows `hex` where the root
// window is seen, and no trace of `other`.
async function showsWallpaper(page, locate, hex, other, what) {
  const probe = `(${framedColours})(${locate}, ${JSON.stringify([hex, other])})`;
  await waitFor(async () => {
    const f = await page.evaluate(probe);
    return f && f[0] > 0.03 && f[1] === 0;
  }, { what });
}

const voiceOf = (page, fn, arg) => page.evaluate(`(async (v, arg) => (${fn})(v, arg))(window.bramlyneCore.seams.call('voiceFor', ${JSON.stringify(CODE)}), ${JSON.stringify(arg ?? null)})`);

test('display capture: the whole X screen without sound for our pages, refused to an outside page', TEST_LIMIT, async () => {
  const outside = await outsideServer();
  const home = tempHome();
  const host = voiceHost(home);
  try {
    await host.start();
    const main = await host.page();
    const capture = (constraints) => navigator.mediaDevices.getDisplayMedia(constraints).then((s) => {
      const tracks = s.getTracks().map((t) => ({ kind: t.kind, label: t.label, width: t.getSettings().width, height: t.getSettings().height }));
      s.getTracks().forEach((t) => t.stop());
      return tracks;
    }, (e) => e.name);
    // No picker: the grant is the screen, whatever is asked; no sound server, no sound track.
    for (const constraints of [{ video: true }, { video: true, audio: true }]) {
      const tracks = await main.evaluate(capture, constraints);
      assert.equal(tracks.length, 1, `one track for ${JSON.stringify(constraints)}: ${JSON.stringify(tracks)}`);
      assert.equal(tracks[0].kind, 'video');
      assert.match(tracks[0].label, /^screen:/);
      assert.deepEqual([tracks[0].width, tracks[0].height], [SCREEN.width, SCREEN.height]);
    }
    const page = await openOutside(host, main, 'ytwatch-screen', `${outside.origin}/screen`);
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
    for (const constraints of [{ video: true }, { video: true, audio: true }]) {
      assert.equal(await page.evaluate(capture, constraints), 'NotAllowedError', JSON.stringify(constraints));
    }
  } finally {
    await host.kill('SIGKILL').catch(() => {});
    home.cleanup();
    outside.close();
  }
});

// Two instances in the room's voice for the tests below.
let server, home, hosts, users, ids, pops, mains, marker;

before(async () => {
  server = await startDevServer({ port: 0, webPort: 0 });
  users = ['Sharer.Sol', 'Watcher.Wen'].map((username) => ({ ...server.control.createUser({ username, password: 'stream pass 1' }), password: 'stream pass 1' }));
  ids = users.map((u) => u.user.id);
  voiceRoom(server, CODE, NAME, users);
  home = tempHome();
  hosts = [voiceHost(home), voiceHost(home)];
  [pops, mains] = [[], []];
  for (const [i, h] of hosts.entries()) {
    await h.start();
    const { main, pop } = await joinFromPopout(h, server, users[i], CODE, NAME);
    mains.push(main);
    pops.push(pop);
  }
  assert.deepEqual(hosts.map((h) => slotOf(h.pid)), [0, 1]);
  await Promise.all([connectedTo(pops[0], CODE, [ids[1]]), connectedTo(pops[1], CODE, [ids[0]])]);
  marker = await new WmMarker().start();
}, TEST_LIMIT);

after(() => endHosts({ hosts, home, server, marker }));

const sent = (event, since = 0) => server.control.log.since(since).filter((e) => e.kind === 'event' && e.event === event);

test('a screen share from the host sends the X screen, in its own track and to the other member, and Change captures it again; no sound, announced so', TEST_LIMIT, async () => {
  const [sharer, watcher] = pops;
  await paintRoot(ROSE);
  // The window background that follows the theme during a capture stays refused; the share
  // goes on without it.
  const label = await sharer.evaluate(() => window.bramlyneHostTransport.label);
  const refused = await call(sharer, 'plugin:window|set_background_color', { label, value: [0, 0, 0, 255] });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /not allowed/);

  assert.equal(await voiceOf(sharer, (v) => v.shareScreen()), true);
  const share = await voiceOf(sharer, (v) => ({
    sharing: v.isScreenSharing, hasAudio: v.screenHasAudio, kinds: v.screenStream.getTracks().map((t) => t.kind),
  }));
  assert.deepEqual(share, { sharing: true, hasAudio: false, kinds: ['video'] });
  const started = sent('screen-share-started').filter((e) => e.userId === ids[0]);
  assert.deepEqual(started.map((e) => e.payload.hasAudio), [false]);
  await waitInPage(watcher, ([c, id]) => window.bramlyneCore.seams.call('voiceFor', c).screenSharers.has(id), [CODE, ids[0]], {
    what: 'the other member told of the share',
  });

  await sharer.evaluate((c) => {
    const v = document.createElement('video');
    v.muted = true;
    // The share's own stream, whose tracks a change of source swaps in place.
    v.srcObject = window.bramlyneCore.seams.call('voiceFor', c).screenStream;
    v.play();
    window.ownShare = v;
  }, CODE);
  const bothShow = (hex, other, what) => Promise.all([[sharer, 'window.ownShare', 'the own track'], [watcher, 'window.meshShare', 'the other member']]
    .map(([page, video, who]) => showsWallpaper(page, video, hex, other, `${who} ${what}`)));
  // The other member's mesh connection carries it too.
  await waitFor(() => watcher.evaluate(([c, id]) => {
    const pc = window.bramlyneCore.seams.call('voiceFor', c).peers.get(id)?.connection;
    const tracks = (pc ? pc.getReceivers() : []).map((r) => r.track).filter((t) => t.kind === 'video' && t.readyState === 'live');
    if (!tracks.length) return false;
    const v = document.createElement('video');
    v.muted = true;
    v.srcObject = new MediaStream(tracks);
    v.play();
    window.meshShare = v;
    return true;
  }, [CODE, ids[0]]), { what: 'the screen on the other member\'s mesh connection' });
  await bothShow(ROSE, SEA, 'showing the rose wallpaper');
  await paintRoot(SEA);
  await bothShow(SEA, ROSE, 'following the sea wallpaper');

  // Change captures the screen again: a new track, swapped in, still the screen.
  const before = await voiceOf(sharer, (v) => v.screenStream.getVideoTracks()[0].id);
  assert.equal(await voiceOf(sharer, (v) => v.changeScreenSource()), true);
  const changed = await voiceOf(sharer, (v) => ({
    ids: v.screenStream.getVideoTracks().map((t) => t.id), kinds: v.screenStream.getTracks().map((t) => t.kind), hasAudio: v.screenHasAudio,
  }));
  assert.notEqual(changed.ids[0], before);
  assert.deepEqual([changed.kinds, changed.hasAudio], [['video'], false]);
  await paintRoot(ROSE);
  await bothShow(ROSE, SEA, 'showing the changed capture');
});

// The viewer window of `kind` for `target`, opened in instance `i` as the member list does; its
// page and X window.
async function openViewer(i, kind, target, title) {
  await pops[i].evaluate(([k, c, id, t]) => window.bramlyneCore.openStreamPopout(k, c, id, t), [kind, CODE, target, title]);
  const page = await hosts[i].page((u) => u.includes(`popout=${kind}`) && u.includes(`code=${CODE}`) && u.includes(`targetUserId=${target}`));
  return { page, win: await xWindow(hosts[i], title) };
}

const VIDEO = "document.getElementById('stream-popout-video')";
const decodedFrames = (page) => page.evaluate(`${VIDEO}?.getVideoPlaybackQuality().totalVideoFrames ?? 0`);
let camWindow;

test('viewer windows decode: one instance\'s camera window the other\'s webcam, the other\'s screen window the X screen', TEST_LIMIT, async () => {
  const [sharer, watcher] = pops;
  const since = server.control.log.since(0).at(-1)?.seq ?? 0;
  if (!(await voiceOf(sharer, (v) => v.isScreenSharing))) assert.equal(await voiceOf(sharer, (v) => v.shareScreen()), true);
  await voiceOf(watcher, (v) => v.startWebcam());
  assert.equal(await voiceOf(watcher, (v) => v.isWebcamActive), true);

  await paintRoot(ROSE);
  const screen = await openViewer(1, 'screen', ids[0], 'Sol Screen');
  await showsWallpaper(screen.page, VIDEO, ROSE, SEA, 'the screen window showing the rose wallpaper');
  await paintRoot(SEA);
  await showsWallpaper(screen.page, VIDEO, SEA, ROSE, 'the screen window following the sea wallpaper');

  camWindow = await openViewer(0, 'cam', ids[1], 'Wen Camera');
  const first = await waitFor(async () => (await decodedFrames(camWindow.page)) > 0 && decodedFrames(camWindow.page), {
    what: 'the camera window decoding',
  });
  await waitFor(async () => (await decodedFrames(camWindow.page)) > first, { what: 'the camera window decoding on' });
  for (const page of [screen.page, camWindow.page]) {
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('stream-popout-status')).display), 'none');
  }

  // The viewers' own candidates, as the server relayed them: addresses, no mDNS names.
  const viewerSockets = new Set(sent('stream-window-request', since).map((e) => e.socketId));
  const candidates = sent('stream-window-ice', since).filter((e) => viewerSockets.has(e.socketId))
    .map((e) => String(e.payload.candidate?.candidate ?? '')).filter(Boolean);
  assert.ok(candidates.length > 0, 'the viewers sent candidates');
  for (const c of candidates) assert.match(c.split(' ')[4], /^[0-9a-f.:]+$/i, c);
});

test('a pinned viewer keeps "above" as the focus moves to other windows', TEST_LIMIT, async () => {
  assert.ok(camWindow, 'the camera window of the test before');
  const { page, win } = camWindow;
  const label = await page.evaluate(() => window.bramlyneHostTransport.label);
  await page.evaluate(() => document.getElementById('stream-popout-pin').click());
  await waitFor(async () => (await invoke(page, 'plugin:window|is_always_on_top', { label })) === true, { what: 'the viewer pinned' });
  await waitFor(() => isAbove(win), { what: 'the pinned viewer above' });
  for (const [i, title] of [[0, 'Bramlyne'], [1, NAME], [0, NAME]]) {
    await focusX(await xWindow(hosts[i], title));
    // The window manager has handled the focus move, and the page's own off-and-on again.
    await marker.settle();
    await waitFor(() => isAbove(win), { what: `above with the focus on ${title} of slot ${i}` });
  }
});
