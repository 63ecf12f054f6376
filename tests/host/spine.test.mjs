// The host's start-up: environment, the hidden main window on the embedded page, instance
// slots and their web-data folders, and fatal start-up failures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { HostProcess, HOST_BIN, OFFLINE_RESOLVER, freePort, tempHome, waitFor, lockHeld, slotOf, execFileP, xWindowsByTitle, START_MS } from './harness.mjs';

const BROWSER_ARGS =
  '--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required';

function envOf(pid) {
  return Object.fromEntries(
    fs
      .readFileSync(`/proc/${pid}/environ`, 'utf8')
      .split('\0')
      .filter(Boolean)
      .map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
  );
}

async function startAll(hosts) {
  await Promise.all(hosts.map((h) => h.start()));
  await Promise.all(hosts.map((h) => h.page()));
  return hosts;
}

test('the main window is hidden, 384x488, on the private origin, with the browser switches set', async () => {
  // The page's scripts are off, so that only the host decides about the window: the client
  // would fit it to its card and show it.
  const host = await new HostProcess({
    baseEnv: { PATH: process.env.PATH, HOME: process.env.HOME, DISPLAY: process.env.DISPLAY },
    env: {
      WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: '--inherited-switch',
      QTWEBENGINE_CHROMIUM_FLAGS: `${OFFLINE_RESOLVER} --blink-settings=scriptEnabled=false`,
    },
    args: ['--remote-debugging-port=1', 'https://example.invalid/', '--help'],
  }).start();
  try {
    const page = await host.page();
    const facts = await page.evaluate(() => ({
      origin: location.origin,
      href: location.href,
      secure: window.isSecureContext,
      subtle: typeof crypto.subtle,
      width: innerWidth,
      height: innerHeight,
      visibility: document.visibilityState,
    }));
    assert.deepEqual(facts, {
      origin: 'bramlyne://app',
      href: 'bramlyne://app/index.html',
      secure: true,
      subtle: 'object',
      width: 384,
      height: 488,
      // Live for the engine while hidden to the user, so its page runs at full rate.
      visibility: 'visible',
    });
    // The web engine's processes inherit the host's value, not the parent's.
    const children = (await host.processTree()).filter((p) => p !== host.pid);
    assert.ok(children.length > 0);
    for (const pid of children) {
      const env = envOf(pid);
      if ('WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS' in env) assert.equal(env.WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, BROWSER_ARGS);
    }
    assert.ok(children.some((pid) => envOf(pid).WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS === BROWSER_ARGS));
    // Nothing is mapped until the page (or, here, the watchdog) shows it.
    for (const w of await xWindowsByTitle(host.pid, 'Bramlyne')) {
      const { stdout } = await execFileP('xwininfo', ['-id', w]);
      assert.match(stdout, /Map State: IsUnMapped/);
    }

    // Once shown: centred, 384x488, no decorations, an ARGB (transparent) visual.
    const [win] = await waitFor(
      async () => {
        const ws = await xWindowsByTitle(host.pid, 'Bramlyne');
        for (const w of ws) if (/IsViewable/.test((await execFileP('xwininfo', ['-id', w])).stdout)) return [w];
        return null;
      },
      { what: 'main window mapped by the watchdog' },
    );
    const info = (await execFileP('xwininfo', ['-id', win])).stdout;
    assert.match(info, /Width: 384\b/);
    assert.match(info, /Height: 488\b/);
    assert.match(info, /Depth: 32\b/);
    const { stdout: root } = await execFileP('xwininfo', ['-root']);
    const rw = Number(/Width: (\d+)/.exec(root)[1]);
    const rh = Number(/Height: (\d+)/.exec(root)[1]);
    assert.equal(Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]), (rw - 384) / 2);
    assert.equal(Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]), (rh - 488) / 2);
    // Motif hints: flags bit 1 (decorations) set, decorations 0.
    const { stdout: hints } = await execFileP('xprop', ['-id', win, '_MOTIF_WM_HINTS']);
    const fields = hints.split('=')[1].split(',').map((x) => Number(x.trim()));
    assert.equal(fields[0] & 2, 2);
    assert.equal(fields[2], 0);
  } finally {
    await host.stop();
  }
});

test('paths resolve as the table serves them: fallback to the page, query ignored', async () => {
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    // Opened in the window itself: the page policy refuses every frame, our own pages
    // included, and the scheme takes no fetch.
    const origin = page.url().match(/^[a-z-]+:\/\/[^/]+/)[0];
    const served = [];
    for (const src of ['/css/no-such-sheet.css', '/index.html?popout=dm&code=abc', '/']) {
      await page.goto(`${origin}${src}`);
      served.push(Boolean(await page.$('script[src$="native.js"]')));
    }
    assert.deepEqual(served, [true, true, true]);
  } finally {
    await host.stop();
  }
});

test('instances take slots 0, 1, 2 with their own data folders; a killed slot is taken again with its data', async () => {
  const home = tempHome();
  const hosts = [0, 1, 2].map(() => new HostProcess({ home }));
  try {
    await startAll(hosts);
    const locks = path.join(home.appConfig, 'instance-locks');
    for (const n of [0, 1, 2]) assert.equal(await lockHeld(path.join(locks, `slot-${n}.lock`)), true, `slot ${n}`);
    assert.equal(await lockHeld(path.join(locks, 'slot-3.lock')), false);
    assert.deepEqual(hosts.map((h) => slotOf(h.pid)).sort(), [0, 1, 2]);
    for (const n of [1, 2]) assert.ok(fs.existsSync(path.join(home.appData, `secondary-session-${n}`, 'WebEngine')));

    // Each main window's storage is its own.
    for (const h of hosts) {
      const page = await h.page();
      const slot = slotOf(h.pid);
      await page.evaluate((s) => localStorage.setItem('slot-marker', `stored-by-slot-${s}`), slot);
    }
    const one = hosts.find((h) => slotOf(h.pid) === 1);
    const folder1 = path.join(home.appData, 'secondary-session-1', 'WebEngine', 'Local Storage');
    // Wait until the engine has written the value to disk before killing it: its commit timer
    // runs late on a loaded machine, so this wait is as long as a start's.
    await waitFor(() => grepTree(folder1, 'stored-by-slot-1'), { timeout: START_MS, what: 'local storage on disk' });
    await one.kill('SIGKILL');
    const next = await new HostProcess({ home }).start();
    hosts.push(next);
    const page = await next.page();
    assert.equal(slotOf(next.pid), 1);
    assert.equal(await page.evaluate(() => localStorage.getItem('slot-marker')), 'stored-by-slot-1');
  } finally {
    await Promise.all(hosts.map((h) => h.kill('SIGKILL')));
    home.cleanup();
  }
});

function grepTree(dir, needle) {
  if (!fs.existsSync(dir)) return false;
  for (const f of fs.readdirSync(dir)) {
    const p = path.join(dir, f);
    const st = fs.statSync(p);
    if (st.isDirectory() ? grepTree(p, needle) : fs.readFileSync(p).includes(needle)) return true;
  }
  return false;
}

const MEMORY_ONLY = 'Bramlyne Native: no free instance slot or no usable data folder; this instance keeps its web data in memory only';
const lines = (text, line) => text.split('\n').filter((l) => l === line).length;

test('a ninth concurrent instance gets slot 8, keeps its web data in memory only and says so once', async () => {
  const home = tempHome();
  const hosts = Array.from({ length: 9 }, () => new HostProcess({ home }));
  try {
    await startAll(hosts.slice(0, 8));
    assert.deepEqual(hosts.slice(0, 8).map((h) => slotOf(h.pid)).sort(), [0, 1, 2, 3, 4, 5, 6, 7]);
    for (const h of hosts.slice(0, 8)) assert.equal(lines(h.stderr, MEMORY_ONLY), 0);
    await startAll(hosts.slice(8));
    assert.equal(slotOf(hosts[8].pid), 8);
    // Storage works for the page, and no folder is shared with another ninth instance.
    const page = await hosts[8].page();
    assert.equal(await page.evaluate(() => { localStorage.setItem('k', 'v'); return localStorage.getItem('k'); }), 'v');
    assert.equal(fs.existsSync(path.join(home.appData, 'secondary-session-8')), false);
    assert.equal(lines(hosts[8].stderr, MEMORY_ONLY), 1);
  } finally {
    await Promise.all(hosts.map((h) => h.kill('SIGKILL')));
    home.cleanup();
  }
});

test('an unusable roaming folder gives slot 8 and memory-only web data', async () => {
  const home = tempHome();
  // A file where the folder should be: nothing can be created below it.
  fs.writeFileSync(path.join(home.config, 'com.bramlyne.native'), 'not a folder');
  const host = await new HostProcess({ home }).start();
  try {
    await host.page();
    assert.equal(slotOf(host.pid), 8);
    assert.equal(fs.existsSync(path.join(home.appData, 'secondary-session-8')), false);
    assert.equal(lines(host.stderr, MEMORY_ONLY), 1);
  } finally {
    await host.kill('SIGKILL');
    home.cleanup();
  }
});

test('the executable alone serves the page', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root to hide the build folder in a mount namespace');
  const dist = path.resolve('dist');
  const home = tempHome();
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: home.config,
    XDG_DATA_HOME: home.data,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  // The web build is hidden under an empty tmpfs for this process only.
  const proc = spawn('unshare', ['-m', 'sh', '-c', `mount -t tmpfs none "${dist}" && exec "${HOST_BIN}"`], { env });
  try {
    const list = await waitFor(
      async () => {
        const res = await fetch(`http://127.0.0.1:${port}/json/list`);
        const pages = await res.json();
        return pages.find((p) => p.url === 'bramlyne://app/index.html') && pages;
      },
      { timeout: START_MS, what: 'page' },
    );
    assert.ok(list.length >= 1);
    const { default: puppeteer } = await import('puppeteer-core');
    const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}` });
    const [page] = (await browser.pages()).filter((p) => p.url().startsWith('bramlyne://app/'));
    await waitFor(() => page.evaluate(() => document.readyState === 'complete'));
    assert.equal(await page.evaluate(() => document.querySelectorAll('script').length > 0), true);
    // The host saw an empty folder where the build is.
    assert.deepEqual(fs.readdirSync(`/proc/${proc.pid}/root${dist}`), []);
    browser.disconnect();
  } finally {
    proc.kill('SIGKILL');
    home.cleanup();
  }
});

test('fatal start-up failures print the reason and exit with 101, with no window', async () => {
  const home = tempHome();
  const env = { ...process.env, XDG_CONFIG_HOME: home.config, XDG_DATA_HOME: home.data, DISPLAY: ':1999' };
  try {
    const result = await new Promise((resolve) => {
      const p = spawn(HOST_BIN, [], { env });
      let stderr = '';
      p.stderr.on('data', (d) => (stderr += d));
      p.on('exit', (code) => resolve({ code, stderr }));
    });
    assert.equal(result.code, 101);
    assert.match(result.stderr, /error while building Bramlyne Native/);
    // It never got as far as taking a slot.
    assert.equal(fs.existsSync(path.join(home.appConfig, 'instance-locks')), false);
  } finally {
    home.cleanup();
  }
});

