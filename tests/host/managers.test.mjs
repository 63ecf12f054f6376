// The audit log and subscriptions windows on the real host under openbox: each opens from the
// lobby with its title, size and minimum; a second opening raises it instead of opening
// another; it moves when dragged by its header; its minimise and close buttons minimise and
// close it.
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

// Each window: the lobby's link, its title, size and minimum, its kind, view, header title and
// buttons, and what shows once it is filled.
const WINDOWS = [
  { link: 'home-link-logs', title: 'Audit Logs', size: [900, 720], min: [640, 460], kind: 'auditlogs', view: 'audit-logs-modal',
    minBtn: 'audit-logs-min-btn', closeBtn: 'close-audit-logs-btn', filled: () => document.querySelectorAll('.audit-row').length === 1 },
  { link: 'home-link-subscriptions', title: 'Subscriptions', size: [760, 680], min: [560, 440], kind: 'subscriptions', view: 'subscriptions-modal',
    minBtn: 'subs-admin-min-btn', closeBtn: 'close-subscriptions-btn', filled: () => document.getElementById('subscriptions-modal').style.display !== 'none' },
];

test('the audit log and subscriptions windows: size, minimum, raised on a second opening, dragged by the header, minimised and closed by their buttons', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'auditor', password: 'audit pw', isAdmin: true });
  server.control.seedAuditLogs([{ action: 'ban_user', actor_name: 'auditor', target_user_name: 'someone', severity: 'critical' }]);
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'auditor', 'audit pw');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    for (const w of WINDOWS) {
      const open = () => main.evaluate((id) => document.getElementById(id).click(), w.link);
      await open();
      const win = await xWindow(host, w.title);
      const popout = () => host.page((url) => url.includes(`popout=${w.kind}`));
      await waitFor(async () => (await popout()).evaluate(w.filled), { what: `${w.title} filled` });
      await waitFor(async () => (await windowState(win)).mapped, { what: `${w.title} mapped` });
      const [width, height] = w.size;
      await waitFor(async () => new RegExp(`Width: ${width}\\b`).test(await xwininfo(win)) && new RegExp(`Height: ${height}\\b`).test(await xwininfo(win)),
        { what: `${w.title} at ${width} × ${height}` });
      assert.match(await xprop(win, 'WM_NORMAL_HINTS'), new RegExp(`program specified minimum size: ${w.min[0]} by ${w.min[1]}`));

      // Asked again from the lobby, which has the focus: the same window, raised and focused.
      await focusX(await xWindow(host, 'Bramlyne'));
      await open();
      await waitFor(async () => (await activeXWindow()) === Number(win), { what: `${w.title} raised` });
      assert.equal((await xWindowsByTitle(host.pid, w.title)).length, 1);

      // Dragged by its header title: the window follows the pointer.
      const page = await popout();
      const moved = await pressAndDrag(page, win, `#${w.view} .audit-title`, 80, 50,
        (now, box) => now.x - box.x >= 78 && now.y - box.y >= 48, `${w.title} moved by its header`, { held: true });
      assert.equal(moved.width, width, 'moved, not resized');

      await page.evaluate((id) => document.getElementById(id).click(), w.minBtn);
      await waitFor(async () => (await windowState(win)).minimized, { what: `${w.title} minimised` });
      // Clicked after the call returns: the window may be gone before an answer could come back.
      await page.evaluate((id) => {
        setTimeout(() => document.getElementById(id).click(), 0);
      }, w.closeBtn);
      await waitFor(async () => (await xWindowsByTitle(host.pid, w.title)).length === 0, { what: `${w.title} closed` });
      assert.equal(await inLobby(main), true, 'the main window stays');
    }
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
