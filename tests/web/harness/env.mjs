// One test file's environment: the development chat server serving the built client on its
// web origin, one headless Chromium, and fake-host instances (each its own browser context).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { start } from '../../../devserver/server.mjs';
import { launchBrowser, newIsolatedContext, seedStorage } from './browser.mjs';
import { FakeHost, FakeLockTable, installPausedClock } from './fakeHost.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export function distDir() {
  return path.resolve(process.env.BRAMLYNE_DIST || path.join(root, 'dist'));
}

export async function startEnv(opts = {}) {
  const dist = distDir();
  if (!fs.existsSync(path.join(dist, 'index.html'))) {
    throw new Error(`no web build in ${dist}: run node web/build.mjs first`);
  }
  const server = await start({ port: 0, webPort: 0, dist });
  const browser = await launchBrowser(opts.browserArgs || []);
  const locks = new FakeLockTable();
  const hosts = [];
  const contexts = [];

  return {
    dist,
    server,
    browser,
    chatOrigin: server.chatOrigin,
    webOrigin: server.webOrigin,
    control: server.control,
    locks,

    // A fresh instance with a fake host. hostOpts go to FakeHost (defaultServerUrl defaults to
    // this server's chat origin).
    async newHost(hostOpts = {}) {
      const context = await newIsolatedContext(browser);
      contexts.push(context);
      const host = new FakeHost({
        context, webOrigin: server.webOrigin, defaultServerUrl: server.chatOrigin, locks, ...hostOpts,
      });
      hosts.push(host);
      return host;
    },

    // A plain browser page without any host (the page opened in a browser).
    async newPlainPage({ query, local, session, clock } = {}) {
      const context = await newIsolatedContext(browser);
      contexts.push(context);
      const page = await context.newPage();
      page.errorsSeen = [];
      page.on('pageerror', (e) => page.errorsSeen.push(e));
      if (clock) await installPausedClock(page);
      await seedStorage(page, server.webOrigin, { local, session });
      const qs = new URLSearchParams(query || {}).toString();
      await page.goto(`${server.webOrigin}/index.html${qs ? `?${qs}` : ''}`);
      return page;
    },

    async close() {
      for (const h of hosts) await h.close().catch(() => {});
      for (const c of contexts) await c.close().catch(() => {});
      await browser.close().catch(() => {});
      await server.close();
    },
  };
}

// Polls fn in the page until it returns a truthy value. An expression given as text is polled
// from here: evaluated in the page it would be a string turned into code, which the pages'
// script policy refuses.
export async function waitInPage(page, fn, arg, timeout = 5000) {
  if (typeof fn !== 'string') return page.waitForFunction(fn, arg, { timeout, polling: 20 });
  const end = Date.now() + timeout;
  for (;;) {
    // A page that navigates meanwhile is asked again in its new document.
    const v = await page.evaluate(fn).catch((err) => {
      if (/context was destroyed|navigat/i.test(String(err && err.message))) return false;
      throw err;
    });
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting in the page for ${fn}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Polls a Node-side probe until it is truthy (no fixed sleeps in tests).
export async function until(probe, { timeout = 5000, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setImmediate(r));
    await new Promise((r) => setTimeout(r, 10));
  }
}
