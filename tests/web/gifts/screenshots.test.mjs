// Pictures of the gift window, a received card, the mic-gift dialog and its effect over a
// room, in both themes, kept in test-artifacts/gifts/.
import { test } from 'node:test';
import { waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { openInMain, useLobbyEnv } from '../rooms/support.mjs';
import { clockUntil, signedIn, spendable, uniq, waitGiftWindow } from './support.mjs';

const t = useLobbyEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: gift window, received card, mic-gift dialog and effect`, async () => {
    const me = t.env.control.createUser({ username: uniq('shot'), extra: { qzBalance: 200 } });
    const rae = t.env.control.createUser({ username: uniq('rae'), extra: { subTier: 'basic' } });
    const code = uniq('shots');
    t.env.control.addRoom({ code, name: 'Gift room', creator: rae.user.id, members: [me.user.id] });
    const lobby = await signedIn(t, me, { local: { morva_theme: theme } });
    await clockUntil(lobby.page, async () => (await spendable(lobby.page)) === 200, 'the balance');

    await lobby.page.setViewportSize({ width: 1000, height: 700 });
    t.env.control.emitToUser(me.user.id, 'gift-badge-received', { from: 'Rae', tier: 'star', emoji: '⭐', duration: 3 });
    await clockUntil(lobby.page, () => lobby.page.evaluate(() => !!document.querySelector('.gift-popup.opened')), 'the card');
    await lobby.page.clock.runFor(600);
    // A copy holds still for the picture; the card itself leaves after 3 s.
    await lobby.page.evaluate(() => {
      const card = document.querySelector('.gift-popup');
      const copy = card.cloneNode(true);
      copy.id = 'gift-popup-still';
      card.replaceWith(copy);
    });
    await lobby.page.clock.resume();
    await keepScreenshot(lobby.page, 'gifts', `received-card-${theme}`, '#gift-popup-still');
    await lobby.page.evaluate(() => document.getElementById('gift-popup-still').remove());

    await lobby.page.evaluate((id) => window.bramlyneCore.seams.call('openGiftColor', id, 'Rae', '', 'basic'), rae.user.id);
    const gw = await lobby.host.waitForWindow('gift-self');
    await gw.loading;
    await gw.page.setViewportSize({ width: 460, height: 600 });
    await waitGiftWindow(gw.page);
    await gw.page.click('.gift-tier[data-tier="plus"]');
    await gw.page.click('.gift-dur[data-dur="w2"]');
    await keepScreenshot(gw.page, 'gifts', `gift-window-${theme}`);

    await openInMain(lobby.page, code);
    await lobby.page.evaluate(([id, c]) => window.bramlyneCore.seams.call('openMicGiftDialog', id, c), [rae.user.id, code]);
    await waitInPage(lobby.page, () => !!document.querySelector('.mic-gift-overlay.show'));
    await lobby.page.click('.mic-gift-card[data-gift-id="pizza"]');
    await keepScreenshot(lobby.page, 'gifts', `mic-gift-dialog-${theme}`, '.mic-gift-modal');
    await lobby.page.click('.mic-gift-close');
    await waitInPage(lobby.page, () => !document.getElementById('mic-gift-overlay'));
    await lobby.page.evaluate((c) => window.bramlyneCore.seams.call('showMicGiftEffect', { channelCode: c, giftId: 'rocket', emoji: '🚀', fxSize: 150, fxDuration: 30 }), code);
    await waitInPage(lobby.page, () => !!document.querySelector('.mic-gift-fx'));
    await keepScreenshot(lobby.page, 'gifts', `mic-gift-effect-${theme}`, `#room-float-modal-${code}`);
  });
}
