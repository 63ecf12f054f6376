// The presence toast page on its own (the fake host, the paused clock): what its query shows,
// the checked values, the countdown with its floor and minimum, hovering and dismissing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until } from '../harness/env.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

let n = 0;
// Opens a toast window on the paused clock and runs it to its first frames.
async function toast(query) {
  const host = await env.newHost({ clock: true });
  n += 1;
  const label = `toast-1-${n}`;
  const win = await host.open(label, { path: '/toast.html', query });
  await until(() => win.page.evaluate(() => !!document.getElementById('friend-toast-card')), { what: 'the toast page' });
  await win.page.clock.runFor(50);
  await until(() => win.page.evaluate(() => document.getElementById('friend-toast-card').classList.contains('show')), { what: 'the show class' });
  const removing = () => win.page.evaluate(() => document.getElementById('friend-toast-card').classList.contains('removing'));
  return { host, win, page: win.page, label, removing };
}

const view = (page) => page.evaluate(() => ({
  name: document.getElementById('friend-toast-name').textContent,
  accent: document.querySelector('.friend-toast-accent')?.textContent ?? null,
  sub: document.getElementById('friend-toast-sub').textContent,
  initial: document.getElementById('friend-toast-avatar-fallback').textContent,
  offline: document.getElementById('friend-toast-dot').classList.contains('friend-toast-dot-offline'),
  img: !!document.getElementById('friend-toast-avatar-img'),
  theme: document.documentElement.getAttribute('data-theme'),
  accentVar: document.documentElement.style.getPropertyValue('--accent'),
  rgbVar: document.documentElement.style.getPropertyValue('--accent-rgb'),
  title: document.title,
}));

describe('what the query shows', () => {
  const cases = [
    { what: 'a bare query', query: {}, want: { name: 'Someone', accent: null, sub: 'is now online', initial: 'S', offline: false, img: false, theme: 'nord', accentVar: '', rgbVar: '', title: 'Toast' } },
    { what: 'offline, one other, daylight, a shorthand accent', query: { name: 'Ana <b>', initial: 'a', kind: 'offline', extra: '1', theme: 'daylight', accent: '#abc', accentRgb: '1,2,3' },
      want: { name: 'Ana <b> and 1 other', accent: ' and 1 other', sub: 'is now offline', initial: 'A', offline: true, img: false, theme: 'daylight', accentVar: '#aabbcc', rgbVar: '1,2,3', title: 'Toast' } },
    { what: 'malformed values are ignored', query: { name: 'Bo', extra: 'x', theme: 'hacker', accent: 'red;background:url(x)', accentRgb: '300,1,1', avatar: 'javascript:alert(1)' },
      want: { name: 'Bo', accent: null, sub: 'is now online', initial: 'B', offline: false, img: false, theme: 'nord', accentVar: '', rgbVar: '', title: 'Toast' } },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const { page, win } = await toast(c.query);
      assert.deepEqual(await view(page), c.want);
      assert.deepEqual(win.errors, []);
    });
  }

  test('a broken avatar shows the initial', async () => {
    const { page } = await toast({ name: 'Cy', avatar: `${env.chatOrigin}/no-such-avatar.png` });
    await until(() => page.evaluate(() => !document.getElementById('friend-toast-avatar-img')), { what: 'the broken image removed' });
    assert.equal((await view(page)).initial, 'C');
  });
});

describe('timing', () => {
  const cases = [
    { what: 'the default 5,000 ms', query: {}, shown: 5000 },
    { what: 'a duration below the floor shows 2,500 ms', query: { duration: '1000' }, shown: 2500 },
    { what: 'an unreadable duration shows 5,000 ms', query: { duration: 'soon' }, shown: 5000 },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const { page, removing, host, label } = await toast(c.query);
      await page.clock.runFor(c.shown - 100);
      assert.equal(await removing(), false);
      await page.clock.runFor(150);
      assert.equal(await removing(), true);
      await page.clock.runFor(250);
      await host.waitFor(() => !host.window(label), 'the window closed');
    });
  }

  const hover = (page, type) => page.evaluate((t) => document.getElementById('friend-toast-card').dispatchEvent(new PointerEvent(t)), type);
  const hovers = [
    { what: 'a hover with under 400 ms left keeps 400 ms after leaving', at: 4900, left: 400 },
    { what: 'a hover at 1.5 s keeps the remaining 3.5 s', at: 1500, left: 3500 },
  ];
  for (const c of hovers) {
    test(c.what, async () => {
      const { page, removing } = await toast({});
      await page.clock.runFor(c.at);
      await hover(page, 'pointerenter');
      await page.clock.runFor(10000);
      assert.equal(await removing(), false, 'held while the pointer rests');
      await hover(page, 'pointerleave');
      await page.clock.runFor(c.left - 60);
      assert.equal(await removing(), false);
      await page.clock.runFor(120);
      assert.equal(await removing(), true);
    });
  }

  test('a click adds "removing" and closes the window 200 ms later', async () => {
    const { page, removing, host, label } = await toast({ name: 'Di' });
    await page.click('#friend-toast-close');
    assert.equal(await removing(), true);
    await page.clock.runFor(150);
    assert.ok(host.window(label), 'still there at 150 ms');
    await page.clock.runFor(100);
    await host.waitFor(() => !host.window(label), 'the window closed');
    assert.equal(host.calls((e) => e.cmd === 'plugin:window|close').length, 1, 'dismissed once');
  });
});
