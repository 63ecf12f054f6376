// The sign-in card as a first-time user meets it: notices shown where they are filed, labels
// that stay right, a window that follows its card within the screen, and the keyboard.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { WELCOME, fillSignIn, inLobby, openCard, signIn, submitSignIn, waitLobby, waitNotice } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const AGE_WARNING = 'You must confirm you are 18 or older to continue.';

let seq = 0;
function account() {
  seq += 1;
  const username = `newcomer${seq}`;
  const password = `first-day-${seq}`;
  const { user, token } = env.control.createUser({ username, password });
  return { user, token, username, password };
}

const noticeLine = (page) => page.evaluate(() => {
  const line = document.getElementById('notice-line');
  if (!line || line.hidden || getComputedStyle(line).display === 'none') return null;
  return { text: line.querySelector('.notice-line-text').textContent, kind: line.dataset.kind, role: line.getAttribute('role') };
});

describe('the notice line', () => {
  test('a notice on the card shows for 5 s, newest wins, Dismiss hides it, and it is still filed', async () => {
    const { page } = await openCard(env, { clock: true });
    assert.equal(await noticeLine(page), null, 'nothing at start');
    await fillSignIn(page, { username: 'someone', password: 'whatever', age: false });
    await submitSignIn(page);
    assert.deepEqual(await noticeLine(page), { text: AGE_WARNING, kind: 'warning', role: 'status' });
    assert.deepEqual(await waitNotice(page, AGE_WARNING), { kind: 'warning', message: AGE_WARNING }, 'filed in the center as well');

    await page.clock.runFor(3000);
    await page.evaluate(() => window.bramlyneCore.showToast('Unable to connect to server.', 'error'));
    assert.deepEqual(await noticeLine(page), { text: 'Unable to connect to server.', kind: 'error', role: 'status' });
    assert.equal(await page.evaluate(() => document.querySelectorAll('.notice-line').length), 1, 'one line at a time');
    await page.clock.runFor(4999);
    assert.notEqual(await noticeLine(page), null, 'the newest notice gets its own 5 s');
    await page.clock.runFor(1);
    assert.equal(await noticeLine(page), null);

    await page.evaluate(() => window.bramlyneCore.showToast('Server updated.', 'success'));
    await page.click('.notice-line-close');
    assert.equal(await noticeLine(page), null, 'dismissed');
  });

  test('the line blocks nothing: a click under it reaches the card', async () => {
    const { page } = await openCard(env);
    await page.evaluate(() => window.bramlyneCore.showToast('Login failed.', 'error'));
    const under = await page.evaluate(() => {
      const r = document.querySelector('#notice-line .notice-line-text').getBoundingClientRect();
      const el = document.elementFromPoint(r.left + 4, r.top + r.height / 2);
      return !!el && !el.closest('#notice-line');
    });
    assert.equal(under, true);
  });

  test('in the lobby nothing pops up; a forced sign-out says why on the card', async () => {
    const who = account();
    const { page } = await openCard(env);
    await signIn(page, { username: who.username, password: who.password });
    await waitNotice(page, WELCOME);
    await waitLobby(page);
    assert.equal(await noticeLine(page), null, 'the welcome line goes with the card');
    await page.evaluate(() => window.bramlyneCore.showToast('Status will be applied once reconnected.', 'info'));
    assert.equal(await noticeLine(page), null, 'the lobby has its notification center');

    await page.evaluate(() => window.bramlyneCore.seams.call('forceLogout'));
    await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
    assert.deepEqual(await noticeLine(page), { text: 'Session expired — please sign in again.', kind: 'warning', role: 'status' });
  });
});

describe('a session the server ends', () => {
  test('a revoked session returns to the card at once, saying why, with no lost-connection state first', async () => {
    const who = account();
    // The paused clock keeps the lost state's timer from ever firing: only the server's answers
    // can bring the card back.
    const { page } = await openCard(env, { clock: true });
    await signIn(page, { username: who.username, password: who.password });
    for (let i = 0; i < 400 && !(await inLobby(page)); i++) await page.clock.runFor(50);
    await waitInPage(page, () => !!window.bramlyneCore.getSocket()?.connected);
    env.control.revokeTokens(who.user.id);
    env.control.disconnectUser(who.user.id);
    await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
    assert.deepEqual(await noticeLine(page), { text: 'Session expired — please sign in again.', kind: 'warning', role: 'status' });
    const filed = await page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries').map((e) => e.message));
    assert.equal(filed.some((m) => /Connection lost/.test(m)), false, filed.join(' | '));
  });
});

describe('signing out', () => {
  test('the next account in the window does not see the notices of the last one', async () => {
    const first = account();
    const second = account();
    const host = await env.newHost();
    const win = await host.open('main');
    const page = win.page;
    await waitInPage(page, () => document.getElementById('server-status-dot').classList.contains('online'));
    const entries = () => page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries').map((e) => e.message));
    await signIn(page, { username: first.username, password: first.password });
    await waitLobby(page);
    await page.evaluate(() => window.bramlyneCore.showToast('Private to the first account.', 'info'));
    assert.ok((await entries()).includes('Private to the first account.'));
    await page.evaluate(() => window.bramlyneFeatures.account.logout(false));
    await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
    assert.deepEqual(await entries(), [], 'sign-out empties the center');
    assert.equal(await page.evaluate(() => document.getElementById('home-notif-badge').style.display), 'none');
    await signIn(page, { username: second.username, password: second.password });
    await waitLobby(page);
    assert.equal((await entries()).includes('Private to the first account.'), false);
  });
});

describe('floating labels', () => {
  // Raised: at the top of the field in the small size; resting: in the middle of it.
  const labelOf = (page, id) => page.evaluate((i) => {
    for (const a of document.getAnimations()) a.finish();
    const cs = getComputedStyle(document.querySelector(`label[for="${i}"]`));
    return cs.top === '7px' && cs.fontSize === '11px' ? 'raised' : cs.top === '23px' ? 'resting' : `${cs.top}/${cs.fontSize}`;
  }, id);

  test('after an error line the label still rises and falls with the field', async () => {
    const { page } = await openCard(env);
    await fillSignIn(page, { username: 'someone', password: '' });
    await submitSignIn(page);
    await waitInPage(page, () => document.querySelector('#login-password + .field-error-msg.visible') !== null);
    assert.equal(await labelOf(page, 'login-password'), 'raised', 'focused by the error');
    const leave = () => page.evaluate(() => document.activeElement.blur());
    await leave();
    assert.equal(await labelOf(page, 'login-password'), 'resting', 'empty and left: it rests again');
    await page.fill('#login-password', 'typed');
    await leave();
    assert.equal(await labelOf(page, 'login-password'), 'raised', 'with content it stays up');
  });

  test('a field error goes as soon as the field is typed in; the other field keeps its own', async () => {
    const { page } = await openCard(env);
    const errors = () => page.evaluate(() => ['login-username', 'login-password'].map((id) => {
      const f = document.getElementById(id);
      const msg = f.nextElementSibling && f.nextElementSibling.classList.contains('field-error-msg') ? f.nextElementSibling : null;
      return f.classList.contains('field-error') || !!(msg && msg.classList.contains('visible')) ? msg.textContent : null;
    }));
    await submitSignIn(page);
    await waitInPage(page, () => document.querySelector('#login-username + .field-error-msg.visible') !== null);
    assert.deepEqual(await errors(), ['Username is required.', null]);
    await page.keyboard.type('someone');
    assert.deepEqual(await errors(), [null, null]);
    await submitSignIn(page);
    await waitInPage(page, () => document.querySelector('#login-password + .field-error-msg.visible') !== null);
    assert.deepEqual(await errors(), [null, 'Password is required.']);
    await page.keyboard.type('x');
    assert.deepEqual(await errors(), [null, null]);
  });

  test('a value the page fills raises the label as typing does', async () => {
    const { host, page } = await openCard(env, { local: { bramlyne_login_history: JSON.stringify(['mallory']) } });
    host.credentials.set('mallory', 'mallory-saved');
    assert.deepEqual([await labelOf(page, 'login-username'), await labelOf(page, 'login-password')], ['raised', 'resting']);
    await page.click('#login-username-toggle');
    await page.evaluate(() => document.querySelector('.username-dropdown-item[data-username="mallory"]')
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true })));
    await waitInPage(page, () => document.getElementById('login-password').value === 'mallory-saved');
    await page.evaluate(() => document.activeElement.blur());
    assert.deepEqual([await labelOf(page, 'login-username'), await labelOf(page, 'login-password')], ['raised', 'raised']);
  });
});

describe('the window follows its card', () => {
  const size = (win) => win.state.size;
  const cardHeight = (page) => page.evaluate(() => Math.ceil(document.querySelector('#auth-screen .auth-card').getBoundingClientRect().height));

  test('an error line and the server drawer refit the window to the card', async () => {
    const { win, page } = await openCard(env);
    await until(async () => size(win).height === await cardHeight(page), { what: 'first fit' });
    const before = size(win).height;
    await fillSignIn(page, { username: '', password: '' });
    await submitSignIn(page);
    await until(async () => size(win).height > before && size(win).height === await cardHeight(page), { what: 'refit on error' });
    const withError = size(win).height;
    await page.click('#server-settings-toggle');
    await until(async () => size(win).height > withError && size(win).height === await cardHeight(page), { what: 'refit on drawer' });
    const withDrawer = size(win).height;
    await page.click('#server-settings-toggle');
    await until(async () => size(win).height < withDrawer && size(win).height === await cardHeight(page), { what: 'back when it closes' });
  });

  test('a card that changes back while the window is still being resized gets the window back', async () => {
    const { host, win, page } = await openCard(env);
    await until(async () => size(win).height === await cardHeight(page), { what: 'first fit' });
    const closed = size(win).height;
    const resizes = () => host.calls('plugin:window|set_size');
    const before = resizes().length;
    const gate = host.holdCommand('plugin:window|set_size');
    await page.click('#server-settings-toggle');
    await until(() => gate.calls.length === 1, { what: 'the resize for the open drawer under way' });
    await page.click('#server-settings-toggle');
    await until(async () => await cardHeight(page) === closed, { what: 'the drawer closed' });
    // Two frames: the card's change has been looked at while the first resize is unanswered.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    gate.release(null);
    await until(() => resizes().length > before + 1 && resizes().at(-1).args.value.height === closed, { what: 'a resize back to the closed card' });
    await until(async () => size(win).height === await cardHeight(page), { what: 'the window at the card' });
  });

  test('on a 1366 × 768 screen the registration card scrolls inside a window of the available height', async () => {
    const monitor = {
      name: 'small-0', size: { width: 1366, height: 768 }, position: { x: 0, y: 0 },
      workArea: { position: { x: 0, y: 0 }, size: { width: 1366, height: 728 } }, scaleFactor: 1,
    };
    const { win, page } = await openCard(env, { host: { monitor } });
    await page.click('.auth-toggle .toggle-btn[data-tab="register"]');
    await until(() => size(win).height === 728, { what: 'held to the work area' });
    assert.ok(await cardHeight(page) > 728, 'the card itself is taller');
    const scroll = await page.evaluate(() => {
      const screen = document.getElementById('auth-screen');
      screen.scrollTop = screen.scrollHeight;
      const button = document.querySelector('#register-form button[type="submit"]').getBoundingClientRect();
      return { scrolls: screen.scrollHeight > screen.clientHeight, top: screen.scrollTop, buttonInView: button.bottom <= innerHeight && button.top >= 0 };
    });
    assert.deepEqual({ ...scroll, top: scroll.top > 0 }, { scrolls: true, top: true, buttonInView: true });
    // The window moves up after it has grown: a second host call.
    await until(() => win.state.position.y >= 0 && win.state.position.y + size(win).height <= 728, { what: 'the window on the screen' });
    await page.click('.auth-toggle .toggle-btn[data-tab="login"]');
    await until(async () => size(win).height === await cardHeight(page) && size(win).height < 728, { what: 'sign-in card fits again' });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('card-taller-than-screen')), false);
  });
});

describe('the keyboard', () => {
  test('the caret starts in the first field and Tab shows a focus ring in the accent', async () => {
    const { page } = await openCard(env);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'login-username');
    for (let i = 0; i < 6 && await page.evaluate(() => document.activeElement.id !== 'forgot-password-show'); i++) {
      await page.keyboard.press('Tab');
    }
    const ring = await page.evaluate(() => {
      const el = document.activeElement;
      const cs = getComputedStyle(el);
      const probe = document.createElement('div');
      probe.style.color = 'var(--accent)';
      document.body.appendChild(probe);
      const accent = getComputedStyle(probe).color;
      probe.remove();
      return { id: el.id, style: cs.outlineStyle, color: cs.outlineColor === accent };
    });
    assert.deepEqual(ring, { id: 'forgot-password-show', style: 'solid', color: true });
    await page.click('.auth-toggle .toggle-btn[data-tab="register"]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'reg-username', 'each form starts in its first field');
  });

  test('Enter in the server address asks for the administrator', async () => {
    const { page } = await openCard(env);
    await page.click('#server-settings-toggle');
    await page.fill('#server-url-input', 'http://127.0.0.1:9');
    await page.press('#server-url-input', 'Enter');
    await waitInPage(page, () => getComputedStyle(document.getElementById('admin-gate-overlay')).display === 'flex');
  });

  test('closing the Terms returns the focus to what opened them', async () => {
    const { page } = await openCard(env);
    await page.click('.auth-toggle .toggle-btn[data-tab="register"]');
    await page.focus('#tou-open-link');
    await page.keyboard.press('Enter');
    await waitInPage(page, () => document.activeElement.id === 'tou-modal-body');
    await page.keyboard.press('Escape');
    await waitInPage(page, () => document.activeElement.id === 'tou-open-link');
  });
});
