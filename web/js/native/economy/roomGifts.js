// Room colour and crown gifts from the shop's "Gift Room" tab. Money requests: sent only while
// connected; one of a kind in flight per window, its buttons disabled through the shop's
// redraws; unanswered after 9 s the outcome is unknown, not failed: nothing is sent again,
// fresh state is asked for and the buttons come back once both answers came. A late answer
// still counts, and a matching "sent" after an "error-msg" still shows success.
import { getSocket } from '../core/index.js';
import {
  ROOM_GIFT_TEXTS, ROOM_GIFT_WAIT_MS, createFlights, createRefreshWait, roomGiftEvents, roomGiftKind, roomGiftOutcome,
} from './giftStore.js';

const SENDING = 'Gifting…';
const REFRESH_EVENTS = ['my-subscription', 'wallet-balance'];
const flights = createFlights();
const gifts = new Map(); // wire kind -> the latest gift {kind, roomCode, tier, targetName, cost, id, settled, refresh}
let status = null; // {state, text}: the tab's latest line, put back after each redraw
let statusEl = null;

const connected = () => !!getSocket()?.connected;
const giftButtons = (root, giftKind) => [...(root ? root.querySelectorAll('.svc-giftroom-btn') : [])]
  .filter((b) => (b.dataset.giftKind === 'room_crown' ? 'crown' : 'color') === roomGiftKind(giftKind));

function show(state, text) {
  status = { state, text };
  if (statusEl && statusEl.isConnected) paint(statusEl);
}

function paint(el) {
  if (!status) return;
  el.textContent = status.text;
  el.dataset.state = status.state;
  el.hidden = false;
}

export const roomGiftBusy = (giftKind) => flights.busy(roomGiftKind(giftKind));

// After each shop draw: the kinds in flight stay disabled, the status line is put back.
export function applyRoomGiftState(root) {
  if (!root) return;
  for (const kind of ['room', 'room_crown']) {
    if (!roomGiftBusy(kind)) continue;
    for (const b of giftButtons(root, kind)) b.disabled = true;
  }
  const el = root.querySelector('.svc-giftroom-status');
  if (el) {
    statusEl = el;
    paint(el);
  }
}

function restore(gift) {
  if (!gift.button || !gift.button.isConnected) return;
  gift.button.disabled = false;
  // The button's own markup from before the send.
  if (gift.contentHtml !== undefined) gift.button.innerHTML = gift.contentHtml;
}

function release(gift) {
  flights.end(gift.kind, gift.id);
  restore(gift);
  // Gifts too dear for the chosen duration stay disabled.
  for (const b of giftButtons(document, gift.kind === 'crown' ? 'room_crown' : 'room')) b.disabled = b.dataset.short === '1';
}

// Starts a gift after the member confirmed it; false when nothing was sent.
export function giftRoom({ giftKind, tier, months, cost, roomCode, targetName, channelCode, button, status: el }) {
  const kind = roomGiftKind(giftKind);
  if (el) statusEl = el;
  if (!roomCode || flights.busy(kind)) return false;
  const gift = {
    kind, roomCode: String(roomCode), tier: String(tier), targetName: String(targetName || roomCode), cost: Number(cost) || 0,
    id: 0, settled: false, refresh: null, button, contentHtml: button ? button.innerHTML : undefined,
  };
  if (button) {
    button.disabled = true;
    button.textContent = SENDING;
  }
  show('pending', ROOM_GIFT_TEXTS.pending);
  if (!connected()) {
    // Nothing goes out; the wait still ends as the shop always said.
    setTimeout(() => {
      restore(gift);
      show('err', ROOM_GIFT_TEXTS.timedOut);
    }, ROOM_GIFT_WAIT_MS);
    return false;
  }
  gift.id = flights.start(kind);
  gifts.set(kind, gift);
  // Every button of this kind, not only the one pressed, until the gift ends.
  for (const b of giftButtons(document, giftKind)) b.disabled = true;
  gift.timer = setTimeout(() => unanswered(gift), ROOM_GIFT_WAIT_MS);
  getSocket().emit(roomGiftEvents(kind).send, {
    roomCode: gift.roomCode, tier: gift.tier, duration: Number(months) || 1, channelCode: channelCode || null,
  });
  return true;
}

function unanswered(gift) {
  if (gift.settled) return;
  gift.settled = 'unknown';
  show('pending', ROOM_GIFT_TEXTS.unknown);
  gift.refresh = createRefreshWait(REFRESH_EVENTS);
  const socket = getSocket();
  if (socket && socket.connected) {
    socket.emit('get-my-subscription');
    socket.emit('get-wallet-balance');
  }
}

// Every answer a room gift may get, and the fresh state an unanswered one waits for.
export function onRoomGiftEvent(event, payload) {
  for (const gift of gifts.values()) {
    if (gift.refresh && REFRESH_EVENTS.includes(event) && gift.refresh.seen(event)) {
      gift.refresh = null;
      release(gift);
    }
    const out = roomGiftOutcome(gift, event, payload);
    if (!out || gift.settled === 'ok') continue;
    if (out.state === 'ok') {
      gift.settled = 'ok';
      show('ok', out.text);
      finish(gift);
    } else if (!gift.settled) {
      gift.settled = 'err';
      show('err', out.text);
      finish(gift);
    } else if (gift.settled === 'unknown' && event !== 'error-msg') {
      // A late shortage is the server's word; an error text then may be about anything.
      gift.settled = 'err';
      show('err', out.text);
    }
  }
}

function finish(gift) {
  clearTimeout(gift.timer);
  gift.refresh = null;
  release(gift);
}

export const ROOM_GIFT_EVENTS = Object.freeze([
  'gift-room-color-sent', 'gift-room-color-insufficient', 'gift-room-crown-sent', 'gift-room-crown-insufficient', 'error-msg',
  ...REFRESH_EVENTS,
]);

export function resetRoomGifts() {
  for (const g of gifts.values()) clearTimeout(g.timer);
  gifts.clear();
  flights.clear();
  status = null;
}
