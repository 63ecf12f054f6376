// Shared steps of the gift tests: a signed-in giver on the paused clock, the gift pop-out's
// view read at once, and the clock moved until something holds.
import { waitInPage } from '../harness/env.mjs';
import { recordNotices, recordNoticesNow } from '../harness/notices.mjs';
import { clockUntil } from '../economy/walletSupport.mjs';

export { clockUntil };

let n = 0;
export const uniq = (prefix) => `${prefix}${++n}${Date.now() % 100000}`;

export const spendable = (page) => page.evaluate(() => window.bramlyneCore.seams.call('spendableCoins'));

// A signed-in main window whose wallet has come, notices recorded in it and its pop-outs.
export async function signedIn(t, who, opts = {}) {
  const lobby = await t.open(who, { clock: true, ...opts });
  await clockUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore?.getSocket()?.connected), 'connected');
  await recordNoticesNow(lobby.page);
  await recordNotices(lobby.context);
  return lobby;
}

// The gift window as shown: title, recipient, meta, tiers, durations and foot.
export const giftView = (page) => page.evaluate(() => {
  const w = document.getElementById('gift-window');
  if (!w) return null;
  const q = (s) => w.querySelector(s);
  return {
    kind: w.dataset.kind,
    title: q('.gift-window-bar-title').textContent,
    sub: q('.gift-window-bar-sub').textContent,
    meta: q('.gift-window-meta').textContent.replace(/\u00a0/g, ' '),
    tiers: [...w.querySelectorAll('.gift-tier')].map((b) => [b.dataset.tier, b.disabled, b.querySelector('.gift-tier-flag')?.textContent || '']),
    empty: q('.gift-window-empty')?.textContent || null,
    total: q('.gift-window-total-value').textContent,
    hint: q('.gift-window-total-hint').textContent,
    short: q('.gift-window-total-hint').classList.contains('is-short'),
    go: [q('[data-act="go"]').textContent, q('[data-act="go"]').disabled],
  };
});

export const waitGiftWindow = (page) => waitInPage(page, () => !!document.getElementById('gift-window'));
