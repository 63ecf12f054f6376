// The sign-in road against the dev server: the name as the server spells it, the second
// factor, the account lock, the saved password, the wrap secret and the lobby 600 ms later.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { recordNoticesNow } from '../harness/notices.mjs';
import {
  CONNECT_FAILED, LOCK_REFUSED, WELCOME, busy, clickParked, fieldError, history, hostCommands, inLobby, notices, openCard,
  sessionKeys, signIn, fillSignIn, waitLobby, waitNotice,
} from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

let seq = 0;
function newAccount(fields = {}) {
  seq += 1;
  const username = fields.username || `member${seq}x`;
  const password = fields.password || `pw-${seq}-correct horse`;
  const { user } = env.control.createUser({ ...fields, username, password });
  return { user, username, password };
}

const wrapSecretOf = (password) => crypto.pbkdf2Sync(password, 'plume-k7r-stitched-n8', 210000, 32, 'sha256').toString('hex');
const credentialCalls = (host) => hostCommands(host).filter((c) => /login_lock|(save|delete)_saved_password/.test(c.cmd));
const SUBMIT = '#login-form button[type="submit"]';

describe('password sign-in', () => {
  test('the name as the server spells it is locked, remembered and saved; the lobby opens 600 ms after the welcome', async () => {
    const { password } = newAccount({ username: 'alice' });
    const { host, page } = await openCard(env, { clock: true, local: { bramlyne_login_history: JSON.stringify(['Bob', 'ALICE']) } });
    const since = env.control.log.lastSeq();
    await signIn(page, { username: 'Alice', password, save: true });
    assert.deepEqual(await waitNotice(page, WELCOME), { kind: 'success', message: WELCOME });

    assert.deepEqual(credentialCalls(host), [
      { cmd: 'acquire_login_lock', args: { username: 'alice' } },
      { cmd: 'save_saved_password', args: { username: 'alice', password } },
    ]);
    assert.deepEqual(await history(page), ['alice', 'Bob']);
    const keys = await sessionKeys(page);
    assert.ok(keys.token);
    assert.equal(JSON.parse(keys.user).username, 'alice');
    // Until the lobby shows, the form takes no second sign-in (Enter again, a second click).
    assert.deepEqual(await busy(page, SUBMIT), { disabled: true, loading: true, label: 'Signing in…' });
    await page.evaluate(() => document.getElementById('login-form').requestSubmit());
    await page.press('#login-password', 'Enter');
    await host.settle();
    const logins = () => env.control.log.since(since).filter((e) => e.kind === 'request' && e.path === '/api/auth/login').length;
    assert.equal(logins(), 1);

    await page.clock.runFor(599);
    assert.equal(await inLobby(page), false, 'not before 600 ms');
    await page.clock.runFor(1);
    assert.equal(await inLobby(page), true);
    assert.deepEqual(await busy(page, SUBMIT), { disabled: false, loading: false, label: 'Sign In' });
    assert.equal(logins(), 1);
    assert.equal(hostCommands(host).filter((c) => c.cmd === 'acquire_login_lock').length, 1);
  });

  test('with the save box unticked the password saved earlier is deleted', async () => {
    const { username, password } = newAccount();
    const { host, page } = await openCard(env);
    host.credentials.set(username, 'an old password');
    await signIn(page, { username: username.toUpperCase(), password, save: false });
    await waitNotice(page, WELCOME);
    await host.settle();
    assert.deepEqual(credentialCalls(host).map((c) => c.cmd), ['acquire_login_lock', 'delete_saved_password']);
    assert.equal(host.credentials.has(username), false);
    await waitLobby(page);
  });

  test('the wrap secret is derived from the typed password and kept in memory only', async () => {
    const { username, password } = newAccount();
    const { page } = await openCard(env);
    await signIn(page, { username, password });
    await waitNotice(page, WELCOME);
    const secret = wrapSecretOf(password);
    assert.equal(await page.evaluate(() => window.bramlyneCore.seams.call('getWrapSecret')), secret);
    const stored = await page.evaluate(() => [localStorage, sessionStorage]
      .flatMap((s) => Object.keys(s).map((k) => `${k}=${s.getItem(k)}`)).join('\n'));
    assert.equal(stored.includes(secret), false, 'never in web storage');
    assert.equal(stored.includes(password), false, 'nor the password');
  });

  test('two quick submits sign in once', async () => {
    const { username, password } = newAccount();
    const { host, page } = await openCard(env);
    const since = env.control.log.lastSeq();
    await fillSignIn(page, { username, password });
    await page.evaluate(() => {
      const form = document.getElementById('login-form');
      form.requestSubmit();
      form.requestSubmit();
    });
    await waitNotice(page, WELCOME);
    await host.settle();
    const posts = env.control.log.since(since).filter((e) => e.kind === 'request' && e.path === '/api/auth/login');
    assert.equal(posts.length, 1);
    assert.equal(hostCommands(host).filter((c) => c.cmd === 'acquire_login_lock').length, 1);
    assert.equal((await notices(page)).filter((n) => n.message === WELCOME).length, 1);
  });
});

describe('second factor', () => {
  for (const kind of ['authenticator code', 'backup code']) {
    test(`with a ${kind}: nothing is locked, saved or stored until the code validates`, async () => {
      const { username, password } = newAccount();
      const { backupCodes } = env.control.enableTotp(username);
      const { host, page } = await openCard(env);
      await signIn(page, { username, password, save: true });
      await waitInPage(page, () => document.getElementById('totp-form').classList.contains('active'));
      assert.equal(await page.evaluate(() => document.activeElement.id), 'totp-code');
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.auth-toggle')).display), 'none');

      // A wrong code keeps the challenge: the user may try again.
      await page.fill('#totp-code', '12345');
      await clickParked(page, '#totp-form button[type="submit"]');
      await waitInPage(page, () => document.getElementById('totp-code').classList.contains('field-error'));
      assert.equal((await fieldError(page, 'totp-code')).text, 'Invalid authentication code.');
      await host.settle();
      assert.deepEqual(credentialCalls(host), []);
      assert.deepEqual(await sessionKeys(page), { token: null, user: null });
      assert.deepEqual(await history(page), []);

      if (kind === 'backup code') {
        await page.click('#totp-use-backup');
        const input = await page.evaluate(() => {
          const el = document.getElementById('totp-code');
          return { placeholder: el.placeholder, max: el.maxLength, mode: el.inputMode, pattern: el.hasAttribute('pattern'), link: document.getElementById('totp-use-backup').textContent };
        });
        assert.deepEqual(input, { placeholder: 'XXXX-XXXX', max: 9, mode: 'text', pattern: false, link: 'Use authenticator code instead' });
        await page.fill('#totp-code', backupCodes[0].toLowerCase());
      } else {
        await page.fill('#totp-code', env.control.totpCode(username));
      }
      await clickParked(page, '#totp-form button[type="submit"]');
      await waitNotice(page, WELCOME);
      await host.settle();
      assert.deepEqual(credentialCalls(host), [
        { cmd: 'acquire_login_lock', args: { username } },
        { cmd: 'save_saved_password', args: { username, password } },
      ]);
      assert.equal(await page.evaluate(() => window.bramlyneCore.seams.call('getWrapSecret')), wrapSecretOf(password));
      assert.ok((await sessionKeys(page)).token);
      await waitLobby(page);
    });
  }

  test('the back link drops the challenge', async () => {
    const { username, password } = newAccount();
    env.control.enableTotp(username);
    const { page } = await openCard(env);
    await signIn(page, { username, password });
    await waitInPage(page, () => document.getElementById('totp-form').classList.contains('active'));
    await page.click('#totp-back-btn');
    assert.equal(await page.evaluate(() => document.getElementById('login-form').classList.contains('active')), true);
    await page.evaluate(() => document.getElementById('totp-form').requestSubmit());
    await waitNotice(page, 'Session expired — sign in again.');
  });
});

describe('account lock', () => {
  test('an account signed in in another instance is refused and nothing is stored', async () => {
    const { username, password } = newAccount();
    const first = await openCard(env);
    await signIn(first.page, { username, password });
    await waitNotice(first.page, WELCOME);

    const { host, page } = await openCard(env);
    await signIn(page, { username, password, save: true });
    assert.deepEqual(await waitNotice(page, LOCK_REFUSED), { kind: 'error', message: LOCK_REFUSED });
    await host.settle();
    assert.deepEqual(credentialCalls(host).map((c) => c.cmd), ['acquire_login_lock']);
    assert.deepEqual(await sessionKeys(page), { token: null, user: null });
    assert.deepEqual(await history(page), []);
    assert.deepEqual(await busy(page, SUBMIT), { disabled: false, loading: false, label: 'Sign In' });
    assert.equal(await inLobby(page), false);
  });

  test('a refused lock after the second factor drops the challenge', async () => {
    const { username, password } = newAccount();
    env.control.enableTotp(username);
    const { host, page } = await openCard(env);
    host.answer('acquire_login_lock', false);
    await signIn(page, { username, password });
    await waitInPage(page, () => document.getElementById('totp-form').classList.contains('active'));
    await page.fill('#totp-code', env.control.totpCode(username));
    await clickParked(page, '#totp-form button[type="submit"]');
    await waitNotice(page, LOCK_REFUSED);
    assert.deepEqual(await sessionKeys(page), { token: null, user: null });
    await page.evaluate(() => document.getElementById('totp-form').requestSubmit());
    await waitNotice(page, 'Session expired — sign in again.');
  });

  test('a failing lock command lets the sign-in through', async () => {
    const { username, password } = newAccount();
    const { host, page } = await openCard(env);
    host.failCommand('acquire_login_lock', 'Invalid username');
    await signIn(page, { username, password });
    await waitNotice(page, WELCOME);
    assert.ok((await sessionKeys(page)).token);
    await waitLobby(page);
  });

  test('without a host the sign-in goes through unlocked', async () => {
    const { username, password } = newAccount();
    const page = await env.newPlainPage({ local: { bramlyne_server_url: env.chatOrigin } });
    await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
    await recordNoticesNow(page);
    await signIn(page, { username, password });
    await waitNotice(page, WELCOME);
    assert.ok((await sessionKeys(page)).token);
    assert.equal((await notices(page)).some((n) => n.message === CONNECT_FAILED), false);
  });
});

describe('wrap secret', () => {
  test('known answer; an empty password derives nothing', async () => {
    const page = await env.newPlainPage();
    const got = await page.evaluate(async () => [
      await window.bramlyneFeatures.account.deriveWrapKey('password'),
      await window.bramlyneFeatures.account.deriveWrapKey('password'),
      await window.bramlyneFeatures.account.deriveWrapKey(''),
    ]);
    const known = 'f604a9a13c43d9756f49152bb871f8207dafad97853cd1a126bab6f822d74989';
    assert.deepEqual(got, [known, known, null]);
  });
});
