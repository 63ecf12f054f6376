// Desktop-side helpers for the tray, dialog and input suites: a stand-in tray host on the session
// bus, and what the X server says about a window.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { execFileP, waitFor, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';
import { activeXWindow } from './pages.mjs';

// Debian's interpreter: it carries python3-dbus and python3-gi whatever python3 is first on PATH.
const PYTHON = '/usr/bin/python3';

// The fake StatusNotifierWatcher: start it before the host, so Qt exports its icon over D-Bus.
export class TrayHost {
  async start() {
    this.proc = spawn(PYTHON, [path.resolve('tests/host/fake_sni_watcher.py')], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.proc.stderr.on('data', (d) => (this.stderr += d));
    this.lines = readline.createInterface({ input: this.proc.stdout });
    this.answers = [];
    this.waiters = [];
    this.lines.on('line', (line) => {
      const msg = JSON.parse(line);
      const w = this.waiters.shift();
      if (w) w.resolve(msg);
      else this.answers.push(msg);
    });
    this.proc.on('exit', () => {
      for (const w of this.waiters.splice(0)) w.reject(new Error(`tray host ended: ${this.stderr}`));
    });
    const ready = await this.next();
    if (!ready.ready) throw new Error(`tray host did not start: ${this.stderr}`);
    return this;
  }

  next() {
    if (this.answers.length) return Promise.resolve(this.answers.shift());
    return new Promise((resolve, reject) => this.waiters.push({ resolve, reject }));
  }

  async send(msg) {
    this.proc.stdin.write(`${JSON.stringify(msg)}\n`);
    const answer = await this.next();
    if (answer.error) throw new Error(answer.error);
    return answer;
  }

  async waitForItem() {
    await waitFor(async () => (await this.send({ cmd: 'items' })).items.length > 0, { what: 'tray item' });
  }

  stop() {
    this.proc.stdin.end();
    this.proc.kill();
  }
}

// The host's main window (its title is "Bramlyne"). Looked up afresh each time: changing a
// window's always-on-top flag may give it a new X window.
// A window never shown has no X window yet: it counts as unmapped.
export async function mainState(host) {
  const [win] = await xWindowsByTitle(host.pid, 'Bramlyne');
  if (!win) return { mapped: false, minimized: false, onTop: false, focused: false };
  return windowState(win);
}

// What the window manager and the X server say about a window.
export async function windowState(win) {
  const info = await xwininfo(win);
  const props = await xprop(win, '_NET_WM_STATE', 'WM_STATE');
  return {
    mapped: /Map State: IsViewable/.test(info),
    minimized: /_NET_WM_STATE_HIDDEN/.test(props) || /window state: Iconic/.test(props),
    onTop: /_NET_WM_STATE_ABOVE/.test(props),
    focused: (await activeXWindow()) === Number(win),
  };
}

// Sends keys to whatever has the focus, after giving it to `win`.
export async function keysTo(win, ...keys) {
  await execFileP('xdotool', ['windowactivate', '--sync', String(win)]).catch(() => {});
  await execFileP('xdotool', ['key', '--clearmodifiers', ...keys]);
}

const X_ROOT_SCRIPT = new URL('./x_root.py', import.meta.url).pathname;

// Paints the root window in one colour (`hex` "rrggbb"): what a screen capture shows wherever no
// window covers it.
export async function paintRoot(hex) {
  await execFileP(PYTHON, [X_ROOT_SCRIPT, hex]);
}
