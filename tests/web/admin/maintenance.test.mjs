// Upkeep as an administrator meets it: cleanup, the tunnel's label following the server's echo,
// the connected versions, the minimum version's check and the update broadcasts by target.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { io as connect } from 'socket.io-client';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { openAdminSettings, PEOPLE, waitNotice } from './support.mjs';

let env;
let s;
before(async () => {
  env = await startEnv();
  s = await openAdminSettings(env, { fields: PEOPLE.admin });
});
after(async () => {
  await s?.host.close();
  await env?.close();
});

const textOf = (id) => s.page.textContent(`#${id}`);
const broadcasts = (since) => env.control.log.since(since)
  .filter((e) => e.kind === 'request' && e.path === '/api/admin/force-update').map((e) => e.body);

test('cleanup is triggered and the tunnel\'s label moves only on the server\'s echo', async () => {
  await s.page.click('#run-cleanup-now-btn');
  assert.equal((await waitNotice(s.page, 'Cleanup triggered.')).kind, 'success');
  await until(() => env.control.maintenanceState().cleanups === 1, { what: 'the cleanup run' });
  assert.equal(await textOf('tunnel-status-display'), 'Inactive');
  await s.page.click('#tunnel-toggle-btn');
  await waitInPage(s.page, () => document.getElementById('tunnel-status-display').textContent === 'Active');
  assert.equal(await textOf('tunnel-toggle-btn'), 'Stop Tunnel');
  assert.equal(await s.page.evaluate(() => document.getElementById('tunnel-toggle-btn').classList.contains('btn-danger')), true);
  // Another administrator stops it: the label follows.
  env.control.setServerSetting('tunnel_enabled', 'false');
  await waitInPage(s.page, () => document.getElementById('tunnel-status-display').textContent === 'Inactive');
  await s.page.selectOption('#tunnel-provider-select', 'cloudflared');
  await waitInPage(s.page, () => window.bramlyneCore.serverSettings.tunnel_provider === 'cloudflared');
});

test('versions by client, and Set refuses what is no version', async () => {
  const { token } = env.control.createUser({});
  const other = connect(env.chatOrigin, { transports: ['websocket'], auth: { token, clientVersion: '3.0.0' }, reconnection: false, forceNew: true });
  await new Promise((resolve) => other.once('connect', resolve));
  try {
    await s.page.click('#fu-refresh-stats-btn');
    await waitInPage(s.page, () => document.querySelectorAll('#fu-version-breakdown .fu-version-row').length === 2);
    const rows = await s.page.evaluate(() => [...document.querySelectorAll('#fu-version-breakdown .fu-version-row')].map((r) => r.textContent));
    assert.deepEqual(rows.sort(), ['3.0.01 user', 'unknown1 user']);
    assert.equal(await textOf('fu-total-connected'), '2');
    assert.equal(await textOf('fu-min-version'), '—');
    for (const bad of ['3.1', 'v3.1.0', '']) {
      await s.page.fill('#fu-min-version-input', bad);
      await s.page.click('#fu-set-min-version-btn');
      await waitNotice(s.page, 'Enter a version like 3.1.0');
      await s.page.evaluate(() => { window.__notices.length = 0; });
    }
    assert.equal(env.control.maintenanceState().minVersion, '');
    await s.page.fill('#fu-min-version-input', ' 3.2.0 ');
    await s.page.click('#fu-set-min-version-btn');
    await waitNotice(s.page, 'Minimum version updated.');
    await waitInPage(s.page, () => document.getElementById('fu-min-version').textContent === '3.2.0');
  } finally {
    other.close();
  }
});

test('broadcast bodies by target, and Force Refresh All only after the question', async () => {
  const since = env.control.log.lastSeq();
  env.control.createUser({ username: 'target_one' });
  await s.page.fill('#fu-message', 'Please update');
  await s.page.click('#fu-broadcast-btn');
  await waitInPage(s.page, () => document.getElementById('fu-status-msg').textContent.startsWith('Update broadcast sent to'));
  await s.page.selectOption('#fu-target-type', 'user');
  assert.equal(await s.page.isVisible('#fu-target-user-row'), true);
  assert.equal(await s.page.isVisible('#fu-target-room-row'), false);
  await s.page.fill('#fu-target-user', 'target_one');
  await s.page.selectOption('#fu-update-type', 'optional');
  await s.page.check('#fu-auto-refresh');
  assert.equal(await s.page.isVisible('#fu-countdown-row'), true);
  await s.page.fill('#fu-countdown-secs', '');
  await s.page.click('#fu-broadcast-btn');
  await waitInPage(s.page, () => document.getElementById('fu-status-msg').textContent === 'Update broadcast sent to 0.');
  await s.page.selectOption('#fu-target-type', 'room');
  await s.page.fill('#fu-target-room', 'nosuchroom');
  await s.page.click('#fu-broadcast-btn');
  await waitInPage(s.page, () => document.getElementById('fu-status-msg').textContent === 'No such room.');
  assert.deepEqual(broadcasts(since), [
    { updateType: 'mandatory', message: 'Please update', autoRefresh: false, countdownSecs: 10 },
    { updateType: 'optional', message: 'Please update', autoRefresh: true, countdownSecs: 10, targetUserId: 'target_one' },
    { updateType: 'optional', message: 'Please update', autoRefresh: true, countdownSecs: 10, targetRoom: 'nosuchroom' },
  ]);
  const before = env.control.log.lastSeq();
  await s.page.click('#fu-force-all-btn');
  await s.page.click('#native-dialog-cancel');
  await s.page.click('#fu-force-all-btn');
  await s.page.click('#native-dialog-ok');
  await waitInPage(s.page, () => document.getElementById('fu-status-msg').textContent.startsWith('Force refresh sent to'));
  assert.deepEqual(broadcasts(before), [
    { updateType: 'mandatory', message: 'A critical update has been applied. Bramlyne is refreshing now.', autoRefresh: true, countdownSecs: 5 },
  ]);
});
