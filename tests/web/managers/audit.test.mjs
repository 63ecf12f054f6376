// The audit log viewer against the dev server, in its own pop-out: rows with their day
// separators and details, the filters as the request carries them, paging to its ends, the
// stat cards, the error and empty states, and the record closed to members.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
let seq = 0;
const uniq = (name) => `${name}${++seq}`;
const requests = (since, path = '/api/admin/audit-logs') =>
  t.env.control.log.since(since).filter((e) => e.kind === 'request' && e.method === 'GET' && e.path === path);

async function auditWindow(fields = { isAdmin: true }) {
  const lobby = await t.lobbyFor({ username: uniq('staff'), ...fields });
  await lobby.page.click('#home-link-logs');
  const win = await lobby.host.waitForWindow('auditlogs-self');
  await win.loading;
  await waitInPage(win.page, () => document.getElementById('audit-logs-modal').style.display !== 'none'
    && !document.querySelector('#audit-log-container .audit-skeleton'));
  return { lobby, win, page: win.page };
}

const shown = (page) => page.evaluate(() => ({
  rows: [...document.querySelectorAll('#audit-log-container > .audit-day-sep, #audit-log-container > .audit-row')].map((el) => (el.classList.contains('audit-day-sep')
    ? { day: el.textContent }
    : {
      sev: [...el.classList].find((c) => c.startsWith('sev-')),
      icon: el.querySelector('.audit-row-icon').textContent,
      action: el.querySelector('.audit-action').textContent,
      who: el.querySelector('.audit-row-who').textContent,
      arrow: !!el.querySelector('.audit-arrow'),
      details: el.querySelector('.audit-row-details')?.textContent ?? null,
      time: el.querySelector('.audit-time').textContent,
      ip: el.querySelector('.audit-ip')?.textContent ?? null,
    })),
  empty: document.querySelector('#audit-log-container .audit-empty-title')?.textContent ?? null,
  pager: document.getElementById('audit-pagination').style.display !== 'none'
    ? { info: document.getElementById('audit-page-info').textContent, prev: document.getElementById('audit-prev').disabled, next: document.getElementById('audit-next').disabled }
    : null,
  stats: document.getElementById('audit-stats-bar').style.display === 'none' ? null
    : [...document.querySelectorAll('.audit-stat')].map((c) => `${c.dataset.stat}:${c.querySelector('.audit-stat-value').textContent}:${c.querySelector('.audit-stat-label').textContent}`),
}));


describe('the viewer', () => {
  test('rows newest first with local-day separators, the system actor, no arrow without target, chips cut, escaped names; the stat cards', async () => {
    t.env.control.clearAuditLogs();
    // Times chosen in the page's own zone (New York): a row of 01:30 local today is still
    // "Today" there while UTC may already be on the next day.
    const lobby = await t.lobbyFor({ username: uniq('admin'), isAdmin: true });
    const times = await lobby.page.evaluate(() => {
      const n = new Date();
      const local = (dayOffset, h, m) => new Date(n.getFullYear(), n.getMonth(), n.getDate() + dayOffset, h, m).toISOString();
      // "Today" stays today: just after midnight the recent row is a moment old, not a minute.
      const back = n.getTime() - new Date(n.getFullYear(), n.getMonth(), n.getDate()).getTime() > 90000 ? 70000 : 0;
      return { recent: new Date(n.getTime() - back).toISOString(), yesterday: local(-1, 23, 30), earlier: local(-1, 0, 30), old: local(-40, 12, 0) };
    });
    t.env.control.seedAuditLogs([
      { action: 'ban_user', severity: 'critical', actor_name: 'Ann <b>', target_user_name: 'Bo', created_at: times.recent, ip_address: '10.0.0.7', metadata: { reason: 'spam', durationMinutes: 15 } },
      { action: 'made_up_thing', severity: 'weird', created_at: times.yesterday, metadata: { contentPreview: 'x'.repeat(200) } },
      { action: 'rename_channel', actor_name: 'Ann <b>', target_channel_name: 'lobby', created_at: times.earlier, metadata: 'not an object' },
      { action: 'assign_role', severity: 'warning', actor_name: 'Cy', target_user_name: 'Bo', created_at: times.old, metadata: { roleName: 'Mod', roleLevel: 40 } },
    ]);
    await lobby.page.click('#home-link-logs');
    const win = await lobby.host.waitForWindow('auditlogs-self');
    await win.loading;
    await waitInPage(win.page, () => document.querySelectorAll('#audit-log-container .audit-row').length === 4
      && document.getElementById('audit-stats-bar').style.display !== 'none');
    assert.equal(win.state.title, 'Audit Logs');
    const s = await shown(win.page);
    const oldDay = await win.page.evaluate((iso) => new Date(iso).toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' }), times.old);
    const oldDate = await win.page.evaluate((iso) => new Date(iso).toLocaleDateString(), times.old);
    assert.deepEqual(s.rows, [
      { day: 'Today' },
      { sev: 'sev-critical', icon: '🔨', action: 'ban user', who: 'Ann <b>→Bo', arrow: true, details: 'reason spam·duration 15m', time: s.rows[1].time, ip: '10.0.0.7' },
      { day: 'Yesterday' },
      { sev: 'sev-info', icon: '📋', action: 'made up thing', who: 'System', arrow: false, details: `msg ${'x'.repeat(60)}`, time: s.rows[3].time, ip: null },
      { sev: 'sev-info', icon: '✏️', action: 'rename channel', who: 'Ann <b>→#lobby', arrow: true, details: null, time: s.rows[4].time, ip: null },
      { day: oldDay },
      { sev: 'sev-warning', icon: '✅', action: 'assign role', who: 'Cy→Bo', arrow: true, details: 'role Mod · lv.40', time: oldDate, ip: null },
    ]);
    assert.match(s.rows[1].time, /^(1m ago|just now)$/);
    assert.match(s.rows[3].time, /^(\d+[mh]|1d) ago$/);
    assert.equal(await win.page.evaluate(() => document.querySelector('#audit-log-container b')), null, 'names are text');
    const inDay = Object.values(times).filter((iso) => Date.parse(iso) >= Date.now() - 86400000).length;
    assert.deepEqual(s.stats, [`day:${inDay}:Last 24 hours`, 'total:4:Total entries', 'crit:1:Critical events', 'actor:Ann <b>:Most active · 2']);
    assert.deepEqual(s.pager, { info: 'Page 1 of 1 4 entries', prev: true, next: true });
  });

  test('filters and tabs as the request carries them, Clear empties them, paging to both ends', async () => {
    t.env.control.clearAuditLogs();
    t.env.control.seedAuditLogs(Array.from({ length: 120 }, (_, i) => ({ action: 'login', actor_name: `u${i}`, created_at: new Date(Date.now() - i * 1000).toISOString() })));
    const since = t.env.control.log.lastSeq();
    const { page } = await auditWindow({ isDev: true });
    const last = () => requests(since).at(-1).query;
    const settle = (info) => waitInPage(page, ([want]) => !document.querySelector('.audit-skeleton')
      && document.getElementById('audit-page-info').textContent === want, [info]);
    await settle(`Page 1 of 3 ${(120).toLocaleString()} entries`);
    assert.deepEqual(last(), { page: '1', limit: '50' });
    assert.equal((await shown(page)).pager.prev, true);

    await page.click('#audit-next');
    await settle('Page 2 of 3 120 entries');
    await page.click('#audit-next');
    await settle('Page 3 of 3 120 entries');
    assert.equal((await shown(page)).pager.next, true);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.audit-row').length), 20);
    const before = requests(since).length;
    await page.click('#audit-next', { force: true });
    assert.equal(requests(since).length, before, 'no page past the last');

    await page.fill('#audit-search', '  u1  ');
    await page.selectOption('#audit-filter-severity', 'info');
    await page.fill('#audit-filter-from', '2026-12-01');
    await page.fill('#audit-filter-to', '2026-12-01');
    await page.click('#audit-apply-filters');
    await t.env.control.log.waitFor((e) => e.seq > since && e.kind === 'request' && e.path === '/api/admin/audit-logs' && e.query.q === 'u1');
    assert.deepEqual(last(), { page: '1', limit: '50', severity: 'info', q: 'u1', from: '2026-12-01T00:00:00Z', to: '2026-12-01T23:59:59Z' });
    await waitInPage(page, () => document.querySelector('.audit-empty-title')?.textContent === 'No entries match the current filters');
    assert.equal((await shown(page)).pager, null);

    await page.click('.audit-tab[data-cat="auth"]');
    await t.env.control.log.waitFor((e) => e.seq > since && e.kind === 'request' && e.path === '/api/admin/audit-logs' && e.query.category === 'auth');
    assert.equal(await page.evaluate(() => [...document.querySelectorAll('.audit-tab.active')].map((x) => x.dataset.cat).join()), 'auth');

    await page.click('#audit-clear-filters');
    await t.env.control.log.waitFor((e) => e.seq > since && e.kind === 'request' && e.path === '/api/admin/audit-logs' && e.query.category === 'auth' && !e.query.q);
    assert.deepEqual(last(), { page: '1', limit: '50', category: 'auth' });
    assert.deepEqual(await page.evaluate(() => ['audit-search', 'audit-filter-severity', 'audit-filter-from', 'audit-filter-to'].map((id) => document.getElementById(id).value)), ['', '', '', '']);
    await settle('Page 1 of 3 120 entries');
    assert.equal(requests(since, '/api/admin/audit-logs/stats').length, 1, 'the stats load once');
  });

  test('a failed page shows the error state and a tab retries; a failed stats load leaves the cards hidden', async () => {
    t.env.control.clearAuditLogs();
    t.env.control.seedAuditLogs([{ action: 'login', actor_name: 'Ann' }]);
    t.env.control.failRoute({ method: 'GET', path: '/api/admin/audit-logs', times: 1 });
    t.env.control.failRoute({ method: 'GET', path: '/api/admin/audit-logs/stats', times: 1 });
    const { page } = await auditWindow();
    await waitInPage(page, () => document.querySelector('.audit-empty-error .audit-empty-title')?.textContent === 'Failed to load audit logs.');
    assert.equal(await page.textContent('.audit-empty-text'), 'Check your connection and try again.');
    assert.equal((await shown(page)).stats, null);
    await page.click('.audit-tab[data-cat=""]');
    await waitInPage(page, () => document.querySelectorAll('.audit-row').length === 1);
  });
});

test('the record is for staff only: a member gets no window and the server refuses the member', async () => {
  const lobby = await t.lobbyFor({ username: uniq('member') });
  assert.equal(await lobby.page.evaluate(() => window.bramlyneCore.openAuditLogsPopout()), null);
  assert.equal(lobby.host.window('auditlogs-self'), null);
  const token = lobby.who.token;
  for (const path of ['/api/admin/audit-logs?page=1&limit=50', '/api/admin/audit-logs/stats']) {
    const res = await fetch(`${t.env.chatOrigin}${path}`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(res.status, 403, path);
    const none = await fetch(`${t.env.chatOrigin}${path}`);
    assert.equal(none.status, 401, path);
  }
});
