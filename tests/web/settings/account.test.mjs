// The account sections against the dev server: second factor, recovery codes, password change
// with the token taken over and the key backup re-wrap handed to the main window, deletion.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { totpAt } from '../../../devserver/lib/totp.mjs';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { isShown, notices, openSettingsWindow, text, waitNotice, waitShown, waitText } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const codesIn = (page, id) => page.evaluate((i) => [...document.getElementById(i).children].map((c) => c.textContent), id);
const requestsTo = (since, path) => env.control.log.since(since).filter((e) => e.kind === 'request' && e.path === path);
const tokenOf = (page) => page.evaluate(() => sessionStorage.getItem('morva_token'));

describe('two-factor authentication', () => {
  test('setup, verification, backup codes, regeneration and disabling', async () => {
    const s = await openSettingsWindow(env);
    const { page } = s;
    await waitShown(page, 'totp-enable-area');
    await page.click('#totp-enable-btn');
    await waitInPage(page, () => document.getElementById('totp-secret-text').textContent.length > 0);
    const secret = await text(page, 'totp-secret-text');
    assert.match(await page.getAttribute('#totp-qr-img', 'src'), /^data:image\//);

    // Refused before any request: five digits, a letter among six.
    const since = env.control.log.lastSeq();
    for (const bad of ['12345', '12a456']) {
      await page.fill('#totp-verify-code', bad);
      await page.click('#totp-verify-setup-btn');
      await waitText(page, 'totp-setup-status', 'Enter the 6-digit code from your app.');
    }
    assert.equal(requestsTo(since, '/api/auth/totp/verify-setup').length, 0);
    // A wrong code: the server's text, the setup stays open.
    const good = totpAt(secret, Date.now());
    await page.fill('#totp-verify-code', good === '000000' ? '111111' : '000000');
    await page.click('#totp-verify-setup-btn');
    await waitText(page, 'totp-setup-status', 'Invalid authentication code.');
    assert.equal(await isShown(page, 'totp-setup-area'), true);

    const oldToken = s.token;
    await page.fill('#totp-verify-code', totpAt(secret, Date.now()));
    await page.click('#totp-verify-setup-btn');
    await waitShown(page, 'totp-backup-area');
    await waitNotice(page, 'Two-factor authentication enabled');
    const codes = await codesIn(page, 'totp-backup-codes');
    assert.equal(codes.length, 8);
    assert.equal(await isShown(page, 'totp-setup-area'), false);
    // The new token in this window and the main one; the old one no longer counts.
    const newToken = await tokenOf(page);
    assert.notEqual(newToken, oldToken);
    await waitInPage(s.main.page, (t) => sessionStorage.getItem('morva_token') === t, newToken);
    assert.equal(env.control.state.tokens.has(oldToken), false);

    await page.click('#totp-backup-done-btn');
    await waitShown(page, 'totp-manage-area');
    await waitText(page, 'totp-backup-remaining', '8 backup codes remaining');
    assert.equal(await text(page, 'totp-backup-codes'), '');

    // The next sign-in asks for the second factor.
    const login = await fetch(`${env.chatOrigin}/api/auth/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: s.user.username, password: s.password }),
    }).then((r) => r.json());
    assert.equal(login.requiresTOTP, true);

    // Regenerating with a wrong password keeps the manage area open with the server's text.
    await page.fill('#totp-disable-password', 'wrong-password');
    await page.click('#totp-regen-backup-btn');
    await waitText(page, 'totp-manage-status', 'Incorrect password.');
    assert.equal(await isShown(page, 'totp-manage-area'), true);
    await page.fill('#totp-disable-password', s.password);
    await page.click('#totp-regen-backup-btn');
    await waitShown(page, 'totp-backup-area');
    const fresh = await codesIn(page, 'totp-backup-codes');
    assert.equal(fresh.length, 8);
    assert.notDeepEqual(fresh, codes);
    assert.equal(await page.inputValue('#totp-disable-password'), '');
    await page.click('#totp-backup-done-btn');
    await waitShown(page, 'totp-manage-area');

    await page.click('#totp-disable-btn');
    await waitText(page, 'totp-manage-status', 'Enter your password to continue.');
    await page.fill('#totp-disable-password', s.password);
    await page.click('#totp-disable-btn');
    await waitNotice(page, 'Two-factor authentication disabled');
    await waitShown(page, 'totp-enable-area');
    assert.equal(await isShown(page, 'totp-manage-area'), false);
  });

  test('a status that cannot be read hides every area; a failed setup start shows the fallback text', async () => {
    const s = await openSettingsWindow(env, {
      beforeOpen: () => env.control.failRoute({ method: 'GET', path: '/api/auth/totp/status', mode: 'html', times: 1 }),
    });
    await waitText(s.page, 'totp-status-text', 'Could not load 2FA status.');
    for (const id of ['totp-enable-area', 'totp-setup-area', 'totp-backup-area', 'totp-manage-area']) {
      assert.equal(await isShown(s.page, id), false, id);
    }
    // Shown by hand: the start of a setup whose reply carries no error text.
    await s.page.evaluate(() => {
      document.getElementById('totp-enable-area').style.display = '';
    });
    env.control.scriptReply('/api/auth/totp/setup', { status: 500, body: {} });
    await s.page.click('#totp-enable-btn');
    await waitText(s.page, 'totp-setup-status', 'Failed to start 2FA setup.');
    await s.page.click('#totp-cancel-setup-btn');
    assert.equal(await isShown(s.page, 'totp-enable-area'), true);
  });
});

describe('recovery codes', () => {
  test('generated with the password, shown once, counted', async () => {
    const s = await openSettingsWindow(env);
    const { page } = s;
    await waitText(page, 'recovery-code-status', 'No recovery codes generated yet.');
    await page.click('#recovery-generate-btn');
    await waitText(page, 'recovery-gen-status', 'Enter your password to continue.');
    await page.fill('#recovery-gen-password', 'not-my-password');
    await page.click('#recovery-generate-btn');
    await waitText(page, 'recovery-gen-status', 'Incorrect password.');
    assert.equal(await page.inputValue('#recovery-gen-password'), 'not-my-password');

    await page.fill('#recovery-gen-password', s.password);
    await page.click('#recovery-generate-btn');
    await waitShown(page, 'recovery-codes-area');
    assert.deepEqual(await codesIn(page, 'recovery-codes-list'), env.control.recoveryCodesOf(s.user.username));
    assert.equal(await isShown(page, 'recovery-generate-area'), false);
    assert.equal(await page.inputValue('#recovery-gen-password'), '');
    await page.click('#recovery-codes-done-btn');
    await waitText(page, 'recovery-code-status', '10 unused recovery codes');
    assert.equal(await isShown(page, 'recovery-generate-area'), true);
    assert.equal(await text(page, 'recovery-codes-list'), '');

    // One code left reads in the singular; zero in the plural.
    for (const [n, want] of [[1, '1 unused recovery code'], [0, '0 unused recovery codes']]) {
      await page.fill('#recovery-gen-password', s.password);
      await page.click('#recovery-generate-btn');
      await waitShown(page, 'recovery-codes-area');
      env.control.scriptReply('/api/auth/recovery-codes/status', { method: 'GET', body: { remaining: n } });
      await page.click('#recovery-codes-done-btn');
      await waitText(page, 'recovery-code-status', want);
    }
  });
});

describe('password change', () => {
  test('refused before any request when the form is incomplete', async () => {
    const s = await openSettingsWindow(env);
    const since = env.control.log.lastSeq();
    const cases = [
      { current: '', next: 'newpassword1', confirm: 'newpassword1', want: 'Current and new password are required.' },
      { current: s.password, next: '', confirm: '', want: 'Current and new password are required.' },
      { current: s.password, next: 'seven77', confirm: 'seven77', want: 'New password must be at least 8 characters.' },
      { current: s.password, next: 'newpassword1', confirm: 'newpassword2', want: 'New passwords do not match.' },
    ];
    for (const c of cases) {
      await s.page.fill('#current-password', c.current);
      await s.page.fill('#new-password', c.next);
      await s.page.fill('#confirm-password', c.confirm);
      await s.page.click('#change-password-btn');
      await waitText(s.page, 'password-status', c.want);
    }
    assert.equal(requestsTo(since, '/api/auth/change-password').length, 0);
    assert.equal(await s.page.getAttribute('#new-password', 'maxlength'), '128');
    // A wrong current password: the server's text, and the password stays.
    await s.page.fill('#current-password', 'wrong-one');
    await s.page.fill('#new-password', 'newpassword1');
    await s.page.fill('#confirm-password', 'newpassword1');
    await s.page.click('#change-password-btn');
    await waitText(s.page, 'password-status', 'Current password is incorrect.');
    assert.equal(env.control.state.users.get(s.user.id).password, s.password);
  });

  async function changeIt(s, next = 'brand-new-secret') {
    await s.page.fill('#current-password', s.password);
    await s.page.fill('#new-password', next);
    await s.page.fill('#confirm-password', next);
    await s.page.click('#change-password-btn');
    await waitText(s.page, 'password-status', 'Password changed successfully.');
  }

  test('the new token reaches every window; the re-wrap goes to the main window, which is not ready: a warning', async () => {
    const s = await openSettingsWindow(env);
    await changeIt(s);
    const warning = await waitNotice(s.page, 'Password changed, but your encrypted message backup could not be updated. Sign in again with the new password so your other devices can read your encrypted messages.');
    assert.equal(warning.kind, 'warning');
    assert.deepEqual(await s.page.evaluate(() => ['current-password', 'new-password', 'confirm-password'].map((id) => document.getElementById(id).value)), ['', '', '']);

    const token = await tokenOf(s.page);
    assert.notEqual(token, s.token);
    await waitInPage(s.main.page, (t) => sessionStorage.getItem('morva_token') === t, token);
    for (const page of [s.page, s.main.page]) {
      assert.equal(await page.evaluate(() => window.bramlyneCore.getSocket().auth.token), token);
    }
    assert.equal(env.control.state.users.get(s.user.id).password, 'brand-new-secret');
    assert.equal(env.control.state.tokens.has(s.token), false);

    // The request carried the new secret to the main window only, and it answered.
    const asked = s.host.calls((e) => e.cmd === 'plugin:event|emit_to' && e.args.event === 'bramlyne-e2e-rewrap');
    assert.equal(asked.length, 1);
    assert.equal(asked[0].label, 'settings-self');
    assert.equal(asked[0].args.target, 'main');
    const secret = asked[0].args.payload.secret;
    const expected = await s.page.evaluate((pw) => window.bramlyneFeatures.account.deriveWrapKey(pw), 'brand-new-secret');
    assert.equal(secret, expected);
    const answered = s.host.calls((e) => e.cmd === 'plugin:event|emit_to' && e.args.event === 'bramlyne-e2e-rewrap-result');
    assert.deepEqual(answered.map((e) => [e.label, e.args.target, e.args.payload.result]), [['main', 'settings-self', 'not-ready']]);
    // Both windows hold it in memory; no storage of either holds it.
    for (const page of [s.page, s.main.page]) {
      assert.equal(await page.evaluate(() => window.bramlyneCore.seams.call('getWrapSecret')), secret);
      const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
      assert.ok(!stored.includes(secret));
    }
  });

  test('a ready key store re-wraps and no warning shows; a reply without a token keeps the old one', async () => {
    const s = await openSettingsWindow(env);
    await s.main.page.evaluate(() => window.bramlyneCore.seams.provide('reWrapKey', async (secret) => {
      window.__reWrapped = secret;
      return 'done';
    }, { replace: true }));
    await changeIt(s, 'another-secret-1');
    await waitInPage(s.main.page, () => typeof window.__reWrapped === 'string');
    await s.host.settle();
    assert.ok(!(await notices(s.page)).some((n) => n.kind === 'warning'));

    const token = await tokenOf(s.page);
    env.control.scriptReply('/api/auth/change-password', { body: { success: true } });
    await s.page.fill('#current-password', 'another-secret-1');
    await s.page.fill('#new-password', 'another-secret-2');
    await s.page.fill('#confirm-password', 'another-secret-2');
    await s.page.click('#change-password-btn');
    await waitText(s.page, 'password-status', 'Password changed successfully.');
    assert.equal(await tokenOf(s.page), token);
  });

  test('a reply that is not JSON is a network error', async () => {
    const s = await openSettingsWindow(env);
    env.control.failRoute({ method: 'POST', path: '/api/auth/change-password', mode: 'html', times: 1 });
    await s.page.fill('#current-password', s.password);
    await s.page.fill('#new-password', 'newpassword1');
    await s.page.fill('#confirm-password', 'newpassword1');
    await s.page.click('#change-password-btn');
    await waitText(s.page, 'password-status', 'Network error — please try again.');
    assert.equal(await s.page.inputValue('#new-password'), 'newpassword1');
  });
});

describe('server failures without a text', () => {
  test('each form shows its own fallback and stays usable', async () => {
    const s = await openSettingsWindow(env);
    const cases = [
      { path: '/api/auth/change-password', fill: { 'current-password': s.password, 'new-password': 'newpassword1', 'confirm-password': 'newpassword1' }, button: 'change-password-btn', status: 'password-status', want: 'Failed to change password.' },
      { path: '/api/auth/recovery-codes/generate', fill: { 'recovery-gen-password': s.password }, button: 'recovery-generate-btn', status: 'recovery-gen-status', want: 'Failed to generate codes.' },
    ];
    for (const c of cases) {
      env.control.scriptReply(c.path, { status: 500, body: {} });
      for (const [id, v] of Object.entries(c.fill)) await s.page.fill(`#${id}`, v);
      await s.page.click(`#${c.button}`);
      await waitText(s.page, c.status, c.want);
      assert.equal(await s.page.isEnabled(`#${c.button}`), true);
      assert.equal(await s.page.inputValue(`#${Object.keys(c.fill)[0]}`), Object.values(c.fill)[0]);
    }
  });
});

describe('account deletion', () => {
  async function answerDialog(page, answer) {
    await page.click('#delete-account-btn');
    await waitInPage(page, () => getComputedStyle(document.getElementById('native-dialog')).display === 'flex');
    assert.equal(await text(page, 'native-dialog-title'), 'Delete My Account');
    if (answer === null) {
      await page.click('#native-dialog-cancel');
      return;
    }
    await page.fill('#native-dialog-input', answer);
    await page.click('#native-dialog-ok');
  }

  test('cancel, an empty and a wrong password delete nothing', async () => {
    const s = await openSettingsWindow(env);
    const sent = () => env.control.log.find((e) => e.kind === 'event' && e.event === 'self-delete-account' && e.userId === s.user.id);
    await answerDialog(s.page, null);
    await answerDialog(s.page, '');
    await waitNotice(s.page, 'Password is required.');
    assert.equal(sent().length, 0);
    await answerDialog(s.page, 'wrong-password');
    const n = await waitNotice(s.page, 'Incorrect password.');
    assert.equal(n.kind, 'error');
    assert.equal(sent().length, 1);
    assert.ok(env.control.state.users.has(s.user.id));
    assert.equal(await isShown(s.page, 'native-settings-modal'), true);
  });

  test('with the right password every window returns to the sign-in card and the token is never used again', async () => {
    const s = await openSettingsWindow(env);
    // Every later lookup of the deleted account's token shows here, with what asked: a socket's
    // handshake or a request.
    const lookups = [];
    const tokens = env.control.state.tokens;
    const realGet = tokens.get.bind(tokens);
    tokens.get = (t) => {
      if (t === s.token) lookups.push({ at: Date.now(), via: /sockets\.mjs/.test(new Error().stack) ? 'socket' : 'request' });
      return realGet(t);
    };
    try {
      await answerDialog(s.page, s.password);
      await until(() => !env.control.state.users.has(s.user.id), { what: 'the deletion' });
      await waitInPage(s.main.page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');
      await waitInPage(s.main.page, () => window.__notices.some((n) => n.message === 'Your account was deleted.' && n.kind === 'info'));
      assert.equal((await s.main.page.evaluate(() => window.__notices)).some((n) => /Session expired/.test(n.message)), false);
      await s.host.waitFor(() => !s.host.window('settings-self'), 'the settings window to close');
      const settledAt = Date.now();
      assert.deepEqual([...s.host.windows.keys()], ['main']);
      assert.equal(await tokenOf(s.main.page), null);
      assert.equal(await s.main.page.evaluate(() => window.bramlyneCore.getSocket()), null);
      // Sign-in card checks and any liveness timers run; none of them uses the token.
      const from = lookups.length;
      await s.main.page.evaluate(() => window.bramlyneCore.checkConnection());
      await s.host.settle();
      assert.equal(lookups.length, from);
      const deleted = env.control.log.find((e) => e.kind === 'deleted' && e.userId === s.user.id);
      assert.equal(deleted[0].scrubMessages, false);
      // A request already under way when the server deleted the account may still arrive (a busy
      // machine widens that moment); no socket connects with the token again, and nothing at all
      // asks with it once every window is back on the card.
      assert.deepEqual(lookups.filter((l) => l.at >= deleted[0].at && (l.via === 'socket' || l.at > settledAt)), []);
    } finally {
      tokens.get = realGet;
    }
  });
});
