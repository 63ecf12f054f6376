// The audit log window on the real host under openbox: "Audit Logs" from the lobby opens
// "auditlogs-self" titled "Audit Logs", 900 × 720 and at least 640 × 460; a second opening
// raises it instead of opening another; it moves when dragged by its header; its minimise and
// close buttons minimise and close it. The plans and payments window opens
// titled "Subscriptions", 760 × 680 and at least 560 × 440.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HostProcess, TEST_LIMIT, waitFor, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { windowState } from './desktop.mjs';
import { activeXWindow, answerPrompt, focusX, pressAndDrag, xWindow } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

test('the audit log window: size, minimum, raised on a second opening, minimised and closed by its buttons', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'auditor', password: 'audit pw', isAdmin: true });
  server.control.seedAuditLogs([{ action: 'ban_user', actor_name: 'auditor', target_user_name: 'someone', severity: 'critical' }]);
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'auditor', 'audit pw');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await main.evaluate(() => document.getElementById('home-link-logs').click());
    const win = await xWindow(host, 'Audit Logs');
    const popout = () => host.page((url) => url.includes('popout=auditlogs'));
    await waitFor(async () => (await popout()).evaluate(() => document.querySelectorAll('.audit-row').length === 1), { what: 'the entry drawn' });
    await waitFor(async () => (await windowState(win)).mapped, { what: 'mapped' });
    await waitFor(async () => /Width: 900\b/.test(await xwininfo(win)) && /Height: 720\b/.test(await xwininfo(win)), { what: '900 × 720' });
    assert.match(await xprop(win, 'WM_NORMAL_HINTS'), /program specified minimum size: 640 by 460/);

    // Asked again from the lobby, which has the focus: the same window, raised and focused.
    await focusX(await xWindow(host, 'Bramlyne'));
    await main.evaluate(() => document.getElementById('home-link-logs').click());
    await waitFor(async () => (await activeXWindow()) === Number(win), { what: 'the audit window raised' });
    assert.equal((await xWindowsByTitle(host.pid, 'Audit Logs')).length, 1);

    // Dragged by its header title: the window follows the pointer.
    const page = await popout();
    const moved = await pressAndDrag(page, win, '#audit-logs-modal .audit-title', 80, 50,
      (now, box) => now.x - box.x >= 78 && now.y - box.y >= 48, 'the window moved by its header', { held: true });
    assert.equal(moved.width, 900, 'moved, not resized');

    await page.evaluate(() => document.getElementById('audit-logs-min-btn').click());
    await waitFor(async () => (await windowState(win)).minimized, { what: 'minimised' });
    // Clicked after the call returns: the window may be gone before an answer could come back.
    await page.evaluate(() => {
      setTimeout(() => document.getElementById('close-audit-logs-btn').click(), 0);
    });
    await waitFor(async () => (await xWindowsByTitle(host.pid, 'Audit Logs')).length === 0, { what: 'closed' });
    assert.equal(await inLobby(main), true, 'the main window stays');

    // The plans and payments window: its title, size and minimum.
    await main.evaluate(() => document.getElementById('home-link-subscriptions').click());
    const subs = await xWindow(host, 'Subscriptions');
    await waitFor(async () => /Width: 760\b/.test(await xwininfo(subs)) && /Height: 680\b/.test(await xwininfo(subs)), { what: '760 × 680' });
    assert.match(await xprop(subs, 'WM_NORMAL_HINTS'), /program specified minimum size: 560 by 440/);
    const subsPage = () => host.page((url) => url.includes('popout=subscriptions'));
    await waitFor(async () => (await subsPage()).evaluate(() => document.getElementById('subscriptions-modal').style.display !== 'none'), { what: 'the view shown' });
  } finally {
    await host.stop();
    await server.close();
  }
});

// The emoji manager in the settings pop-out: its code asked in the host's own prompt window and
// the typed answer saved; pictures of the window in both themes under test-artifacts/managers/.
test('the emoji code answered in the host\'s prompt dialog', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'keeper', password: 'keeper pw', permissions: ['manage_emojis'] });
  server.control.setEmojis([{ name: 'biggrin', code: ':biggrin:', size: 'l' }, { name: 'wave', size: 'm' }]);
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'keeper', 'keeper pw');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await main.evaluate(() => document.getElementById('home-settings-btn').click());
    const settings = () => host.page((url) => url.includes('popout=settings'));
    await waitFor(async () => (await settings()).evaluate(() => !!document.getElementById('open-emoji-manager-btn')
      && !!window.bramlyneCore?.getSocket()?.connected), { what: 'the settings window connected' });
    const page = await settings();
    await page.evaluate(() => document.getElementById('open-emoji-manager-btn').click());
    await waitFor(() => page.evaluate(() => document.querySelectorAll('#custom-emojis-list .emoji-mgr-row').length === 2), { what: 'the emoji rows' });

    const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'test-artifacts', 'managers');
    fs.mkdirSync(artifacts, { recursive: true });
    for (const theme of ['nord', 'daylight']) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const file = path.join(artifacts, `emoji-manager-host-${theme}.png`);
      await page.screenshot({ path: file });
      assert.ok(fs.statSync(file).size > 2000, `${theme} has a picture`);
    }

    // Clicked after the call returns: the prompt holds the page until it is answered.
    await page.evaluate(() => {
      setTimeout(() => document.querySelector('#custom-emojis-list .emoji-mgr-row[data-emoji-name="wave"] .emoji-edit-code').click(), 0);
    });
    await answerPrompt(host, ' =w= ');
    await waitFor(() => server.control.emojiList().find((e) => e.name === 'wave').code === '=w=', { what: 'the code saved' });
    await waitFor(() => page.evaluate(() => document.querySelector('#custom-emojis-list .emoji-mgr-row[data-emoji-name="wave"] .emoji-mgr-code').textContent === '=w='),
      { what: 'the row redrawn' });
  } finally {
    await host.stop();
    await server.close();
  }
});
