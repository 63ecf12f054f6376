// Pictures of the emoji management window (a category menu open) and of the sound manager in
// both themes, kept in test-artifacts/managers/.
import { after, before, test } from 'node:test';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { openAdminSettings } from '../admin/support.mjs';
import { uniq } from './emojiSupport.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const settle = (page) => page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the emoji manager and the sound manager`, async () => {
    env.control.setEmojiCategories([{ key: 'cuties', name: 'Cuties', icon: '🐱' }, { key: 'whities', name: 'Whities' }, { key: 'others', name: 'Others', is_system: true }]);
    env.control.setEmojis([
      { name: 'biggrin', code: ':D', size: 'l', category: 'cuties' },
      { name: 'party`cat', size: 'xl', category: 'cuties' },
      { name: 'thinking', code: '=think=', size: 'm', category: 'whities' },
      { name: 'yahoo_wave', code: '=w=', size: 's', category: 'ym' },
    ]);
    env.control.setUploadedSounds([{ name: 'Door bell' }, { name: 'Soft knock' }]);
    const s = await openAdminSettings(env, {
      fields: { username: uniq('shot'), isAdmin: true },
      init: `localStorage.setItem('morva_theme', ${JSON.stringify(theme)})`,
    });
    try {
      await s.page.setViewportSize({ width: 900, height: 760 });
      await s.page.click('#open-emoji-manager-btn');
      await waitInPage(s.page, () => document.querySelectorAll('#custom-emojis-list .emoji-mgr-row').length === 4
        && document.querySelectorAll('#emoji-cat-manager .emoji-cat-row').length === 3
        && [...document.querySelectorAll('#custom-emojis-list img')].every((i) => i.complete && i.naturalWidth > 0));
      await s.page.click('#custom-emojis-list .emoji-mgr-row[data-emoji-name="thinking"] .emoji-cat-menu-btn');
      await settle(s.page);
      await keepScreenshot(s.page, 'managers', `emoji-manager-${theme}`);
      await s.page.click('#close-emoji-modal-btn');

      await s.page.click('#open-sound-manager-btn');
      await waitInPage(s.page, () => document.querySelectorAll('#sound-manager-list .sound-row').length === 5);
      await settle(s.page);
      await keepScreenshot(s.page, 'managers', `sound-manager-${theme}`);
    } finally {
      await s.host.close();
    }
  });
}
