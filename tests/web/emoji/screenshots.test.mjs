// Pictures of both emoji pickers and the ":" completion list in both themes, kept in
// test-artifacts/emoji/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CATALOGUE, lobbyWithCatalogue, openPicker, RECENT_KEY, useLobbyEnv, waitInPage } from './support.mjs';
import { capture } from '../harness/screenshots.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const artifacts = path.join(root, 'test-artifacts', 'emoji');
const t = useLobbyEnv();

async function keep(page, name) {
  await page.evaluate(() => document.fonts.ready);
  await waitInPage(page, () => [...document.querySelectorAll('#t-wrap img')].every((img) => img.complete && img.naturalWidth > 0));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, `${name}.png`);
  fs.writeFileSync(file, await capture(page.locator('#t-wrap')));
  assert.ok(fs.statSync(file).size > 2000, `${name} has a picture`);
}

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the DM and room pickers and the completion list`, async () => {
    t.env.control.setEmojis(CATALOGUE);
    const recents = ['\u{1F602}', '=hooray=', '\u{1F525}', ':jump:', '\u{1F44D}', '\u2764\uFE0F'];
    const { page, who } = await lobbyWithCatalogue(t, {}, { local: { morva_theme: theme, [RECENT_KEY]: JSON.stringify(recents) } });
    t.env.control.setEmojiPicks(who.user.id, ['biggrin']);
    await page.evaluate(() => window.bramlyneCore.seams.callAsync('fetchCustomEmojis'));
    await openPicker(page, 'dm');
    await page.click('#t-picker .emoji-tab[data-tab="cuties"]');
    await keep(page, `dm-picker-${theme}`);
    await page.fill('#t-picker .emoji-search-input', 'heart');
    await keep(page, `dm-picker-search-${theme}`);
    await openPicker(page, 'dm');
    await openPicker(page, 'room');
    await keep(page, `room-picker-${theme}`);
    await openPicker(page, 'room');
    await page.evaluate(() => {
      const input = document.getElementById('t-input');
      const ac = window.bramlyneCore.seams.call('createEmojiCompletion', { list: document.getElementById('t-ac'), editable: input, itemClass: 'dm-emoji-ac-item' });
      input.addEventListener('input', () => ac.update());
    });
    await page.click('#t-input');
    await page.keyboard.type('so :ho');
    await waitInPage(page, () => document.getElementById('t-ac').style.display === 'block');
    await page.evaluate(() => {
      document.getElementById('t-wrap').style.paddingTop = '330px';
    });
    await keep(page, `completion-${theme}`);
  });
}

// A server without custom emojis: both pickers open on the standard set.
for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the pickers on a server without custom emojis`, async () => {
    t.env.control.setEmojis([]);
    const { page } = await lobbyWithCatalogue(t, {}, { local: { morva_theme: theme } });
    for (const layout of ['dm', 'room']) {
      await openPicker(page, layout);
      await waitInPage(page, () => document.querySelectorAll('#t-picker .emoji-grid .emoji-item').length === 281);
      await keep(page, `${layout}-picker-standard-${theme}`);
      await openPicker(page, layout);
    }
  });
}
