// What remote control draws: the inline cards in a room's message list, the consent prompt (card
// or modal), the controller's modal with the picture and the "Being controlled by" banner.
import { ROOM_Z_BASE, escapeHtml, seams } from '../core/index.js';
import { CARD_LIST_MAX, CARD_SETTLE_MS, TEXT, texts } from './remoteStore.js';

const quietly = (fn) => {
  try {
    fn();
  } catch {
    // the element is gone already
  }
};

// The overlays keep their order (modal, banner, consent) above the room windows, which stack
// from ROOM_Z_BASE up as they are raised.
function overRooms(el, step) {
  el.style.zIndex = String(Math.max(ROOM_Z_BASE, Number(seams.call('topRoomZ')) || 0) + 1000 + step);
}

export const roomList = (code) => (code === null || code === undefined || code === '' ? null
  : document.getElementById(`room-float-messages-${code}`));

export function cardHtml(title, sub = '') {
  const subHtml = sub ? `<div class="remote-control-inline-sub">${escapeHtml(sub)}</div>` : '';
  return `<div class="remote-control-inline-title">${escapeHtml(title)}</div>${subHtml}`;
}

// Appends a card to the room's list in this window (none when the list is absent), keeping the
// list at its limit and showing the card.
export function postRemoteControlCard(code, markupHtml) {
  const list = roomList(code);
  if (!list) return null;
  const empty = list.querySelector('.room-float-empty');
  if (empty) empty.remove();
  const card = document.createElement('div');
  card.className = 'system-message remote-control-inline-card';
  card.innerHTML = markupHtml;
  list.appendChild(card);
  while (list.children.length > CARD_LIST_MAX) list.firstElementChild.remove();
  requestAnimationFrame(() => {
    list.scrollTop = list.scrollHeight;
  });
  return card;
}

export function settleRemoteControlCard(card, markupHtml, delay = CARD_SETTLE_MS) {
  if (!card) return;
  card.innerHTML = markupHtml;
  setTimeout(() => quietly(() => card.remove()), delay);
}

// The consent prompt: an inline card in the room's list (place "card") or a modal. onAnswer
// gets true for Accept, false for Decline.
export function showPrompt(where, code, name, seconds, onAnswer) {
  const place = where === 'card' && roomList(code) ? 'card' : 'modal';
  const part = place === 'card' ? 'inline' : 'request';
  const innerHtml = `<div class="remote-control-${part}-title">${escapeHtml(texts.promptTitle(name))}</div>`
    + `<div class="remote-control-${part}-sub">${escapeHtml(TEXT.promptSub)}</div>`
    + `<div class="remote-control-${part}-countdown">Auto-declining in <span>${escapeHtml(String(seconds))}</span>s</div>`
    + `<div class="remote-control-${part}-actions">`
    + `<button type="button" class="remote-control-decline-btn">${escapeHtml(TEXT.decline)}</button>`
    + `<button type="button" class="remote-control-accept-btn">${escapeHtml(TEXT.accept)}</button></div>`;
  let root;
  if (place === 'card') {
    root = postRemoteControlCard(code, innerHtml);
  } else {
    root = document.createElement('div');
    root.className = 'remote-control-request-modal';
    const box = document.createElement('div');
    box.className = 'remote-control-request-box';
    box.innerHTML = innerHtml;
    root.appendChild(box);
    overRooms(root, 70);
    document.body.appendChild(root);
  }
  root.querySelector('.remote-control-decline-btn').addEventListener('click', () => onAnswer(false));
  root.querySelector('.remote-control-accept-btn').addEventListener('click', () => onAnswer(true));
  const span = root.querySelector(`.remote-control-${part}-countdown span`);
  return {
    setCount: (n) => {
      span.textContent = String(Math.max(0, n));
    },
    remove: () => quietly(() => root.remove()),
  };
}

// The controller's modal: the title, Stop, the video and its status line.
export function showControllerModal(name, onStop) {
  const modal = document.createElement('div');
  modal.className = 'remote-control-modal';
  modal.innerHTML = '<div class="remote-control-modal-inner"><div class="remote-control-modal-header">'
    + `<span class="remote-control-modal-title">${escapeHtml(texts.modalTitle(name))}</span>`
    + `<button type="button" class="remote-control-stop-btn">${escapeHtml(TEXT.stop)}</button></div>`
    + '<div class="remote-control-video-wrap"><video class="remote-control-video" autoplay playsinline muted></video>'
    + `<div class="remote-control-status">${escapeHtml(TEXT.connecting)}</div></div></div>`;
  overRooms(modal, 50);
  document.body.appendChild(modal);
  modal.querySelector('.remote-control-stop-btn').addEventListener('click', onStop);
  const status = modal.querySelector('.remote-control-status');
  status.style.display = 'flex';
  return {
    modal,
    video: modal.querySelector('.remote-control-video'),
    setStatus: (text) => {
      status.textContent = text;
      status.style.display = text ? 'flex' : 'none';
    },
    remove: () => quietly(() => modal.remove()),
  };
}

// The banner of a controlled window; grant: the button that opens the system's accessibility
// settings stands before Stop.
export function showControlledBanner(name, { grant, onGrant, onStop }) {
  const banner = document.createElement('div');
  banner.className = 'remote-control-banner';
  const grantHtml = grant ? `<button type="button" class="remote-control-banner-grant">${escapeHtml(TEXT.grant)}</button>` : '';
  banner.innerHTML = '<span class="remote-control-banner-dot"></span>'
    + `<span class="remote-control-banner-text">${escapeHtml(texts.banner(name))}</span>`
    + `${grantHtml}<button type="button" class="remote-control-banner-stop">${escapeHtml(TEXT.stop)}</button>`;
  overRooms(banner, 60);
  document.body.appendChild(banner);
  banner.querySelector('.remote-control-banner-stop').addEventListener('click', onStop);
  if (grant) banner.querySelector('.remote-control-banner-grant').addEventListener('click', onGrant);
  return { banner, remove: () => quietly(() => banner.remove()) };
}
