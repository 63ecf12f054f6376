// Shared steps of the DM tests: two users with a DM channel, each an instance of its own
// (main window signed in, the DM pop-out opened by the main window as the host does), the
// partner as a plain Socket.IO client, and readers of what a DM window shows.
import { waitInPage, until } from '../harness/env.mjs';
import { peer } from '../harness/devserver.mjs';
import { ready, roundTrip, sent, useLobbyEnv } from '../social/support.mjs';

export { peer, ready, roundTrip, sent, until, useLobbyEnv, waitInPage };

// Two users and their DM; opts.a / opts.b: user fields.
export function pair(t, opts = {}) {
  const a = t.env.control.createUser(opts.a || {});
  const b = t.env.control.createUser(opts.b || {});
  const dm = t.env.control.openDm(a.user.id, b.user.id);
  return { a, b, code: dm.code, dm };
}

// A key pair in the instance's key database, as a sign-in on this device leaves it, and the
// main window connected again to open it: its DM windows then find a ready key store and
// offer no enable prompt. Made with the page's own WebCrypto, not the client's code.
async function withKeyPair(page, username) {
  await page.evaluate(async (name) => {
    const pair = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveKey', 'deriveBits']);
    const dbName = await window.bramlyneFeatures.e2e.keyDatabaseFor(name);
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open(dbName, 2);
      req.onupgradeneeded = () => req.result.createObjectStore('keys');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction('keys', 'readwrite');
      tx.objectStore('keys').put(pair.publicKey, 'pub');
      tx.objectStore('keys').put(pair.privateKey, 'priv');
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
    window.bramlyneCore.getSocket().disconnect().connect();
  }, username);
}

const storeReady = (page) => page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected && window.bramlyneFeatures.e2e.e2eReady());

// The main window of a user, connected (opts: clock, local, keys: false for none, ...).
export async function mainOf(t, who, opts = {}) {
  const lobby = await t.open(who, opts);
  await ready(t.env, lobby.page);
  if (opts.keys !== false) {
    await withKeyPair(lobby.page, who.user.username);
    await until(() => storeReady(lobby.page), { what: 'the key store' });
  }
  return { ...lobby, who, id: who.user.id };
}

export const mounted = (page, code) => waitInPage(page, (c) => {
  const el = document.getElementById(`dm-float-modal-${c}`);
  return !!el && el.style.display === 'flex';
}, code);

// The DM pop-out opened from the main window (focus as asked), mounted, its first page drawn.
export async function openDmFrom(t, lobby, code, { focus = true, history = true } = {}) {
  await lobby.page.evaluate(([c, f]) => {
    const core = window.bramlyneCore;
    return core.openDmWindow(core.findChannel(c) || { code: c, is_dm: true }, f).then(() => true);
  }, [code, focus]);
  const win = await lobby.host.waitForWindow(`dm-${code}`);
  await win.loading;
  await mounted(win.page, code);
  if (history) await historyDrawn(win.page, code);
  return win;
}

export const historyDrawn = (page, code) => waitInPage(page, (c) => {
  const s = window.bramlyneCore.seams.call('dmState', c);
  return !!s && !s.pendingAutoShow && !!window.bramlyneCore.getSocket()?.connected;
}, code);

// What the list of a DM window shows: one entry per child.
export const listed = (page, code) => page.evaluate((c) => {
  const list = document.getElementById(`dm-float-messages-${c}`);
  return [...list.children].map((el) => {
    if (el.classList.contains('dm-float-date-sep')) return { kind: 'date', text: el.textContent };
    if (el.classList.contains('dm-float-unread-marker')) return { kind: 'marker' };
    if (el.classList.contains('dm-float-empty')) return { kind: 'empty' };
    if (el.classList.contains('dm-float-history-loading')) return { kind: 'loading' };
    const body = el.querySelector('.dm-float-msg-text');
    const copy = body ? body.cloneNode(true) : null;
    if (copy) for (const x of copy.querySelectorAll('.dm-float-grouped-time')) x.remove();
    return {
      kind: 'message',
      id: el.getAttribute('data-msg-id'),
      own: el.classList.contains('dm-float-msg-wrap-own'),
      grouped: el.classList.contains('dm-float-msg-wrap-grouped'),
      buzz: el.classList.contains('dm-float-msg-wrap-buzz'),
      cls: el.className,
      text: copy ? copy.textContent : el.textContent,
      seen: !!el.querySelector('.dm-seen-indicator'),
    };
  });
}, code);

export const messagesOf = async (page, code) => (await listed(page, code)).filter((e) => e.kind === 'message');

// Types into the DM composer and sends with Enter.
export async function typeAndSend(page, code, text) {
  await page.click(`#dm-float-input-${code}`);
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// A user's page sends a socket event as if forged by hand.
export const forge = (page, event, payload) => page.evaluate(([e, p]) => window.bramlyneCore.getSocket().emit(e, p), [event, payload]);

// Runs the paused clock in steps until probe() holds.
export async function runUntil(page, probe, { step = 100, max = 20000, what = 'condition' } = {}) {
  for (let ran = 0; ran <= max; ran += step) {
    const v = await probe();
    if (v) return v;
    await page.clock.runFor(step);
  }
  throw new Error(`clock ran ${max} ms without ${what}`);
}

// The main window of a user on the paused clock, connected and its connect-time requests in.
export async function mainOnClock(t, who, opts = {}) {
  const lobby = await t.open(who, { ...opts, clock: true });
  await runUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected), { what: 'the connect' });
  await t.env.control.log.waitFor((e) => e.kind === 'event' && e.userId === who.user.id && e.event === 'get-notifications');
  if (opts.keys !== false) {
    await withKeyPair(lobby.page, who.user.username);
    await runUntil(lobby.page, () => storeReady(lobby.page), { what: 'the key store' });
  }
  return { ...lobby, who, id: who.user.id };
}

// The DM pop-out on the paused clock: opened by the main window, mounted, its first page drawn.
export async function openDmOnClock(lobby, code, { focus = true } = {}) {
  const opening = lobby.page.evaluate(([c, f]) => {
    const core = window.bramlyneCore;
    return core.openDmWindow(core.findChannel(c) || { code: c, is_dm: true }, f).then(() => true);
  }, [code, focus]);
  await runUntil(lobby.page, () => lobby.host.window(`dm-${code}`), { what: 'the DM window' });
  await opening;
  const win = lobby.host.window(`dm-${code}`);
  await win.loading;
  await runUntil(lobby.page, () => win.page.evaluate((c) => {
    const s = window.bramlyneCore.seams.call('dmState', c);
    return !!s && s.visible && !s.pendingAutoShow && !!window.bramlyneCore.getSocket()?.connected;
  }, code).catch(() => false), { what: 'the DM window drawn' });
  return win;
}
