// Pointing the client at another server: the administrator check runs against the server in
// use, refuses non-administrators (after the code when they have a second factor) and leaves no
// session of its own behind.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from '../../../devserver/server.mjs';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { openCard, notices } from './support.mjs';

let env;
let target;
before(async () => {
  env = await startEnv();
  target = await start({ port: 0, dist: null });
  target.ctx.allowOrigin(env.webOrigin);
  env.control.createUser({ username: 'gateadmin', password: 'admin-pass-1', isAdmin: true });
  env.control.createUser({ username: 'gatemember', password: 'member-pass-1' });
  env.control.createUser({ username: 'gatemember2', password: 'member-pass-2' });
  env.control.enableTotp('gatemember2');
  target.control.createUser({ username: 'targetadmin', password: 'target-pass-1', isAdmin: true });
});
after(async () => {
  await target?.close();
  await env?.close();
});

const gate = (page) => page.evaluate(() => ({
  shown: document.getElementById('admin-gate-overlay').style.display === 'flex',
  host: document.getElementById('admin-gate-current-host').textContent,
  target: document.getElementById('admin-gate-target-url').textContent,
  error: document.getElementById('admin-gate-error').style.display === 'none' ? null : document.getElementById('admin-gate-error').textContent,
  code: document.getElementById('admin-gate-totp').style.display !== 'none',
  verify: document.getElementById('admin-gate-verify').textContent,
  verifyEnabled: !document.getElementById('admin-gate-verify').disabled,
}));

async function openGate(page, origin = target.chatOrigin) {
  if (await page.evaluate(() => document.getElementById('server-settings').style.display !== 'flex')) await page.click('#server-settings-toggle');
  await page.fill('#server-url-input', `${origin}/`);
  await page.click('#server-url-save');
  await waitInPage(page, () => document.activeElement.id === 'admin-gate-username');
}

// Waits for the gate's answer: an error, the code step, or the gate closed.
async function verify(page, username, password) {
  await page.fill('#admin-gate-username', username);
  await page.fill('#admin-gate-password', password);
  await page.click('#admin-gate-verify');
  await waitInPage(page, () => !document.getElementById('admin-gate-verify').disabled
    || document.getElementById('admin-gate-overlay').style.display === 'none');
}

const sessionsOf = (who) => env.control.sessionsOf(who);
const fields = (page) => page.evaluate(() => ['admin-gate-username', 'admin-gate-password', 'admin-gate-totp']
  .map((id) => document.getElementById(id).value));
const inUse = (page) => page.evaluate(() => window.bramlyneCore.getServerUrl());

describe('administrator gate', () => {
  test('opens for a new origin, on the origin in use', async () => {
    const { page } = await openCard(env);
    await openGate(page);
    const hostOnly = env.chatOrigin.replace('http://', '');
    assert.deepEqual(await gate(page), {
      shown: true, host: hostOnly, target: target.chatOrigin, error: null, code: false, verify: 'Verify & Save', verifyEnabled: true,
    });
    await page.click('#admin-gate-verify');
    assert.equal((await gate(page)).error, 'Enter your admin username and password.');
  });

  test('a member is refused and the gate\'s session is closed again', async () => {
    const { page } = await openCard(env);
    const before = sessionsOf('gatemember');
    await openGate(page);
    await verify(page, 'gatemember', 'member-pass-1');
    assert.equal((await gate(page)).error, 'Administrator access required — that account is not an admin.');
    await until(() => sessionsOf('gatemember') === before, { what: 'the gate session signed out' });
    assert.equal(await inUse(page), env.chatOrigin);
  });

  test('a member with a second factor is refused only after the code', async () => {
    const { page } = await openCard(env);
    const before = sessionsOf('gatemember2');
    await openGate(page);
    await verify(page, 'gatemember2', 'member-pass-2');
    const waiting = await gate(page);
    assert.deepEqual([waiting.error, waiting.code, waiting.verify], [null, true, 'Verify Code']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'admin-gate-totp');
    await page.click('#admin-gate-verify');
    assert.equal((await gate(page)).error, 'Enter your authentication code.');
    await page.fill('#admin-gate-totp', env.control.totpCode('gatemember2'));
    await page.click('#admin-gate-verify');
    await waitInPage(page, () => !document.getElementById('admin-gate-verify').disabled);
    assert.equal((await gate(page)).error, 'Administrator access required.');
    await until(() => sessionsOf('gatemember2') === before, { what: 'the gate session signed out' });
  });

  test('credentials valid only on the target fail; an unreachable server says so', async () => {
    const { page } = await openCard(env);
    await openGate(page);
    await verify(page, 'targetadmin', 'target-pass-1');
    assert.equal((await gate(page)).error, 'Username is invalid.');
    env.control.failRoute({ path: '/api/auth/login', mode: 'html', status: 502, times: 1 });
    await verify(page, 'gateadmin', 'admin-pass-1');
    assert.equal((await gate(page)).error, `Unable to reach ${env.chatOrigin.replace('http://', '')} to verify.`);
  });

  test('an administrator switches the server; the footer checks the new one', async () => {
    const { host, page } = await openCard(env);
    const before = sessionsOf('gateadmin');
    await openGate(page);
    await verify(page, 'gateadmin', 'admin-pass-1');
    await waitInPage(page, () => document.getElementById('admin-gate-overlay').style.display === 'none');
    assert.equal(await inUse(page), target.chatOrigin);
    assert.deepEqual(await fields(page), ['', '', ''], 'the password is gone with the gate');
    assert.equal(await page.evaluate(() => localStorage.getItem('bramlyne_server_url')), target.chatOrigin);
    assert.equal(await page.evaluate(() => document.getElementById('server-settings').style.display), 'none');
    assert.deepEqual(await notices(page), [{ kind: 'success', message: 'Server updated.' }]);
    await waitInPage(page, (h) => document.getElementById('server-status-label').textContent === h, target.chatOrigin.replace('http://', ''));
    await until(() => sessionsOf('gateadmin') === before, { what: 'the gate session signed out' });
    // The gate stores no session and takes no lock.
    assert.equal(await page.evaluate(() => sessionStorage.getItem('morva_token')), null);
    assert.deepEqual(host.calls((c) => /login_lock|saved_password/.test(c.cmd)), []);
  });

  test('Cancel, the backdrop and Escape close it; a late answer then changes nothing', async () => {
    const { page } = await openCard(env);
    for (const how of ['cancel', 'backdrop', 'escape']) {
      await openGate(page);
      if (how === 'cancel') await page.click('#admin-gate-cancel');
      else if (how === 'backdrop') await page.click('#admin-gate-overlay', { position: { x: 2, y: 2 } });
      else await page.keyboard.press('Escape');
      assert.equal((await gate(page)).shown, false, how);
    }
    // No administrator's password stays behind in a closed gate, however it closed.
    for (const how of ['cancel', 'backdrop', 'escape']) {
      await openGate(page);
      await page.fill('#admin-gate-username', 'gateadmin');
      await page.fill('#admin-gate-password', 'admin-pass-1');
      if (how === 'cancel') await page.click('#admin-gate-cancel');
      else if (how === 'backdrop') await page.click('#admin-gate-overlay', { position: { x: 2, y: 2 } });
      else await page.keyboard.press('Escape');
      assert.deepEqual(await fields(page), ['', '', ''], how);
    }
    env.control.failRoute({ path: '/api/auth/login', mode: 'late', delayMs: 300, times: 1 });
    await openGate(page);
    await page.fill('#admin-gate-username', 'gateadmin');
    await page.fill('#admin-gate-password', 'admin-pass-1');
    const answered = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/api/auth/login'));
    await page.click('#admin-gate-verify');
    await page.keyboard.press('Escape');
    await answered;
    await page.evaluate(() => fetch('/__blank').then((r) => r.text()));
    assert.equal(await inUse(page), env.chatOrigin);
    assert.deepEqual(await notices(page), []);
  });
});
