// The audit log viewer: a staff-only pop-out that pages through the server's record with
// filters, category tabs, stat cards and day separators.
import { appWindow, escapeHtml, isPopout, isStaff, popoutKind, rest } from '../core/index.js';
import {
  AUDIT_CATEGORIES, auditActionText, auditActorLine, auditDate, auditIcon, auditMetadataChips, auditPagination,
  auditQueryString, auditRelativeTime, auditRowsWithDays, auditSeverity, auditStatCards, newAuditQuery, readAuditPage,
} from './auditStore.js';

let query = newAuditQuery();
// Only the newest page request draws: a slow answer to an older one is dropped.
let loadSeq = 0;
let wired = false;

const $ = (id) => document.getElementById(id);
const modal = () => $('audit-logs-modal');
const inOwnPopout = () => isPopout && popoutKind === 'auditlogs';

const skeletonHtml = '<div class="audit-skeleton"></div>'.repeat(6);

function stateBoxHtml(icon, title, small, error = false) {
  return `<div class="audit-empty${error ? ' audit-empty-error' : ''}"><div class="audit-empty-icon" aria-hidden="true">${icon}</div>`
    + `<div class="audit-empty-title">${escapeHtml(title)}</div><div class="audit-empty-text">${escapeHtml(small)}</div></div>`;
}

function rowHtml(entry, now, i) {
  const sev = auditSeverity(entry.severity);
  const line = auditActorLine(entry);
  const actor = line.system ? '<span class="audit-actor audit-system">System</span>' : `<span class="audit-actor">${escapeHtml(line.actor)}</span>`;
  const target = line.target
    ? `<span class="audit-arrow">→</span><span class="audit-target${line.channel ? ' audit-target-channel' : ''}">${escapeHtml(line.target)}</span>`
    : '';
  const chips = auditMetadataChips(entry.metadata)
    .map((c) => `<span class="audit-chip"><span class="audit-chip-key">${escapeHtml(c.key)}</span> ${c.italic ? `<em>${escapeHtml(c.text)}</em>` : escapeHtml(c.text)}</span>`)
    .join('<span class="audit-chip-sep">·</span>');
  const category = typeof entry.category === 'string' ? entry.category : '';
  const date = auditDate(entry.created_at);
  const ip = typeof entry.ip_address === 'string' && entry.ip_address ? `<span class="audit-ip">${escapeHtml(entry.ip_address)}</span>` : '';
  return `<div class="audit-row sev-${sev}" style="--i:${i}">`
    + `<div class="audit-row-icon" aria-hidden="true">${auditIcon(entry.action)}</div>`
    + '<div class="audit-row-main">'
    + `<div class="audit-row-top"><span class="audit-action">${escapeHtml(auditActionText(entry.action))}</span>`
    + `<span class="audit-pill audit-sev-pill">${sev}</span><span class="audit-pill audit-cat-pill">${escapeHtml(category)}</span></div>`
    + `<div class="audit-row-who">${actor}${target}</div>`
    + (chips ? `<div class="audit-row-details">${chips}</div>` : '')
    + '</div>'
    + `<div class="audit-row-meta"><span class="audit-time"${date ? ` title="${escapeHtml(date.toLocaleString())}"` : ''}>${escapeHtml(auditRelativeTime(entry.created_at, now))}</span>${ip}</div>`
    + '</div>';
}

function renderAuditRows(logs) {
  const box = $('audit-log-container');
  const pager = $('audit-pagination');
  if (!box) return;
  if (!logs.length) {
    box.innerHTML = stateBoxHtml('🔎', 'No entries match the current filters', 'Try a different category, severity or date range.');
    if (pager) pager.style.display = 'none';
    return;
  }
  const now = new Date();
  let n = 0;
  const listHtml = auditRowsWithDays(logs, now)
    .map((r) => (r.day ? `<div class="audit-day-sep"><span>${escapeHtml(r.day)}</span></div>` : rowHtml(r.entry, now, n++)))
    .join('');
  box.innerHTML = listHtml;
  const p = auditPagination(query);
  const info = $('audit-page-info');
  const infoHtml = `Page <b>${p.page}</b> of <b>${p.pages}</b> <span class="audit-total-chip">${escapeHtml(p.total)} entries</span>`;
  if (info) info.innerHTML = infoHtml;
  if ($('audit-prev')) $('audit-prev').disabled = p.prevDisabled;
  if ($('audit-next')) $('audit-next').disabled = p.nextDisabled;
  if (pager) pager.style.display = '';
}

export async function loadAuditLogs() {
  const box = $('audit-log-container');
  if (box) box.innerHTML = skeletonHtml;
  const seq = ++loadSeq;
  const res = await rest.apiGet(`/api/admin/audit-logs?${auditQueryString(query)}`, { auth: true });
  if (seq !== loadSeq) return;
  if (!res.ok) {
    if (box) box.innerHTML = stateBoxHtml('🛰️', 'Failed to load audit logs.', 'Check your connection and try again.', true);
    const pager = $('audit-pagination');
    if (pager) pager.style.display = 'none';
    return;
  }
  const page = readAuditPage(res.data);
  query.total = page.total;
  query.pages = page.pages;
  renderAuditRows(page.logs);
}

export async function loadAuditStats() {
  const res = await rest.apiGet('/api/admin/audit-logs/stats', { auth: true });
  const cards = res.ok ? auditStatCards(res.data) : null;
  const bar = $('audit-stats-bar');
  if (!cards || !bar) return;
  const cardsHtml = cards.map((c) => `<div class="audit-stat" data-stat="${c.key}"><div class="audit-stat-icon" aria-hidden="true">${c.icon}</div>`
    + `<div class="audit-stat-body"><div class="audit-stat-value">${escapeHtml(c.value)}</div><div class="audit-stat-label">${escapeHtml(c.label)}</div></div></div>`).join('');
  bar.innerHTML = cardsHtml;
  bar.style.display = '';
}

function setField(id, value) {
  const el = $(id);
  if (el) el.value = value;
}
const fieldOf = (id) => ($(id) ? $(id).value : '');

function activateTab(cat) {
  for (const tab of document.querySelectorAll('#audit-category-tabs .audit-tab')) {
    tab.classList.toggle('active', tab.getAttribute('data-cat') === cat);
  }
}

export function openAuditLogs() {
  if (!isStaff()) return;
  wireAuditLogs();
  query = newAuditQuery();
  for (const id of ['audit-search', 'audit-filter-severity', 'audit-filter-from', 'audit-filter-to']) setField(id, '');
  activateTab(AUDIT_CATEGORIES[0][0]);
  const m = modal();
  if (!m) return;
  if (inOwnPopout()) m.classList.add('popout-modal-frame');
  m.style.display = '';
  loadAuditLogs();
  loadAuditStats();
}

export function closeAuditLogs() {
  if (inOwnPopout()) {
    if (appWindow) appWindow.close().catch(() => {});
    return;
  }
  const m = modal();
  if (m) m.style.display = 'none';
}

export function renderAuditLogsPopout() {
  if (appWindow) appWindow.setTitle('Audit Logs').catch(() => {});
  openAuditLogs();
}

function wireAuditLogs() {
  if (wired || !modal()) return;
  wired = true;
  $('audit-apply-filters')?.addEventListener('click', () => {
    Object.assign(query, {
      search: fieldOf('audit-search').trim(),
      severity: fieldOf('audit-filter-severity'),
      from: fieldOf('audit-filter-from'),
      to: fieldOf('audit-filter-to'),
      page: 1,
    });
    loadAuditLogs();
  });
  $('audit-clear-filters')?.addEventListener('click', () => {
    for (const id of ['audit-search', 'audit-filter-severity', 'audit-filter-from', 'audit-filter-to']) setField(id, '');
    Object.assign(query, { search: '', severity: '', from: '', to: '', page: 1 });
    loadAuditLogs();
  });
  $('audit-category-tabs')?.addEventListener('click', (e) => {
    const tab = e.target instanceof Element ? e.target.closest('.audit-tab') : null;
    if (!tab) return;
    const cat = tab.getAttribute('data-cat') || '';
    activateTab(cat);
    Object.assign(query, { category: cat, page: 1 });
    loadAuditLogs();
  });
  $('audit-prev')?.addEventListener('click', () => {
    if (query.page <= 1) return;
    query.page -= 1;
    loadAuditLogs();
  });
  $('audit-next')?.addEventListener('click', () => {
    if (query.page >= query.pages) return;
    query.page += 1;
    loadAuditLogs();
  });
  $('close-audit-logs-btn')?.addEventListener('click', closeAuditLogs);
  $('audit-logs-min-btn')?.addEventListener('click', () => {
    if (appWindow) appWindow.minimize().catch(() => {});
  });
}
