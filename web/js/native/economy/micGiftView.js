// The mic-gift dialog and the effect over a room window. One send is in flight per window: a
// dialog opened again while it waits shows "Sending…" until the acknowledgement or a lost
// connection.
import { escapeHtml, getSocket, resolveMediaUrl, safeUrl, seams } from '../core/index.js';
import {
  CONFETTI_PIECES, EFFECT_OUT_MS, NOT_CONNECTED_TEXT, SELECT_TEXT, SENDING_LABEL, ackOutcome, affordable, chosenHtml,
  confettiPiece, createEffectMemory, ownerName, readEffect,
} from './micGiftStore.js';
import { groupDigits } from './giftStore.js';

const CLOSE_MS = 200;
const SENT_CLOSE_MS = 650;

let catalog = null; // set by install
let dialog = null; // {overlay, code, ownerId, giftId, onKey}
let inFlight = null; // {id}: the send waiting for its acknowledgement
let sends = 0;
const memory = createEffectMemory();
const sparklesHtml = '<div class="mic-gift-fx-sparkles"><span class="mic-gift-fx-sparkle"></span><span class="mic-gift-fx-sparkle"></span>'
  + '<span class="mic-gift-fx-sparkle"></span><span class="mic-gift-fx-sparkle"></span></div>';

export const useMicGiftCatalog = (c) => {
  catalog = c;
};

const part = (sel) => (dialog ? dialog.overlay.querySelector(sel) : null);

function cardHtml(g, balance) {
  const off = !affordable(g, balance);
  const src = g.iconUrl ? safeUrl(resolveMediaUrl(g.iconUrl)) : null;
  const artHtml = src ? `<img class="mic-gift-icon-img" alt="" src="${escapeHtml(src)}">` : `<span class="mic-gift-emoji">${escapeHtml(g.emoji || '🎁')}</span>`;
  return `<button type="button" class="mic-gift-card${off ? ' disabled' : ''}" data-gift-id="${escapeHtml(g.id)}" data-cost="${escapeHtml(g.cost)}"${off ? ' disabled' : ''}>`
    + `${artHtml}<span class="mic-gift-name">${escapeHtml(g.name)}</span><span class="mic-gift-price">${escapeHtml(g.cost)} QZ</span></button>`;
}

function setInfo(infoHtml) {
  const info = part('.mic-gift-footer-info');
  if (info) info.innerHTML = infoHtml;
}

// The send button as the window's one send allows.
function syncSend() {
  const btn = part('.mic-gift-send-btn');
  if (!btn) return;
  if (inFlight) {
    btn.disabled = true;
    btn.textContent = SENDING_LABEL;
  } else {
    btn.textContent = 'Send';
    btn.disabled = !dialog.giftId;
  }
}

export function closeMicGiftDialog() {
  if (!dialog) return;
  const { overlay, onKey } = dialog;
  document.removeEventListener('keydown', onKey, true);
  dialog = null;
  overlay.classList.remove('show');
  setTimeout(() => overlay.remove(), CLOSE_MS);
}

export function openMicGiftDialog(ownerId, code) {
  const id = Number(ownerId);
  if (!Number.isFinite(id) || code === undefined || code === null || code === '') return;
  const old = document.getElementById('mic-gift-overlay');
  if (dialog) closeMicGiftDialog();
  if (old) old.remove();
  const voice = seams.call('roomVoiceState', String(code));
  const users = voice && Array.isArray(voice.users) ? voice.users : [];
  const name = ownerName(users, id, (u) => seams.call('displayNameFor', u.id ?? u.userId, u.username));
  const balance = Number(seams.call('spendableCoins')) || 0;
  const overlay = document.createElement('div');
  overlay.id = 'mic-gift-overlay';
  overlay.className = 'mic-gift-overlay';
  const cardsHtml = catalog.list().map((g) => cardHtml(g, balance)).join('');
  overlay.innerHTML = '<div class="mic-gift-modal" role="dialog" aria-label="Send a Gift"><div class="mic-gift-header">'
    + '<span class="mic-gift-header-icon">🎁</span><div class="mic-gift-heading"><div class="mic-gift-title">Send a Gift</div>'
    + `<div class="mic-gift-subtitle">to <strong>${escapeHtml(name)}</strong></div></div>`
    + `<span class="mic-gift-balance" title="Your balance">🪙 <span class="mic-gift-balance-val">${escapeHtml(groupDigits(balance))}</span> QZ</span>`
    + '<button type="button" class="mic-gift-close" aria-label="Close">×</button></div>'
    + `<div class="mic-gift-grid">${cardsHtml}</div>`
    + `<div class="mic-gift-footer"><span class="mic-gift-footer-info">${escapeHtml(SELECT_TEXT)}</span>`
    + '<button type="button" class="mic-gift-send-btn" disabled>Send</button></div></div>';
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    document.removeEventListener('keydown', onKey, true);
    if (dialog && dialog.overlay === overlay) closeMicGiftDialog();
  };
  dialog = { overlay, code: String(code), ownerId: id, giftId: null, onKey };
  document.addEventListener('keydown', onKey, true);
  overlay.addEventListener('click', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (!t || !dialog || dialog.overlay !== overlay) return;
    if (t === overlay || t.closest('.mic-gift-close')) {
      closeMicGiftDialog();
      return;
    }
    const card = t.closest('.mic-gift-card');
    if (card && !card.disabled) choose(card);
    else if (t.closest('.mic-gift-send-btn')) send();
  });
  document.body.appendChild(overlay);
  if (inFlight) setInfo(escapeHtml(SENDING_LABEL));
  syncSend();
  requestAnimationFrame(() => overlay.classList.add('show'));
}

function choose(card) {
  const g = catalog.find(card.dataset.giftId);
  if (!g) return;
  dialog.giftId = g.id;
  for (const c of dialog.overlay.querySelectorAll('.mic-gift-card')) c.classList.toggle('selected', c === card);
  if (!inFlight) setInfo(chosenHtml(g));
  syncSend();
}

function send() {
  if (!dialog || !dialog.giftId || inFlight) return;
  const socket = getSocket();
  if (!socket || !socket.connected) {
    setInfo(escapeHtml(NOT_CONNECTED_TEXT));
    return;
  }
  const mine = { id: ++sends };
  inFlight = mine;
  syncSend();
  socket.emit('mic-gift-send', { code: dialog.code, giftId: dialog.giftId, targetUserId: dialog.ownerId }, (ack) => {
    if (inFlight !== mine) return;
    inFlight = null;
    const out = ackOutcome(ack);
    if (!dialog) return;
    setInfo(out.html);
    syncSend();
    if (out.ok) {
      const grid = part('.mic-gift-grid');
      if (grid) grid.classList.add('mic-gift-sent-flash');
      const shown = dialog.overlay;
      setTimeout(() => {
        if (dialog && dialog.overlay === shown) closeMicGiftDialog();
      }, SENT_CLOSE_MS);
    }
  });
}

// A lost connection ends the wait: no acknowledgement comes over the old connection.
export function micGiftConnectionLost() {
  if (!inFlight) return;
  inFlight = null;
  if (dialog) {
    setInfo(escapeHtml(NOT_CONNECTED_TEXT));
    syncSend();
  }
}

// --- the effect ------------------------------------------------------------------------------

function usableHost(el) {
  if (!(el instanceof Element) || !el.isConnected) return null;
  if (getComputedStyle(el).display === 'none' || el.classList.contains('room-float-minimized')) return null;
  return el;
}

// A local object address the page made for a chosen file is used as it is.
const effectSrc = (url) => safeUrl(url.startsWith('blob:') ? url : resolveMediaUrl(url));

export function showMicGiftEffect(event, host) {
  const e = readEffect(event);
  if (!e) return;
  const target = usableHost(host instanceof Element ? host : seams.call('roomWindow', e.channelCode));
  if (!target) return;
  if (!memory.admit(e.key, Date.now())) return;
  const fx = document.createElement('div');
  fx.className = 'mic-gift-fx' + (e.steady ? ' is-steady' : '') + (e.confetti ? '' : ' no-confetti');
  fx.setAttribute('aria-hidden', 'true');
  fx.style.setProperty('--mgfx-scale', String(e.scale)); // css-checked: a number from effectScale
  const src = e.iconUrl ? effectSrc(e.iconUrl) : null;
  const artHtml = src ? `<img class="mic-gift-fx-img" alt="" src="${escapeHtml(src)}">` : `<span class="mic-gift-fx-emoji">${escapeHtml(e.emoji)}</span>`;
  fx.innerHTML = '<div class="mic-gift-fx-stage"><div class="mic-gift-fx-glow"></div>'
    + (e.confetti ? '<div class="mic-gift-fx-ring"></div>' : '')
    + `<div class="mic-gift-fx-art">${artHtml}</div>`
    + (e.steady ? '' : sparklesHtml)
    + '</div>';
  if (e.confetti) {
    const stage = fx.querySelector('.mic-gift-fx-stage');
    for (let i = 0; i < CONFETTI_PIECES; i++) {
      const c = confettiPiece(i);
      const piece = document.createElement('span');
      piece.className = 'mic-gift-fx-confetti';
      piece.style.setProperty('--mx', `${c.mx}px`);
      piece.style.setProperty('--my', `${c.my}px`);
      piece.style.setProperty('--dx', `${c.dx}px`);
      piece.style.setProperty('--dy', `${c.dy}px`);
      piece.style.setProperty('--rot', `${c.rot}deg`);
      piece.style.background = c.color; // css-checked: one of the confetti colours
      piece.style.width = `${c.width}px`;
      piece.style.height = `${c.height}px`;
      if (c.round) piece.style.borderRadius = '50%';
      piece.style.animationDelay = `${c.delay}s`;
      stage.insertBefore(piece, stage.querySelector('.mic-gift-fx-art'));
    }
  }
  target.appendChild(fx);
  setTimeout(() => {
    fx.classList.add('out');
    setTimeout(() => fx.remove(), EFFECT_OUT_MS);
  }, e.durationMs);
}
