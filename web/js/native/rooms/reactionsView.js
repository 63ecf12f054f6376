// Reactions under a message (rooms and DM windows share the row), the tooltip naming who
// reacted, and the quick-reaction bar.
import {
  currentUser, escapeHtml, getSocket, resolveMediaUrl, safeHexColor, safeUrl, seams,
} from '../core/index.js';
import { QUICK_REACTIONS, isObject, reactionGroups } from './roomsStore.js';

const TIP_MARGIN = 8;
const TIP_GAP = 9;
const TIP_ARROW_INSET = 12;
const QUICK_WIDTH = 260;
const QUICK_ABOVE = 44;
const OUTSIDE_DELAY_MS = 10;

// Member-list colours of a room, set by the room windows: (code, userId) -> colour or null.
let memberColour = () => null;
export function setMemberColourSource(fn) {
  memberColour = typeof fn === 'function' ? fn : () => null;
}

function emojiFaceHtml(emoji) {
  const custom = seams.call('findCustomEmoji', emoji);
  if (isObject(custom) && typeof custom.url === 'string') {
    const src = safeUrl(resolveMediaUrl(custom.url)) || '';
    return `<img class="custom-emoji reaction-custom-emoji size-m" src="${escapeHtml(src)}" alt="${escapeHtml(custom.name || emoji)}" draggable="false">`;
  }
  return escapeHtml(emoji);
}

export function reactionsRowHtml(messageId, reactions, code) {
  const me = currentUser ? currentUser.id : null;
  const nameOf = (id, fallback) => seams.call('displayNameFor', id, fallback);
  const colourOf = (r) => (code ? memberColour(code, r.user_id) : null);
  const groups = reactionGroups(reactions, me, nameOf, colourOf);
  if (!groups.length) return '';
  installReactionTooltip();
  const buttons = groups.map((g) => `<button type="button" class="reaction-badge${g.own ? ' own' : ''}" data-emoji="${escapeHtml(g.emoji)}"`
    + ` data-reactors="${escapeHtml(JSON.stringify(g.reactors))}" aria-label="${escapeHtml(g.aria)}">`
    + `${emojiFaceHtml(g.emoji)} <span class="reaction-count">${g.count}</span></button>`);
  return `<div class="message-reactions" data-reactions-for="${escapeHtml(messageId)}">${buttons.join('')}</div>`;
}

// --- tooltip ---------------------------------------------------------------------------------

let tip = null;
let tipBadge = null;

function reactorsOf(badge) {
  try {
    const list = JSON.parse(badge.getAttribute('data-reactors') || '[]');
    return Array.isArray(list) ? list.filter((p) => Array.isArray(p) && typeof p[0] === 'string') : [];
  } catch {
    return [];
  }
}

function tipNamesHtml(list) {
  return list.map((p) => {
    const colour = safeHexColor(p[1]);
    const style = colour ? ` style="color:${colour}"` : '';
    return `<span class="reaction-tip-name"${style}>${escapeHtml(p[0])}</span>`;
  }).join(', ');
}

export function hideReactionTip() {
  tipBadge = null;
  if (!tip) return;
  tip.classList.remove('show');
}

// Centred over the badge, 8 px inside the page; below it when above would pass the top, and
// back above (8 px from the top at least) when below would pass the bottom.
export function placeTip(el, badge) {
  const r = badge.getBoundingClientRect();
  const w = el.offsetWidth;
  const h = el.offsetHeight;
  const pageW = document.documentElement.clientWidth || window.innerWidth;
  const pageH = document.documentElement.clientHeight || window.innerHeight;
  const centre = r.left + r.width / 2;
  const left = Math.max(TIP_MARGIN, Math.min(centre - w / 2, pageW - w - TIP_MARGIN));
  let top = r.top - TIP_GAP - h;
  el.removeAttribute('data-below');
  if (top < 0) {
    top = r.bottom + TIP_GAP;
    el.setAttribute('data-below', '1');
    if (top + h > pageH) {
      top = Math.max(TIP_MARGIN, r.top - TIP_GAP - h);
      el.removeAttribute('data-below');
    }
  }
  el.style.left = `${Math.round(left)}px`;
  el.style.top = `${Math.round(top)}px`;
  const arrow = Math.max(TIP_ARROW_INSET, Math.min(centre - left, w - TIP_ARROW_INSET));
  el.style.setProperty('--tip-arrow', `${Math.round(arrow)}px`);
}

function showTip(badge) {
  tipBadge = badge;
  const namesHtml = tipNamesHtml(reactorsOf(badge));
  tip.innerHTML = namesHtml;
  tip.classList.add('show');
  placeTip(tip, badge);
}

const badgeOf = (node) => (node && typeof node.closest === 'function' ? node.closest('.reaction-badge') : null);

// Once per page, on the first reactions row built.
export function installReactionTooltip() {
  if (tip || typeof document === 'undefined' || !document.body) return;
  tip = document.createElement('div');
  tip.className = 'reaction-tip-pop';
  tip.setAttribute('role', 'tooltip');
  document.body.appendChild(tip);
  document.addEventListener('mouseover', (e) => {
    const badge = badgeOf(e.target);
    if (badge && badge !== tipBadge) showTip(badge);
  });
  document.addEventListener('mouseout', (e) => {
    if (!tipBadge || badgeOf(e.target) !== tipBadge) return;
    if (!badgeOf(e.relatedTarget)) hideReactionTip();
  });
  window.addEventListener('scroll', hideReactionTip, true);
  window.addEventListener('resize', hideReactionTip);
  document.addEventListener('click', (e) => {
    if (badgeOf(e.target)) hideReactionTip();
  }, true);
}

// --- quick reactions -------------------------------------------------------------------------

let quickPopup = null;
let quickOutside = null;
let quickTimer = null;

export function closeQuickReact() {
  clearTimeout(quickTimer);
  quickTimer = null;
  if (quickOutside) document.removeEventListener('click', quickOutside, true);
  quickOutside = null;
  if (quickPopup) quickPopup.remove();
  quickPopup = null;
}

function quickButtonsHtml() {
  return QUICK_REACTIONS.map((e) => `<button type="button" class="room-quick-react-btn" data-emoji="${escapeHtml(e)}">${escapeHtml(e)}</button>`).join('');
}

export function showQuickReact(anchor, code, messageId) {
  closeQuickReact();
  if (!anchor || typeof anchor.getBoundingClientRect !== 'function') return;
  const popup = document.createElement('div');
  popup.className = 'room-quick-react-popup';
  popup.style.zIndex = String((Number(seams.call('topRoomZ')) || 0) + 50);
  const buttonsHtml = quickButtonsHtml();
  popup.innerHTML = buttonsHtml;
  popup.addEventListener('click', (e) => {
    const btn = e.target.closest('.room-quick-react-btn');
    if (!btn) return;
    e.stopPropagation();
    const socket = getSocket();
    if (socket && socket.connected) socket.emit('toggle-reaction', { code, messageId: Number(messageId), emoji: btn.getAttribute('data-emoji') });
    closeQuickReact();
  });
  document.body.appendChild(popup);
  quickPopup = popup;
  const r = anchor.getBoundingClientRect();
  const pageW = document.documentElement.clientWidth || window.innerWidth;
  popup.style.left = `${Math.round(Math.max(8, Math.min(r.left, pageW - QUICK_WIDTH)))}px`;
  popup.style.top = `${Math.round(Math.max(8, r.top - QUICK_ABOVE))}px`;
  quickTimer = setTimeout(() => {
    quickTimer = null;
    quickOutside = (e) => {
      if (quickPopup && !quickPopup.contains(e.target)) closeQuickReact();
    };
    document.addEventListener('click', quickOutside, true);
  }, OUTSIDE_DELAY_MS);
}
