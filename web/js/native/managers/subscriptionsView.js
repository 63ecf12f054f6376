// The staff view of plans and payments: a pop-out of counters, the member, room and crown
// plans with search and revoke, the wallet rich list and the GCash payments to decide.
import {
  appWindow, escapeHtml, getSocket, isAdmin, isPopout, isStaff, popoutKind, safeHexColor, seams, showDialog, storedUser,
} from '../core/index.js';
import {
  SUB_TYPES, avatarInitial, gcashCard, groupSubscriptions, heroCards, pendingCount, planState, richRows, searchSubscriptions, tierLook,
} from './subscriptionsStore.js';

const REFRESH_AFTER_REVOKE_MS = 400;

let data = { user: [], room: [], crown: [] };
let pending = 0;
let wired = false;
let opened = false;

const $ = (id) => document.getElementById(id);
const modal = () => $('subscriptions-modal');
const inOwnPopout = () => isPopout && popoutKind === 'subscriptions';
const emit = (event, payload) => {
  const socket = getSocket();
  if (socket) socket.emit(event, payload);
};

const lookOf = (kind, tier) => tierLook(seams.call('catalogItem', kind, tier), tier, safeHexColor);

function setBadge(key, n) {
  const el = $(`subs-badge-${key}`);
  if (el) el.textContent = String(n);
}

function emptyHtml(message) {
  return `<div class="sa-empty"><div class="sa-empty-icon" aria-hidden="true">🌙</div><div class="sa-empty-text">${message}</div></div>`;
}

function subRowHtml(kind, e, now, i) {
  const look = lookOf(kind, e.tier);
  const plan = planState(e.expires_at, now);
  const id = Number(e.user_id);
  return `<div class="sa-row sa-${plan.state}" style="--tier:${escapeHtml(look.color)};--i:${i}" data-user-id="${Number.isSafeInteger(id) ? id : ''}">`
    + `<div class="sa-avatar" aria-hidden="true">${escapeHtml(avatarInitial(e.username))}</div>`
    + '<div class="sa-main">'
    + `<div class="sa-name">${escapeHtml(typeof e.username === 'string' ? e.username : '')}</div>`
    + `<span class="sa-tier-chip"><span class="sa-tier-dot"></span>${escapeHtml(look.name)}</span>`
    + `<div class="sa-expiry">${escapeHtml(plan.line)}</div>`
    + `<div class="sa-meter"><div class="sa-meter-fill" style="width:${plan.meter}%"></div></div>`
    + '</div>'
    + `<button type="button" class="sa-revoke-btn" data-kind="${kind}" title="Revoke subscription"><span aria-hidden="true">⛔</span><span class="sa-revoke-label">Revoke</span></button>`
    + '</div>';
}

export function renderAdminSubscriptionLists() {
  const field = $('subs-admin-search');
  const typed = field ? field.value : '';
  const q = typed.trim();
  const clear = $('subs-admin-search-clear');
  if (clear) clear.style.display = q ? '' : 'none';
  const now = Date.now();
  for (const kind of SUB_TYPES) {
    const list = $(`subs-list-${kind}`);
    if (!list) continue;
    const kept = searchSubscriptions(data[kind], q, (tier) => lookOf(kind, tier).name);
    const listHtml = kept.length
      ? kept.map((e, i) => subRowHtml(kind, e, now, i)).join('')
      : emptyHtml(q ? `No results for <b>"${escapeHtml(q)}"</b>.` : 'No active subscriptions.');
    list.innerHTML = listHtml;
    kept.forEach((e, i) => {
      list.children[i].__entry = e;
    });
  }
}

export function renderAdminSubscriptionHero() {
  const hero = $('subs-admin-hero');
  if (!hero) return;
  const heroHtml = heroCards(data, pending).map((c) => `<button type="button" class="sa-card${c.hot ? ' hot' : ''}" data-hero="${c.key}">`
    + `<span class="sa-card-icon" aria-hidden="true">${c.icon}</span><span class="sa-card-body"><span class="sa-card-value">${escapeHtml(c.value)}</span>`
    + `<span class="sa-card-label">${escapeHtml(c.label)}</span></span></button>`).join('');
  hero.innerHTML = heroHtml;
  hero.style.display = '';
}

function onSubscriptions(list) {
  data = groupSubscriptions(list);
  for (const kind of SUB_TYPES) setBadge(kind, data[kind].length);
  renderAdminSubscriptionLists();
  renderAdminSubscriptionHero();
}

function gcashCardHtml(p) {
  const c = gcashCard(p);
  const actions = c.pending
    ? `<div class="sa-gcash-actions"><button type="button" class="sa-approve-btn" data-ref="${escapeHtml(c.ref)}"><span aria-hidden="true">✓</span> Approve</button>`
      + `<button type="button" class="sa-reject-btn" data-ref="${escapeHtml(c.ref)}"><span aria-hidden="true">✕</span> Reject</button></div>`
    : '';
  return `<div class="sa-gcash sa-gcash-${escapeHtml(c.status)}">`
    + `<div class="sa-gcash-top"><span class="sa-gcash-tier">${escapeHtml(c.tier)}</span><span class="sa-gcash-type">${escapeHtml(c.subType)}</span>`
    + `<span class="sa-gcash-user">${escapeHtml(c.username)}</span>`
    + `<span class="sa-gcash-when">${escapeHtml(c.amount)} · ${escapeHtml(c.time)}</span></div>`
    + `<div class="sa-gcash-refs">Ref <code>${escapeHtml(c.ref)}</code> · TXN ${c.txn ? `<code>${escapeHtml(c.txn)}</code>` : '<span class="sa-muted">awaiting</span>'}`
    + `<span class="sa-gcash-status">${escapeHtml(c.status)}</span></div>`
    + actions
    + '</div>';
}

export function renderGcashPayments(list) {
  const payments = (Array.isArray(list) ? list : []).filter((p) => !!p && typeof p === 'object' && !Array.isArray(p));
  pending = pendingCount(payments);
  setBadge('gcash', pending);
  renderAdminSubscriptionHero();
  const box = $('subs-list-gcash');
  if (!box) return;
  const listHtml = payments.length ? payments.map(gcashCardHtml).join('') : emptyHtml('No GCash payments yet.');
  box.innerHTML = listHtml;
}

export function renderWalletRichList(list) {
  const rows = richRows(list);
  setBadge('wallet', rows.length);
  const box = $('subs-list-wallet');
  if (!box) return;
  const listHtml = rows.length
    ? rows.map((r, i) => `<div class="sa-rich${i === 0 ? ' sa-rich-top' : ''}" style="--pct:${r.pct}%">`
      + `<span class="sa-rich-rank">${escapeHtml(r.rank)}</span><span class="sa-rich-name">${escapeHtml(r.username)}</span>`
      + `<span class="sa-rich-amount">${escapeHtml(r.amount)}</span></div>`).join('')
    : emptyHtml('No wallet balances found.');
  box.innerHTML = listHtml;
}

function selectTab(tab) {
  for (const b of document.querySelectorAll('.subs-admin-tab')) b.classList.toggle('active', b.getAttribute('data-subs-tab') === tab);
  for (const p of document.querySelectorAll('#subs-admin-modal .subs-panel')) p.classList.toggle('active', p.id === `subs-panel-${tab}`);
  if (tab === 'gcash') emit('admin-get-gcash-payments');
  else if (tab === 'wallet') emit('admin-get-wallet-richlist');
}

async function revoke(kind, entry) {
  const ok = await showDialog({ title: 'Revoke Subscription', text: 'Revoke this subscription?', okLabel: 'Revoke', danger: true });
  if (!ok) return;
  emit('admin-revoke-subscription', { userId: Number(entry.user_id), subType: kind });
  setTimeout(() => emit('admin-get-subscriptions'), REFRESH_AFTER_REVOKE_MS);
}

async function approve(ref) {
  const ok = await showDialog({ title: 'Approve GCash Payment', text: `Approve GCash payment ${ref}?`, okLabel: 'Approve' });
  if (ok) emit('admin-approve-gcash-payment', { refCode: ref });
}

async function reject(ref) {
  const notes = await showDialog({
    title: 'Reject GCash Payment', text: `Reason for rejecting ${ref} (optional):`, value: '', placeholder: 'Reason (optional)', okLabel: 'Reject', danger: true,
  });
  if (notes !== null && notes !== undefined) emit('admin-reject-gcash-payment', { refCode: ref, notes });
}

export function openAdminSubscriptions() {
  if (!isStaff()) return;
  wireSubscriptions();
  const m = modal();
  if (!m) return;
  if (inOwnPopout()) m.classList.add('popout-modal-frame');
  m.style.display = '';
  opened = true;
  emit('admin-get-subscriptions');
  // Tier names and colours come from the catalogue, which this window fetches itself.
  Promise.resolve(seams.call('reloadServicesCatalogue')).then(() => {
    renderAdminSubscriptionLists();
  }).catch(() => {});
}

export function closeAdminSubscriptions() {
  if (inOwnPopout()) {
    if (appWindow) appWindow.close().catch(() => {});
    return;
  }
  const m = modal();
  if (m) m.style.display = 'none';
  opened = false;
}

export function renderSubscriptionsPopout() {
  if (appWindow) appWindow.setTitle('Subscriptions').catch(() => {});
  openAdminSubscriptions();
}

// A later connect of the pop-out asks again; the first is the opening's own request.
export function subscriptionsConnected() {
  if (opened && inOwnPopout()) emit('admin-get-subscriptions');
}

// The server's nudges: only those who may decide payments ask for the list again.
export function gcashRefreshWanted() {
  if (!opened) return;
  const me = storedUser();
  if (isAdmin(me) || Number(me?.effectiveLevel) >= 99) emit('admin-get-gcash-payments');
}

export { onSubscriptions };

function wireSubscriptions() {
  if (wired || !modal()) return;
  wired = true;
  $('subs-admin-refresh-btn')?.addEventListener('click', () => emit('admin-get-subscriptions'));
  $('close-subscriptions-btn')?.addEventListener('click', closeAdminSubscriptions);
  $('subs-admin-min-btn')?.addEventListener('click', () => {
    if (appWindow) appWindow.minimize().catch(() => {});
  });
  $('subs-admin-search')?.addEventListener('input', renderAdminSubscriptionLists);
  $('subs-admin-search-clear')?.addEventListener('click', () => {
    const field = $('subs-admin-search');
    if (field) field.value = '';
    renderAdminSubscriptionLists();
    field?.focus();
  });
  const box = $('subs-admin-modal');
  box?.addEventListener('click', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (!t) return;
    const tab = t.closest('.subs-admin-tab');
    if (tab) return selectTab(tab.getAttribute('data-subs-tab'));
    const card = t.closest('.sa-card');
    if (card) return selectTab(card.getAttribute('data-hero'));
    const rev = t.closest('.sa-revoke-btn');
    if (rev) {
      const row = rev.closest('.sa-row');
      if (row && row.__entry) revoke(rev.getAttribute('data-kind'), row.__entry);
      return undefined;
    }
    const ok = t.closest('.sa-approve-btn');
    if (ok) return approve(ok.getAttribute('data-ref') || '');
    const no = t.closest('.sa-reject-btn');
    if (no) return reject(no.getAttribute('data-ref') || '');
    return undefined;
  });
}
