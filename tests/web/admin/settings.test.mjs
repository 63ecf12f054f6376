// The server settings form as administrators and developers meet it: Save sends only what
// differs from the form as it opened, with the clamps and defaults; failures in one notice with
// the window kept; the switches written at once spring back on refusal; the server pages open
// with the token in the fragment only.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { clearNotices, notices, openAdminSettings, PEOPLE, waitNotice } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const sentSettings = (since) => env.control.log.since(since)
  .filter((e) => e.kind === 'event' && e.event === 'update-server-setting')
  .map((e) => [e.payload.key, e.payload.value]);
const settingsNow = () => env.control.serverSettingsNow();

test('Save sends what differs from the opening snapshot, clamped and defaulted, and closes', async () => {
  env.control.setServerSetting('server_name', 'Old Town');
  env.control.setServerSetting('cleanup_max_age_days', '5');
  env.control.setServerSetting('max_poll_options', '7');
  const s = await openAdminSettings(env, { fields: PEOPLE.admin });
  try {
    // Another administrator changes a limit while this form is open: it is kept.
    env.control.setServerSetting('max_sound_kb', '4096');
    await waitInPage(s.page, () => window.bramlyneCore.serverSettings.max_sound_kb === '4096');
    assert.equal(await s.page.inputValue('#max-sound-kb'), '1024');
    for (const [id, value] of [['server-name-input', '  '], ['cleanup-max-age', ''], ['max-upload-mb', '0'],
      ['max-emoji-kb', '99999'], ['max-poll-options', 'abc'], ['cleanup-max-size', '12abc'], ['qz-conversion-rate', ' 2.5 ']]) {
      await s.page.evaluate(([i, v]) => {
        const el = document.getElementById(i);
        el.type = 'text';
        el.value = v;
      }, [id, value]);
    }
    await s.page.uncheck('#referral-enabled-toggle');
    const since = env.control.log.lastSeq();
    const closed = s.settings.page.waitForEvent('close');
    await s.page.click('#admin-save-btn');
    await closed;
    assert.deepEqual(sentSettings(since), [
      ['server_name', 'BramLYNE'], ['cleanup_max_age_days', '0'], ['cleanup_max_size_mb', '12'], ['max_upload_mb', '1'],
      ['max_emoji_kb', '1024'], ['max_poll_options', '2'], ['qz_conversion_rate', '2.5'], ['referral_enabled', 'false'],
    ]);
    const now = settingsNow();
    assert.equal(now.max_sound_kb, '4096');
    assert.equal(now.max_upload_mb, '1');
    assert.deepEqual(await notices(s.main.page).catch(() => []), []);
  } finally {
    await s.host.close();
  }
});

test('nothing changed sends nothing; failures come in one notice and keep the window', async () => {
  const s = await openAdminSettings(env, { fields: PEOPLE.admin });
  try {
    // Opened again, then saved untouched.
    let since = env.control.log.lastSeq();
    const saveUntouched = s.page.click('#admin-save-btn');
    assert.deepEqual(await waitNotice(s.page, 'No changes to save.'), { kind: 'info', message: 'No changes to save.' });
    await saveUntouched;
    assert.deepEqual(sentSettings(since), []);
  } finally {
    await s.host.close();
  }
  const t = await openAdminSettings(env, { fields: PEOPLE.admin });
  try {
    await t.page.fill('#native-min-version-input', 'soon');
    await t.page.fill('#native-download-url-input', 'http://downloads.invalid/setup.exe');
    await t.page.fill('#max-upload-mb', '30');
    const since = env.control.log.lastSeq();
    await t.page.click('#admin-save-btn');
    const notice = await waitNotice(t.page, 'Invalid value for native_min_version. Invalid value for native_download_url.');
    assert.equal(notice.kind, 'error');
    assert.equal(sentSettings(since).length, 3);
    assert.equal(settingsNow().max_upload_mb, '30');
    assert.equal(settingsNow().native_min_version ?? '', '');
    assert.equal(await t.page.isVisible('#native-settings-modal'), true);
    assert.equal(await t.page.inputValue('#native-min-version-input'), 'soon');
    // The snapshot stays: a second Save sends the stored key again with the failed ones.
    await clearNotices(t.page);
    await t.page.fill('#native-min-version-input', '2.0.0');
    await t.page.fill('#native-download-url-input', '');
    const again = env.control.log.lastSeq();
    const closed = t.page.waitForEvent('close');
    await t.page.click('#admin-save-btn');
    await closed;
    assert.deepEqual(sentSettings(again), [['max_upload_mb', '30'], ['native_min_version', '2.0.0']]);
  } finally {
    await t.host.close();
  }
});

test('a switch written at once springs back with the server\'s text when refused', async () => {
  env.control.setServerSetting('remote_control_enabled', 'false');
  env.control.setServerSetting('dm_auto_popup', 'true');
  const s = await openAdminSettings(env, { fields: PEOPLE.developer });
  try {
    await s.page.click('#remote-control-toggle');
    const notice = await waitNotice(s.page, 'Only an administrator can change this setting.');
    assert.equal(notice.kind, 'error');
    await waitInPage(s.page, () => document.getElementById('remote-control-toggle').checked === false);
    assert.equal(settingsNow().remote_control_enabled, 'false');
    // A developer may switch the DM pop-up: stored, and the switch stays.
    await s.page.click('#dm-auto-popup-toggle');
    await waitInPage(s.page, () => window.bramlyneCore.serverSettings.dm_auto_popup === 'false');
    assert.equal(await s.page.isChecked('#dm-auto-popup-toggle'), false);
  } finally {
    await s.host.close();
  }
});

test('the server pages open with the token in the fragment only', async () => {
  const s = await openAdminSettings(env, { fields: PEOPLE.developer });
  try {
    const since = env.control.log.lastSeq();
    await s.page.click('#open-reports-btn');
    const call = await s.host.waitForCall('plugin:opener|open_url');
    assert.equal(call.args.url, `${env.chatOrigin}/Reports#token=${encodeURIComponent(s.token)}`);
    await s.page.click('#open-manage-services-btn');
    await s.host.waitFor(() => s.host.calls('plugin:opener|open_url').length === 2, 'the second page');
    assert.equal(s.host.calls('plugin:opener|open_url')[1].args.url, `${env.chatOrigin}/ManageServices#token=${encodeURIComponent(s.token)}`);
    // The opener fails and no window can be opened either: the notice names the bare address.
    s.host.failCommand('plugin:opener|open_url', 'no browser');
    await s.page.evaluate(() => {
      window.open = () => null;
    });
    await s.page.click('#open-reports-btn');
    const notice = await waitNotice(s.page, `Could not open the browser. Link: ${env.chatOrigin}/Reports`);
    assert.equal(notice.kind, 'error');
    const seen = JSON.stringify([await notices(s.page), s.settings.console, s.main.console,
      env.control.log.since(since).filter((e) => e.kind === 'request')]);
    assert.equal(seen.includes(s.token), false);
    assert.equal(seen.includes(encodeURIComponent(s.token)), false);
  } finally {
    await s.host.close();
  }
});
