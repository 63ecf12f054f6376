// Shared steps of the room administration tests: a signed-in main window with rooms in which
// the user holds a role, spies on seams, and reads of the menu bar and the options window, and upload pictures.
import {
  flushSocket, frameShown, historyShown, mark, openInMain, openRoomPopout, sentSince, uniq, useLobbyEnv, waitInPage,
} from '../rooms/support.mjs';

export { flushSocket, mark, openInMain, sentSince, uniq, useLobbyEnv, waitInPage };

// A room pop-out (the window the bar shows in at any width) signed in as a new user with
// `fields`, or as `who`. Answers {page, id, who, host, close}.
export async function roomPopout(t, code, { fields = {}, who = null, opts = {} } = {}) {
  const user = who || t.env.control.createUser(fields);
  const lobby = await openRoomPopout(t, user, code, opts);
  await frameShown(lobby.page, code);
  await historyShown(lobby.page, code);
  return { ...lobby, who: user, id: user.user.id };
}

// The pop-out page again after a reload, its room shown.
export async function reloadPopout(t, page, code) {
  await page.reload();
  await frameShown(page, code);
  await historyShown(page, code);
}

// A room whose creator is `creatorId`, with the given enforcer lists and fields.
export function addRoom(env, creatorId, fields = {}) {
  const code = uniq('adm');
  env.control.addRoom({ name: `Room ${code}`, creator: creatorId, members: [], ...fields, code });
  return code;
}

// A room in which the user `id` holds `role`: creator, kagawad, tanod or member (owned by `other`).
export function roomWithRole(env, role, id, other, fields = {}) {
  if (role === 'creator') return addRoom(env, id, fields);
  return addRoom(env, other, {
    ...(role === 'kagawad' ? { seniorEnforcers: [id] } : {}), ...(role === 'tanod' ? { enforcers: [id] } : {}), ...fields,
  });
}

// The page knows the rooms (its channel list holds them).
export async function knowRooms(page, codes) {
  await page.evaluate(() => window.bramlyneCore.getSocket().emit('get-channels'));
  await waitInPage(page, (list) => list.every((c) => window.bramlyneCore.findChannel(c)), codes, { what: 'rooms known' });
}

// Seam calls recorded in window.__calls as [name, ...args].
export async function spySeams(page, names) {
  await page.evaluate((list) => {
    window.__calls = window.__calls || [];
    for (const name of list) {
      window.bramlyneCore.seams.provide(name, (...args) => {
        window.__calls.push([name, ...args.map((a) => (a instanceof Element ? `<${a.tagName.toLowerCase()}>` : a))]);
      }, { replace: true });
    }
  }, names);
}
export const takeCalls = (page) => page.evaluate(() => (window.__calls || []).splice(0));

export const byPart = (code, name) => `#room-float-${name}-${code}`;
export const menuItem = (code, menu) => `#room-float-modal-${code} .room-menu-item[data-menu="${menu}"]`;
export const actionItem = (code, action) => `#room-float-modal-${code} .room-menu-action[data-action="${action}"]`;

// The menus open now in a room's bar.
export const openMenus = (page, code) => page.evaluate((c) => [...document.querySelectorAll(`#room-float-modal-${c} .room-menu-item.open`)]
  .map((el) => [el.getAttribute('data-menu'), el.querySelector('.room-menu-label').getAttribute('aria-expanded')]), code);

// Opens a menu and clicks one of its actions.
export async function runAction(page, code, menu, action) {
  await page.click(`${menuItem(code, menu)} .room-menu-label`);
  await page.click(actionItem(code, action));
}

export const shown = (page, selector) => page.evaluate((s) => {
  const el = document.querySelector(s);
  return !!el && getComputedStyle(el).display !== 'none';
}, selector);

// A picture of w × h made in the page, as setInputFiles takes it.
export async function picture(page, w, h, type) {
  const b64 = await page.evaluate(async ([width, height, mime]) => {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#3a7';
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = '#e33';
    ctx.fillRect(width / 4, height / 4, width / 2, height / 2);
    const blob = await new Promise((r) => { c.toBlob(r, mime); });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (const x of bytes) s += String.fromCharCode(x);
    return btoa(s);
  }, [w, h, type]);
  return { name: `pic.${type.split('/')[1]}`, mimeType: type, buffer: Buffer.from(b64, 'base64') };
}
