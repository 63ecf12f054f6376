// The cash-in flow: the cash-in view (packages, methods, the start), the transfer views
// (GCash Direct, Wise, the server's manual methods), the waiting view with its status poll,
// and opening checkout links in the system browser.
import {
  appWindow, escapeHtml, hostBridge, resolveMediaUrl, rest, safeUrl, seams, showToast,
} from '../core/index.js';
import {
  awardText, BUILTIN_METHODS, checkoutUrl, createStatusPoll, formatMoney, formatPeso, GCASH_LOGO_PATH, NO_PACKAGES_TEXT,
  NOT_CONNECTED_TEXT, outcomeOf, packagePrice, PACKAGES_FAILED_TEXT, pendingTexts, PICK_TEXT, readCashIn, readStart,
  qzText, readStatus, START_ERROR_TEXT, SUBMIT_LABEL, submitError, summaryOf, TRANSFER_MAX, transferModel, transferNumberError,
  WISE_LABEL,
} from './walletStore.js';
import {
  closeWalletView, copyText, flashLabel, openOverlay, removeView, setHistoryText,
} from './walletView.js';

const byId = (id) => document.getElementById(id);
const ERROR_LINE_MS = 5000;
const COPY_LINK_MS = 2000;
const timers = { set: (fn, ms) => setTimeout(fn, ms), clear: (t) => clearTimeout(t) };

let spendable = () => 0n;
// The window's spendable amount, for the balance line of a view drawn now.
export function useSpendable(fn) {
  spendable = fn;
}

const logoHtml = (cls, alt) => {
  const src = safeUrl(resolveMediaUrl(GCASH_LOGO_PATH));
  return src ? `<img class="${escapeHtml(cls)}" src="${escapeHtml(src)}" alt="${escapeHtml(alt)}">` : '';
};
// Images from the server: its paths resolved against its origin, only addresses that cannot run code.
const serverImageHtml = (path, cls, alt) => {
  const src = path ? safeUrl(resolveMediaUrl(path)) : null;
  return src ? `<img class="${escapeHtml(cls)}" src="${escapeHtml(src)}" alt="${escapeHtml(alt)}">` : '';
};

// --- opening checkout links --------------------------------------------------------------------

function openInBrowserWindow(url) {
  try {
    const w = window.open(safeUrl(url), '_blank');
    if (!w) return false;
    w.opener = null;
    return true;
  } catch {
    return false;
  }
}

// Only checked http(s) links reach the opener or a window.
export async function openPaymentUrl(url) {
  const link = checkoutUrl(url);
  if (!link) return;
  const failed = () => showToast(`Could not open the browser. Copy this link: ${link}`, 'error');
  if (hostBridge.hasHost()) {
    try {
      await hostBridge.openUrl(link);
      return;
    } catch {
      console.warn('openPaymentUrl: opener failed');
    }
  }
  if (!openInBrowserWindow(link)) failed();
}

// --- the cash-in view --------------------------------------------------------------------------

function methodButtonHtml(m) {
  const nameHtml = (m.logo ? logoHtml('wallet-method-logo', '') : '') + escapeHtml(m.text);
  return `<button type="button" class="wallet-method-btn ${escapeHtml(m.cls)}" data-method="${escapeHtml(m.key)}" disabled>`
    + `<span class="wallet-method-name">${nameHtml}</span><span class="wm-price">—</span></button>`;
}

const headerHtml = (titleHtml) => '<div class="wallet-modal-header" data-drag-region>'
  + '<span class="wallet-modal-logo" data-drag-region>🪙</span><div class="wallet-modal-heading" data-drag-region>'
  + `<div class="wallet-modal-title" data-drag-region>${titleHtml}</div>`
  + `<div class="wallet-modal-balance" data-drag-region>Balance: <span id="wm-balance" data-drag-region>${escapeHtml(qzText(spendable()))}</span></div></div>`
  + '<div class="wallet-header-btns"><button type="button" id="wm-min-btn" class="wallet-header-btn" title="Minimize" aria-label="Minimize"><span class="wallet-min-line"></span></button>'
  + '<button type="button" id="wm-close" class="wallet-header-btn wallet-close" title="Close" aria-label="Close">×</button></div></div>';

function cashInHtml() {
  return headerHtml('QZ Coins')
    + '<div class="wallet-tabs"><button type="button" class="wallet-tab active" data-wtab="deposit">🪙 Top Up</button>'
    + '<button type="button" class="wallet-tab" data-wtab="history">📋 History</button></div>'
    + '<div class="wallet-body"><div class="wallet-tab-panel active" id="wtp-deposit">'
    + '<div class="wallet-label">Choose a package</div><div class="wallet-packages" id="wm-packages"><div class="wallet-loading">Loading packages…</div></div>'
    + `<div class="wallet-label">Payment method</div><div class="wallet-methods" id="wm-methods">${BUILTIN_METHODS.map(methodButtonHtml).join('')}`
    + '<div id="wm-methods-custom" class="wallet-methods-custom"></div></div>'
    + '<div class="wallet-note" id="wm-markup-note"></div><div class="wallet-summary" id="wm-summary" hidden></div>'
    + `<button type="button" id="wm-pay" class="wallet-pay-btn" disabled>${escapeHtml(PICK_TEXT)}</button>`
    + '<div class="wallet-method-error" id="wm-method-error" hidden></div></div>'
    + '<div class="wallet-tab-panel" id="wtp-history"><div class="wallet-history-list" id="wallet-history-list"><div class="wallet-empty">Loading…</div></div></div></div>';
}

const connectedSocket = () => {
  const s = seams.call('getSocket');
  return s && s.connected ? s : null;
};

function showTab(overlay, tab) {
  for (const b of overlay.querySelectorAll('.wallet-tab')) b.classList.toggle('active', b.dataset.wtab === tab);
  for (const p of overlay.querySelectorAll('.wallet-tab-panel')) p.classList.toggle('active', p.id === `wtp-${tab}`);
  if (tab !== 'history') return;
  const socket = connectedSocket();
  if (!socket) {
    setHistoryText(NOT_CONNECTED_TEXT);
    return;
  }
  setHistoryText('Loading…');
  socket.emit('get-wallet-history');
}

// The header's two buttons, shared by the cash-in and transfer views.
function wireHeader(overlay) {
  overlay.querySelector('#wm-min-btn')?.addEventListener('click', () => appWindow?.minimize().catch(() => {}));
  overlay.querySelector('#wm-close')?.addEventListener('click', () => closeWalletView(overlay));
}

let errorTimer = null;
function showMethodError(text) {
  const line = byId('wm-method-error');
  if (!line) return;
  line.textContent = text;
  line.hidden = false;
  clearTimeout(errorTimer);
  errorTimer = setTimeout(() => {
    line.hidden = true;
  }, ERROR_LINE_MS);
}

export function openCashIn() {
  const overlay = openOverlay('wallet-cashin-modal', 'wallet-cashin-panel', cashInHtml());
  const state = { cashIn: null, pkg: null, method: null, starting: false };
  wireHeader(overlay);
  for (const tab of overlay.querySelectorAll('.wallet-tab')) tab.addEventListener('click', () => showTab(overlay, tab.dataset.wtab));
  overlay.querySelector('#wm-packages').addEventListener('click', (e) => {
    const chip = e.target instanceof Element ? e.target.closest('.wallet-preset-chip') : null;
    if (chip && state.cashIn) choosePackage(overlay, state, Number(chip.dataset.pkg));
  });
  overlay.querySelector('#wm-methods').addEventListener('click', (e) => {
    const btn = e.target instanceof Element ? e.target.closest('.wallet-method-btn') : null;
    if (!btn || btn.disabled || !state.pkg || !state.cashIn || !state.cashIn.enabled.has(btn.dataset.method)) return;
    state.method = btn.dataset.method;
    for (const b of overlay.querySelectorAll('.wallet-method-btn')) b.classList.toggle('active', b === btn);
    renderSummary(state);
  });
  overlay.querySelector('#wm-pay').addEventListener('click', () => startPayment(overlay, state));
  loadPackages(overlay, state);
  return overlay;
}

async function loadPackages(overlay, state) {
  const res = await rest.apiGet('/api/payments/packages', { auth: true });
  if (!overlay.isConnected) return;
  const grid = overlay.querySelector('#wm-packages');
  const cashIn = res.ok ? readCashIn(res.data) : null;
  if (!cashIn) {
    grid.innerHTML = `<div class="wallet-empty">${escapeHtml(PACKAGES_FAILED_TEXT)}</div>`;
    return;
  }
  state.cashIn = cashIn;
  const manualHtml = cashIn.manual.map((m) => `<button type="button" class="wallet-method-btn wallet-method-manual" data-method="${escapeHtml(m.key)}" disabled>`
    + `<span class="wallet-method-name">${escapeHtml(`${m.icon} ${m.label}`)}</span><span class="wm-price">—</span></button>`).join('');
  overlay.querySelector('#wm-methods-custom').innerHTML = manualHtml;
  if (!cashIn.packages.length) {
    grid.innerHTML = `<div class="wallet-empty">${escapeHtml(NO_PACKAGES_TEXT)}</div>`;
  } else {
    const chipsHtml = cashIn.packages.map((p) => `<button type="button" class="wallet-preset-chip" data-pkg="${escapeHtml(p.id)}">`
      + `<span class="wallet-preset-price">${escapeHtml(formatPeso(p.base))}</span>`
      + `<span class="wallet-preset-award">${escapeHtml(awardText(p.award))}</span></button>`).join('');
    grid.innerHTML = chipsHtml;
  }
  overlay.querySelector('#wm-markup-note').textContent = cashIn.markupNote;
  let shown = 0;
  for (const b of overlay.querySelectorAll('.wallet-method-btn')) {
    const on = cashIn.enabled.has(b.dataset.method);
    b.hidden = !on;
    if (on) shown += 1;
  }
  overlay.querySelector('#wm-methods').style.gridTemplateColumns = `repeat(${Math.max(1, shown)}, minmax(0, 1fr))`;
}

function choosePackage(overlay, state, id) {
  const pkg = state.cashIn.packageById(id);
  if (!pkg) return;
  state.pkg = pkg;
  for (const c of overlay.querySelectorAll('.wallet-preset-chip')) c.classList.toggle('active', Number(c.dataset.pkg) === id);
  for (const b of overlay.querySelectorAll('.wallet-method-btn')) {
    const key = b.dataset.method;
    b.querySelector('.wm-price').textContent = formatMoney(packagePrice(pkg, key), state.cashIn.currency(key));
    b.disabled = !state.cashIn.enabled.has(key);
  }
  renderSummary(state);
}

function renderSummary(state) {
  const box = byId('wm-summary');
  const pay = byId('wm-pay');
  if (!box || !pay || state.starting) return;
  const s = summaryOf(state.cashIn, state.pkg, state.method);
  box.hidden = !s;
  pay.disabled = !s;
  if (!s) {
    pay.textContent = PICK_TEXT;
    return;
  }
  box.innerHTML = `You pay <b>${escapeHtml(s.price)}</b> ${escapeHtml(s.via)} → receive <b>${escapeHtml(s.award)}</b>`;
  pay.textContent = s.pay;
}

async function startPayment(overlay, state) {
  const pay = overlay.querySelector('#wm-pay');
  if (state.starting || !state.pkg || !state.method) return;
  state.starting = true;
  const label = pay.textContent;
  pay.disabled = true;
  pay.textContent = 'Starting…';
  const res = await rest.apiPost('/api/payments/create', { packageId: state.pkg.id, method: state.method }, { auth: true });
  const next = readStart(res);
  state.starting = false;
  if (!overlay.isConnected) return;
  if (next.error !== undefined) {
    pay.disabled = false;
    pay.textContent = label;
    showMethodError(next.error || START_ERROR_TEXT);
    return;
  }
  removeView(overlay);
  if (next.view === 'pending') {
    openPaymentUrl(next.link);
    showPaymentPending(next.id, next.start, next.link);
  } else {
    openTransferView(next.view, next.id, next.start);
  }
}

// --- the transfer views ------------------------------------------------------------------------

const stepHtml = (n, bodyHtml) => `<div class="gcash-step-box"><span class="gcash-step-num">${escapeHtml(n)}</span><div class="gcash-step-body">${bodyHtml}</div></div>`;
const textHtml = (cls, text) => `<div class="${escapeHtml(cls)}">${escapeHtml(text)}</div>`;
const multilineHtml = (cls, text) => `<div class="${escapeHtml(cls)}">${text.split(/\r?\n/).map((l) => escapeHtml(l)).join('<br>')}</div>`;
const inputHtml = (id) => `<input type="text" id="${escapeHtml(id)}" class="gcash-input" placeholder="e.g. 1234567890" maxlength="${escapeHtml(TRANSFER_MAX)}" autocomplete="off" spellcheck="false">`;
const transferHeaderHtml = (iconHtml, title) => '<div class="wallet-modal-header" data-drag-region>'
  + `${iconHtml}<div class="wallet-modal-title" data-drag-region>${escapeHtml(title)}</div>`
  + '<div class="wallet-header-btns"><button type="button" id="wm-close" class="wallet-header-btn wallet-close" title="Close" aria-label="Close">×</button></div></div>';

const TRANSFERS = {
  gcash: {
    id: 'wallet-gcashdirect-modal', input: 'gd-txn', err: 'gd-err', submit: 'gd-submit', label: SUBMIT_LABEL,
    html: (m) => transferHeaderHtml(logoHtml('wallet-gcash-logo', 'GCash'), 'GCash Direct') + '<div class="gcash-steps">'
      + stepHtml(1, textHtml('gcash-step-title', 'Open GCash and send exactly') + textHtml('gcash-amount', m.amount))
      + stepHtml(2, textHtml('gcash-step-title', 'Send to') + textHtml('gcash-number', m.gcashNumber + (m.gcashName ? ` · ${m.gcashName}` : ''))
        + (serverImageHtml(m.qrImage, 'gcash-qr', 'GCash QR code') ? serverImageHtml(m.qrImage, 'gcash-qr', 'GCash QR code') + textHtml('gcash-qr-caption', 'or scan with the GCash app') : ''))
      + stepHtml(3, textHtml('gcash-step-title', 'Put this reference in the message') + textHtml('gcash-ref', m.reference))
      + stepHtml(4, textHtml('gcash-step-title', 'Paste your GCash transaction number') + inputHtml('gd-txn') + '<div class="gcash-submit-error" id="gd-err" hidden></div>')
      + `</div><button type="button" id="gd-submit" class="wallet-pay-btn">${escapeHtml(SUBMIT_LABEL)}</button>`
      + textHtml('wallet-note', `An admin verifies GCash Direct payments manually. Your ${m.award} is credited on approval.`),
  },
  manual: {
    id: 'wallet-manualdirect-modal', input: 'md-txn', err: 'md-err', submit: 'md-submit', label: SUBMIT_LABEL,
    html: (m) => transferHeaderHtml(`<span class="wallet-manual-icon" data-drag-region>${escapeHtml(m.channelIcon)}</span>`, m.channelName) + '<div class="gcash-steps">'
      + stepHtml(1, textHtml('gcash-step-title', 'Send exactly') + textHtml('gcash-amount', m.amount))
      + stepHtml(2, textHtml('gcash-step-title', 'Send to') + multilineHtml('gcash-details', m.accountDetails)
        + (serverImageHtml(m.qrImage, 'gcash-qr', 'QR code') ? serverImageHtml(m.qrImage, 'gcash-qr', 'QR code') + textHtml('gcash-qr-caption', 'or scan to pay') : ''))
      + stepHtml(3, textHtml('gcash-step-title', 'Put this reference in the message') + textHtml('gcash-ref', m.reference))
      + stepHtml(4, textHtml('gcash-step-title', 'Paste your transaction/reference number') + inputHtml('md-txn') + '<div class="gcash-submit-error" id="md-err" hidden></div>')
      + `</div><button type="button" id="md-submit" class="wallet-pay-btn">${escapeHtml(SUBMIT_LABEL)}</button>`
      + textHtml('wallet-note', `An admin verifies these payments manually. Your ${m.award} is credited on approval.`),
  },
  wise: {
    id: 'wallet-wisedirect-modal', input: null, err: 'wd-err', submit: 'wd-submit', label: WISE_LABEL,
    html: (m) => transferHeaderHtml('<span class="wallet-manual-icon" data-drag-region>🌐</span>', 'Wise Transfer') + '<div class="gcash-steps">'
      + stepHtml(1, textHtml('gcash-step-title', 'Send exactly') + textHtml('gcash-amount', m.amount))
      + stepHtml(2, textHtml('gcash-holder', m.holder) + multilineHtml('gcash-details', m.accountDetails))
      + stepHtml(3, textHtml('gcash-step-title', 'Include this reference in the transfer note') + textHtml('gcash-ref', m.reference))
      + `</div><button type="button" id="wd-submit" class="wallet-pay-btn">${escapeHtml(WISE_LABEL)}</button><div class="gcash-submit-error" id="wd-err" hidden></div>`
      + textHtml('wallet-note', `We check the Wise account automatically and credit your ${m.award} as soon as the transfer lands — usually within minutes, occasionally longer for bank transfers.`),
  },
};

export function openTransferView(view, id, start) {
  const t = TRANSFERS[view];
  const overlay = openOverlay(t.id, 'wallet-transfer-panel', t.html(transferModel(view, start)));
  wireHeader(overlay);
  const button = overlay.querySelector(`#${t.submit}`);
  const err = overlay.querySelector(`#${t.err}`);
  let sending = false;
  const fail = (text) => {
    err.textContent = text;
    err.hidden = false;
  };
  button.addEventListener('click', async () => {
    if (sending) return;
    const value = t.input ? overlay.querySelector(`#${t.input}`).value : '';
    const problem = t.input ? transferNumberError(view, value) : '';
    if (problem) {
      fail(problem);
      return;
    }
    err.hidden = true;
    sending = true;
    button.disabled = true;
    button.textContent = t.input ? 'Submitting…' : 'Checking…';
    const res = t.input
      ? await rest.apiPost('/api/payments/gcash-manual/submit', { transactionId: id, gcashRef: value.trim() }, { auth: true })
      : await rest.apiPost('/api/payments/wise/submit', { transactionId: id }, { auth: true });
    sending = false;
    if (!overlay.isConnected) return;
    const problemAfter = submitError(res);
    if (problemAfter) {
      button.disabled = false;
      button.textContent = t.label;
      fail(problemAfter);
      return;
    }
    removeView(overlay);
    showPaymentPending(id, start, null);
  });
  return overlay;
}

// --- the waiting view --------------------------------------------------------------------------

export function showPaymentPending(id, start, link) {
  const texts = pendingTexts(start, link);
  const bodyHtml = '<div class="wallet-pending-body"><div class="wp-spinner" id="wp-spinner"></div><div class="wp-icon" id="wp-icon" hidden></div>'
    + `<div class="wallet-modal-title" id="wp-title">${escapeHtml(texts.title)}</div>`
    + `<div class="wp-text" id="wp-text">${texts.lines.map((l) => escapeHtml(l)).join('<br>')}</div>`
    + (link ? '<button type="button" id="wp-open" class="wallet-pay-btn">Open payment page ↗</button><button type="button" id="wp-copy" class="wallet-link-btn">Copy payment link</button>' : '')
    + '<button type="button" id="wp-close" class="wallet-link-btn">Close</button></div>';
  let poll = null;
  const overlay = openOverlay('wallet-pending-modal', 'wallet-pending-panel', bodyHtml, () => poll && poll.stop());
  const show = (status) => {
    const o = outcomeOf(status, start);
    overlay.querySelector('#wp-spinner').hidden = true;
    for (const b of overlay.querySelectorAll('#wp-open, #wp-copy')) b.hidden = true;
    const icon = overlay.querySelector('#wp-icon');
    icon.textContent = o.icon;
    icon.hidden = false;
    overlay.querySelector('#wp-title').textContent = o.title;
    overlay.querySelector('#wp-text').textContent = o.text;
  };
  poll = createStatusPoll({
    timers,
    onEnd: show,
    // Never from a cache: each poll asks the server, and waits on no earlier request for the same address.
    request: (signal) => rest.apiGet(`/api/payments/status?id=${encodeURIComponent(id)}`, { auth: true, signal, cache: 'no-store' }).then(readStatus),
  });
  overlay.querySelector('#wp-close').addEventListener('click', () => closeWalletView(overlay));
  if (link) {
    overlay.querySelector('#wp-open').addEventListener('click', () => openPaymentUrl(link));
    const copy = overlay.querySelector('#wp-copy');
    copy.addEventListener('click', async () => {
      if (await copyText(link)) flashLabel(copy, 'Link copied ✓', COPY_LINK_MS);
    });
  }
  poll.start();
  return overlay;
}
