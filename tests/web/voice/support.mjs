// Shared steps of the room voice tests: users in one room, each in a room pop-out of their own
// (own browser context, fake devices), their engines, connections and what each one hears.
import { WEBRTC_ARGS } from '../harness/browser.mjs';
import { until, waitInPage } from '../harness/env.mjs';
import { inVoice } from './hearing.mjs';
import { frameShown, uniq } from '../rooms/support.mjs';
import { useLobbyEnv } from '../social/support.mjs';

export { until, uniq, waitInPage };
export { connectedTo, hearing, heardOver, inVoice } from './hearing.mjs';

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

export const click = (page, name, code) => page.click(`#room-float-${name}-${code}`);

// A member window's last voice engine lines, for the message of a failed wait.
export const voiceLines = (pop) => `${pop.win.label}'s voice lines:\n`
  + pop.win.console.filter((m) => m.text.startsWith('[RoomVoice]')).slice(-40).map((m) => `  ${m.text}`).join('\n');

// One of the engine's operations in a member's room window: its result, or the error's name.
export const engineCall = (page, code, method) => page.evaluate(async ([c, m]) => {
  try {
    return { result: await window.bramlyneCore.seams.call('voiceFor', c)[m]() ?? null };
  } catch (err) {
    return { error: err.name };
  }
}, [code, method]);
