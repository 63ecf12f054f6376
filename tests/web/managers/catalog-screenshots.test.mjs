// Pictures of the chat font manager and of the mic-gift manager (one gift's editor open) in
// both themes, kept in test-artifacts/managers/.
import { test } from 'node:test';
import { waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the font and gift managers`, async () => {
    const control = t.env.control;
    control.setFonts([
      { key: 'vibes', label: 'Great Vibes', family: 'Great Vibes', fallback: 'cursive', src_url: '/fonts/GreatVibes.ttf', format: 'truetype', enabled: true, is_system: true, sort_order: 1 },
      { key: 'rye', label: 'Rye', family: 'Rye', fallback: 'serif', src_url: '/fonts/Rye.otf', format: 'opentype', enabled: false, is_system: false, sort_order: 2 },
      { key: 'mono', label: 'Share Mono', family: 'monospace', fallback: 'monospace', src_url: '', format: 'woff2', enabled: true, is_system: false, sort_order: 3 },
    ]);
    control.setMicGifts([
      { id: 'rose', name: 'Rose', emoji: '🌹', cost: 10, enabled: true, isSystem: true },
      { id: 'rocket', name: 'Rocket', emoji: '🚀', cost: 45, enabled: true, isSystem: false, fxSize: 200, fxDuration: 6 },
      { id: 'cloud', name: 'Quiet Cloud', emoji: '☁️', cost: 3, enabled: false, isSystem: false, fxAnimate: false, fxConfetti: false },
    ]);
    const lobby = await t.lobbyFor({ isAdmin: true }, { local: { morva_theme: theme } });
    const { page } = lobby;
    // The lobby may size its window after loading: the pictures are taken at one size.
    const sized = async () => {
      await page.setViewportSize({ width: 1100, height: 820 });
      await waitInPage(page, () => innerWidth === 1100 && innerHeight === 820);
    };
    await page.evaluate(() => window.bramlyneCore.seams.call('openFontManager'));
    await waitInPage(page, () => document.querySelectorAll('.font-mgr-row').length === 3);
    await sized();
    await keepScreenshot(page, 'managers', `fonts-${theme}`, '#font-modal .font-mgr');
    await page.click('#close-font-modal-btn');

    await page.evaluate(() => window.bramlyneCore.seams.call('openGiftManager'));
    await waitInPage(page, () => document.querySelectorAll('.gift-mgr-row').length === 3);
    await page.hover('.gift-mgr-row[data-id="rocket"] .gm-preview');
    await page.click('.gift-mgr-row[data-id="rocket"] [title="Edit gift"]');
    await sized();
    await keepScreenshot(page, 'managers', `gifts-${theme}`, '#gift-modal .gift-mgr-modal');
  });
}
