// Shared steps of the lobby and notification tests: a signed-in main window (own browser
// context, so a test can fix the time zone and locale), the lobby's visible state, and what
// the dev server heard from each window.
import { after, afterEach, before, beforeEach } from 'node:test';
import { newIsolatedContext } from '../harness/browser.mjs';
import { FakeHost } from '../harness/fakeHost.mjs';
import { startEnv, waitInPage } from '../harness/env.mjs';

export const ZONE = { timezoneId: 'America/New_York', locale: 'en-US' };

// Opens a host whose main window is signed in as `who`. opts: local (storage), clock
// (page.clock before load), contextOptions, label, query.
export async function openLobby(env, who, opts = {}) {
  const context = await newIsolatedContext(env.browser, { ...ZONE, ...(opts.contextOptions || {}) });
  const host = new FakeHost({
    context, webOrigin: env.webOrigin, defaultServerUrl: env.chatOrigin, locks: env.locks, clock: opts.clock || false,
  });
  const win = await host.open(opts.label || 'main', {
    query: opts.query,
    local: opts.local,
    session: { morva_token: who.token, morva_user: JSON.stringify(who.user) },
  });
  const close = async () => {
    await host.close().catch(() => {});
    await context.close().catch(() => {});
  };
  return { host, win, page: win.page, context, close };
}

export function connected(page) {
  return waitInPage(page, () => !!window.bramlyneCore.getSocket()?.connected);
}

export function lobbyShown(page) {
  return waitInPage(page, () => {
    const el = document.getElementById('home-screen');
    return el && el.style.display !== 'none' && document.getElementById('home-username').textContent !== '—';
  });
}

// Events the user's sockets sent since a log position.
export function sent(env, userId, event, since = 0) {
  return env.control.log.since(since).filter((e) => e.kind === 'event' && e.userId === userId && e.event === event);
}

// Proves that a window sent nothing more: it sends a marker after everything it had to send,
// and the marker's arrival at the server orders the log.
export async function flushWindow(env, page, userId, name) {
  await page.evaluate((n) => window.bramlyneCore.getSocket().emit('test-marker', { n }), name);
  await env.control.log.waitFor((e) => e.kind === 'event' && e.userId === userId && e.event === 'test-marker' && e.payload && e.payload.n === name);
}

export const badge = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  return el && el.style.display !== 'none' ? el.textContent : null;
}, id);

export const dotClass = (page) => page.evaluate(() => document.getElementById('home-status-dot').className);

// Connected, and the connect-time notification fetch answered: later pushes come after it.
export async function ready(env, page) {
  await lobbyShown(page);
  await connected(page);
  const socketId = await page.evaluate(() => window.bramlyneCore.getSocket().id);
  await env.control.log.waitFor((e) => e.kind === 'event' && e.socketId === socketId && e.event === 'get-notifications');
}

// A request answered by the server: everything the server sent before has arrived by then.
export async function roundTrip(page) {
  const answered = await page.evaluate(() => new Promise((resolve) => {
    window.bramlyneCore.getSocket().timeout(10000).emit('ping-check', (err) => resolve(!err));
  }));
  if (!answered) throw new Error('the server did not answer the round trip');
}

// One environment per test file; t.lobbyFor(fields, opts) signs a new user in and waits until
// the lobby is connected. A window (or anything pushed to t.closers) opened inside a test is
// closed when that test ends, so pages do not pile up over a file and slow the later tests;
// one opened in a hook, or with opts.forFile, lasts until the file ends. envOpts go to
// startEnv (browserArgs).
export function useLobbyEnv(envOpts = {}) {
  const fileClosers = [];
  let testClosers = null;
  const t = { env: null, closers: { push: (...fns) => (testClosers || fileClosers).push(...fns) } };
  const closeAll = async (list) => {
    for (const close of list.splice(0)) await close();
  };
  before(async () => {
    t.env = await startEnv(envOpts);
  });
  beforeEach(() => {
    testClosers = [];
  });
  afterEach(async () => {
    const list = testClosers;
    testClosers = null;
    await closeAll(list);
  });
  after(async () => {
    await closeAll(fileClosers);
    await t.env?.close();
  });
  // opts.forFile: a window the file's later tests share stays open until the file ends.
  t.open = async (who, opts = {}) => {
    const lobby = await openLobby(t.env, who, opts);
    (opts.forFile ? fileClosers : t.closers).push(lobby.close);
    return lobby;
  };
  t.lobbyFor = async (fields = {}, opts = {}) => {
    const who = t.env.control.createUser(fields);
    const lobby = await t.open(who, opts);
    await ready(t.env, lobby.page);
    return { who, id: who.user.id, ...lobby };
  };
  return t;
}
