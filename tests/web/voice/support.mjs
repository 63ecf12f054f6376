// Shared steps of the room voice tests: users in one room, each in a room pop-out of their own
// (own browser context, fake devices), their engines, connections and what each one hears.
import { WEBRTC_ARGS } from '../harness/browser.mjs';
import { until, waitInPage } from '../harness/env.mjs';
import { frameShown, uniq } from '../rooms/support.mjs';
import { useLobbyEnv } from '../social/support.mjs';

export { until, uniq, waitInPage };

// Every test's ICE list names only loopback, so no check or look-up leaves the machine.
export function useVoiceEnv() {
  const t = useLobbyEnv({ browserArgs: WEBRTC_ARGS });
  return t;
}

// A room with `n` members (the first its creator); opts.room: fields of the room, opts.users:
// fields of each member.
export function voiceRoom(t, n, { room = {}, users = [] } = {}) {
  const who = Array.from({ length: n }, (_, i) => t.env.control.createUser({ username: uniq('v'), ...users[i] }));
  const code = room.code || uniq('vr');
  t.env.control.addRoom({ name: `Room ${code}`, creator: who[0].user.id, members: who.map((w) => w.user.id), ...room, code });
  return { code, who, ids: who.map((w) => w.user.id) };
}

// Opens the room's pop-out as `who` and waits until the window is in the room's voice.
export async function joinAs(t, who, code, opts = {}) {
  const pop = await t.open(who, { ...opts, label: `room-${code}`, query: { popout: 'room', code } });
  await frameShown(pop.page, code);
  if (opts.wait !== false) await inVoice(pop.page, code);
  return pop;
}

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

export const click = (page, name, code) => page.click(`#room-float-${name}-${code}`);
