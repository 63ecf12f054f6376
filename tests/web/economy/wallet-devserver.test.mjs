// The dev server's wallets and payments over REST and raw sockets: balances to every socket of
// the user, starts checked against the server's own packages and methods, status and submits
// for the payer's own transactions only and once, decisions by administrators only and once,
// held and delayed history answers.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

const api = async (who, method, path, body) => {
  const res = await fetch(`${srv.chatOrigin}${path}`, {
    method, headers: { 'Content-Type': 'application/json', ...(who ? { Authorization: `Bearer ${who.token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json().catch(() => null) };
};

describe('wallets', () => {
  test('the balance on request and each change on every socket; history held, then answered', async () => {
    const who = srv.control.createUser({ extra: { walletCentavos: 1999, qzBalance: 3 } });
    const [a, b] = await Promise.all([socketFor(who), socketFor(who)]);
    a.emit('get-wallet-balance');
    await settle(a);
    assert.deepEqual(got(a, 'wallet-balance'), [{ balance: 1999, coins: 3, conversionRate: 1 }]);
    srv.control.setWallet(who.user.id, { balance: 500, coins: 0 });
    await settle(a, b);
    assert.deepEqual([got(a, 'wallet-balance').at(-1), got(b, 'wallet-balance').at(-1)], [{ balance: 500, coins: 0, conversionRate: 1 }, { balance: 500, coins: 0, conversionRate: 1 }]);
    srv.control.holdWalletHistory(true);
    a.emit('get-wallet-history');
    await settle(a);
    assert.deepEqual(got(a, 'wallet-history'), []);
    srv.control.holdWalletHistory(false);
    await settle(a);
    assert.deepEqual(got(a, 'wallet-history'), [[]]);
  });
});

describe('payments', () => {
  test('starts from the server\'s packages: unknown ones, disabled methods and strangers refused', async () => {
    const who = srv.control.createUser();
    srv.control.setPayments({ methods: { gcash: true, paypal: false, wise: true, gcash_manual: true, paymongo: true } });
    const rows = [
      [null, { packageId: 1, method: 'gcash' }, 401],
      [who, { packageId: 99, method: 'gcash' }, 400],
      [who, { packageId: 1, method: 'paypal' }, 400],
      [who, { packageId: 1, method: 'manual:nope' }, 400],
      [who, { packageId: '1', method: 'gcash', qzAwardCentavos: 999999 }, 200],
    ];
    for (const [user, body, status] of rows) assert.equal((await api(user, 'POST', '/api/payments/create', body)).status, status, JSON.stringify(body));
    const start = (await api(who, 'POST', '/api/payments/create', { packageId: 2, method: 'wise' })).body;
    assert.deepEqual([start.mode, start.method, start.manual.amountCentavos, start.manual.currency, start.qzAwardCentavos], ['manual', 'wise', 190, 'USD', 10500]);
    const [first] = srv.control.payments();
    assert.equal(first.award, 5000, 'the award is the package\'s');
    const stranger = srv.control.createUser();
    assert.equal((await api(stranger, 'GET', `/api/payments/status?id=${first.id}`)).status, 404);
    assert.deepEqual((await api(who, 'GET', `/api/payments/status?id=${first.id}`)).body, { status: 'pending' });
    // Wise: submitted once, by the payer, then settled by the server's own check.
    assert.equal((await api(stranger, 'POST', '/api/payments/wise/submit', { transactionId: start.transactionId })).status, 404);
    assert.equal((await api(who, 'POST', '/api/payments/gcash-manual/submit', { transactionId: start.transactionId, gcashRef: '1234' })).status, 404);
    assert.equal((await api(who, 'POST', '/api/payments/wise/submit', { transactionId: start.transactionId })).status, 200);
    assert.equal((await api(who, 'POST', '/api/payments/wise/submit', { transactionId: start.transactionId })).status, 409);
    const s = await socketFor(who);
    assert.equal(srv.control.settlePayment(start.transactionId, 'paid'), true);
    assert.equal(srv.control.settlePayment(start.transactionId, 'paid'), false);
    await settle(s);
    assert.deepEqual(got(s, 'wallet-credited'), [{ balance: 10500, amount: 10500 }]);
  });

  test('GCash Direct: one submit; decided once, by administrators only', async () => {
    const who = srv.control.createUser();
    const admin = srv.control.createUser({ isAdmin: true });
    const member = srv.control.createUser();
    const start = (await api(who, 'POST', '/api/payments/create', { packageId: 1, method: 'gcash_manual' })).body;
    assert.equal(start.manual.gcashNumber, '0917 123 4567');
    assert.equal((await api(who, 'POST', '/api/payments/gcash-manual/submit', { transactionId: start.transactionId, gcashRef: ' 12 ' })).status, 400);
    assert.equal((await api(who, 'POST', '/api/payments/gcash-manual/submit', { transactionId: start.transactionId, gcashRef: '123' })).status, 200);
    assert.equal((await api(who, 'POST', '/api/payments/gcash-manual/submit', { transactionId: start.transactionId, gcashRef: '456' })).status, 409);
    const [payer, staff, other] = await Promise.all([socketFor(who), socketFor(admin), socketFor(member)]);
    const ref = start.manual.referenceCode;
    other.emit('admin-approve-gcash-payment', { refCode: ref });
    await settle(other);
    assert.deepEqual(got(other, 'error-msg'), ['You do not have permission to do that']);
    staff.emit('admin-approve-gcash-payment', { refCode: ref });
    staff.emit('admin-reject-gcash-payment', { refCode: ref, notes: 'late' });
    await settle(staff, payer);
    assert.deepEqual(got(staff, 'error-msg'), ['That payment was already decided']);
    assert.deepEqual(got(payer, 'wallet-credited'), [{ balance: 5000, amount: 5000 }]);
    assert.deepEqual(got(payer, 'gcash-payment-rejected'), []);
    assert.equal(srv.control.walletOf(who.user.id).history[0].type, 'deposit_gcash');

    const second = (await api(who, 'POST', '/api/payments/create', { packageId: 1, method: 'manual:bank' })).body;
    staff.emit('admin-reject-gcash-payment', { refCode: second.manual.referenceCode, notes: '' });
    await settle(staff, payer);
    assert.equal(got(payer, 'gcash-payment-rejected').length, 1);
    assert.deepEqual((await api(who, 'GET', `/api/payments/status?id=${second.transactionId}`)).body, { status: 'failed' });
  });
});
