// Patron ranks: the rankings from the server (fetched on connect, pushed on change), the
// leaderboard pop-out, and the small badge and patron card that other features draw.
import { addConnectStep, events, registerPopoutView, rest, seams, appWindow } from '../core/index.js';
import { closeLeaderboard, leaderboardShown, paintPatronMarks, patronCardHtml, patronMiniBadgeHtml, renderLeaderboard } from './leaderboardView.js';
import { patronBand, positionsOf, readRankings } from './ranksStore.js';

let rankings = readRankings(null);
let positions = positionsOf(rankings);

export function applyRankings(record) {
  rankings = readRankings(record);
  positions = positionsOf(rankings);
  seams.runHooks('rankingsChanged', rankings);
  if (leaderboardShown()) renderLeaderboard(rankings);
}

// A failed or refused request leaves the last record as it was.
export async function fetchRankings() {
  const res = await rest.apiGet('/api/rankings', { auth: true });
  if (res.ok && res.data && typeof res.data === 'object') applyRankings(res.data);
}

export function renderLeaderboardPopout() {
  if (appWindow) appWindow.setTitle('Leaderboard').catch(() => {});
  renderLeaderboard(rankings);
  fetchRankings().catch(() => {});
}

events.registerSocketHandler('rankings-updated', (record) => applyRankings(record), 'ranks');
addConnectStep('rankings', () => fetchRankings().catch(() => {}));

seams.provide('reloadRankings', () => fetchRankings().catch(() => {}));
seams.provide('patronMiniBadgeHtml', (user) => patronMiniBadgeHtml(user, positions));
seams.provide('patronPosition', (userId) => positions.get(Number(userId)) || 0);
seams.provide('patronBand', (profile) => patronBand(profile));
seams.provide('patronCardHtml', (profile) => patronCardHtml(profile, positions));
seams.addHook('logoutTeardown', () => {
  applyRankings(null);
  closeLeaderboard();
});
registerPopoutView('leaderboard', renderLeaderboardPopout);

export const patronPosition = (userId) => positions.get(Number(userId)) || null;
export { closeLeaderboard, paintPatronMarks, renderLeaderboard };
