// The service catalogue: fetched on connect and on the server's change notice, read through
// the look-ups and badge builders other features call by seam; the highlight colours and
// markers. The catalogue lives as long as the page; a failed fetch keeps the last one.
import { addConnectStep, events, getCurrentUser, patchCurrentUser, rest, seams } from '../core/index.js';
import * as rules from './catalogStore.js';
import { applyHighlightColors, applyIconOverrides, markUserMessages } from './catalogView.js';

let catalog = rules.emptyCatalog();
let fetched = false;
let started = 0; // fetches begun
let applied = 0; // the latest begun fetch whose answer replaced the catalogue

export const serviceCatalog = () => catalog;

// Redraws what reads the catalogue; each guarded, so one failing leaves the others.
function redraw() {
  for (const step of [
    () => applyHighlightColors(rules.highlightProperties(catalog)),
    () => applyIconOverrides(catalog),
  ]) {
    try {
      step();
    } catch (err) {
      console.warn('[economy] catalogue redraw failed', err);
    }
  }
}

export function replaceCatalog(body) {
  const next = rules.readCatalog(body);
  if (!next) return false;
  catalog = next;
  fetched = true;
  redraw();
  return true;
}

// An answer that arrives after a later fetch's answer is older than what is shown: dropped.
export async function fetchServices() {
  const mine = ++started;
  const res = await rest.apiGet('/api/services', { auth: true });
  if (!res.ok || mine < applied) return;
  if (replaceCatalog(res.data)) applied = mine;
}

async function onCatalogUpdated() {
  await fetchServices();
  seams.call('refreshServicesView');
  seams.call('refreshGiftWindow');
  seams.call('renderRoomList');
}

function onHighlightUpdated(payload) {
  const p = payload !== null && typeof payload === 'object' ? payload : {};
  const userId = rules.highlightUserId(p.userId);
  if (userId === null) return;
  const tier = rules.highlightTierOf(p.tier);
  if (Number(getCurrentUser()?.id) === userId) patchCurrentUser({ highlightTier: tier });
  seams.runHooks('highlightChanged', userId, tier);
  markUserMessages(userId, tier);
}

export function install() {
  seams.provide('reloadServicesCatalogue', () => fetchServices().catch(() => {}));
  seams.provide('badgeCatalog', () => (fetched ? catalog.badge : null));
  seams.provide('badgeHtml', (badge, scale) => rules.badgeHtml(badge, scale));
  seams.provide('catalogItem', (category, id) => rules.catalogItem(catalog, category, id));
  seams.provide('tierHasFeature', (tier, feature) => rules.tierHasFeature(catalog, tier, feature));
  seams.provide('roomTierHasGames', (tier) => rules.roomTierHasGames(catalog, tier));
  seams.provide('roomTierCanRename', (tier) => rules.roomTierCanRename(catalog, tier));
  seams.provide('roomNameLimitFor', (tier) => rules.roomNameLimitFor(catalog, tier));
  seams.provide('crownTierRank', (tier) => rules.crownTierRank(catalog, tier));
  seams.provide('crownTierName', (tier) => rules.crownTierName(catalog, tier));
  seams.provide('crownBadgeHtml', (tier, color, className) => rules.crownBadgeHtml(catalog, tier, color, className));
  seams.provide('idBadgeHtml', (key, fallbackHtml) => rules.idBadgeHtml(catalog, key, fallbackHtml));

  // A room frame made after the fetch takes the icons then.
  seams.addHook('roomBuilt', (_code, frame) => applyIconOverrides(catalog, frame));
  addConnectStep('services', () => fetchServices().catch(() => {}));
  events.registerSocketHandler('service-catalog-updated', () => onCatalogUpdated().catch(() => {}), 'economy');
  events.registerSocketHandler('user-highlight-updated', onHighlightUpdated, 'economy');
}
