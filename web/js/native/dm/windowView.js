// The DM window of a pop-out: built once from its template, its header (name, colour, avatar,
// presence, add-friend button), the friends-only lock, the gift menu, deleting and closing.
import {
  appWindow, currentUser, escapeHtml, getSocket, openGiftWindow, precreateGiftWindow, resolveMediaUrl, safeUrl, seams,
  showDialog, showToast, userNameColor,
} from '../core/index.js';
import {
  DM_Z_BASE, FOCUS_DELAY_MS, dmRegistry, friendButtonOf, headerTint, initialOf, lockOf, lockText, partnerName,
  presenceOf, sameUser,
} from './dmStore.js';

export const dmWindows = new Map(); // code -> window element
const bound = new Set();
const builtHooks = [];
const grace = new Map(); // partner id -> boolean
let hostFocused = false;

const socket = () => {
  const s = getSocket();
  return s && s.connected ? s : null;
};
export const emitIfConnected = (event, payload) => {
  const s = socket();
  if (s) s.emit(event, payload);
  return !!s;
};
const quiet = (p) => {
  if (p && typeof p.catch === 'function') p.catch(() => {});
};

// fn(code, root) runs once for each window built (the conversation and composer wiring).
export const onDmWindowBuilt = (fn) => builtHooks.push(fn);
// An image of a media path or address (null when it is not a safe address).
export function mediaImage(className, path) {
  const src = path ? safeUrl(resolveMediaUrl(path)) : null;
  if (!src) return null;
  const img = document.createElement('img');
  img.className = className;
  img.alt = '';
  img.src = safeUrl(src);
  return img;
}

export const part = (code, name) => document.getElementById(`dm-float-${name}-${code}`);
export const dmWindowOf = (code) => dmWindows.get(String(code)) || null;

export function setHostFocused(on) {
  hostFocused = !!on;
}
export const hostHasFocus = () => hostFocused;

export function isDmFocused(code) {
  const s = dmRegistry.existing(code);
  return !!s && s.visible && hostFocused && document.visibilityState !== 'hidden';
}

export function topDmZ() {
  let z = DM_Z_BASE;
  for (const w of dmWindows.values()) z = Math.max(z, Number(w.style.zIndex) || 0);
  return z;
}

export function isLocked(code) {
  const w = dmWindowOf(code);
  return !!w && w.getAttribute('data-dm-fo-locked') === '1';
}

function markDragRegion(header) {
  header.setAttribute('data-drag-region', '');
  for (const el of header.querySelectorAll('*')) {
    if (!el.closest('button')) el.setAttribute('data-drag-region', '');
  }
}

function buildWindow(code) {
  const tpl = document.getElementById('dm-float-template');
  const root = tpl.content.firstElementChild.cloneNode(true);
  root.id = `${root.id}-${code}`;
  for (const el of root.querySelectorAll('[id^="dm-float-"]')) el.id = `${el.id}-${code}`;
  root.classList.add('standalone');
  root.setAttribute('data-code', code);
  root.setAttribute('data-dm-fo-target', '');
  root.setAttribute('data-dm-fo-locked', '');
  document.body.appendChild(root);
  markDragRegion(part(code, 'header'));
  return root;
}

function partnerOf(code) {
  const s = dmRegistry.existing(code);
  return (s && s.dmTarget) || null;
}

function bindDmWindow(code) {
  if (bound.has(code)) return dmWindowOf(code);
  bound.add(code);
  const root = buildWindow(code);
  dmWindows.set(code, root);
  part(code, 'close-btn').addEventListener('click', () => {
    if (appWindow) quiet(appWindow.close());
  });
  part(code, 'minimize-btn').addEventListener('click', () => {
    if (appWindow) quiet(appWindow.minimize());
  });
  part(code, 'delete-btn').addEventListener('click', () => deleteDmConversation(code));
  part(code, 'call-btn').addEventListener('click', () => seams.call('dmCallToggle', code));
  part(code, 'report-btn').addEventListener('click', () => {
    const p = partnerOf(code);
    if (!p) return;
    seams.call('openReportDialog', { type: 'user', targetUserId: p.id, targetUsername: p.username, channelCode: code });
  });
  part(code, 'addfriend-btn').addEventListener('click', (e) => onAddFriend(code, e.currentTarget));
  part(code, 'gift-btn').addEventListener('click', (e) => openDmGiftMenu(code, e.currentTarget));
  for (const fn of builtHooks) fn(code, root);
  return root;
}

// --- header ------------------------------------------------------------------------------

function renderHeaderName(code) {
  const p = partnerOf(code);
  const nameEl = part(code, 'name');
  const header = part(code, 'header');
  const fallback = partnerName(p) || 'Direct Message';
  nameEl.textContent = p ? seams.call('displayNameFor', p.id, fallback) || fallback : fallback;
  const c = userNameColor(p);
  nameEl.style.color = c === 'var(--text-muted)' ? '' : c;
  const tint = c === 'var(--text-muted)' ? null : headerTint(c);
  // css-checked: headerTint is made from userNameColor's checked colour
  header.style.background = tint ? tint.background : '';
  header.style.borderBottom = tint ? tint.borderBottom : '';
}

export function renderDmHeaderAvatar(channel, code) {
  const box = part(code, 'avatar');
  if (!box) return;
  const p = (channel && channel.dm_target) || partnerOf(code);
  box.replaceChildren();
  box.style.background = '';
  box.style.fontSize = '';
  if (!p) {
    box.textContent = '💬';
    return;
  }
  const img = mediaImage('dm-float-avatar-img', p.avatar);
  if (img) {
    box.style.fontSize = '0';
    box.appendChild(img);
    return;
  }
  box.textContent = initialOf(partnerName(p));
  box.style.background = userNameColor(p);
}

export function refreshDmPresenceDots() {
  const online = seams.call('onlineUserIds');
  for (const s of dmRegistry.all()) {
    if (!s.visible || !s.dmTarget) continue;
    const dot = part(s.channelCode, 'online-dot');
    if (!dot) continue;
    const shown = presenceOf(s.dmTarget, online);
    dot.style.display = shown === null ? 'none' : '';
    dot.classList.toggle('away', shown === 'away');
    dot.classList.toggle('dnd', shown === 'dnd');
  }
}

// --- add-friend button -------------------------------------------------------------------

const FRIEND_ICONS = {
  'state-pending': '<svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" aria-hidden="true"><circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/></svg>',
  'state-accept': '<svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M5 12l5 5L20 7"/></svg>',
  'state-add': '<svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="9" cy="8" r="4"/><path d="M2 21a7 7 0 0 1 14 0"/><path d="M19 8v6M16 11h6"/></svg>',
};

function showFriendButton(btn, state) {
  const b = friendButtonOf(state);
  btn.style.display = b.hidden ? 'none' : '';
  btn.setAttribute('data-state', b.state);
  if (b.hidden) return;
  btn.classList.remove('state-add', 'state-pending', 'state-accept');
  btn.classList.add(b.cls);
  btn.title = b.title;
  btn.setAttribute('aria-label', b.title);
  const iconHtml = FRIEND_ICONS[b.cls];
  btn.innerHTML = iconHtml;
}

function refreshFriendButton(code) {
  const btn = part(code, 'addfriend-btn');
  if (!btn) return;
  const p = partnerOf(code);
  if (!p || p.id === undefined || p.id === null || sameUser(p.id, currentUser && currentUser.id)) {
    btn.style.display = 'none';
    btn.removeAttribute('data-uid');
    return;
  }
  btn.setAttribute('data-uid', String(p.id));
  showFriendButton(btn, seams.call('friendState', p.id));
}

export function refreshDmFriendButtons() {
  for (const code of dmWindows.keys()) refreshFriendButton(code);
}

function onAddFriend(code, btn) {
  if (btn.disabled || !socket()) return;
  const id = Number(btn.getAttribute('data-uid'));
  if (!Number.isFinite(id)) return;
  const state = btn.getAttribute('data-state');
  if (state === 'pending_received') {
    emitIfConnected('friend-request-action', { requesterId: id, action: 'accept' });
    showFriendButton(btn, 'accepted');
  } else if (state === 'pending_sent') {
    emitIfConnected('cancel-friend-request', { targetUserId: id });
    showFriendButton(btn, 'none');
  } else {
    emitIfConnected('send-friend-request', { targetUserId: id });
    showFriendButton(btn, 'pending_sent');
  }
}

// --- friends-only lock -------------------------------------------------------------------

export function applyDmFriendsOnlyLock(code, channel) {
  const root = dmWindowOf(code);
  if (!root) return;
  const p = channel && channel.dm_target;
  if (p && typeof p.friendsOnlyGrace === 'boolean' && p.id !== undefined) grace.set(String(p.id), p.friendsOnlyGrace);
  const lock = lockOf(p, {
    me: currentUser,
    friendState: p && p.id !== undefined ? seams.call('friendState', p.id) : 'none',
    grace: p && p.id !== undefined ? grace.get(String(p.id)) : undefined,
  });
  root.setAttribute('data-dm-fo-target', lock.target);
  root.setAttribute('data-dm-fo-locked', lock.locked ? '1' : '');
  root.classList.toggle('dm-friends-locked', lock.locked);
  seams.call('dmCallRefreshButton', code, part(code, 'call-btn'));
  const name = lock.locked && p ? seams.call('displayNameFor', p.id, partnerName(p)) : '';
  part(code, 'friends-only-text').textContent = lockText(lock.locked ? name : '');
}

export function refreshDmFriendsOnlyLocks() {
  for (const [code, root] of dmWindows) {
    const target = root.getAttribute('data-dm-fo-target');
    if (!target) continue;
    // The known name stays; a grace flag of the mount is older than the events since.
    const { friendsOnlyGrace, ...known } = partnerOf(code) || {};
    void friendsOnlyGrace;
    applyDmFriendsOnlyLock(code, { dm_target: { ...known, id: target, dmFriendsOnly: true } });
  }
}

export function setDmFriendsGrace(partnerId, active) {
  if (partnerId === undefined || partnerId === null || partnerId === '') return;
  grace.set(String(partnerId), !!active);
  refreshDmFriendsOnlyLocks();
}

// --- gift menu ---------------------------------------------------------------------------

const GIFTS = [['color', '🎁', 'Gift Color'], ['badge', '🏅', 'Gift Badge'], ['crown', '👑', 'Gift Crown'], ['highlight', '✨', 'Gift Highlight']];
let giftMenu = null;

export function closeDmGiftMenu() {
  if (!giftMenu) return;
  giftMenu.cleanup();
  giftMenu.el.remove();
  giftMenu = null;
}

export function openDmGiftMenu(code, button) {
  if (giftMenu) {
    const same = giftMenu.code === code;
    closeDmGiftMenu();
    if (same) return;
  }
  const p = partnerOf(code);
  if (isLocked(code) || !p || p.id === undefined || p.id === null) return;
  const el = document.createElement('div');
  el.className = 'dm-gift-menu';
  el.id = 'dm-gift-menu';
  el.setAttribute('role', 'menu');
  el.setAttribute('data-code', code);
  el.style.zIndex = String(Math.max(10200004, topDmZ() + 100));
  if (Number(seams.call('spendableCoins')) > 0) {
    quiet(precreateGiftWindow());
    const itemsHtml = GIFTS.map(([kind, icon, label]) => `<button type="button" class="dm-gift-menu-item" role="menuitem" data-gift="${escapeHtml(kind)}">${escapeHtml(`${icon}  ${label}`)}</button>`).join('');
    el.innerHTML = itemsHtml;
    el.addEventListener('click', (e) => {
      const item = e.target instanceof Element ? e.target.closest('[data-gift]') : null;
      if (!item) return;
      closeDmGiftMenu();
      const name = p.display_name || p.displayName || p.username || 'User';
      const kind = item.getAttribute('data-gift');
      quiet(openGiftWindow(kind, p.id, name, kind === 'color' ? p.subTier : '', code));
    });
  } else {
    const empty = document.createElement('div');
    empty.className = 'dm-gift-menu-empty';
    empty.textContent = 'You need QZ to send gifts';
    el.appendChild(empty);
  }
  document.body.appendChild(el);
  const r = button.getBoundingClientRect();
  const w = el.offsetWidth;
  const h = el.offsetHeight;
  el.style.left = `${Math.max(8, Math.min(r.right - w, window.innerWidth - w - 8))}px`;
  el.style.top = `${Math.max(8, r.top - h - 6)}px`;
  const onDown = (e) => {
    if (el.contains(e.target) || button.contains(e.target)) return;
    closeDmGiftMenu();
  };
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    closeDmGiftMenu();
  };
  document.addEventListener('pointerdown', onDown, true);
  document.addEventListener('keydown', onKey, true);
  giftMenu = {
    code, el,
    cleanup: () => {
      document.removeEventListener('pointerdown', onDown, true);
      document.removeEventListener('keydown', onKey, true);
    },
  };
}

// --- mount, close, delete ----------------------------------------------------------------

// mount hooks: history(code, messages) draws the list; afterMount(code) focuses and scrolls.
export function mountDmWindow(channel, messages, { history, afterMount } = {}) {
  const code = String(channel.code);
  const root = bindDmWindow(code);
  const s = dmRegistry.state(code);
  if (channel.dm_target && typeof channel.dm_target === 'object') s.dmTarget = { ...channel.dm_target };
  root.style.zIndex = String(topDmZ() + 1);
  s.unreadCount = 0;
  renderHeaderName(code);
  renderDmHeaderAvatar(channel, code);
  refreshFriendButton(code);
  applyDmFriendsOnlyLock(code, { ...channel, dm_target: s.dmTarget });
  if (history) history(code, messages);
  root.style.display = 'flex';
  root.style.visibility = 'visible';
  root.style.opacity = '1';
  s.visible = true;
  if (!s.dmWinOpenSent) {
    s.dmWinOpenSent = true;
    emitIfConnected('dm-window-open', { code });
  }
  seams.call('dmCallAttach', code);
  setUnreadBadge(code, 0);
  if (afterMount) afterMount(code);
  refreshDmPresenceDots();
}

export function setUnreadBadge(code, n) {
  const dot = part(code, 'unread-dot');
  if (!dot) return;
  dot.textContent = n > 0 ? String(n) : '';
  dot.style.display = n > 0 ? '' : 'none';
}

// Focus the composer after the mount, or at the window's next focus when the page has none.
export function focusComposerSoon(code) {
  setTimeout(() => {
    const input = part(code, 'input');
    if (!input) return;
    // The host's focus, not the page's: a page focusing itself in a window that is not active
    // can make the window manager activate it.
    if (hostFocused) input.focus();
    else pendingFocus = code;
  }, FOCUS_DELAY_MS);
}
let pendingFocus = null;
export function takePendingFocus() {
  const code = pendingFocus;
  pendingFocus = null;
  if (code) part(code, 'input')?.focus();
}

// The server learns the window is gone before the page goes with it: the close follows the
// answer to a ping sent after it (bounded).
function afterFlush(s, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    try {
      s.emit('ping-check', () => {
        clearTimeout(timer);
        resolve();
      });
    } catch {
      clearTimeout(timer);
      resolve();
    }
  });
}

// Only the window that shows the conversation closes: other windows hold no DM window.
export async function closeDmWindow(code) {
  const s = dmRegistry.existing(code);
  if (!s || !s.visible || !dmWindowOf(code)) return;
  let flushed = Promise.resolve();
  if (s.dmWinOpenSent) {
    s.dmWinOpenSent = false;
    const live = socket();
    if (live) {
      live.emit('dm-window-close', { code });
      flushed = afterFlush(live, 1500);
    }
  }
  seams.call('dmCallDetach', code);
  await flushed;
  if (appWindow) quiet(appWindow.close());
}

export async function deleteDmConversation(code) {
  if (!socket()) {
    showToast('Not connected to the server.', 'warning');
    return;
  }
  const yes = await showDialog({
    title: 'Delete DM', text: 'Delete this conversation? This cannot be undone.', okLabel: 'Delete', danger: true,
  });
  if (yes && yes !== null) emitIfConnected('delete-dm', { code });
}

export function renderPartnerChange(code) {
  renderHeaderName(code);
  renderDmHeaderAvatar(null, code);
}
