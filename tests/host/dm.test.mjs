// DM windows on the real host under openbox: the partner's first message opens the DM window
// in the background (unfocused, above the others, asking for attention); a BUZZ moves the
// real window and puts it back; Escape closes it and the server hears "dm-window-close".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, waitFor, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { activeXWindow, focusX } from './pages.mjs';
import { keysTo } from './desktop.mjs';
import { openCard, signIn, inLobby } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';
import { peer } from '../web/harness/devserver.mjs';

const LIMIT = { timeout: 180000 };

function position(info) {
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y') };
}

test('a DM opened in the background, shaken by a BUZZ and closed by Escape', LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const me = server.control.createUser({ username: 'dora', password: 'dm password' });
  const partner = server.control.createUser({ username: 'pete', displayName: 'Pete Partner' });
  const { code } = server.control.openDm(me.user.id, partner.user.id);
  const host = await new HostProcess().start();
  let other = null;
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'dora', 'dm password');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await waitFor(() => main.evaluate((c) => !!window.bramlyneCore.findChannel(c) && window.bramlyneCore.getSocket()?.connected, code), { what: 'the DM listed' });
    const [mainX] = await xWindowsByTitle(host.pid, 'Bramlyne');
    await focusX(mainX);

    other = await peer(server.chatOrigin, partner);
    other.emit('send-message', { code, content: 'psst' });
    const [dmX] = await waitFor(async () => {
      const found = await xWindowsByTitle(host.pid, 'Pete Partner');
      return found.length === 1 && found;
    }, { what: 'the DM window' });
    // Both show while the flash lasts; each is noted when seen.
    const states = new Set();
    await waitFor(async () => {
      const p = await xprop(dmX, '_NET_WM_STATE');
      for (const m of p.matchAll(/_NET_WM_STATE_[A-Z_]+/g)) states.add(m[0]);
      return states.has('_NET_WM_STATE_ABOVE') && states.has('_NET_WM_STATE_DEMANDS_ATTENTION');
    }, { interval: 0, what: 'above and asking for attention' }).catch((err) => {
      throw new Error(`${err.message}; seen ${[...states]}`);
    });
    assert.equal(await activeXWindow(), Number(mainX), 'the main window keeps the focus');
    const dm = await host.page((url) => url.includes('popout=dm'));
    await waitFor(() => dm.evaluate((c) => document.querySelectorAll(`#dm-float-messages-${c} [data-msg-id]`).length === 1, code), { what: 'the message shown' });

    // The BUZZ: the window moves away from where it is and comes back.
    const start = position(await xwininfo(dmX));
    const seen = [];
    other.socket.emit('dm-buzz', { code }, () => {});
    await waitFor(async () => {
      const p = position(await xwininfo(dmX));
      seen.push(p);
      const moved = seen.some((q) => q.x !== start.x || q.y !== start.y);
      return moved && p.x === start.x && p.y === start.y;
    }, { interval: 0, what: 'the shake and the return' });
    assert.ok(seen.some((q) => q.x !== start.x || q.y !== start.y), 'the window moved');
    await waitFor(() => dm.evaluate((c) => !!document.querySelector(`#dm-float-messages-${c} .dm-float-msg-wrap-buzz`), code), { what: 'the BUZZ line' });

    // Escape in the focused DM window closes it; the server hears why.
    await focusX(dmX);
    await keysTo(dmX, 'Escape');
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'Pete Partner')).length === 0, { what: 'the DM window closed' });
    await server.control.log.waitFor((e) => e.kind === 'event' && e.userId === me.user.id && e.event === 'dm-window-close' && e.payload && e.payload.code === code);
  } finally {
    if (other) other.close();
    await host.stop();
    await server.close();
  }
});
