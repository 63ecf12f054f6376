// Theme broadcast between windows, host window themes and performance mode at page boot,
// on the client's real page with the fake host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { buildDist } from './support.mjs';
import { waitInPage } from '../harness/wait.mjs';

let env;
let dist;
before(async () => {
  dist = buildDist();
  process.env.BRAMLYNE_DIST = dist;
  const { startEnv } = await import('../harness/env.mjs');
  env = await startEnv();
});
after(async () => {
  await env?.close();
  fs.rmSync(dist, { recursive: true, force: true });
});

const theme = (win) => win.page.evaluate(() => document.documentElement.getAttribute('data-theme'));
const accent = (win) => win.page.evaluate(() => document.documentElement.style.getPropertyValue('--accent'));
const waitTheme = (win, want) => waitInPage(win.page, (w) => document.documentElement.getAttribute('data-theme') === w, want);

// The lobby's theme toggle; until the lobby's own markup is on the page, one is put in
// before the theme scripts wire their controls.
function addLobbyToggle() {
  document.addEventListener('DOMContentLoaded', () => {
    if (document.getElementById('home-theme-switcher')) return;
    const btn = document.createElement('button');
    btn.type = 'button';
    btn.id = 'home-theme-switcher';
    btn.className = 'status-theme-switcher home-footer-theme-btn';
    document.body.appendChild(btn);
  }, { capture: true });
}

test('a theme switch reaches every window with its accent, and each host window follows', async () => {
  const host = await env.newHost();
  await host.context.addInitScript(addLobbyToggle);
  const local = { morva_theme: 'nord', nord_accent: '#FB7BA2', cloudy_accent: '#2F6FDE' };
  const main = await host.open('main', { local });
  const other = await host.open('settings-self', { query: { popout: 'settings', code: 'self' } });
  for (const win of [main, other]) {
    assert.equal(await theme(win), 'nord');
    await waitInPage(win.page, () => document.documentElement.style.getPropertyValue('--accent') === '#FB7BA2');
  }
  await host.waitFor(() => main.state.theme === 'dark' && other.state.theme === 'dark', 'dark window themes');

  await main.page.$eval('#home-theme-switcher', (el) => el.click());
  await waitTheme(other, 'daylight');
  assert.equal(await accent(other), '#2F6FDE', 'the stored light accent');
  assert.equal(await other.page.evaluate(() => localStorage.getItem('morva_theme')), 'daylight');
  assert.equal(await other.page.$eval('#home-theme-switcher', (el) => el.title), 'Switch to Dark');
  await host.waitFor(() => main.state.theme === 'light' && other.state.theme === 'light', 'light window themes');
  assert.equal(await theme(main), 'daylight');
  assert.equal(await accent(main), '#2F6FDE');

  // An accent picked in the pop-out comes back to the main window.
  await other.page.evaluate(() => {
    const orbit = document.createElement('div');
    orbit.className = 'accent-orbit';
    document.body.appendChild(orbit);
    window.morvaRestoreAccent('daylight');
    orbit.querySelector('.accent-orbit-swatch[data-key="amber"]').click();
  });
  await waitInPage(main.page, () => document.documentElement.style.getPropertyValue('--accent') === '#D68A1F');
  assert.equal(await main.page.evaluate(() => localStorage.getItem('cloudy_accent')), '#D68A1F');
});

test('performance mode follows the override, else the host tier', async (t) => {
  const cases = [
    { name: 'legacy tier', tier: 'legacy', local: {}, on: true },
    { name: 'modern tier', tier: 'modern', local: {}, on: false },
    { name: 'override on, modern', tier: 'modern', local: { morva_perf_mode: 'true' }, on: true },
    { name: 'override off, legacy', tier: 'legacy', local: { morva_perf_mode: 'false' }, on: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const host = await env.newHost({ perfTier: c.tier });
      const main = await host.open('main', { local: c.local });
      await host.waitForCall('os_perf_tier');
      await waitInPage(main.page, () => localStorage.getItem('morva_os_perf_tier') !== null);
      const seen = await main.page.evaluate(() => {
        const probe = document.createElement('div');
        probe.style.cssText = 'transition: opacity 1s; box-shadow: 0 0 4px red; animation: spin 1s infinite';
        document.body.appendChild(probe);
        const cs = getComputedStyle(probe);
        return { cls: document.documentElement.classList.contains('perf-mode'), anim: cs.animationName, shadow: cs.boxShadow };
      });
      assert.equal(seen.cls, c.on);
      assert.equal(seen.anim === 'none' && seen.shadow === 'none', c.on);
    });
  }
});
