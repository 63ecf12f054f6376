// Shared steps of the shop tests: a signed-in main window with a room open, the services
// pop-out from the room menu, what the shop shows, and the paused clock moved until a probe holds.
import { waitInPage } from '../harness/env.mjs';
import { clockUntil } from '../economy/walletSupport.mjs';
import { uniq } from '../rooms/support.mjs';

export { clockUntil, uniq };

// A member with a room of their own and a wallet; fields: user fields, wallet in centavos.
export function member(env, { cents = 100000, user = {}, room = {} } = {}) {
  const who = env.control.createUser({ username: uniq('buyer'), ...user, extra: { walletCentavos: cents, qzBalance: 0, ...(user.extra || {}) } });
  const code = room.code || uniq('shop');
  env.control.addRoom({ name: `Room ${code}`, creator: who.user.id, members: [], ...room, code });
  return { who, id: who.user.id, code };
}

// The main window signed in (paused clock) with the services switch on.
export async function mainWindow(t, who, opts = {}) {
  t.env.control.setServerSetting('services_enabled', 'true');
  const lobby = await t.open(who, { clock: true, ...opts });
  await clockUntil(lobby.page, () => lobby.page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected
    && document.getElementById('home-screen')?.style.display !== 'none'), 'connected');
  return lobby;
}

// Opens a room in the main window, moving the clock until its history is shown.
export async function openRoom(page, code) {
  await page.evaluate((c) => { window.bramlyneCore.seams.call('openRoom', c); }, code);
  await clockUntil(page, async () => {
    const seen = await page.evaluate((c) => {
      const el = document.getElementById(`room-float-modal-${c}`);
      const state = window.bramlyneCore.seams.call('roomState', c);
      return { frame: el ? el.style.display : null, visible: state?.visible, pending: state?.pendingHistory, listed: !!window.bramlyneCore.findChannel(c) };
    }, code);
    if (seen.frame === 'flex' && seen.visible && !seen.pending) return true;
    // An open asked for before the lobby was ready makes no frame: ask again, as a user would.
    if (seen.frame === null) await page.evaluate((c) => { window.bramlyneCore.seams.call('openRoom', c); }, code);
    throw new Error(JSON.stringify(seen));
  }, `room ${code}`);
}

// Opens a room in the main window and chooses "✨ Services" in its menu; resolves with the
// services pop-out once its shop is drawn.
export async function openShopFrom(lobby, code) {
  await openRoom(lobby.page, code);
  await waitInPage(lobby.page, (c) => {
    const b = document.querySelector(`#room-float-modal-${c} [data-action="open-services"]`);
    return !!b && b.offsetParent !== null;
  }, code);
  await lobby.page.click(`#room-float-modal-${code} [data-action="open-services"]`);
  const win = await lobby.host.waitForWindow('services-self');
  await win.loading;
  await clockUntil(win.page, () => win.page.evaluate(() => !!document.querySelector('#room-services-modal .svc-type-tab')
    && !!window.bramlyneCore.getSocket()?.connected), 'the shop');
  await settled(win.page);
  return win;
}

// Every answer to what the window asked so far has come (a round trip after them), and the
// shop's redraw 50 ms later has run.
export async function settled(page) {
  await roundTrip(page);
  await page.clock.runFor(100);
}

// A request answered by the server: everything it pushed to this window before has arrived.
export function roundTrip(page) {
  return clockUntil(page, () => page.evaluate(() => new Promise((r) => window.bramlyneCore.getSocket().emit('ping-check', () => r(true)))), 'a round trip');
}


// The tabs shown, and each card of the open panel: name and button text (and its state).
export const tabs = (page) => page.evaluate(() => [...document.querySelectorAll('.svc-type-tab')].map((b) => b.dataset.tab));
export const panelCards = (page, selector = '.svc-type-panel:not([hidden])') => page.evaluate((sel) => {
  const panel = document.querySelector(sel);
  return [...panel.querySelectorAll('.svc-tier-card, .svc-crown-item, .svc-badge-card')].filter((c) => !c.closest('[hidden]')).map((c) => {
    const name = c.querySelector('.svc-tier-name, .svc-crown-name, .svc-badge-name')?.textContent || '';
    const buttons = [...c.querySelectorAll('button')].map((b) => `${b.textContent.trim()}${b.disabled ? ' [off]' : ''}`);
    return `${name}: ${buttons.join(' | ')}`;
  });
}, selector);

// Events one window's socket sent since a log mark, as [event, payload].
export async function sentBy(env, page, since, names) {
  const id = await page.evaluate(() => window.bramlyneCore.getSocket()?.id);
  return env.control.log.since(since).filter((e) => e.kind === 'event' && e.socketId === id && names.includes(e.event)).map((e) => [e.event, e.payload]);
}

// The confirmation as shown: title, text and buttons.
export const confirmShown = (page) => page.evaluate(() => {
  const box = document.getElementById('svc-confirm-box');
  return box && [box.querySelector('.svc-confirm-title').textContent, box.querySelector('.svc-confirm-text').textContent,
    [...box.querySelectorAll('button')].map((b) => b.textContent)];
});
