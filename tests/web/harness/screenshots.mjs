// Keeps a picture of a page (or of one element of it) under test-artifacts/<folder>/, once
// its fonts are in and two frames have been drawn.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export async function keepScreenshot(page, folder, name, locator) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const dir = path.join(root, 'test-artifacts', folder);
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.png`);
  fs.writeFileSync(file, await (locator ? page.locator(locator).screenshot({ animations: 'disabled' }) : page.screenshot({ animations: 'disabled' })));
  assert.ok(fs.statSync(file).size > 2000, `${name} has a picture`);
}
