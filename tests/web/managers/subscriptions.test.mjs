// The staff view of plans and payments against the dev server, in its own pop-out: the plans
// by type with their states, search, revoke then refresh; the GCash list and both decisions,
// each payment credited once; the rich list; and the rights (a developer's revoke, a member's
// requests refused).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { peer } from '../harness/devserver.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
let seq = 0;
const uniq = (name) => `${name}${++seq}`;
const inH = (h) => new Date(Date.now() + h * 3600000).toISOString();
const sent = (since, event) => t.env.control.log.since(since).filter((e) => e.kind === 'event' && e.event === event);

async function subsWindow(fields = { isAdmin: true }) {
  const lobby = await t.lobbyFor({ username: uniq('staff'), ...fields });
  await lobby.page.click('#home-link-subscriptions');
  const win = await lobby.host.waitForWindow('subscriptions-self');
  await win.loading;
  await waitInPage(win.page, () => document.getElementById('subscriptions-modal').style.display !== 'none'
    && !/Loading/.test(document.getElementById('subs-list-user').textContent));
  return { lobby, win, page: win.page };
}

const lists = (page) => page.evaluate(() => Object.fromEntries(['user', 'room', 'crown'].map((k) => [k,
  [...document.querySelectorAll(`#subs-list-${k} .sa-row`)].map((r) => ({
    name: r.querySelector('.sa-name').textContent,
    tier: r.querySelector('.sa-tier-chip').textContent,
    state: [...r.classList].find((c) => c !== 'sa-row' && c.startsWith('sa-')),
    line: r.querySelector('.sa-expiry').textContent,
  })).concat([...document.querySelectorAll(`#subs-list-${k} .sa-empty-text`)].map((e) => e.innerHTML))])));
const badges = (page) => page.evaluate(() => ['user', 'room', 'crown', 'wallet', 'gcash'].map((k) => document.getElementById(`subs-badge-${k}`).textContent).join(' '));
const hero = (page) => page.evaluate(() => [...document.querySelectorAll('.sa-card')].map((c) => `${c.dataset.hero}:${c.querySelector('.sa-card-value').textContent}${c.classList.contains('hot') ? '!' : ''}`).join(' '));

async function confirm(page, title) {
  await waitInPage(page, ([want]) => document.getElementById('native-dialog').style.display !== 'none'
    && document.getElementById('native-dialog-title').textContent === want, [title]);
  return page.evaluate(() => ({ text: document.getElementById('native-dialog-text').textContent, ok: document.getElementById('native-dialog-ok').textContent }));
}

describe('plans', () => {
  test('by type with their states and tier names; counters without lapsed plans; search; revoke then refresh', async () => {
    const c = t.env.control;
    const ann = c.createUser({ username: uniq('ann') });
    const bo = c.createUser({ username: uniq('bo') });
    const cy = c.createUser({ username: uniq('cy') });
    c.setPlans(ann.user.id, { user: { tier: 'plus', expires_at: inH(36) }, crown: { tier: 'gold' } }, { silent: true });
    c.setPlans(bo.user.id, { user: { tier: 'basic', expires_at: inH(-1) }, room: { tier: 'grand', expires_at: inH(24 * 20) } }, { silent: true });
    c.setPlans(cy.user.id, { user: { tier: 'retired-tier' } }, { silent: true });
    const since = c.log.lastSeq();
    const { page } = await subsWindow();
    await waitInPage(page, () => document.querySelectorAll('#subs-list-user .sa-row').length === 3);
    const date = (iso) => page.evaluate((i) => new Date(i).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' }), iso);
    const byName = (rows) => Object.fromEntries(rows.map((r) => [r.name, r]));
    await waitInPage(page, () => [...document.querySelectorAll('#subs-list-user .sa-tier-chip')].some((x) => x.textContent === 'Plus'));
    const shown = await lists(page);
    const users = byName(shown.user);
    assert.deepEqual(users[ann.user.username], { name: ann.user.username, tier: 'Plus', state: 'sa-soon', line: `2 days left · ${await date(inH(36))}` });
    assert.equal(users[bo.user.username].state, 'sa-expired');
    assert.match(users[bo.user.username].line, /^Expired /);
    assert.deepEqual(users[cy.user.username], { name: cy.user.username, tier: 'Retired-tier', state: 'sa-lifetime', line: '∞ No expiry' });
    assert.deepEqual(shown.room.map((r) => [r.name, r.tier, r.state]), [[bo.user.username, 'Grand', 'sa-ok']]);
    assert.deepEqual(shown.crown.map((r) => [r.name, r.tier, r.state]), [[ann.user.username, 'Gold', 'sa-lifetime']]);
    assert.equal(await badges(page), '3 1 1 0 0');
    assert.equal(await hero(page), 'user:2 room:1 crown:1 gcash:0');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#subs-list-user .sa-row')).getPropertyValue('--tier').trim()), '#ab47bc');

    // A tier's display name finds its rows in every list; no match shows the typed text as text.
    await page.fill('#subs-admin-search', 'gold');
    const gold = await lists(page);
    assert.deepEqual([gold.user.length, gold.crown.map((r) => r.name)], [1, [ann.user.username]]);
    await page.fill('#subs-admin-search', '  <i>x</i> ');
    assert.deepEqual((await lists(page)).room, ['No results for <b>"&lt;i&gt;x&lt;/i&gt;"</b>.']);
    assert.equal(await page.isVisible('#subs-admin-search-clear'), true);
    await page.click('#subs-admin-search-clear');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'subs-admin-search');
    assert.equal((await lists(page)).user.length, 3);

    const asks = () => sent(since, 'admin-get-subscriptions').length;
    const before = asks();
    await page.click(`#subs-list-user .sa-row[data-user-id="${ann.user.id}"] .sa-revoke-btn`);
    assert.deepEqual(await confirm(page, 'Revoke Subscription'), { text: 'Revoke this subscription?', ok: 'Revoke' });
    await page.click('#native-dialog-ok');
    await c.log.waitFor((e) => e.seq > since && e.event === 'admin-revoke-subscription');
    assert.deepEqual(sent(since, 'admin-revoke-subscription').map((e) => e.payload), [{ userId: ann.user.id, subType: 'user' }]);
    await waitInPage(page, ([name]) => ![...document.querySelectorAll('#subs-list-user .sa-name')].some((n) => n.textContent === name), [ann.user.username]);
    assert.equal(asks(), before + 1, 'one refresh after the revoke');
    assert.equal(c.plansOf(ann.user.id).user, null);
    assert.equal(await badges(page), '2 1 1 0 0');
  });
});

describe('payments', () => {
  test('the GCash list, the pending counter, approve and an empty-reason reject; each payment credited once', async () => {
    const c = t.env.control;
    const payer = c.createUser({ username: uniq('payer') });
    const pay = async (gcashRef) => {
      const res = await fetch(`${t.env.chatOrigin}/api/payments/create`, {
        method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${payer.token}` }, body: JSON.stringify({ packageId: 1, method: 'gcash_manual' }),
      });
      const body = await res.json();
      if (gcashRef) {
        await fetch(`${t.env.chatOrigin}/api/payments/gcash-manual/submit`, {
          method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${payer.token}` }, body: JSON.stringify({ transactionId: body.transactionId, gcashRef }),
        });
      }
      return c.payments().find((p) => p.id === body.transactionId).ref;
    };
    const first = await pay('TXN-12345');
    const second = await pay(null);
    const since = c.log.lastSeq();
    const { page } = await subsWindow();
    assert.equal((await hero(page)).split(' ').at(-1), 'gcash:0', 'no count before the list');
    await page.click('.subs-admin-tab[data-subs-tab="gcash"]');
    await waitInPage(page, () => document.querySelectorAll('#subs-list-gcash .sa-gcash').length === 2);
    assert.equal((await hero(page)).split(' ').at(-1), 'gcash:2!');
    assert.equal(await page.evaluate(() => document.getElementById('subs-badge-gcash').textContent), '2');
    const cards = await page.evaluate(() => [...document.querySelectorAll('.sa-gcash')].map((el) => el.querySelector('.sa-gcash-refs').textContent));
    assert.ok(cards.some((x) => x.includes(first) && x.includes('TXN TXN-12345')), cards.join('|'));
    assert.ok(cards.some((x) => x.includes(second) && x.includes('awaiting')), cards.join('|'));
    const balance = () => c.walletOf(payer.user.id).balance;
    const start = balance();

    await page.click(`.sa-approve-btn[data-ref="${first}"]`);
    assert.deepEqual(await confirm(page, 'Approve GCash Payment'), { text: `Approve GCash payment ${first}?`, ok: 'Approve' });
    await page.click('#native-dialog-ok');
    // The server's refresh nudge makes the window ask again; the approved card loses its buttons.
    await waitInPage(page, ([ref]) => !document.querySelector(`.sa-approve-btn[data-ref="${ref}"]`), [first]);
    assert.equal(await page.evaluate(() => document.getElementById('subs-badge-gcash').textContent), '1');
    assert.ok(balance() > start, 'credited');
    const credited = balance();
    // A second approval of the same payment (a forged or repeated request) credits nothing.
    const again = await peer(t.env.chatOrigin, c.createUser({ username: uniq('admin2'), isAdmin: true }));
    again.emit('admin-approve-gcash-payment', { refCode: first });
    await again.next('error-msg');
    assert.equal(balance(), credited);
    again.socket.close();

    await page.click(`.sa-reject-btn[data-ref="${second}"]`);
    assert.deepEqual(await confirm(page, 'Reject GCash Payment'), { text: `Reason for rejecting ${second} (optional):`, ok: 'Reject' });
    assert.equal(await page.getAttribute('#native-dialog-input', 'placeholder'), 'Reason (optional)');
    await page.click('#native-dialog-ok');
    await c.log.waitFor((e) => e.seq > since && e.event === 'admin-reject-gcash-payment');
    assert.deepEqual(sent(since, 'admin-reject-gcash-payment').map((e) => e.payload), [{ refCode: second, notes: '' }]);
    await waitInPage(page, () => !document.querySelector('.sa-reject-btn') && document.getElementById('subs-badge-gcash').textContent === '0');
    assert.equal((await hero(page)).split(' ').at(-1), 'gcash:0');
    assert.equal(balance(), credited, 'a rejection credits nothing');
  });

  test('the rich list: richest first, medals, pesos and bars', async () => {
    const c = t.env.control;
    const rich = c.createUser({ username: uniq('rich') });
    const poor = c.createUser({ username: uniq('poor') });
    c.setWallet(rich.user.id, { balance: 123456789 });
    c.setWallet(poor.user.id, { balance: 50 });
    const { page } = await subsWindow({ isDev: true });
    await page.click('.subs-admin-tab[data-subs-tab="wallet"]');
    await waitInPage(page, () => document.querySelectorAll('#subs-list-wallet .sa-rich').length >= 2);
    const rows = await page.evaluate(() => [...document.querySelectorAll('.sa-rich')].map((r) => [r.querySelector('.sa-rich-rank').textContent,
      r.querySelector('.sa-rich-name').textContent, r.querySelector('.sa-rich-amount').textContent, r.style.getPropertyValue('--pct')]));
    assert.deepEqual(rows[0], ['🥇', rich.user.username, '₱1,234,567.89', '100%']);
    const low = rows.find((r) => r[1] === poor.user.username);
    assert.deepEqual(low.slice(2), ['₱0.50', '2%']);
    assert.equal(await page.evaluate(() => document.getElementById('subs-badge-wallet').textContent), String(rows.length));
  });
});

test('the server\'s GCash nudges make only an administrator\'s window ask again, not a developer\'s', async () => {
  const c = t.env.control;
  const admin = await subsWindow({ isAdmin: true });
  const dev = await subsWindow({ isDev: true });
  const asks = (who, since) => sent(since, 'admin-get-gcash-payments').filter((e) => e.userId === who.lobby.who.user.id).length;
  for (const nudge of ['admin-gcash-payment-submitted', 'admin-gcash-payments-refresh']) {
    const since = c.log.lastSeq();
    c.emitToUser(dev.lobby.who.user.id, nudge, {});
    c.emitToUser(admin.lobby.who.user.id, nudge, {});
    await c.log.waitFor((e) => e.seq > since && e.event === 'admin-get-gcash-payments' && e.userId === admin.lobby.who.user.id);
    // The developer's window has had the nudge once its next request's answer is back.
    await dev.page.click('#subs-admin-refresh-btn');
    await c.log.waitFor((e) => e.seq > since && e.event === 'admin-get-subscriptions' && e.userId === dev.lobby.who.user.id);
    assert.deepEqual([asks(admin, since), asks(dev, since)], [1, 0], nudge);
  }
});

test('rights: a developer\'s revoke and a member\'s lists are refused and change nothing', async () => {
  const c = t.env.control;
  const holder = c.createUser({ username: uniq('holder') });
  c.setPlans(holder.user.id, { user: { tier: 'elite' } }, { silent: true });
  const dev = await peer(t.env.chatOrigin, c.createUser({ username: uniq('dev'), isDev: true }));
  dev.emit('admin-revoke-subscription', { userId: holder.user.id, subType: 'user' });
  assert.equal(await dev.next('error-msg'), 'You do not have permission to do that');
  assert.equal(c.plansOf(holder.user.id).user.tier, 'elite');
  dev.socket.close();
  const member = await peer(t.env.chatOrigin, c.createUser({ username: uniq('member') }));
  const asks = ['admin-get-subscriptions', 'admin-get-gcash-payments', 'admin-get-wallet-richlist'];
  for (const ask of asks) member.emit(ask);
  await member.next('error-msg', () => member.got('error-msg').length === asks.length, 'three refusals');
  await member.roundTrip();
  assert.deepEqual(member.got('error-msg'), asks.map(() => 'You do not have permission to do that'));
  assert.deepEqual(['admin-subscriptions', 'admin-gcash-payments', 'admin-wallet-richlist'].map((e) => member.got(e).length), [0, 0, 0]);
  member.socket.close();
});
