// Closing the signed-in main window on a desktop with and without a tray host: hidden to the
// tray when there is one, minimised (and so still reachable) when there is none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, execFileP, waitFor } from './harness.mjs';
import { TrayHost, mainState } from './desktop.mjs';
import { call as hostCall, pastRevealWatchdog, xWindow } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

async function signedInMain(host, server, name) {
  server.control.createUser({ username: name, password: `${name} pass 1` });
  const page = await openCard(host, server.chatOrigin);
  await signIn(page, name, `${name} pass 1`);
  await waitFor(() => inLobby(page), { what: 'lobby' });
  await waitFor(() => page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), { what: 'connected' });
  await waitFor(async () => (await mainState(host)).mapped, { what: 'main window shown' });
  return page;
}

const trayAnswer = async (page) => (await hostCall(page, 'plugin:app|system_tray_available', {})).value;
const visible = async (page) => (await hostCall(page, 'plugin:window|is_visible', { label: 'main' })).value;

// Both ways a user closes it: the window manager's close request, and the lobby's own button.
const CLOSES = [
  ['the close request', (page) => hostCall(page, 'plugin:window|close', { label: 'main' })],
  ['the lobby button', (page) => page.click('#home-close')],
];

test('without a tray host the close minimises the signed-in main window', async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const host = await new HostProcess().start();
  try {
    const page = await signedInMain(host, server, 'notray');
    assert.equal(await trayAnswer(page), false, 'the host sees no tray');
    for (const [how, close] of CLOSES) {
      await close(page);
      await waitFor(async () => (await mainState(host)).minimized, { what: `minimised by ${how}` });
      assert.equal(await visible(page), true, `${how}: the window is still there`);
      // Reachable again as any minimised window is.
      await execFileP('xdotool', ['windowactivate', '--sync', String(await xWindow(host, 'Bramlyne'))]).catch(() => {});
      await waitFor(async () => {
        const s = await mainState(host);
        return s.mapped && !s.minimized;
      }, { what: `restored after ${how}` });
    }
    assert.equal(await page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), true, 'nothing ended');
  } finally {
    await host.stop();
    await server.close();
  }
});

test('with a tray host the close hides it to the tray', async () => {
  const tray = await new TrayHost().start();
  const server = await startDevServer({ port: 0, webPort: 0 });
  const host = await new HostProcess().start();
  try {
    await tray.waitForItem();
    const page = await signedInMain(host, server, 'withtray');
    assert.equal(await trayAnswer(page), true, 'the host sees the tray');
    // Hidden on purpose from here on: the watchdog has had its look first.
    await pastRevealWatchdog(page);
    for (const [how, close] of CLOSES) {
      await close(page);
      await waitFor(async () => !(await mainState(host)).mapped, { what: `hidden by ${how}` });
      assert.equal((await mainState(host)).minimized, false, `${how}: hidden, not minimised`);
      assert.equal(await visible(page), false);
      await tray.send({ cmd: 'activate' });
      await waitFor(async () => (await mainState(host)).mapped, { what: `back from the tray after ${how}` });
    }
  } finally {
    await host.stop();
    await server.close();
    tray.stop();
  }
});
