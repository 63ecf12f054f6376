// Signing in on the real host's sign-in card, as a user does, against a development server.
import { recordNotices } from '../web/harness/notices.mjs';
import { waitFor } from './harness.mjs';
import { waitInPage } from '../web/harness/wait.mjs';
import { xWindow } from './pages.mjs';

// Points the main window at the test server and records every notice it files.
export async function openCard(host, origin) {
  const page = await host.page();
  await recordNotices(page);
  await page.evaluate((o) => localStorage.setItem('bramlyne_server_url', o), origin);
  await page.reload({ waitUntil: 'load' });
  await waitFor(
    () => page.evaluate(() => getComputedStyle(document.getElementById('auth-screen')).display === 'flex' &&
      document.getElementById('server-status-dot').classList.contains('online')),
    { what: 'the sign-in card, online' },
  );
  return page;
}

export async function signIn(page, username, password) {
  await page.evaluate(
    ({ u, p }) => {
      document.getElementById('login-username').value = u;
      document.getElementById('login-password').value = p;
      document.getElementById('age-verify-login').checked = true;
      document.querySelector('#login-form button[type="submit"]').click();
    },
    { u: username, p: password },
  );
}

export const inLobby = (page) =>
  page.evaluate(() => getComputedStyle(document.getElementById('home-screen')).display === 'flex');

// Keeps a page's main thread busy for `ms` (a loaded machine's main window): resolves with the
// epoch times the loop started and ended.
const busyFor = (page, ms) => page.evaluate((n) => {
  const start = Date.now();
  while (Date.now() - start < n) { /* busy */ }
  return { start, end: Date.now() };
}, ms);

// Signs in with a new user on the main window and opens the room `code` (named `name`) as its
// pop-out: the main page, the pop-out's page once the room shows, and its X window. With
// `busyMainMs` the main page is kept busy from the moment the pop-out's page exists, so its
// answer to the pop-out's session request comes that late (`busy`: the loop's epoch times,
// `popStart`: the pop-out document's).
export async function openRoomPopout(host, server, { username, password, code, name, busyMainMs = 0 }) {
  const main = await openCard(host, server.chatOrigin);
  await signIn(main, username, password);
  await waitFor(() => inLobby(main), { what: 'lobby' });
  await waitFor(() => main.evaluate((c) => !!window.bramlyneCore.findChannel(c), code), { what: 'the room listed' });
  const isPop = (u) => u.startsWith('bramlyne://app/') && u.includes('popout=room') && u.includes(`code=${code}`);
  let busy = null;
  if (busyMainMs) {
    const browser = await host.browser();
    busy = new Promise((resolve) => {
      const seen = (t) => {
        if (!isPop(t.url())) return;
        browser.off('targetcreated', seen);
        browser.off('targetchanged', seen);
        resolve(busyFor(main, busyMainMs));
      };
      browser.on('targetcreated', seen);
      browser.on('targetchanged', seen);
    });
  }
  await main.evaluate((c) => window.bramlyneCore.openRoomWindow(window.bramlyneCore.findChannel(c)), code);
  const pop = await host.page(isPop);
  await waitInPage(pop, (c) => window.bramlyneCore.seams.call('roomState', c)?.visible === true, code, { what: 'the room shown' });
  const more = busy ? { busy: await busy, popStart: await pop.evaluate(() => performance.timeOrigin) } : {};
  return { main, pop, win: await xWindow(host, name), ...more };
}
