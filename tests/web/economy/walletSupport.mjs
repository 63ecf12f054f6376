// Shared steps of the wallet and cash-in tests: the wallet pop-out from the lobby chip, what a
// wallet view shows, the paused clock moved until something shows, and notices.
import { until, waitInPage } from '../harness/env.mjs';
import { recordNotices, recordNoticesNow } from '../harness/notices.mjs';

// Notices of the lobby and of every window its instance opens later.
export async function recordAllNotices(lobby) {
  await recordNoticesNow(lobby.page);
  await recordNotices(lobby.context);
}

// Moves the paused clock 100 ms at a time until probe() holds (the harness's one bound).
export function clockUntil(page, probe, what) {
  return until(async () => {
    if (await probe()) return true;
    await page.clock.runFor(100);
    return false;
  }, { what });
}

export const chipText = (page) => page.evaluate(() => document.getElementById('home-wallet-balance')?.textContent ?? null);

// Opens the wallet pop-out by the lobby chip; resolves once its packages are drawn or refused.
export async function openWallet(lobby) {
  await lobby.page.click('#home-wallet-btn');
  const win = await lobby.host.waitForWindow('wallet-self');
  await win.loading;
  await waitInPage(win.page, () => !!document.querySelector('#wm-packages .wallet-preset-chip, #wm-packages .wallet-empty')
    && !!window.bramlyneCore.getSocket()?.connected);
  return win;
}

// What the cash-in view shows, read at once.
export const cashInView = (page) => page.evaluate(() => {
  const el = (id) => document.getElementById(id);
  const methods = [...document.querySelectorAll('#wm-methods .wallet-method-btn')].map((b) => ({
    key: b.dataset.method, hidden: b.hidden, disabled: b.disabled, active: b.classList.contains('active'),
    name: b.querySelector('.wallet-method-name').textContent, price: b.querySelector('.wm-price').textContent,
  }));
  return {
    packages: [...document.querySelectorAll('#wm-packages .wallet-preset-chip')].map((c) => [c.querySelector('.wallet-preset-price').textContent, c.querySelector('.wallet-preset-award').textContent]),
    packagesText: el('wm-packages').textContent,
    methods,
    shown: methods.filter((m) => !m.hidden).map((m) => m.key),
    columns: el('wm-methods').style.gridTemplateColumns,
    note: el('wm-markup-note').textContent,
    summary: el('wm-summary').hidden ? null : el('wm-summary').textContent,
    pay: { text: el('wm-pay').textContent, disabled: el('wm-pay').disabled },
    error: el('wm-method-error').hidden ? null : el('wm-method-error').textContent,
  };
});

export const pendingView = (page) => page.evaluate(() => {
  const el = (id) => document.getElementById(id);
  const shown = (id) => !!el(id) && !el(id).hidden;
  if (!el('wallet-pending-modal')) return null;
  return {
    title: el('wp-title').textContent, text: el('wp-text').textContent, icon: shown('wp-icon') ? el('wp-icon').textContent : null,
    spinner: shown('wp-spinner'), open: shown('wp-open'), copy: shown('wp-copy'),
  };
});

export const choose = async (page, pkg, method) => {
  await page.click(`#wm-packages .wallet-preset-chip[data-pkg="${pkg}"]`);
  if (method) await page.click(`#wm-methods .wallet-method-btn[data-method="${method}"]`);
};

// Moves the paused clock on by ms, a second at a time with a round trip to the server between:
// the liveness check's answer arrives before its 5 s limit runs out, as it does in real time.
export async function passTime(page, ms) {
  for (let left = ms; left > 0; left -= 1000) {
    await page.clock.runFor(Math.min(1000, left));
    await page.evaluate(() => new Promise((resolve) => {
      const s = window.bramlyneCore.getSocket();
      if (!s || !s.connected) resolve();
      else s.emit('ping-check', () => resolve());
    }));
  }
}
