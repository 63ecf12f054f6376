// The wallet's rules without a browser: amounts, display forms, the events' effects, packages
// and methods, start and status answers, the poll on a fake clock, history rows and receipts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  awardText, checkoutUrl, createStatusPoll, createWallet, formatMoney, formatPeso, historyRows, insufficientText, outcomeOf,
  packagePrice, paymentMethodLabel, pendingTexts, POLL_LIMIT, readAmount, readCashIn, readStart, readStatus, receiptOf,
  summaryOf, transferModel, transferNumberError,
} from '../../../web/js/native/economy/walletStore.js';

describe('amounts and display forms', () => {
  test('server amounts: safe integers and digit texts only', () => {
    const cases = [[150, 150n], ['-25', -25n], ['90071992547409931234', 90071992547409931234n], [1.5, null], ['1.5', null],
      [' 5', null], [2 ** 60, null], [null, null], [{}, null], [true, null], ['', null]];
    for (const [v, want] of cases) assert.equal(readAmount(v), want, String(v));
  });
  test('pesos, other currencies and QZ', () => {
    const cases = [
      [formatPeso(150000), '₱1,500'], [formatPeso(9950), '₱99.5'], [formatPeso(5), '₱0.05'], [formatPeso('x'), '₱0'],
      [formatMoney(1240, 'usd'), 'USD 12.40'], [formatMoney(15000), '₱150'], [formatMoney(15000, 'PHP'), '₱150'],
      [formatMoney(123456789012345678n, 'EUR'), 'EUR 1,234,567,890,123,456.78'],
      [awardText(15049), '150 QZ'], [awardText(15050), '151 QZ'], [awardText('abc'), '0 QZ'],
    ];
    for (const [got, want] of cases) assert.equal(got, want);
  });
});

describe('wallet events', () => {
  test('each event\'s state, notice and next step', () => {
    const w = createWallet();
    assert.equal(w.spendable(), 0n);
    const rows = [
      ['wallet-balance', { balance: 1999, coins: 3, conversionRate: 2 }, 22n, {}],
      ['wallet-balance', { balance: 1999, coins: 3, conversionRate: 0 }, 22n, {}],
      ['wallet-credited', { balance: 250000, amount: 150000 }, 2503n, { notice: '🪙 +1,500 QZ Coins added to your wallet!' }],
      ['wallet-credited', { balance: 250000 }, 2503n, { notice: '🪙 + QZ Coins added to your wallet!' }],
      ['wallet-coins-credited', { coins: 10, amount: 7 }, 2510n, { notice: '🪙 +7 QZ Coins credited to your account!' }],
      ['wallet-coins-credited', { coins: 10 }, 2510n, { notice: '🪙 +0 QZ Coins credited to your account!' }],
      ['wallet-coins-updated', { coins: 'nope' }, 2500n, {}],
      ['wallet-purchase-success', { balance: 100, coins: 1, tier: 'gold' }, 2n, { receipt: true }],
      ['wallet-insufficient', { cost: 2550 }, 2n, { notice: 'Insufficient balance (need 25 QZ). Top up first!', openCashIn: true }],
      ['wallet-insufficient', { costQZ: 1250, cost: 1 }, 2n, { notice: 'Insufficient balance (need 1,250 QZ). Top up first!', openCashIn: true }],
      ['wallet-insufficient', null, 2n, { notice: 'Insufficient balance. Top up first!', openCashIn: true }],
      ['wallet-balance', 'junk', 2n, {}],
      ['wallet-balance', { balance: '123456789012345678901', coins: '1' }, 1234567890123456790n, {}],
    ];
    for (const [event, payload, spendable, want] of rows) {
      const fx = w.apply(event, payload);
      assert.equal(w.spendable(), spendable, `${event} ${JSON.stringify(payload)}`);
      assert.equal(fx.notice?.text, want.notice, event);
      assert.equal(!!fx.receipt, !!want.receipt, event);
      assert.equal(!!fx.openCashIn, !!want.openCashIn, event);
    }
    assert.equal(w.conversionRate, 2, 'a rate of 0 is not taken');
    assert.equal(insufficientText({}), 'Insufficient balance. Top up first!');
  });
  test('affordable in integers', () => {
    const w = createWallet();
    w.apply('wallet-balance', { balance: 1999, coins: 3 });
    assert.deepEqual([w.affords(22), w.affords(23), w.affords('x')], [true, false, false]);
  });
});

describe('cash-in', () => {
  const answer = {
    packages: [{ id: 1, basePhpCentavos: 15000, qzAwardCentavos: 15000 }, { basePhpCentavos: 1 }, 'x',
      { id: '2', basePhpCentavos: 50000, prices: { paypal: 1100, wise: 'bad' }, qzAwardCentavos: 52550 }],
    methods: { gcash: true, paymongo: false, paypal: true, wise: true, gcash_manual: 'yes' },
    paypalCurrency: 'usd',
    manualMethods: [{ method: 'manual:bank', name: '<b>Bank</b>' }, { name: 'no key' }, { method: 'other' }],
    markupPercent: 5,
  };
  test('packages, methods, currencies and the note', () => {
    const c = readCashIn(answer);
    assert.deepEqual(c.packages.map((p) => p.id), [1, 2]);
    assert.deepEqual([...c.enabled], ['gcash', 'paypal', 'wise', 'manual:bank']);
    assert.deepEqual(c.manual, [{ key: 'manual:bank', label: '<b>Bank</b>', icon: '💳' }]);
    assert.equal(c.markupNote, 'Card, PayPal & Wise are 5% higher than the GCash price.');
    const p1 = c.packageById(1);
    const p2 = c.packageById(2);
    assert.equal(formatMoney(packagePrice(p1, 'wise'), c.currency('wise')), 'USD 150.00');
    assert.equal(formatMoney(packagePrice(p2, 'paypal'), c.currency('paypal')), 'USD 11.00');
    assert.equal(formatMoney(packagePrice(p2, 'wise'), c.currency('wise')), 'USD 500.00');
    assert.deepEqual([paymentMethodLabel('manual:bank', c.manual), paymentMethodLabel('what', c.manual), paymentMethodLabel('gcash_manual')],
      ['<b>Bank</b>', 'Card', 'GCash Direct']);
    for (const bad of [null, [], {}, { methods: {} }, 'text']) assert.equal(readCashIn(bad), null);
    assert.deepEqual(readCashIn({ packages: 'x', manualMethods: 'y' }).packages, []);
    assert.equal(readCashIn({ packages: [] }).markupNote, '');
  });
  test('summary and pay texts per method kind', () => {
    const c = readCashIn(answer);
    const p2 = c.packageById(2);
    const rows = [
      ['gcash', 'via GCash', 'Pay ₱500 with GCash'],
      ['paypal', 'via PayPal', 'Pay USD 11.00 with PayPal'],
      ['gcash_manual', 'via GCash Direct (send to our GCash Direct, verified by an admin)', 'Continue — ₱500'],
      ['manual:bank', 'via <b>Bank</b> (send to our <b>Bank</b>, verified by an admin)', 'Continue — ₱500'],
      ['wise', 'via Wise (bank transfer, verified automatically)', 'Continue — USD 500.00'],
    ];
    for (const [key, via, pay] of rows) {
      const s = summaryOf(c, p2, key);
      assert.deepEqual([s.via, s.pay, s.award], [via, pay, '526 QZ'], key);
    }
    assert.equal(summaryOf(c, null, 'gcash'), null);
  });
});

describe('start, transfer and status answers', () => {
  test('the start answer', () => {
    const rows = [
      [{ ok: false, status: 400, data: { error: 'Method disabled' } }, { error: 'Method disabled' }],
      [{ ok: false, status: 500, data: null }, { error: 'Failed to start payment' }],
      [{ ok: false, status: 0, data: null, error: 'Network error' }, { error: 'Network error' }],
      [{ ok: true, status: 200, data: { transactionId: 't1' } }, { error: 'No checkout URL returned' }],
      [{ ok: true, status: 200, data: { transactionId: 't1', redirectUrl: 'javascript:alert(1)' } }, { error: 'No checkout URL returned' }],
      [{ ok: true, status: 200, data: { transactionId: 't1', redirectUrl: 'mailto:a@b.c' } }, { error: 'No checkout URL returned' }],
      [{ ok: true, status: 200, data: { transactionId: 't1', redirectUrl: '/__pay/1' } }, { error: 'No checkout URL returned' }],
      [{ ok: true, status: 200, data: 'html' }, { error: 'No checkout URL returned' }],
      [{ ok: true, status: 200, data: { mode: 'manual', method: 'wise' } }, { error: 'Failed to start payment' }],
    ];
    for (const [res, want] of rows) assert.deepEqual(readStart(res), want, JSON.stringify(res));
    const link = readStart({ ok: true, status: 200, data: { transactionId: 7, redirectUrl: 'https://pay.example/c?x=1' } });
    assert.deepEqual([link.view, link.id, link.link], ['pending', '7', 'https://pay.example/c?x=1']);
    const views = ['wise', 'gcash_manual', 'manual:bank', 'whatever'].map((method) => readStart({ ok: true, status: 200, data: { mode: 'manual', method, transactionId: 'x' } }).view);
    assert.deepEqual(views, ['wise', 'gcash', 'manual', 'manual']);
    assert.equal(checkoutUrl('https://a.example/\npath'), null);
  });
  test('transfer numbers, views and waiting texts', () => {
    assert.deepEqual(['12', ' 12 ', '123'].map((v) => transferNumberError('gcash', v)), ['Enter your GCash transaction number.', 'Enter your GCash transaction number.', '']);
    assert.equal(transferNumberError('manual', ''), 'Enter your transaction/reference number.');
    const m = transferModel('wise', { finalAmountCentavos: 1240, qzAwardCentavos: 120000000, manual: { currency: 'eur' } });
    assert.deepEqual([m.amount, m.reference, m.holder, m.award], ['EUR 12.40', '—', '—', '1,200,000 QZ']);
    assert.equal(transferModel('gcash', {}).amount, '₱0');
    assert.equal(pendingTexts({ method: 'gcash' }, 'https://x.example/').title, 'Waiting for payment…');
    assert.equal(pendingTexts({ mode: 'manual', method: 'wise' }, null).title, 'Waiting for transfer…');
    assert.match(pendingTexts({ mode: 'manual', method: 'manual:bank', manual: { channelName: 'BPI' } }, null).lines[0], /verify your BPI —/);
    assert.match(pendingTexts({ mode: 'manual', method: 'manual:bank' }, null).lines[0], /verify your payment —/);
    assert.match(pendingTexts({ method: 'gcash_manual' }, null).lines[0], /verify your GCash payment —/);
    assert.equal(outcomeOf('paid', { qzAwardCentavos: 52550 }).text, '526 QZ has been added to your wallet.');
    assert.deepEqual([readStatus({ ok: true, data: { status: 'paid' } }), readStatus({ ok: true, data: { status: 'pending' } }), readStatus({ ok: false, data: { status: 'paid' } })],
      ['paid', null, null]);
  });
});

// A fake clock: timers run in time order as time moves on.
function fakeTimers() {
  let now = 0;
  let next = 1;
  const due = new Map();
  const timers = {
    set(fn, ms) {
      const id = next++;
      due.set(id, { at: now + ms, fn });
      return id;
    },
    clear(id) { due.delete(id); },
  };
  async function runFor(ms) {
    const end = now + ms;
    for (;;) {
      await new Promise((r) => setImmediate(r));
      const [id, t] = [...due].sort((a, b) => a[1].at - b[1].at)[0] || [];
      if (!t || t.at > end) break;
      due.delete(id);
      now = t.at;
      t.fn();
    }
    now = end;
    await new Promise((r) => setImmediate(r));
  }
  return { timers, runFor, pending: () => due.size, get now() { return now; } };
}

describe('the status poll', () => {
  test('first after 3 s, never two at once, outcomes, the limit, stop, hung requests', async () => {
    // answers: per poll a status, null, 'throw' or 'hang'.
    const run = async (answers, steps) => {
      const clock = fakeTimers();
      const asked = [];
      let open = 0;
      let most = 0;
      const ends = [];
      const poll = createStatusPoll({
        timers: clock.timers,
        onEnd: (s) => ends.push([s, clock.now]),
        request: (signal) => {
          const a = answers[Math.min(asked.length, answers.length - 1)];
          asked.push(clock.now);
          open += 1;
          most = Math.max(most, open);
          const done = (v) => { open -= 1; return v; };
          if (a === 'hang') return new Promise((resolve) => signal.addEventListener('abort', () => resolve(done(null))));
          if (a === 'throw') return Promise.resolve().then(() => { done(); throw new Error('down'); });
          return Promise.resolve(done(a));
        },
      });
      poll.start();
      await steps(clock, poll);
      return { asked, ends, most, poll, clock };
    };
    let r = await run([null, null, 'paid', 'failed'], (c) => c.runFor(20000));
    assert.deepEqual(r.asked, [3000, 6000, 9000]);
    assert.deepEqual(r.ends, [['paid', 9000]]);
    r = await run(['hang', 'throw', 'expired'], (c) => c.runFor(30000));
    assert.deepEqual(r.asked, [3000, 16000, 19000], 'a hung request counts as failed after 10 s');
    assert.deepEqual(r.ends, [['expired', 19000]]);
    assert.equal(r.most, 1);
    r = await run([null], (c) => c.runFor(POLL_LIMIT * 3000 + 5000));
    assert.equal(r.asked.length, POLL_LIMIT);
    assert.deepEqual(r.ends, [['stuck', 300000]]);
    assert.equal(r.clock.pending(), 0);
    r = await run(['hang'], async (c, poll) => {
      await c.runFor(4000);
      poll.stop();
      await c.runFor(60000);
    });
    assert.deepEqual([r.asked, r.ends, r.clock.pending()], [[3000], [], 0]);
    assert.deepEqual(['cancelled', 'failed'].map((s) => outcomeOf(s).icon), ['⏳', '⚠️']);
  });
});

describe('history and receipts', () => {
  test('rows: icons, signs, amounts, dates', () => {
    const rows = historyRows([
      { type: 'deposit_gcash', amount: 150, balance_after: 25099, description: 'Top up', ref: 'R1', created_at: '2026-03-04T05:06:00Z' },
      { type: 'purchase', amount: 0, balance_after: 0 },
      { type: 'constructor', amount: -1999, balance_after: '123456789012345678900', created_at: 'nonsense' },
      'junk', null,
    ]);
    assert.deepEqual(rows.map((r) => [r.icon, r.desc, r.credit, r.amount, r.after, r.ref]), [
      ['📱', 'Top up', true, '+1 QZ', '250 QZ', 'R1'], ['🛒', 'purchase', false, '-0 QZ', '0 QZ', ''],
      ['🪙', 'constructor', false, '-19 QZ', '1,234,567,890,123,456,789 QZ', ''],
    ]);
    assert.ok(rows[0].date.includes('Mar'));
    assert.equal(rows[2].date, '');
    assert.deepEqual(historyRows({ length: 2 }), []);
  });
  test('receipts', () => {
    const rows = [
      [{ tier: 'gold', subType: 'user', cost: 50000, balance: 1999 }, 'Gold Profile Color · 1 Month', 2],
      [{ tier: 'gold', subType: 'crown', months: 12, cost: 1, balance: 1, expiresAt: '2027-01-02T00:00:00Z' }, 'Gold Crown · 1 Year', 3],
      [{ tier: 'x', subType: 'id', months: 3 }, 'X Special ID · One-time purchase', 2],
      [{ tier: 'x', subType: 'weird', months: 3 }, 'X Subscription · 3 Months', 2],
    ];
    for (const [p, line, n] of rows) {
      const r = receiptOf(p);
      assert.equal(r.line, line);
      assert.equal(r.rows.length, n);
    }
    assert.deepEqual(receiptOf({ cost: 50099, balance: 1999, ref: 'ABC' }).rows, [['Amount Paid', '500 QZ'], ['New Balance', '19 QZ']]);
    assert.equal(receiptOf(null).ref, '—');
  });
});
