// Who hears whom in a room's voice, read in any page that runs the client (a browser test's or
// the real host's): the engine in voice, its connections, and each member's incoming audio.
import { until, waitInPage } from '../harness/wait.mjs';

export const inVoice = (page, code) => waitInPage(page, (c) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  return !!e && e.inVoice;
}, code, { what: `in the voice of ${code}` });

// Every other member's connection connected, with the others' ids.
export const connectedTo = (page, code, ids) => waitInPage(page, ([c, want]) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  return !!e && want.every((id) => e.peers.get(id)?.connection.connectionState === 'connected');
}, [code, ids], { what: `connected to ${ids.join(', ')}` });

// Per member id: the incoming audio's total energy and packets on that member's connection.
export const hearing = (page, code) => page.evaluate(async (c) => {
  const e = window.bramlyneCore.seams.call('voiceFor', c);
  const out = {};
  for (const [id, peer] of e ? e.peers : []) {
    let energy = 0;
    let packets = 0;
    (await peer.connection.getStats()).forEach((r) => {
      if (r.type === 'inbound-rtp' && r.kind === 'audio') {
        energy += r.totalAudioEnergy || 0;
        packets += r.packetsReceived || 0;
      }
    });
    out[id] = { energy, packets };
  }
  return out;
}, code);

// Waits until `packets` more packets came from every member, then answers the energy each sent
// meanwhile: who was heard over that stretch.
export async function heardOver(page, code, packets = 100) {
  const start = await hearing(page, code);
  let now = start;
  await until(async () => {
    now = await hearing(page, code);
    return Object.keys(start).every((id) => now[id] && now[id].packets - start[id].packets >= packets);
  }, { what: 'audio packets from every member' });
  return Object.fromEntries(Object.keys(start).map((id) => [id, now[id].energy - start[id].energy]));
}
