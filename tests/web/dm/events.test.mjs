// What the server announces about a shown DM conversation: edits (grouped time kept, the tag),
// reactions rows replaced and a badge click toggling, own and partner gift notices.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  mainOf, messagesOf, openDmFrom, pair, peer, sent, until, useLobbyEnv, waitInPage,
} from './support.mjs';

const t = useLobbyEnv();

async function shown(seed) {
  const p = pair(t);
  const list = t.env.control.seedMessages(p.code, p.b.user.id, seed);
  const main = await mainOf(t, p.a);
  const win = await openDmFrom(t, main, p.code);
  return { ...p, list, main, win, page: win.page };
}

describe('server events', () => {
  test('an edit redraws the body with "(edited)", keeping the grouped time first', async () => {
    const s = await shown(['first', 'second']);
    const partner = await peer(t.env.chatOrigin, s.b);
    t.closers.push(async () => partner.close());
    partner.emit('edit-message', { code: s.code, messageId: s.list[1].id, content: 'second, fixed' });
    await waitInPage(s.page, ([c, id]) => document.querySelector(`#dm-float-messages-${c} [data-msg-id="${id}"] .dm-edited-tag`), [s.code, String(s.list[1].id)]);
    const body = await s.page.evaluate(([c, id]) => {
      const el = document.querySelector(`#dm-float-messages-${c} [data-msg-id="${id}"]`);
      const b = el.querySelector('.dm-float-msg-text');
      return { first: b.firstElementChild.className, raw: el.getAttribute('data-raw-content') };
    }, [s.code, String(s.list[1].id)]);
    assert.deepEqual(body, { first: 'dm-float-grouped-time', raw: 'second, fixed' });
    assert.equal((await messagesOf(s.page, s.code))[1].text, 'second, fixed (edited)');
  });

  test('a reactions row is replaced from "reactions-updated"; a badge click sends "toggle-reaction"', async () => {
    const s = await shown(['react to me']);
    await s.page.evaluate(() => window.bramlyneCore.seams.provide('reactionsRowHtml', (id, list) => list.map((r) => `<span class="rx" data-emoji="${window.bramlyneCore.escapeHtml(r.emoji)}">${window.bramlyneCore.escapeHtml(r.emoji)}</span>`).join(''), { replace: true }));
    const partner = await peer(t.env.chatOrigin, s.b);
    t.closers.push(async () => partner.close());
    partner.emit('toggle-reaction', { code: s.code, messageId: s.list[0].id, emoji: '🔥' });
    const sel = `#dm-float-messages-${s.code} [data-msg-id="${s.list[0].id}"] .dm-float-reactions [data-emoji="🔥"]`;
    await waitInPage(s.page, (q) => !!document.querySelector(q), sel);
    const since = t.env.control.log.since(0).length;
    await s.page.click(sel);
    const [e] = await until(() => {
      const l = sent(t.env, s.a.user.id, 'toggle-reaction', since);
      return l.length ? l : null;
    }, { what: 'the toggle' });
    assert.deepEqual(e.payload, { code: s.code, messageId: s.list[0].id, emoji: '🔥' });
    await waitInPage(s.page, (q) => document.querySelectorAll(q).length === 2, sel);
  });

  test("own gift notices are shown in a shown window; the partner's too", async () => {
    const s = await shown([]);
    t.env.control.postMessage(s.code, s.a.user.id, 'You sent a gift', { system: true, gift_event: true });
    t.env.control.postMessage(s.code, s.b.user.id, 'They sent a gift', { system: true, gift_event: true });
    await waitInPage(s.page, (c) => document.querySelectorAll(`#dm-float-messages-${c} .dm-gift-notice`).length === 2, s.code);
    assert.deepEqual((await messagesOf(s.page, s.code)).map((m) => m.text), ['You sent a gift', 'They sent a gift']);
  });
});
