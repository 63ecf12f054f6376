// What the catalogue changes on the page: the highlight colours on the document root, the room
// windows' chip icons, and the highlight markers of one member's drawn messages.
import { highlightStyleValue, idBadgeHtml } from './catalogStore.js';

// Chip ids carry "-" and the room code; the frame's template has them bare.
const CHIPS = [
  { id: 'room-float-owner', key: 'kapitan', fallbackHtml: '👑' },
  { id: 'room-float-camera-count', key: 'camera_dark', fallbackHtml: '📷' },
  { id: 'room-float-hand-count', key: 'raise_hand', fallbackHtml: '✋' },
];

// properties: [name, colour] pairs, each colour already made "#rrggbb" by the store.
export function applyHighlightColors(properties) {
  try {
    const root = document.documentElement.style;
    // css-checked: catalogStore's highlightProperties gives only "#rrggbb" colours and checked ids
    for (const [name, colour] of properties) root.setProperty(name, colour);
  } catch (err) {
    console.warn('[economy] highlight colours not applied', err);
  }
}

// Every room frame in this page (hidden ones too: their state is kept), or one frame.
export function applyIconOverrides(catalog, scope = document) {
  if (!scope || typeof scope.querySelectorAll !== 'function') return;
  for (const chip of CHIPS) {
    const iconHtml = idBadgeHtml(catalog, chip.key, chip.fallbackHtml);
    for (const el of scope.querySelectorAll(`[id="${chip.id}"] .room-float-chip-icon, [id^="${chip.id}-"] .room-float-chip-icon`)) {
      if (el.innerHTML !== iconHtml) el.innerHTML = iconHtml;
    }
  }
}

const SENDERS = '.message:not(.webhook-message):not(.imported-message), .dm-float-msg-wrap:not(.dm-float-msg-wrap-buzz)';

export function setHighlightMarkers(el, tier) {
  if (tier) {
    el.classList.add('premium-highlight');
    el.setAttribute('data-hl-tier', tier);
    // css-checked: the tier matched TIER_ID (catalogStore's highlightTierOf)
    el.style.setProperty('--premium-highlight', highlightStyleValue(tier));
  } else {
    el.classList.remove('premium-highlight');
    el.removeAttribute('data-hl-tier');
    el.style.removeProperty('--premium-highlight');
  }
}

// Room messages and DM wrappers of a member (userId a number, tier a checked id or null).
export function markUserMessages(userId, tier) {
  const id = String(userId);
  for (const el of document.querySelectorAll(SENDERS)) {
    if (el.getAttribute('data-user-id') === id) setHighlightMarkers(el, tier);
  }
}
