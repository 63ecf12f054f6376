// A right-click in an app window, made by the X server's pointer: the engine's own menu (Back,
// Reload, View page source) never shows; a text field still offers its editing menu.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, execFileP, waitFor, xGeometry, xwininfo } from './harness.mjs';
import { xWindow } from './pages.mjs';
import { openCard, signIn, inLobby } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

// The host's shown pop-up menus: a managed window is reparented into the window manager's
// frame, so the host's own windows straight under the root are its pop-ups.
async function shownMenus() {
  const { stdout } = await execFileP('xwininfo', ['-root', '-children']);
  const out = [];
  for (const m of stdout.matchAll(/^\s*(0x[0-9a-f]+) .*\("BramlyneNative" [^)]*\)\s+(\d+)x(\d+)/gm)) {
    if (Number(m[2]) <= 1 || Number(m[3]) <= 1) continue;
    const info = await xwininfo(m[1]).catch(() => '');
    if (/Map State: IsViewable/.test(info)) out.push(m[1]);
  }
  return out;
}

async function rightClickOn(page, selector, win = null) {
  // The page places the click from its own idea of the window: after the card grows into the
  // lobby that idea catches up with the real window a moment later.
  if (win) {
    await waitFor(async () => {
      const g = xGeometry(await xwininfo(win));
      const p = await page.evaluate(() => [window.screenX, window.screenY, window.innerWidth, window.innerHeight]);
      return p[0] === g.x && p[1] === g.y && p[2] === g.width && p[3] === g.height;
    }, { what: 'the page\'s window geometry current' });
  }
  // The windows are frameless: the page starts at the window's corner.
  const r = await page.evaluate((s) => {
    const b = document.querySelector(s).getBoundingClientRect();
    return { x: Math.round(window.screenX + b.left + Math.min(20, b.width / 2)), y: Math.round(window.screenY + b.top + b.height / 2) };
  }, selector);
  await execFileP('xdotool', ['mousemove', '--sync', String(r.x), String(r.y), 'click', '3']);
}

// No menu shows after a right-click: the page's own contextmenu event is the witness that
// the click was delivered and handled.
async function noMenuAfter(page, selector, win = null) {
  await page.evaluate(() => {
    window.__rightClicks = 0;
    document.addEventListener('contextmenu', () => { window.__rightClicks++; }, { once: true });
  });
  await rightClickOn(page, selector, win);
  await waitFor(() => page.evaluate(() => window.__rightClicks === 1), { what: `the right-click on ${selector}` });
  // The engine asks for its menu right after the page's event: two frames and one host turn.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await shownMenus(), [], `no menu on ${selector}`);
}

test('a right-click shows no engine menu on the card or the lobby; a text field keeps its editing menu', async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.createUser({ username: 'righty', password: 'right pass 1' });
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await noMenuAfter(main, '.auth-brand-name');

    await main.evaluate(() => { document.getElementById('login-username').value = 'copy me'; });
    await rightClickOn(main, '#login-username');
    const menus = await waitFor(async () => {
      const m = await shownMenus();
      return m.length ? m : null;
    }, { what: 'the editing menu of the text field' });
    assert.equal(menus.length, 1);
    await execFileP('xdotool', ['key', 'Escape']);
    await waitFor(async () => (await shownMenus()).length === 0, { what: 'the menu closed' });

    await signIn(main, 'righty', 'right pass 1');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await noMenuAfter(main, '.home-brand', await xWindow(host, 'Bramlyne'));
    assert.equal(await inLobby(main), true, 'the lobby is still there');
  } finally {
    await host.stop();
    await server.close();
  }
});
