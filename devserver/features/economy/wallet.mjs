// Wallets and payments, as the chat server keeps them. A wallet lives on the user record: the
// cash part in centavos (walletCentavos) and the coins held apart (qzBalance, the field user
// fixtures seed); every change goes to all the user's sockets. Payments start at
// /api/payments/create from the server's own packages (the award is never the client's):
// checkout methods get a link to a stand-in page on this origin (/__pay/<id>: Pay, Fail,
// Cancel), transfers get their instructions and are decided once, by an administrator (GCash
// Direct and the manual methods) or a control (Wise). Provides "wallets" and "payments".
const ADMIN_LEVEL = 99;
const REF_MIN = 3;
const REF_MAX = 40;
const BUILTIN = ['gcash', 'gcash_manual', 'paymongo', 'paypal', 'wise'];
const CHECKOUT = new Set(['gcash', 'paymongo', 'paypal']);
const DEPOSIT_TYPES = { gcash: 'deposit_gcash', gcash_manual: 'deposit_gcash', paymongo: 'deposit_card', paypal: 'deposit_paypal', wise: 'deposit_wise' };
const FINAL = new Set(['paid', 'failed', 'expired', 'cancelled']);

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');
const int = (v) => (typeof v === 'number' && Number.isSafeInteger(v) ? v : typeof v === 'string' && /^-?\d{1,15}$/.test(v) ? Number(v) : null);
const esc = (v) => String(v).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

const GCASH_LOGO = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><circle cx="32" cy="32" r="30" fill="#007DFF"/>'
  + '<text x="32" y="42" font-family="sans-serif" font-size="30" font-weight="700" fill="#fff" text-anchor="middle">G</text></svg>';

// The packages and methods the server offers until a test sets its own.
export function defaultPayments() {
  return {
    packages: [
      { id: 1, basePhpCentavos: 5000, qzAwardCentavos: 5000 },
      { id: 2, basePhpCentavos: 10000, prices: { paymongo: 10500, paypal: 200, wise: 190 }, qzAwardCentavos: 10500 },
      { id: 3, basePhpCentavos: 50000, prices: { paymongo: 52500, paypal: 950, wise: 900 }, qzAwardCentavos: 55000 },
      { id: 4, basePhpCentavos: 100000, prices: { paymongo: 105000, paypal: 1850, wise: 1800 }, qzAwardCentavos: 115000 },
    ],
    methods: { gcash: true, gcash_manual: true, paymongo: true, paypal: true, wise: true },
    paypalCurrency: 'USD',
    wiseCurrency: 'USD',
    manualMethods: [{ method: 'manual:bank', name: 'Bank Transfer', icon: '🏦' }],
    markupPercent: 5,
    gcash: { gcashNumber: '0917 123 4567', gcashName: 'Bramlyne Payments', qrImage: '' },
    wise: { accountHolderName: 'Bramlyne Ltd', accountDetails: 'IBAN GB00 TEST 0000 0000 0000 00\nBIC TESTGB2L' },
    manualDetails: { 'manual:bank': { channelName: 'Bank Transfer', channelIcon: '🏦', accountDetails: 'Test Bank\nAccount 0000-1111-2222' } },
  };
}

export function registerWallet({ app, io, state, users, sockets, expose, provide }) {
  const own = (state.wallet = {
    config: defaultPayments(),
    payments: new Map(), // id -> transaction
    history: new Map(), // user id -> rows, newest first
    holdHistory: false,
    heldHistory: [],
    historyDelayMs: 0,
    nextId: 1,
  });

  // --- wallets ---------------------------------------------------------------------------------

  const userOf = (who) => users.get(who);
  const walletOf = (who) => {
    const u = userOf(who);
    const balance = int(u.walletCentavos) ?? 0;
    const coins = int(u.qzBalance) ?? 0;
    return { balance, coins, conversionRate: Number(u.walletRate) || 1, spendable: Math.floor(balance / 100) + coins };
  };
  const spendable = (who) => walletOf(who).spendable;
  const balancePayload = (who) => {
    const w = walletOf(who);
    return { balance: w.balance, coins: w.coins, conversionRate: w.conversionRate };
  };
  const push = (who, event, payload) => sockets.emitToUser(who, event, payload);
  const totalOf = (who) => {
    const w = walletOf(who);
    return w.balance + 100 * w.coins;
  };
  function record(who, row) {
    const id = userOf(who).id;
    if (!own.history.has(id)) own.history.set(id, []);
    own.history.get(id).unshift({ created_at: new Date().toISOString(), balance_after: totalOf(who), ...row });
  }

  // Credits centavos to the cash part: "wallet-credited" to every socket of the user.
  function credit(who, amount, row) {
    const u = userOf(who);
    u.walletCentavos = (int(u.walletCentavos) ?? 0) + amount;
    record(who, { amount, ...row });
    push(who, 'wallet-credited', { balance: u.walletCentavos, amount });
  }

  // Adds whole coins (a negative amount takes coins, then cash, never below 0); answers the
  // spendable amount after.
  function adjustCoins(who, amount, note = '') {
    const u = userOf(who);
    let coins = int(u.qzBalance) ?? 0;
    let cash = int(u.walletCentavos) ?? 0;
    if (amount >= 0) {
      coins += amount;
    } else {
      let owed = -amount;
      const fromCoins = Math.min(coins, owed);
      coins -= fromCoins;
      owed -= fromCoins;
      const fromCash = Math.min(Math.floor(cash / 100), owed);
      cash -= fromCash * 100;
    }
    u.qzBalance = coins;
    u.walletCentavos = cash;
    record(who, { type: amount >= 0 ? 'admin_credit' : 'admin_debit', amount: amount * 100, description: note || (amount >= 0 ? 'Admin credit' : 'Admin debit') });
    if (amount > 0) push(who, 'wallet-coins-credited', { coins, amount });
    else push(who, 'wallet-balance', balancePayload(who));
    return spendable(who);
  }

  function setWallet(who, fields = {}) {
    const u = userOf(who);
    if (fields.balance !== undefined) u.walletCentavos = fields.balance;
    if (fields.coins !== undefined) u.qzBalance = fields.coins;
    if (fields.conversionRate !== undefined) u.walletRate = fields.conversionRate;
    push(who, 'wallet-balance', balancePayload(who));
    return walletOf(who);
  }

  // --- payments --------------------------------------------------------------------------------

  const cfg = () => own.config;
  const pkgOf = (id) => (Array.isArray(cfg().packages) ? cfg().packages : []).find((p) => isObj(p) && int(p.id) === id) || null;
  const manualMethod = (key) => (Array.isArray(cfg().manualMethods) ? cfg().manualMethods : []).find((m) => isObj(m) && m.method === key) || null;
  const enabled = (key) => (BUILTIN.includes(key) ? !!(isObj(cfg().methods) && cfg().methods[key] === true) : !!manualMethod(key));
  const priceOf = (pkg, key) => (isObj(pkg.prices) && int(pkg.prices[key]) !== null ? int(pkg.prices[key]) : int(pkg.basePhpCentavos) ?? 0);
  const currencyOf = (key) => (key === 'paypal' ? str(cfg().paypalCurrency) || 'PHP' : key === 'wise' ? str(cfg().wiseCurrency) || 'USD' : 'PHP');
  const isManual = (key) => key === 'gcash_manual' || key === 'wise' || key.startsWith('manual:');
  const byRef = (ref) => [...own.payments.values()].find((p) => p.ref === ref) || null;
  const entryOf = (p) => ({
    status: p.status === 'paid' ? 'approved' : p.status === 'failed' ? 'rejected' : p.status, tier: 'qz', sub_type: 'wallet',
    username: userOf(p.userId).username, ref_code: p.ref, gcash_ref: p.gcashRef || undefined, amount_php: (p.amount / 100).toFixed(2),
    created_at: p.createdAt, method: p.method, id: p.id,
  });
  const tellAdmins = (event) => {
    for (const s of io.sockets.sockets.values()) {
      const u = s.data.user;
      if (u && (u.isAdmin || Number(u.effectiveLevel) >= ADMIN_LEVEL)) s.emit(event, {});
    }
  };

  // Decides a payment once: "paid" credits the package's award.
  function decide(p, status, notes = '') {
    if (!p || FINAL.has(p.status)) return false;
    p.status = status;
    p.decidedAt = new Date().toISOString();
    if (status === 'paid') {
      credit(p.userId, p.award, { type: DEPOSIT_TYPES[p.method] || 'deposit_manual', description: `Top up via ${p.label}`, ref: p.ref });
    } else if (status === 'failed' && (p.method === 'gcash_manual' || p.method.startsWith('manual:'))) {
      push(p.userId, 'gcash-payment-rejected', { refCode: p.ref, notes });
    }
    if (isManual(p.method)) tellAdmins('admin-gcash-payments-refresh');
    return true;
  }

  function startAnswer(req, p, pkg) {
    const base = { transactionId: p.id, method: p.method, finalAmountCentavos: p.amount, qzAwardCentavos: p.award };
    if (!isManual(p.method)) return { ...base, redirectUrl: `${req.protocol}://${req.get('host')}/__pay/${encodeURIComponent(p.id)}` };
    const manual = { amountCentavos: p.amount, referenceCode: p.ref };
    if (p.method === 'gcash_manual') Object.assign(manual, cfg().gcash || {});
    else if (p.method === 'wise') Object.assign(manual, cfg().wise || {}, { currency: p.currency });
    else Object.assign(manual, (isObj(cfg().manualDetails) && cfg().manualDetails[p.method]) || {});
    void pkg;
    return { ...base, mode: 'manual', manual };
  }

  app.get('/images/gcash-logo.svg', (req, res) => res.type('image/svg+xml').send(GCASH_LOGO));

  app.get('/api/payments/packages', users.requireUser, (req, res) => {
    const c = cfg();
    res.json({
      packages: c.packages, methods: c.methods, paypalCurrency: c.paypalCurrency, wiseCurrency: c.wiseCurrency,
      manualMethods: c.manualMethods, markupPercent: c.markupPercent,
    });
  });

  app.post('/api/payments/create', users.requireUser, (req, res) => {
    const body = isObj(req.body) ? req.body : {};
    const pkg = pkgOf(int(body.packageId));
    const method = str(body.method);
    if (!pkg) return res.status(400).json({ error: 'Unknown package' });
    if (!method || !enabled(method)) return res.status(400).json({ error: 'This payment method is not available' });
    const n = own.nextId++;
    const p = {
      id: `tx${n}`, ref: `BRM-${String(n).padStart(6, '0')}`, userId: req.user.id, packageId: int(pkg.id), method,
      label: method.startsWith('manual:') ? str(manualMethod(method).name) || method : method,
      amount: priceOf(pkg, method), currency: currencyOf(method), award: int(pkg.qzAwardCentavos) ?? 0,
      status: 'pending', gcashRef: null, createdAt: new Date().toISOString(),
    };
    own.payments.set(p.id, p);
    return res.json(startAnswer(req, p, pkg));
  });

  const payerOwn = (req, id) => {
    const p = own.payments.get(str(id));
    return p && p.userId === req.user.id ? p : null;
  };

  app.get('/api/payments/status', users.requireUser, (req, res) => {
    const p = payerOwn(req, req.query.id);
    if (!p) return res.status(404).json({ error: 'Payment not found' });
    return res.json({ status: p.status });
  });

  app.post('/api/payments/gcash-manual/submit', users.requireUser, (req, res) => {
    const body = isObj(req.body) ? req.body : {};
    const p = payerOwn(req, body.transactionId);
    if (!p || !(p.method === 'gcash_manual' || p.method.startsWith('manual:'))) return res.status(404).json({ error: 'Payment not found' });
    if (p.status !== 'pending') return res.status(409).json({ error: 'This payment was already submitted' });
    const ref = str(body.gcashRef).trim();
    if (ref.length < REF_MIN || ref.length > REF_MAX) return res.status(400).json({ error: 'Enter a valid transaction number' });
    p.status = 'submitted';
    p.gcashRef = ref;
    tellAdmins('admin-gcash-payment-submitted');
    return res.json({ success: true });
  });

  app.post('/api/payments/wise/submit', users.requireUser, (req, res) => {
    const body = isObj(req.body) ? req.body : {};
    const p = payerOwn(req, body.transactionId);
    if (!p || p.method !== 'wise') return res.status(404).json({ error: 'Payment not found' });
    if (p.status !== 'pending') return res.status(409).json({ error: 'This payment was already submitted' });
    p.status = 'submitted';
    return res.json({ success: true });
  });

  // The stand-in checkout page: the link is the payer's, so it needs no sign-in.
  const page = (title, body) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${esc(title)}</title></head><body>${body}</body></html>`;
  app.get('/__pay/:id', (req, res) => {
    const p = own.payments.get(req.params.id);
    if (!p || !CHECKOUT.has(p.method)) return res.status(404).type('html').send(page('Not found', '<h1>No such checkout</h1>'));
    const action = (what, label) => `<form method="post" action="/__pay/${encodeURIComponent(p.id)}/${what}"><button id="pay-${what}" type="submit">${label}</button></form>`;
    return res.type('html').send(page('Checkout', `<h1>Checkout ${esc(p.ref)}</h1><p id="pay-amount">${esc(p.currency)} ${esc((p.amount / 100).toFixed(2))}</p>`
      + `<p id="pay-status">${esc(p.status)}</p>${action('pay', 'Pay')}${action('fail', 'Fail')}${action('cancel', 'Cancel')}`));
  });
  app.post('/__pay/:id/:what', (req, res) => {
    const p = own.payments.get(req.params.id);
    const status = { pay: 'paid', fail: 'failed', cancel: 'cancelled' }[req.params.what];
    if (!p || !CHECKOUT.has(p.method) || !status) return res.status(404).type('html').send(page('Not found', '<h1>No such checkout</h1>'));
    const decided = decide(p, status);
    return res.type('html').send(page('Checkout', `<h1 id="pay-result">${decided ? esc(status) : `already ${esc(p.status)}`}</h1>`));
  });

  // --- sockets ---------------------------------------------------------------------------------

  function answerHistory(socket, id) {
    const list = own.history.get(id) || [];
    const send = () => socket.emit('wallet-history', list.slice());
    if (own.holdHistory) own.heldHistory.push(send);
    else if (own.historyDelayMs > 0) setTimeout(send, own.historyDelayMs);
    else send();
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const isAdmin = () => !!userOf(user.id).isAdmin;
    socket.on('get-wallet-balance', () => socket.emit('wallet-balance', balancePayload(user.id)));
    socket.on('get-wallet-history', () => answerHistory(socket, user.id));
    socket.on('admin-approve-gcash-payment', (payload) => {
      if (!isAdmin()) return socket.emit('error-msg', 'You do not have permission to do that');
      const p = byRef(str(isObj(payload) ? payload.refCode : ''));
      if (!p || !(p.method === 'gcash_manual' || p.method.startsWith('manual:'))) return socket.emit('error-msg', 'Payment not found');
      if (!decide(p, 'paid')) return socket.emit('error-msg', 'That payment was already decided');
      return undefined;
    });
    socket.on('admin-reject-gcash-payment', (payload) => {
      if (!isAdmin()) return socket.emit('error-msg', 'You do not have permission to do that');
      const p = byRef(str(isObj(payload) ? payload.refCode : ''));
      if (!p || !(p.method === 'gcash_manual' || p.method.startsWith('manual:'))) return socket.emit('error-msg', 'Payment not found');
      if (!decide(p, 'failed', str(payload.notes).slice(0, 200))) return socket.emit('error-msg', 'That payment was already decided');
      return undefined;
    });
  });

  // --- controls and what others use ------------------------------------------------------------

  const findPayment = (idOrRef) => own.payments.get(String(idOrRef)) || byRef(String(idOrRef));
  expose('setWallet', setWallet);
  expose('walletOf', (who) => ({ ...walletOf(who), history: (own.history.get(userOf(who).id) || []).slice() }));
  expose('setPayments', (config) => {
    own.config = { ...defaultPayments(), ...(isObj(config) ? config : {}) };
  });
  expose('payments', () => [...own.payments.values()].map((p) => ({ ...p })));
  // Wise (or any payment) settled by the server's own check.
  expose('settlePayment', (idOrRef, status = 'paid') => decide(findPayment(idOrRef), status));
  expose('holdWalletHistory', (on = true) => {
    own.holdHistory = !!on;
    if (!on) for (const send of own.heldHistory.splice(0)) send();
  });
  expose('delayWalletHistory', (ms = 0) => {
    own.historyDelayMs = Number(ms) || 0;
  });

  provide('wallets', { walletOf, spendable, credit, adjustCoins, record, setWallet, push: (who) => push(who, 'wallet-balance', balancePayload(who)) });
  provide('payments', {
    list: () => [...own.payments.values()].filter((p) => isManual(p.method)).map(entryOf),
    approve: (ref) => decide(byRef(ref), 'paid'),
    reject: (ref, notes) => decide(byRef(ref), 'failed', notes),
  });
}
