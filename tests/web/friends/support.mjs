// Shared steps of the friends tests: other users as plain Socket.IO clients of the dev
// server, recording what they receive.
import { io as connect } from 'socket.io-client';
import { until } from '../harness/env.mjs';

// A user connected from the test: peer.got(event) lists payloads, peer.next(event, test) waits.
export async function peer(chatOrigin, who) {
  const socket = connect(chatOrigin, {
    transports: ['websocket'], auth: { token: who.token, sessionId: `peer-${who.user.id}`, isNative: true },
    reconnection: false, forceNew: true,
  });
  const seen = [];
  socket.onAny((event, payload) => seen.push({ event, payload }));
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  const got = (event) => seen.filter((e) => e.event === event).map((e) => e.payload);
  return {
    socket,
    id: who.user.id,
    seen,
    got,
    emit: (event, payload) => socket.emit(event, payload),
    next: (event, test = () => true, what = event) => until(() => got(event).find(test), { what, timeout: 5000 }),
    // Everything the server sent before this answer has arrived.
    roundTrip: () => new Promise((resolve) => socket.emit('ping-check', () => resolve())),
    close: () => socket.close(),
  };
}
