// Shared set-up of the appearance tests: a private build of the web client, a static server
// for it (plus the fixture pages) on an ephemeral port, and the harness's headless Chromium.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { launchBrowser, newIsolatedContext } from '../harness/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..', '..');
export const artifactsDir = path.join(root, 'test-artifacts');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
  '.png': 'image/png', '.ttf': 'font/ttf', '.otf': 'font/otf', '.woff2': 'font/woff2', '.txt': 'text/plain',
};

export function buildDist() {
  const dist = fs.mkdtempSync(path.join(os.tmpdir(), 'appearance-dist-'));
  execFileSync(process.execPath, [path.join(root, 'web', 'build.mjs')], {
    env: { ...process.env, BRAMLYNE_DIST: dist }, stdio: ['ignore', 'ignore', 'inherit'],
  });
  return dist;
}

// Serves dist/ and the fixture pages of this folder under /fixture/.
export async function serve(dist) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file;
    if (url.pathname.startsWith('/fixture/')) file = path.join(here, 'fixtures', url.pathname.slice('/fixture/'.length));
    else file = path.join(dist, url.pathname === '/' ? 'index.html' : url.pathname);
    const base = url.pathname.startsWith('/fixture/') ? path.join(here, 'fixtures') : dist;
    if (!path.resolve(file).startsWith(base) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

export async function launch() {
  const browser = await launchBrowser();
  const context = await newIsolatedContext(browser);
  return {
    context,
    async close() {
      await context.close();
      await browser.close();
    },
  };
}

// One browser, one server, one build for a whole test file.
export async function setup() {
  const dist = buildDist();
  const server = await serve(dist);
  const browser = await launch();
  return {
    dist,
    origin: server.origin,
    context: browser.context,
    // A page with the given local storage in place before any script of the page runs.
    async open(pathname, storage = {}) {
      const page = await browser.context.newPage();
      await page.goto(`${server.origin}/fixture/blank.html`);
      await page.evaluate((entries) => {
        localStorage.clear();
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, storage);
      await page.goto(`${server.origin}${pathname}`);
      return page;
    },
    async teardown() {
      await browser.close();
      await server.close();
      fs.rmSync(dist, { recursive: true, force: true });
    },
  };
}

export const rootStyle = (page, name) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
