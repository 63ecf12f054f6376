// The leaderboard pop-out and the patron badges against the dev server: the empty list, rows
// in the server's order, pushed updates keeping the scroll, failed requests keeping the last
// data, the small badge's star colours and placeholder.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
const until = (page, fn, arg) => waitInPage(page, fn, arg);

async function leaderboardWindow(lobby) {
  await lobby.page.click('#home-leaderboard-btn');
  const win = await lobby.host.waitForWindow('leaderboard-self');
  await win.loading;
  await until(win.page, () => !!document.getElementById('lb-list') && !!window.bramlyneCore.getSocket()?.connected);
  return win;
}

const lbRows = (page) => page.evaluate(() => [...document.querySelectorAll('#lb-list .lb-row')].map((r) => [
  r.querySelector('.lb-medal').textContent, r.querySelector('.lb-name').textContent, r.querySelector('.lt-name').textContent,
  r.querySelector('.lt-level').textContent, r.querySelectorAll('.lt-star.lit').length,
]));

describe('the leaderboard', () => {
  test('empty, then rows in the server\'s order; updates keep the scroll; a failed request keeps the last data', async () => {
    const lobby = await t.lobbyFor({ username: 'lbviewer' });
    let win = await leaderboardWindow(lobby);
    assert.equal(await win.page.textContent('#lb-list'), 'No patrons yet — be the first! 🎁');
    assert.equal(win.state.title, 'Leaderboard');
    await win.page.click('.lb-close-btn');
    await lobby.host.waitFor(() => lobby.host.destroyed.includes('leaderboard-self'), 'closed');

    const users = [
      { displayName: '<i>Top</i>', spent: 41250000 },
      { displayName: 'Second', spent: 7525000 },
      { displayName: 'Third', spent: 100000 },
    ];
    for (const u of users) t.env.control.setPatronPoints(t.env.control.createUser({ displayName: u.displayName }).user.id, { spent: u.spent });
    for (let i = 0; i < 12; i += 1) t.env.control.setPatronPoints(t.env.control.createUser({ displayName: `Fan ${i}` }).user.id, { received: 1000 + i });
    win = await leaderboardWindow(lobby);
    await until(win.page, () => document.querySelectorAll('#lb-list .lb-row').length === 15);
    const rows = await lbRows(win.page);
    assert.deepEqual(rows.slice(0, 4), [
      ['🥇', '<i>Top</i>', 'APEX', 'Lv.26', 5], ['🥈', 'Second', 'VIP', 'Lv.51', 2], ['🥉', 'Third', 'PREMIUM', 'Lv.3', 1], ['#4', 'Fan 11', 'PREMIUM', 'Lv.1', 1],
    ]);
    assert.equal(await win.page.evaluate(() => document.querySelector('#lb-list .lb-row i')), null, 'names stay text');
    assert.deepEqual(await win.page.evaluate(() => [...document.querySelectorAll('#lb-list .lb-row')].slice(0, 4).map((r) => r.classList.contains('lb-row--top3'))),
      [true, true, true, false]);

    await win.page.evaluate(() => {
      document.getElementById('lb-list').scrollTop = 120;
    });
    const scrolled = await win.page.evaluate(() => document.getElementById('lb-list').scrollTop);
    assert.ok(scrolled > 0, 'the list scrolls');
    const late = t.env.control.createUser({ displayName: 'Latecomer' });
    t.env.control.setPatronPoints(late.user.id, { spent: 200000 });
    await until(win.page, () => [...document.querySelectorAll('#lb-list .lb-name')].some((n) => n.textContent === 'Latecomer'));
    assert.equal(await win.page.evaluate(() => document.getElementById('lb-list').scrollTop), scrolled);

    t.env.control.failRoute({ method: 'GET', path: '/api/rankings', status: 500, times: 1 });
    await win.page.evaluate(() => window.bramlyneCore.seams.callAsync('reloadRankings'));
    assert.equal((await lbRows(win.page)).length, 16, 'the last data stays');
  });
});

describe('the small badge', () => {
  test('star colour by level, the first patron pulsing, no points an invisible placeholder', async () => {
    const lobby = await t.lobbyFor({ username: 'lbbadge' });
    const page = lobby.page;
    const whale = t.env.control.createUser({ displayName: 'Whale' });
    t.env.control.setPatronPoints(whale.user.id, { spent: 900000000 });
    await page.evaluate(() => window.bramlyneCore.seams.callAsync('reloadRankings'));
    const badges = await page.evaluate(() => {
      const { seams } = window.bramlyneCore;
      const box = document.createElement('div');
      document.body.appendChild(box);
      // Level 24 and level 25 of the first tier (each level is 50,000 points).
      const shown = (user) => {
        box.innerHTML = seams.call('patronMiniBadgeHtml', user);
        const badge = box.firstElementChild;
        return {
          title: badge.title, text: badge.textContent, pulse: badge.classList.contains('lt-mini--pulse'),
          star: getComputedStyle(badge.querySelector('.lt-mini-star') || badge).color, visibility: getComputedStyle(badge).visibility,
        };
      };
      return [
        shown({ id: 990, patronSpent: 23 * 50000 }),
        shown({ id: 991, patronSpent: 24 * 50000 }),
        shown({ id: 992, patronSpent: 0, patronReceived: 0 }),
        seams.call('patronMiniBadgeHtml', { id: 'x', patronSpent: 5 }),
      ];
    });
    assert.deepEqual(badges[0], { title: 'Premium Lv.24', text: '★ 24', pulse: false, star: 'rgb(252, 165, 165)', visibility: 'visible' });
    assert.deepEqual(badges[1], { title: 'Premium Lv.25', text: '★ 25', pulse: false, star: 'rgb(134, 239, 172)', visibility: 'visible' });
    assert.equal(badges[2].visibility, 'hidden');
    assert.equal(badges[3], '');
    // The first patron of the server's list.
    const topBadge = await page.evaluate((id) => {
      const box = document.createElement('div');
      box.innerHTML = window.bramlyneCore.seams.call('patronMiniBadgeHtml', { id, patronSpent: 100 });
      return [box.firstElementChild.title, box.firstElementChild.classList.contains('lt-mini--pulse')];
    }, whale.user.id);
    assert.deepEqual(topBadge, ['Premium Lv.1 · #1 Patron', true]);
  });
});
