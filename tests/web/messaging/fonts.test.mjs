// Chat fonts and palettes in the page: the catalogue replacing the built-ins (not when empty),
// its face rules, "fonts-updated" reloading and raising "chat-fonts-changed", and the picker
// following the theme with the custom colours.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();

const fontKeys = (page) => page.evaluate(() => window.bramlyneFeatures.messaging.chatFontChoices().map((c) => c.key));

describe('chat fonts', () => {
  test('an empty catalogue keeps the fonts; a full one replaces them; "fonts-updated" reloads and tells the editors', async () => {
    t.env.control.setFonts([]);
    const { page } = await t.lobbyFor();
    await waitInPage(page, () => !!document.getElementById('rt-chat-font-faces'));
    assert.deepEqual(await fontKeys(page), [null, 'vibes', 'priestacy', 'rustic', 'segoe']);
    await page.evaluate(() => {
      window.__changes = 0;
      window.__managerDrawn = 0;
      document.addEventListener('chat-fonts-changed', () => { window.__changes += 1; });
      window.bramlyneCore.seams.provide('renderFontManager', () => { window.__managerDrawn += 1; }, { replace: true });
    });
    t.env.control.setFonts([{ key: 'rye', label: 'Rye', family: 'Rye', fallback: 'serif', src_url: 'fonts/Rye.ttf', format: 'truetype' },
      { key: 'kalam', label: 'Kalam', family: 'Kalam Hand', src_url: 'https://cdn.test/k.woff2' }]);
    t.env.control.fontsUpdated();
    await waitInPage(page, () => window.__changes === 1 && window.__managerDrawn === 1);
    assert.deepEqual(await fontKeys(page), [null, 'rye', 'kalam']);
    const state = await page.evaluate(() => ({
      faces: document.getElementById('rt-chat-font-faces').textContent,
      fonts: window.bramlyneFeatures.messaging.chatFonts(),
      rendered: window.bramlyneFeatures.messaging.renderMessageContent('[font=kalam]k[/font][font=vibes]v[/font]'),
    }));
    assert.match(state.faces, new RegExp(`url\\('${t.env.chatOrigin}/fonts/Rye.ttf'\\) format\\('truetype'\\)`));
    assert.match(state.faces, /font-family:'Kalam Hand';src:url\('https:\/\/cdn.test\/k.woff2'\);/);
    assert.deepEqual(state.fonts, { rye: 'Rye, serif', kalam: "'Kalam Hand', cursive" });
    assert.equal(state.rendered, '<span class="chat-cursive-text" style="font-family:&#39;Kalam Hand&#39;, cursive">k</span>[font=vibes]v[/font]');
    // A failing catalogue keeps the list and still raises the change.
    t.env.control.failRoute({ path: '/api/fonts', mode: 'fail', status: 500, times: 1 });
    t.env.control.fontsUpdated();
    await waitInPage(page, () => window.__changes === 2);
    assert.deepEqual(await fontKeys(page), [null, 'rye', 'kalam']);
    t.env.control.setFonts([]);
  });
});

describe('palettes', () => {
  test('the picker shows the theme\'s palette; custom colours newest first, five at most', async () => {
    const { page } = await t.lobbyFor();
    const view = await page.evaluate(() => {
      const m = window.bramlyneFeatures.messaging;
      const root = document.documentElement;
      root.setAttribute('data-theme', 'daylight');
      const day = m.textPalette().map((e) => e.label);
      root.setAttribute('data-theme', 'nord');
      const nord = m.textPalette().map((e) => e.color);
      const labels = [m.paletteColorLabel('#82aaff'), m.paletteColorLabel('#123abc'), m.paletteColorLabel('')];
      for (const c of ['#000001', '#000002', '#000003', '#000004', '#000005', '#000006', '#000003', 'nope']) m.addCustomTextColor(c);
      m.removeCustomTextColor('#000005');
      return { day, nord, labels, custom: m.customTextColors(), stored: localStorage.getItem('morva_fmt_custom_colors') };
    });
    assert.equal(view.day[0], 'Near Black');
    assert.equal(view.day.length, 9);
    assert.equal(view.nord[0], '#ffffff');
    assert.deepEqual(view.labels, ['Cornflower', '#123ABC', 'Default']);
    assert.deepEqual(view.custom, ['#000003', '#000006', '#000004', '#000002']);
    assert.equal(view.stored, JSON.stringify(view.custom));
  });
});
