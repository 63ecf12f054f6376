// Memory benchmark: the main window signed in plus five pop-outs, total PSS of the process tree
// at rest, side by side with Debian's Chromium in app mode showing the same pages in six windows
// (its pop-outs get the same session through their session storage, as they have no host).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { start as startDevServer } from '../devserver/server.mjs';
import { HostProcess, freePort, waitFor } from '../tests/host/harness.mjs';
import { openAppWindow } from '../tests/host/pages.mjs';
import { inLobby, openCard, signIn } from '../tests/host/signin.mjs';
import { OFFLINE_FLAGS, median, pssKb, readBaseline, tree, writeBaseline } from './common.mjs';

const USER = { username: 'benchuser', password: 'bench pass 1' };
const POPOUTS = [
  { kind: 'rooms', title: 'Available Rooms', width: 700, height: 640 },
  { kind: 'addfriend', title: 'Add Friend', width: 400, height: 520 },
  { kind: 'leaderboard', title: 'Leaderboard', width: 720, height: 640 },
  { kind: 'wallet', title: 'QZ Coins', width: 440, height: 660 },
  { kind: 'settings', title: 'Settings', width: 900, height: 640 },
];
const query = (p) => `index.html?popout=${p.kind}&code=self`;
const REST_MS = 5000;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Whether a pop-out shows a view of its own (kinds whose feature is not built show none).
async function showsView(page) {
  try {
    await waitFor(
      () => page.evaluate(() => [...document.body.children].some((e) => e.id && getComputedStyle(e).display !== 'none')),
      { timeout: 3000, what: 'a view' },
    );
    return true;
  } catch {
    return false;
  }
}

// Median of a few samples once the windows have settled.
async function restingMb(pid) {
  await pause(REST_MS);
  const samples = [];
  for (let i = 0; i < 5; i++) {
    samples.push(pssKb(tree(pid)));
    await pause(1000);
  }
  return Math.round(median(samples) / 1024);
}

async function hostTree(server) {
  const host = await new HostProcess().start();
  try {
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, USER.username, USER.password);
    await waitFor(() => inLobby(main), { what: 'the lobby' });
    let shown = 0;
    for (const p of POPOUTS) {
      const pop = await openAppWindow(host, main, {
        label: `${p.kind}-self`, url: query(p), title: p.title, width: p.width, height: p.height,
        transparent: true, decorations: false, visible: true,
      });
      if (await showsView(pop)) shown++;
    }
    return { mb: await restingMb(host.pid), shown };
  } finally {
    await host.stop();
  }
}

async function chromiumTree(server) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bramlyne-bench-chromium-'));
  const port = await freePort();
  const flags = [
    '--no-sandbox', `--user-data-dir=${dir}`, '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--remote-debugging-port=${port}`,
    `--host-resolver-rules=${JSON.parse(OFFLINE_FLAGS).replace(/^--host-resolver-rules=/, '')}`,
  ];
  const page = (q) => `${server.webOrigin}/${q}`;
  const browserProc = spawn('chromium', [...flags, `--app=${page('index.html')}`], { stdio: 'ignore' });
  let browser;
  try {
    browser = await waitFor(() => puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null }), {
      timeout: 30000, what: 'Chromium',
    });
    const host = { page: () => waitFor(async () => (await browser.pages()).find((p) => p.url().endsWith('/index.html')), { what: 'main page' }) };
    const main = await openCard(host, server.chatOrigin);
    await signIn(main, USER.username, USER.password);
    await waitFor(() => inLobby(main), { what: 'the lobby in Chromium' });
    let shown = 0;
    const session = await main.evaluate(() => ({ token: sessionStorage.getItem('morva_token'), user: sessionStorage.getItem('morva_user') }));
    for (const p of POPOUTS) {
      // A second start hands the window to the running browser and ends.
      const opener = spawn('chromium', [...flags, `--app=${page(query(p))}`], { stdio: 'ignore' });
      await new Promise((r) => opener.on('exit', r));
      const pop = await waitFor(async () => (await browser.pages()).find((x) => x.url().endsWith(query(p))), { what: p.kind });
      await pop.evaluate((s) => {
        sessionStorage.setItem('morva_token', s.token);
        sessionStorage.setItem('morva_user', s.user);
      }, session);
      await pop.reload({ waitUntil: 'load' });
      if (await showsView(pop)) shown++;
    }
    return { mb: await restingMb(browserProc.pid), shown };
  } finally {
    browser?.disconnect();
    // The whole tree: its helpers still write into the profile for a moment otherwise.
    for (const pid of tree(browserProc.pid)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        /* gone */
      }
    }
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

const server = await startDevServer({ port: 0, webPort: 0 });
server.control.createUser(USER);
let host;
let chromium;
try {
  host = await hostTree(server);
  chromium = await chromiumTree(server);
} finally {
  await server.close();
}
const ratio = Number((host.mb / chromium.mb).toFixed(2));
const row = (name, r) => `${name.padEnd(22)} ${String(r.mb).padStart(6)} MB   (${r.shown} of ${POPOUTS.length} pop-outs show a view)`;
console.log(`main window signed in + ${POPOUTS.length} pop-outs, total PSS of the process tree at rest`);
console.log(row('Bramlyne Native host', host));
console.log(row('Chromium --app, 6 win.', chromium));
console.log(`ratio host/Chromium: ${ratio}`);
const base = readBaseline();
if (base.memory) console.log(`recorded baseline: host ${base.memory.hostMb} MB, Chromium ${base.memory.chromiumMb} MB, ratio ${base.memory.ratio}`);
if (process.env.BENCH_RECORD) writeBaseline('memory', { hostMb: host.mb, chromiumMb: chromium.mb, ratio, windows: POPOUTS.length + 1, popoutsWithView: host.shown });
