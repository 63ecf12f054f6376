// Theme start-up, the sign-in buttons, the lobby toggle and the server's dark-theme policy.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setup, rootStyle } from './support.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.teardown(); });

const FIXTURE = '/fixture/appearance.html';
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
const probeBg = (page) => page.$eval('#probe', (el) => getComputedStyle(el).backgroundColor);

test('start-up picks the theme before the body is parsed', async (t) => {
  const cases = [
    { name: 'empty storage', storage: {}, shown: 'daylight', kept: 'daylight' },
    { name: 'unknown word', storage: { morva_theme: 'custom' }, shown: 'daylight', kept: 'daylight' },
    { name: 'stored nord', storage: { morva_theme: 'nord' }, shown: 'nord', kept: 'nord' },
    { name: 'stored daylight', storage: { morva_theme: 'daylight' }, shown: 'daylight', kept: 'daylight' },
    { name: 'nord, dark disabled', storage: { morva_theme: 'nord', morva_dark_theme_enabled: 'false' }, shown: 'daylight', kept: 'nord' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await env.open(FIXTURE, c.storage);
      const first = await page.evaluate(() => window.firstPaint);
      assert.equal(first.theme, c.shown);
      assert.equal(first.bg, c.shown === 'nord' ? '#555e6f' : '#D4D0CA');
      assert.equal(first.fontsize, 'normal');
      // The disabled-nord page broadcasts "daylight" at init; the receiver (the page's main
      // script) would store it. Before any receiver runs, the stored choice is untouched.
      assert.equal(await stored(page, 'morva_theme'), c.kept);
      await page.close();
    });
  }
});

test('theme tokens paint the surfaces', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord' });
  assert.equal(await probeBg(page), 'rgb(85, 94, 111)');
  assert.equal(await rootStyle(page, '--led-off'), '#555');
  assert.match(await rootStyle(page, '--font-main'), /^"Twemoji Mozilla","Inter","Segoe UI",system-ui,sans-serif$/);
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'daylight'));
  assert.equal(await probeBg(page), 'rgb(212, 208, 202)');
  assert.equal(await rootStyle(page, '--led-off'), '#C9C4B7');
  assert.match(await rootStyle(page, '--font-main'), /"Noto Color Emoji"/);
  // The nord theme button keeps its own face under either theme.
  const nordBtn = await page.$eval('.theme-btn[data-theme="nord"]', (el) => getComputedStyle(el).backgroundColor);
  assert.equal(nordBtn, 'rgb(69, 78, 96)');
  await page.close();
});

test('sign-in theme buttons change this window only and drop the inline accent', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord', nord_accent: '#FB7BA2' });
  assert.equal(await page.$eval('.theme-btn[data-theme="nord"]', (el) => el.classList.contains('active')), true);
  assert.equal(await rootStyle(page, '--accent'), '#FB7BA2');
  const sentBefore = await page.evaluate(() => window.sentBroadcasts.length);
  await page.click('.theme-btn[data-theme="daylight"]');
  assert.equal(await theme(page), 'daylight');
  assert.equal(await stored(page, 'morva_theme'), 'daylight');
  assert.equal(await rootStyle(page, '--accent'), '#864e1e', 'the stylesheet accent shows');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent-hover')), '');
  assert.deepEqual(await page.$$eval('.theme-btn.active', (els) => els.map((e) => e.dataset.theme)), ['daylight']);
  assert.equal(await page.evaluate(() => window.sentBroadcasts.length), sentBefore, 'no broadcast');
  // The lobby toggle's label is left for the next switch or broadcast.
  assert.equal(await page.$eval('#home-theme-switcher', (el) => el.dataset.activeTheme), 'nord');
  await page.close();
});

test('lobby toggle switches theme, labels, accent and broadcasts', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord', cloudy_accent: '#2F6FDE' });
  const sw = '#home-theme-switcher';
  assert.equal(await page.$eval(sw, (el) => el.title), 'Switch to Light');
  assert.deepEqual(await page.$eval(sw, (el) => [el.querySelector('.sts-icon').textContent, el.querySelector('.sts-label').textContent]), ['❄', 'Dark']);
  await page.evaluate(() => { window.sentBroadcasts.length = 0; });
  await page.click(sw);
  assert.equal(await theme(page), 'daylight');
  assert.equal(await stored(page, 'morva_theme'), 'daylight');
  assert.equal(await page.$eval(sw, (el) => el.title), 'Switch to Dark');
  assert.deepEqual(await page.$eval(sw, (el) => [el.querySelector('.sts-icon').textContent, el.querySelector('.sts-label').textContent]), ['☀', 'Light']);
  assert.equal(await page.$eval(`${sw} .sts-label`, (el) => getComputedStyle(el).textTransform), 'uppercase');
  assert.equal(await rootStyle(page, '--accent'), '#2F6FDE', 'the stored light accent returns');
  const sent = await page.evaluate(() => window.sentBroadcasts);
  assert.ok(sent.length >= 1);
  assert.deepEqual(sent.at(-1), { theme: 'daylight', nordAccent: '#3ECFAC', cloudyAccent: '#2F6FDE' });
  await page.close();
});

test('the disabled switcher appears as such from the first paint', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord', morva_dark_theme_enabled: 'false' });
  assert.equal(await page.$eval('#home-theme-switcher', (el) => getComputedStyle(el).display), 'none');
  assert.equal(await page.$eval('.theme-btn[data-theme="nord"]', (el) => el.title), 'Disabled by admin');
  // Init restores the stored (nord) accent, then its broadcast carries what shows.
  assert.equal((await page.evaluate(() => window.sentBroadcasts)).at(-1).theme, 'daylight');
  // The lobby toggle, if clicked programmatically, cannot bring nord back.
  await page.$eval('#home-theme-switcher', (el) => el.click());
  assert.equal(await theme(page), 'daylight');
  await page.close();
});

test('applyThemeFromServer applies a given theme and always refreshes the policy UI', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'daylight', cloudy_accent: '#E1477B' });
  assert.equal(await rootStyle(page, '--accent'), '#E1477B');
  await page.evaluate(() => applyThemeFromServer(''));
  assert.equal(await theme(page), 'daylight');
  assert.equal(await rootStyle(page, '--accent'), '#E1477B', 'no theme given: nothing but the policy UI');
  await page.evaluate(() => applyThemeFromServer('nord'));
  assert.equal(await theme(page), 'nord');
  assert.equal(await stored(page, 'morva_theme'), 'nord');
  assert.equal(await rootStyle(page, '--accent'), '#88c0d0');
  await page.close();
});
