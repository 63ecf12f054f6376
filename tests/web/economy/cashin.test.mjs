// The cash-in view against the dev server, on the paused clock: packages and each method's
// price and currency, escaped manual methods, the markup note, hidden methods and columns, the
// summary and pay texts per method kind, failed and empty package lists; refused, malformed
// and failed starts on the error line for 5 s; a double click starting one payment; the
// checkout link handed to the host's opener once, and the waiting view's poll.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, waitInPage } from '../harness/env.mjs';
import { useLobbyEnv } from '../social/support.mjs';
import { cashInView, choose, clockUntil, passTime, pendingView, recordAllNotices } from './walletSupport.mjs';

const t = useLobbyEnv();
let me;
let lobby;
const page = () => lobby.page;
const control = () => t.env.control;

const PAYMENTS = {
  packages: [
    { id: 1, basePhpCentavos: 15000, qzAwardCentavos: 15000 },
    { basePhpCentavos: 99 },
    { id: 2, basePhpCentavos: 50000, prices: { paypal: 1100 }, qzAwardCentavos: 52550 },
  ],
  methods: { gcash: true, gcash_manual: true, paymongo: false, paypal: true, wise: true },
  paypalCurrency: 'usd',
  wiseCurrency: '',
  manualMethods: [{ method: 'manual:bank', name: '<img src=x onerror=alert(1)>Bank', icon: '🏦' }, { name: 'no key' }],
  markupPercent: 5,
};

async function setup() {
  if (lobby) return;
  control().setPayments(PAYMENTS);
  me = control().createUser({ username: 'buyer' });
  lobby = await t.open(me, { clock: true, forFile: true });
  await recordAllNotices(lobby);
  await clockUntil(page(), () => page().evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 'connected');
}

// The cash-in view in the main window, as "wallet-insufficient" opens it.
async function openInPage() {
  await setup();
  await page().evaluate(() => {
    document.getElementById('wp-close')?.click();
    document.getElementById('wallet-cashin-modal')?.remove();
  });
  // A long run of the clock in an earlier case can outlast the connection's ping limits: the
  // event is sent once the window is connected again.
  await clockUntil(page(), () => page().evaluate(() => !!window.bramlyneCore.getSocket()?.connected), 'connected');
  control().emitToUser(me.user.id, 'wallet-insufficient', {});
  // The clock runs only until the view opens: run on while its packages are on their way, it
  // would let the request's own time limit pass in no real time at all.
  await clockUntil(page(), () => page().evaluate(() => !!document.getElementById('wallet-cashin-modal')), 'the cash-in view');
  await waitInPage(page(), () => !!document.querySelector('#wm-packages .wallet-preset-chip, #wm-packages .wallet-empty'), undefined, { what: 'the packages' });
}

const requests = (path, since) => control().log.since(since).filter((e) => e.kind === 'request' && e.path === path);

describe('the cash-in view', () => {
  test('packages, methods, prices, the note, the summary and pay texts', async () => {
    await openInPage();
    let v = await cashInView(page());
    assert.deepEqual(v.packages, [['₱150', '150 QZ'], ['₱500', '526 QZ']]);
    assert.deepEqual(v.shown, ['gcash', 'gcash_manual', 'paypal', 'wise', 'manual:bank']);
    assert.equal(v.columns, 'repeat(5, minmax(0px, 1fr))');
    assert.equal(v.note, 'Card, PayPal & Wise are 5% higher than the GCash price.');
    assert.equal(v.methods.find((m) => m.key === 'manual:bank').name, '🏦 <img src=x onerror=alert(1)>Bank');
    assert.equal(await page().evaluate(() => document.querySelectorAll('#wm-methods-custom img').length), 0);
    assert.ok(v.methods.every((m) => m.disabled && m.price === '—'));
    assert.deepEqual([v.summary, v.pay], [null, { text: 'Select a package & method', disabled: true }]);

    // A method before a package does nothing.
    await page().evaluate(() => document.querySelector('.wallet-method-btn[data-method="gcash"]').click());
    assert.equal((await cashInView(page())).pay.disabled, true);

    await choose(page(), 1);
    v = await cashInView(page());
    assert.deepEqual(v.methods.map((m) => [m.key, m.price, m.disabled]), [
      ['gcash', '₱150', false], ['gcash_manual', '₱150', false], ['paymongo', '₱150', true], ['paypal', 'USD 150.00', false],
      ['wise', 'USD 150.00', false], ['manual:bank', '₱150', false],
    ]);
    await choose(page(), 2);
    const rows = [
      ['gcash', 'You pay ₱500 via GCash → receive 526 QZ', 'Pay ₱500 with GCash'],
      ['paypal', 'You pay USD 11.00 via PayPal → receive 526 QZ', 'Pay USD 11.00 with PayPal'],
      ['wise', 'You pay USD 500.00 via Wise (bank transfer, verified automatically) → receive 526 QZ', 'Continue — USD 500.00'],
      ['gcash_manual', 'You pay ₱500 via GCash Direct (send to our GCash Direct, verified by an admin) → receive 526 QZ', 'Continue — ₱500'],
      ['manual:bank', 'You pay ₱500 via <img src=x onerror=alert(1)>Bank (send to our <img src=x onerror=alert(1)>Bank, verified by an admin) → receive 526 QZ', 'Continue — ₱500'],
    ];
    for (const [key, summary, pay] of rows) {
      await page().click(`.wallet-method-btn[data-method="${key}"]`);
      v = await cashInView(page());
      assert.deepEqual([v.summary, v.pay], [summary, { text: pay, disabled: false }], key);
      assert.deepEqual(v.methods.filter((m) => m.active).map((m) => m.key), [key]);
    }
    assert.deepEqual(await page().evaluate(() => [...document.querySelectorAll('#wm-summary b')].map((b) => b.textContent)), ['₱500', '526 QZ']);
  });

  test('a failed, an unreadable and an empty package list', async () => {
    const cases = [
      [() => control().failRoute({ method: 'GET', path: '/api/payments/packages', status: 500, times: 1 }), 'Could not load packages.'],
      [() => control().failRoute({ method: 'GET', path: '/api/payments/packages', mode: 'html', times: 1 }), 'Could not load packages.'],
      [() => control().scriptReply('/api/payments/packages', { method: 'GET', body: { methods: {} } }), 'Could not load packages.'],
      [() => control().scriptReply('/api/payments/packages', { method: 'GET', body: { packages: 'nope', methods: { gcash: true } } }), 'No packages available.'],
    ];
    for (const [arrange, text] of cases) {
      arrange();
      await openInPage();
      const v = await cashInView(page());
      assert.equal(v.packagesText, text);
      assert.ok(v.methods.every((m) => m.disabled), text);
      assert.deepEqual(v.pay, { text: 'Select a package & method', disabled: true });
    }
  });
});

describe('starting a payment', () => {
  test('refused, malformed and failed starts show on the error line for 5 s; the choice is kept', async () => {
    await openInPage();
    await choose(page(), 2, 'paypal');
    const cases = [
      [{ status: 400, body: { error: 'PayPal is <resting>' } }, 'PayPal is <resting>'],
      [{ status: 500, body: {} }, 'Failed to start payment'],
      [{ body: { transactionId: 'tx-a' } }, 'No checkout URL returned'],
      [{ body: { transactionId: 'tx-b', redirectUrl: 'javascript:alert(1)' } }, 'No checkout URL returned'],
      [{ body: { transactionId: 'tx-c', redirectUrl: 'mailto:pay@example.com' } }, 'No checkout URL returned'],
      // A request the network never delivers.
      ['abort', 'Network error'],
    ];
    for (const [reply, text] of cases) {
      if (reply === 'abort') await page().route('**/api/payments/create', (route) => route.abort('connectionreset'), { times: 1 });
      else control().scriptReply('/api/payments/create', reply);
      await page().click('#wm-pay');
      await waitInPage(page(), () => !document.getElementById('wm-method-error').hidden);
      let v = await cashInView(page());
      assert.deepEqual([v.error, v.pay], [text, { text: 'Pay USD 11.00 with PayPal', disabled: false }], text);
      await page().clock.runFor(4999);
      assert.equal((await cashInView(page())).error, text);
      await page().clock.runFor(1);
      v = await cashInView(page());
      assert.equal(v.error, null);
      assert.deepEqual(v.methods.filter((m) => m.active).map((m) => m.key), ['paypal']);
    }
    control().clearScriptedReplies();
    assert.deepEqual(lobby.host.opened, [], 'nothing reached the opener');
    assert.equal(control().payments().length, 0);
  });

  test('a double click starts one payment; its link reaches the opener; the waiting view polls one request at a time', async () => {
    await openInPage();
    await choose(page(), 2, 'gcash');
    const mark = control().log.lastSeq();
    const openedBefore = lobby.host.opened.length;
    await page().dblclick('#wm-pay');
    await waitInPage(page(), () => !!document.getElementById('wallet-pending-modal'));
    assert.equal(requests('/api/payments/create', mark).length, 1);
    const [payment] = control().payments().filter((p) => p.userId === me.user.id && p.method === 'gcash');
    assert.deepEqual(lobby.host.opened.slice(openedBefore), [`${t.env.chatOrigin}/__pay/${payment.id}`]);
    assert.equal(await page().evaluate(() => !!document.getElementById('wallet-cashin-modal')), false);
    assert.deepEqual(await pendingView(page()), {
      title: 'Waiting for payment…', text: 'Finish the payment in the page that opened in your browser. This updates automatically.Didn’t it open? Use the button below.',
      icon: null, spinner: true, open: true, copy: true,
    });
    await page().click('#wp-open');
    await until(() => lobby.host.opened.length === openedBefore + 2, { what: 'opened again' });
    await lobby.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: t.env.webOrigin });
    await page().click('#wp-copy');
    await waitInPage(page(), () => document.getElementById('wp-copy').textContent === 'Link copied ✓');
    assert.equal(await page().evaluate(() => navigator.clipboard.readText()), lobby.host.opened.at(-1));
    await page().clock.runFor(1999);
    assert.equal(await page().textContent('#wp-copy'), 'Link copied ✓');
    await page().clock.runFor(1);
    await waitInPage(page(), () => document.getElementById('wp-copy').textContent === 'Copy payment link');

    const polls = () => requests('/api/payments/status', mark);
    const pollsReach = (n) => until(() => polls().length === n && polls().every((r) => r.query.id === payment.id), { what: `${n} status requests` });
    // 2 s of the 3 before the first poll went to the copy label.
    await page().clock.runFor(999);
    assert.equal(polls().length, 0);
    await page().clock.runFor(1);
    await pollsReach(1);
    // Pending: the next one 3 s after the answer; a hung one blocks no poll for longer than 10 s.
    await waitInPage(page(), () => true);
    control().failRoute({ method: 'GET', path: '/api/payments/status', mode: 'hang', times: 1 });
    await clockUntil(page(), () => polls().length === 2, 'the second poll');
    await passTime(page(), 9000);
    assert.equal(polls().length, 2, 'never two at once');
    await clockUntil(page(), () => polls().length === 3, 'a poll after the hung one');
    // A failed request: the poll goes on.
    control().failRoute({ method: 'GET', path: '/api/payments/status', status: 500, times: 1 });
    await clockUntil(page(), () => polls().length === 4, 'a poll after the failed one');
    // A "paid" answer shows the outcome and changes no wallet state on its own.
    control().scriptReply('/api/payments/status', { method: 'GET', body: { status: 'paid' }, times: 5 });
    await clockUntil(page(), async () => (await pendingView(page())).icon === '✅', 'the outcome');
    assert.deepEqual(await pendingView(page()), {
      title: 'Payment successful!', text: '526 QZ has been added to your wallet.', icon: '✅', spinner: false, open: false, copy: false,
    });
    assert.equal(await page().textContent('#home-wallet-balance'), '0 QZ');
    const seen = polls().length;
    await passTime(page(), 30000);
    assert.equal(polls().length, seen, 'no poll after an outcome');
    control().clearScriptedReplies();
    await page().click('#wp-close');
    assert.equal(await page().evaluate(() => !!document.getElementById('wallet-pending-modal')), false);
  });

  test('each outcome, closing stops the poll, "Still processing" at the 100th poll', async () => {
    const startOne = async () => {
      await openInPage();
      await choose(page(), 1, 'gcash');
      await page().click('#wm-pay');
      await waitInPage(page(), () => !!document.getElementById('wallet-pending-modal'));
      return control().payments().filter((p) => p.userId === me.user.id).at(-1);
    };
    for (const [status, icon, title, text] of [
      ['failed', '⚠️', 'Payment failed', 'No charge was completed. You can try again.'],
      ['cancelled', '⏳', 'Payment cancelled', 'Nothing was charged.'],
      ['expired', '⚠️', 'Payment expired', 'The checkout timed out. Please start a new top-up.'],
    ]) {
      const payment = await startOne();
      control().settlePayment(payment.id, status);
      await clockUntil(page(), async () => (await pendingView(page())).icon !== null, status);
      assert.deepEqual(await pendingView(page()), { title, text, icon, spinner: false, open: false, copy: false });
    }

    let mark = control().log.lastSeq();
    const polls = () => requests('/api/payments/status', mark).length;
    await startOne();
    await page().clock.runFor(3000);
    await until(() => polls() === 1, { what: 'the first poll' });
    await page().click('#wp-close');
    await passTime(page(), 30000);
    assert.equal(polls(), 1, 'closing stops the poll');

    // The limit: no answer is final; the 100th poll ends it.
    await startOne();
    mark = control().log.lastSeq();
    control().scriptReply('/api/payments/status', { method: 'GET', body: { status: 'pending' }, times: 200 });
    try {
      // Time moves a second at a time: the next poll is due 3 s after the page has read the last answer.
      for (let n = 1; n <= 100; n += 1) {
        await until(async () => {
          if (polls() >= n) return true;
          await passTime(page(), 1000);
          return false;
        }, { what: `poll ${n}` });
      }
      await waitInPage(page(), () => document.getElementById('wp-title').textContent === 'Still processing');
      assert.deepEqual(await pendingView(page()), {
        title: 'Still processing', text: 'Your wallet will update automatically when the payment clears.', icon: '⏳', spinner: false, open: false, copy: false,
      });
      await passTime(page(), 30000);
      assert.equal(polls(), 100);
      assert.deepEqual(lobby.win.errors, [], 'nothing threw');
    } finally {
      control().clearScriptedReplies();
    }
  });
});
