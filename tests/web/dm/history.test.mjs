// A DM window's history with the fake host and the dev server: date separators and grouping,
// the "New Messages" mark across a reload, paging at and below the page sizes, older pages
// keeping the view, live appends trimmed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  listed, mainOf, messagesOf, openDmFrom, pair, roundTrip, sent, until, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();
// Entry animations over: positions are the laid-out ones.
const settled = (page) => page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect && a.effect.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))).then(() => true));
const at = (iso, plus = 0) => new Date(Date.parse(iso) + plus).toISOString();

async function seeded(count, { from = 'b', fields } = {}) {
  const p = pair(t);
  const who = from === 'b' ? p.b.user.id : p.a.user.id;
  const texts = fields || Array.from({ length: count }, (_, i) => `m${i + 1}`);
  const list = t.env.control.seedMessages(p.code, who, texts);
  const main = await mainOf(t, p.a);
  const win = await openDmFrom(t, main, p.code);
  return { ...p, main, win, page: win.page, list };
}

describe('layout', () => {
  test('date separators; grouping just inside and at the 5-minute boundary, never across a date', async () => {
    // New York time: m3 at 23:58, m4 three minutes later on the next day.
    const m3 = '2026-01-10T04:58:00.000Z';
    const s = await seeded(0, {
      fields: [
        { content: 'm1', created_at: at(m3, -599999) },
        { content: 'm2', created_at: at(m3, -300000) },
        { content: 'm3', created_at: m3 },
        { content: 'm4', created_at: at(m3, 180000) },
      ],
    });
    const rows = (await listed(s.page, s.code)).map((e) => (e.kind === 'date' ? `date ${e.text}` : `${e.text}${e.grouped ? ' grouped' : ''}`));
    assert.deepEqual(rows, ['date 1/9/2026', 'm1', 'm2 grouped', 'm3', 'date 1/10/2026', 'm4']);
  });

  test('names and texts are escaped; objects and envelopes show their failure texts; system lines stay hidden', async () => {
    const envelope = JSON.stringify({ v: 2, iv: 'AAAAAAAAAAAAAAAA', ct: 'BBBBBBBBBBBBBBBBBBBB' });
    const s = await seeded(0, {
      fields: [
        { content: '<img src=x onerror=alert(1)>', username: '<b>evil</b>' },
        { content: envelope },
        { content: { nested: true } },
        { content: 'joined', system: true },
        { content: 'You got {{badge_icon}} a badge', system: true, gift_event: true, badge_icon: '/badges/b.png' },
      ],
    });
    const rows = await listed(s.page, s.code);
    const msgs = rows.filter((e) => e.kind === 'message');
    assert.equal(msgs[0].text, '<img src=x onerror=alert(1)>');
    const raws = await s.page.evaluate((c) => [...document.querySelectorAll(`#dm-float-messages-${c} [data-raw-content]`)].map((el) => el.getAttribute('data-raw-content')), s.code);
    // The partner has published no key: the envelope waits for it; an object never decrypts.
    assert.deepEqual(raws.slice(1, 3), ['[Encrypted — waiting for key…]', '[Encrypted — unable to decrypt]']);
    assert.match(msgs[1].text, /Encrypted — waiting for key…/);
    assert.match(msgs[2].text, /Encrypted — unable to decrypt/);
    assert.match(msgs[3].cls, /dm-system-hidden/);
    assert.match(msgs[4].cls, /dm-gift-notice/);
    const shown = await s.page.evaluate((c) => ({
      imgs: document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-text img`).length,
      name: document.querySelector(`#dm-float-messages-${c} .dm-float-msg-name`).textContent,
      badge: document.querySelector(`#dm-float-messages-${c} .dm-gift-notice-badge`)?.getAttribute('src'),
    }), s.code);
    assert.deepEqual([shown.imgs, shown.name], [0, '<b>evil</b>']);
    assert.match(shown.badge, /\/badges\/b\.png$/);
    assert.deepEqual(s.win.errors, []);
  });
});

describe('the unread mark', () => {
  test('set from the menu it survives a reload; focused, the unread count equals the messages below it', async () => {
    const s = await seeded(4);
    s.main.host.focus(`dm-${s.code}`);
    await s.page.click(`#dm-float-messages-${s.code} [data-msg-id="${s.list[1].id}"] .dm-float-bubble`, { button: 'right' });
    await s.page.click('#dm-msg-ctx [data-action="mark"]');
    const marked = () => listed(s.page, s.code).then((rows) => rows.map((e) => e.kind === 'message' ? e.text : e.kind));
    assert.deepEqual(await marked(), ['date', 'm1', 'marker', 'm2', 'm3', 'm4']);
    await s.page.reload();
    await waitInPage(s.page, (c) => !!document.querySelector(`#dm-float-messages-${c} .dm-float-unread-marker`), s.code);
    assert.deepEqual(await marked(), ['date', 'm1', 'marker', 'm2', 'm3', 'm4']);
    // The count follows once the reloaded window has its history and focus.
    await waitInPage(s.page, (c) => window.bramlyneCore.seams.call('dmState', c)?.unreadCount === 3, s.code, { what: 'an unread count of 3' });
    // Cleared from the marked message's menu.
    await s.page.click(`#dm-float-messages-${s.code} [data-msg-id="${s.list[1].id}"] .dm-float-bubble`, { button: 'right' });
    await s.page.click('#dm-msg-ctx [data-action="clear"]');
    assert.deepEqual(await marked(), ['date', 'm1', 'm2', 'm3', 'm4']);
    assert.equal(await s.page.evaluate(() => localStorage.getItem('morva_dm_unread')), '{}');
  });
});

describe('paging', () => {
  const cases = [
    { total: 100, more: true, older: 0, shownAfter: 100, moreAfter: false },
    { total: 99, more: false },
    { total: 149, more: true, older: 49, shownAfter: 149, moreAfter: false },
    { total: 151, more: true, older: 50, shownAfter: 150, moreAfter: true },
  ];
  for (const c of cases) {
    test(`${c.total} stored messages: ${c.more ? `an older page of ${c.older}` : 'no paging'}`, async () => {
      const s = await seeded(c.total);
      const count = async () => (await messagesOf(s.page, s.code)).length;
      assert.equal(await count(), Math.min(100, c.total));
      const state = () => s.page.evaluate((k) => ({ ...window.bramlyneCore.seams.call('dmState', k) }), s.code);
      assert.equal((await state()).noMoreHistory, !c.more);
      const since = t.env.control.log.since(0).length;
      await settled(s.page);
      const anchor = await s.page.evaluate((k) => {
        const list = document.getElementById(`dm-float-messages-${k}`);
        const first = list.querySelector('[data-msg-id]');
        list.scrollTop = 0;
        list.dispatchEvent(new Event('scroll'));
        return { id: first.getAttribute('data-msg-id'), top: first.getBoundingClientRect().top };
      }, s.code);
      if (!c.more) {
        await roundTrip(s.page);
        assert.equal(sent(t.env, s.a.user.id, 'get-messages', since).length, 0);
        return;
      }
      const [asked] = await until(() => {
        const list = sent(t.env, s.a.user.id, 'get-messages', since);
        return list.length ? list : null;
      }, { what: 'the older page request' });
      assert.deepEqual(asked.payload, { code: s.code, before: Number(anchor.id), limit: 50 });
      await waitInPage(s.page, (k) => !window.bramlyneCore.seams.call('dmState', k).loadingHistory, s.code);
      assert.equal(await count(), c.shownAfter);
      assert.equal((await state()).noMoreHistory, !c.moreAfter);
      const rows = await listed(s.page, s.code);
      assert.equal(rows.filter((e) => e.kind === 'loading').length, 0);
      assert.equal(rows.filter((e) => e.kind === 'date').length, 1, 'one day, one separator');
      await settled(s.page);
      const after = await s.page.evaluate((id) => document.querySelector(`[data-msg-id="${id}"]`).getBoundingClientRect().top, anchor.id);
      if (c.older > 0) assert.ok(Math.abs(after - anchor.top) <= 1, `the view stayed (${anchor.top} -> ${after})`);
    });
  }

  test('live appends trim the list to 150', async () => {
    const s = await seeded(100);
    for (let i = 0; i < 60; i++) t.env.control.postMessage(s.code, s.b.user.id, `live ${i}`);
    await waitInPage(s.page, (k) => document.getElementById(`dm-float-messages-${k}`).lastElementChild?.textContent.includes('live 59'), s.code);
    const n = await s.page.evaluate((k) => document.getElementById(`dm-float-messages-${k}`).children.length, s.code);
    assert.equal(n, 150);
  });
});
