// Real-host harness: starts BramlyneNative processes on the test display with private XDG
// folders and a DevTools port each, and drives their pages with puppeteer-core.
import { spawn, execFile } from 'node:child_process';
import readline from 'node:readline';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import puppeteer from 'puppeteer-core';
import {
  BLANK_CLOSE_LINE, describePageAs, pageSession, START_MS, WAIT_MS, until, windowStory,
} from '../web/harness/wait.mjs';

export { START_MS, WAIT_MS };

// A stuck host fails its test instead of the whole run.
export const TEST_LIMIT = { timeout: 2 * START_MS };

export const execFileP = promisify(execFile);
export const OFFLINE_RESOLVER = '"--host-resolver-rules=MAP * ~NOTFOUND,EXCLUDE 127.0.0.1"';
export const HOST_BIN = process.env.BRAMLYNE_HOST_BIN || path.resolve('build/BramlyneNative');

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export function tempHome(prefix = 'bramlyne-host-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const home = {
    dir,
    config: path.join(dir, 'config'),
    data: path.join(dir, 'data'),
    appConfig: path.join(dir, 'config', 'com.bramlyne.native'),
    appData: path.join(dir, 'data', 'com.bramlyne.native'),
    cleanup: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
  fs.mkdirSync(home.config, { recursive: true });
  fs.mkdirSync(home.data, { recursive: true });
  return home;
}

// A system browser that only writes down each address it is handed, in a temporary home:
// `env` puts it first on PATH and in BROWSER for a host, `opened()` lists the addresses so far.
export function recordingBrowser(prefix) {
  const home = tempHome(prefix);
  const bin = path.join(home.dir, 'bin');
  fs.mkdirSync(bin);
  const log = path.join(home.dir, 'browser.log');
  const script = `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`;
  for (const name of ['xdg-open', 'fake-browser']) fs.writeFileSync(path.join(bin, name), script, { mode: 0o755 });
  return {
    home,
    log,
    env: { PATH: `${bin}:${process.env.PATH}`, BROWSER: path.join(bin, 'fake-browser') },
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    cleanup: home.cleanup,
  };
}

// Polls `fn` until it returns a truthy value (or resolves to one); a throw counts as "not yet".
export const waitFor = (fn, opts = {}) => until(fn, { interval: 100, ...opts });

// From the moment the harness hands out an app page, its console is kept, so that a wait on it
// that runs out can say what its window was doing.
const watchedPages = new WeakSet();
async function watchAppPage(page) {
  if (watchedPages.has(page)) return;
  watchedPages.add(page);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  const label = await page.evaluate(() => window.bramlyneHostTransport?.label ?? null).catch(() => null);
  describePageAs(page, async () => windowStory({
    label: label ?? page.url(), closed: page.isClosed(), session: await pageSession(page),
    closedAsBlank: lines.some((l) => l.includes(BLANK_CLOSE_LINE)),
  }));
}

export class HostProcess {
  // `baseEnv` replaces the inherited environment (the engine's process titles overwrite the
  // tail of a long environment block in /proc, so environment checks use a short one).
  // `extraFds`: descriptors the host inherits from 3 on (as a launcher may leave them open).
  constructor({ home, env = {}, args = [], baseEnv = null, extraFds = [] } = {}) {
    this.baseEnv = baseEnv;
    this.extraFds = extraFds;
    this.home = home || tempHome();
    this.ownHome = !home;
    this.env = env;
    this.args = args;
    this.stderr = '';
    this.stdout = '';
  }

  async start() {
    this.port = await freePort();
    const env = {
      ...(this.baseEnv || process.env),
      XDG_CONFIG_HOME: this.home.config,
      XDG_DATA_HOME: this.home.data,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${this.port}`,
      // This machine has no outside network: names other than loopback fail at once instead
      // of waiting for the resolver's time-outs.
      QTWEBENGINE_CHROMIUM_FLAGS: OFFLINE_RESOLVER,
      ...this.env,
    };
    this.proc = spawn(HOST_BIN, this.args, { env, stdio: ['ignore', 'pipe', 'pipe', ...this.extraFds] });
    this.proc.stdout.on('data', (d) => (this.stdout += d));
    this.proc.stderr.on('data', (d) => (this.stderr += d));
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    return this;
  }

  get pid() {
    return this.proc.pid;
  }

  // The DevTools endpoint answers once the engine is up.
  async browser() {
    if (this._browser) return this._browser;
    const browserURL = `http://127.0.0.1:${this.port}`;
    await waitFor(async () => (await fetch(`${browserURL}/json/version`)).ok, { timeout: START_MS, what: 'DevTools' });
    this._browser = await puppeteer.connect({ browserURL, defaultViewport: null });
    return this._browser;
  }

  async targets() {
    const res = await fetch(`http://127.0.0.1:${this.port}/json/list`);
    return res.json();
  }

  // The page whose URL matches `test` (a function of the URL), once it has loaded.
  async page(test = (url) => url.startsWith('bramlyne://app/index.html')) {
    const browser = await this.browser();
    const page = await waitFor(
      async () => {
        for (const p of await browser.pages()) {
          if (test(p.url()) && (await p.evaluate(() => document.readyState).catch(() => '')) === 'complete') return p;
        }
        return null;
      },
      { timeout: START_MS, what: 'app page' },
    );
    await watchAppPage(page);
    return page;
  }

  async kill(signal = 'SIGTERM') {
    if (this._browser) {
      this._browser.disconnect().catch(() => {});
      this._browser = null;
    }
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      this.proc.kill(signal);
      await this.exited;
    }
  }

  async stop() {
    await this.kill('SIGKILL');
    if (this.ownHome) this.home.cleanup();
  }

  // PIDs of this host and every process below it (the web engine's processes).
  async processTree() {
    const { stdout } = await execFileP('ps', ['-e', '-o', 'pid=,ppid=']);
    const children = new Map();
    for (const line of stdout.trim().split('\n')) {
      const [pid, ppid] = line.trim().split(/\s+/).map(Number);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(pid);
    }
    const out = [];
    const walk = (p) => {
      out.push(p);
      for (const c of children.get(p) || []) walk(c);
    };
    walk(this.pid);
    return out;
  }
}

// True when another process holds a POSIX/OFD write lock on `file`.
export async function lockHeld(file) {
  const script =
    'import fcntl,sys\nf=open(sys.argv[1],"a")\ntry:\n fcntl.lockf(f,fcntl.LOCK_EX|fcntl.LOCK_NB)\n print("free")\nexcept OSError:\n print("held")';
  const { stdout } = await execFileP('python3', ['-c', script, file]);
  return stdout.trim() === 'held';
}

// Top-level X windows named `title` that belong to process `pid` (_NET_WM_PID).
export async function xWindowsByTitle(pid, title) {
  let ids = [];
  try {
    const { stdout } = await execFileP('xdotool', ['search', '--name', `^${title}$`]);
    ids = stdout.trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
  const out = [];
  for (const id of ids) {
    try {
      const { stdout } = await execFileP('xprop', ['-id', id, '_NET_WM_PID']);
      if (stdout.includes(`= ${pid}`)) out.push(id);
    } catch {
      /* window went away */
    }
  }
  return out;
}

export async function xprop(win, ...props) {
  const { stdout } = await execFileP('xprop', ['-id', win, ...props]);
  return stdout;
}

export async function xwininfo(win) {
  const { stdout } = await execFileP('xwininfo', ['-id', win]);
  return stdout;
}

// The Xvfb screen of tests/host/run.sh.
export const SCREEN = Object.freeze({ width: 1920, height: 1080 });

// {x, y, width, height} of a window from its xwininfo text.
export function xGeometry(info) {
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

// The files a process holds open, by their paths.
export function openFiles(pid) {
  const dir = `/proc/${pid}/fd`;
  const out = [];
  for (const fd of fs.readdirSync(dir)) {
    try {
      out.push(fs.readlinkSync(path.join(dir, fd)));
    } catch {
      /* closed meanwhile */
    }
  }
  return out;
}

// The instance slot a host holds, read from its open lock files (8 when it holds none).
export function slotOf(pid) {
  for (const f of openFiles(pid)) {
    const m = /instance-locks\/slot-(\d)\.lock$/.exec(f);
    if (m) return Number(m[1]);
  }
  return 8;
}

const X_WINDOW_SCRIPT = fileURLToPath(new URL('./x_window.py', import.meta.url));

// Map and first-colour events of every client window on the display (x_window.py).
export class XWatch {
  static async start() {
    const w = new XWatch();
    // Debian's interpreter, which carries python3-xlib.
    w.proc = spawn('/usr/bin/python3', [X_WINDOW_SCRIPT, 'watch'], { stdio: ['pipe', 'pipe', 'inherit'] });
    w.events = [];
    readline.createInterface({ input: w.proc.stdout }).on('line', (line) => w.events.push(JSON.parse(line)));
    await w.next((e) => e.event === 'ready', 'the X watcher');
    return w;
  }

  find(pred) {
    return this.events.find(pred);
  }

  next(pred, what) {
    return waitFor(() => this.find(pred), { interval: 20, what });
  }

  close() {
    this.proc.stdin.end();
  }
}
