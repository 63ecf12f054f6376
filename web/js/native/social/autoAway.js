// Automatic away and back, in every window on its own connection: no activity for 5 minutes
// (2 while the page is hidden) makes an online user away; the next activity brings them back.
// A status chosen by hand is never touched.
import { seams } from '../core/index.js';
import { connectedSocket, currentStatusText, renderMyStatus, statusSetByHand } from './status.js';
import { me, saveMe } from './user.js';

export const AWAY_AFTER_VISIBLE_MS = 300000;
export const AWAY_AFTER_HIDDEN_MS = 120000;
export const BACK_DELAY_MS = 300;
const ACTIVITY_EVENTS = ['keydown', 'click', 'scroll', 'touchstart', 'mousedown'];

let autoAwayTimer = null;
let returnTimer = null;
let started = false;

function applyAutomatic(status) {
  const u = me();
  if (!u) return;
  u.status = status;
  saveMe();
  renderMyStatus();
  // Offline, the change stays local; it is not queued.
  const socket = connectedSocket();
  if (socket) socket.emit('set-status', { status, statusText: currentStatusText() });
}

function restartTimer(ms) {
  if (autoAwayTimer) clearTimeout(autoAwayTimer);
  autoAwayTimer = setTimeout(() => {
    autoAwayTimer = null;
    const u = me();
    if (!u || statusSetByHand) return;
    if ((u.status || 'online') !== 'online') return;
    applyAutomatic('away');
  }, ms);
}

function onActivity() {
  const u = me();
  if (u && u.status === 'away' && !statusSetByHand && !returnTimer) {
    returnTimer = setTimeout(() => {
      returnTimer = null;
      const now = me();
      if (!now || now.status !== 'away' || statusSetByHand) return;
      applyAutomatic('online');
    }, BACK_DELAY_MS);
  }
  restartTimer(document.visibilityState === 'hidden' ? AWAY_AFTER_HIDDEN_MS : AWAY_AFTER_VISIBLE_MS);
}

export function initAutoAway() {
  if (started) return;
  started = true;
  for (const name of ACTIVITY_EVENTS) document.addEventListener(name, onActivity, { passive: true, capture: true });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') restartTimer(AWAY_AFTER_HIDDEN_MS);
    else onActivity();
  });
  onActivity();
}

export function installAutoAway() {
  seams.addHook('bootWiring', initAutoAway);
}
