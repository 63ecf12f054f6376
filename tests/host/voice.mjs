// Room voice on the real host: instances with Chromium's fake capture devices, each signed in
// as one member and in the room's voice from its room pop-out.
import path from 'node:path';
import { HostProcess, OFFLINE_RESOLVER } from './harness.mjs';
import { openRoomPopout } from './signin.mjs';
import { connectedTo, inVoice } from '../web/voice/hearing.mjs';
import { waitInPage } from '../web/harness/wait.mjs';

// Fake camera and microphone, granted by the host's own rule: Chromium's fake prompt
// (--use-fake-ui-for-media-stream) would pass the host by and share a fake screen instead of the
// X screen. Candidates under their own addresses, so no mDNS query goes out. The engine's
// Chromium 102 offers no loopback candidate (with --allow-loopback-in-peer-connection too), so
// the instances meet on the machine's own address. `extra`: further switches.
export const voiceFlags = (extra = '') =>
  `${OFFLINE_RESOLVER} --use-fake-device-for-media-stream --disable-features=WebRtcHideLocalIpsWithMdns ${extra}`.trim();

// A host that can reach no sound server, even on a desktop that runs one: the server's address
// names nothing.
export function voiceHost(home, extraFlags = '') {
  return new HostProcess({
    home,
    env: {
      QTWEBENGINE_CHROMIUM_FLAGS: voiceFlags(extraFlags),
      PULSE_SERVER: `unix:${path.join(home.dir, 'no-sound-server')}`,
    },
  });
}

// Ends what a test of several hosts started, whatever of it did start: the hosts killed, then
// their home, the server and the window-manager marker.
export async function endHosts({ hosts, home, server, marker }) {
  await Promise.all((hosts || []).map((h) => h.kill('SIGKILL').catch(() => {})));
  home?.cleanup();
  await server?.close();
  await marker?.stop();
}

// A room `code` named `name` whose members are `users` ({user, password}), the first its creator.
export function voiceRoom(server, code, name, users) {
  server.control.addRoom({ code, name, creator: users[0].user.id, members: users.map((u) => u.user.id) });
}

// Signs `who` in on the host's main window and opens the room's pop-out, which joins its voice.
export async function joinFromPopout(host, server, who, code, name) {
  const { main, pop } = await openRoomPopout(host, server, { username: who.user.username, password: who.password, code, name });
  await inVoice(pop, code);
  return { main, pop };
}

// Presses one of the room's voice buttons ("lock", "jump", ...) once it can be pressed, as a
// user would: a button the section has not redrawn yet is still disabled. Answers the page's
// epoch ms of the press.
export async function press(page, code, name) {
  const id = `room-float-sb-${name}-${code}`;
  await waitInPage(page, (x) => !document.getElementById(x).disabled, id, { what: `${id} enabled` });
  return page.evaluate((x) => {
    document.getElementById(x).click();
    return Date.now();
  }, id);
}

export { connectedTo, inVoice };
