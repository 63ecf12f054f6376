// The reactions row shared by rooms and DMs, its tooltip and the quick-reaction bar, in a
// signed-in main window against the dev server.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useLobbyEnv, sent } from '../social/support.mjs';
import { waitInPage } from '../harness/env.mjs';

const t = useLobbyEnv();

const rowOf = (page, id, reactions, code) => page.evaluate(([i, r, c]) => {
  const box = document.createElement('div');
  box.className = 'test-row';
  box.innerHTML = window.bramlyneCore.seams.call('reactionsRowHtml', i, r, c);
  document.body.appendChild(box);
  return [...box.querySelectorAll('.reaction-badge')].map((b) => ({
    emoji: b.getAttribute('data-emoji'), own: b.classList.contains('own'), text: b.textContent,
    reactors: JSON.parse(b.getAttribute('data-reactors')), aria: b.getAttribute('aria-label'),
  }));
}, [id, reactions, code]);

describe('reactions row', () => {
  test('groups by emoji in first-seen order; 20 users read 20 with "You" first, 12 labels and "+8 more"', async () => {
    const { page, id } = await t.lobbyFor();
    const reactions = [];
    for (let i = 0; i < 19; i++) reactions.push({ emoji: '🔥', user_id: 1000 + i, username: `u${i}`, subColor: i === 0 ? '#ff0000' : 'red;x' });
    reactions.splice(5, 0, { emoji: '🔥', user_id: id, username: 'me' });
    reactions.splice(2, 0, { emoji: '👍', user_id: 5, username: '<b>x</b>', roleColor: '#00ff00' });
    reactions.push({ emoji: 7 }, null, { user_id: 3 });
    const row = await rowOf(page, 9, reactions);
    assert.deepEqual(row.map((b) => [b.emoji, b.own]), [['🔥', true], ['👍', false]]);
    const [fire, thumb] = row;
    assert.equal(fire.text.trim(), '🔥 20');
    assert.equal(fire.reactors.length, 13);
    assert.deepEqual(fire.reactors[0], ['You', null]);
    assert.deepEqual(fire.reactors[1], ['u0', '#ff0000']);
    assert.deepEqual(fire.reactors[2], ['u1', null], 'a colour that is not hex is dropped');
    assert.deepEqual(fire.reactors[12], ['+8 more', null]);
    assert.match(fire.aria, /^You, u0, u1, .*, u10 \+8 more reacted with 🔥$/);
    assert.deepEqual(thumb.reactors, [['<b>x</b>', '#00ff00']]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.test-row b').length), 0, 'names are escaped');
    assert.deepEqual(await rowOf(page, 10, []), []);
    assert.equal(await page.evaluate(() => window.bramlyneCore.seams.call('reactionsRowHtml', 1, null)), '');
  });

  test('the tooltip lists the reactors and stays inside the page at every edge', async () => {
    const { page } = await t.lobbyFor();
    const reactions = Array.from({ length: 15 }, (_, i) => ({ emoji: '😂', user_id: 2000 + i, username: `someone-with-a-long-name-${i}` }));
    await rowOf(page, 1, reactions);
    const vp = page.viewportSize();
    for (const [left, top] of [[vp.width - 30, 2], [0, 2], [vp.width / 2, vp.height - 30], [vp.width - 30, vp.height - 30]]) {
      await page.evaluate(([l, tp]) => {
        const row = document.querySelector('.test-row');
        Object.assign(row.style, { position: 'fixed', left: `${l}px`, top: `${tp}px` });
      }, [left, top]);
      await page.mouse.move(0, 0);
      await page.hover('.test-row .reaction-badge');
      await waitInPage(page, () => document.querySelector('.reaction-tip-pop.show'));
      const box = await page.evaluate(() => {
        const r = document.querySelector('.reaction-tip-pop').getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, names: document.querySelectorAll('.reaction-tip-pop .reaction-tip-name').length, text: document.querySelector('.reaction-tip-pop').textContent };
      });
      assert.ok(box.left >= 8 && box.right <= vp.width - 8, `inside horizontally at ${left},${top}: ${JSON.stringify(box)}`);
      assert.ok(box.top >= 0 && box.bottom <= vp.height, `inside vertically at ${left},${top}: ${JSON.stringify(box)}`);
      assert.equal(box.names, 13);
      assert.match(box.text, /\+3 more$/);
    }
    await page.mouse.move(1, 1);
    await waitInPage(page, () => !document.querySelector('.reaction-tip-pop.show'));
  });
});

describe('quick reactions', () => {
  test('eight reactions in order; a click sends one toggle with a numeric id and closes the bar', async () => {
    const { page, id } = await t.lobbyFor();
    const faces = await page.evaluate(() => {
      const a = document.createElement('button');
      a.id = 'anchor';
      Object.assign(a.style, { position: 'fixed', left: '2000px', top: '10px' });
      document.body.appendChild(a);
      window.bramlyneCore.seams.call('showQuickReact', a, 'lobby', '42');
      return [...document.querySelectorAll('.room-quick-react-popup button')].map((b) => b.textContent);
    });
    assert.deepEqual(faces, ['👍', '👎', '😂', '❤️', '🔥', '💯', '😮', '😢']);
    const place = await page.evaluate(() => {
      const r = document.querySelector('.room-quick-react-popup').getBoundingClientRect();
      return { left: r.left, top: r.top };
    });
    assert.equal(place.top, 8);
    assert.equal(place.left, page.viewportSize().width - 260);
    const since = (t.env.control.log.since(0).at(-1) || { seq: 0 }).seq;
    await page.click('.room-quick-react-popup button:nth-child(5)');
    await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === id && e.event === 'toggle-reaction');
    assert.deepEqual(sent(t.env, id, 'toggle-reaction', since).map((e) => e.payload), [{ code: 'lobby', messageId: 42, emoji: '🔥' }]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.room-quick-react-popup').length), 0);
  });

  test('a click outside closes the bar once it has settled', async () => {
    const { page } = await t.lobbyFor();
    await page.evaluate(() => {
      const a = document.createElement('button');
      a.id = 'anchor2';
      document.body.appendChild(a);
      window.bramlyneCore.seams.call('showQuickReact', a, 'x', 1);
    });
    await waitInPage(page, () => {
      document.body.click();
      return !document.querySelector('.room-quick-react-popup');
    });
  });
});
