// The settings window as a first-time user meets it: notices shown in the window that files
// them, Enter and Escape in its forms, the tray option on a desktop without a tray, the
// recovery codes line and the navigation mark at the end of the body.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { isShown, openSettingsWindow, text, waitNotice, waitShown, waitText } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const noticeLine = (page) => page.evaluate(() => {
  const line = document.getElementById('notice-line');
  if (!line || line.hidden) return null;
  return { text: line.querySelector('.notice-line-text').textContent, role: line.getAttribute('role') };
});
const dialogShown = (page) => page.evaluate(() => getComputedStyle(document.getElementById('native-dialog')).display === 'flex');

describe('notices in the settings window', () => {
  test('a wrong password when deleting the account shows in the window, and is filed', async () => {
    const s = await openSettingsWindow(env);
    await s.page.click('#delete-account-btn');
    await waitInPage(s.page, () => getComputedStyle(document.getElementById('native-dialog')).display === 'flex');
    await s.page.fill('#native-dialog-input', 'wrong-password');
    await s.page.keyboard.press('Enter');
    await waitNotice(s.page, 'Incorrect password.');
    assert.deepEqual(await noticeLine(s.page), { text: 'Incorrect password.', role: 'status' });
    assert.equal(await isShown(s.page, 'native-settings-modal'), true, 'Enter answered the question, not the window');
  });
});

describe('Enter and Escape', () => {
  test('Enter in a field runs its form', async () => {
    const s = await openSettingsWindow(env);
    const cases = [
      { field: 'confirm-password', fill: { 'current-password': 'wrong-one', 'new-password': 'newpassword1', 'confirm-password': 'newpassword1' }, status: 'password-status', want: 'Current password is incorrect' },
      { field: 'recovery-gen-password', fill: { 'recovery-gen-password': '' }, status: 'recovery-gen-status', want: 'Enter your password to continue.' },
    ];
    for (const c of cases) {
      for (const [id, v] of Object.entries(c.fill)) await s.page.fill(`#${id}`, v);
      await s.page.press(`#${c.field}`, 'Enter');
      await waitInPage(s.page, ([id, w]) => (document.getElementById(id)?.textContent || '').includes(w), [c.status, c.want]);
    }
    // The two-factor code of the setup.
    await s.page.click('#totp-enable-btn');
    await waitShown(s.page, 'totp-setup-area');
    await s.page.fill('#totp-verify-code', '000000');
    await s.page.press('#totp-verify-code', 'Enter');
    await waitInPage(s.page, () => (document.getElementById('totp-setup-status')?.textContent || '') !== '');
  });

  test('Escape empties the search, then closes the question, then the window', async () => {
    const s = await openSettingsWindow(env);
    await s.page.fill('#settings-nav-search', 'tray');
    await s.page.press('#settings-nav-search', 'Escape');
    assert.equal(await s.page.inputValue('#settings-nav-search'), '', 'the search is emptied first');
    assert.equal(await isShown(s.page, 'native-settings-modal'), true);

    await s.page.click('#delete-account-btn');
    await waitInPage(s.page, () => getComputedStyle(document.getElementById('native-dialog')).display === 'flex');
    await s.page.keyboard.press('Escape');
    assert.equal(await dialogShown(s.page), false, 'the question goes');
    await s.host.settle();
    assert.equal(s.host.calls('plugin:window|close').length, 0, 'the window stays');
    assert.equal(s.settings.closed, false);
    // The window may close between the key's down and up.
    await s.page.keyboard.press('Escape').catch((e) => {
      if (!/closed/.test(e.message)) throw e;
    });
    await until(() => s.settings.closed, { what: 'the settings window closed' });
  });
});

describe('the desktop section', () => {
  test('without a tray host the tray option says why it has no effect', async () => {
    const missing = await openSettingsWindow(env, { host: { trayAvailable: false } });
    await waitShown(missing.page, 'pref-tray-missing');
    assert.match(await text(missing.page, 'pref-tray-missing'), /no system tray.*minimizes/);
    const present = await openSettingsWindow(env);
    await waitInPage(present.page, () => document.getElementById('desktop-version-info').textContent !== '');
    assert.equal(await isShown(present.page, 'pref-tray-missing'), false);
    const wording = await present.page.evaluate(() => document.getElementById('section-desktop-app').textContent);
    assert.doesNotMatch(wording, /Windows|PC\b/);
  });
});

describe('the sound choices', () => {
  test('the choice lists use the interface font, not the system\'s', async () => {
    const s = await openSettingsWindow(env);
    const fonts = await s.page.evaluate(() => ({
      select: getComputedStyle(document.getElementById('notif-msg-sound')).fontFamily,
      row: getComputedStyle(document.querySelector('.select-row')).fontFamily,
    }));
    assert.equal(fonts.select, fonts.row);
  });
});

describe('recovery codes', () => {
  test('"No recovery codes generated yet." goes while the codes are shown, the count comes back after Done', async () => {
    const s = await openSettingsWindow(env);
    await waitText(s.page, 'recovery-code-status', 'No recovery codes generated yet.');
    await s.page.fill('#recovery-gen-password', s.password);
    await s.page.click('#recovery-generate-btn');
    await waitShown(s.page, 'recovery-codes-area');
    assert.equal(await text(s.page, 'recovery-code-status'), '');
    await s.page.click('#recovery-codes-done-btn');
    await waitInPage(s.page, () => /^\d+ unused recovery codes?$/.test(document.getElementById('recovery-code-status').textContent));
  });
});

describe('the navigation mark', () => {
  test('at the end of the body the last section is marked', async () => {
    const s = await openSettingsWindow(env);
    const marked = await s.page.evaluate(async () => {
      const body = document.getElementById('settings-body');
      body.style.scrollBehavior = 'auto';
      body.scrollTop = body.scrollHeight;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return document.querySelector('.settings-nav-item.active').dataset.target;
    });
    assert.equal(marked, 'section-desktop-app');
  });
});
