// The wallet window on the real host under openbox: the lobby chip opens "wallet-self",
// frameless, 440 × 660 and at least 400 × 480; a second click raises the same window; a
// checkout link reaches the system browser (a recording xdg-open) once, a mailto: link from
// the server never; closing the waiting view closes the window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, OFFLINE_RESOLVER, TEST_LIMIT, recordingBrowser, waitFor, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { activeXWindow, focusX, xWindow } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

let browser;

// The system browser is a script that writes down each address it is handed.
before(() => {
  browser = recordingBrowser('bramlyne-wallet-');
});
after(() => browser?.cleanup());

const opened = () => browser.opened();

test('the wallet window: its frame and size, one window, checkout links to the browser, closed with its last view', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'walleteer', password: 'wallet pw' });
  const host = await new HostProcess({ env: { ...browser.env, QTWEBENGINE_CHROMIUM_FLAGS: OFFLINE_RESOLVER } }).start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'walleteer', 'wallet pw');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await main.evaluate(() => document.getElementById('home-wallet-btn').click());
    const win = await xWindow(host, 'QZ Coins');
    const popout = () => host.page((url) => url.includes('popout=wallet'));
    await waitFor(async () => (await popout()).evaluate(() => document.querySelectorAll('#wm-packages .wallet-preset-chip').length > 0),
      { what: 'the packages in the wallet window' });
    await waitFor(async () => /Width: 440\b/.test(await xwininfo(win)) && /Height: 660\b/.test(await xwininfo(win)), { what: '440 × 660' });
    const hints = await xprop(win, 'WM_NORMAL_HINTS', '_MOTIF_WM_HINTS');
    assert.match(hints, /program specified minimum size: 400 by 480/);
    const motif = /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/.exec(hints)[1].split(',').map((x) => Number(x.trim()));
    assert.deepEqual([motif[0] & 2, motif[2]], [2, 0], 'frameless');

    // A second click raises the same window.
    const mainX = await xWindow(host, 'Bramlyne');
    await focusX(mainX);
    await main.evaluate(() => document.getElementById('home-wallet-btn').click());
    await waitFor(async () => (await activeXWindow()) === Number(win), { what: 'the wallet window raised' });
    assert.equal((await xWindowsByTitle(host.pid, 'QZ Coins')).length, 1);

    // A link the server gives that is no http(s) address reaches nothing.
    const page = await popout();
    server.control.scriptReply('/api/payments/create', { body: { transactionId: 'tx-mail', redirectUrl: 'mailto:pay@example.com' } });
    await page.evaluate(() => {
      document.querySelector('.wallet-preset-chip[data-pkg="2"]').click();
      document.querySelector('.wallet-method-btn[data-method="gcash"]').click();
      document.getElementById('wm-pay').click();
    });
    await waitFor(() => page.evaluate(() => document.getElementById('wm-method-error').textContent === 'No checkout URL returned'), { what: 'the refused link' });
    await page.evaluate(() => document.getElementById('wm-pay').click());
    await waitFor(() => page.evaluate(() => !!document.getElementById('wallet-pending-modal')), { what: 'the waiting view' });
    const [payment] = server.control.payments();
    await waitFor(() => opened().length > 0, { what: 'the browser handed the link' });
    assert.deepEqual(opened(), [`${server.chatOrigin}/__pay/${payment.id}`]);

    // Clicked after the call returns: the window may be gone before an answer could come back.
    await page.evaluate(() => {
      setTimeout(() => document.getElementById('wp-close').click(), 0);
    });
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'QZ Coins')).length === 0, { what: 'the wallet window closed' });
    assert.equal(await inLobby(main), true, 'the main window stays');
    assert.deepEqual(opened(), [`${server.chatOrigin}/__pay/${payment.id}`], 'the link went to the browser once');
  } finally {
    await host.stop();
    await server.close();
  }
});
