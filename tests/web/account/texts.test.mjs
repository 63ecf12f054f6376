// Every text of the sign-in card where the user meets it: field errors under the field,
// notices of the right kind, and never a busy button left behind, whatever the server does.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { BUILT_IN_SERVER_URL } from '../../../web/js/native/core/config.js';
import { CONNECT_FAILED, busy, clickParked, fieldError, notices, openCard, signIn, waitNotice } from './support.mjs';

let env;
let card;
const USER = { username: 'textsuser', password: 'texts-password-1' };
before(async () => {
  env = await startEnv();
  env.control.createUser(USER);
  env.control.createUser({ username: 'keeper1', password: 'keeper-password' });
  env.control.setGatekeeper('keeper1');
  card = await openCard(env);
});
after(() => env?.close());

const SUBMIT = '#login-form button[type="submit"]';
const idle = { disabled: false, loading: false };

async function reset() {
  env.control.clearScriptedReplies();
  env.control.clearFaults();
  await card.page.evaluate(() => {
    window.__notices.length = 0;
    window.bramlyneFeatures.account.showAuthForm('login-form');
  });
}

// Waits until the form has answered: a notice was filed or a field error shows.
async function answered(page, fieldIds) {
  await waitInPage(page, (ids) => window.__notices.length > 0
    || ids.some((id) => document.getElementById(id).classList.contains('field-error')), fieldIds);
}

describe('sign-in form', () => {
  const W = 'warning';
  const E = 'error';
  const cases = [
    { name: 'empty user name', creds: { username: '  ', password: 'x' }, field: ['login-username', 'Username is required.'] },
    { name: 'empty password', creds: { username: 'someone', password: '' }, field: ['login-password', 'Password is required.'] },
    { name: 'age box not ticked', creds: { ...USER, age: false }, notice: { kind: W, message: 'You must confirm you are 18 or older to continue.' }, ageRow: true },
    { name: 'unknown user name', creds: { username: 'nobody-here', password: 'x' }, field: ['login-username', 'Username is invalid.'] },
    { name: 'wrong password', creds: { username: USER.username, password: 'wrong' }, field: ['login-password', 'Incorrect password.'] },
    { name: 'server error without text', script: { status: 500, body: {} }, notice: { kind: E, message: 'Login failed.' } },
    { name: 'other server error', script: { status: 503, body: { error: 'Database offline' } }, notice: { kind: E, message: 'Database offline' } },
    { name: 'gatekeeper', creds: { username: 'keeper1', password: 'keeper-password' }, notice: { kind: W, message: 'Your account is waiting for approval by the server gatekeeper.' } },
    { name: 'gatekeeper code on any status', script: { status: 400, body: { error: 'Held at the gate', code: 'GATEKEEPER' } }, notice: { kind: W, message: 'Held at the gate' } },
    { name: 'status 429', script: { status: 429, body: { error: 'Slow down' } }, notice: { kind: W, message: 'Slow down' } },
    { name: 'an error page that is not JSON', fault: { mode: 'html', status: 502 }, notice: { kind: E, message: CONNECT_FAILED } },
    { name: 'a 200 page that is not JSON', fault: { mode: 'html' }, notice: { kind: E, message: CONNECT_FAILED } },
    // Every attempt dropped: the browser sends the request again once per idle connection it holds.
    { name: 'a dropped connection', script: { drop: true, times: 1000 }, notice: { kind: E, message: CONNECT_FAILED } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await reset();
      const { page } = card;
      if (c.script) env.control.scriptReply('/api/auth/login', c.script);
      if (c.fault) env.control.failRoute({ path: '/api/auth/login', method: 'POST', times: 1, ...c.fault });
      await signIn(page, { save: false, age: true, ...USER, ...(c.creds || {}) });
      await answered(page, ['login-username', 'login-password']);
      if (c.field) {
        assert.deepEqual(await fieldError(page, c.field[0]), { error: true, text: c.field[1] });
        assert.equal(await page.evaluate(() => document.activeElement.id), c.field[0]);
        assert.deepEqual(await notices(page), []);
      } else {
        assert.deepEqual(await notices(page), [c.notice]);
      }
      if (c.ageRow) assert.equal(await page.evaluate(() => document.getElementById('age-verify-login-label').classList.contains('error')), true);
      assert.deepEqual({ ...(await busy(page, SUBMIT)), label: undefined }, { ...idle, label: undefined });
      assert.equal(await page.evaluate(() => !!sessionStorage.getItem('morva_token')), false);
    });
  }

  test('a server that hangs ends in the connection notice, not a stuck button', async () => {
    const { page } = await openCard(env, { clock: true });
    env.control.failRoute({ path: '/api/auth/login', method: 'POST', mode: 'hang', times: 1 });
    await signIn(page, USER);
    await waitInPage(page, (s) => document.querySelector(s).classList.contains('btn-loading'), SUBMIT);
    assert.equal((await busy(page, SUBMIT)).label, 'Signing in…');
    await page.clock.runFor(20000);
    await waitNotice(page, CONNECT_FAILED);
    assert.deepEqual(await busy(page, SUBMIT), { ...idle, label: 'Sign In' });
    env.control.clearFaults();
  });
});

describe('second factor form', () => {
  const cases = [
    { name: 'empty code', code: '  ', field: 'Please enter your authentication code.' },
    { name: 'server text', code: '99', field: 'Invalid authentication code.' },
    { name: 'server error without text', code: '123456', script: { status: 401, body: {} }, field: 'Verification failed.' },
    { name: 'not JSON', code: '123456', fault: { mode: 'html', status: 502 }, notice: { kind: 'error', message: CONNECT_FAILED } },
  ];
  test('its texts; the challenge stays for another try', async () => {
    const username = 'twofactor1';
    env.control.createUser({ username, password: 'two-factor-pass' });
    env.control.enableTotp(username);
    await reset();
    const { page } = card;
    await signIn(page, { username, password: 'two-factor-pass' });
    await waitInPage(page, () => document.getElementById('totp-form').classList.contains('active'));
    for (const c of cases) {
      await page.evaluate(() => { window.__notices.length = 0; });
      if (c.script) env.control.scriptReply('/api/auth/totp/validate', c.script);
      if (c.fault) env.control.failRoute({ path: '/api/auth/totp/validate', method: 'POST', times: 1, ...c.fault });
      await page.fill('#totp-code', c.code);
      await clickParked(page, '#totp-form button[type="submit"]');
      await answered(page, ['totp-code']);
      if (c.field) assert.deepEqual(await fieldError(page, 'totp-code'), { error: true, text: c.field }, c.name);
      else assert.deepEqual(await notices(page), [c.notice], c.name);
      assert.deepEqual(await busy(page, '#totp-form button[type="submit"]'), { ...idle, label: 'Verify' }, c.name);
      await page.evaluate(() => window.bramlyneCore.clearFieldErrors(document.getElementById('totp-form')));
    }
    await page.fill('#totp-code', env.control.totpCode(username));
    await clickParked(page, '#totp-form button[type="submit"]');
    await waitNotice(page, 'Welcome back.');
    // Back to the card for the next tests.
    await waitInPage(page, () => getComputedStyle(document.getElementById('home-screen')).display === 'flex');
    await page.evaluate(() => window.bramlyneFeatures.account.logout(false));
  });
});

describe('forgotten password', () => {
  const cases = [
    { name: 'empty user name', username: '', field: 'Username is required.' },
    { name: 'accepted, whether or not the user exists', username: 'no-such-user', notice: { kind: 'info', message: 'If that username has an email on file, we sent a reset link.' } },
    { name: 'server error without text', username: 'x', script: { status: 500, body: {} }, notice: { kind: 'error', message: 'Failed to send reset email.' } },
    { name: 'server text', username: 'x', script: { status: 400, body: { error: 'Try again tomorrow.' } }, notice: { kind: 'error', message: 'Try again tomorrow.' } },
    { name: 'not JSON', username: 'x', fault: { mode: 'html', status: 502 }, notice: { kind: 'error', message: CONNECT_FAILED } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await reset();
      const { page } = card;
      await page.click('#forgot-password-show');
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.auth-toggle')).display), 'none');
      if (c.script) env.control.scriptReply('/api/auth/forgot-password', c.script);
      if (c.fault) env.control.failRoute({ path: '/api/auth/forgot-password', method: 'POST', times: 1, ...c.fault });
      await page.fill('#forgot-username', c.username);
      await clickParked(page, '#forgot-form button[type="submit"]');
      await answered(page, ['forgot-username']);
      if (c.field) assert.deepEqual(await fieldError(page, 'forgot-username'), { error: true, text: c.field });
      else assert.deepEqual(await notices(page), [c.notice]);
      assert.deepEqual(await busy(page, '#forgot-form button[type="submit"]'), { ...idle, label: 'Send Reset Link' });
      assert.equal(await page.evaluate(() => document.getElementById('forgot-form').classList.contains('active')), true, 'the form stays open');
    });
  }
});

describe('server drawer', () => {
  test('an origin that is not a web origin, and the origin in use with a trailing slash', async () => {
    await reset();
    const { page } = card;
    await page.click('#server-settings-toggle');
    assert.equal(await page.evaluate(() => document.getElementById('server-url-input').value), env.chatOrigin);
    const refused = [
      'ftp://example.test', 'https://', 'chat.example.test', 'https://chat.example.test/api', 'https://chat.example.test/?x=1',
      'https://chat.example.test/#x', 'https://admin:pw@chat.example.test', 'javascript:alert(1)',
    ];
    for (const value of refused) {
      await page.fill('#server-url-input', value);
      await page.click('#server-url-save');
    }
    await page.fill('#server-url-input', `  ${env.chatOrigin}/  `);
    await page.click('#server-url-save');
    const warn = { kind: 'warning', message: `Enter a valid URL, e.g. ${BUILT_IN_SERVER_URL}` };
    assert.deepEqual(await notices(page), [...refused.map(() => warn), { kind: 'info', message: 'That is already the active server.' }]);
    assert.equal(await page.evaluate(() => document.getElementById('admin-gate-overlay').style.display), 'none');
    await page.click('#server-settings-toggle');
    assert.equal(await page.evaluate(() => document.getElementById('server-settings').style.display), 'none');
  });

  test('a plain http address off this machine gets a warning line under the field', async () => {
    await reset();
    const { page } = card;
    await page.click('#server-settings-toggle');
    const line = () => page.evaluate(() => {
      const el = document.getElementById('server-url-warning');
      return el.hidden || getComputedStyle(el).display === 'none' ? null : el.textContent;
    });
    assert.equal(await line(), null, 'the loopback server in use');
    const cases = [
      ['http://chat.example.test', 'Plain http: passwords and messages to this server travel unencrypted.'],
      ['http://192.168.1.20:3000/', 'Plain http: passwords and messages to this server travel unencrypted.'],
      ['https://chat.example.test', null],
      ['http://localhost:3000', null],
      ['http://127.0.0.1:3000', null],
      ['http://[::1]:3000', null],
      ['http://chat.example.test/path', null],
      ['not an address', null],
    ];
    for (const [value, want] of cases) {
      await page.fill('#server-url-input', value);
      assert.equal(await line(), want, value);
    }
    await page.click('#server-settings-toggle');
  });

  test('an unreachable server shows in the footer', async () => {
    const { page } = await openCard(env);
    env.control.failRoute({ path: '/api/version', mode: 'html', times: 1 });
    await page.evaluate(() => window.bramlyneFeatures.account.checkServerStatus());
    const footer = await page.evaluate(() => ({
      dot: document.getElementById('server-status-dot').className,
      label: document.getElementById('server-status-label').textContent,
    }));
    assert.deepEqual(footer, { dot: 'server-status-dot offline', label: 'Server unreachable — click to configure' });
  });
});
