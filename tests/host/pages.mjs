// Driving app pages of a real host through the page's own bridge module, and the X state of
// their windows.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import { WAIT_MS, execFileP, waitFor, xGeometry, xWindowsByTitle, xprop, xwininfo } from './harness.mjs';

// Resolves as promise does, or fails naming `what` when it has not settled within ms.
export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
    }),
  ]);
}

// The host's whole reply {id, ok, value|error} to one call from `page`. A call never answered
// fails after the wait bound, naming the command, instead of holding the test.
export function call(page, cmd, args = {}) {
  return withTimeout(page.evaluate((c, a) => window.bramlyneCore.hostBridge.request(c, a), cmd, args), WAIT_MS, cmd);
}

// Sends a call without waiting for its reply (for calls that end the page or the process).
export async function post(page, cmd, args = {}, { probe = false } = {}) {
  await page
    .evaluate((c, a, viaProbe) => {
      setTimeout(() => (viaProbe ? window.__probe.call(c, a) : window.bramlyneCore.hostBridge.request(c, a)), 0);
    }, cmd, args, probe)
    .catch((err) => {
      if (!/Target closed|Session closed/.test(err.message)) throw err;
    });
}

// The value of a call that must succeed.
export async function invoke(page, cmd, args = {}) {
  const reply = await call(page, cmd, args);
  assert.equal(reply.ok, true, `${cmd} failed: ${reply.error}`);
  return reply.value;
}

export const windowOp = (page, op, label, extra = {}) => call(page, `plugin:window|${op}`, { label, ...extra });

// Opens a window on an app page from `from` and returns its page once loaded. A shown pop-out
// that has drawn nothing (no one is signed in here) closes itself after a while, and a room
// pop-out's own close handler destroys its window: a kept page counts as drawn, and listening
// for close requests leaves a close to the page, so it stays until a test destroys it.
export async function openAppWindow(host, from, options, { keep = true } = {}) {
  await invoke(from, 'plugin:webview|create_webview_window', { options });
  const url = `bramlyne://app/${options.url}`;
  const page = await host.page((u) => u === url);
  if (keep) {
    await page.evaluate(() => {
      window.bramlyneCore.markPopoutRendered();
      return window.bramlyneCore.hostBridge.listen('window:close-requested', () => {});
    });
  }
  return page;
}

// A plain loopback http server of outside pages (each titled by its path), a secure context
// like any loopback origin: {origin, close}.
export async function outsideServer() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(`<!doctype html><title>outside ${url.pathname}</title><p>${url.pathname}</p>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Opens `url` of an outside origin in a hidden window labelled `label`; its page once loaded.
export async function openOutside(host, main, label, url) {
  await invoke(main, 'plugin:webview|create_webview_window', { options: { label, url, width: 400, height: 300, visible: false } });
  return host.page((u) => u === url);
}

export async function windowLabels(page) {
  return invoke(page, 'plugin:window|get_all_windows');
}

// The one X window of `host` titled `title`.
export async function xWindow(host, title) {
  const ids = await waitFor(async () => {
    const found = await xWindowsByTitle(host.pid, title);
    return found.length === 1 && found;
  }, { what: `X window "${title}"` });
  return ids[0];
}

export async function isAbove(win) {
  return (await xprop(win, '_NET_WM_STATE')).includes('_NET_WM_STATE_ABOVE');
}

export async function activeXWindow() {
  const { stdout } = await execFileP('xprop', ['-root', '_NET_ACTIVE_WINDOW']);
  const m = /0x[0-9a-f]+/i.exec(stdout);
  return m ? Number.parseInt(m[0], 16) : 0;
}

// Moves the focus as a click would: through the window manager.
export async function focusX(win) {
  await waitFor(async () => {
    if ((await activeXWindow()) === Number(win)) return true;
    await execFileP('xdotool', ['windowactivate', String(win)]).catch(() => {});
    return false;
  }, { what: `focus on ${win}` });
}

// Waits until the main window's page has shown it (once booted), so that it takes no focus
// later in a test.
export async function mainShown(main) {
  await waitFor(async () => (await call(main, 'plugin:window|is_visible', { label: 'main' })).value === true, {
    what: 'main window shown',
  });
}

// The reveal watchdog looks once, 12 s after it starts, and shows the main window if it is
// hidden then. It starts just after the main window begins loading its page, so 12 s after that
// page's time origin, with 2 s for the tray's set-up between and for a loaded machine to wake
// it, it has looked. A test that hides the main window on purpose waits for this first, or the
// watchdog may show it again meanwhile.
export async function pastRevealWatchdog(main) {
  const origin = await main.evaluate(() => performance.timeOrigin);
  await waitFor(() => Date.now() >= origin + 14000, { what: "the reveal watchdog's one look" });
}

// Takes over the page's transport receiver: the page's own client no longer hears the host.
// window.__probe records every message (events with the time they arrived) and sends calls or
// raw texts.
export async function installProbe(page) {
  await page.evaluate(() => {
    const t = window.bramlyneHostTransport;
    const waiting = new Map();
    let next = 1;
    const probe = { messages: [], events: [], eventTimes: [] };
    t.setReceiver((text) => {
      probe.messages.push(text);
      let msg = null;
      try {
        msg = JSON.parse(text);
      } catch {
        return;
      }
      if (typeof msg.event === 'string') {
        probe.events.push(msg);
        probe.eventTimes.push(Date.now());
      }
      else if (waiting.has(msg.id)) {
        waiting.get(msg.id)(msg);
        waiting.delete(msg.id);
      }
    });
    probe.call = (cmd, args = {}) =>
      new Promise((resolve) => {
        const id = `probe-${next++}`;
        waiting.set(id, resolve);
        t.post(JSON.stringify({ id, cmd, args }));
      });
    probe.raw = (text) => t.post(text);
    window.__probe = probe;
  });
}

export function probeCall(page, cmd, args = {}) {
  return page.evaluate((c, a) => window.__probe.call(c, a), cmd, args);
}

// Many calls at once from one page: [[cmd, args], ...] -> replies in the same order.
export function callAll(page, calls, { probe = false } = {}) {
  return page.evaluate(
    (list, viaProbe) => Promise.all(list.map(([c, a]) => (viaProbe ? window.__probe.call(c, a) : window.bramlyneCore.hostBridge.request(c, a)))),
    calls,
    probe,
  );
}

// A window of our own that proves the window manager has caught up: openbox handles requests in
// order, so once it has moved the marker as asked, it has handled everything asked before (a
// host's "above" included). Moving it takes no focus and touches no other window.
export class WmMarker {
  async start() {
    this.title = `bramlyne-wm-marker-${process.pid}`;
    this.proc = spawn('xmessage', ['-title', this.title, '-geometry', '+1700+980', 'marker'], { stdio: 'ignore' });
    this.exited = new Promise((resolve) => this.proc.on('exit', resolve));
    this.win = await waitFor(async () => {
      const { stdout } = await execFileP('xdotool', ['search', '--name', `^${this.title}$`]);
      return stdout.trim().split('\n').filter(Boolean)[0];
    }, { what: 'the marker window' });
    // Managed once the window manager has given it its state.
    await waitFor(async () => /window state: Normal/.test(await xprop(this.win, 'WM_STATE')), { what: 'the marker managed' });
    this.x = await this.left();
    return this;
  }

  async left() {
    const { stdout } = await execFileP('xwininfo', ['-id', this.win]);
    return Number(/Absolute upper-left X:\s+(-?\d+)/.exec(stdout)[1]);
  }

  async settle() {
    const before = this.x;
    const to = before >= 1705 ? 1700 : 1710;
    await execFileP('xdotool', ['windowmove', this.win, String(to), '980']);
    this.x = await waitFor(async () => {
      const x = await this.left();
      return x !== before && x;
    }, { what: 'the window manager to move the marker' });
  }

  async stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      this.proc.kill();
      await this.exited;
    }
  }
}

// Answers the host's prompt window (a native question of one of the app's pages) by typing
// `text` over its default and pressing Return.
export async function answerPrompt(host, text) {
  const dialog = await waitFor(async () => {
    const { stdout } = await execFileP('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(host.pid), '--name', 'Prompt'])
      .catch(() => ({ stdout: '' }));
    return stdout.trim().split('\n').filter(Boolean)[0];
  }, { what: 'the prompt dialog' });
  await execFileP('xdotool', ['windowactivate', '--sync', dialog]).catch(() => {});
  await execFileP('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  await execFileP('xdotool', ['type', '--clearmodifiers', text]);
  await execFileP('xdotool', ['key', '--clearmodifiers', 'Return']);
}

const xdotool = (...args) => execFileP('xdotool', args.map(String));
export const xBox = async (win) => xGeometry(await xwininfo(win));

// A press on the centre of a page's element and a move of (dx, dy) while held: the window manager
// takes the move or resize once the page has asked for it, so the pointer keeps moving (a pixel
// to and fro) until done(box) holds, which is returned. held: the press is held still until
// the page has taken the pointer (a title area moves the window only after a still press).
// handedOn: the press is held still until the host has handled what the page asked on it (the
// window manager starts a resize from the pointer's last place the host saw).
export async function pressAndDrag(page, win, selector, dx, dy, done, what, { held = false, handedOn = false } = {}) {
  const box = await xBox(win);
  await waitFor(() => page.evaluate((w, h) => window.innerWidth === w && window.innerHeight === h, box.width, box.height), { what: 'the page at the window\'s size' });
  const at = await page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }, selector);
  const x = box.x + at.x;
  const y = box.y + at.y;
  if (handedOn) {
    await page.evaluate(() => {
      window.__pressSeen = false;
      window.addEventListener('pointerdown', () => { window.__pressSeen = true; }, { capture: true, once: true });
    });
  }
  await xdotool('mousemove', x, y);
  await xdotool('mousedown', 1);
  let jitter = 0;
  try {
    if (held) await waitFor(() => page.evaluate((sel) => document.querySelector(sel).hasPointerCapture(1), selector), { what: 'the press taken by the page' });
    if (handedOn) {
      // The press's own handlers have run once the page has seen it; the host answers a window's
      // calls in order, so this answer comes after theirs.
      await waitFor(() => page.evaluate(() => window.__pressSeen), { what: 'the press in the page' });
      await invoke(page, 'plugin:window|is_focused', { label: await page.evaluate(() => window.bramlyneHostTransport.label) });
    }
    return await waitFor(async () => {
      jitter = 1 - jitter;
      await xdotool('mousemove', x + dx + jitter, y + dy);
      const now = await xBox(win);
      return done(now, box) && now;
    }, { what });
  } finally {
    await xdotool('mouseup', 1);
  }
}
