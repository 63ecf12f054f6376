// The update gate, the offer, the periodic check and the download's texts, against the dev
// server's version manifest and the fake host.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { openCard, signIn, waitLobby, waitNotice } from '../account/support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());
beforeEach(() => env.control.setNativeVersion(null));

const setManifest = (m) => env.control.setNativeVersion(m);
const URL_OK = 'https://downloads.test/Bramlyne-Setup.exe';

const display = (id) => `getComputedStyle(document.getElementById(${JSON.stringify(id)})).display`;
const view = (page) => page.evaluate(() => {
  const d = (id) => getComputedStyle(document.getElementById(id)).display;
  const t = (id) => document.getElementById(id).textContent;
  return {
    gate: d('update-gate-screen'),
    auth: d('auth-screen'),
    modal: d('update-available-modal'),
    title: t('update-gate-title'),
    versions: [...document.querySelectorAll('#update-gate-versions .update-gate-version-value')].map((e) => e.textContent),
    button: document.getElementById('update-gate-download-btn')?.textContent ?? null,
    offer: t('update-available-text'),
  };
});
const passed = (page) => waitInPage(page, `${display('auth-screen')} === 'flex' && ${display('update-gate-screen')} === 'none'`);
const blocked = (page) => waitInPage(page, "document.getElementById('update-gate-title').textContent === 'Update Required'");

// Steps a paused page clock until `expr` holds.
async function stepUntil(page, expr, { step = 50, limit = 400 } = {}) {
  for (let i = 0; i < limit; i++) {
    if (await page.evaluate(expr)) return;
    await page.clock.runFor(step);
  }
  throw new Error(`never true: ${expr}`);
}

describe('gate at boot', () => {
  const cases = [
    { name: 'below the minimum blocks', manifest: { minVersion: '4.3.10', downloadUrl: URL_OK }, block: true },
    { name: 'a shorter equal minimum passes', manifest: { minVersion: '4.3' }, block: false },
    { name: 'no minimum passes', manifest: { latestVersion: '9.0.0' }, block: false },
    { name: 'an empty minimum passes', manifest: { minVersion: '' }, block: false },
    { name: 'a minimum of the wrong type passes', manifest: { minVersion: 99 }, block: false },
    { name: 'a minimum that does not parse passes', manifest: { minVersion: 'abc' }, block: false },
    { name: 'a server error passes', manifest: { minVersion: '99.0', mode: '500' }, block: false },
    { name: 'an answer that is not JSON passes', manifest: { minVersion: '99.0', mode: 'html' }, block: false },
    { name: 'the built-in version counts when the host cannot answer', manifest: { minVersion: '4.3.5' }, block: true, hostFails: true },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      setManifest(c.manifest);
      const host = await env.newHost();
      if (c.hostFails) host.failCommand('plugin:app|version', 'no version');
      const win = await host.open('main');
      if (c.block) {
        await blocked(win.page);
        const v = await view(win.page);
        assert.equal(v.auth, 'none');
        assert.equal(v.gate, 'flex');
        assert.deepEqual(v.versions, ['4.3.4', c.manifest.minVersion]);
        assert.equal(v.button, c.manifest.downloadUrl ? 'Update Now' : 'Open Download Page');
      } else {
        await passed(win.page);
        assert.equal((await view(win.page)).modal, 'none');
      }
      await host.waitForCall('show_main_window');
      const req = env.control.log.find((e) => e.path === '/api/native/version').at(-1);
      assert.equal(req.query.platform, 'other');
    });
  }

  test('the blocked gate shows its notes as text and keeps the boot from going on', async () => {
    setManifest({ minVersion: '5.0.0', releaseNotes: '<b>Big</b>\nchanges' });
    const host = await env.newHost();
    const win = await host.open('main');
    await blocked(win.page);
    const notes = await win.page.evaluate(() => {
      const n = document.getElementById('update-gate-notes');
      return { text: n.textContent, bold: n.querySelector('b') !== null };
    });
    assert.deepEqual(notes, { text: '<b>Big</b>\nchanges', bold: false });
    // finishBoot never ran: the sign-in card's server check did not start.
    assert.equal(await win.page.evaluate(() => document.getElementById('server-status-dot').className), 'server-status-dot');
  });

  test('Open Download Page opens the server\'s /app page; Quit ends the process', async () => {
    setManifest({ minVersion: '5.0.0' });
    const host = await env.newHost();
    const win = await host.open('main');
    await blocked(win.page);
    await win.page.click('#update-gate-download-btn');
    await host.waitFor(() => host.opened.length > 0);
    assert.deepEqual(host.opened, [`${env.chatOrigin}/app`]);
    assert.equal(host.calls('download_and_install_update').length, 0);
    await win.page.click('#update-gate-quit-btn');
    await host.waitFor(() => host.quitCalled);
  });

  test('a hanging manifest passes after 8 s', async () => {
    setManifest({ minVersion: '99.0', mode: 'hang' });
    const host = await env.newHost({ clock: true });
    const win = await host.open('main');
    const page = win.page;
    await stepUntil(page, "document.getElementById('update-gate-title').textContent === 'Checking for updates…'");
    await page.clock.runFor(7000);
    assert.equal((await view(page)).gate, 'flex');
    await stepUntil(page, `${display('auth-screen')} === 'flex'`);
    assert.equal((await view(page)).gate, 'none');
  });
});

describe('offer', () => {
  test('a newer version with a minimum is offered at boot, with its notes', async () => {
    setManifest({ minVersion: '4.0', latestVersion: '4.4.0', releaseNotes: 'Faster rooms', downloadUrl: URL_OK });
    const host = await env.newHost();
    const win = await host.open('main');
    await waitInPage(win.page, `${display('update-available-modal')} === 'flex'`);
    const v = await view(win.page);
    assert.equal(v.auth, 'flex');
    assert.equal(v.offer, 'Version 4.4.0 is available: Faster rooms');
  });

  test('without a minimum: no offer at boot, one at the 900 s check; Later is not asked again, a newer one is', async () => {
    setManifest({ latestVersion: '4.4.0' });
    const host = await env.newHost({ clock: true });
    const win = await host.open('main');
    const page = win.page;
    // The periodic check starts once the gate has passed and shown the window.
    for (let i = 0; i < 400 && !host.calls('show_main_window').length; i++) await page.clock.runFor(50);
    await host.waitForCall('show_main_window');
    assert.equal((await view(page)).modal, 'none');
    const checks = () => env.control.log.find((e) => e.path === '/api/native/version').length;
    const before = checks();

    await page.clock.runFor(899000);
    assert.equal((await view(page)).modal, 'none');
    await page.clock.runFor(1000);
    await stepUntil(page, `${display('update-available-modal')} === 'flex'`);
    assert.equal((await view(page)).offer, 'Version 4.4.0 is available.');
    assert.equal(checks(), before + 1);

    await page.click('#update-available-dismiss');
    assert.equal((await view(page)).modal, 'none');
    await page.clock.runFor(900000);
    await until(() => checks() >= before + 2, { what: 'second periodic check' });
    // One more check, awaited in the page, so that its answer has surely been handled.
    await page.evaluate(() => window.bramlyneCore.seams.callAsync('periodicUpdateCheck'));
    assert.equal((await view(page)).modal, 'none', 'the same version is not offered again');

    setManifest({ latestVersion: '4.5.0', releaseNotes: 'More' });
    await page.clock.runFor(900000);
    await stepUntil(page, `${display('update-available-modal')} === 'flex'`);
    assert.equal((await view(page)).offer, 'Version 4.5.0 is available: More');
  });
});

describe('download', () => {
  async function blockedGate(host, manifest = { minVersion: '5.0.0', downloadUrl: URL_OK }) {
    setManifest(manifest);
    const win = await host.open('main');
    await blocked(win.page);
    // The gate resizes the window to its card, then shows it: click once it holds still.
    await host.waitForCall('show_main_window');
    await host.settle();
    return win.page;
  }
  const controls = (page) => page.evaluate(() => {
    const b = document.getElementById('update-gate-download-btn');
    const q = document.getElementById('update-gate-quit-btn');
    const s = document.getElementById('update-gate-status');
    const bar = document.getElementById('update-gate-progress');
    return {
      label: b.textContent, disabled: b.disabled, quitDisabled: q.disabled,
      status: s.textContent, error: s.classList.contains('error'), statusShown: getComputedStyle(s).display !== 'none',
      bar: bar ? { indeterminate: bar.classList.contains('indeterminate'), width: bar.firstElementChild.style.width, afterStatus: s.nextElementSibling === bar } : null,
    };
  });

  test('failure wording, and the buttons stay usable for another try', async () => {
    const host = await env.newHost();
    const page = await blockedGate(host);
    const table = [
      ['Download failed (404 Not Found)', 'Update failed: Download failed (404 Not Found). Please try again.'],
      ['Connection refused.', 'Update failed: Connection refused. Please try again.'],
      ['  Timed out .  ', 'Update failed: Timed out. Please try again.'],
      ['Server busy, TRY AGAIN later.', 'Update failed: Server busy, TRY AGAIN later.'],
      ['Try updating from the website', 'Update failed: Try updating from the website.'],
      ['Move the app to the Applications folder', 'Update failed: Move the app to the Applications folder.'],
      ['Get it from the website.', 'Update failed: Get it from the website.'],
      ['', 'Update failed: could not reach the download server. Please try again.'],
    ];
    for (const [error, shown] of table) {
      host.failCommand('download_and_install_update', error);
      await page.click('#update-gate-download-btn');
      await waitInPage(page, "document.getElementById('update-gate-status').classList.contains('error')");
      // The window follows the card as its status line changes: the next click waits for it.
      await until(async () => host.window('main').state.size.height === await page.evaluate(
        () => Math.ceil(document.querySelector('#update-gate-screen .auth-card').getBoundingClientRect().height)), { what: 'the window fitted' });
      const c = await controls(page);
      assert.deepEqual([c.status, c.error, c.label, c.disabled, c.quitDisabled, c.bar], [shown, true, 'Update Now', false, false, null], error);
      await page.evaluate(() => document.getElementById('update-gate-status').classList.remove('error'));
    }
    assert.deepEqual(host.calls('download_and_install_update').map((e) => e.args), table.map(() => ({ url: URL_OK })));
  });

  test('progress with and without a percentage', async () => {
    const host = await env.newHost();
    const page = await blockedGate(host);
    const held = host.holdCommand('download_and_install_update');
    await page.click('#update-gate-download-btn');
    // The click first runs the quit clean-up and starts listening.
    await host.waitFor(() => held.calls.length === 1, 'the held download');
    assert.ok(host.calls((e) => e.cmd === 'plugin:event|listen' && e.args.event === 'update-download-progress').length);
    let c = await controls(page);
    assert.deepEqual([c.label, c.disabled, c.quitDisabled, c.status, c.error], ['Downloading…', true, true, 'Downloading the update…', false]);
    assert.deepEqual(c.bar, { indeterminate: true, width: '', afterStatus: true });

    const steps = [
      [{ downloaded: 5 * 1048576 + 400000, total: 0, percent: -1 }, 'Downloading the update… (5 MB)', true],
      [{ downloaded: 50, total: 100, percent: 50 }, 'Downloading the update… 50%', false],
      [{ downloaded: 0, total: 100, percent: 0 }, 'Downloading the update… 0%', false],
      [{ downloaded: 300, total: 0, percent: -1 }, 'Downloading the update… (0 MB)', true],
    ];
    // Progress counts only from the host: a window sending the event is refused and changes nothing.
    const pop = await host.open('wallet-self', { query: { popout: 'wallet', code: 'self' } });
    const sent = await pop.page.evaluate(() => window.bramlyneCore.hostBridge
      .emit('update-download-progress', { downloaded: 9, total: 10, percent: 90 })
      .then(() => 'sent', (e) => String(e)));
    assert.match(sent, /only the host sends that event/);
    await host.settle();
    assert.equal((await controls(page)).status, 'Downloading the update…');
    await pop.page.close();
    for (const [payload, text, indeterminate] of steps) {
      await host.emitHostEvent('update-download-progress', payload);
      await waitInPage(page, (t) => document.getElementById('update-gate-status').textContent === t, text);
      c = await controls(page);
      assert.equal(c.bar.indeterminate, indeterminate, text);
      if (!indeterminate) assert.equal(c.bar.width, `${payload.percent}%`);
    }
    held.reject('Disk full');
    await waitInPage(page, "document.getElementById('update-gate-status').classList.contains('error')");
    c = await controls(page);
    assert.deepEqual([c.status, c.bar, c.disabled, c.label], ['Update failed: Disk full. Please try again.', null, false, 'Update Now']);
    // No longer listening: a late event changes nothing.
    await host.emitHostEvent('update-download-progress', { downloaded: 1, total: 2, percent: 50 });
    assert.equal((await controls(page)).status, 'Update failed: Disk full. Please try again.');
  });

  test('without a host the offer opens the installer URL in the browser', async () => {
    setManifest({ minVersion: '4.0', latestVersion: '4.4.0', downloadUrl: URL_OK });
    const page = await env.newPlainPage({ local: { bramlyne_server_url: env.chatOrigin } });
    await waitInPage(page, `${display('update-available-modal')} === 'flex'`);
    await page.evaluate(() => {
      window.__opened = [];
      window.open = (u) => {
        window.__opened.push(String(u));
        return null;
      };
    });
    await page.click('#update-available-download');
    assert.deepEqual(await page.evaluate(() => window.__opened), [URL_OK]);
  });
});

describe('download from a signed-in window', () => {
  test('the quit cleanup runs first; a failure returns the window to the sign-in card', async () => {
    const password = 'correct horse 1';
    env.control.createUser({ username: 'upd_user', password });
    const { host, page } = await openCard(env);
    await signIn(page, { username: 'upd_user', password });
    await waitLobby(page);

    setManifest({ latestVersion: '4.4.0', downloadUrl: URL_OK });
    await page.evaluate(() => window.bramlyneCore.seams.callAsync('periodicUpdateCheck'));
    await waitInPage(page, `${display('update-available-modal')} === 'flex'`);
    host.failCommand('download_and_install_update', 'Download failed (503 Service Unavailable)');
    const logoutsBefore = env.control.log.find((e) => e.path === '/api/auth/logout').length;
    await page.click('#update-available-download');

    await waitInPage(page, "document.getElementById('update-available-status').classList.contains('error')");
    const order = host.calls((e) => ['release_login_lock', 'download_and_install_update'].includes(e.cmd)).map((e) => e.cmd);
    assert.deepEqual(order.slice(0, 2), ['release_login_lock', 'download_and_install_update']);
    assert.equal(env.control.log.find((e) => e.path === '/api/auth/logout').length, logoutsBefore + 1);

    await waitNotice(page, 'Session expired — please sign in again.');
    await waitInPage(page, `${display('auth-screen')} === 'flex' && ${display('home-screen')} === 'none'`);
    const offer = await page.evaluate(() => ({
      status: document.getElementById('update-available-status').textContent,
      download: document.getElementById('update-available-download').disabled,
      later: document.getElementById('update-available-dismiss').disabled,
    }));
    assert.deepEqual(offer, { status: 'Update failed: Download failed (503 Service Unavailable). Please try again.', download: false, later: false });
  });
});
