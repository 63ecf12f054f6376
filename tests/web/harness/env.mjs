// One test file's environment: the development chat server serving the built client on its
// web origin, one headless Chromium, and fake-host instances (each its own browser context).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { start } from '../../../devserver/server.mjs';
import { launchBrowser, newIsolatedContext, seedStorage } from './browser.mjs';
import { FakeHost, FakeLockTable, installPausedClock } from './fakeHost.mjs';

export { until, waitInPage } from './wait.mjs';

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
