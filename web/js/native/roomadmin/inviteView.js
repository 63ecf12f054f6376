// The invitation popup of a room window's Invite button: the online accepted friends, one
// "Invite" each, sent once. One popup per page; a click outside it and its button closes it.
import { getSocket, resolveMediaUrl, safeUrl, seams } from '../core/index.js';
import { invitePopupHtml, invitePosition, inviteRows } from './noticesStore.js';

const POPUP_ID = 'room-invite-popup';
let dropPopup = () => {};

const avatarSrc = (row) => (row.avatar ? safeUrl(resolveMediaUrl(row.avatar)) || '' : '');

export function closeInvitePopup() {
  dropPopup();
}

export function openInvitePopup(code, anchor) {
  dropPopup();
  document.getElementById(POPUP_ID)?.remove();
  if (code === undefined || code === null || code === '') return;
  const room = String(code);
  const rows = inviteRows(seams.call('acceptedFriends'), seams.call('onlineUserIds'));
  const popup = document.createElement('div');
  popup.id = POPUP_ID;
  popup.className = 'room-invite-popup';
  popup.setAttribute('role', 'dialog');
  popup.setAttribute('aria-label', 'Invite friends');
  popup.innerHTML = invitePopupHtml(rows, avatarSrc);
  const rect = anchor instanceof Element ? anchor.getBoundingClientRect() : { top: window.innerHeight, bottom: window.innerHeight, left: 8 };
  const { top, left } = invitePosition(rect, rows.length, window.innerWidth);
  popup.style.top = `${top}px`;
  popup.style.left = `${left}px`;
  // A broken avatar gives way to the initial.
  popup.addEventListener('error', (e) => {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || !img.classList.contains('room-invite-avatar-img')) return;
    const initial = document.createElement('span');
    initial.className = 'room-invite-initial';
    initial.textContent = img.parentElement ? img.parentElement.dataset.initial || '?' : '?';
    img.replaceWith(initial);
  }, true);
  popup.addEventListener('click', (e) => {
    const button = e.target instanceof Element ? e.target.closest('.room-invite-btn') : null;
    if (!button || button.disabled) return;
    const id = Number(button.dataset.invite);
    if (!Number.isSafeInteger(id)) return;
    const socket = getSocket();
    if (!socket || !socket.connected) return;
    socket.emit('room-invite-friend', { targetUserId: id, channelCode: room });
    button.textContent = 'Sent ✓';
    button.disabled = true;
    button.classList.add('sent');
  });
  const outside = (e) => {
    const t = e.target;
    if (t instanceof Node && (popup.contains(t) || (anchor instanceof Node && anchor.contains(t)))) return;
    dropPopup();
  };
  let armed = null;
  dropPopup = () => {
    clearTimeout(armed);
    document.removeEventListener('click', outside, true);
    popup.remove();
    dropPopup = () => {};
  };
  document.body.appendChild(popup);
  // From the next moment on: the click that opened it does not close it.
  armed = setTimeout(() => document.addEventListener('click', outside, true), 0);
}

export function install() {
  seams.provide('openInvitePopup', openInvitePopup);
  seams.addHook('logoutTeardown', closeInvitePopup);
}
