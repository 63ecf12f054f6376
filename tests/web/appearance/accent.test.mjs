// Accent swatches, the derived tokens and the orbit picker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setup, rootStyle } from './support.mjs';
import { waitInPage } from '../harness/wait.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.teardown(); });

const FIXTURE = '/fixture/appearance.html';

// [swatch key, theme, C, hover (= link), dim, glow, rgb] as the palette must derive them.
const DERIVED = [
  ['teal', 'nord', '#3ECFAC', '#5dd7b9', '#33aa8d', 'rgba(62,207,172,0.22)', '62,207,172'],
  ['teal', 'daylight', '#1E8A9E', '#429dae', '#197182', 'rgba(30,138,158,0.14)', '30,138,158'],
  ['blue', 'nord', '#4C9AFF', '#69aaff', '#3e7ed1', 'rgba(76,154,255,0.22)', '76,154,255'],
  ['blue', 'daylight', '#2F6FDE', '#5086e3', '#275bb6', 'rgba(47,111,222,0.14)', '47,111,222'],
  ['violet', 'nord', '#9B8CFA', '#ab9efb', '#7f73cd', 'rgba(155,140,250,0.22)', '155,140,250'],
  ['violet', 'daylight', '#7C5CFC', '#9176fc', '#664bcf', 'rgba(124,92,252,0.14)', '124,92,252'],
  ['rose', 'nord', '#FB7BA2', '#fc90b1', '#ce6585', 'rgba(251,123,162,0.22)', '251,123,162'],
  ['rose', 'daylight', '#E1477B', '#e66490', '#b93a65', 'rgba(225,71,123,0.14)', '225,71,123'],
  ['amber', 'nord', '#F5B84C', '#f7c369', '#c9973e', 'rgba(245,184,76,0.22)', '245,184,76'],
  ['amber', 'daylight', '#D68A1F', '#dd9d43', '#af7119', 'rgba(214,138,31,0.14)', '214,138,31'],
  ['slate', 'nord', '#A6B0C3', '#b4bdcd', '#8890a0', 'rgba(166,176,195,0.22)', '166,176,195'],
  ['slate', 'daylight', '#5B6779', '#757f8e', '#4b5463', 'rgba(91,103,121,0.14)', '91,103,121'],
];
const KEY = { nord: 'nord_accent', daylight: 'cloudy_accent' };
const inline = (page) => page.evaluate(() => {
  const s = document.documentElement.style;
  return ['--accent', '--accent-hover', '--accent-dim', '--accent-glow', '--accent-rgb', '--text-link']
    .map((n) => s.getPropertyValue(n));
});

test('each swatch sets the accent and its five derived tokens', async (t) => {
  for (const themeKey of ['nord', 'daylight']) {
    await t.test(themeKey, async () => {
      const page = await env.open(FIXTURE, { morva_theme: themeKey });
      for (const [key, th, c, hover, dim, glow, rgb] of DERIVED.filter((d) => d[1] === themeKey)) {
        await page.click('.accent-orbit-hub');
        await page.click(`.accent-orbit-swatch[data-key="${key}"]`);
        assert.deepEqual(await inline(page), [c, hover, dim, glow, rgb, hover], `${key} under ${th}`);
        assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY[th]), c);
        assert.deepEqual(await page.$$eval('.accent-orbit-swatch.active', (els) => els.map((e) => e.dataset.key)), [key]);
        assert.equal(await page.$eval('.accent-orbit-hub', (el) => el.style.getPropertyValue('--hub-color')), c);
        assert.equal(await page.$eval('.accent-orbit', (el) => el.classList.contains('open')), false, 'a pick closes the picker');
      }
      // Rules that read the tokens follow (the active theme button's border is the accent;
      // it eases in over its transition).
      const want = themeKey === 'nord' ? 'rgb(166, 176, 195)' : 'rgb(91, 103, 121)';
      await waitInPage(page, (w) => getComputedStyle(document.querySelector('.theme-btn.active')).borderTopColor === w, want);
      await page.close();
    });
  }
});

test('stored accents outside the palette are ignored and replaced by the default', async (t) => {
  const cases = [
    { name: 'dark variant under daylight', theme: 'daylight', stored: '#FB7BA2', shown: '#1E8A9E' },
    { name: 'arbitrary colour under nord', theme: 'nord', stored: '#123456', shown: '#3ECFAC' },
    { name: 'garbage', theme: 'nord', stored: 'red;}', shown: '#3ECFAC' },
    { name: 'lower case palette colour', theme: 'nord', stored: '#3ecfac', shown: '#3ecfac' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await env.open(FIXTURE, { morva_theme: c.theme, [KEY[c.theme]]: c.stored });
      assert.equal(await rootStyle(page, '--accent'), c.shown);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY[c.theme]), c.shown);
      assert.deepEqual(await page.$$eval('.accent-orbit-swatch.active', (els) => els.map((e) => e.dataset.key)), ['teal']);
      await page.close();
    });
  }
});

test('each theme keeps its own accent across switches', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord' });
  await page.click('.accent-orbit-hub');
  await page.click('.accent-orbit-swatch[data-key="rose"]');
  await page.click('#home-theme-switcher');
  assert.equal(await rootStyle(page, '--accent'), '#1E8A9E');
  assert.equal(await page.$eval('.accent-orbit-swatch[data-key="rose"]', (el) => el.dataset.hex), '#E1477B', 'light variants offered');
  await page.click('#home-theme-switcher');
  assert.equal(await rootStyle(page, '--accent'), '#FB7BA2');
  await page.close();
});

test('the picker fans six swatches out and closes from outside', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord' });
  const hub = '.accent-orbit-hub';
  assert.deepEqual(await page.$eval(hub, (el) => [el.title, el.getAttribute('aria-label'), el.getAttribute('aria-haspopup'), el.getAttribute('aria-expanded')]),
    ['Accent color', 'Change accent color', 'true', 'false']);
  const swatches = await page.$$eval('.accent-orbit-swatch', (els) => els.map((e) => [e.dataset.key, e.style.getPropertyValue('--sx'), e.style.getPropertyValue('--sy'), e.style.getPropertyValue('--i'), e.title, e.getAttribute('role')]));
  assert.deepEqual(swatches, [
    ['teal', '-27px', '0px', '0', 'Teal', 'menuitemradio'],
    ['blue', '-22px', '-16px', '1', 'Blue', 'menuitemradio'],
    ['violet', '-8px', '-26px', '2', 'Violet', 'menuitemradio'],
    ['rose', '8px', '-26px', '3', 'Rose', 'menuitemradio'],
    ['amber', '22px', '-16px', '4', 'Amber', 'menuitemradio'],
    ['slate', '27px', '0px', '5', 'Slate', 'menuitemradio'],
  ]);
  assert.equal(await page.$eval('.accent-orbit-swatch[data-key="amber"]', (el) => getComputedStyle(el).transitionDelay.split(', ')[0]), '0.1s');

  const isOpen = () => page.$eval('.accent-orbit', (el) => [el.classList.contains('open'), el.querySelector('.accent-orbit-hub').getAttribute('aria-expanded')]);
  await page.click(hub);
  assert.deepEqual(await isOpen(), [true, 'true']);
  // Open: each swatch sits at its offset from the ring's point.
  await waitInPage(page, () => {
    const hubBox = document.querySelector('.accent-orbit-ring').getBoundingClientRect();
    const last = document.querySelector('.accent-orbit-swatch[data-key="slate"]').getBoundingClientRect();
    return Math.abs(last.left + last.width / 2 - hubBox.left - 27) < 0.6;
  });
  await page.click('#probe', { force: true });
  assert.deepEqual(await isOpen(), [false, 'false']);
  await page.click(hub);
  await page.keyboard.press('Escape');
  assert.deepEqual(await isOpen(), [false, 'false']);
  await page.click(hub);
  await page.click(hub);
  assert.deepEqual(await isOpen(), [false, 'false']);
  await page.close();
});

test('a restore from a received broadcast does not broadcast again', async () => {
  const page = await env.open(FIXTURE, { morva_theme: 'nord' });
  await page.evaluate(() => { window.sentBroadcasts.length = 0; });
  await page.evaluate(() => { localStorage.setItem('nord_accent', '#9B8CFA'); morvaRestoreAccent('nord'); });
  assert.equal(await rootStyle(page, '--accent'), '#9B8CFA');
  assert.equal(await page.evaluate(() => window.sentBroadcasts.length), 0);
  // Without a key the stored theme is used; a failing restore still resets the flag.
  await page.evaluate(() => { morvaRestoreAccent(); });
  await page.click('.accent-orbit-hub');
  await page.click('.accent-orbit-swatch[data-key="blue"]');
  assert.equal(await page.evaluate(() => window.sentBroadcasts.length), 1, 'a user pick broadcasts');
  await page.close();
});
