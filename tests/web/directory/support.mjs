// Shared steps of the directory and invitation tests: the rooms pop-out of a signed-in lobby,
// its rows read at once, and seam stand-ins that record their calls.
import { waitInPage } from '../harness/env.mjs';

export async function roomsWindow(lobby) {
  await lobby.page.click('#home-open-rooms-btn');
  const win = await lobby.host.waitForWindow('rooms-self');
  await win.loading;
  await waitInPage(win.page, () => document.getElementById('rooms-popout-view').style.display === 'flex'
    && !!window.bramlyneCore.getSocket()?.connected);
  return win;
}

// Each listed seam replaced by a recorder: window.__calls[name] holds the argument lists.
export function recordSeams(page, names, results = {}) {
  return page.evaluate(([list, res]) => {
    window.__calls = window.__calls || {};
    for (const name of list) {
      window.__calls[name] = [];
      window.bramlyneCore.seams.provide(name, (...args) => {
        window.__calls[name].push(JSON.parse(JSON.stringify(args)));
        return res[name];
      }, { replace: true });
    }
  }, [names, results]);
}

export const calls = (page, name) => page.evaluate((n) => (window.__calls && window.__calls[n]) || [], name);

export const rows = (page) => page.evaluate(() => ({
  count: document.getElementById('home-room-count').textContent,
  codes: [...document.querySelectorAll('#home-room-items .room-list-item')].map((r) => r.dataset.code),
  empty: document.querySelector('#home-room-items .room-empty p')?.textContent ?? null,
}));

export const tab = (page, category) => page.click(`#home-room-tabs .room-tab[data-category="${category}"]`);
