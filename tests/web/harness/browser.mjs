// Debian's Chromium, headless, driven by playwright-core. Every request to a host that is not
// loopback is aborted, so no test ever reaches the network.
import { chromium } from 'playwright-core';
import { START_MS, WAIT_MS } from './wait.mjs';

export const CHROMIUM = process.env.BRAMLYNE_CHROMIUM || '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export function launchBrowser(extraArgs = []) {
  // playwright gives each launch a fresh temporary profile (--user-data-dir).
  return chromium.launch({
    executablePath: CHROMIUM, headless: true, timeout: START_MS, args: [...CHROMIUM_ARGS, ...extraArgs],
  });
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

export function isLoopbackUrl(url) {
  try {
    const u = new URL(url);
    if (u.protocol === 'data:' || u.protocol === 'blob:' || u.protocol === 'about:') return true;
    return LOOPBACK.has(u.hostname);
  } catch {
    return false;
  }
}

// A fresh context whose non-loopback requests are aborted; blocked URLs are kept so that the
// console noise they cause can be told apart from real errors.
export async function newIsolatedContext(browser, options = {}) {
  const context = await browser.newContext(options);
  // Clicks, fills and event waits get the suites' one bound as well.
  context.setDefaultTimeout(WAIT_MS);
  context.setDefaultNavigationTimeout(START_MS);
  const blocked = new Set();
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (isLoopbackUrl(url)) return route.continue();
    blocked.add(url);
    return route.abort('blockedbyclient');
  });
  // WebSockets bypass request routing; the ones to other hosts are closed the same way.
  await context.routeWebSocket((url) => !isLoopbackUrl(url.href), (ws) => {
    blocked.add(ws.url());
    ws.close();
  });
  context.blockedUrls = blocked;
  return context;
}

// Seeds local and session storage of the web origin before the app page loads: a blank page of
// that origin is opened first in the same tab, so session storage carries over.
export async function seedStorage(page, webOrigin, { local, session } = {}) {
  if (!local && !session) return;
  await page.goto(`${webOrigin}/__blank`);
  await page.evaluate(({ l, s }) => {
    for (const [k, v] of Object.entries(l || {})) localStorage.setItem(k, v);
    for (const [k, v] of Object.entries(s || {})) sessionStorage.setItem(k, v);
  }, { l: local, s: session });
}
