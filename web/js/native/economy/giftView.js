// The gift window (in the page, or the whole of the reused gift pop-out) and the received card.
// One gift of a kind is in flight per window: while it waits, that kind's send button stays
// disabled, through redraws and a reopened window.
import {
  appWindow, escapeHtml, getSocket, hostBridge, isGiftPopout, query, resolveMediaUrl, safeUrl, seams, showToast, storage,
} from '../core/index.js';
import { isImageBadge } from './catalogStore.js';
import { fetchServices, serviceCatalog } from './catalog.js';
import {
  DEFAULT_DURATION, GIFT_DURATIONS, GIFT_KINDS, MARKER_LIFE_MS, SENDING_TEXT, cardContent, choiceState, createFlights,
  giftDuration, giftKind, giftPayload, giftTiers, giftTitle, groupDigits, insufficientHint, insufficientNotice, markerFresh,
  markerKey, markerValue, ownedTierIds, retarget, rgbTriplet, shownBalance, targetFromQuery,
} from './giftStore.js';

export const POPOUT_WAIT_MS = 1400;
const REFRESH_MS = 60;
const CARD_MS = 3000;
const CARD_OUT_MS = 320;
const CARD_OPEN_MS = 200;

const flights = createFlights();
let win = null; // {overlay, target, tierId, duration, dragging}
let pending = null; // {kind, id, timer}: the gift whose answer this window waits for
let refreshTimer = 0;
let popoutTarget = null;

export const giftWindowState = () => (win ? {
  kind: giftKind(win.target.kind).kind, uid: win.target.uid, name: win.target.name, currentTier: win.target.tier, code: win.target.code,
} : null);

const connected = () => !!getSocket()?.connected;
const spendable = () => Number(seams.call('spendableCoins')) || 0;
const balance = (target = win && win.target) => shownBalance(spendable(), target, isGiftPopout);

function tiersFor(kind) {
  return giftTiers(serviceCatalog()[giftKind(kind).list], kind);
}

function markHtml(k, tier) {
  if (k.kind === 'color' || k.kind === 'highlight') return '<span class="gift-tier-swatch"></span>';
  if (tier.icon && isImageBadge(tier.icon)) {
    const src = safeUrl(resolveMediaUrl(tier.icon));
    if (src) return `<img class="gift-tier-img" alt="" src="${escapeHtml(src)}">`;
  }
  return `<span class="gift-tier-emoji">${escapeHtml(tier.icon || k.icon)}</span>`;
}

const LABEL_DOT = '&nbsp;·&nbsp;';

function windowHtml(target) {
  const k = giftKind(target.kind);
  const tiers = tiersFor(k.kind);
  const owned = ownedTierIds(tiers, k.kind, target.tier);
  const drag = isGiftPopout ? ' data-drag-region' : '';
  let metaHtml = '';
  if (k.kind === 'color') {
    const current = tiers.find((t) => t.id === target.tier);
    metaHtml += `<span${drag}>Current${LABEL_DOT}</span>` + (current
      ? `<span class="gift-chip" style="--chip-c:${escapeHtml(current.color)}">${escapeHtml(current.name)}</span>`
      : '<span class="gift-chip gift-chip-none">none</span>') + '<span class="gift-window-meta-gap"> </span>';
  }
  metaHtml += `<span>Balance${LABEL_DOT}</span><b class="gift-window-balance">🪙 ${escapeHtml(groupDigits(balance(target)))} QZ</b>`;
  const tiersHtml = tiers.length ? tiers.map((t) => {
    const lock = owned.has(t.id);
    return `<button type="button" class="gift-tier" data-tier="${escapeHtml(t.id)}" style="--sw:${escapeHtml(t.color)}"${lock ? ' disabled' : ''}>`
      + `<span class="gift-tier-mark">${markHtml(k, t)}</span><span class="gift-tier-name">${escapeHtml(t.name)}</span>`
      + `<span class="gift-tier-price"><b>${escapeHtml(groupDigits(t.price))}</b> QZ<span class="gift-tier-per">/mo</span></span>`
      + (lock ? '<span class="gift-tier-flag">Owned</span>' : '') + '</button>';
  }).join('') : '<div class="gift-window-empty">Nothing available to gift yet.</div>';
  const dursHtml = GIFT_DURATIONS.map((d) => `<button type="button" class="gift-dur${d === DEFAULT_DURATION ? ' is-active' : ''}" data-dur="${escapeHtml(d.value)}">`
    + `<b>${escapeHtml(d.label)}</b>${d.sub ? `<small>${escapeHtml(d.sub)}</small>` : ''}</button>`).join('');
  return `<div class="gift-window" id="gift-window" data-kind="${escapeHtml(k.kind)}" role="dialog" aria-label="${escapeHtml(k.title)}">`
    + `<div class="gift-window-bar"${drag}><span class="gift-window-bar-icon"${drag}>${escapeHtml(k.icon)}</span>`
    + `<span class="gift-window-bar-text"${drag}><span class="gift-window-bar-title"${drag}>${escapeHtml(k.title)}</span>`
    + `<span class="gift-window-bar-sub"${drag}>to <b${drag}>${escapeHtml(target.name)}</b></span></span>`
    + '<button type="button" class="gift-window-close" aria-label="Close">×</button></div>'
    + `<div class="gift-window-body"><div class="gift-window-meta">${metaHtml}</div>`
    + `<div class="gift-window-group-label">${k.kind === 'badge' ? 'Choose a badge' : 'Choose a tier'}</div>`
    + `<div class="gift-window-tiers">${tiersHtml}</div>`
    + `<div class="gift-window-group-label">Duration</div><div class="gift-window-durs">${dursHtml}</div></div>`
    + '<div class="gift-window-foot"><div class="gift-window-total"><span class="gift-window-total-label">Total</span>'
    + '<span class="gift-window-total-value">— QZ</span><span class="gift-window-total-hint"></span></div>'
    + '<button type="button" class="gift-window-btn gift-window-btn-ghost" data-act="cancel">Cancel</button>'
    + `<button type="button" class="gift-window-btn gift-window-btn-go" data-act="go" disabled>${escapeHtml(k.button)}</button></div></div>`;
}

const part = (sel) => (win ? win.overlay.querySelector(sel) : null);

// The foot after every choice (and redraw): total, hint, accent, the send button.
function updateFoot() {
  if (!win) return;
  const k = giftKind(win.target.kind);
  const tier = win.tierId ? tiersFor(k.kind).find((t) => t.id === win.tierId) : null;
  const busy = flights.busy(k.kind);
  const s = choiceState({ kind: k.kind, tier, duration: win.duration, balance: balance(), busy, connected: connected() });
  const box = part('.gift-window');
  const rgb = s.accent ? rgbTriplet(s.accent) : null;
  if (rgb) {
    box.style.setProperty('--gw-accent', s.accent); // css-checked: a #rrggbb from giftTiers
    box.style.setProperty('--gw-rgb', rgb); // css-checked: three numbers
  } else {
    box.style.removeProperty('--gw-accent');
    box.style.removeProperty('--gw-rgb');
  }
  const value = part('.gift-window-total-value');
  const hint = part('.gift-window-total-hint');
  value.textContent = s.totalText;
  hint.textContent = s.hint;
  value.classList.toggle('is-short', s.short);
  hint.classList.toggle('is-short', s.short);
  const go = part('[data-act="go"]');
  const waiting = busy && pending && pending.kind === k.kind;
  go.disabled = !s.canSend || !win.target.uid;
  go.textContent = busy ? SENDING_TEXT : k.button;
  if (waiting && isGiftPopout) go.disabled = true;
}

function choose(tierId, duration) {
  if (!win) return;
  if (tierId !== undefined) {
    const btn = [...win.overlay.querySelectorAll('.gift-tier')].find((b) => b.dataset.tier === tierId);
    if (!btn || btn.disabled) return;
    win.tierId = tierId;
    for (const b of win.overlay.querySelectorAll('.gift-tier')) b.classList.toggle('is-selected', b === btn);
  }
  if (duration !== undefined) {
    win.duration = giftDuration(duration).value;
    for (const b of win.overlay.querySelectorAll('.gift-dur')) b.classList.toggle('is-active', b.dataset.dur === String(win.duration));
  }
  updateFoot();
}

function send() {
  if (!win || !win.tierId || !win.target.uid) return;
  const k = giftKind(win.target.kind);
  if (!connected()) {
    updateFoot();
    return;
  }
  const tier = tiersFor(k.kind).find((t) => t.id === win.tierId);
  const s = choiceState({ kind: k.kind, tier, duration: win.duration, balance: balance(), busy: flights.busy(k.kind) });
  if (!s.canSend) return;
  const id = flights.start(k.kind);
  if (id === null) return;
  getSocket().emit(k.event, giftPayload(win.target, win.tierId, win.duration));
  const done = () => {
    flights.end(k.kind, id);
    if (pending && pending.id === id) pending = null;
  };
  pending = {
    kind: k.kind, id,
    timer: setTimeout(() => {
      const mine = pending && pending.id === id;
      done();
      if (mine && isGiftPopout && win) closeGiftWindow();
      else updateFoot();
    }, POPOUT_WAIT_MS),
  };
  if (isGiftPopout) updateFoot();
  else closeGiftWindow();
}

// "gift-{kind}-insufficient": the notice; the waiting gift of that kind ends with its hint.
export function onInsufficient(kind, payload) {
  showToast(insufficientNotice(payload), 'error');
  if (!pending || pending.kind !== kind) return;
  clearTimeout(pending.timer);
  flights.end(kind, pending.id);
  pending = null;
  if (!win || giftKind(win.target.kind).kind !== kind) return;
  updateFoot();
  const hint = part('.gift-window-total-hint');
  hint.textContent = insufficientHint(payload);
  hint.classList.add('is-short');
}

function wire(overlay) {
  overlay.addEventListener('click', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (!t) return;
    if (t === overlay && !isGiftPopout) return closeGiftWindow();
    if (t.closest('.gift-window-close') || t.closest('[data-act="cancel"]')) return closeGiftWindow();
    if (t.closest('[data-act="go"]')) return send();
    const tier = t.closest('.gift-tier');
    if (tier) return choose(tier.dataset.tier);
    const dur = t.closest('.gift-dur');
    if (dur) return choose(undefined, dur.dataset.dur);
    return undefined;
  });
  if (!isGiftPopout) wireDrag(overlay);
}

function wireDrag(overlay) {
  const box = overlay.querySelector('.gift-window');
  const bar = overlay.querySelector('.gift-window-bar');
  bar.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || (e.target instanceof Element && e.target.closest('button'))) return;
    const r = box.getBoundingClientRect();
    const dx = e.clientX - r.left;
    const dy = e.clientY - r.top;
    box.style.position = 'fixed';
    box.style.margin = '0';
    box.style.left = `${r.left}px`;
    box.style.top = `${r.top}px`;
    box.classList.add('gift-window-dragging');
    if (win) win.dragging = true;
    const move = (ev) => {
      const left = Math.min(window.innerWidth - 60, Math.max(60 - r.width, ev.clientX - dx));
      const top = Math.min(window.innerHeight - 44, Math.max(8, ev.clientY - dy));
      box.style.left = `${left}px`;
      box.style.top = `${top}px`;
    };
    const up = () => {
      box.classList.remove('gift-window-dragging');
      if (win) win.dragging = false;
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (win) win.stopDrag = null;
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    if (win) win.stopDrag = up;
  });
}

// Draws the gift window for a target, replacing an open one (its choices kept when keep says).
export function showGiftWindow(target, keep = null) {
  const old = win;
  if (old) {
    if (old.stopDrag) old.stopDrag();
    old.overlay.remove();
  }
  const overlay = document.createElement('div');
  overlay.id = 'gift-window-overlay';
  overlay.className = isGiftPopout ? 'gift-window-overlay popout-modal-frame' : 'gift-window-overlay';
  if (!isGiftPopout) overlay.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + 1000);
  overlay.innerHTML = windowHtml(target);
  document.body.appendChild(overlay);
  win = { overlay, target, tierId: null, duration: DEFAULT_DURATION.value, dragging: false, stopDrag: null };
  wire(overlay);
  if (keep) {
    choose(undefined, keep.duration);
    if (keep.tierId) choose(keep.tierId);
  }
  updateFoot();
}

export function closeGiftWindow() {
  clearTimeout(refreshTimer);
  if (win) {
    if (win.stopDrag) win.stopDrag();
    win.overlay.remove();
    win = null;
  }
  if (isGiftPopout && appWindow) appWindow.hide().catch(() => appWindow.close().catch(() => {}));
}

// Balance, catalogue and connection changes: one redraw 60 ms after a burst, choices kept.
export function refreshGiftWindow() {
  if (!win || win.dragging) return;
  clearTimeout(refreshTimer);
  refreshTimer = setTimeout(() => {
    if (!win || win.dragging) return;
    showGiftWindow(win.target, { tierId: win.tierId, duration: win.duration });
  }, REFRESH_MS);
}

// --- the gift pop-out ---------------------------------------------------------------------------

const setTitle = (kind) => {
  if (appWindow) appWindow.setTitle(giftTitle(kind)).catch(() => {});
};

export async function renderGiftPopout() {
  popoutTarget = targetFromQuery(query);
  setTitle(query.giftKind);
  hostBridge.onWindowEvent('bramlyne-gift-retarget', { from: hostBridge.ANY_WINDOW }, (payload) => {
    const next = retarget(payload, popoutTarget);
    if (!next) return;
    if (payload.kind) setTitle(payload.kind);
    popoutTarget = next;
    showGiftWindow(next);
  }).catch(() => {});
  if (!serviceCatalog().user.length) await fetchServices().catch(() => {});
  showGiftWindow(popoutTarget);
}

export const giftPopoutTarget = () => popoutTarget;

// --- the received card ---------------------------------------------------------------------------

function roomHost(code) {
  const el = seams.call('roomWindow', code);
  if (!(el instanceof Element) || !el.isConnected) return null;
  if (getComputedStyle(el).display === 'none' || el.classList.contains('room-float-minimized')) return null;
  return el;
}

const look = {
  itemName: (list, tier) => seams.call('catalogItem', list, tier)?.name,
  crownName: (tier) => seams.call('crownTierName', tier),
  crownHtml: (tier, color, className) => seams.call('crownBadgeHtml', tier, color, className),
  imageHtml: (badge, className) => {
    if (!isImageBadge(badge)) return null;
    const src = safeUrl(resolveMediaUrl(badge));
    return src ? `<img class="${escapeHtml(className)}" alt="" src="${escapeHtml(src)}">` : null;
  },
};

// A marker under 8 s old means another window (or this one) shows this gift; an older one is
// left over from a window that went before removing it. Windows that get the same gift at
// once each write their claim; storage settles on one of them, and only that window shows it.
export const CLAIM_SETTLE_MS = 150;
async function claimMarker(kind, payload) {
  const key = markerKey(kind, payload);
  const now = Date.now();
  const had = storage.local.get(key);
  if (had !== null) {
    if (markerFresh(had, now)) return false;
    storage.local.remove(key);
  }
  const mine = markerValue(now, Math.random().toString(36).slice(2));
  storage.local.set(key, mine);
  await new Promise((r) => setTimeout(r, CLAIM_SETTLE_MS));
  const won = storage.local.get(key) === mine || storage.local.get(key) === null;
  if (won) {
    setTimeout(() => {
      if (storage.local.get(key) === mine) storage.local.remove(key);
    }, MARKER_LIFE_MS);
  }
  return won;
}

function containerFor(host) {
  if (host) {
    let box = [...host.children].find((c) => c.classList.contains('gift-popup-container'));
    if (!box) {
      box = document.createElement('div');
      box.className = 'gift-popup-container in-room';
      host.appendChild(box);
    }
    return box;
  }
  let box = document.getElementById('gift-popup-container');
  if (!box) {
    box = document.createElement('div');
    box.id = 'gift-popup-container';
    box.className = 'gift-popup-container';
    document.body.appendChild(box);
  }
  return box;
}

const confettiHtml = Array.from({ length: 14 }, () => '<span class="gift-popup-confetti"></span>').join('');

export function showGiftReceivedPopup(kind, payload) {
  if (!payload || typeof payload !== 'object' || payload.fromDm === true) return;
  const code = typeof payload.channelCode === 'string' || typeof payload.channelCode === 'number' ? String(payload.channelCode) : '';
  const host = code ? roomHost(code) : null;
  if (code && !host) return;
  const content = cardContent(kind, payload, look);
  if (!content) return;
  claimMarker(kind, payload).then((won) => {
    if (won && (!code || roomHost(code) === host)) showGiftPopup({ iconHtml: content.iconHtml || '🎁', descHtml: content.descHtml, host });
  });
}

function showGiftPopup({ iconHtml, descHtml, host }) {
  const card = document.createElement('div');
  card.className = 'gift-popup';
  card.innerHTML = '<div class="gift-popup-card"><div class="gift-popup-box">'
    + `<div class="gift-popup-box-reveal">${iconHtml}</div></div>`
    + `<div class="gift-popup-text"><div class="gift-popup-title">🎁 Gift Received!</div><div class="gift-popup-desc">${descHtml}</div></div>`
    + '<button type="button" class="gift-popup-close" aria-label="Dismiss">×</button><div class="gift-popup-progress"></div></div>'
    + `<div class="gift-popup-fx" aria-hidden="true"><span class="gift-popup-ring"></span><span class="gift-popup-confetti-wrap">${confettiHtml}</span></div>`;
  containerFor(host).appendChild(card);
  let gone = false;
  const remove = () => {
    if (gone) return;
    gone = true;
    card.classList.add('removing');
    card.classList.remove('show', 'opened');
    setTimeout(() => card.remove(), CARD_OUT_MS);
  };
  card.querySelector('.gift-popup-close').addEventListener('click', (e) => {
    e.stopPropagation();
    remove();
  });
  requestAnimationFrame(() => {
    if (gone) return;
    card.classList.add('show');
    requestAnimationFrame(() => {
      const bar = card.querySelector('.gift-popup-progress');
      if (bar) bar.classList.add('running');
    });
    setTimeout(() => {
      if (!gone) card.classList.add('opened');
    }, CARD_OPEN_MS);
  });
  setTimeout(remove, CARD_MS);
}

export const giftKinds = () => Object.keys(GIFT_KINDS);
