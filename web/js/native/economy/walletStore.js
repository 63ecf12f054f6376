// The wallet without the DOM: amounts as exact integers (BigInt, so no balance rounds), the
// display forms, the wallet events' effects, payment methods and packages, the start and
// status answers, the waiting view's texts and its poll, history rows and receipts.
import { serverText } from '../core/index.js';

// --- amounts -----------------------------------------------------------------------------------

// A server amount: a safe integer or a text of digits (an optional minus), else null.
export function readAmount(v) {
  if (typeof v === 'number') return Number.isSafeInteger(v) ? BigInt(v) : null;
  if (typeof v === 'string' && /^-?\d{1,400}$/.test(v)) return BigInt(v);
  return null;
}
const amountOr0 = (v) => readAmount(v) ?? 0n;

export function floorDiv(a, b) {
  const q = a / b;
  return a % b !== 0n && (a < 0n) !== (b < 0n) ? q - 1n : q;
}
// Centavos to whole QZ, to the nearest (halves up).
export const roundCoins = (centavos) => floorDiv(centavos + 50n, 100n);
const abs = (n) => (n < 0n ? -n : n);

let groupers = null;
function fmt() {
  if (!groupers) {
    const local = new Intl.NumberFormat();
    const ph = new Intl.NumberFormat('en-PH');
    const sep = (f) => (f.formatToParts(1.5).find((p) => p.type === 'decimal') || { value: '.' }).value;
    groupers = { local, ph, localDecimal: sep(local), phDecimal: sep(ph) };
  }
  return groupers;
}

// A whole number with the default locale's grouping (BigInt formats exactly).
export const groupDigits = (n) => fmt().local.format(typeof n === 'bigint' ? n : BigInt(Math.trunc(Number(n) || 0)));
export const qzText = (n) => `${groupDigits(n)} QZ`;

// "₱" and centavos / 100 in en-PH with at most two decimals.
export function formatPeso(centavos) {
  const c = typeof centavos === 'bigint' ? centavos : amountOr0(centavos);
  const { ph, phDecimal } = fmt();
  const rest = abs(c) % 100n;
  const decimals = rest ? phDecimal + String(rest).padStart(2, '0').replace(/0$/, '') : '';
  return `${c < 0n ? '-' : ''}₱${ph.format(abs(c) / 100n)}${decimals}`;
}

// The code upper-cased ("PHP" when none); PHP as formatPeso, else the code and two decimals.
export function formatMoney(centavos, currency) {
  const code = typeof currency === 'string' && currency.trim() ? currency.trim().toUpperCase() : 'PHP';
  const c = typeof centavos === 'bigint' ? centavos : amountOr0(centavos);
  if (code === 'PHP') return formatPeso(c);
  const { local, localDecimal } = fmt();
  return `${code} ${c < 0n ? '-' : ''}${local.format(abs(c) / 100n)}${localDecimal}${String(abs(c) % 100n).padStart(2, '0')}`;
}

// --- the wallet state and its events ----------------------------------------------------------

export const CREDITED_TEXT = (amount) => `🪙 +${amount} QZ Coins added to your wallet!`;
export const COINS_CREDITED_TEXT = (amount) => `🪙 +${amount} QZ Coins credited to your account!`;
export const REJECTED_TEXT = 'Your GCash deposit could not be verified. Please contact support.';
export const INSUFFICIENT_DELAY_MS = 600;

export function insufficientText(payload) {
  const p = isObject(payload) ? payload : {};
  const qz = readAmount(p.costQZ);
  const cost = readAmount(p.cost);
  const need = qz !== null ? qz : cost !== null ? floorDiv(cost, 100n) : null;
  return `Insufficient balance${need === null ? '' : ` (need ${qzText(need)})`}. Top up first!`;
}

function isObject(v) {
  return !!v && typeof v === 'object' && !Array.isArray(v);
}

// One window's wallet. apply(event, payload) changes it as the server's event says and
// answers what the window does next: { render, refreshShop, notice: {text, kind}, receipt,
// openCashIn }; a payload that is no object changes nothing.
export function createWallet() {
  let balance = 0n;
  let coins = 0n;
  let conversionRate = 1;
  const effects = {
    'wallet-balance': (p) => {
      balance = amountOr0(p.balance);
      coins = amountOr0(p.coins);
      if (typeof p.conversionRate === 'number' && Number.isFinite(p.conversionRate) && p.conversionRate !== 0) conversionRate = p.conversionRate;
      return { render: true, refreshShop: true };
    },
    'wallet-credited': (p) => {
      balance = amountOr0(p.balance);
      const amount = amountOr0(p.amount);
      return { render: true, notice: { text: CREDITED_TEXT(amount === 0n ? '' : groupDigits(floorDiv(amount, 100n))), kind: 'success' } };
    },
    'wallet-coins-credited': (p) => {
      coins = amountOr0(p.coins);
      return { render: true, notice: { text: COINS_CREDITED_TEXT(groupDigits(amountOr0(p.amount))), kind: 'success' } };
    },
    'wallet-coins-updated': (p) => {
      coins = amountOr0(p.coins);
      return { render: true };
    },
    'wallet-purchase-success': (p) => {
      balance = amountOr0(p.balance);
      coins = amountOr0(p.coins);
      return { render: true, receipt: p };
    },
    'wallet-insufficient': (p) => ({ notice: { text: insufficientText(p), kind: 'error' }, openCashIn: true }),
  };
  return {
    events: Object.keys(effects),
    apply(event, payload) {
      const fn = Object.prototype.hasOwnProperty.call(effects, event) ? effects[event] : null;
      if (!fn) return {};
      // "wallet-insufficient" reads as a notice even without a payload.
      if (!isObject(payload)) return event === 'wallet-insufficient' ? fn({}) : {};
      return fn(payload);
    },
    get balance() { return balance; },
    get coins() { return coins; },
    get conversionRate() { return conversionRate; },
    spendable: () => floorDiv(balance, 100n) + coins,
    // balance + 100 × coins ≥ 100 × price, in integers.
    affords: (price) => {
      const p = readAmount(price);
      return p !== null && balance + 100n * coins >= 100n * p;
    },
    reset() {
      balance = 0n;
      coins = 0n;
      conversionRate = 1;
    },
  };
}

// A spendable amount for callers that count in numbers (exact up to 2^53).
export const spendableNumber = (wallet) => Number(wallet.spendable());

// --- payment methods and packages --------------------------------------------------------------

export const GCASH_LOGO_PATH = '/images/gcash-logo.svg';
export const BUILTIN_METHODS = Object.freeze([
  { key: 'gcash', label: 'GCash', cls: 'wallet-method-gcash', logo: true, text: 'GCash' },
  { key: 'gcash_manual', label: 'GCash Direct', cls: 'wallet-method-gcash', logo: true, text: 'GCash Direct' },
  { key: 'paymongo', label: 'Card', cls: 'wallet-method-card', text: '💳 Card' },
  { key: 'paypal', label: 'PayPal', cls: 'wallet-method-paypal', text: '🅿️ PayPal' },
  { key: 'wise', label: 'Wise', cls: 'wallet-method-wise', text: '🌐 Wise' },
].map(Object.freeze));

export const isManualKey = (key) => typeof key === 'string' && key.startsWith('manual:');
// Methods whose start is a transfer an admin (or the server's check) verifies.
export const isTransferKey = (key) => key === 'gcash_manual' || key === 'wise' || isManualKey(key);
const verifiedByAdmin = (key) => key === 'gcash_manual' || isManualKey(key);

export const PACKAGES_FAILED_TEXT = 'Could not load packages.';
export const NO_PACKAGES_TEXT = 'No packages available.';
export const PICK_TEXT = 'Select a package & method';

function readPackage(entry) {
  if (!isObject(entry)) return null;
  const id = readAmount(entry.id);
  if (id === null || id > BigInt(Number.MAX_SAFE_INTEGER) || id < BigInt(Number.MIN_SAFE_INTEGER)) return null;
  const prices = new Map();
  if (isObject(entry.prices)) {
    for (const [key, v] of Object.entries(entry.prices)) {
      const c = readAmount(v);
      if (c !== null) prices.set(key, c);
    }
  }
  return { id: Number(id), base: amountOr0(entry.basePhpCentavos), prices, award: amountOr0(entry.qzAwardCentavos) };
}

function readManualMethod(entry) {
  if (!isObject(entry) || !isManualKey(entry.method)) return null;
  const name = serverText(entry.name) || entry.method.slice('manual:'.length) || entry.method;
  const icon = serverText(entry.icon) || '💳';
  return { key: entry.method, label: name, icon };
}

const textOr = (v, fallback) => (typeof v === 'string' && v.trim() ? v.trim() : fallback);

// The packages answer as the cash-in view uses it; null when it cannot be used at all.
export function readCashIn(data) {
  if (!isObject(data) || !Object.prototype.hasOwnProperty.call(data, 'packages')) return null;
  const packages = (Array.isArray(data.packages) ? data.packages : []).map(readPackage).filter(Boolean);
  const seen = new Set();
  const manual = (Array.isArray(data.manualMethods) ? data.manualMethods : []).map(readManualMethod)
    .filter((m) => m && !seen.has(m.key) && seen.add(m.key));
  const methods = isObject(data.methods) ? data.methods : {};
  const enabled = new Set(BUILTIN_METHODS.filter((m) => methods[m.key] === true).map((m) => m.key));
  for (const m of manual) enabled.add(m.key);
  const currencies = { paypal: textOr(data.paypalCurrency, 'PHP'), wise: textOr(data.wiseCurrency, 'USD') };
  const markup = typeof data.markupPercent === 'number' && Number.isFinite(data.markupPercent) ? data.markupPercent : null;
  return {
    packages,
    manual,
    enabled,
    currency: (key) => (key === 'paypal' || key === 'wise' ? currencies[key] : 'PHP'),
    markupNote: markup === null ? '' : `Card, PayPal & Wise are ${markup}% higher than the GCash price.`,
    packageById: (id) => packages.find((p) => p.id === id) || null,
  };
}

export function packagePrice(pkg, key) {
  return pkg.prices.has(key) ? pkg.prices.get(key) : pkg.base;
}

export function paymentMethodLabel(key, manual = []) {
  const builtin = BUILTIN_METHODS.find((m) => m.key === key);
  if (builtin) return builtin.label;
  const own = manual.find((m) => m.key === key);
  return own ? own.label : 'Card';
}

export const awardText = (centavos) => qzText(roundCoins(typeof centavos === 'bigint' ? centavos : amountOr0(centavos)));

// The summary and the pay button for a chosen package and method; null until both are chosen.
export function summaryOf(cashIn, pkg, key) {
  if (!cashIn || !pkg || !key) return null;
  const price = formatMoney(packagePrice(pkg, key), cashIn.currency(key));
  const label = paymentMethodLabel(key, cashIn.manual);
  const via = verifiedByAdmin(key) ? `via ${label} (send to our ${label}, verified by an admin)`
    : key === 'wise' ? `via ${label} (bank transfer, verified automatically)` : `via ${label}`;
  return { price, via, award: awardText(pkg.award), pay: isTransferKey(key) ? `Continue — ${price}` : `Pay ${price} with ${label}` };
}

// --- starting a payment ------------------------------------------------------------------------

export const START_FAILED_TEXT = 'Failed to start payment';
export const NO_LINK_TEXT = 'No checkout URL returned';
export const START_ERROR_TEXT = 'Could not start payment.';

// A checkout link only as an absolute http(s) address: the opener would also take mailto: and
// tel:, and a page of ours must never be handed anything else from the server.
export function checkoutUrl(value) {
  if (typeof value !== 'string' || !value || value.length > 4096) return null;
  if ([...value].some((c) => c.charCodeAt(0) <= 0x20 || c.charCodeAt(0) === 0x7f)) return null;
  let url;
  try {
    url = new URL(value);
  } catch {
    return null;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
}

export function readTransactionId(v) {
  if (typeof v === 'number') return Number.isSafeInteger(v) ? String(v) : null;
  return typeof v === 'string' && v && v.length <= 200 ? v : null;
}

const errorOf = (data) => (isObject(data) && typeof data.error === 'string' && data.error ? data.error : '');

// The create answer (rest's {ok, status, data, error}) as what follows: {error} on failure,
// {view: 'gcash' | 'wise' | 'manual', id, start} for a transfer, {view: 'pending', id, start, link}.
export function readStart(res) {
  if (!res || res.status === 0) return { error: (res && res.error) || START_ERROR_TEXT };
  const data = res.data;
  if (!res.ok) return { error: errorOf(data) || START_FAILED_TEXT };
  const start = isObject(data) ? data : {};
  const id = readTransactionId(start.transactionId);
  if (start.mode === 'manual') {
    if (id === null) return { error: START_FAILED_TEXT };
    const view = start.method === 'wise' ? 'wise' : start.method === 'gcash_manual' ? 'gcash' : 'manual';
    return { view, id, start };
  }
  const link = checkoutUrl(start.redirectUrl);
  if (!link || id === null) return { error: NO_LINK_TEXT };
  return { view: 'pending', id, start, link };
}

// --- transfers ---------------------------------------------------------------------------------

export const TRANSFER_MIN = 3;
export const TRANSFER_MAX = 40;
export const SUBMIT_LABEL = 'Submit for verification';
export const WISE_LABEL = 'I’ve sent it';
export const SUBMIT_FAILED_TEXT = 'Failed to submit';
export const NETWORK_TEXT = 'Network error.';

export function transferNumberError(view, value) {
  const text = typeof value === 'string' ? value.trim() : '';
  if ([...text].length >= TRANSFER_MIN) return '';
  return view === 'gcash' ? 'Enter your GCash transaction number.' : 'Enter your transaction/reference number.';
}

export function submitError(res) {
  if (!res || res.status === 0) return NETWORK_TEXT;
  return res.ok ? '' : errorOf(res.data) || SUBMIT_FAILED_TEXT;
}

const detailsOf = (start) => (isObject(start) && isObject(start.manual) ? start.manual : {});
const textOrDash = (v) => serverText(v) || '—';

// What a transfer view shows, from the start answer.
export function transferModel(view, start) {
  const d = detailsOf(start);
  const amount = readAmount(d.amountCentavos) ?? readAmount(start && start.finalAmountCentavos) ?? 0n;
  return {
    amount: view === 'wise' ? formatMoney(amount, d.currency) : formatPeso(amount),
    reference: textOrDash(d.referenceCode),
    gcashNumber: textOrDash(d.gcashNumber),
    gcashName: serverText(d.gcashName),
    qrImage: serverText(d.qrImage),
    channelName: serverText(d.channelName) || 'Direct Transfer',
    channelIcon: serverText(d.channelIcon) || '💳',
    accountDetails: serverText(d.accountDetails),
    holder: textOrDash(d.accountHolderName),
    award: awardText(start && start.qzAwardCentavos),
  };
}

// --- waiting for the outcome -------------------------------------------------------------------

export const POLL_MS = 3000;
export const POLL_LIMIT = 100;
// A status request unanswered this long counts as failed, so a hung one cannot stop the poll.
export const POLL_REQUEST_LIMIT_MS = 10000;
export const FINAL_STATUSES = Object.freeze(['paid', 'failed', 'expired', 'cancelled']);

export function readStatus(res) {
  const s = res && res.ok && isObject(res.data) ? res.data.status : null;
  return FINAL_STATUSES.includes(s) ? s : null;
}

// The waiting view's title and text lines.
export function pendingTexts(start, link) {
  const s = isObject(start) ? start : {};
  const manual = !link && (s.mode === 'manual' || s.method === 'gcash_manual' || s.method === 'wise');
  if (!manual) {
    return {
      manual, title: 'Waiting for payment…',
      lines: ['Finish the payment in the page that opened in your browser. This updates automatically.', 'Didn’t it open? Use the button below.'],
    };
  }
  if (s.method === 'wise') {
    return { manual, title: 'Waiting for transfer…', lines: ['Submitted! We verify Wise transfers automatically — your QZ is credited as soon as it clears. This can take a while.'] };
  }
  const what = isManualKey(s.method) ? serverText(detailsOf(s).channelName) || 'payment' : 'GCash payment';
  return { manual, title: 'Waiting for verification…', lines: [`Submitted! An admin will verify your ${what} — your QZ is credited automatically once approved. This can take a while.`] };
}

export function outcomeOf(status, start) {
  const award = awardText(isObject(start) ? start.qzAwardCentavos : 0);
  switch (status) {
    case 'paid': return { icon: '✅', title: 'Payment successful!', text: `${award} has been added to your wallet.` };
    case 'failed': return { icon: '⚠️', title: 'Payment failed', text: 'No charge was completed. You can try again.' };
    case 'expired': return { icon: '⚠️', title: 'Payment expired', text: 'The checkout timed out. Please start a new top-up.' };
    case 'cancelled': return { icon: '⏳', title: 'Payment cancelled', text: 'Nothing was charged.' };
    default: return { icon: '⏳', title: 'Still processing', text: 'Your wallet will update automatically when the payment clears.' };
  }
}

// The status poll of one waiting view: the first request POLL_MS after start, each next one
// POLL_MS after the last answer, so never two at once; a final status or the POLL_LIMIT-th
// poll ends it with onEnd(status | 'stuck'); stop() ends it silently and drops a late answer.
// request(signal) resolves to a final status or null; timers: {set(fn, ms), clear(t)}.
export function createStatusPoll({ request, timers, onEnd }) {
  let count = 0;
  let timer = null;
  let ended = false;
  let current = null;

  function ask() {
    const ctl = typeof AbortController !== 'undefined' ? new AbortController() : null;
    return new Promise((resolve) => {
      let done = false;
      let limit = null;
      const finish = (v) => {
        if (done) return;
        done = true;
        timers.clear(limit);
        current = null;
        resolve(v);
      };
      current = () => {
        if (ctl) ctl.abort();
        finish(null);
      };
      limit = timers.set(() => current && current(), POLL_REQUEST_LIMIT_MS);
      Promise.resolve().then(() => request(ctl ? ctl.signal : undefined)).then(
        (v) => finish(FINAL_STATUSES.includes(v) ? v : null),
        () => finish(null),
      );
    });
  }

  async function poll() {
    timer = null;
    if (ended) return;
    count += 1;
    const status = await ask();
    if (ended) return;
    if (status || count >= POLL_LIMIT) {
      ended = true;
      onEnd(status || 'stuck');
      return;
    }
    timer = timers.set(poll, POLL_MS);
  }

  return {
    start() {
      if (!ended && timer === null && count === 0) timer = timers.set(poll, POLL_MS);
    },
    stop() {
      ended = true;
      if (timer !== null) timers.clear(timer);
      timer = null;
      if (current) current();
    },
    get polls() { return count; },
    get ended() { return ended; },
  };
}

// --- history and receipts ----------------------------------------------------------------------

const HISTORY_ICONS = {
  deposit_gcash: '📱', deposit_card: '💳', deposit_paypal: '🅿️', deposit_wise: '🌐', purchase: '🛒',
  admin_credit: '🎁', admin_debit: '↩️', coin_gift_color: '🎨',
};
export const NO_HISTORY_TEXT = 'No transactions yet.';
export const NOT_CONNECTED_TEXT = 'Not connected.';

function dateOf(v) {
  if (typeof v !== 'string' && typeof v !== 'number') return null;
  const d = new Date(v);
  return Number.isNaN(d.getTime()) ? null : d;
}

export function historyRows(list) {
  if (!Array.isArray(list)) return [];
  return list.filter(isObject).map((e) => {
    const type = serverText(e.type);
    const amount = amountOr0(e.amount);
    const when = dateOf(e.created_at);
    return {
      icon: Object.prototype.hasOwnProperty.call(HISTORY_ICONS, type) ? HISTORY_ICONS[type] : '🪙',
      desc: serverText(e.description) || type,
      ref: serverText(e.ref),
      date: when ? when.toLocaleString('en-PH', { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }) : '',
      credit: amount > 0n,
      amount: `${amount > 0n ? '+' : '-'}${qzText(floorDiv(abs(amount), 100n))}`,
      after: qzText(floorDiv(amountOr0(e.balance_after), 100n)),
    };
  });
}

const SUB_TYPE_LABELS = { user: 'Profile Color', room: 'Room Color', crown: 'Crown', room_crown: 'Room Crown', badge: 'Badge', id: 'Special ID' };

export function receiptOf(p) {
  const r = isObject(p) ? p : {};
  const tier = serverText(r.tier);
  const subType = serverText(r.subType);
  const label = Object.prototype.hasOwnProperty.call(SUB_TYPE_LABELS, subType) ? SUB_TYPE_LABELS[subType] : 'Subscription';
  const m = readAmount(r.months);
  const months = m === null || m < 1n ? 1n : m;
  const duration = subType === 'id' ? 'One-time purchase' : months === 12n ? '1 Year' : `${months} Month${months === 1n ? '' : 's'}`;
  const expires = dateOf(r.expiresAt);
  const rows = [['Amount Paid', qzText(floorDiv(amountOr0(r.cost), 100n))]];
  if (expires) rows.push(['Active Until', expires.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' })]);
  rows.push(['New Balance', qzText(floorDiv(amountOr0(r.balance), 100n))]);
  return {
    line: `${tier ? tier[0].toUpperCase() + tier.slice(1) : ''} ${label} · ${duration}`.trim(),
    rows,
    ref: serverText(r.ref) || '—',
  };
}
