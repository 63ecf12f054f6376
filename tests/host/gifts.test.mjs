// The gift window on the real host under openbox: the members menu's "Send a Gift" makes
// "gift-self" ahead, hidden and unmapped; a gift maps and focuses it with its target at
// 460 × 600 (at least 380 × 460); closing hides it, and the next gift shows the same page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, OFFLINE_RESOLVER, TEST_LIMIT, waitFor, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { activeXWindow, call } from './pages.mjs';
import { inLobby, openCard, signIn } from './signin.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

const viewable = async (pid, title) => {
  const out = [];
  for (const id of await xWindowsByTitle(pid, title)) if (/Map State: IsViewable/.test(await xwininfo(id))) out.push(id);
  return out;
};

test('the gift window: made ahead unmapped, shown with its target, hidden on close and reused', TEST_LIMIT, async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  server.control.setServerSetting('services_enabled', 'true');
  server.control.createUser({ username: 'giftgiver', password: 'gift pw', extra: { qzBalance: 100 } });
  const rae = server.control.createUser({ username: 'rae' });
  const host = await new HostProcess({ env: { QTWEBENGINE_CHROMIUM_FLAGS: OFFLINE_RESOLVER } }).start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, 'giftgiver', 'gift pw');
    await waitFor(() => inLobby(main), { what: 'lobby' });
    await waitFor(() => main.evaluate(() => window.bramlyneCore.serverSettings.services_enabled === 'true'), { what: 'the server settings' });

    // The members menu's gift sub-menu makes the window ahead.
    await main.evaluate((id) => window.bramlyneCore.seams.call('openUserContextMenu', '', id, { name: 'Rae' }), rae.user.id);
    await main.hover('.user-ctx-submenu-wrapper[data-sub="gifts"] .user-ctx-submenu-trigger');
    const giftPage = () => host.page((url) => url.includes('popout=gift'));
    const page = await giftPage();
    await waitFor(() => page.evaluate(() => !!document.getElementById('gift-window')), { what: 'its window drawn' });
    await page.evaluate(() => { window.giftPageMark = 'first'; });
    assert.equal((await call(main, 'plugin:window|is_visible', { label: 'gift-self' })).value, false);
    assert.deepEqual(await viewable(host.pid, 'Gift a Color'), [], 'unmapped');

    const shows = async (name) => {
      // One look for both titles, as the page retitles the window while it shows.
      const win = await waitFor(async () => {
        const wins = await viewable(host.pid, 'Gift a (Color|Badge)');
        return wins.length === 1 && wins[0];
      }, { what: 'the gift window mapped' });
      await waitFor(async () => (await activeXWindow()) === Number(win), { what: 'the gift window focused' });
      await waitFor(() => page.evaluate((n) => document.querySelector('.gift-window-bar-sub')?.textContent === `to ${n}`, name), { what: `its target ${name}` });
      return win;
    };
    await main.evaluate(() => [...document.querySelectorAll('.user-ctx-submenu-wrapper[data-sub="gifts"] [data-item]')]
      .find((b) => b.textContent.includes('Gift Color')).click());
    const win = await shows('Rae');
    await waitFor(async () => /Width: 460\b/.test(await xwininfo(win)) && /Height: 600\b/.test(await xwininfo(win)), { what: '460 × 600' });
    assert.match(await xprop(win, 'WM_NORMAL_HINTS'), /program specified minimum size: 380 by 460/);

    // Closing hides it; the next gift shows the same page for the new target.
    await page.evaluate(() => document.querySelector('.gift-window-close').click());
    await waitFor(async () => (await call(main, 'plugin:window|is_visible', { label: 'gift-self' })).value === false, { what: 'hidden' });
    await waitFor(async () => (await viewable(host.pid, 'Gift a Color')).length === 0, { what: 'unmapped again' });
    await main.evaluate((id) => window.bramlyneCore.seams.call('openGiftBadge', id, 'Sam', ''), rae.user.id);
    await shows('Sam');
    assert.equal(await page.evaluate(() => window.giftPageMark), 'first', 'the same page');
    const pages = (await (await host.browser()).pages()).filter((p) => p.url().includes('popout=gift'));
    assert.equal(pages.length, 1);
  } finally {
    await host.stop();
    await server.close();
  }
});
