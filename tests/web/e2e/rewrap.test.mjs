// The password change in the settings window re-wraps the key backup through the main window's
// key store: afterwards the backup opens with the new password only, and no warning shows; a
// store that is not ready, or an upload the server never confirms, leaves the warning.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, waitInPage } from '../harness/env.mjs';
import { notices, recordNotices, waitNotice } from '../harness/notices.mjs';
import { openBackup, signedIn, storeReady, useEnv, wrapSecretOf } from './support.mjs';

const t = useEnv();

const WARNING = 'Password changed, but your encrypted message backup could not be updated. '
  + 'Sign in again with the new password so your other devices can read your encrypted messages.';
let n = 0;

// The settings window, connected and showing its sections (their buttons are wired by then).
async function openSettings(host, main) {
  await main.page.click('#home-settings-btn');
  const settings = await host.waitForWindow('settings-self');
  await settings.loading;
  await waitInPage(settings.page, () => !!window.bramlyneCore.getSocket()?.connected);
  await waitInPage(settings.page, () => document.getElementById('native-settings-modal')?.style.display === 'flex');
  return settings;
}

async function changePassword(settings, current, next) {
  const { page } = settings;
  await page.fill('#current-password', current);
  await page.fill('#new-password', next);
  await page.fill('#confirm-password', next);
  await page.click('#change-password-btn');
  await waitInPage(page, () => document.getElementById('password-status').textContent === 'Password changed successfully.')
    .catch(async (err) => {
      const status = await page.textContent('#password-status').catch(() => '(unreadable)');
      const lines = settings.console.filter((m) => m.type !== 'log').slice(-5).map((m) => `${m.type}: ${m.text}`);
      throw new Error(`${err.message}; the status reads "${status}"; last warnings: ${JSON.stringify(lines)}`);
    });
}

const storesOf = (userId) => t.env.control.log.entries.filter((e) => e.kind === 'event' && e.userId === userId && e.event === 'store-encrypted-key');

describe('re-wrap after a password change', () => {
  test('the backup opens with the new password, not the old, and holds the same pair; no warning', async () => {
    n += 1;
    const who = t.env.control.createUser({ username: `rewrap${n}`, password: 'old password 1' });
    const { host, win } = await signedIn(t.env, { username: who.user.username, password: 'old password 1' });
    await storeReady(win.page);
    await until(() => t.env.control.publicKeyOf(who.user.id));
    const before = t.env.control.keyBackupOf(who.user.id);
    const settings = await openSettings(host, win);
    await changePassword(settings, 'old password 1', 'new password 2');
    await until(() => storesOf(who.user.id).length === 2, { what: 'the re-wrapped upload' });
    await until(() => t.env.control.keyBackupOf(who.user.id).salt !== before.salt);
    await host.settle();
    const after = t.env.control.keyBackupOf(who.user.id);
    assert.equal(storesOf(who.user.id)[1].payload.force, true);
    assert.notEqual(after.encryptedKey.slice(0, 16), before.encryptedKey.slice(0, 16), 'a fresh IV');
    const jwk = await openBackup(after, await wrapSecretOf('new password 2'));
    assert.equal(jwk.x, t.env.control.publicKeyOf(who.user.id).x);
    await assert.rejects(openBackup(after, await wrapSecretOf('old password 1')));
    assert.ok(!(await notices(settings.page)).some((x) => x.message === WARNING));
  });

  test('without a ready store, or without the server\'s confirmation, the warning shows', async () => {
    n += 1;
    // A window with the session but no pair: no store.
    const who = t.env.control.createUser({ username: `rewrap${n}`, password: 'old password 1' });
    const host = await t.env.newHost();
    await recordNotices(host.context);
    const main = await host.open('main', { session: { morva_token: who.token, morva_user: JSON.stringify(who.user) } });
    await waitInPage(main.page, () => !!window.bramlyneCore.getSocket()?.connected);
    const settings = await openSettings(host, main);
    await changePassword(settings, 'old password 1', 'new password 2');
    await waitNotice(settings.page, WARNING);
    assert.equal(storesOf(who.user.id).length, 0);

    n += 1;
    const other = t.env.control.createUser({ username: `rewrap${n}`, password: 'old password 1' });
    const signed = await signedIn(t.env, { username: other.user.username, password: 'old password 1' });
    await storeReady(signed.page);
    await until(() => t.env.control.publicKeyOf(other.user.id));
    const before = t.env.control.keyBackupOf(other.user.id);
    t.env.control.holdE2eAnswer('encrypted-key-stored', { mode: 'withhold' });
    const settings2 = await openSettings(signed.host, signed.win);
    await changePassword(settings2, 'old password 1', 'new password 2');
    await waitNotice(settings2.page, WARNING);
    t.env.control.holdE2eAnswer('encrypted-key-stored', null);
    assert.equal(storesOf(other.user.id).length, 2, 'the upload went out');
    assert.notDeepEqual(t.env.control.keyBackupOf(other.user.id), before);
  });
});
