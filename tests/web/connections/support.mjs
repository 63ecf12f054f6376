// Shared steps of the My Connections tests: the connections pop-out of a signed-in lobby and
// what it shows.
import { waitInPage } from '../harness/env.mjs';

export async function connectionsWindow(lobby) {
  await lobby.page.click('#home-open-connections-btn');
  const win = await lobby.host.waitForWindow('connections-self');
  await win.loading;
  await waitInPage(win.page, () => document.getElementById('connections-modal').style.display === 'flex'
    && !!window.bramlyneCore.getSocket()?.connected);
  return win;
}

// What My Connections shows, read at once.
export const shown = (page) => page.evaluate(() => {
  const visible = (el) => !!el && el.style.display !== 'none';
  const rows = (id) => [...document.querySelectorAll(`#${id} .connections-row`)].map((r) => ({
    code: r.dataset.code, uid: r.dataset.uid,
    name: r.querySelector('.connections-row-name')?.textContent,
    time: r.querySelector('.connections-row-time')?.textContent ?? null,
    badge: r.querySelector('.friends-pending-badge')?.textContent ?? null,
  }));
  const count = (id) => (visible(document.getElementById(id)) ? document.getElementById(id).textContent : null);
  return {
    tab: [...document.querySelectorAll('.connections-tab.active')].map((t) => t.dataset.tab),
    selected: [...document.querySelectorAll('.connections-tab[aria-selected="true"]')].map((t) => t.dataset.tab),
    panels: [...document.querySelectorAll('.connections-panel')].filter(visible).map((p) => p.dataset.panel),
    history: rows('connections-history-list'),
    blocked: rows('connections-blocked-list'),
    ignored: rows('connections-ignored-list'),
    favorites: rows('connections-favorites-list'),
    // Empty states on the panel shown.
    empty: ['history', 'blocked', 'ignored', 'favorites', 'reports'].filter((k) => {
      const el = document.getElementById(`connections-${k}-empty`);
      return visible(el) && visible(el.closest('.connections-panel'));
    }),
    counts: { blocked: count('connections-blocked-count'), favorites: count('connections-favorites-count'), reports: count('connections-reports-count') },
    reports: [...document.querySelectorAll('#connections-reports-list .my-report-row')].map((r) => ({
      status: r.querySelector('.my-report-status').textContent,
      cls: r.querySelector('.my-report-status').className,
      category: r.querySelector('.my-report-category').textContent,
      where: r.querySelector('.my-report-where')?.textContent ?? null,
      time: r.querySelector('.my-report-time')?.textContent ?? null,
      reason: r.querySelector('.my-report-reason').textContent,
      note: r.querySelector('.my-report-note')?.textContent ?? null,
    })),
  };
});
