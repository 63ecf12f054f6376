// The lobby as a first-time user meets it: a lost connection in words, counters from the
// server's answers, the status menu and the accent swatches on the keyboard, and the display
// preferences of the settings window.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitInPage } from '../harness/env.mjs';
import { dotClass, useLobbyEnv } from './support.mjs';
import { capture } from '../harness/screenshots.mjs';

const t = useLobbyEnv();
const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'test-artifacts', 'first-use');

async function runUntil(page, host, probe, { step = 250, max = 60000, what = 'condition' } = {}) {
  for (let ms = 0; ms <= max; ms += step) {
    if (await probe(page)) return ms;
    await page.clock.runFor(step);
    await host.settle().catch(() => {});
  }
  throw new Error(`clock ran ${max} ms without ${what}`);
}

const header = (page) => page.evaluate(() => ({
  words: document.getElementById('home-conn-label').textContent,
  lost: document.getElementById('home-conn').classList.contains('is-lost'),
}));
const isConnected = (page) => page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected);

describe('a lost connection', () => {
  test('the header says so in words and the own status reads offline until the connection is back', async () => {
    const { page, host } = await t.open(t.env.control.createUser(), { clock: true });
    await runUntil(page, host, isConnected, { step: 100, what: 'the first connect' });
    assert.deepEqual(await header(page), { words: '', lost: false });
    t.env.control.refuseTransports(10 * 60 * 1000, { dropExisting: true });
    try {
      await runUntil(page, host, async (p) => (await header(p)).lost, { step: 500, what: 'the lost state' });
      assert.deepEqual(await header(page), { words: 'Connection lost', lost: true });
      assert.match(await dotClass(page), /\boffline\b/);
      const fits = await page.evaluate(() => {
        const h = document.querySelector('.home-header').getBoundingClientRect();
        return [...document.querySelectorAll('.home-header > *')].every((el) => el.getBoundingClientRect().right <= h.right + 0.5);
      });
      assert.equal(fits, true, 'the words fit in the header');
      fs.mkdirSync(artifacts, { recursive: true });
      fs.writeFileSync(path.join(artifacts, 'lobby-connection-lost.png'), await capture(page.locator('.home-header')));
    } finally {
      t.env.control.refuseTransports(0);
    }
    await runUntil(page, host, isConnected, { step: 500, what: 'the reconnect' });
    assert.deepEqual(await header(page), { words: '', lost: false });
    assert.doesNotMatch(await dotClass(page), /\boffline\b/);
  });
});

describe('the footer counters', () => {
  const chips = (page) => page.evaluate(() => ['home-stat-online', 'home-stat-rooms'].map((id) => {
    const num = document.getElementById(id);
    return num.closest('.home-stat-chip').style.display === 'none' ? null : num.textContent;
  }));

  test('they show what the server answered, never a placeholder', async () => {
    const control = t.env.control;
    for (const code of ['welcome-a', 'welcome-b']) control.addChannel({ code });
    const friend = await t.lobbyFor();
    const away = control.createUser();
    const me = control.createUser();
    control.befriend(me.user.id, friend.id);
    control.befriend(me.user.id, away.user.id);
    control.addChannel({ code: 'dm-pair', is_dm: true, members: [me.user.id, friend.id] });
    // The rooms the directory lists first: no DM, sub-room, private or adult room.
    const rooms = [...control.state.core.channels.values()].filter((c) => !c.is_dm && !c.parent_channel_id && !c.is_private
      && !['private', 'invite_only'].includes(c.code_visibility) && c.room_category !== 'adult').length;
    const lobby = await t.open(me);
    await waitInPage(lobby.page, () => document.getElementById('home-stat-online').textContent !== ''
      && document.getElementById('home-stat-rooms').textContent !== '');
    assert.deepEqual(await chips(lobby.page), ['1', String(rooms)], 'one friend of two is online; the DM is no room');
    assert.equal(await lobby.page.evaluate(() => document.querySelector('.home-stats').textContent.includes('—')), false);
  });
});

describe('the keyboard in the lobby', () => {
  test('the status menu opens on the current status, the arrows walk it and Escape goes back to the dot', async () => {
    const { page } = await t.lobbyFor();
    await page.focus('#home-status-dot');
    await page.keyboard.press('Enter');
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('data-status') || document.activeElement.id);
    assert.equal(await focused(), 'online');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'away');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 'status-text-input', 'round from the first to the text row');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'online');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('status-picker').style.display), 'none');
    assert.equal(await focused(), 'home-status-dot');
  });

  test('the accent swatches are Tab stops only while they show', async () => {
    const { page } = await t.lobbyFor();
    const stops = () => page.evaluate(() => [...document.querySelectorAll('#home-accent-orbit .accent-orbit-swatch')].map((b) => b.tabIndex));
    const closed = await stops();
    assert.ok(closed.length > 0 && closed.every((n) => n === -1), 'closed: skipped');
    await page.focus('#home-accent-orbit .accent-orbit-hub');
    await page.keyboard.press('Enter');
    assert.ok((await stops()).every((n) => n === 0), 'open: reachable');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('accent-orbit-swatch')), true);
    await page.keyboard.press('Escape');
    assert.ok((await stops()).every((n) => n === -1));
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('accent-orbit-hub')), true);
  });
});

describe('display preferences', () => {
  test('font size and density reach the lobby', async () => {
    const { page } = await t.lobbyFor();
    const look = () => page.evaluate(() => ({
      name: parseFloat(getComputedStyle(document.getElementById('home-username')).fontSize),
      gap: getComputedStyle(document.querySelector('.home-panel')).marginTop,
    }));
    const base = await look();
    const cases = [
      { fontsize: 'large', density: 'compact', scale: 1.2, gap: '5px' },
      { fontsize: 'x-large', density: 'spacious', scale: 1.4, gap: '15px' },
      { fontsize: 'small', density: 'cozy', scale: 0.85, gap: base.gap },
    ];
    for (const c of cases) {
      await page.evaluate(({ f, d }) => {
        document.documentElement.setAttribute('data-fontsize', f);
        document.documentElement.setAttribute('data-density', d);
      }, { f: c.fontsize, d: c.density });
      const got = await look();
      assert.ok(Math.abs(got.name - base.name * c.scale) < 0.05, `${c.fontsize}: ${got.name} vs ${base.name} × ${c.scale}`);
      assert.equal(got.gap, c.gap, c.density);
    }
  });
});
