// The room relay's choice of window, without a page: one module stands for each side, and the
// bus below delivers events as if other windows sent them.
import { test } from 'node:test';
import assert from 'node:assert/strict';

const sent = [];
let receiver = null;
let nextEvent = 1;
globalThis.window = {
  bramlyneHostTransport: {
    label: 'main',
    setReceiver: (fn) => { receiver = fn; },
    post(text) {
      const { id, cmd, args } = JSON.parse(text);
      if (cmd !== 'plugin:event|listen' && cmd !== 'plugin:event|unlisten') sent.push({ cmd, ...args });
      queueMicrotask(() => receiver(JSON.stringify({ id, ok: true, value: nextEvent++ })));
    },
  },
};
const { createRelayClient, serveRoomRelay, RELAY_HERE_EVENT } = await import('../../../web/js/native/core/roomRelay.js');

const tick = () => new Promise((r) => setTimeout(r, 0));
const deliver = async (event, payload, source) => {
  receiver(JSON.stringify({ event, payload, source }));
  await tick();
};
const take = () => sent.splice(0);

test('a pop-out sends to the room pop-out once it answers, and to the main window after it goes', async () => {
  let lost = 0;
  const relay = createRelayClient('r1', { onOwnerLost: () => { lost++; } });
  await tick();
  take();
  relay.send('music-panel-action', { code: 'r1', action: 'skip' });
  relay.broadcast('music-panel-action', { code: 'r1', action: 'hello' });
  await tick();
  assert.deepEqual(take().map((m) => [m.cmd, m.target || '*']), [['plugin:event|emit_to', 'main'], ['plugin:event|emit', '*']]);

  for (const [source, taken] of [['main', true], ['room-r2', false], ['music-r1', false]]) assert.equal(relay.accepts(source), taken, source);
  await deliver(RELAY_HERE_EVENT, { code: 'r2' }, 'room-r2');
  assert.equal(relay.owner(), 'main', 'another room answering changes nothing');
  await deliver(RELAY_HERE_EVENT, { code: 'r1' }, 'room-r1');
  assert.equal(relay.owner(), 'room-r1');
  assert.equal(relay.accepts('main'), false, 'the main window is no longer heard');
  relay.send('music-panel-action', { code: 'r1', action: 'skip' });
  await tick();
  assert.deepEqual(take().map((m) => m.target), ['room-r1']);

  await deliver('window-destroyed', { label: 'room-r9' }, 'host');
  assert.equal(lost, 0);
  await deliver('window-destroyed', { label: 'room-r1' }, 'window');
  assert.equal(relay.owner(), 'room-r1', 'only the host says a window is gone');
  await deliver('window-destroyed', { label: 'room-r1' }, 'host');
  assert.equal(relay.owner(), 'main');
  assert.equal(lost, 1);
  relay.stop();
});

test('the room window takes actions only from the pop-out of that room and hears it go', async () => {
  const seen = [];
  let shown = true;
  const served = serveRoomRelay({
    event: 'game-panel-action', kinds: ['ntt', 'trivia'], shows: (code) => shown && code === 'g1',
    onAction: (code, kind, action, data) => seen.push([code, kind, action, data]),
  });
  await tick();
  take();
  const cases = [
    // payload, sender, handled
    [{ code: 'g1', kind: 'ntt', action: 'hello' }, 'ntt-g1', true],
    [{ code: 'g1', kind: 'ntt', action: 'emit', event: 'ntt-skip' }, 'trivia-g1', false],
    [{ code: 'g1', kind: 'ntt', action: 'emit' }, 'room-g1', false],
    [{ code: 'g2', kind: 'ntt', action: 'emit' }, 'ntt-g2', false],
    [{ code: 'g1', kind: 'music', action: 'emit' }, 'music-g1', false],
    [{ code: 'g1', kind: 'ntt' }, 'ntt-g1', false],
    ['hello', 'ntt-g1', false],
  ];
  for (const [payload, source, handled] of cases) {
    seen.length = 0;
    await deliver('game-panel-action', payload, source);
    assert.equal(seen.length, handled ? 1 : 0, `${JSON.stringify(payload)} from ${source}`);
  }
  assert.deepEqual(take().map((m) => [m.target, m.event, m.payload]), [['ntt-g1', RELAY_HERE_EVENT, { code: 'g1', kind: 'ntt' }]]);

  seen.length = 0;
  await deliver('window-destroyed', { label: 'ntt-g1' }, 'host');
  await deliver('window-destroyed', { label: 'ntt-g1' }, 'host');
  assert.deepEqual(seen, [['g1', 'ntt', 'bye', null]], 'a window gone unannounced says "bye" once');

  await deliver('game-panel-action', { code: 'g1', kind: 'trivia', action: 'hello' }, 'trivia-g1');
  await deliver('game-panel-action', { code: 'g1', kind: 'trivia', action: 'bye' }, 'trivia-g1');
  seen.length = 0;
  await deliver('window-destroyed', { label: 'trivia-g1' }, 'host');
  assert.deepEqual(seen, [], 'after its own "bye" a window going is nothing more');

  shown = false;
  await deliver('game-panel-action', { code: 'g1', kind: 'ntt', action: 'hello' }, 'ntt-g1');
  assert.deepEqual(seen, [], 'a window that does not show the room ignores the pop-out');
  served.stop();
});
