// Pictures of the services pop-out's tabs in both themes, kept in test-artifacts/shop/.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { useLobbyEnv } from '../rooms/support.mjs';
import { mainWindow, member, openShopFrom } from './support.mjs';

const t = useLobbyEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the shop's tabs`, async () => {
    const m = member(t.env, { cents: 30000 });
    t.env.control.setPlans(m.id, { user: { tier: 'plus', expires_at: '2099-01-15T12:00:00.000Z' }, badge: [{ tier: 'star' }], crown: { tier: 'silver' } });
    const lobby = await mainWindow(t, m.who, { local: { morva_theme: theme } });
    const win = await openShopFrom(lobby, m.code);
    const page = win.page;
    // Pictures need frames drawn: the clock runs on from here.
    await page.clock.resume();
    await page.setViewportSize({ width: 860, height: 700 });
    for (const tab of ['user', 'room', 'crown', 'giftroom', 'badge', 'id', 'highlight', 'my']) {
      await page.click(`.svc-type-tab[data-tab="${tab}"]`);
      await keepScreenshot(page, 'shop', `shop-${tab}-${theme}`);
    }
  });
}
