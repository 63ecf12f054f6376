// The services shop: the member's plans from the server's "my-*" events, the shop drawn in the
// services pop-out (or in the page without a host window factory), its tabs, durations and
// settings, purchases, the confirmation, and the room menu's entry. Money requests: sent only
// while connected; one purchase in flight per window, its buttons disabled through redraws
// and reopening; unanswered after 6 s the outcome is unknown, not failed: nothing is sent
// again, fresh state is asked for and the buttons come back once both answers came; a late
// success still counts.
import {
  appWindow, channelList, events, getCurrentUser, getSocket, hostBridge, isPopout, openServicesPopout, patchCurrentUser, popoutKind, query,
  registerPopoutView, seams, serverSettings,
} from '../core/index.js';
import { fetchServices, serviceCatalog } from './catalog.js';
import { createFlights, createRefreshWait } from './giftStore.js';
import { applyRoomGiftState, giftRoom, roomGiftBusy } from './roomGifts.js';
import {
  MONTHS, PURCHASE_WAIT_MS, REFRESH_MS, SAVED_MS, badgeCountHint, badgeOptions, durationHidden, emptyPlans, giftRoomHint, giftRoomTargets,
  hasRoomRights, readSeniorIds, readSlotEvent, shopTabs, SLOT_EVENTS,
} from './shopStore.js';
import { confirmHtml, shopHtml } from './shopView.js';
import { openCashIn, walletCents } from './wallet.js';

const SHOP_ID = 'room-services-modal';
const CONFIRM_ID = 'svc-confirm-modal';
const RETARGET = 'bramlyne-services-retarget';
const CHANGED = 'bramlyne-services-changed';
const FRESH_EVENTS = ['my-subscription', 'wallet-balance'];
const PURCHASE = 'purchase';

let plans = emptyPlans();
// servicesTargetRoom: null for none, undefined once the shop is closed.
let target;
let seniors = [];
let ui = null; // the open shop's choices: tab, months, crownTab, giftTab, giftTarget, badgeChoice, badgeCount, badgeStatus
let refreshTimer = null;
let savedTimer = null;
const flights = createFlights();
let purchase = null; // {id, tier, subType, timer, refresh}
let late = []; // purchases whose wait ended unanswered: a later success still counts

const byId = (id) => document.getElementById(id);
const send = (event, payload) => {
  const s = getSocket();
  if (!s || !s.connected) return false;
  if (payload === undefined) s.emit(event);
  else s.emit(event, payload);
  return true;
};
const inServicesPopout = () => isPopout && popoutKind === 'services';
const enabled = () => serverSettings.services_enabled === 'true';
const roomOf = (code) => (code === null || code === undefined ? null : (Array.isArray(channelList) ? channelList : []).find((c) => c && String(c.code) === String(code)) || null);

export const mySubscription = () => plans.user;

function model() {
  const user = getCurrentUser();
  const rights = hasRoomRights(user?.id, roomOf(target), seniors);
  const catalog = serviceCatalog();
  const targets = giftRoomTargets(channelList, user?.id);
  return {
    ...ui, popout: inServicesPopout(), enabled: enabled(), plans, catalog, now: Date.now(), cents: walletCents(), rights, targets, display: user?.badgeDisplay,
    busy: (gift) => (gift ? false : flights.busy(PURCHASE)),
    isPending: (card) => !!purchase && purchase.tier === card.entry.id && purchase.subType === card.kind,
  };
}

// --- drawing -------------------------------------------------------------------------------------

function defaults(tab = 'user', months = 1) {
  const m = { ...model(), tab, months };
  const { options, count } = badgeOptions(m);
  const chosen = options.find((o) => o.on);
  return { tab, months, crownTab: 'user', giftTab: 'color', giftTarget: target !== null && target !== undefined ? String(target) : '', badgeChoice: chosen ? chosen.tier : null, badgeCount: count, badgeStatus: '' };
}

function draw() {
  const overlay = byId(SHOP_ID);
  if (!overlay || !ui) return;
  const m = model();
  const tabs = shopTabs(m).map((t) => t.tab);
  if (!tabs.includes(ui.tab)) ui.tab = 'user';
  if (!m.targets.some((t) => t.code === ui.giftTarget)) ui.giftTarget = '';
  overlay.innerHTML = shopHtml({ ...m, ...ui });
  for (const kind of ['room', 'room_crown']) {
    if (!roomGiftBusy(kind)) continue;
    for (const b of overlay.querySelectorAll(`.svc-giftroom-btn[data-gift-kind="${kind}"]`)) b.disabled = true;
  }
  applyRoomGiftState(overlay);
}

// Draws the shop for a room. keep: a redraw that keeps the tab and the duration; without it an
// open shop closes.
export function openServices(roomCode, keep = false) {
  const open = byId(SHOP_ID);
  const noted = open && ui ? { tab: ui.tab, months: ui.months } : null;
  if (open) open.remove();
  if (open && !keep) {
    ui = null;
    target = undefined;
    return;
  }
  target = roomCode === undefined || roomCode === '' ? null : roomCode;
  ui = keep && noted ? defaults(noted.tab, noted.months) : defaults();
  const overlay = document.createElement('div');
  overlay.id = SHOP_ID;
  overlay.className = `room-services-modal${inServicesPopout() ? ' popout-modal-frame' : ''}`;
  overlay.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + 1);
  overlay.addEventListener('click', onClick);
  overlay.addEventListener('change', onChange);
  document.body.appendChild(overlay);
  draw();
  if (!keep) send('get-my-subscription');
}

export function closeServices() {
  const open = byId(SHOP_ID);
  if (inServicesPopout()) {
    if (appWindow) appWindow.close().catch(() => {});
    return;
  }
  if (open) open.remove();
  ui = null;
  target = undefined;
}

// Redraws an open shop 50 ms later; calls within the 50 ms are one.
export function refreshServices() {
  if (!byId(SHOP_ID) || refreshTimer) return;
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    if (byId(SHOP_ID)) openServices(target, true);
  }, REFRESH_MS);
}

export function applyServicesVisibility() {
  const shown = enabled();
  for (const el of document.querySelectorAll('.room-menu-services-item')) el.style.display = shown ? '' : 'none';
}

// --- the confirmation ----------------------------------------------------------------------------

export function confirmServicePurchase(details) {
  byId(CONFIRM_ID)?.remove();
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.id = CONFIRM_ID;
    overlay.className = 'svc-confirm-modal';
    overlay.style.zIndex = String(Math.max((Number(seams.call('topRoomZ')) || 0) + 1, Number(byId(SHOP_ID)?.style.zIndex) || 0) + 1);
    overlay.innerHTML = confirmHtml(details);
    const done = (yes) => {
      document.removeEventListener('keydown', onKey, true);
      overlay.remove();
      resolve(yes);
    };
    const onKey = (ev) => {
      if (ev.key !== 'Escape') return;
      ev.stopPropagation();
      done(false);
    };
    overlay.addEventListener('click', (ev) => {
      if (ev.target === overlay || ev.target.closest('.svc-confirm-cancel')) done(false);
      else if (ev.target.closest('.svc-confirm-yes')) done(true);
    });
    document.addEventListener('keydown', onKey, true);
    document.body.appendChild(overlay);
    overlay.querySelector('.svc-confirm-yes')?.focus();
  });
}

// --- purchases -----------------------------------------------------------------------------------

function cardName(btn) {
  const card = btn.closest('.svc-tier-card, .svc-crown-item, .svc-badge-card');
  const el = card && card.querySelector('.svc-tier-name, .svc-crown-name, .svc-badge-name');
  return (el && el.textContent.trim()) || btn.dataset.tier || '';
}
const costOf = (btn) => {
  const t = btn.querySelector('.svc-tier-btn-cost')?.textContent.replace(/[^\d]/g, '');
  const n = Number.parseInt(t || btn.dataset.baseCost || '0', 10);
  return Number.isSafeInteger(n) ? n : 0;
};

async function buy(btn) {
  if (flights.busy(PURCHASE)) return;
  const tier = btn.dataset.tier;
  const subType = btn.dataset.subType || 'user';
  const months = Number(btn.dataset.months) || 1;
  const yes = await confirmServicePurchase({ icon: '✨', name: cardName(btn), action: btn.dataset.actionLabel || 'Confirm', cost: costOf(btn), months });
  if (!yes || flights.busy(PURCHASE)) return;
  const id = flights.start(PURCHASE);
  purchase = { id, tier, subType, timer: null, refresh: null };
  const sent = send('wallet-buy-subscription', { tier, subType, months, roomCode: target ?? null });
  purchase.timer = setTimeout(() => unanswered(id, sent), PURCHASE_WAIT_MS);
  draw();
}

function endPurchase() {
  if (!purchase) return;
  clearTimeout(purchase.timer);
  flights.end(PURCHASE, purchase.id);
  purchase = null;
  draw();
}

// The wait ran out: without a request that is all; with one the outcome is unknown until the
// fresh plans and balance came.
function unanswered(id, sent) {
  if (!purchase || purchase.id !== id) return;
  if (!sent) {
    endPurchase();
    return;
  }
  late.push({ tier: purchase.tier, subType: purchase.subType });
  purchase.refresh = createRefreshWait(FRESH_EVENTS);
  send('get-my-subscription');
  send('get-wallet-balance');
}

function onFresh(event) {
  if (purchase && purchase.refresh && purchase.refresh.seen(event)) endPurchase();
}

// After a completed purchase: the main window hears of it (the core asks for the new plans and
// balance there) and the shop closes; in the pop-out the window closes once the receipt has
// been read.
function purchased() {
  if (inServicesPopout()) {
    hostBridge.emitTo('main', CHANGED, {}).catch(() => {});
    byId(SHOP_ID)?.remove();
    ui = null;
    closeAfterReceipt();
  } else {
    closeServices();
  }
}

function closeAfterReceipt() {
  const close = () => appWindow && appWindow.close().catch(() => {});
  if (!byId('wallet-receipt-modal')) {
    close();
    return;
  }
  const watch = new MutationObserver(() => {
    if (byId('wallet-receipt-modal')) return;
    watch.disconnect();
    close();
  });
  watch.observe(document.body, { childList: true });
}

function onPurchaseSuccess(p) {
  const r = p !== null && typeof p === 'object' ? p : {};
  const matches = (x) => x.tier === r.tier && x.subType === r.subType;
  const i = late.findIndex(matches);
  if (i >= 0) {
    late.splice(i, 1);
    if (purchase && purchase.refresh && matches(purchase)) endPurchase();
    purchased();
    return;
  }
  if (!purchase || purchase.refresh) return;
  // The wait ends with the first success, matching or not.
  const hit = matches(purchase);
  endPurchase();
  if (hit) purchased();
}

// A shortage or a refusal is an answer: the wait ends.
function onPurchaseRefused() {
  if (purchase && !purchase.refresh) endPurchase();
}

// --- clicks --------------------------------------------------------------------------------------

function gift(btn) {
  const select = byId('svc-giftroom-select');
  const code = select ? select.value : '';
  if (!code || roomGiftBusy(btn.dataset.giftKind)) return;
  const option = select.options[select.selectedIndex];
  const targetName = (option && option.textContent) || code;
  const months = Number(btn.dataset.months) || 1;
  const cost = costOf(btn);
  confirmServicePurchase({ icon: '🎁', name: `${cardName(btn)} to ${targetName}`, action: 'Gift', cost, months }).then((yes) => {
    if (!yes || !byId(SHOP_ID)) return;
    const live = byId(SHOP_ID).querySelector(`.svc-giftroom-btn[data-gift-kind="${btn.dataset.giftKind}"][data-tier="${btn.dataset.tier}"]`) || btn;
    giftRoom({
      giftKind: btn.dataset.giftKind, tier: btn.dataset.tier, months, cost, roomCode: code, targetName, channelCode: target ?? null,
      button: live, status: byId('svc-giftroom-status'),
    });
  });
}

function toggleBadge(tier) {
  ui.badgeChoice = ui.badgeChoice === tier ? null : tier;
  ui.badgeCount = ui.badgeChoice ? 1 : 0;
  for (const o of document.querySelectorAll('.svc-my-badge-opt')) o.classList.toggle('svc-my-badge-opt--on', o.dataset.tier === ui.badgeChoice);
  ui.badgeStatus = '';
  const status = byId('svc-my-badge-status');
  if (status) status.textContent = '';
  const hint = byId('svc-my-badge-count-hint');
  if (hint) hint.textContent = badgeCountHint(ui.badgeCount);
}

function saveDisplay() {
  if (!send('set-badge-display', { badges: ui.badgeChoice ? [ui.badgeChoice] : [] })) return;
  const text = '✅ Saved!';
  ui.badgeStatus = text;
  const status = byId('svc-my-badge-status');
  if (status) status.textContent = text;
  clearTimeout(savedTimer);
  savedTimer = setTimeout(() => {
    const el = byId('svc-my-badge-status');
    if (el && el.textContent === text) el.textContent = '';
    if (ui && ui.badgeStatus === text) ui.badgeStatus = '';
  }, SAVED_MS);
}

function showTab(tab) {
  ui.tab = tab;
  const overlay = byId(SHOP_ID);
  for (const b of overlay.querySelectorAll('.svc-type-tab')) b.classList.toggle('active', b.dataset.tab === tab);
  for (const p of overlay.querySelectorAll('.svc-type-panel')) p.hidden = p.dataset.panel !== tab;
  const bar = byId('svc-duration-bar');
  if (bar) bar.hidden = durationHidden(tab);
}

function subTab(attr, panelAttr, key, value) {
  ui[key] = value;
  const overlay = byId(SHOP_ID);
  for (const b of overlay.querySelectorAll(`[${attr}]`)) b.classList.toggle('active', b.getAttribute(attr) === value);
  for (const p of overlay.querySelectorAll(`[${panelAttr}]`)) p.hidden = p.getAttribute(panelAttr) !== value;
}

function onClick(ev) {
  const overlay = byId(SHOP_ID);
  if (!ui || !overlay) return;
  if (ev.target === overlay) {
    if (!inServicesPopout()) closeServices();
    return;
  }
  const el = ev.target.closest('button');
  if (!el || el.disabled) return;
  if (el.id === 'room-services-close') closeServices();
  else if (el.id === 'svc-wallet-chip' || el.classList.contains('svc-wallet-cashin-btn')) topUp();
  else if (el.classList.contains('svc-type-tab')) showTab(el.dataset.tab);
  else if (el.classList.contains('svc-crown-subtab')) subTab('data-crown-tab', 'data-crown-panel', 'crownTab', el.dataset.crownTab);
  else if (el.classList.contains('svc-giftroom-subtab')) subTab('data-giftroom-tab', 'data-giftroom-panel', 'giftTab', el.dataset.giftroomTab);
  else if (el.classList.contains('svc-duration-pill')) {
    const months = Number(el.dataset.months);
    if (MONTHS.includes(months)) {
      ui.months = months;
      draw();
    }
  } else if (el.classList.contains('svc-giftroom-btn')) gift(el);
  else if (el.classList.contains('svc-tier-btn-pay')) buy(el);
  else if (el.classList.contains('svc-my-badge-opt')) toggleBadge(el.dataset.tier);
  else if (el.id === 'svc-my-save-btn') saveDisplay();
}

function onChange(ev) {
  if (!ui || ev.target.id !== 'svc-giftroom-select') return;
  ui.giftTarget = ev.target.value;
  const chosen = giftRoomTargets(channelList, getCurrentUser()?.id).find((t) => t.code === ui.giftTarget);
  const hint = byId('svc-giftroom-hint');
  if (hint) hint.textContent = giftRoomHint(chosen ? chosen.room : null, serviceCatalog());
}

function topUp() {
  if (!inServicesPopout()) closeServices();
  openCashIn();
}

// --- the pop-out and the page --------------------------------------------------------------------

export function renderServicesPopout() {
  if (appWindow) appWindow.setTitle('Services').catch(() => {});
  seniors = readSeniorIds(query.seniors);
  const room = typeof query.room === 'string' && query.room ? query.room : null;
  const start = () => openServices(room);
  if (serviceCatalog().user.length) start();
  else fetchServices().then(start, start);
  hostBridge.onWindowEvent(RETARGET, { from: hostBridge.ANY_WINDOW }, (p) => {
    const code = p && typeof p.code === 'string' && p.code ? p.code : null;
    seniors = readSeniorIds(p && p.seniors);
    if (!byId(SHOP_ID)) {
      openServices(code);
      return;
    }
    target = code;
    openServices(code, true);
  }).catch(() => {});
}

function openInPage(roomCode) {
  seniors = readSeniorIds(seams.call('roomSeniorEnforcers', roomCode));
  openServices(roomCode === undefined || roomCode === null || roomCode === '' ? null : String(roomCode));
}

// --- the server's events -------------------------------------------------------------------------

function onSlot(event, payload) {
  const read = readSlotEvent(event, payload);
  if (!read) return;
  plans = { ...plans, [read.slot]: read.value };
  if (read.slot === 'user') {
    // The user record's change also applies every room's settings again (a tier's features
    // switch room controls).
    patchCurrentUser({ mySubscription: read.value });
    for (const code of seams.call('visibleRoomCodes') || []) seams.call('renderSenderName', code);
  }
  if (read.slot === 'highlight') patchCurrentUser({ highlightTier: read.value ? read.value.tier : null });
  if (read.slot !== 'room') refreshServices();
}

function onBadgeDisplay(p) {
  const badges = p && Array.isArray(p.badges) ? p.badges.filter((t) => typeof t === 'string') : [];
  patchCurrentUser({ badgeDisplay: badges });
}

export function install() {
  for (const event of Object.keys(SLOT_EVENTS)) {
    events.registerSocketHandler(event, (p) => {
      onSlot(event, p);
      if (FRESH_EVENTS.includes(event)) onFresh(event);
    }, 'economy');
  }
  events.registerSocketHandler('wallet-balance', () => onFresh('wallet-balance'), 'economy');
  events.registerSocketHandler('wallet-purchase-success', onPurchaseSuccess, 'economy');
  events.registerSocketHandler('wallet-insufficient', onPurchaseRefused, 'economy');
  events.registerSocketHandler('badge-display-updated', onBadgeDisplay, 'economy');

  seams.provide('mySubscription', mySubscription);
  seams.provide('myRoomSubscription', () => plans.room);
  seams.provide('refreshServicesView', refreshServices);
  seams.provide('openServicesInPage', openInPage);
  // The whole settings map redraws an open shop; a single change shows on its next redraw.
  seams.addHook('serverSettingsApplied', ({ key } = {}) => {
    applyServicesVisibility();
    if (key === null) refreshServices();
  });
  registerPopoutView('services', renderServicesPopout);

  // The room menu's entry opens the shop for that room.
  seams.addHook('roomBuilt', (code, frame) => {
    for (const item of frame.querySelectorAll('[data-action="open-services"]')) {
      item.addEventListener('click', () => openServicesPopout(code));
    }
  });
  seams.addHook('logoutTeardown', () => {
    plans = emptyPlans();
    late = [];
    if (purchase) clearTimeout(purchase.timer);
    purchase = null;
    flights.clear();
    byId(SHOP_ID)?.remove();
    ui = null;
    target = undefined;
  });
}
