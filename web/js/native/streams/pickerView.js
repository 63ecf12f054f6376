// The "Live Screens" popup of a room: the members sharing a screen (the user left out), each
// with Watch, above the toolbar's view-screen button; at most one per room.
import { escapeHtml, seams } from '../core/index.js';
import { memberColor, openScreenWindow, watchableSharers } from './controls.js';

const Z_ABOVE_ROOM = 10;
const ANCHOR_GAP_PX = 6;
const EDGE_MARGIN_PX = 8;

export const screenPickers = new Map(); // code -> {popup, anchor, offPress}

export const isPickerOpen = (code) => screenPickers.has(String(code));

export function closeScreenPicker(code) {
  const key = String(code);
  const open = screenPickers.get(key);
  if (!open) return;
  screenPickers.delete(key);
  open.offPress();
  open.popup.remove();
}

const pickerHtml = '<div class="room-screen-picker-header"><span class="room-screen-picker-icon" aria-hidden="true">🖥️</span>'
  + '<span class="room-screen-picker-title">Live Screens</span>'
  + '<button type="button" class="room-screen-picker-close" title="Close" aria-label="Close">✕</button></div>'
  + '<div class="room-screen-picker-list"></div>';

function rowHtml(sharer) {
  const name = sharer.username || 'Someone';
  const id = escapeHtml(sharer.userId);
  return `<div class="room-screen-picker-row" data-user-id="${id}"><span class="room-screen-picker-name">${escapeHtml(name)}</span>`
    + '<span class="room-screen-picker-live">LIVE</span>'
    + `<button type="button" class="room-screen-picker-watch" data-user-id="${id}" data-username="${escapeHtml(name)}">Watch</button></div>`;
}

export function renderScreenPickerList(code) {
  const key = String(code);
  const open = screenPickers.get(key);
  if (!open) return;
  const list = open.popup.querySelector('.room-screen-picker-list');
  const sharers = watchableSharers(key);
  const listHtml = sharers.map(rowHtml).join('');
  list.innerHTML = listHtml;
  sharers.forEach((s, i) => {
    const row = list.children[i];
    // css-checked: memberColor gives a safeHexColor value or null
    row.querySelector('.room-screen-picker-name').style.color = memberColor(key, s.userId) || '';
    row.querySelector('.room-screen-picker-watch').addEventListener('click', (e) => {
      e.stopPropagation();
      openScreenWindow(key, s.userId, s.username || 'Someone');
      closeScreenPicker(key);
    });
  });
}

function zIndexFor(code) {
  const frame = document.getElementById(`room-float-modal-${code}`);
  const own = frame ? Number.parseInt(frame.style.zIndex, 10) : NaN;
  const base = Number.isFinite(own) ? own : Number(seams.call('topRoomZ')) || 0;
  return base + Z_ABOVE_ROOM;
}

export function openScreenPicker(code, anchor) {
  const key = String(code);
  closeScreenPicker(key);
  if (!anchor || !watchableSharers(key).length) return;
  const popup = document.createElement('div');
  popup.className = 'room-screen-picker-popup';
  popup.setAttribute('role', 'menu');
  popup.dataset.roomCode = key;
  popup.innerHTML = pickerHtml;
  const at = anchor.getBoundingClientRect();
  popup.style.position = 'fixed';
  popup.style.zIndex = String(zIndexFor(key));
  popup.style.bottom = `${window.innerHeight - at.top + ANCHOR_GAP_PX}px`;
  popup.style.left = `${at.left}px`;
  document.body.appendChild(popup);
  let pressArmed = null;
  const onPress = (e) => {
    if (popup.contains(e.target) || anchor.contains(e.target)) return;
    closeScreenPicker(key);
  };
  const offPress = () => {
    clearTimeout(pressArmed);
    document.removeEventListener('pointerdown', onPress, true);
  };
  // From the next turn, so the press that opened it does not close it.
  pressArmed = setTimeout(() => document.addEventListener('pointerdown', onPress, true), 0);
  screenPickers.set(key, { popup, anchor, offPress });
  popup.querySelector('.room-screen-picker-close').addEventListener('click', (e) => {
    e.stopPropagation();
    closeScreenPicker(key);
  });
  renderScreenPickerList(key);
  requestAnimationFrame(() => {
    // Layout sizes, so the entering scale does not shrink them. Its width grows with the room it
    // has on the right, so it is measured again after each move until it fits.
    for (let i = 0; i < 3 && popup.offsetLeft + popup.offsetWidth > window.innerWidth - EDGE_MARGIN_PX; i++) {
      popup.style.left = `${Math.max(EDGE_MARGIN_PX, window.innerWidth - popup.offsetWidth - EDGE_MARGIN_PX)}px`;
    }
  });
}
