// The wallet's screens that are not the cash-in flow: the lobby chip, the balance wherever it
// shows, the overlay frame every wallet view shares, the history list and the receipt.
import { appWindow, escapeHtml, isPopout, popoutKind, seams } from '../core/index.js';
import { historyRows, NO_HISTORY_TEXT, qzText, receiptOf } from './walletStore.js';

const byId = (id) => document.getElementById(id);
// Above the lobby's own overlays; above the highest room window when rooms stack higher.
const WALLET_Z = 10050;
export const inWalletPopout = () => isPopout && popoutKind === 'wallet';

// --- the lobby chip and the balance ------------------------------------------------------------

const chipHtml = '<button type="button" id="home-wallet-btn" class="wallet-chip svc-wallet-chip-btn home-sidebar-wallet-btn" title="QZ Coins — click to top up">'
  + '<span class="wallet-chip-icon">🪙</span><span id="home-wallet-balance" class="wallet-chip-balance svc-wallet-balance">0 QZ</span>'
  + '<span class="wallet-chip-label">Top Up</span></button>';

export function mountChip(open) {
  const mount = byId('home-wallet-mount');
  if (!mount || byId('home-wallet-btn')) return;
  mount.innerHTML = chipHtml;
  byId('home-wallet-btn').addEventListener('click', () => open());
}

export function renderWalletBalance(spendable) {
  const text = qzText(spendable);
  for (const el of document.querySelectorAll('.svc-wallet-balance')) el.textContent = text;
  const inView = byId('wm-balance');
  if (inView) inView.textContent = text;
  for (const chip of document.querySelectorAll('.svc-wallet-chip-btn')) {
    chip.classList.remove('wallet-chip-pulse');
    void chip.offsetWidth; // a layout between, so the pulse starts again
    chip.classList.add('wallet-chip-pulse');
  }
}

// --- the overlay every wallet view shares ------------------------------------------------------

const closers = new WeakMap(); // overlay -> what closing it stops

// A wallet view's overlay with its panel, replacing the one of the same id; a click on the
// backdrop closes it through closeWalletView.
export function openOverlay(id, panelClass, innerHtml, onClose) {
  removeView(byId(id));
  const overlay = document.createElement('div');
  overlay.id = id;
  overlay.className = `wallet-modal-overlay${inWalletPopout() ? ' popout-modal-frame' : ''}`;
  overlay.style.zIndex = String(Math.max(WALLET_Z, (Number(seams.call('topRoomZ')) || 0) + 1));
  overlay.innerHTML = `<div class="wallet-modal ${escapeHtml(panelClass)}" role="dialog">${innerHtml}</div>`;
  if (onClose) closers.set(overlay, onClose);
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay) closeWalletView(overlay);
  });
  document.body.appendChild(overlay);
  return overlay;
}

// Takes a view away without closing the window: the next view of the flow follows.
export function removeView(el) {
  if (!el) return;
  const stop = closers.get(el);
  closers.delete(el);
  if (stop) stop();
  el.remove();
}

// In the wallet pop-out a closed view closes the window; elsewhere it goes away.
export function closeWalletView(el) {
  removeView(el);
  if (inWalletPopout() && appWindow) appWindow.close().catch(() => {});
}

export function closeAllWalletViews() {
  for (const el of document.querySelectorAll('.wallet-modal-overlay')) removeView(el);
}

// Puts text on the clipboard; a hidden field and the copy command where the asynchronous
// clipboard is missing or refuses.
export async function copyText(text) {
  try {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // the fallback below
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.className = 'wallet-copy-field';
  document.body.appendChild(field);
  field.select();
  let done = false;
  try {
    done = document.execCommand('copy');
  } catch {
    done = false;
  }
  field.remove();
  return done;
}

// A button's label for a while after a copy, then its own again.
export function flashLabel(button, label, ms) {
  const own = button.dataset.label || button.textContent;
  button.dataset.label = own;
  button.textContent = label;
  clearTimeout(Number(button.dataset.timer) || 0);
  button.dataset.timer = String(setTimeout(() => {
    button.textContent = own;
  }, ms));
}

// --- history -----------------------------------------------------------------------------------

function historyRowHtml(r) {
  const metaHtml = (r.ref ? `<span class="wallet-history-ref">${escapeHtml(r.ref)}</span> · ` : '') + escapeHtml(r.date);
  return `<div class="wallet-history-row"><span class="wallet-history-icon">${escapeHtml(r.icon)}</span>`
    + `<div class="wallet-history-main"><div class="wallet-history-desc">${escapeHtml(r.desc)}</div><div class="wallet-history-meta">${metaHtml}</div></div>`
    + `<div class="wallet-history-amounts"><div class="wallet-history-amount ${r.credit ? 'wallet-credit' : 'wallet-debit'}">${escapeHtml(r.amount)}</div>`
    + `<div class="wallet-history-after">${escapeHtml(r.after)}</div></div></div>`;
}

export function setHistoryText(text) {
  const list = byId('wallet-history-list');
  if (list) list.innerHTML = `<div class="wallet-empty">${escapeHtml(text)}</div>`;
}

export function renderWalletHistory(list) {
  const box = byId('wallet-history-list');
  if (!box) return;
  const rowsHtml = historyRows(list).map(historyRowHtml).join('');
  if (rowsHtml) box.innerHTML = rowsHtml;
  else setHistoryText(NO_HISTORY_TEXT);
}

// --- the receipt -------------------------------------------------------------------------------

export function showPurchaseReceipt(payload) {
  const r = receiptOf(payload);
  const rowsHtml = r.rows.map(([k, v]) => `<div class="wallet-receipt-row"><span>${escapeHtml(k)}</span><strong>${escapeHtml(v)}</strong></div>`).join('');
  const bodyHtml = '<div class="wallet-receipt-body"><div class="wallet-confirm-icon">✅</div><div class="wallet-modal-title">Purchase Successful!</div>'
    + `<div class="wallet-receipt-sub">${escapeHtml(r.line)}</div><div class="wallet-receipt-box">${rowsHtml}<div class="wallet-receipt-divider"></div>`
    + `<div class="wallet-receipt-row"><span>Reference #</span><span class="wallet-receipt-ref-wrap"><code class="wallet-receipt-ref">${escapeHtml(r.ref)}</code>`
    + '<button type="button" id="wr-copy" class="wallet-receipt-copy" title="Copy reference number">⧉</button></span></div></div>'
    + '<button type="button" id="wr-ok" class="wallet-receipt-ok">Great!</button></div>';
  // A receipt is not part of the cash-in flow: closing it never closes a window.
  const overlay = openOverlay('wallet-receipt-modal', 'wallet-receipt-panel', bodyHtml);
  overlay.classList.remove('popout-modal-frame');
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay) {
      e.stopImmediatePropagation();
      removeView(overlay);
    }
  }, true);
  byId('wr-ok').addEventListener('click', () => removeView(overlay));
  const copy = byId('wr-copy');
  copy.addEventListener('click', async () => {
    if (await copyText(r.ref)) flashLabel(copy, '✓', 1500);
  });
}
