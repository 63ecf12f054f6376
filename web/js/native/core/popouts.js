// Opening the pop-out windows. A pop-out's label is derived from its kind and code, so asking
// again for one that exists raises it instead of opening a second. Windows are created only
// through the window factory; without it (no host) openers do nothing, except services and
// gifts, which fall back to their in-page views.
import './contracts/index.js';
import { emit } from './hostBridge.js';
import {
  COMMON_OPTIONS, POPOUT_TABLE, UNKNOWN_SCREEN, popoutPage, popoutQuery, popoutRow, popoutSize,
  popoutTitle, windowLabel,
} from './popoutTable.js';
import { isPopout } from './query.js';
import { addHook, call } from './seams.js';
import { currentUser, findChannel } from './session.js';
import { WebviewWindowFactory, appWindow, flashWindow, themeKind } from './windowFrame.js';
import { isStaff } from './permissions.js';

export { POPOUT_TABLE, popoutSize, popoutTitle, windowLabel };

export const GIFT_RETARGET_DELAYS_MS = [0, 200, 500, 1000];
export const GIFT_RAISE_DELAY_MS = 40;
export const SINGLE_CODE = 'self';

const delay = (ms) => new Promise((r) => setTimeout(r, ms));

async function attempt(promiseFn) {
  try {
    return await promiseFn();
  } catch {
    return undefined;
  }
}

// The screen's available area in logical pixels, or the fallback when the host cannot say.
export async function availableScreen() {
  if (!appWindow) return UNKNOWN_SCREEN;
  try {
    const m = await appWindow.currentMonitor();
    const area = m && m.workArea && m.workArea.size;
    const scale = Number(m && m.scaleFactor) || 1;
    if (area && area.width > 0 && area.height > 0) {
      return { width: Math.round(area.width / scale), height: Math.round(area.height / scale) };
    }
  } catch {
    // unknown screen
  }
  return UNKNOWN_SCREEN;
}

async function lookup(label) {
  try {
    return { win: await WebviewWindowFactory.getByLabel(label) };
  } catch (err) {
    console.error('popout window lookup failed', err);
    return null;
  }
}

async function raiseFocused(win) {
  await attempt(() => win.unminimize());
  await attempt(() => win.show());
  await attempt(() => win.setFocus());
}

async function raiseInBackground(win, kind) {
  let visible = true;
  let minimized = false;
  try {
    visible = !!(await win.isVisible());
  } catch {
    visible = true;
  }
  try {
    minimized = !!(await win.isMinimized());
  } catch {
    minimized = false;
  }
  if (!visible && !minimized) await attempt(() => win.show());
  if (kind === 'dm') flashWindow(win);
}

async function create(label, options) {
  try {
    return await WebviewWindowFactory(label, options);
  } catch (err) {
    console.error('popout window failed to open', err);
    return null;
  }
}

// The general opener. size: {width, height, minWidth, minHeight}; buzz: {fromUserId,
// fromUsername}; extraQuery is appended as given. `more` carries what a kind adds: its own
// label, window options, and whether an existing window is left alone.
export async function openPopout(kind, code, title, size, focus = true, buzz = null, extraQuery = '', more = {}) {
  if (!WebviewWindowFactory) return null;
  const label = more.label || windowLabel(kind, code);
  const found = await lookup(label);
  if (!found) return null;
  if (found.win) {
    if (focus) await raiseFocused(found.win);
    else await raiseInBackground(found.win, kind);
    return found.win;
  }
  const s = { width: 380, height: 560, minWidth: 320, minHeight: 400, ...(size || {}) };
  let q = '';
  if (buzz) {
    q += `&buzz=1&buzzFrom=${encodeURIComponent(String(buzz.fromUserId ?? ''))}`;
    q += `&buzzUser=${encodeURIComponent(String(buzz.fromUsername ?? ''))}`;
  }
  q += extraQuery || '';
  const background = !focus;
  const options = {
    url: popoutPage(kind, code, q),
    title: String(title ?? ''),
    width: s.width,
    height: s.height,
    minWidth: s.minWidth,
    minHeight: s.minHeight,
    ...COMMON_OPTIONS,
    ...((popoutRow(kind) && popoutRow(kind).options) || {}),
    theme: themeKind(),
    focus: !background,
    ...(more.options || {}),
  };
  if (kind === 'dm' && background) {
    options.alwaysOnTop = true;
    options.focus = false;
  }
  const win = await create(label, options);
  if (win && kind === 'dm' && background) flashWindow(win);
  return win;
}

async function openKind(kind, code, info = {}, extraQuery = '', focus = true, more = {}) {
  const { size: spec } = POPOUT_TABLE[kind];
  const ranged = typeof spec.width !== 'number' || typeof spec.height !== 'number';
  const size = popoutSize(kind, ranged ? await availableScreen() : null);
  return openPopout(kind, code, popoutTitle(kind, info), size, focus, more.buzz || null, extraQuery, more);
}

const text = (v) => (v === undefined || v === null ? '' : String(v));

function roomName(code) {
  const ch = findChannel(code);
  return ch && typeof ch.name === 'string' ? ch.name : '';
}


export function openDmWindow(channel, focus = true, buzz = null) {
  if (!channel || channel.code === undefined || channel.code === null) return Promise.resolve(null);
  const t = channel.dm_target || {};
  const name = t.display_name || t.displayName || t.username || channel.name || '';
  return openKind('dm', channel.code, { name }, '', focus !== false, { buzz });
}

export function openRoomWindow(channel) {
  if (!channel || channel.code === undefined || channel.code === null) return Promise.resolve(null);
  if (currentUser && currentUser.status === 'invisible' && !currentUser.isAdmin) {
    call('showRoomAccessNotice', 'invisible', channel.code);
    return Promise.resolve(null);
  }
  return openKind('room', channel.code, { name: channel.name });
}

const single = (kind) => () => openKind(kind, SINGLE_CODE);
export const openRoomsPopout = single('rooms');
export const openConnectionsPopout = single('connections');
export const openAddFriendPopout = single('addfriend');
export const openLeaderboardPopout = single('leaderboard');
export const openWalletPopout = single('wallet');
export const openSettingsPopout = single('settings');
export const openEditProfilePopout = single('editprofile');
export const openMembersPopout = single('members');

export function openSubscriptionsPopout() {
  return isStaff() ? openKind('subscriptions', SINGLE_CODE) : Promise.resolve(null);
}
export function openAuditLogsPopout() {
  return isStaff() ? openKind('auditlogs', SINGLE_CODE) : Promise.resolve(null);
}

export function openRoomInvitePopout(invitation) {
  if (!invitation || !WebviewWindowFactory) return Promise.resolve(null);
  const mode = invitation.mode === 'invite' ? 'invite' : 'ping';
  const key = mode === 'invite' ? invitation.id : invitation.code;
  if (key === undefined || key === null || key === '') return Promise.resolve(null);
  const values = { mode, channelName: invitation.channelName, inviterUsername: invitation.inviterUsername };
  if (mode === 'invite') Object.assign(values, { invitationId: invitation.id, channelId: invitation.channelId });
  return openKind('roominvite', key, {}, popoutQuery('roominvite', values), true, {
    label: windowLabel('roominvite', mode, key),
  });
}

export function openProfilePopout(userId, name, color, crownTier, subTier) {
  if (userId === undefined || userId === null || userId === '') return Promise.resolve(null);
  const q = popoutQuery('profile', { name, color, crown: crownTier, subTier });
  return openKind('profile', userId, { name }, q);
}

export async function openServicesPopout(roomCode) {
  if (!WebviewWindowFactory) {
    call('openServicesInPage', roomCode);
    return null;
  }
  // The pop-out holds no room history: the room's senior enforcers go with the room, for its
  // rights (the server decides anyway).
  const seniors = roomCode === undefined || roomCode === null || roomCode === '' ? [] : call('roomSeniorEnforcers', String(roomCode));
  const seniorIds = (Array.isArray(seniors) ? seniors : []).map(Number).filter((n) => Number.isSafeInteger(n) && n > 0);
  const found = await lookup(windowLabel('services', SINGLE_CODE));
  if (!found) return null;
  if (found.win) {
    await raiseFocused(found.win);
    await attempt(() => emit('bramlyne-services-retarget', { code: text(roomCode), seniors: seniorIds }));
    return found.win;
  }
  return openKind('services', SINGLE_CODE, {}, popoutQuery('services', { room: text(roomCode), seniors: seniorIds.join(',') }, ['room']));
}

function giftTarget(kind, userId, name, tier, roomCode) {
  return {
    kind: kind || 'color',
    uid: text(userId),
    name: text(name),
    tier: text(tier),
    code: text(roomCode),
    bal: Number(call('spendableCoins')) || 0,
  };
}

function giftQuery(target) {
  return popoutQuery('gift', {
    giftKind: target.kind, targetUserId: target.uid, name: target.name, tier: target.tier,
    room: target.code, bal: String(target.bal),
  });
}

export async function openGiftWindow(kind, userId, name, tier, roomCode) {
  const target = giftTarget(kind, userId, name, tier, roomCode);
  if (!WebviewWindowFactory) {
    call('openGiftInPage', target);
    return null;
  }
  const found = await lookup(windowLabel('gift', SINGLE_CODE));
  if (!found) return null;
  if (found.win) {
    const win = found.win;
    // Repeated so a gift view still loading its listener gets it too; each is the same target.
    for (const ms of GIFT_RETARGET_DELAYS_MS) {
      setTimeout(() => attempt(() => emit('bramlyne-gift-retarget', target)), ms);
    }
    await delay(GIFT_RAISE_DELAY_MS);
    await raiseFocused(win);
    return win;
  }
  return openKind('gift', SINGLE_CODE, { giftKind: target.kind }, giftQuery(target), true, {
    options: { visible: true },
  });
}

export async function precreateGiftWindow() {
  if (isPopout || !WebviewWindowFactory) return null;
  const found = await lookup(windowLabel('gift', SINGLE_CODE));
  if (!found || found.win) return null;
  const target = giftTarget('color', '', '', '', '');
  return openKind('gift', SINGLE_CODE, { giftKind: target.kind }, giftQuery(target), false, {
    options: { visible: false, focus: false },
  });
}

export function openStreamPopout(kind, code, userId, title, name, color) {
  if (kind !== 'cam' && kind !== 'screen') return Promise.resolve(null);
  if (!code || userId === undefined || userId === null || userId === '') return Promise.resolve(null);
  const shownTitle = popoutTitle(kind, { title });
  const values = { targetUserId: userId, title: shownTitle };
  if (name && color) Object.assign(values, { name, color });
  return openKind(kind, code, { title }, popoutQuery(kind, values), true, {
    label: windowLabel(kind, code, userId),
  });
}

function roomPanel(kind, code) {
  if (!WebviewWindowFactory || !code) return Promise.resolve(null);
  return openKind(kind, code, { roomName: roomName(code), name: roomName(code) });
}

export const openKaraokePopout = (code) => roomPanel('karaoke', code);
export const openMusicPopout = (code) => roomPanel('music', code);
export const openViewersPopout = (code) => roomPanel('viewers', code);
export function openGamePopout(kind, code) {
  if (kind !== 'ntt' && kind !== 'trivia') return Promise.resolve(null);
  return roomPanel(kind, code);
}

// Logout: every window but the main one goes.
export async function closeAllPopouts() {
  if (!WebviewWindowFactory) return;
  let wins = [];
  try {
    wins = await WebviewWindowFactory.getAll();
  } catch {
    return;
  }
  await Promise.all(wins.filter((w) => w.label !== 'main').map((w) => attempt(() => w.close())));
}

function wireLobbyButtons() {
  document.addEventListener('click', (e) => {
    const el = e.target instanceof Element ? e.target.closest('#home-settings-btn') : null;
    if (el) openSettingsPopout();
  });
}

addHook('bootWiring', wireLobbyButtons);
