// Signing in on the real host's sign-in card, as a user does, against a development server.
import { recordNotices } from '../web/harness/notices.mjs';
import { waitFor } from './harness.mjs';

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
