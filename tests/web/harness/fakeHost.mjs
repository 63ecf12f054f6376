// A fake native host for the browser tests. It injects the same transport the real host
// injects (window.bramlyneHostTransport, top frame of pages from the web origin only) and
// answers the requests of docs/host-bridge.md: the sixteen host commands, the event bus and the
// window operations, the latter held against config/permissions.json by the caller's label.
//
// Windows are Playwright pages of one browser context (one context = one instance: its own
// storage). A pop-out is a new page of the same context, never window.open. Each window keeps
// its recorded state: visible, minimised, maximised, full screen, on top, position, size,
// title, theme, attention, focus.
import { isLoopbackUrl, seedStorage } from './browser.mjs';
import { BLANK_CLOSE_LINE, describePageAs, pageSession, WAIT_MS, windowStory } from './wait.mjs';
import { allowsHostCommand, isAllowed, isHostEvent, loadPermissionTables, openerAllows } from './permissions.mjs';

export const HOST_COMMANDS = new Set([
  'default_server_url', 'os_perf_tier', 'show_main_window', 'confirm_quit', 'quit_app',
  'acquire_login_lock', 'release_login_lock', 'get_saved_password', 'save_saved_password',
  'delete_saved_password', 'set_window_pinned', 'accessibility_trusted',
  'open_accessibility_settings', 'download_and_install_update', 'save_image_to_downloads',
  'inject_input_event',
]);

const MONITOR = {
  name: 'fake-0',
  size: { width: 1920, height: 1080 },
  position: { x: 0, y: 0 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
  scaleFactor: 1,
};

// Account locks shared by every fake instance of one test, as lock files are by processes.
export class FakeLockTable {
  constructor() {
    this.holders = new Map(); // lock name -> instance
  }
}

function lockName(username) {
  return String(username ?? '').toLowerCase().replace(/[^a-z0-9_-]/g, '');
}

// Fake timers that advance only when the test says so (runFor, fastForward): real time does not
// leak into the page's timers. The clock belongs to the browser context, not to one page: each
// install starts it again, so it is installed once per context, before its first page loads, and
// pages opened later take up the time it has reached.
export async function installPausedClock(target) {
  const clock = target.clock;
  if (clockedContexts.has(clock)) return;
  clockedContexts.add(clock);
  await installAndPause(clock);
}

// Installs a context's clock at the current time and pauses it. pauseAt must lie ahead of the
// running clock, hence a second between the two; a busy machine can take longer than that
// between the calls, and then the pause is asked for further ahead.
export async function installAndPause(clock) {
  await clock.install({ time: Date.now() });
  for (let ahead = 1000; ; ahead *= 4) {
    try {
      await clock.pauseAt(Date.now() + ahead);
      return;
    } catch (err) {
      if (!/to the past/.test(String(err?.message)) || ahead >= 64000) throw err;
    }
  }
}
const clockedContexts = new WeakSet();

class HostFailure extends Error {}
const fail = (text) => {
  throw new HostFailure(text);
};

function needString(args, key, cmd) {
  if (typeof args[key] !== 'string') fail(`invalid args \`${key}\` for command \`${cmd}\``);
  return args[key];
}

export class FakeWindow {
  constructor(host, label, page, state) {
    this.host = host;
    this.label = label;
    this.page = page;
    this.state = state;
    this.listeners = new Map(); // event name -> Set of listener ids
    this.console = [];
    this.errors = [];
    this.closed = false;
    this.deliveries = Promise.resolve();
    this.sessionSyncs = []; // 'session' or 'none', per session sync delivered
  }

  // The same without asking the page.
  brief() {
    const syncs = this.sessionSyncs.length ? this.sessionSyncs.join(', ') : 'none';
    return `"${this.label}" ${this.closed ? 'closed' : 'open'}, session syncs: ${syncs}${this.closedAsBlank ? ', closed as blank' : ''}`;
  }

  get closedAsBlank() {
    return this.console.some((m) => m.text.includes(BLANK_CLOSE_LINE));
  }

  // What the window is doing, for the message of a wait that ran out: label, open or closed,
  // its session, and whether the blank pop-out deadline closed it.
  async describe() {
    const session = this.closed ? 'unknown' : await pageSession(this.page);
    return windowStory({ label: this.label, closed: this.closed, session, syncs: this.sessionSyncs, closedAsBlank: this.closedAsBlank });
  }

  listens(event) {
    const set = this.listeners.get(event);
    return !!set && set.size > 0;
  }

  // Sends one JSON message to the page, in order.
  send(message) {
    if (this.closed) return Promise.resolve();
    if (message.event === 'bramlyne-session-sync') this.sessionSyncs.push(message.payload ? 'session' : 'none');
    const text = JSON.stringify(message);
    this.deliveries = this.deliveries
      .then(() => (this.closed ? null : this.page.evaluate((t) => window.__bramlyneHostDeliver?.(t), text)))
      .catch(() => {});
    return this.deliveries;
  }

  // Console errors, leaving out the noise of requests to other hosts, which the harness refuses
  // on purpose.
  consoleErrors() {
    return this.console.filter((m) => m.type === 'error' && isLoopbackUrl(m.url || 'about:blank'));
  }
}

export class FakeHost {
  // opts: context (a Playwright browser context), webOrigin, defaultServerUrl, perfTier,
  // appVersion, permissions (tables; default: config/permissions.json), locks (FakeLockTable),
  // scaleFactor (for new windows), clock (install page.clock in every window before load).
  constructor(opts) {
    this.context = opts.context;
    this.webOrigin = opts.webOrigin;
    this.defaultServerUrl = opts.defaultServerUrl ?? '';
    this.perfTier = opts.perfTier ?? 'modern';
    this.appVersion = opts.appVersion ?? '4.3.4';
    this.permissions = opts.permissions ?? loadPermissionTables();
    this.locks = opts.locks ?? new FakeLockTable();
    this.scaleFactor = opts.scaleFactor ?? 1;
    this.clock = opts.clock ?? false;
    // The screen every window is on ({name, size, position, workArea, scaleFactor}, physical).
    this.monitor = opts.monitor ?? MONITOR;
    // Whether the desktop has a tray host (the host's app query).
    this.trayAvailable = opts.trayAvailable ?? true;
    this.confirmQuitAnswer = true;
    this.windows = new Map();
    this.everyWindow = []; // every window opened, closed ones too
    this.log = [];
    this.overrides = new Map();
    this.delays = new Map();
    this.credentials = new Map();
    this.pinned = new Set();
    this.opened = [];
    this.destroyed = [];
    this.revealed = [];
    this.injected = [];
    this.quitCalled = false;
    this.heldLock = null;
    this.nextListenerId = 1;
    this.waiters = new Set();
    this.windowCreatedHooks = [];
    this.heldGates = [];
    this.eventGates = [];
    this.inflight = 0;
  }

  // --- scripting -------------------------------------------------------------------------

  // fn(args, {label, host, next}) answers the command (value, or throw / reject for an error).
  setCommand(cmd, fn) {
    this.overrides.set(cmd, fn);
  }
  answer(cmd, value) {
    this.setCommand(cmd, () => value);
  }
  failCommand(cmd, text) {
    this.setCommand(cmd, () => fail(text));
  }
  delayCommand(cmd, ms) {
    this.delays.set(cmd, ms);
  }
  // Holds every call of cmd until released: {release(value), reject(text), calls}.
  holdCommand(cmd) {
    const held = [];
    const gate = { calls: held };
    this.heldGates.push(gate);
    this.setCommand(cmd, (args) => new Promise((resolve, reject) => held.push({ args, resolve, reject })));
    gate.release = (value) => {
      this.overrides.delete(cmd);
      for (const h of held.splice(0)) h.resolve(value);
    };
    gate.reject = (text) => {
      this.overrides.delete(cmd);
      for (const h of held.splice(0)) h.reject(new HostFailure(text));
    };
    return gate;
  }
  // Holds the bus events of that name sent by window `from` (any window without it), as a busy
  // sender would: each reaches the windows listening when released. {release(), held}.
  holdEvent(event, { from } = {}) {
    const gate = { event, from, held: [] };
    gate.release = () => {
      this.eventGates = this.eventGates.filter((g) => g !== gate);
      for (const deliver of gate.held.splice(0)) deliver();
      this.changed();
    };
    this.eventGates.push(gate);
    return gate;
  }
  // Sends a bus event now, or once its gate is released.
  sendEvent(win, event, deliver) {
    const gate = this.eventGates.find((g) => g.event === event && (!g.from || g.from === win.label));
    if (gate) gate.held.push(deliver);
    else deliver();
  }
  clearScript() {
    this.overrides.clear();
    this.delays.clear();
  }
  onWindowCreated(fn) {
    this.windowCreatedHooks.push(fn);
  }

  // --- inspection ------------------------------------------------------------------------

  window(label) {
    return this.windows.get(label) || null;
  }
  calls(filter) {
    return this.log.filter((e) => {
      if (typeof filter === 'function') return filter(e);
      if (typeof filter === 'string') return e.cmd === filter;
      return true;
    });
  }
  // Resolves with the first logged call matching filter (a cmd name or predicate).
  waitForCall(filter) {
    return this.waitFor(() => this.calls(filter)[0], `host call ${typeof filter === 'string' ? filter : ''}`);
  }
  waitForWindow(label) {
    return this.waitFor(() => this.windows.get(label), `window ${label}`);
  }
  // Resolves with the probe's first truthy value; the probe runs again whenever the host's state
  // changes. A probe that throws (a window not there yet) means "not yet".
  waitFor(test, what = 'condition', timeoutMs = WAIT_MS) {
    const probe = () => {
      try {
        return test();
      } catch {
        return null;
      }
    };
    const hit = probe();
    if (hit) return Promise.resolve(hit);
    return new Promise((resolve, reject) => {
      const w = {
        check: () => {
          const v = probe();
          if (v) {
            this.waiters.delete(w);
            clearTimeout(w.timer);
            resolve(v);
          }
        },
        timer: setTimeout(() => {
          this.waiters.delete(w);
          const wins = this.everyWindow.map((x) => x.brief()).join('; ') || 'none';
          reject(new Error(`fake host: timed out after ${timeoutMs} ms waiting for ${what} [windows: ${wins}]`));
        }, timeoutMs),
      };
      this.waiters.add(w);
    });
  }
  changed() {
    for (const w of [...this.waiters]) w.check();
  }

  // --- windows ---------------------------------------------------------------------------

  // Opens a window as the host does. opts: path ("/index.html"), query (object), state (window
  // state overrides), local / session (storage to seed before the page loads), clock.
  async open(label = 'main', opts = {}) {
    if (this.windows.has(label)) throw new Error(`window ${label} exists`);
    const isMain = label === 'main';
    const state = {
      visible: !isMain,
      minimized: false,
      maximized: false,
      fullscreen: false,
      alwaysOnTop: false,
      focused: false,
      position: { x: 200, y: 120 },
      size: isMain ? { width: 384, height: 488 } : { width: 800, height: 600 },
      minSize: null,
      scaleFactor: this.scaleFactor,
      title: isMain ? 'Bramlyne' : '',
      theme: null,
      attention: null,
      backgroundColor: null,
      resizeDrags: [],
      options: {},
      ...(opts.state || {}),
    };
    const qs = new URLSearchParams(opts.query || {}).toString();
    const url = `${this.webOrigin}${opts.path || '/index.html'}${qs ? `?${qs}` : ''}`;
    const win = await this.createPage(label, state, { url, local: opts.local, session: opts.session, clock: opts.clock });
    await win.loading;
    return win;
  }

  // An outside page's window: no transport, no binding, no storage seeded.
  async startOutsidePage(win, url, clock) {
    await this.applyViewport(win);
    if (clock || this.clock) await installPausedClock(win.page);
    win.loading = win.page.goto(url);
    for (const fn of this.windowCreatedHooks) await fn(win);
    this.changed();
    return win;
  }

  async createPage(label, state, { url, local, session, clock, outside = false }) {
    const page = await this.context.newPage();
    const win = new FakeWindow(this, label, page, state);
    describePageAs(page, () => win.describe());
    this.windows.set(label, win);
    this.everyWindow.push(win);
    page.on('console', (m) => win.console.push({ type: m.type(), text: m.text(), url: m.location()?.url || '' }));
    page.on('pageerror', (err) => win.errors.push(err));
    page.on('close', () => this.forget(win));
    if (outside) return this.startOutsidePage(win, url, clock);
    await page.exposeBinding('__bramlyneHostPost', (source, text) => {
      if (source.frame !== page.mainFrame()) return;
      this.onPost(win, text);
    });
    await page.addInitScript(
      ({ label: l, origin }) => {
        if (window !== window.top || location.origin !== origin) return;
        let receiver = null;
        const queue = [];
        Object.defineProperty(window, '__bramlyneHostDeliver', {
          value: (text) => {
            if (receiver) receiver(text);
            else queue.push(text);
          },
        });
        const post = (text) => window.__bramlyneHostPost(String(text));
        post(JSON.stringify({ hello: true }));
        window.bramlyneHostTransport = Object.freeze({
          label: l,
          post,
          setReceiver(fn) {
            receiver = fn;
            while (queue.length) fn(queue.shift());
          },
        });
      },
      { label, origin: this.webOrigin },
    );
    await this.applyViewport(win);
    if (clock || this.clock) await installPausedClock(page);
    win.loading = (async () => {
      await seedStorage(page, this.webOrigin, { local, session });
      await page.goto(url);
    })();
    for (const fn of this.windowCreatedHooks) await fn(win);
    this.changed();
    return win;
  }

  async applyViewport(win) {
    const sf = win.state.scaleFactor || 1;
    const width = Math.max(1, Math.round(win.state.size.width / sf));
    const height = Math.max(1, Math.round(win.state.size.height / sf));
    try {
      await win.page.setViewportSize({ width, height });
    } catch {
      // page gone
    }
  }

  forget(win) {
    if (win.closed) return;
    win.closed = true;
    if (this.windows.get(win.label) === win) this.windows.delete(win.label);
    this.pinned.delete(win.label);
    this.destroyed.push(win.label);
    // As the host: every listening window learns that one is gone.
    this.emitHostEvent('window-destroyed', { label: win.label });
    this.changed();
  }

  // On a loaded machine Chromium now and then never confirms a page's close: the wait is bounded,
  // and the context's close takes the page with it.
  async closeWindow(win) {
    this.forget(win);
    let timer;
    const closing = win.page.close().then(() => true, () => true);
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(false), WAIT_MS); });
    const closed = await Promise.race([closing, late]);
    clearTimeout(timer);
    if (!closed) console.log(`[fake host] window ${win.label} did not confirm its close within ${WAIT_MS} ms`);
  }

  // The user focuses a window (the others lose focus).
  focus(label) {
    for (const w of this.windows.values()) {
      const focused = w.label === label;
      if (w.state.focused === focused) continue;
      w.state.focused = focused;
      this.windowEvent(w, 'window:focus-changed', { focused });
    }
    this.changed();
  }

  // The window manager's close (title bar, Alt+F4): the page decides while it listens.
  async requestClose(label) {
    const win = this.windows.get(label);
    if (!win) return;
    if (win.listens('window:close-requested')) await this.windowEvent(win, 'window:close-requested', {});
    else await this.closeWindow(win);
  }

  windowEvent(win, event, payload) {
    if (!win.listens(event)) return Promise.resolve();
    return win.send({ event, payload, source: 'host' });
  }

  // A host event ("quit-requested", "update-download-progress", "window-destroyed") to every
  // listening window.
  emitHostEvent(event, payload = null) {
    return Promise.all([...this.windows.values()].filter((w) => w.listens(event)).map((w) => w.send({ event, payload, source: 'host' })));
  }

  async close() {
    for (const w of [...this.windows.values()]) await this.closeWindow(w);
    if (this.locks.holders.get(this.heldLock) === this) this.locks.holders.delete(this.heldLock);
  }

  // --- the wire --------------------------------------------------------------------------

  async onPost(win, text) {
    // As in the host, a window that is gone sends nothing more, though its page may still run
    // until its close completes.
    if (win.closed) return;
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      return;
    }
    if (msg && msg.hello) {
      // A new document in this window: its listeners start over.
      win.listeners.clear();
      return;
    }
    const { id, cmd } = msg || {};
    const entry = { at: Date.now(), label: win.label, cmd, args: msg?.args };
    this.log.push(entry);
    this.inflight = (this.inflight || 0) + 1;
    let reply;
    try {
      const answered = this.dispatch(win, cmd, msg.args);
      // The call is logged (and a held one recorded) now: waits on either need not see its answer.
      this.changed();
      const value = await answered;
      reply = { id, ok: true, value: value === undefined ? null : value };
      entry.ok = true;
      entry.value = reply.value;
    } catch (err) {
      const error = err instanceof HostFailure ? err.message : String(err && err.message ? err.message : err);
      reply = { id, ok: false, error };
      entry.ok = false;
      entry.error = error;
    }
    this.inflight -= 1;
    this.changed();
    if (cmd === 'quit_app' && entry.ok) return;
    await win.send(reply);
  }

  // Resolves once every request so far is answered and delivered and the pages have run what
  // those answers started, with no new request coming from that. Commands held on purpose
  // (holdCommand) count as answered.
  async settle(timeoutMs = WAIT_MS) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const held = this.heldCount();
      const before = this.log.length;
      await this.waitFor(() => (this.inflight || 0) <= held, 'answers', Math.max(1, end - Date.now()));
      const wins = [...this.windows.values()];
      await Promise.all(wins.map((w) => w.deliveries));
      await Promise.all(wins.map((w) => (w.closed ? null : w.page.evaluate(() => Promise.resolve()).catch(() => {}))));
      if (this.log.length === before && (this.inflight || 0) <= held) return;
      if (Date.now() > end) throw new Error('fake host: pages did not settle');
    }
  }

  heldCount() {
    return this.heldGates.reduce((n, g) => n + g.calls.length, 0);
  }

  async dispatch(win, cmd, args) {
    if (typeof cmd !== 'string') fail('invalid request');
    if (!args || typeof args !== 'object' || Array.isArray(args)) fail(`invalid args for command \`${cmd}\``);
    const isHostCommand = HOST_COMMANDS.has(cmd);
    if (!isHostCommand) {
      if (!cmd.startsWith('plugin:')) fail(`unknown command: ${cmd}`);
      if (!isAllowed(this.permissions, win.label, cmd)) fail(`${cmd} not allowed on window "${win.label}"`);
      if ((cmd === 'plugin:event|emit' || cmd === 'plugin:event|emit_to') && isHostEvent(this.permissions, args.event)) {
        fail(`${cmd} not allowed for "${args.event}": only the host sends that event`);
      }
    } else if (!allowsHostCommand(this.permissions, win.label, cmd)) {
      fail(`${cmd} not allowed on window "${win.label}"`);
    }
    const delay = this.delays.get(cmd);
    if (delay) await new Promise((r) => setTimeout(r, delay));
    const builtIn = () => this.builtIn(win, cmd, args, isHostCommand);
    const override = this.overrides.get(cmd);
    if (override) return override(args, { label: win.label, host: this, next: builtIn });
    return builtIn();
  }

  builtIn(win, cmd, args, isHostCommand) {
    if (isHostCommand) return this.hostCommand(win, cmd, args);
    const impl = SHELL_OPS[cmd];
    if (!impl) fail(`not supported: ${cmd}`);
    this.currentCmd = cmd;
    return impl.call(this, win, args);
  }

  // The window an operation names with args.label; the caller's own window without one.
  target(args, caller) {
    // As the real host: a label that is not text never falls back to the caller's window.
    if (args.label !== undefined && typeof args.label !== 'string') fail(`invalid args for ${this.currentCmd}: label must be text`);
    const label = args.label === undefined ? caller.label : args.label;
    const w = this.windows.get(label);
    if (!w) fail(`window not found: ${label}`);
    return w;
  }

  hostCommand(win, cmd, args) {
    switch (cmd) {
      case 'default_server_url':
        return this.defaultServerUrl;
      case 'os_perf_tier':
        return this.perfTier;
      case 'show_main_window': {
        const main = this.windows.get('main');
        if (main) {
          Object.assign(main.state, { minimized: false, visible: true, alwaysOnTop: false });
          this.focus('main');
        }
        return null;
      }
      case 'confirm_quit':
        return this.confirmQuitAnswer;
      case 'quit_app':
        this.quitCalled = true;
        setTimeout(() => this.close(), 0);
        return null;
      case 'acquire_login_lock': {
        const name = lockName(needString(args, 'username', cmd));
        if (!name) fail('Invalid username');
        const holder = this.locks.holders.get(name);
        if (holder) return false;
        if (this.heldLock && this.locks.holders.get(this.heldLock) === this) this.locks.holders.delete(this.heldLock);
        this.locks.holders.set(name, this);
        this.heldLock = name;
        return true;
      }
      case 'release_login_lock':
        if (this.heldLock && this.locks.holders.get(this.heldLock) === this) this.locks.holders.delete(this.heldLock);
        this.heldLock = null;
        return null;
      case 'get_saved_password': {
        const name = needString(args, 'username', cmd);
        return this.credentials.has(name) ? this.credentials.get(name) : null;
      }
      case 'save_saved_password':
        this.credentials.set(needString(args, 'username', cmd), needString(args, 'password', cmd));
        return null;
      case 'delete_saved_password':
        this.credentials.delete(needString(args, 'username', cmd));
        return null;
      case 'set_window_pinned':
        if (typeof args.pinned !== 'boolean') fail(`invalid args \`pinned\` for command \`${cmd}\``);
        if (args.pinned) this.pinned.add(win.label);
        else this.pinned.delete(win.label);
        win.state.alwaysOnTop = args.pinned;
        return null;
      case 'accessibility_trusted':
        return true;
      case 'open_accessibility_settings':
        return null;
      case 'inject_input_event':
        if (!args.event || typeof args.event !== 'object') fail(`invalid args \`event\` for command \`${cmd}\``);
        this.injected.push(args.event);
        return null;
      default:
        // download_and_install_update, save_image_to_downloads: tests script their answers.
        return fail(`no fake answer scripted for ${cmd}`);
    }
  }
}

function physical(win, value, kind) {
  if (!value || typeof value !== 'object') fail(`invalid args \`value\``);
  const sf = value.type === 'Logical' ? win.state.scaleFactor || 1 : 1;
  if (kind === 'size') return { width: Math.round(value.width * sf), height: Math.round(value.height * sf) };
  return { x: Math.round(value.x * sf), y: Math.round(value.y * sf) };
}

function setFlag(key) {
  return function (win, args) {
    const w = this.target(args, win);
    w.state[key] = !!args.value;
    return null;
  };
}

// Shell operations by key. `this` is the FakeHost, `win` the calling window.
const SHELL_OPS = {
  'plugin:event|listen'(win, args) {
    const event = needString(args, 'event', 'listen');
    const id = this.nextListenerId++;
    if (!win.listeners.has(event)) win.listeners.set(event, new Set());
    win.listeners.get(event).add(id);
    return id;
  },
  'plugin:event|unlisten'(win, args) {
    const set = win.listeners.get(args.event);
    if (set) set.delete(args.eventId);
    return null;
  },
  'plugin:event|emit'(win, args) {
    const event = needString(args, 'event', 'emit');
    this.sendEvent(win, event, () => {
      for (const w of this.windows.values()) {
        if (w.listens(event)) w.send({ event, payload: args.payload ?? null, source: win.label });
      }
    });
    return null;
  },
  'plugin:event|emit_to'(win, args) {
    const event = needString(args, 'event', 'emit_to');
    this.sendEvent(win, event, () => {
      const w = this.windows.get(args.target);
      if (w && w.listens(event)) w.send({ event, payload: args.payload ?? null, source: win.label });
    });
    return null;
  },

  'plugin:window|get_all_windows'() {
    return [...this.windows.keys()];
  },
  'plugin:window|is_maximized'(win, args) { return this.target(args, win).state.maximized; },
  'plugin:window|is_fullscreen'(win, args) { return this.target(args, win).state.fullscreen; },
  'plugin:window|is_minimized'(win, args) { return this.target(args, win).state.minimized; },
  'plugin:window|is_visible'(win, args) { return this.target(args, win).state.visible; },
  'plugin:window|is_focused'(win, args) { return this.target(args, win).state.focused; },
  'plugin:window|is_always_on_top'(win, args) { return !!this.target(args, win).state.alwaysOnTop; },
  'plugin:window|outer_position'(win, args) { return { ...this.target(args, win).state.position }; },
  'plugin:window|inner_size'(win, args) { return { ...this.target(args, win).state.size }; },
  'plugin:window|scale_factor'(win, args) { return this.target(args, win).state.scaleFactor; },
  'plugin:window|current_monitor'() { return this.monitor; },
  'plugin:window|title'(win, args) { return this.target(args, win).state.title; },

  async 'plugin:window|close'(win, args) {
    const w = this.target(args, win);
    setTimeout(() => this.closeWindow(w), 0);
    return null;
  },
  async 'plugin:window|destroy'(win, args) {
    const w = this.target(args, win);
    setTimeout(() => this.closeWindow(w), 0);
    return null;
  },
  'plugin:window|show'(win, args) { this.target(args, win).state.visible = true; return null; },
  'plugin:window|hide'(win, args) { this.target(args, win).state.visible = false; return null; },
  'plugin:window|minimize'(win, args) { this.target(args, win).state.minimized = true; return null; },
  'plugin:window|unminimize'(win, args) { this.target(args, win).state.minimized = false; return null; },
  'plugin:window|maximize'(win, args) { this.target(args, win).state.maximized = true; return null; },
  'plugin:window|unmaximize'(win, args) { this.target(args, win).state.maximized = false; return null; },
  'plugin:window|toggle_maximize'(win, args) {
    const w = this.target(args, win);
    w.state.maximized = !w.state.maximized;
    return null;
  },
  'plugin:window|set_focus'(win, args) {
    const w = this.target(args, win);
    w.state.visible = true;
    // A toast never takes the keyboard.
    if (!w.label.startsWith('toast-')) this.focus(w.label);
    return null;
  },
  'plugin:window|center'(win, args) {
    const w = this.target(args, win);
    const area = this.monitor.workArea;
    w.state.position = {
      x: Math.round(area.position.x + (area.size.width - w.state.size.width) / 2),
      y: Math.round(area.position.y + (area.size.height - w.state.size.height) / 2),
    };
    this.windowEvent(w, 'window:moved', { ...w.state.position });
    return null;
  },
  async 'plugin:window|set_size'(win, args) {
    const w = this.target(args, win);
    w.state.size = physical(w, args.value, 'size');
    await this.applyViewport(w);
    this.windowEvent(w, 'window:resized', { ...w.state.size });
    return null;
  },
  'plugin:window|set_min_size'(win, args) {
    const w = this.target(args, win);
    w.state.minSize = args.value ? physical(w, args.value, 'size') : null;
    return null;
  },
  'plugin:window|set_position'(win, args) {
    const w = this.target(args, win);
    w.state.position = physical(w, args.value, 'position');
    this.windowEvent(w, 'window:moved', { ...w.state.position });
    return null;
  },
  'plugin:window|set_always_on_top': setFlag('alwaysOnTop'),
  'plugin:window|set_fullscreen': setFlag('fullscreen'),
  'plugin:window|set_theme'(win, args) { this.target(args, win).state.theme = args.value ?? null; return null; },
  'plugin:window|set_title'(win, args) { this.target(args, win).state.title = String(args.value ?? ''); return null; },
  'plugin:window|set_background_color'(win, args) { this.target(args, win).state.backgroundColor = args.value ?? null; return null; },
  'plugin:window|request_user_attention'(win, args) {
    this.target(args, win).state.attention = args.value ?? null;
    return null;
  },
  'plugin:window|start_resize_dragging'(win, args) {
    this.target(args, win).state.resizeDrags.push(args.value);
    return null;
  },
  'plugin:window|start_dragging'() {
    return null;
  },

  async 'plugin:webview|create_webview_window'(win, args) {
    const o = args.options;
    if (!o || typeof o !== 'object' || typeof o.label !== 'string' || !o.label) fail('invalid args `options`');
    // The host's label pattern (its window options reader).
    if (!/^[A-Za-z0-9_/:-]+$/.test(o.label)) fail('invalid args for plugin:webview|create_webview_window: invalid window label');
    if (this.windows.has(o.label)) fail(`a window with label \`${o.label}\` already exists`);
    const sf = this.scaleFactor;
    const state = {
      visible: o.visible !== false,
      minimized: false,
      maximized: false,
      fullscreen: false,
      alwaysOnTop: !!o.alwaysOnTop,
      focused: false,
      position: { x: Math.round((o.x ?? 240) * sf), y: Math.round((o.y ?? 160) * sf) },
      size: { width: Math.round((o.width ?? 800) * sf), height: Math.round((o.height ?? 600) * sf) },
      minSize: o.minWidth && o.minHeight ? { width: Math.round(o.minWidth * sf), height: Math.round(o.minHeight * sf) } : null,
      scaleFactor: sf,
      title: o.title ?? '',
      theme: null,
      attention: null,
      backgroundColor: null,
      resizeDrags: [],
      options: { ...o },
    };
    const url = new URL(String(o.url || 'index.html'), `${this.webOrigin}/`).href;
    // As on the host: an http(s) page of another origin opens as an outside page, without
    // the bridge; any other address is refused.
    const outside = /^https?:/.test(String(o.url || '')) && !url.startsWith(`${this.webOrigin}/`);
    if (!outside && !url.startsWith(`${this.webOrigin}/`)) fail('invalid url');
    state.outside = outside;
    const w = await this.createPage(o.label, state, { url, outside });
    w.loading.catch(() => {});
    if (o.center) SHELL_OPS['plugin:window|center'].call(this, win, { label: o.label });
    if (o.focus !== false && state.visible) this.focus(o.label);
    return null;
  },

  'plugin:app|system_tray_available'() {
    return this.trayAvailable;
  },
  'plugin:app|version'() {
    return this.appVersion;
  },
  'plugin:opener|open_url'(win, args) {
    const url = needString(args, 'url', 'open_url');
    if (!openerAllows(this.permissions, url)) fail(`url not allowed by the opener scope: ${url}`);
    this.opened.push(url);
    return null;
  },
  'plugin:opener|reveal_item_in_dir'(win, args) {
    this.revealed.push(needString(args, 'path', 'reveal_item_in_dir'));
    return null;
  },
};
