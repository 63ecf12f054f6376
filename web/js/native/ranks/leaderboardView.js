// The leaderboard (pop-out kind leaderboard, or an overlay in any other window), built by
// script from the last rankings record; the patron mini badge and the profile's patron card.
import { appWindow, escapeHtml, isPopout, mediaAddress, popoutKind, safeUrl } from '../core/index.js';
import {
  formatQzAmount, leaderboardRadius, miniBadge, patronBand, patronRow, PATRON_TIERS, pointsOf, patronRank, STAR_COLOURS,
} from './ranksStore.js';

const byId = (id) => document.getElementById(id);
export const STAR_DOTS = 70;

function starsHtml(lit, cls) {
  let out = '';
  for (let i = 0; i < 5; i += 1) out += `<span class="${cls}${i < lit ? ' lit' : ''}">★</span>`;
  return out;
}

function legendHtml() {
  return PATRON_TIERS.map((t, i) => `<span class="lb-legend-item" title="${escapeHtml(t.name)}"><span class="lb-legend-dot" data-tier="${i}"></span>${escapeHtml(t.name)}</span>`).join('');
}

function avatarHtml(entry, row) {
  const src = safeUrl(mediaAddress(entry.avatar));
  if (src) return `<span class="lb-avatar lb-avatar-frame"><img src="${escapeHtml(src)}" alt="" loading="lazy"></span>`;
  const first = Array.from(row.name)[0];
  return `<span class="lb-avatar lb-avatar-initial">${escapeHtml(first ? first.toUpperCase() : '?')}</span>`;
}

function rowHtml(entry, position) {
  const row = patronRow(entry, position);
  const t = row.rank.tier;
  return `<div class="lb-row${row.top3 ? ' lb-row--top3' : ''}" data-position="${escapeHtml(position)}">`
    + `<span class="lb-medal">${escapeHtml(row.medal)}</span>${avatarHtml(entry, row)}`
    + `<span class="lb-who"><span class="lb-name">${escapeHtml(row.name)}</span>`
    + `<span class="lb-total">${escapeHtml(row.total)}</span><span class="lb-split">${escapeHtml(row.split)}</span></span>`
    + `<span class="lt-badge lt-tier-${escapeHtml(row.rank.tierIndex)}"><span class="lt-stars">${starsHtml(t.stars, 'lt-star')}</span>`
    + `<span class="lt-name">${escapeHtml(t.name.toUpperCase())}</span>`
    + `<span class="lt-bar"><span class="lt-bar-fill" data-progress="${escapeHtml(row.rank.progress)}"></span></span>`
    + `<span class="lt-level">${escapeHtml(`Lv.${row.rank.level}`)}</span></span></div>`;
}

const frameHtml = '<div class="lb-panel"><div class="lb-stars-bg" aria-hidden="true"></div>'
  + '<div class="lb-header" data-drag-region><span class="lb-trophy" data-drag-region>🏆</span><span class="lb-title" data-drag-region>Leaderboard</span>'
  + '<span class="lb-legend" data-drag-region></span>'
  + '<button type="button" class="lb-min-btn" title="Minimize" aria-label="Minimize">–</button>'
  + '<button type="button" class="lb-close-btn" title="Close" aria-label="Close">×</button></div>'
  + '<div class="lb-body"><div class="lb-column"><div class="lb-column-head"><span aria-hidden="true">🎁</span> Top Patrons</div><div id="lb-list" class="lb-list"></div></div></div>'
  + '<div class="lb-footer">Rankings update in real time · Ranks drop 1 tier after 30 days of inactivity.</div></div>';

const emptyListHtml = '<div class="lb-empty">No patrons yet — be the first! 🎁</div>';

function paint(root, rankings) {
  for (const dot of root.querySelectorAll('.lb-legend-dot')) {
    const t = PATRON_TIERS[Number(dot.dataset.tier)];
    // css-checked: PATRON_TIERS is the code's own table
    if (t) dot.style.setProperty('background', `linear-gradient(135deg, ${t.start}, ${t.end})`);
  }
  rankings.patrons.forEach((entry, i) => {
    const row = root.querySelector(`.lb-row[data-position="${i + 1}"]`);
    if (!row) return;
    const figures = patronRow(entry, i + 1);
    // css-checked: patronRow takes its colours from the patron tier table
    row.style.setProperty('--lb-color', figures.colour.start);
    // css-checked: as above
    row.style.setProperty('--lb-glow', figures.colour.glow);
    row.querySelector('.lt-bar-fill').style.setProperty('width', `${figures.rank.progress}%`);
    const avatar = row.querySelector('.lb-avatar');
    avatar.style.setProperty('border-radius', leaderboardRadius(entry.avatar_shape));
  });
  const field = root.querySelector('.lb-stars-bg');
  for (let i = 0; i < STAR_DOTS; i += 1) {
    const dot = document.createElement('span');
    dot.className = 'lb-star-dot';
    const size = 1 + Math.random() * 2;
    dot.style.setProperty('left', `${(Math.random() * 100).toFixed(2)}%`);
    dot.style.setProperty('top', `${(Math.random() * 100).toFixed(2)}%`);
    dot.style.setProperty('width', `${size.toFixed(2)}px`);
    dot.style.setProperty('height', `${size.toFixed(2)}px`);
    dot.style.setProperty('animation-delay', `${(Math.random() * 4).toFixed(2)}s`);
    dot.style.setProperty('animation-duration', `${(2 + Math.random() * 3).toFixed(2)}s`);
    field.appendChild(dot);
  }
}

export function closeLeaderboard() {
  if (isPopout && popoutKind === 'leaderboard') {
    appWindow?.close().catch(() => {});
    return;
  }
  byId('leaderboard-modal')?.remove();
}

export function leaderboardShown() {
  return !!byId('leaderboard-modal');
}

export function renderLeaderboard(rankings) {
  const old = byId('leaderboard-modal');
  const scroll = old?.querySelector('#lb-list')?.scrollTop || 0;
  old?.remove();
  const overlay = document.createElement('div');
  overlay.id = 'leaderboard-modal';
  // A rebuild after an update does not fade or slide in again.
  overlay.className = `lb-overlay${isPopout ? ' popout-modal-frame' : ''}${old ? ' lb-rebuilt' : ''}`;
  overlay.innerHTML = frameHtml;
  overlay.querySelector('.lb-legend').innerHTML = legendHtml();
  const list = overlay.querySelector('#lb-list');
  const rowsHtml = rankings.patrons.map((p, i) => rowHtml(p, i + 1)).join('');
  list.innerHTML = rowsHtml ? rowsHtml : emptyListHtml;
  document.body.appendChild(overlay);
  paint(overlay, rankings);
  list.scrollTop = scroll;
  // A broken avatar takes its whole frame away.
  list.addEventListener('error', (e) => {
    if (e.target instanceof HTMLImageElement) e.target.closest('.lb-avatar-frame')?.remove();
  }, true);
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || (e.target instanceof Element && e.target.closest('.lb-close-btn'))) closeLeaderboard();
    else if (e.target instanceof Element && e.target.closest('.lb-min-btn')) appWindow?.minimize().catch(() => {});
  });
}

// --- small badges and cards for other features ---------------------------------------------

export function patronMiniBadgeHtml(user, positions) {
  const b = miniBadge(user, positions);
  if (!b) return '';
  if (b.placeholder) return '<span class="lt-mini-badge lt-mini--placeholder" aria-hidden="true">★ 0</span>';
  // Colours come from the tier and star tables through their classes, never from the server.
  const star = STAR_COLOURS.indexOf(b.star);
  return `<span class="lt-mini-badge lt-tier-${escapeHtml(b.rank.tierIndex)}${b.pulse ? ' lt-mini--pulse' : ''}" title="${escapeHtml(b.title)}">`
    + `<span class="lt-mini-star lt-star-c${escapeHtml(star)}">★</span> ${escapeHtml(b.rank.level)}</span>`;
}

export function patronCardHtml(profile, positions) {
  if (!profile || typeof profile !== 'object' || profile.id === undefined || profile.id === null) return '';
  if (pointsOf(profile) <= 0) return '';
  const rank = patronRank(pointsOf(profile), profile.patronRankDeduction);
  const position = positions.get(Number(profile.id));
  const pillHtml = position ? `<span class="pt-position">${escapeHtml(position <= 3 ? ['🥇', '🥈', '🥉'][position - 1] : `#${position}`)}</span>` : '';
  return `<div class="pt-card pt-tier-${escapeHtml(rank.tierIndex)}">${pillHtml}`
    + `<div class="pt-head"><span aria-hidden="true">🎁</span> Patron</div>`
    + `<div class="pt-stars">${starsHtml(rank.tier.stars, 'pt-star')}</div>`
    + `<div class="pt-tier">${escapeHtml(rank.tier.name.toUpperCase())}</div>`
    + `<div class="pt-bar"><span class="pt-bar-fill" data-progress="${escapeHtml(rank.progress)}"></span></div>`
    + `<div class="pt-levels"><span>${escapeHtml(`Level ${rank.level}`)}</span><span>/ 100</span></div>`
    + `<div class="pt-split">${escapeHtml(`${formatQzAmount(profile.patronSpent)} spent · ${formatQzAmount(profile.patronReceived)} received`)}</div></div>`;
}

// The progress widths of drawn patron cards (markup carries no styles).
export function paintPatronMarks(root) {
  if (!root || typeof root.querySelectorAll !== 'function') return;
  for (const el of root.querySelectorAll('.pt-bar-fill[data-progress]')) el.style.setProperty('width', `${Number(el.dataset.progress) || 0}%`);
}

export { patronBand };
