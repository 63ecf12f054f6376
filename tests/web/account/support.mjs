// Shared steps of the sign-in tests: the card shown and wired, notices recorded, the sign-in
// form filled, and what the page keeps.
import { waitInPage } from '../harness/env.mjs';
import { recordNotices } from '../harness/notices.mjs';

export const WELCOME = 'Welcome back.';
export const LOCK_REFUSED = 'This account is already signed in in another Bramlyne Native window.';
export const CONNECT_FAILED = 'Unable to connect to server.';

const display = (id) => `getComputedStyle(document.getElementById(${JSON.stringify(id)})).display`;

export async function cardReady(page) {
  await waitInPage(page, `${display('auth-screen')} === 'flex'`);
  await waitInPage(page, "document.getElementById('server-status-dot').classList.contains('online')");
}

export { notices, recordNotices, waitNotice } from '../harness/notices.mjs';

// A fresh instance whose main window shows the card, ready, with notices recorded. With
// opts.clock the page runs on a paused clock, stepped here until the card is up.
export async function openCard(env, opts = {}) {
  const host = await env.newHost(opts.host || {});
  await recordNotices(host.context);
  const win = await host.open('main', { local: opts.local, session: opts.session, clock: opts.clock });
  if (opts.clock) {
    for (let i = 0; i < 200 && !(await isCardReady(win.page)); i++) await win.page.clock.runFor(50);
  }
  await cardReady(win.page);
  return { host, win, page: win.page };
}

const isCardReady = (page) => page.evaluate(() => getComputedStyle(document.getElementById('auth-screen')).display === 'flex'
  && document.getElementById('server-status-dot').classList.contains('online'));

export async function fillSignIn(page, { username, password, save = false, age = true }) {
  await page.fill('#login-username', username);
  await page.fill('#login-password', password);
  await page.evaluate(({ s, a }) => {
    document.getElementById('save-password').checked = s;
    document.getElementById('age-verify-login').checked = a;
  }, { s: save, a: age });
}

// The pointer is parked first: a button that lifts on hover can otherwise keep flipping
// under a pointer left on its edge by an earlier click.
export async function clickParked(page, selector) {
  await page.mouse.move(0, 0);
  await page.click(selector);
}

export const submitSignIn = (page) => clickParked(page, '#login-form button[type="submit"]');

export async function signIn(page, creds) {
  await fillSignIn(page, creds);
  await submitSignIn(page);
}

export const inLobby = (page) => page.evaluate(() => getComputedStyle(document.getElementById('auth-screen')).display === 'none'
  && getComputedStyle(document.getElementById('home-screen')).display === 'flex');

export const waitLobby = (page) => waitInPage(page, `${display('auth-screen')} === 'none' && ${display('home-screen')} === 'flex'`);

export const sessionKeys = (page) => page.evaluate(() => ({
  token: sessionStorage.getItem('morva_token'),
  user: sessionStorage.getItem('morva_user'),
}));

export const history = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('bramlyne_login_history') || '[]'));

// Host commands (not shell operations) the page invoked, in order.
export const hostCommands = (host) => host.calls((e) => !String(e.cmd).startsWith('plugin:')).map((e) => ({ cmd: e.cmd, args: e.args }));

export const fieldError = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  const hint = el.parentElement.querySelector('.input-hint');
  const msg = el.nextElementSibling && el.nextElementSibling.classList.contains('field-error-msg') ? el.nextElementSibling : null;
  return {
    error: el.classList.contains('field-error'),
    text: hint ? hint.textContent : msg && msg.classList.contains('visible') ? msg.textContent : '',
  };
}, id);

export const busy = (page, selector) => page.evaluate((s) => {
  const b = document.querySelector(s);
  return { disabled: b.disabled, loading: b.classList.contains('btn-loading'), label: b.querySelector('span').textContent };
}, selector);
