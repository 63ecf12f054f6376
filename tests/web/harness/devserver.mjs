// Dev-server tests over real sockets, without a browser: one server per test file (node runs
// each file in its own process, so `srv` is that file's server) and every socket closed at the
// end. Two kinds of client: a raw socket with an inbox, and a peer that waits for events.
import { after, before } from 'node:test';
import { io as connect } from 'socket.io-client';
import { start } from '../../../devserver/server.mjs';
import { until } from './env.mjs';

export let srv = null;
const closers = [];

// Starts this file's server before its tests and stops it, with every client, after them.
export function useDevServer() {
  before(async () => {
    srv = await start({ port: 0, dist: null });
  });
  after(async () => {
    for (const c of closers.splice(0)) c.close();
    await srv?.close();
  });
}

// A raw socket of a user; `inbox` records [event, payload] in arrival order. opts.sessionId is
// the session the socket names in its handshake.
export function socketFor(who, { sessionId } = {}) {
  const auth = sessionId ? { token: who.token, sessionId } : { token: who.token };
  const s = connect(srv.chatOrigin, { transports: ['websocket'], auth, reconnection: false, forceNew: true });
  closers.push(s);
  s.inbox = [];
  s.onAny((event, payload) => s.inbox.push([event, payload]));
  return new Promise((resolve) => s.once('connect', () => resolve(s)));
}
// Every event the server sent these sockets before their ping answers has arrived.
export const settle = (...list) => Promise.all(list.map((s) => s.timeout(5000).emitWithAck('ping-check')));
export const got = (s, event) => s.inbox.filter((e) => e[0] === event).map((e) => e[1]);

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
  const gotOf = (event) => seen.filter((e) => e.event === event).map((e) => e.payload);
  return {
    socket,
    id: who.user.id,
    seen,
    got: gotOf,
    emit: (event, payload) => socket.emit(event, payload),
    next: (event, test = () => true, what = event) => until(() => gotOf(event).find(test), { what }),
    // Everything the server sent before this answer has arrived.
    roundTrip: () => new Promise((resolve) => socket.emit('ping-check', () => resolve())),
    close: () => socket.close(),
  };
}

// A user's peer on this file's server (another one for the same user is a second session),
// closed at the end; and a new user connected that way.
export async function connectPeer(who) {
  const p = await peer(srv.chatOrigin, who);
  closers.push(p);
  return p;
}
export const peerUser = async (fields = {}) => {
  const who = srv.control.createUser(fields);
  return Object.assign(await connectPeer(who), { who });
};
