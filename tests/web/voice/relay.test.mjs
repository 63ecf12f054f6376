// ICE restarts and the relay: from the second restart in a row a connection gathers relay
// candidates only when the ICE list has a TURN entry (a real TURN server on loopback), and never
// without one. With the direct path then broken, the connection carries on through the relay;
// the TURN credential reaches no page's console.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { connectedTo, heardOver, joinAs, until, useVoiceEnv, voiceLines, voiceRoom, waitInPage } from './support.mjs';
import { NO_NAMESPACE, startTurnServer, withDirectPathCut } from './turn.mjs';

const t = useVoiceEnv();
let turn;
before(async () => {
  turn = await startTurnServer();
});
after(async () => {
  if (turn) await turn.stop();
});

const peerOf = (c, id) => window.bramlyneCore.seams.call('voiceFor', c).peers.get(id).connection;
const restart = (page, code, other) => page.evaluate(([c, id]) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  e._restartIce(id, e.peers.get(id).connection);
}, [code, other]);
const policy = (page, code, other) => page.evaluate(new Function('[c, id]', `return (${peerOf})(c, id).getConfiguration().iceTransportPolicy;`), [code, other]);
const ufrag = (page, code, other) => page.evaluate(new Function('[c, id]', `
  const d = (${peerOf})(c, id).currentLocalDescription;
  return (/a=ice-ufrag:(\\S+)/.exec(d ? d.sdp : '') || [])[1] || null;`), [code, other]);
// The connection's selected pair (local candidate type, once it succeeded) and its host ports.
const iceStats = (page, code, other) => page.evaluate(new Function('[c, id]', `return (async () => {
  const stats = await (${peerOf})(c, id).getStats();
  let pairId = null;
  const hostPorts = [];
  stats.forEach((r) => {
    if (r.type === 'transport' && r.selectedCandidatePairId) pairId = r.selectedCandidatePairId;
    if (r.type === 'local-candidate' && r.candidateType === 'host' && r.protocol === 'udp') hostPorts.push(r.port);
  });
  const pair = pairId && stats.get(pairId);
  const selected = pair && pair.state === 'succeeded' ? (stats.get(pair.localCandidateId) || {}).candidateType || null : null;
  return { selected, hostPorts };
})();`), [code, other]);

// What one member's engine and connection to another are doing, for a failure's message.
const peerState = (page, code, other) => page.evaluate(new Function('[c, id]', `return (async () => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  const p = e.peers.get(id);
  const pc = p.connection;
  const rtp = [];
  (await pc.getStats()).forEach((r) => {
    if (r.type === 'inbound-rtp' || r.type === 'outbound-rtp') rtp.push([r.type, r.kind, r.packetsReceived ?? r.packetsSent]);
  });
  return {
    owner: e.micOwnerId, micActive: e.isMicActive, signaling: pc.signalingState, connection: pc.connectionState,
    offerPending: !!p.offerPending, makingOffer: !!p.makingOffer,
    transceivers: pc.getTransceivers().map((x) => [x.mid, x.currentDirection, x.sender.track ? x.sender.track.kind + (x.sender.track.enabled ? '' : ' disabled') : null]),
    rtp,
  };
})();`), [code, other]).catch((err) => String(err));

async function twoInVoice() {
  const room = voiceRoom(t, 2);
  const { code, ids: [a, b] } = room;
  const pa = await joinAs(t, room.who[0], code);
  const pb = await joinAs(t, room.who[1], code);
  await Promise.all([connectedTo(pa.page, code, [b]), connectedTo(pb.page, code, [a])]);
  // The stats name the selected pair a little after the state turns connected.
  const first = await until(async () => (await iceStats(pa.page, code, b)).selected, { what: 'a selected pair in the stats' });
  assert.equal(first, 'host', 'a fresh connection goes direct');
  return { code, a, b, pa, pb };
}

// Two restarts with no connection made in between (the count is kept until one connects).
async function restartTwice({ code, b, pa }, want) {
  const seen = [];
  for (let i = 0; i < 2; i++) {
    const old = await ufrag(pa.page, code, b);
    await restart(pa.page, code, b);
    seen.push(await policy(pa.page, code, b));
    await waitInPage(pa.page, ([x, id, was]) => {
      const pc = window.bramlyneCore.seams.call('voiceFor', x).peers.get(id).connection;
      const u = (/a=ice-ufrag:(\S+)/.exec(pc.currentLocalDescription ? pc.currentLocalDescription.sdp : '') || [])[1];
      return pc.signalingState === 'stable' && !!u && u !== was;
    }, [code, b, old], { what: 'the restart negotiated' });
  }
  assert.deepEqual(seen, want, 'the candidate policy after each restart');
}

// Every direct path between the two members' connections broken while `body` runs.
const cutBetween = ({ code, a, b, pa, pb }, body) => withDirectPathCut(async () => {
  const [x, y] = await Promise.all([iceStats(pa.page, code, b), iceStats(pb.page, code, a)]);
  return [x.hostPorts, y.hostPorts];
}, body);

// One end of the selected pair is a relay allocation on the TURN server (as either side sees
// it), the connection is up and the restarted side, taking the floor, is heard through it.
async function heardThroughRelay({ code, a, b, pa, pb }) {
  await until(async () => {
    const ends = await Promise.all([iceStats(pa.page, code, b), iceStats(pb.page, code, a)]);
    return ends.some((e) => e.selected === 'relay');
  }, { what: 'a pair through the relay selected', timeout: 60000 });
  await connectedTo(pa.page, code, [b]);
  await pa.page.click(`#room-float-sb-lock-${code}`);
  await until(async () => (await heardOver(pb.page, code, 50))[a] > 1e-6, { what: 'the owner heard over the relay', timeout: 60000 });
  assert.match(turn.log(), /ALLOCATE processed, success/, 'the TURN server allocated the relay');
  for (const pop of [pa, pb]) {
    assert.ok(!pop.win.console.some((m) => m.text.includes(turn.credential) || m.text.includes(turn.username)),
      'no TURN user name or credential in a console');
  }
}

test('with a TURN entry the second restart in a row goes relay-only; with the direct path broken the owner is heard over the relay', async (tc) => {
  t.env.control.useTurnServer({ url: turn.url, username: turn.username, credential: turn.credential });
  const v = await twoInVoice();
  await restartTwice(v, ['all', 'relay']);
  if (!await cutBetween(v, () => heardThroughRelay(v))) tc.skip(NO_NAMESPACE);
});

test('without a TURN entry, a direct path that breaks: the disconnected timer restarts ICE, never relay-only, and the call comes back with the path', async (tc) => {
  t.env.control.setIceServers([{ urls: 'stun:127.0.0.1:3478' }]);
  const v = await twoInVoice();
  const { code, a, b, pa, pb } = v;
  // Both ends see the path go; whichever timer runs out first restarts, and the other answers
  // that restart instead of crossing it, so an offer from either member counts.
  const offers = () => t.env.control.log.since(0)
    .filter((e) => e.kind === 'event' && e.event === 'voice-offer' && (e.userId === a || e.userId === b) && e.payload && e.payload.code === code).length;
  const before = offers();
  const ran = await cutBetween(v, async () => {
    await waitInPage(pa.page, ([c, id]) => window.bramlyneCore.seams.call('voiceFor', c).peers.get(id).connection.connectionState !== 'connected',
      [code, b], { what: 'the connection no longer connected', timeout: 60000 });
    await until(() => offers() > before, { what: 'the engine restarting ICE by itself', timeout: 60000 });
    assert.deepEqual([await policy(pa.page, code, b), await policy(pb.page, code, a)], ['all', 'all']);
  });
  if (!ran) {
    tc.skip(NO_NAMESPACE);
    return;
  }
  await Promise.all([connectedTo(pa.page, code, [b]), connectedTo(pb.page, code, [a])]);
  assert.deepEqual([await policy(pa.page, code, b), await policy(pb.page, code, a)], ['all', 'all'], 'no relay-only policy without a TURN entry');
  await pa.page.click(`#room-float-sb-lock-${code}`);
  try {
    await until(async () => (await heardOver(pb.page, code, 50))[a] > 1e-6, { what: 'the owner heard again', timeout: 60000 });
  } catch (err) {
    err.message += `\nowner's side: ${JSON.stringify(await peerState(pa.page, code, b))}\nlistener's side: ${JSON.stringify(await peerState(pb.page, code, a))}`
      + `\nowner's ${voiceLines(pa)}\nlistener's ${voiceLines(pb)}`;
    throw err;
  }
});

test('without a TURN entry every restart keeps all candidates and the direct path', async () => {
  t.env.control.setIceServers([{ urls: 'stun:127.0.0.1:3478' }]);
  const v = await twoInVoice();
  await restartTwice(v, ['all', 'all']);
  await until(async () => (await iceStats(v.pa.page, v.code, v.b)).selected === 'host', { what: 'a direct pair selected' });
  await connectedTo(v.pa.page, v.code, [v.b]);
});
