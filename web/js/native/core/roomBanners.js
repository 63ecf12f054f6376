// The connection banner in each open room window's frame: lost, reconnecting (with the
// attempt), restored for 3,200 ms. It follows the connection through the core's hooks, as any
// feature would; the room windows' feature takes it over when it lands.
import './contracts/index.js';
import { escapeHtml } from './helpers.js';
import { addHook } from './seams.js';

export const RESTORED_BANNER_MS = 3200;
export const BANNER_HIDE_MS = 200;

const BANNER_TEXT = {
  lost: 'Connection lost — attempting to reconnect…',
  reconnecting: 'Reconnecting…',
  restored: 'Back online — connection restored',
};
const ICON_ATTRS = 'width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"';
const BANNER_ICON_HTML = {
  lost: `<svg class="room-float-conn-banner__icon" ${ICON_ATTRS}><path d="M2 8.8a15 15 0 0 1 20 0"/><path d="M5 12.5a10 10 0 0 1 14 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 20h.01"/><path d="M3 3l18 18"/></svg>`,
  reconnecting: `<svg class="room-float-conn-banner__icon" ${ICON_ATTRS}><path d="M21 12a9 9 0 0 1-15.5 6.2"/><path d="M3 12A9 9 0 0 1 18.5 5.8"/><path d="M18 2v4h-4"/><path d="M6 22v-4h4"/></svg>`,
  restored: `<svg class="room-float-conn-banner__icon" ${ICON_ATTRS}><path d="M20 6L9 17l-5-5"/></svg>`,
};
const PREFIX = 'room-float-conn-banner-';
const hideTimers = new Map();

// "lost" or "reconnecting" while the connection is down, else null: a room window opened
// meanwhile starts with its banner in this state.
export let roomBannerState = null;

function openRoomBannerCodes() {
  return [...document.querySelectorAll(`[id^="${PREFIX}"]`)].map((el) => el.id.slice(PREFIX.length));
}

export function setRoomConnectionBanner(code, kind, text) {
  const el = document.getElementById(PREFIX + code);
  if (!el) return;
  clearTimeout(hideTimers.get(el));
  hideTimers.delete(el);
  if (!kind || !BANNER_TEXT[kind]) {
    el.classList.add('room-float-conn-banner--hiding');
    hideTimers.set(el, setTimeout(() => {
      hideTimers.delete(el);
      if (el.classList.contains('room-float-conn-banner--hiding')) el.style.display = 'none';
    }, BANNER_HIDE_MS));
    return;
  }
  el.className = `room-float-conn-banner room-float-conn-banner--${kind}`;
  el.style.display = 'flex';
  const iconHtml = BANNER_ICON_HTML[kind];
  const textHtml = `<span class="room-float-conn-banner__text">${escapeHtml(text || BANNER_TEXT[kind])}</span>`;
  const bannerHtml = iconHtml + textHtml;
  el.innerHTML = bannerHtml;
  if (kind === 'restored') {
    hideTimers.set(el, setTimeout(() => {
      hideTimers.delete(el);
      setRoomConnectionBanner(code, null);
    }, RESTORED_BANNER_MS));
  }
}

export function showConnectionBanner(kind, text) {
  roomBannerState = kind === 'lost' || kind === 'reconnecting' ? kind : null;
  for (const code of openRoomBannerCodes()) setRoomConnectionBanner(code, kind, text);
}

addHook('connectionLost', () => showConnectionBanner('lost'));
addHook('reconnecting', ({ attempt }) => {
  showConnectionBanner('reconnecting', attempt >= 2 ? `Reconnecting (attempt ${attempt})…` : 'Reconnecting…');
});
addHook('connectionRestored', () => showConnectionBanner('restored'));
// Signed out: the next session's room windows start without a banner.
addHook('logoutTeardown', () => {
  roomBannerState = null;
});
