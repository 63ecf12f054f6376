// Pictures of what a new user meets, in both themes, kept in test-artifacts/first-use/: the
// sign-in card with an error, the registration card on a 1366 × 768 screen and the settings
// window. Each picture is the whole window as the fake host sized it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { fillSignIn, openCard, submitSignIn } from './support.mjs';
import { openSettingsWindow, waitShown } from '../settings/support.mjs';
import { capture } from '../harness/screenshots.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const artifacts = path.join(root, 'test-artifacts', 'first-use');

let env;
before(async () => {
  env = await startEnv();
  fs.mkdirSync(artifacts, { recursive: true });
});
after(() => env?.close());

const SMALL_SCREEN = {
  name: 'small-0', size: { width: 1366, height: 768 }, position: { x: 0, y: 0 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1366, height: 728 } }, scaleFactor: 1,
};

async function keep(page, name) {
  await page.evaluate(() => document.fonts.ready);
  // Two frames after the last resize, so the picture is of the page as it now stands.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const file = path.join(artifacts, `${name}.png`);
  fs.writeFileSync(file, await capture(page));
  assert.ok(fs.statSync(file).size > 2000, `${name} has a picture`);
}

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the sign-in card with an error`, async () => {
    const { win, page } = await openCard(env, { local: { morva_theme: theme } });
    await fillSignIn(page, { username: 'newcomer', password: '' });
    await submitSignIn(page);
    await waitInPage(page, () => document.querySelector('#login-password + .field-error-msg.visible') !== null);
    const card = () => page.evaluate(() => Math.ceil(document.querySelector('#auth-screen .auth-card').getBoundingClientRect().height));
    await until(async () => win.state.size.height === await card(), { what: 'window fitted to the card' });
    await keep(page, `signin-error-${theme}`);
  });

  test(`${theme}: the registration card on a 1366 × 768 screen`, async () => {
    const { win, page } = await openCard(env, { local: { morva_theme: theme }, host: { monitor: SMALL_SCREEN } });
    await page.click('.auth-toggle .toggle-btn[data-tab="register"]');
    await until(() => win.state.size.height === 728, { what: 'window held to the screen' });
    await keep(page, `register-1366x768-${theme}`);
  });

  test(`${theme}: the settings window`, async () => {
    const s = await openSettingsWindow(env, { local: { morva_theme: theme } });
    await waitShown(s.page, 'native-settings-modal');
    await waitInPage(s.page, () => document.getElementById('desktop-version-info').textContent !== '');
    await keep(s.page, `settings-${theme}`);
  });
}
