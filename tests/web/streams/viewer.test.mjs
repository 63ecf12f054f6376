// The stream viewer windows: another member's camera or screen opened through core's opener,
// titled in the member's colour, decoding the sharer's frames over a connection of its own;
// the ended and unavailable states, failures, a later offer, events for others; closing in
// order; the volume of each member; pin; the own-stream windows as the share's control with
// their viewer count; nonsense in queries, events and storage.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { flushWindow } from '../social/support.mjs';
import { until, useVoiceEnv, voiceRoom, waitInPage } from '../voice/support.mjs';
import { arrive, decoding, engine, member, openViewer, received, rendered, shown, statuses, viewLabel } from './support.mjs';

const t = useVoiceEnv();
const mark = () => (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;
const sentBy = (id, event, since) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === id && e.event === event);
const socketId = (page) => page.evaluate(() => window.bramlyneCore.getSocket().id);
const busEvents = (host, label, event) => host.calls((c) => c.cmd === 'plugin:event|emit' && c.label === label && c.args.event === event);
const destroyed = (host, label) => host.calls((c) => c.cmd === 'plugin:window|destroy' && c.label === label);
const PUBLIC_STUN = [{ urls: 'stun:stun.l.google.com:19302' }, { urls: 'stun:stun1.l.google.com:19302' }];

describe('viewer windows of another member\'s streams', () => {
  let code;
  let a;
  let b;

  test('a camera window opened through the client: the member\'s name in colour, H264 frames over the public STUN pair, watching registered', async () => {
    const room = voiceRoom(t, 2);
    code = room.code;
    a = await member(t, room.who[0], code, { voice: true });
    b = await member(t, room.who[1], code);
    assert.deepEqual([(await engine(a.room, code, 'startWebcam')).result, (await engine(a.room, code, 'shareScreen')).result], [true, true]);
    await until(() => {
      const v = t.env.control.voiceState(code);
      return v.cams.includes(a.id) && v.screens.includes(a.id);
    }, { what: 'both streams known to the server' });

    const since = mark();
    const cam = await openViewer(b, 'cam', code, a.id, { title: "Ann's Camera", name: 'Ann', color: '#ff8800' });
    await decoding(cam.page, 'the camera window');
    const got = await received(cam.page);
    const h264 = await cam.page.evaluate(() => RTCRtpReceiver.getCapabilities('video').codecs.some((x) => /h264/i.test(x.mimeType)));
    assert.match(got.codec, h264 ? /H264/i : /VP8/i);
    assert.deepEqual(got.asked, PUBLIC_STUN);
    const s = await shown(cam.page);
    assert.deepEqual([s.title, s.nameColor, s.icon, s.status, s.attached], ["Ann's Camera", 'rgb(255, 136, 0)', '📷', null, true]);
    assert.deepEqual(s.buttons, ['vol-wrapper', 'pin', 'close'], 'a viewer\'s buttons');
    assert.equal(cam.state.title, "Ann's Camera");
    assert.deepEqual(sentBy(b.id, 'webcam-view-start', since).map((e) => e.payload), [{ code, cameraUserId: a.id }]);
    assert.deepEqual(sentBy(b.id, 'stream-window-request', since).map((e) => e.payload), [{ code, targetUserId: a.id, kind: 'cam' }]);
    assert.deepEqual(t.env.control.voiceState(code).watchers.cam, { [a.id]: [b.id] });

    // Minimise, and closing: the unwatch goes out, then the bus event, which the window waits
    // for before it goes.
    await cam.page.click('#stream-popout-min');
    await b.host.waitFor(() => cam.state.minimized, 'minimised');
    const gate = b.host.holdCommand('plugin:event|emit');
    try {
      await cam.page.click('#stream-popout-close');
      await b.host.waitFor(() => gate.calls.some((c) => c.args.event === 'stream-popout-closed'), 'the bus event sent');
      await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === b.id && e.event === 'webcam-view-stop');
      await b.host.settle();
      assert.deepEqual(destroyed(b.host, cam.label), [], 'not gone while the bus holds the event');
      assert.deepEqual(gate.calls.filter((c) => c.args.event === 'stream-popout-closed').map((c) => c.args.payload), [{ code, kind: 'cam', targetUserId: a.id }]);
    } finally {
      gate.release(null);
    }
    await b.host.waitFor(() => cam.closed, 'the window destroyed');
    assert.equal(destroyed(b.host, cam.label).length, 1);
    assert.deepEqual(sentBy(b.id, 'webcam-view-stop', since).map((e) => e.payload), [{ code, cameraUserId: a.id }]);
    await until(() => !t.env.control.voiceState(code).watchers.cam[a.id]?.length, { what: 'off the camera\'s list' });
  });

  test('titles: a colour that is not a colour, or a name alone, gives the plain title; names are text; a target that is no number asks for nothing', async () => {
    const cases = [
      // what, kind, opener's arguments, title shown, coloured, elements in the title
      ['a style variable', 'cam', { title: "Ann's Camera", name: 'Ann', color: 'var(--accent)' }, "Ann's Camera", null, 0],
      ['a name without a colour', 'screen', { title: "Ann's screen", name: 'Ann' }, "Ann's screen", null, 0],
      ['no title', 'screen', {}, 'Screen share', null, 0],
      ['markup in the name', 'screen', { title: 'x', name: '<b>Ann</b>', color: '#abc' }, "<b>Ann</b>'s screen", 'rgb(170, 187, 204)', 1],
    ];
    for (const [what, kind, opts, title, color, elements] of cases) {
      const win = await openViewer(b, kind, code, a.id, opts);
      const s = await shown(win.page);
      assert.deepEqual([s.title, s.nameColor, s.elements, s.icon], [title, color, elements, kind === 'cam' ? '📷' : '🖥️'], what);
      assert.equal(win.state.title, opts.title || 'Screen share', `${what}: the window's title`);
      await win.page.click('#stream-popout-close');
      await b.host.waitFor(() => win.closed, `${what}: closed`);
    }

    const since = mark();
    const win = await openViewer(b, 'cam', code, 'abc', { title: 'Camera' });
    await flushWindow(t.env, win.page, b.id, 'no target');
    assert.deepEqual([...sentBy(b.id, 'stream-window-request', since), ...sentBy(b.id, 'webcam-view-start', since)], []);
    assert.equal((await shown(win.page)).status, 'Connecting…');
    await win.page.click('#stream-popout-close');
    await b.host.waitFor(() => win.closed, 'closed');
    assert.deepEqual(sentBy(b.id, 'webcam-view-stop', since), []);
  });

  test('volume per member, shared by the camera and screen windows: 100 when unreadable, clamped, 0 muted; the range stores it', async () => {
    const key = 'morva_stream_volumes';
    const cases = [
      // stored text (null: none), volume, muted, icon
      [null, 100, false, '🔊'],
      ['not json', 100, false, '🔊'],
      ['[40]', 100, false, '🔊'],
      [JSON.stringify({ [a.id]: '40' }), 100, false, '🔊'],
      [JSON.stringify({ [a.id]: 0 }), 0, true, '🔇'],
      [JSON.stringify({ [a.id]: 250 }), 100, false, '🔊'],
      [JSON.stringify({ [a.id]: -3 }), 0, true, '🔇'],
      [JSON.stringify({ [a.id]: 33.4 }), 33, false, '🔉'],
    ];
    for (const [stored, volume, muted, icon] of cases) {
      await b.main.evaluate(([k, v]) => (v === null ? localStorage.removeItem(k) : localStorage.setItem(k, v)), [key, stored]);
      const win = await openViewer(b, 'cam', code, a.id);
      const s = await shown(win.page);
      assert.deepEqual(s.volume, { icon, value: `${volume}%`, slider: volume, video: volume / 100, muted }, String(stored));
      await win.page.click('#stream-popout-close');
      await b.host.waitFor(() => win.closed, 'closed');
    }

    await b.main.evaluate((k) => localStorage.setItem(k, JSON.stringify({ 999: 70 })), key);
    const cam = await openViewer(b, 'cam', code, a.id);
    await cam.page.click('#stream-popout-vol-toggle');
    assert.equal(await cam.page.isVisible('#stream-popout-vol-slider'), true, 'the panel opens');
    await cam.page.fill('#stream-popout-vol-slider', '40');
    assert.deepEqual((await shown(cam.page)).volume, { icon: '🔉', value: '40%', slider: 40, video: 0.4, muted: false });
    // Another window of the origin sees a storage write a moment later.
    const stored = () => b.main.evaluate((k) => localStorage.getItem(k), key);
    await until(async () => JSON.parse(await stored())[a.id] !== undefined, { what: 'the volume stored' });
    assert.deepEqual(JSON.parse(await stored()), { 999: 70, [a.id]: 40 });
    await cam.page.click('#stream-popout-video-wrap', { position: { x: 10, y: 40 } });
    assert.equal(await cam.page.isVisible('#stream-popout-vol-slider'), false, 'a click elsewhere closes the panel');
    const screen = await openViewer(b, 'screen', code, a.id);
    assert.deepEqual((await shown(screen.page)).volume, { icon: '🔉', value: '40%', slider: 40, video: 0.4, muted: false });
    await screen.page.click('#stream-popout-vol-toggle');
    await screen.page.fill('#stream-popout-vol-slider', '0');
    assert.deepEqual((await shown(screen.page)).volume, { icon: '🔇', value: '0%', slider: 0, video: 0, muted: true });
    for (const w of [cam, screen]) await w.page.click('#stream-popout-close');
    await b.host.waitFor(() => cam.closed && screen.closed, 'both closed');
  });

  test('pin: set_window_pinned and on top, on top again after losing focus; unpinned stays off; a refused pin is logged', async () => {
    const win = await openViewer(b, 'screen', code, a.id);
    const onTop = () => b.host.calls((c) => c.cmd === 'plugin:window|set_always_on_top' && c.label === win.label).map((c) => c.args.value);
    const pin = () => win.page.evaluate(() => {
      const el = document.getElementById('stream-popout-pin');
      return [el.classList.contains('is-pinned'), el.getAttribute('aria-pressed'), el.title, el.getAttribute('aria-label')];
    });
    assert.deepEqual(await pin(), [false, 'false', 'Pin on top', 'Pin on top']);
    b.host.focus(win.label);
    await win.page.click('#stream-popout-pin');
    await b.host.waitFor(() => b.host.pinned.has(win.label) && win.state.alwaysOnTop, 'pinned');
    assert.deepEqual(await pin(), [true, 'true', 'Unpin', 'Unpin']);
    assert.deepEqual(b.host.calls((c) => c.cmd === 'set_window_pinned' && c.label === win.label).map((c) => c.args), [{ pinned: true }]);
    assert.deepEqual(onTop(), [true]);
    b.host.focus('main');
    await b.host.waitFor(() => onTop().length === 3, 'on top set again');
    assert.deepEqual([onTop(), win.state.alwaysOnTop], [[true, false, true], true]);

    b.host.focus(win.label);
    await win.page.click('#stream-popout-pin');
    await b.host.waitFor(() => !b.host.pinned.has(win.label) && !win.state.alwaysOnTop, 'unpinned');
    assert.deepEqual(await pin(), [false, 'false', 'Pin on top', 'Pin on top']);
    b.host.focus('main');
    await b.host.settle();
    assert.deepEqual(onTop(), [true, false, true, false], 'no change when unpinned');

    b.host.failCommand('set_window_pinned', 'refused');
    await win.page.click('#stream-popout-pin');
    await until(() => win.console.some((m) => m.type === 'error' && m.text.includes('set_window_pinned failed')), { what: 'the refusal logged' });
    assert.equal(onTop().at(-1), true, 'on top even so');
    b.host.clearScript();
    await win.page.click('#stream-popout-close');
    await b.host.waitFor(() => win.closed, 'closed');
  });

  test('events for other rooms, other senders and nonsense are ignored; a later offer replaces the connection; a bad offer: "Could not connect"; a failed one: "Connection lost"', async () => {
    const win = await openViewer(b, 'cam', code, a.id);
    await decoding(win.page, 'the camera window');
    const sharer = await socketId(a.room);
    const viewer = await socketId(win.page);
    const ignored = [
      ['stream-window-closed', { code: 'other', fromSocketId: sharer }],
      ['stream-window-closed', { code, fromSocketId: 'someone-else' }],
      ['stream-window-closed', { fromSocketId: sharer }],
      ['stream-window-unavailable', { code: 'other' }],
      ['stream-window-unavailable', { channelCode: code }],
      ['stream-window-unavailable', null],
      ['stream-window-offer', { code: 'other', fromSocketId: sharer, offer: { type: 'offer', sdp: 'x' } }],
      ['stream-window-offer', { code, fromSocketId: sharer }],
      ['stream-window-offer', 'nonsense'],
      ['stream-window-ice', { code, fromSocketId: 'someone-else', candidate: { candidate: 'x' } }],
      ['stream-window-ice', 7],
    ];
    for (const [event, payload] of ignored) await arrive(win.page, event, payload);
    await decoding(win.page, 'after events for others');
    const still = await received(win.page);
    assert.deepEqual([still.made, (await shown(win.page)).status, win.closed], [1, null, false]);

    // The sharer offers again (its window asked anew): a new connection, the old one closed.
    t.env.control.pushVoiceEvent(code, 'stream-window-request', { fromSocketId: viewer, kind: 'cam' }, a.id);
    await until(async () => (await received(win.page)).made === 2, { what: 'the second connection' });
    await decoding(win.page, 'the second connection');
    assert.equal((await received(win.page)).closedBefore, true, 'the first one closed');

    // An offer that cannot be answered, relayed from the sharer's own socket.
    await a.room.evaluate(([c, to]) => {
      window.bramlyneCore.getSocket().emit('stream-window-offer', { code: c, toSocketId: to, offer: { type: 'offer', sdp: 'v=0 nonsense' } });
    }, [code, viewer]);
    await waitInPage(win.page, () => document.getElementById('stream-popout-status-text').textContent === 'Could not connect'
      && document.getElementById('stream-popout-status').style.display === 'flex', undefined, { what: 'Could not connect' });
    assert.ok(win.console.some((m) => m.type === 'error' && m.text.includes('[StreamPopout] Failed to answer offer:')));

    t.env.control.pushVoiceEvent(code, 'stream-window-request', { fromSocketId: viewer, kind: 'cam' }, a.id);
    await until(async () => (await received(win.page)).made === 4, { what: 'connected again' });
    await decoding(win.page, 'the fourth connection');
    assert.equal((await shown(win.page)).status, null);
    await win.page.evaluate(() => {
      const pc = window.testConnections.at(-1);
      Object.defineProperty(pc, 'connectionState', { get: () => 'failed' });
      pc.dispatchEvent(new Event('connectionstatechange'));
    });
    assert.deepEqual([(await shown(win.page)).status, (await shown(win.page)).attached], ['Connection lost', true], 'the last frame stays');
    await win.page.click('#stream-popout-close');
    await b.host.waitFor(() => win.closed, 'closed');
  });

  test('ended and unavailable close the window by themselves, without "stream-popout-closed"', async () => {
    const cases = [
      // what, kind, what happens, status
      ['the server refuses', 'cam', () => t.env.control.refuseStreamRequests(1), 'No longer available'],
      ['the pair is dropped', 'cam', () => t.env.control.dropStreamPair(code, b.id), 'Camera ended'],
      ['the sharer stops', 'screen', () => engine(a.room, code, 'stopScreenShare'), 'Screen share ended'],
      ['a stream that is off', 'screen', () => null, 'No longer available'],
    ];
    for (const [what, kind, act, status] of cases) {
      const since = mark();
      const before = busEvents(b.host, viewLabel(kind, code, a.id), 'stream-popout-closed').length;
      const refused = status === 'No longer available';
      if (refused) await act();
      const win = await openViewer(b, kind, code, a.id);
      if (!refused) {
        await decoding(win.page, what);
        await act();
      }
      await b.host.waitFor(() => win.closed, `${what}: closed by itself`);
      assert.deepEqual(statuses(win).at(-1), { text: status, attached: false }, `${what}: the last status, the stream detached`);
      assert.equal(busEvents(b.host, win.label, 'stream-popout-closed').length, before, `${what}: no stream-popout-closed`);
      assert.equal(destroyed(b.host, win.label).length > 0, true);
      const unwatch = kind === 'cam' ? 'webcam-view-stop' : 'stream-unwatch';
      assert.equal(sentBy(b.id, unwatch, since).length, 1, `${what}: unwatched`);
    }
  });
});

describe('own-stream windows', () => {
  let code;
  let a;
  let cam;
  let screen;
  const spies = (page) => page.evaluate(() => window.testStreamCalls.splice(0));

  test('"My Camera" and "My Screen" show the own streams: no watching, the screen with LIVE, Stop and Change, the camera with its viewers', async () => {
    const room = voiceRoom(t, 1);
    code = room.code;
    a = await member(t, room.who[0], code, { voice: true });
    // The controls record their calls and switch the engine themselves.
    await a.room.evaluate((c) => {
      const { seams } = window.bramlyneCore;
      window.testStreamCalls = [];
      const e = () => seams.call('voiceFor', c);
      const acts = { toggleWebcam: () => e().stopWebcam(), toggleScreenShare: () => e().stopScreenShare(), pickNewScreenSource: () => {} };
      for (const [name, act] of Object.entries(acts)) {
        seams.provide(name, (...args) => {
          window.testStreamCalls.push([name, ...args]);
          act();
        }, { replace: true });
      }
    }, code);
    const since = mark();
    await engine(a.room, code, 'startWebcam');
    await engine(a.room, code, 'shareScreen');
    cam = await a.host.waitForWindow(viewLabel('cam', code, a.id));
    screen = await a.host.waitForWindow(viewLabel('screen', code, a.id));
    await Promise.all([rendered(cam.page), rendered(screen.page)]);
    await Promise.all([decoding(cam.page, 'My Camera'), decoding(screen.page, 'My Screen')]);
    const [sc, ss] = [await shown(cam.page), await shown(screen.page)];
    assert.deepEqual([sc.title, sc.buttons, sc.viewers], ['My Camera', ['vol-wrapper', 'viewers', 'pin', 'close'], '👁 0']);
    assert.deepEqual([ss.title, ss.buttons, ss.viewers], ['My Screen', ['live', 'viewers', 'pin', 'change', 'stop'], '👁 0']);
    assert.equal(ss.volume.muted, true, 'the own shared sound is not played back');
    await flushWindow(t.env, cam.page, a.id, 'own windows');
    for (const event of ['webcam-view-start', 'stream-watch']) assert.deepEqual(sentBy(a.id, event, since), [], event);
    assert.equal(sentBy(a.id, 'stream-window-request', since).length, 2);
    for (const w of [cam, screen]) {
      await a.host.waitFor(() => busEvents(a.host, w.label, 'room-viewers-request').length === 2, `${w.label}: asked twice`);
      assert.deepEqual(busEvents(a.host, w.label, 'room-viewers-request').map((c) => c.args.payload), [{ code }, { code }]);
    }
  });

  test('the viewer count: both lists added, from the main and the room window only, for this room only', async () => {
    const snapshot = (fields) => ({ code, cam: [], screen: [], sharingCam: true, sharingScreen: true, ...fields });
    const send = (page, payload) => page.evaluate((p) => window.bramlyneCore.hostBridge.emit('room-viewers-data', p), payload);
    const cases = [
      // what, sender, payload, count shown after
      ['one viewer of the camera', a.room, snapshot({ cam: [{ id: 7, username: 'x' }] }), '👁 1'],
      ['a member watching both counts twice', a.main, snapshot({ cam: [{ id: 7 }], screen: [{ id: 7 }, { id: 8 }] }), '👁 3'],
      ['another room', a.room, snapshot({ code: 'other', cam: [{ id: 1 }] }), '👁 3'],
      ['no code', a.room, { cam: [{ id: 1 }] }, '👁 3'],
      ['a window that may not say', screen.page, snapshot({ cam: [{ id: 1 }] }), '👁 3'],
      ['lists that are not lists', a.room, snapshot({ cam: 'x', screen: { length: 4 } }), '👁 0'],
      ['nothing at all', a.room, null, '👁 0'],
      ['one viewer of the screen', a.room, snapshot({ screen: [{ id: 9 }] }), '👁 1'],
    ];
    for (const [what, page, payload, count] of cases) {
      await send(page, payload);
      await a.host.settle();
      assert.deepEqual([(await shown(cam.page)).viewers, (await shown(screen.page)).viewers], [count, count], what);
    }
    await cam.page.click('#stream-popout-viewers');
    const open = await a.host.waitForCall((c) => c.cmd === 'plugin:webview|create_webview_window' && c.args.options.label === `viewers-${code}`);
    assert.match(open.args.options.url, /popout=viewers/);
  });

  test('Change asks for a new source; Stop ends the share; closing "My Camera" turns the webcam off', async () => {
    await screen.page.click('#stream-popout-change');
    await until(async () => (await a.room.evaluate(() => window.testStreamCalls.length)) === 1, { what: 'the change asked' });
    assert.deepEqual(await spies(a.room), [['pickNewScreenSource', code, true]]);
    assert.equal(screen.closed, false);

    for (const [w, button, kind, stopped] of [[screen, '#stream-popout-stop', 'screen', 'screens'], [cam, '#stream-popout-close', 'cam', 'cams']]) {
      await w.page.click(button);
      await a.host.waitFor(() => w.closed, `${kind}: closed`);
      assert.deepEqual(busEvents(a.host, w.label, 'stream-popout-closed').map((c) => c.args.payload), [{ code, kind, targetUserId: a.id }]);
      await until(async () => (await a.room.evaluate(() => window.testStreamCalls.length)) === 1, { what: `${kind}: the toggle` });
      assert.deepEqual(await spies(a.room), [[kind === 'cam' ? 'toggleWebcam' : 'toggleScreenShare', code]]);
      await until(() => !t.env.control.voiceState(code)[stopped].includes(a.id), { what: `${kind}: the stream off` });
    }
    assert.deepEqual(t.env.control.voiceState(code).pairs, []);
  });

  test('a share that stops elsewhere closes its window without "stream-popout-closed"', async () => {
    await engine(a.room, code, 'startWebcam');
    const again = await a.host.waitForWindow(viewLabel('cam', code, a.id));
    await rendered(again.page);
    await decoding(again.page, 'My Camera again');
    const before = busEvents(a.host, again.label, 'stream-popout-closed').length;
    await engine(a.room, code, 'stopWebcam');
    await a.host.waitFor(() => again.closed, 'closed by itself');
    assert.deepEqual(statuses(again).at(-1), { text: 'Camera ended', attached: false });
    assert.equal(busEvents(a.host, again.label, 'stream-popout-closed').length, before);
    assert.deepEqual(await spies(a.room), []);
  });
});
