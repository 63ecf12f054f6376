// Gifts between members, room gifts and mic gifts: the seams others call, the server's gift
// events, the gift pop-out's view and the mic-gift catalogue fetched on connect.
import {
  WebviewWindowFactory, addConnectStep, events, isPopout, openGiftWindow, precreateGiftWindow, registerPopoutView, rest, seams,
  showToast,
} from '../core/index.js';
import { GIFT_KIND_NAMES, RECEIVED_EVENTS, receivedNotice } from './giftStore.js';
import {
  closeGiftWindow, onInsufficient, refreshGiftWindow, renderGiftPopout, showGiftReceivedPopup, showGiftWindow,
} from './giftView.js';
import { createMicGiftCatalog } from './micGiftStore.js';
import { micGiftConnectionLost, openMicGiftDialog, showMicGiftEffect, useMicGiftCatalog } from './micGiftView.js';
import { ROOM_GIFT_EVENTS, onRoomGiftEvent, resetRoomGifts } from './roomGifts.js';

const micGifts = createMicGiftCatalog();
useMicGiftCatalog(micGifts);

const quiet = (p) => Promise.resolve(p).catch(() => {});

// The server's list replaces the built-in one only when it holds gifts; failures keep it.
export async function fetchGifts() {
  const res = await rest.apiGet('/api/gifts', { auth: true });
  if (res.ok) micGifts.replace(res.data);
}

function onGiftsUpdated() {
  quiet(fetchGifts().then(() => seams.call('renderGiftManager')));
}

function onReceived(event, payload) {
  const notice = receivedNotice(event, payload);
  if (notice) showToast(notice, 'success');
  if (payload && typeof payload === 'object') showGiftReceivedPopup(RECEIVED_EVENTS[event].card, payload);
}

export function install() {
  seams.provide('openGiftInPage', (target) => {
    if (target && typeof target === 'object') showGiftWindow({ ...target, name: target.name || 'this user' });
  });
  const open = (kind) => (userId, name, roomCode, tier) => quiet(openGiftWindow(kind, userId, name, kind === 'color' ? tier : '', roomCode));
  seams.provide('openGiftColor', open('color'));
  seams.provide('openGiftBadge', open('badge'));
  seams.provide('openGiftCrown', open('crown'));
  seams.provide('openGiftHighlight', open('highlight'));
  // Made ahead only when a caller forces it (the members menu on its gift sub-menu).
  seams.provide('precreateGiftWindow', (force) => {
    if (force === true && !isPopout && WebviewWindowFactory) quiet(precreateGiftWindow());
  });
  seams.provide('refreshGiftWindow', refreshGiftWindow);
  seams.provide('showMicGiftEffect', showMicGiftEffect);
  seams.provide('openMicGiftDialog', openMicGiftDialog);
  seams.provide('fetchGifts', () => quiet(fetchGifts()));

  registerPopoutView('gift', () => quiet(renderGiftPopout()));
  addConnectStep('gifts', () => quiet(fetchGifts()));

  for (const kind of GIFT_KIND_NAMES) {
    events.registerSocketHandler(`gift-${kind}-insufficient`, (p) => onInsufficient(kind, p), 'economy');
  }
  for (const event of Object.keys(RECEIVED_EVENTS)) {
    events.registerSocketHandler(event, (p) => onReceived(event, p), 'economy');
  }
  for (const event of ROOM_GIFT_EVENTS) {
    events.registerSocketHandler(event, (p) => onRoomGiftEvent(event, p), 'economy');
  }
  events.registerSocketHandler('mic-gift-fx', (p) => showMicGiftEffect(p), 'economy');
  events.registerSocketHandler('gifts-updated', onGiftsUpdated, 'economy');
  // After the wallet's own handlers (installed first): the window shows the new balance.
  for (const event of ['wallet-balance', 'wallet-credited', 'wallet-coins-credited', 'wallet-coins-updated', 'wallet-purchase-success']) {
    events.registerSocketHandler(event, refreshGiftWindow, 'economy');
  }

  // The send button follows the balance (the wallet redraws it) and the connection.
  seams.addHook('connected', refreshGiftWindow);
  seams.addHook('connectionLost', () => {
    refreshGiftWindow();
    micGiftConnectionLost();
  });
  // A mic gift's acknowledgement never comes over a dropped connection, even one back before
  // the lost state shows.
  seams.addHook('socketCreated', (socket) => socket.on('disconnect', micGiftConnectionLost));
  seams.addHook('logoutTeardown', () => {
    closeGiftWindow();
    resetRoomGifts();
  });
}
