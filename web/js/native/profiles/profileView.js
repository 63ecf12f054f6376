// The profile viewer (pop-out kind profile, one window per user) and the local nickname dialog.
import {
  appWindow, escapeHtml, getCurrentUser, isPopout, LOCAL_KEYS, openEditProfilePopout, popoutCode, popoutKind, query,
  mediaAddress, safeHexColor, safeUrl, seams, showDialog, storage,
} from '../core/index.js';
import {
  dotState, initialOf, joinedText, nicknameOf, parseNicknames, profileAccent, profileTitle, roleChips,
  statusLabel, tierLabel, withNickname,
} from './profileStore.js';

const byId = (id) => document.getElementById(id);
const show = (el, on) => {
  if (el) el.style.display = on ? '' : 'none';
};

let nicknames = parseNicknames(storage.local.get(LOCAL_KEYS.nicknames));
export let shownProfile = null;
let shownOptions = {};

export const localNickname = (userId) => nicknameOf(nicknames, userId);

export const inProfilePopout = () => isPopout && popoutKind === 'profile';
export const viewerUserId = () => (inProfilePopout() ? Number(popoutCode) : null);

function placeholder() {
  return {
    id: Number(popoutCode), username: query.name || '', displayName: query.name || '', avatar: '', avatarShape: 'circle',
    status: 'online', online: false, bio: '', roles: [], subTier: query.subTier || '', subColor: query.color || '', isPrivate: false,
  };
}

function avatarHtml(profile, name) {
  const src = safeUrl(mediaAddress(profile.avatar));
  const fallbackHtml = `<span class="profile-view-avatar-fallback"${src ? ' style="display:none"' : ''}>${escapeHtml(initialOf(name))}</span>`;
  return (src ? `<img class="profile-view-avatar" alt="" src="${escapeHtml(src)}">` : '') + fallbackHtml;
}

function levelRow() {
  let row = byId('profile-view-level-row');
  if (!row) {
    row = document.createElement('div');
    row.id = 'profile-view-level-row';
    row.className = 'pv-level-row';
    byId('profile-view-username')?.after(row);
  }
  return row;
}

function bandIcon(band) {
  if (band === 4) return '👑';
  if (band === 3) return '⭐';
  return '✦';
}

function crownHtml(tier, cls) {
  if (!tier) return '';
  return String(seams.call('crownBadgeHtml', tier, null, cls) || '');
}

function renderBand(card, banner, band) {
  for (const c of [...card.classList]) if (c.startsWith('pat-band-')) card.classList.remove(c);
  const row = levelRow();
  banner.querySelector('.pv-spark-layer')?.remove();
  if (!band || ![1, 2, 3, 4].includes(band.band)) {
    row.textContent = '';
    show(row, false);
    return;
  }
  card.classList.add(`pat-band-${band.band}`);
  card.style.setProperty('--pat-bg', safeHexColor(band.tier.start) || '#10b981');
  card.style.setProperty('--pat-end', safeHexColor(band.tier.end) || '#059669');
  // css-checked: the patron tier table of the code
  card.style.setProperty('--pat-glow', band.tier.glow);
  if (band.band >= 3) {
    const layer = document.createElement('div');
    layer.className = 'pv-spark-layer';
    layer.setAttribute('aria-hidden', 'true');
    layer.innerHTML = '<span class="pv-spark"></span><span class="pv-spark"></span><span class="pv-spark"></span><span class="pv-spark"></span>';
    banner.appendChild(layer);
  }
  row.innerHTML = `<span class="pv-level-chip pv-tier-band-${escapeHtml(band.band)}" title="${escapeHtml(`${band.tier.name} · Level ${band.level}`)}">${escapeHtml(`${bandIcon(band.band)} Lv ${band.level}`)}</span>`;
  show(row, true);
}

function rolesHtml(profile, crownTier) {
  const chips = roleChips(profile).map((r) => `<span class="profile-role-chip" data-color="${escapeHtml(r.color)}">${escapeHtml(r.name)}</span>`);
  if (profile.subTier) {
    const leadHtml = crownTier ? `${crownHtml(crownTier, 'profile-role-crown')} ` : escapeHtml('⭐ ');
    chips.push(`<span class="profile-role-chip profile-sub-chip">${leadHtml}${escapeHtml(tierLabel(profile.subTier))}</span>`);
  }
  return chips.join('');
}

export function renderProfileView(profile, options = {}) {
  const card = byId('profile-view-card');
  const banner = byId('profile-view-banner');
  if (!card || !banner || !profile) return;
  const accent = profileAccent(profile);
  if (accent) card.style.setProperty('--profile-accent', safeHexColor(accent));
  else card.style.removeProperty('--profile-accent');
  renderBand(card, banner, seams.call('patronBand', profile));

  const name = profile.displayName || profile.username || '?';
  const wrap = byId('profile-view-avatar-wrap');
  if (wrap) {
    wrap.querySelectorAll('.profile-view-avatar, .profile-view-avatar-fallback').forEach((el) => el.remove());
    wrap.insertAdjacentHTML('afterbegin', avatarHtml(profile, name));
    const img = wrap.querySelector('.profile-view-avatar');
    img?.addEventListener('error', () => {
      img.remove();
      show(wrap.querySelector('.profile-view-avatar-fallback'), true);
    }, { once: true });
  }
  const state = dotState(profile);
  const dot = byId('profile-view-status-dot');
  if (dot) {
    dot.className = `profile-view-status-dot ${state}`;
    dot.title = statusLabel(state);
  }
  const me = getCurrentUser();
  const own = !!me && Number(me.id) === Number(profile.id);
  const nick = own ? '' : String(seams.call('displayNameFor', profile.id, '') || '');
  const nickEl = byId('profile-view-nickname');
  if (nickEl) nickEl.textContent = nick ? `🏷️ ${nick}` : '';
  show(nickEl, !!nick);
  const nameEl = byId('profile-view-name');
  if (nameEl) {
    const crownTagHtml = options.crownTier ? ` ${crownHtml(options.crownTier, 'profile-view-crown')}` : '';
    nameEl.innerHTML = escapeHtml(profile.displayName || profile.username || 'User') + crownTagHtml;
  }
  const userEl = byId('profile-view-username');
  if (userEl) userEl.textContent = profile.username && profile.username !== profile.displayName ? `@${profile.username}` : '';

  const actions = byId('profile-view-actions');
  show(byId('profile-view-message-btn'), !own);
  show(byId('profile-view-edit-btn'), own);
  const nickBtn = byId('profile-view-nick-btn');
  if (nickBtn) nickBtn.textContent = nick ? '✏️ Edit Nickname' : '🏷️ Set Nickname';
  show(nickBtn, !own);
  show(actions, !options.loading);

  const bio = byId('profile-view-bio');
  const note = byId('profile-view-private-note');
  const roles = byId('profile-view-roles-section');
  const joined = byId('profile-view-joined');
  const gift = byId('profile-view-gift-section');
  if (options.loading) {
    if (bio) {
      bio.textContent = 'Loading…';
      bio.classList.add('is-empty');
    }
    show(bio, true);
    for (const el of [roles, note, joined, gift]) show(el, false);
    return;
  }
  bio?.classList.remove('is-empty');
  const joinedOn = joinedText(profile, undefined);
  const joinedEl = byId('profile-view-joined-text');
  if (joinedEl) joinedEl.textContent = joinedOn;
  show(joined, !!joinedOn);
  const cardHtml = String(seams.call('patronCardHtml', profile) || '');
  if (gift) {
    gift.innerHTML = cardHtml;
    for (const el of gift.querySelectorAll('.pt-bar-fill[data-progress]')) el.style.setProperty('width', `${Number(el.dataset.progress) || 0}%`);
  }
  show(gift, !!cardHtml);
  if (profile.isPrivate) {
    show(note, true);
    show(bio, false);
    show(roles, false);
    return;
  }
  show(note, false);
  if (bio) bio.textContent = profile.bio || '';
  show(bio, !!profile.bio);
  const list = byId('profile-view-roles');
  const chipsHtml = rolesHtml(profile, options.crownTier);
  if (list) {
    list.innerHTML = chipsHtml;
    for (const chip of list.querySelectorAll('.profile-role-chip[data-color]')) {
      const c = safeHexColor(chip.dataset.color) || '#888';
      chip.style.setProperty('color', c);
      chip.style.setProperty('border-color', c);
    }
  }
  show(roles, !!chipsHtml);
}

export function showProfile(profile) {
  shownProfile = profile;
  shownOptions = { crownTier: query.crown || '' };
  renderProfileView(profile, shownOptions);
}

export function rerenderShownProfile() {
  if (shownProfile && byId('profile-view-modal')?.style.display !== 'none') renderProfileView(shownProfile, shownOptions);
}

export function closeProfilePopout() {
  if (inProfilePopout()) appWindow?.close().catch(() => {});
}

export function renderProfilePopout() {
  if (appWindow) appWindow.setTitle(profileTitle(query.name)).catch(() => {});
  const view = byId('profile-view-modal');
  if (view) view.style.display = 'flex';
  renderProfileView(placeholder(), { loading: true, crownTier: query.crown || '' });
  Promise.resolve(seams.callAsync('reloadRankings')).then(() => rerenderShownProfile());
}

export async function promptLocalNickname(userId, name) {
  if (userId === undefined || userId === null || userId === '') return;
  const shownName = name ? String(name) : 'this user';
  const answer = await showDialog({
    title: 'Set Nickname', text: `Local nickname for ${shownName} — only visible to you, stored on this device.`,
    value: localNickname(userId) || '', placeholder: shownName, okLabel: 'Save',
  });
  if (answer === null || answer === undefined || answer === true) return;
  nicknames = withNickname(nicknames, userId, answer);
  try {
    storage.local.set(LOCAL_KEYS.nicknames, JSON.stringify(nicknames));
  } catch {
    // the nickname still holds in this window
  }
  nicknamesApplied(userId);
}

function nicknamesApplied(userId) {
  seams.call('renderFriends');
  seams.runHooks('nicknamesChanged', userId === undefined ? null : Number(userId));
  rerenderShownProfile();
}

// Another window saved a nickname: this one reads them again.
export function watchNicknames() {
  window.addEventListener('storage', (e) => {
    if (e.key !== LOCAL_KEYS.nicknames) return;
    nicknames = parseNicknames(e.newValue);
    nicknamesApplied();
  });
}

export function wireProfileView() {
  const id = () => viewerUserId();
  byId('profile-view-message-btn')?.addEventListener('click', () => seams.call('startDmWith', id()));
  byId('profile-view-edit-btn')?.addEventListener('click', () => {
    openEditProfilePopout().catch(() => {});
  });
  byId('profile-view-nick-btn')?.addEventListener('click', () => {
    promptLocalNickname(id(), query.name || 'this user').catch(() => {});
  });
  byId('profile-view-close')?.addEventListener('click', closeProfilePopout);
  byId('profile-view-min')?.addEventListener('click', () => appWindow?.minimize().catch(() => {}));
  byId('profile-view-modal')?.addEventListener('click', (e) => {
    if (e.target === e.currentTarget) closeProfilePopout();
  });
}
