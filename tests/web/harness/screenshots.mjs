// Keeps a picture of a page (or of one element of it) under test-artifacts/<folder>/, once
// its fonts are in and two frames have been drawn.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { START_MS } from './wait.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export async function keepScreenshot(page, folder, name, locator) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const dir = path.join(root, 'test-artifacts', folder);
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.png`);
  fs.writeFileSync(file, await capture(locator ? page.locator(locator) : page));
  assert.ok(fs.statSync(file).size > 2000, `${name} has a picture`);
}

// A picture of a page or locator (Playwright's screenshot options pass through). A capture is a
// full repaint: on a loaded machine it can take as long as starting a browser, and one that
// times out is tried once more before the test fails.
export async function capture(target, options = {}) {
  const take = () => target.screenshot({ animations: 'disabled', ...options, timeout: START_MS });
  try {
    return await take();
  } catch (err) {
    if (err.name !== 'TimeoutError') throw err;
    return take();
  }
}
