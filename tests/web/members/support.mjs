// Shared steps of the members and user menu tests: a signed-in main window whose members list
// is opened in place, stand-ins for seams of features not built yet, and what the list shows.
import { waitInPage } from '../harness/env.mjs';

export { waitInPage };

// Stand-ins that record their calls in window.__rec as [seam, ...args].
export function stubSeams(page, names) {
  return page.evaluate((list) => {
    const { seams } = window.bramlyneCore;
    window.__rec = window.__rec || [];
    for (const name of list) {
      seams.provide(name, (...args) => {
        window.__rec.push([name, ...JSON.parse(JSON.stringify(args.map((a) => (a === undefined ? null : a))))]);
      }, { replace: true });
    }
  }, names);
}
export const recorded = (page, name) => page.evaluate((n) => (window.__rec || []).filter((r) => r[0] === n).map((r) => r.slice(1)), name);

// Opens the list in the main window and waits for its rows.
export async function openList(page) {
  await page.evaluate(() => {
    window.bramlyneFeatures.members.openAllMembers();
  });
  await waitInPage(page, () => document.querySelector('#all-members-list .aml-member-row, #all-members-list .aml-error, #all-members-list .aml-empty'));
}

// The rows as {id, name, cls, actions, text}.
export const rows = (page) => page.evaluate(() => [...document.querySelectorAll('#all-members-list .aml-member-row')].map((r) => ({
  id: Number(r.dataset.uid),
  name: r.querySelector('.aml-name').textContent,
  cls: r.className,
  actions: [...r.querySelectorAll('[data-aml-action]')].map((b) => b.dataset.amlAction),
  text: r.textContent,
})));

export const rowOf = async (page, id) => (await rows(page)).find((r) => r.id === id) || null;

export const listView = (page) => page.evaluate(() => ({
  count: document.getElementById('all-members-count').textContent,
  stats: ['online', 'offline', 'new', 'banned'].map((k) => Number(document.getElementById(`aml-stat-${k}`).textContent.replace(/\D/g, ''))),
  filter: document.getElementById('all-members-filter').value,
  activePill: document.querySelector('#all-members-filter-pills .aml-pill.active')?.dataset.filter ?? null,
  activeStat: document.querySelector('#all-members-stats .aml-stat.active')?.dataset.filter ?? null,
  list: document.getElementById('all-members-list').textContent,
}));

export const clickAction = (page, id, action) => page.evaluate(([u, a]) => {
  document.querySelector(`#all-members-list .aml-member-row[data-uid="${u}"] [data-aml-action="${a}"]`).click();
}, [id, action]);

// Events a user's sockets sent since a log position.
export const sentBy = (env, userId, event, since = 0) => env.control.log.since(since)
  .filter((e) => e.kind === 'event' && e.userId === userId && e.event === event);
export const logPosition = (env) => env.control.log.lastSeq();
