// The services shop's markup: header, tabs, duration bar, the panels and their cards, the
// settings panel, and the purchase confirmation. Every value is escaped here; the shop's
// controller (shop.js) builds the model and wires the clicks.
import { escapeHtml, safeHexColor, seams } from '../core/index.js';
import { badgeHtml as catalogBadgeHtml } from './catalogStore.js';
import {
  DISABLED_NOTICE, DURATIONS, GIFT_HINT_EMPTY, badgeCountHint, badgeDisplayed, badgeOptions, balanceCoins, capacityText, cardButton,
  confirmTexts, crownPriority, crownTiers, durationHidden, expiryDate, featureLines, giftRoomHint, hasPrice, hexToRgbTriplet, highlightTiers,
  isLive, needTooltip, payDisabled, periodText, planCards, priceGroups, priceOf, roomTiers, shopTabs, totalFor, userTiers,
} from './shopStore.js';

const e = escapeHtml;
const grouped = (n) => Number(n).toLocaleString();
const colorOr = (entry, fallback) => safeHexColor(entry?.color) || fallback;
const nameOf = (entry) => (typeof entry?.name === 'string' && entry.name ? entry.name : String(entry?.id ?? ''));
const expiresText = (plan) => {
  const d = expiryDate(plan);
  return d ? `Expires ${d}` : '';
};

// --- buttons -------------------------------------------------------------------------------------

function needHtml(price, cents, color) {
  const style = color ? ` style="border-color:${e(color)};color:${e(color)}"` : '';
  return `<div class="svc-need-group"><button type="button" class="svc-tier-btn svc-tier-insufficient" disabled>Need <span class="svc-need-amount">${e(grouped(price))}</span> QZ — Balance: ${e(balanceCoins(cents).toLocaleString())} QZ</button>`
    + `<button type="button" class="svc-tier-btn svc-wallet-cashin-btn"${style}>🪙 Top Up</button></div>`;
}

// One pay button; `pending` (this button's purchase waits) and `busy` (another of its kind
// waits) keep it disabled across redraws.
function payHtml(m, card, btn, { label, extraClass = '' }) {
  const color = card.color;
  const waiting = m.busy(card.gift);
  const mine = waiting && m.isPending(card);
  const short = payDisabled(btn, m.cents);
  const attrs = [
    `class="svc-tier-btn svc-tier-btn-pay${card.gift ? ' svc-giftroom-btn' : ''}${extraClass}"`,
    `data-tier="${e(card.entry.id)}"`, `data-sub-type="${e(card.kind)}"`, `data-base-cost="${e(String(priceOf(card.entry)))}"`,
    `data-months="${e(String(card.kind === 'id' ? 1 : m.months))}"`, `data-action-label="${e(btn.action)}"`,
    card.gift ? `data-gift-kind="${e(card.kind)}"` : '',
    color ? `style="background:${e(color)};border-color:${e(color)};color:#fff${short ? ';opacity:.45' : ''}"` : (short ? 'style="opacity:.45"' : ''),
    short ? `title="${e(needTooltip(btn.price, m.cents))}" data-short="1"` : '',
    waiting || short ? 'disabled' : '',
  ].filter(Boolean).join(' ');
  const inner = mine ? e(card.gift ? 'Gifting…' : 'Processing…') : `${e(label)}<span class="svc-tier-btn-cost">${e(grouped(btn.price))}</span> QZ`;
  return `<button type="button" ${attrs}>${inner}</button>`;
}

function buttonHtml(m, card, { activeText } = {}) {
  const btn = cardButton(card, m);
  if (btn.state === 'unavailable') return '<button type="button" class="svc-tier-btn" disabled>Unavailable</button>';
  if (btn.state === 'active') {
    return `<button type="button" class="svc-tier-btn svc-tier-btn-active" disabled>${activeText} Active — ${e(expiresText(btn.plan))}</button>`;
  }
  if (btn.state === 'subscribed') return '<button type="button" class="svc-tier-btn" disabled>Already subscribed</button>';
  if (btn.state === 'own-room') return '<button type="button" class="svc-tier-btn" disabled>Own a room to apply</button>';
  if (btn.state === 'need') return needHtml(btn.price, m.cents, card.kind === 'crown' || card.kind === 'room_crown' ? card.color : null);
  const label = card.gift ? '🎁 ' : '';
  return payHtml(m, card, btn, { label, extraClass: btn.action === 'Extend' ? ' svc-tier-btn-extend' : '' });
}

const priceLine = (m, card, cls) => {
  if (!hasPrice(card.entry)) return '';
  const total = totalFor(card.kind, card.entry, m.months);
  const period = card.kind === 'id' ? ' QZ' : ` QZ${periodText(m.months)}`;
  return `<div class="${cls}"><span class="svc-tier-price-amount">${e(grouped(total))}</span><span class="svc-tier-price-period">${e(period)}</span></div>`;
};

// --- cards ---------------------------------------------------------------------------------------

function tierCardHtml(m, kind, entry, { gift = false } = {}) {
  const color = colorOr(entry, '#888888');
  const card = { kind, entry, gift, color };
  const plan = m.plans[kind];
  const current = !gift && isLive(plan, m.now) && plan.tier === entry.id;
  const features = featureLines(kind, entry).map((f) => `<li>${e(f)}</li>`).join('');
  return `<div class="svc-tier-card${current ? ' svc-tier-card-active' : ''}" style="--tier-color:${e(color)}" data-base-cost="${e(String(priceOf(entry)))}">`
    + `<div class="svc-tier-header" style="background:${e(color)}22;border-bottom:2px solid ${e(color)}">`
    + `<span class="svc-tier-badge">${catalogBadgeHtml(entry.badge, entry.badgeScale)}</span>`
    + `<span class="svc-tier-name" style="color:${e(color)}">${e(nameOf(entry))}</span>`
    + `<span class="svc-tier-cap" style="color:${e(color)};border-color:${e(color)}">${e(capacityText(kind, entry))}</span></div>`
    + `<ul class="svc-tier-features">${features}</ul>`
    + `<div class="svc-tier-footer">${priceLine(m, card, 'svc-tier-price')}${buttonHtml(m, card, { activeText: catalogBadgeHtml(entry.badge, entry.badgeScale) })}</div></div>`;
}

function crownItemHtml(m, kind, entry, index, tiers, { gift = false } = {}) {
  const color = colorOr(entry, '#888888');
  const card = { kind, entry, gift, color };
  const plan = m.plans[kind];
  const current = !gift && isLive(plan, m.now) && plan.tier === entry.id;
  const label = kind === 'crown' ? 'Personal crown display' : typeof entry.description === 'string' ? entry.description : '';
  const price = hasPrice(entry)
    ? `<div class="svc-crown-price"><span class="svc-tier-price-amount">${e(grouped(totalFor(kind, entry, m.months)))}</span><span class="svc-tier-price-period">${e(` QZ${periodText(m.months)}`)}</span></div>` : '';
  return `<div class="svc-crown-item${current ? ' svc-crown-item-active' : ''}" style="--crown-color:${e(color)};--crown-rgb:${e(hexToRgbTriplet(entry.color))}" data-base-cost="${e(String(priceOf(entry)))}">`
    + `<div class="svc-crown-well">${seams.call('crownBadgeHtml', entry.id, color, 'svc-crown-icon-img')}</div>`
    + `<div class="svc-crown-name" style="color:${e(color)}">${e(nameOf(entry))}</div>`
    + `<div class="svc-crown-priority">#${e(String(crownPriority(tiers, index)))} Priority</div>`
    + `<div class="svc-crown-label">${e(label)}</div>${price}${buttonHtml(m, card, { activeText: '👑' })}</div>`;
}

function badgeCardHtml(m, entry) {
  const card = { kind: 'badge', entry, gift: false, color: null };
  const own = (m.plans.badge || []).find((p) => p.tier === entry.id && isLive(p, m.now));
  const shown = own && badgeDisplayed(entry.id, m.plans, m.now, m.display);
  const ownRow = own ? `<div class="svc-badge-own-row"><span class="svc-badge-chip">${shown ? '✦ Displaying' : '✓ Owned'}</span>`
    + `<span class="svc-badge-expiry">${e(expiresText(own))}</span></div>` : '';
  return `<div class="svc-badge-card${own ? ' svc-badge-card-owned' : ''}${shown ? ' svc-badge-card-displaying' : ''}" data-base-cost="${e(String(priceOf(entry)))}">`
    + `<div class="svc-badge-emoji">${catalogBadgeHtml(entry.badge, entry.badgeScale)}</div><div class="svc-badge-name">${e(nameOf(entry))}</div>`
    + `<div class="svc-badge-desc">${e(typeof entry.description === 'string' ? entry.description : '')}</div>${ownRow}`
    + `${priceLine(m, card, 'svc-badge-price')}${buttonHtml(m, card)}</div>`;
}

function idCardHtml(m, entry) {
  const card = { kind: 'id', entry, gift: false, color: null };
  const perks = featureLines('id', entry).map((f) => `<li>${e(f)}</li>`).join('');
  const desc = typeof entry.description === 'string' && entry.description ? `<div class="svc-badge-desc">${e(entry.description)}</div>` : '';
  return `<div class="svc-badge-card svc-id-card" data-base-cost="${e(String(priceOf(entry)))}">`
    + `<div class="svc-badge-emoji">${catalogBadgeHtml(entry.badge, entry.badgeScale)}</div><div class="svc-badge-name">${e(nameOf(entry))}</div>${desc}`
    + `${perks ? `<ul class="svc-tier-features">${perks}</ul>` : ''}${priceLine(m, card, 'svc-badge-price')}${buttonHtml(m, card)}</div>`;
}

function highlightCardHtml(m, entry) {
  const color = colorOr(entry, '#F5B301');
  const card = { kind: 'highlight', entry, gift: false, color };
  const current = isLive(m.plans.highlight, m.now) && m.plans.highlight.tier === entry.id;
  const features = featureLines('highlight', entry).map((f) => `<li>${e(f)}</li>`).join('');
  return `<div class="svc-tier-card svc-highlight-card${current ? ' svc-tier-card-active' : ''}" style="--tier-color:${e(color)}" data-base-cost="${e(String(priceOf(entry)))}">`
    + `<div class="svc-tier-header"><span class="svc-tier-badge">✨</span><span class="svc-tier-name" style="color:${e(color)}">${e(nameOf(entry))}</span></div>`
    + `<div class="svc-highlight-preview" style="--premium-highlight:${e(color)}"><div class="message premium-highlight">`
    + `<div class="message-header"><span class="message-author" style="color:${e(color)}">You</span><span class="message-time">now</span></div>`
    + '<div class="message-content">Your messages shine like this ✨</div></div></div>'
    + `<ul class="svc-tier-features">${features}</ul><div class="svc-tier-footer">${priceLine(m, card, 'svc-tier-price')}${buttonHtml(m, card, { activeText: '✨' })}</div></div>`;
}

const grid = (cls, inner) => `<div class="${cls}">${inner}</div>`;
const groupedGrid = (m, list, cardFn) => priceGroups(list).map((g) => `<div class="svc-badge-section-label">${e(grouped(g.price))} QZ</div>${g.items.map((x) => cardFn(m, x)).join('')}`).join('');

// --- panels --------------------------------------------------------------------------------------

function crownPanel(m) {
  const tiers = crownTiers(m.catalog);
  const sub = (tab, label) => `<button type="button" class="svc-crown-subtab${m.crownTab === tab ? ' active' : ''}" data-crown-tab="${tab}">${label}</button>`;
  const items = (kind) => tiers.map((t, i) => crownItemHtml(m, kind, t, i, tiers)).join('');
  return `<div class="svc-subtabs">${sub('room', '🏠 Room')}${sub('user', '👤 User')}</div>`
    + `<div class="svc-crown-subpanel" data-crown-panel="room"${m.crownTab === 'room' ? '' : ' hidden'}>`
    + '<p class="room-services-subtitle">Crowns appear alongside room names and rank rooms in the browser — highest tier listed first.</p>'
    + `${grid('svc-crown-grid', items('room_crown'))}${m.rights ? '' : '<p class="svc-crown-footer-note">Create a room and open Services from within it to apply a crown to your room.</p>'}</div>`
    + `<div class="svc-crown-subpanel" data-crown-panel="user"${m.crownTab === 'user' ? '' : ' hidden'}>`
    + '<p class="room-services-subtitle">Add a personal crown that displays next to your name in chat and voice.</p>'
    + `${grid('svc-crown-grid', items('crown'))}</div>`;
}

function giftRoomPanel(m) {
  const options = m.targets.map((t) => `<option value="${e(t.code)}"${t.code === m.giftTarget ? ' selected' : ''}>${e(t.name)}</option>`).join('');
  const chosen = m.targets.find((t) => t.code === m.giftTarget);
  const hint = m.targets.length ? giftRoomHint(chosen ? chosen.room : null, m.catalog) : GIFT_HINT_EMPTY;
  const sub = (tab, label) => `<button type="button" class="svc-giftroom-subtab${m.giftTab === tab ? ' active' : ''}" data-giftroom-tab="${tab}">${label}</button>`;
  const tiers = crownTiers(m.catalog);
  return '<p class="room-services-subtitle">Gift a color or crown subscription to another room — it applies for all of that room\'s members.</p>'
    + '<div id="svc-giftroom-target" class="svc-giftroom-target"><label class="svc-giftroom-label" for="svc-giftroom-select">Target Room</label>'
    + `<select id="svc-giftroom-select" class="svc-giftroom-select"><option value="">Choose a room…</option>${options}</select>`
    + `<div id="svc-giftroom-hint" class="svc-giftroom-hint">${e(hint)}</div></div>`
    + `<div class="svc-subtabs">${sub('color', '🎨 Color')}${sub('crown', '👑 Crown')}</div>`
    + '<div id="svc-giftroom-status" class="svc-giftroom-status" hidden></div>'
    + `<div class="svc-giftroom-subpanel" data-giftroom-panel="color"${m.giftTab === 'color' ? '' : ' hidden'}>${grid('svc-tier-grid', roomTiers(m.catalog).map((t) => tierCardHtml(m, 'room', t, { gift: true })).join(''))}</div>`
    + `<div class="svc-giftroom-subpanel" data-giftroom-panel="crown"${m.giftTab === 'crown' ? '' : ' hidden'}>${grid('svc-crown-grid', tiers.map((t, i) => crownItemHtml(m, 'room_crown', t, i, tiers, { gift: true })).join(''))}</div>`;
}

function settingsPanel(m) {
  const cards = planCards(m).map((c) => `<div class="svc-my-plan-card${c.on ? ' svc-my-plan-card--on' : ''}" style="--pc:${e(c.color)}" data-plan="${e(c.kind)}">`
    + `<div class="svc-my-plan-top"><span class="svc-my-plan-icon">${e(c.icon)}</span><span class="svc-my-plan-label">${e(c.label)}</span>`
    + `<span class="svc-my-plan-chip${c.on ? ' svc-my-plan-chip--on' : ''}">${c.on ? '● Active' : '○ None'}</span></div>`
    + (c.on ? `<div class="svc-my-plan-name" style="color:${e(c.color)}">${e(c.name)}</div><div class="svc-my-plan-exp">Expires ${e(c.expires)}</div>`
      : '<div class="svc-my-plan-none">No active plan</div>') + '</div>').join('');
  const { options } = badgeOptions(m);
  const picked = m.badgeChoice;
  const picker = options.length
    ? '<div class="svc-my-badge-line">Choose 1 badge to display next to your name in chat and voice.</div>'
      + `<div id="svc-my-badge-picker" class="svc-my-badge-picker">${options.map((o) => `<button type="button" class="svc-my-badge-opt${o.tier === picked ? ' svc-my-badge-opt--on' : ''}" data-tier="${e(o.tier)}">`
        + `<span class="svc-my-badge-icon">${o.badge ? catalogBadgeHtml(o.badge, o.scale) : '🏅'}</span><span class="svc-my-badge-name">${e(o.name)}</span><span class="svc-my-badge-check">✓</span></button>`).join('')}</div>`
      + `<button type="button" id="svc-my-save-btn" class="svc-my-save-btn">Save Display</button><div id="svc-my-badge-status" class="svc-my-badge-status">${e(m.badgeStatus || '')}</div>`
    : '<p class="svc-my-no-badges">You don\'t own any badges yet — visit the 🏅 Badge tab to collect some.</p>';
  const count = picked && options.some((o) => o.tier === picked && (m.plans.badge || []).some((p) => p.tier === o.tier)) ? 1 : 0;
  return `<div class="svc-my-section-lbl">Active Plans</div><div class="svc-my-plan-grid">${cards}</div>`
    + `<div class="svc-my-section-lbl">Badge Display <span id="svc-my-badge-count-hint" class="svc-my-badge-count-hint">${e(badgeCountHint(count))}</span></div>${picker}`;
}

function panelHtml(m, tab) {
  const notice = m.enabled || tab === 'my' ? '' : `<div class="svc-disabled-notice">${e(DISABLED_NOTICE)}</div>`;
  const sub = (t) => `<p class="room-services-subtitle">${e(t)}</p>`;
  let body = '';
  if (tab === 'user') body = sub('Stand out with a colored nickname and exclusive in-room features.') + grid('svc-tier-grid', userTiers(m.catalog).map((t) => tierCardHtml(m, 'user', t)).join(''));
  else if (tab === 'room') body = sub('Give your room a distinctive color glow, expanded capacity, and more. Applies to this room.') + grid('svc-tier-grid', roomTiers(m.catalog).map((t) => tierCardHtml(m, 'room', t)).join(''));
  else if (tab === 'crown') body = crownPanel(m);
  else if (tab === 'giftroom') body = giftRoomPanel(m);
  else if (tab === 'badge') body = sub('Collect custom badges to display next to your name. Manage which ones to show in ⚙️ Settings.') + grid('svc-badge-grid', groupedGrid(m, m.catalog.badge, badgeCardHtml));
  else if (tab === 'id') {
    const ids = groupedGrid(m, m.catalog.id, idCardHtml);
    body = sub('Purchase a special ID — each type comes with its own price and perks. PM Ambrel for ID availability before purchasing.')
      + (ids ? grid('svc-badge-grid', ids) : '<p class="svc-my-no-badges">No ID types available yet — check back soon.</p>');
  } else if (tab === 'highlight') body = sub('Wrap every message you send in a premium accent — pick the look that fits you.') + grid('svc-tier-grid', highlightTiers(m.catalog).map((t) => highlightCardHtml(m, t)).join(''));
  else if (tab === 'my') body = settingsPanel(m);
  return `<div class="svc-type-panel" data-panel="${e(tab)}"${m.tab === tab ? '' : ' hidden'}>${notice}${body}</div>`;
}

// The whole shop's inner markup (the box).
export function shopHtml(m) {
  const tabs = shopTabs(m);
  // In the pop-out the header moves the window.
  const drag = m.popout ? ' data-drag-region' : '';
  const tabHtml = tabs.map((t) => `<button type="button" class="svc-type-tab${m.tab === t.tab ? ' active' : ''}" data-tab="${e(t.tab)}">${e(t.label)}</button>`).join('');
  const pills = DURATIONS.map((d) => `<button type="button" class="svc-duration-pill${d.months === m.months ? ' active' : ''}" data-months="${d.months}" data-multiplier="${e(d.multiplier)}">`
    + `<span class="svc-duration-main">${e(d.label)}</span>${d.save ? `<span class="svc-duration-save">${e(d.save)}</span>` : ''}</button>`).join('');
  return '<div id="room-services-box" class="room-services-box" role="dialog" aria-label="Services">'
    + `<div id="room-services-header" class="room-services-header"${drag}><span id="room-services-title" class="room-services-title"${drag}>✨ Services</span>`
    + `<button type="button" id="svc-wallet-chip" class="svc-wallet-chip-btn" title="My Wallet">🪙 <span class="svc-wallet-balance">${e(balanceCoins(m.cents).toLocaleString())} QZ</span></button>`
    + '<button type="button" id="room-services-close" class="room-services-close" aria-label="Close">×</button></div>'
    + `<div id="svc-type-tabs" class="svc-type-tabs">${tabHtml}</div>`
    + `<div id="svc-duration-bar" class="svc-duration-bar"${durationHidden(m.tab) ? ' hidden' : ''}>${pills}</div>`
    + tabs.map((t) => panelHtml(m, t.tab)).join('') + '</div>';
}

// --- the confirmation ----------------------------------------------------------------------------

export function confirmHtml({ icon, name, action, cost, months }) {
  const t = confirmTexts({ name, action, cost, months });
  return `<div id="svc-confirm-box" class="svc-confirm-box" role="dialog"><div class="svc-confirm-icon">${e(icon)}</div>`
    + `<div class="svc-confirm-title">${e(t.title)}</div>`
    + `<p class="svc-confirm-text">You're about to spend <span class="svc-confirm-cost">${e(t.cost)}</span>${e(t.tail)}</p>`
    + `<div class="svc-confirm-actions"><button type="button" class="svc-confirm-cancel">Cancel</button><button type="button" class="svc-confirm-yes">${e(t.yes)}</button></div></div>`;
}
