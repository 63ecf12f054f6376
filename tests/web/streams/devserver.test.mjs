// The dev server's side of the stream windows over real sockets: a request pairs the viewer's
// socket with the sharer's voice socket and the handshake is relayed only within a pair; a
// stream that stops, or a sharer leaving voice, ends its pairs and tells the viewers once; who
// watches each webcam and screen goes to the sharer's sockets; the controls; nonsense dropped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

let n = 0;
// A room whose first member is in voice with the webcam and the screen on; the others have a
// plain socket each (a viewer window's); one outsider.
async function sharedRoom(names) {
  n += 1;
  const who = names.map((name) => srv.control.createUser({ username: `${name}${n}` }));
  const code = `sw${n}`;
  srv.control.addRoom({ code, creator: who[0].user.id, members: who.map((w) => w.user.id) });
  const socks = await Promise.all(who.map((w) => socketFor(w, { sessionId: `s-${w.user.id}` })));
  const outsider = await socketFor(srv.control.createUser({ username: `out${n}` }));
  const [sharer] = socks;
  sharer.emit('voice-join', { code });
  sharer.emit('webcam-started', { code });
  sharer.emit('screen-share-started', { code, hasAudio: false });
  await settle(sharer);
  return { code, who, socks, outsider, ids: who.map((w) => w.user.id), all: [...socks, outsider] };
}
const streamEvents = (s, from) => s.inbox.slice(from).filter((e) => e[0].startsWith('stream-window')).map(([event, p]) => ({ event, ...p }));
const marks = (list) => list.map((s) => s.inbox.length);
async function sendAndSettle(from, event, payload, all) {
  from.emit(event, payload);
  await settle(from);
  await settle(...all);
}

test('a request pairs the viewer with the sharer\'s voice socket; the handshake goes only within a pair; nonsense is dropped', async () => {
  const { code, socks: [sharer, viewer, other], outsider, ids: [a], all } = await sharedRoom(['a', 'b', 'c']);
  const [s, v, o] = [sharer.id, viewer.id, other.id];
  const scoped = (body) => ({ code, channelCode: code, ...body });
  const cases = [
    // what, sender, event, payload, [receiver, what it gets] or null
    ['a target that is text', viewer, 'stream-window-request', { code, targetUserId: String(a), kind: 'cam' }, null],
    ['a target that is missing', viewer, 'stream-window-request', { code, kind: 'cam' }, null],
    ['a request without a code', viewer, 'stream-window-request', { targetUserId: a, kind: 'cam' }, null],
    ['a request from outside the room', outsider, 'stream-window-request', { code, targetUserId: a, kind: 'cam' }, null],
    ['an offer before any request', sharer, 'stream-window-offer', { code, toSocketId: v, offer: { type: 'offer' } }, null],
    ['the request', viewer, 'stream-window-request', { code, targetUserId: a, kind: 'cam' }, [sharer, { event: 'stream-window-request', ...scoped({ fromSocketId: v, kind: 'cam' }) }]],
    ['the offer', sharer, 'stream-window-offer', { code, toSocketId: v, offer: { type: 'offer' } }, [viewer, { event: 'stream-window-offer', ...scoped({ fromSocketId: s, offer: { type: 'offer' } }) }]],
    ['the answer', viewer, 'stream-window-answer', { code, toSocketId: s, answer: { type: 'answer' } }, [sharer, { event: 'stream-window-answer', ...scoped({ fromSocketId: v, answer: { type: 'answer' } }) }]],
    ['a candidate', viewer, 'stream-window-ice', { code, toSocketId: s, candidate: { candidate: 'c' } }, [sharer, { event: 'stream-window-ice', ...scoped({ fromSocketId: v, candidate: { candidate: 'c' } }) }]],
    ['the sharer to a member who never asked', sharer, 'stream-window-offer', { code, toSocketId: o, offer: { type: 'offer' } }, null],
    ['a member who never asked into the viewer', other, 'stream-window-offer', { code, toSocketId: v, offer: { type: 'offer' } }, null],
    ['the viewer to a member who is not the sharer', viewer, 'stream-window-ice', { code, toSocketId: o, candidate: { candidate: 'c' } }, null],
    ['an offer without a toSocketId', sharer, 'stream-window-offer', { code, offer: { type: 'offer' } }, null],
    ['the closing ends the pair', sharer, 'stream-window-closed', { code, toSocketId: v }, [viewer, { event: 'stream-window-closed', ...scoped({ fromSocketId: s }) }]],
    ['an offer after the closing', sharer, 'stream-window-offer', { code, toSocketId: v, offer: { type: 'offer' } }, null],
  ];
  for (const [what, from, event, payload, want] of cases) {
    const before = marks(all);
    await sendAndSettle(from, event, payload, all);
    const seen = all.map((x, i) => streamEvents(x, before[i]));
    const expected = all.map((x) => (want && want[0] === x ? [want[1]] : []));
    assert.deepEqual(seen, expected, what);
  }
  assert.deepEqual(srv.control.voiceState(code).pairs, []);
});

test('refused requests: the next ones unavailable, then as before; a stream that is off is unavailable', async () => {
  const { code, socks: [sharer, viewer], ids: [a], all } = await sharedRoom(['a', 'b']);
  const ask = async (kind) => {
    const before = marks(all);
    await sendAndSettle(viewer, 'stream-window-request', { code, targetUserId: a, kind }, all);
    return [streamEvents(viewer, before[1]).map((e) => e.event), streamEvents(sharer, before[0]).map((e) => e.event)];
  };
  srv.control.refuseStreamRequests(2);
  assert.deepEqual(await ask('cam'), [['stream-window-unavailable'], []]);
  assert.deepEqual(await ask('screen'), [['stream-window-unavailable'], []]);
  assert.deepEqual(await ask('cam'), [[], ['stream-window-request']]);
  const before = viewer.inbox.length;
  await sendAndSettle(sharer, 'webcam-stopped', { code }, all);
  assert.deepEqual(streamEvents(viewer, before).map((e) => e.event), ['stream-window-closed'], 'the paired viewer told');
  assert.deepEqual(await ask('cam'), [['stream-window-unavailable'], []]);
});

test('a stream that stops ends its pairs: each viewer told once from the sharer\'s voice socket; leaving voice ends every kind', async () => {
  const { code, socks: [sharer, camViewer, screenViewer], ids: [a], all } = await sharedRoom(['a', 'b', 'c']);
  camViewer.emit('stream-window-request', { code, targetUserId: a, kind: 'cam' });
  screenViewer.emit('stream-window-request', { code, targetUserId: a, kind: 'screen' });
  await settle(camViewer, screenViewer);
  await settle(sharer);
  assert.deepEqual(srv.control.voiceState(code).pairs.map((p) => p.kind).sort(), ['cam', 'screen']);

  // The sharer's window also says so itself, after the stop: the viewer still hears it once.
  let before = marks(all);
  sharer.emit('webcam-stopped', { code });
  sharer.emit('stream-window-closed', { code, toSocketId: camViewer.id });
  sharer.emit('stream-window-offer', { code, toSocketId: camViewer.id, offer: { type: 'offer' } });
  await settle(sharer);
  await settle(...all);
  assert.deepEqual(streamEvents(camViewer, before[1]), [{ event: 'stream-window-closed', code, channelCode: code, fromSocketId: sharer.id }]);
  assert.deepEqual(streamEvents(screenViewer, before[2]), [], 'the screen goes on');
  assert.deepEqual(srv.control.voiceState(code).pairs.map((p) => p.kind), ['screen']);

  before = marks(all);
  await sendAndSettle(sharer, 'voice-leave', { code }, all);
  assert.deepEqual(streamEvents(screenViewer, before[2]), [{ event: 'stream-window-closed', code, channelCode: code, fromSocketId: sharer.id }]);
  assert.deepEqual(srv.control.voiceState(code).pairs, []);
});

test('viewer lists: watching and unwatching reach every socket of the sharer, each user once per list; a closed socket leaves', async () => {
  const { code, who, socks: [sharer, b, c], outsider, ids: [a, ib, ic], all } = await sharedRoom(['a', 'b', 'c']);
  const second = await socketFor(who[0]);
  const twice = await socketFor(who[1]);
  const everyone = [...all, second, twice];
  const names = Object.fromEntries(who.map((w) => [w.user.id, w.user.username]));
  const list = (...ids) => ids.map((id) => ({ id, username: names[id] }));
  const cam = (viewers) => ({ code, channelCode: code, cameraUserId: a, viewers });
  const screen = (viewers) => ({ code, channelCode: code, streams: [{ sharerId: a, viewers }] });
  const cases = [
    // what, sender, event, payload, what the sharer's sockets get ([event, payload] or null)
    ['b watches the camera', b, 'webcam-view-start', { code, cameraUserId: a }, ['webcam-viewers-update', cam(list(ib))]],
    ['c watches the camera', c, 'webcam-view-start', { code, cameraUserId: a }, ['webcam-viewers-update', cam(list(ib, ic))]],
    ['b watches it from a second socket: listed once', twice, 'webcam-view-start', { code, cameraUserId: a }, ['webcam-viewers-update', cam(list(ib, ic))]],
    ['b watches the screen too', b, 'stream-watch', { code, sharerId: a }, ['stream-viewers-update', screen(list(ib))]],
    ['the same socket again changes nothing', b, 'stream-watch', { code, sharerId: a }, null],
    ['a sharer id that is text', c, 'stream-watch', { code, sharerId: String(a) }, null],
    ['a camera user that is missing', c, 'webcam-view-start', { code }, null],
    ['no code', c, 'stream-watch', { sharerId: a }, null],
    ['an outsider', outsider, 'webcam-view-start', { code, cameraUserId: a }, null],
    ['a member who shares nothing', b, 'webcam-view-start', { code, cameraUserId: ic }, null],
    ['c stops watching the camera', c, 'webcam-view-stop', { code, cameraUserId: a }, ['webcam-viewers-update', cam(list(ib))]],
    ['b leaves the screen', b, 'stream-unwatch', { code, sharerId: a }, ['stream-viewers-update', screen([])]],
    ['unwatching what one never watched', c, 'stream-unwatch', { code, sharerId: a }, null],
  ];
  const viewerEvents = (s, from) => s.inbox.slice(from).filter((e) => /viewers-update$/.test(e[0]));
  for (const [what, from, event, payload, want] of cases) {
    const before = marks(everyone);
    await sendAndSettle(from, event, payload, everyone);
    const seen = everyone.map((s, i) => viewerEvents(s, before[i]));
    const expected = everyone.map((s) => (want && (s === sharer || s === second) ? [want] : []));
    assert.deepEqual(seen, expected, what);
  }
  assert.deepEqual(srv.control.voiceState(code).watchers, { cam: { [a]: [ib] }, screen: { [a]: [] } });

  // b's first socket closes: b still watches from the other; then that one closes too.
  let before = sharer.inbox.length;
  b.disconnect();
  await settle(sharer);
  assert.deepEqual(viewerEvents(sharer, before), [['webcam-viewers-update', cam(list(ib))]]);
  before = sharer.inbox.length;
  twice.disconnect();
  await settle(sharer);
  assert.deepEqual(viewerEvents(sharer, before), [['webcam-viewers-update', cam([])]]);

  // A stream that stops takes its list with it; the next start begins empty.
  c.emit('webcam-view-start', { code, cameraUserId: a });
  await settle(c);
  sharer.emit('webcam-stopped', { code });
  await settle(sharer);
  assert.deepEqual(srv.control.voiceState(code).watchers.cam, {});
  sharer.emit('webcam-started', { code });
  await settle(sharer);
  before = sharer.inbox.length;
  c.emit('webcam-view-start', { code, cameraUserId: a });
  await settle(c);
  await settle(sharer);
  assert.deepEqual(viewerEvents(sharer, before), [['webcam-viewers-update', cam(list(ic))]]);
  assert.equal(got(sharer, 'webcam-viewers-update').every((p) => p.code === code && p.channelCode === code), true);
});

test('controls: a viewer\'s pairs dropped with the sharer\'s closing; viewer lists pushed as given', async () => {
  const { code, who, socks: [sharer, viewer, other], ids: [a], all } = await sharedRoom(['a', 'b', 'c']);
  viewer.emit('stream-window-request', { code, targetUserId: a, kind: 'screen' });
  other.emit('stream-window-request', { code, targetUserId: a, kind: 'cam' });
  await settle(viewer, other);
  let before = marks(all);
  srv.control.dropStreamPair(code, who[1].user.id);
  await settle(...all);
  assert.deepEqual(all.map((s, i) => streamEvents(s, before[i])), [[], [{ event: 'stream-window-closed', code, channelCode: code, fromSocketId: sharer.id }], [], []]);
  assert.deepEqual(srv.control.voiceState(code).pairs.map((p) => p.kind), ['cam']);
  before = marks(all);
  await sendAndSettle(sharer, 'stream-window-offer', { code, toSocketId: viewer.id, offer: { type: 'offer' } }, all);
  assert.deepEqual(streamEvents(viewer, before[1]), [], 'the dropped pair relays nothing');

  before = sharer.inbox.length;
  srv.control.pushViewersUpdate(code, a, 'cam', 'nonsense');
  srv.control.pushViewersUpdate(code, a, 'screen', [{ id: 'x' }], { code: undefined, channelCode: undefined });
  await settle(sharer);
  assert.deepEqual(sharer.inbox.slice(before), [
    ['webcam-viewers-update', { code, channelCode: code, cameraUserId: a, viewers: 'nonsense' }],
    ['stream-viewers-update', { streams: [{ sharerId: a, viewers: [{ id: 'x' }] }] }],
  ]);
});
