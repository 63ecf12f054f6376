// Debian's Chromium, headless, driven by playwright-core. Every request to a host that is not
// loopback goes to a proxy that refuses it, so no test ever reaches the network; loopback
// requests go straight to the dev server, without a detour through the test process.
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';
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

// WebRTC between pages on loopback with fake capture devices, granted without a prompt, and
// audio contexts that start without a gesture (as the host's own switches make them).
export const WEBRTC_ARGS = [
  '--use-fake-ui-for-media-stream',
  '--use-fake-device-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--disable-features=WebRtcHideLocalIpsWithMdns',
  '--autoplay-policy=no-user-gesture-required',
];

// What the refusing proxy was asked for: full addresses, or the https origin of a tunnel.
export const blockedUrls = new Set();
let refusingProxy = null;

// A proxy on loopback that answers every request and tunnel with 403; Chromium never sends it
// loopback traffic (loopback always bypasses a proxy).
function refusingProxyPort() {
  refusingProxy ??= new Promise((resolve, reject) => {
    const server = net.createServer((socket) => {
      socket.on('error', () => {});
      socket.once('data', (chunk) => {
        const [method, target] = chunk.toString('latin1').split('\r\n')[0].split(' ');
        if (target) blockedUrls.add(method === 'CONNECT' ? `https://${target.replace(/:443$/, '')}/` : target);
        socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      });
    });
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.unref();
      resolve(server.address().port);
    });
  });
  return refusingProxy;
}

// Each browser window of this Chromium preloads the address bar's own web pages (a renderer
// with a few hundred scripts) although headless shows none: about three quarters of the
// processor time of every window our tests open. No test looks at the browser's own UI.
const BROWSER_UI_FEATURES = ['WebUIOmniboxPopup', 'WebUIOmniboxFullPopup', 'WebUIOmniboxAimPopup', 'PreloadTopChromeWebUI'];

// Playwright's own --disable-features switch, as it passes it.
function playwrightDisabledFeatures() {
  const require = createRequire(import.meta.url);
  const dir = path.dirname(require.resolve('playwright-core/package.json'));
  const { chromiumSwitches } = require(path.join(dir, 'lib', 'server', 'chromium', 'chromiumSwitches.js'));
  return chromiumSwitches(false, undefined, false).find((a) => a.startsWith('--disable-features='));
}

// Chromium honours only the last --disable-features switch, so every list (Playwright's, the
// browser UI's and each caller's) goes into one.
export function launchArgs(extraArgs = []) {
  const own = playwrightDisabledFeatures();
  const features = new Set([...(own ? own.slice(own.indexOf('=') + 1).split(',') : []), ...BROWSER_UI_FEATURES]);
  const args = [];
  for (const arg of [...CHROMIUM_ARGS, ...extraArgs]) {
    if (arg.startsWith('--disable-features=')) for (const f of arg.slice(arg.indexOf('=') + 1).split(',')) features.add(f);
    else args.push(arg);
  }
  features.delete('');
  return { args: [...args, `--disable-features=${[...features].join(',')}`], ignoreDefaultArgs: own ? [own] : [] };
}

export async function launchBrowser(extraArgs = []) {
  const proxy = `--proxy-server=http://127.0.0.1:${await refusingProxyPort()}`;
  const { args, ignoreDefaultArgs } = launchArgs([proxy, ...extraArgs]);
  // playwright gives each launch a fresh temporary profile (--user-data-dir).
  return chromium.launch({ executablePath: CHROMIUM, headless: true, timeout: START_MS, args, ignoreDefaultArgs });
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

// A fresh context with the suites' one bound for clicks, fills, event waits and navigations.
export async function newIsolatedContext(browser, options = {}) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(WAIT_MS);
  context.setDefaultNavigationTimeout(START_MS);
  guardClock(context);
  return context;
}

const CLOCK_CALLS = ['install', 'pauseAt', 'runFor', 'fastForward', 'resume', 'setFixedTime', 'setSystemTime'];

// Each clock call first registers a script with every page of the context; a page that closes
// at that moment (a toast or pop-out closing itself) fails the whole call before any page's time
// moved, and the registration is taken back. So such a call is simply made again once that page
// is gone; a closed context still fails.
function guardClock(context) {
  const { clock } = context;
  let closed = false;
  context.on('close', () => { closed = true; });
  for (const name of CLOCK_CALLS) {
    const call = clock[name].bind(clock);
    clock[name] = async (...args) => {
      for (let attempt = 1; ; attempt++) {
        try {
          return await call(...args);
        } catch (err) {
          if (closed || err?.constructor?.name !== 'TargetClosedError' || attempt >= 20) throw err;
          await pageGoneOrLater(context, 10 * attempt);
        }
      }
    };
  }
}

function pageGoneOrLater(context, ms) {
  return new Promise((resolve) => {
    const pages = context.pages();
    const done = () => {
      clearTimeout(timer);
      for (const p of pages) p.off('close', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    for (const p of pages) p.once('close', done);
  });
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
