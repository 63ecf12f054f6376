// The audit log viewer's rules, without DOM: the query and its request, the answer read with
// defaults, the stat cards, and how an entry reads (icon, action, actor line, metadata chips,
// day separators, relative times).

export const AUDIT_LIMIT = 50;

export const AUDIT_ACTION_ICONS = Object.freeze({
  ban_user: '🔨', unban_user: '🔓', kick_user: '👢',
  mute_user: '🔇', unmute_user: '🔊', room_ban_user: '🚫',
  room_unban_user: '✅', room_kick_user: '🚪', promote_user: '⬆️',
  demote_user: '⬇️', transfer_admin: '👑', delete_user: '💀',
  change_password: '🔑', create_role: '🏷️', update_role: '✏️',
  delete_role: '🗑️', assign_role: '✅', revoke_role: '❌',
  create_channel: '📁', delete_channel: '🗂️', rename_channel: '✏️',
  delete_message: '🗑️', pin_message: '📌', archive_messages: '📦',
  login: '🔐', login_failed: '⚠️', admin_recover: '🚨',
  server_settings: '⚙️', upload_emoji: '😀', delete_emoji: '🗑️',
  upload_sound: '🔉', gcash_approve: '💰', gcash_reject: '🚫',
});
export const AUDIT_DEFAULT_ICON = '📋';

// [data-cat, icon, label] in tab order.
export const AUDIT_CATEGORIES = Object.freeze([
  ['', '✨', 'All'],
  ['moderation', '🛡️', 'Moderation'],
  ['user_mgmt', '👤', 'Users'],
  ['roles', '🏷️', 'Roles'],
  ['channels', '💬', 'Channels'],
  ['content', '📝', 'Content'],
  ['auth', '🔐', 'Auth'],
]);

export const AUDIT_SEVERITIES = Object.freeze(['critical', 'warning', 'info']);

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const count = (v) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) && n >= 0 ? Math.floor(n) : 0;
};
const DATE = /^\d{4}-\d{2}-\d{2}$/;

export function newAuditQuery() {
  return { page: 1, limit: AUDIT_LIMIT, category: '', severity: '', search: '', from: '', to: '', total: 0, pages: 1 };
}

// The request's query text. Dates are whole UTC days, whatever the local zone.
export function auditQueryString(q) {
  const p = new URLSearchParams();
  p.set('page', String(q.page));
  p.set('limit', String(q.limit));
  if (q.category) p.set('category', q.category);
  if (q.severity) p.set('severity', q.severity);
  if (q.search) p.set('q', q.search);
  if (DATE.test(q.from)) p.set('from', `${q.from}T00:00:00Z`);
  if (DATE.test(q.to)) p.set('to', `${q.to}T23:59:59Z`);
  return p.toString();
}

// A page answer: total 0 and pages 1 when absent; only object entries are rows.
export function readAuditPage(data) {
  const d = isObj(data) ? data : {};
  const pages = count(d.pages);
  return {
    total: count(d.total),
    pages: pages >= 1 ? pages : 1,
    logs: Array.isArray(d.logs) ? d.logs.filter(isObj) : [],
  };
}

// The four stat cards, or null for an answer that is not one.
export function auditStatCards(data) {
  if (!isObj(data)) return null;
  const bySeverity = Array.isArray(data.bySeverity) ? data.bySeverity.filter(isObj) : [];
  const cntOf = (sev) => count(bySeverity.find((s) => s.severity === sev)?.cnt);
  const critical = cntOf('critical');
  const total = critical + cntOf('warning') + cntOf('info');
  const top = Array.isArray(data.topActors) ? data.topActors.find(isObj) : null;
  const topName = top ? text(top.actor_name) : '';
  return [
    { key: 'day', icon: '⚡', value: count(data.last24h).toLocaleString(), label: 'Last 24 hours' },
    { key: 'total', icon: '📚', value: total.toLocaleString(), label: 'Total entries' },
    { key: 'crit', icon: '🚨', value: critical.toLocaleString(), label: 'Critical events' },
    {
      key: 'actor',
      icon: '🏆',
      value: topName || '—',
      label: top ? `Most active · ${count(top.cnt).toLocaleString()}` : 'Most active',
    },
  ];
}

export const auditIcon = (action) =>
  (typeof action === 'string' && Object.hasOwn(AUDIT_ACTION_ICONS, action) ? AUDIT_ACTION_ICONS[action] : AUDIT_DEFAULT_ICON);
export const auditActionText = (action) => text(action).replace(/_/g, ' ');
export const auditSeverity = (sev) => (AUDIT_SEVERITIES.includes(sev) ? sev : 'info');

// {actor, system, target, channel}: the actor's name or none (the system); the target user's
// name, else the channel's; no target means no arrow.
export function auditActorLine(entry) {
  const actor = text(entry.actor_name);
  const user = text(entry.target_user_name);
  const channel = text(entry.target_channel_name);
  return { actor, system: !actor, target: user || (channel ? `#${channel}` : ''), channel: !user && !!channel };
}

// Metadata chips in the viewer's order, each only when its field is there.
export function auditMetadataChips(meta) {
  if (!isObj(meta)) return [];
  const chips = [];
  const has = (k) => meta[k] !== undefined && meta[k] !== null && text(meta[k]) !== '';
  if (has('reason')) chips.push({ key: 'reason', text: text(meta.reason) });
  if (has('durationMinutes')) chips.push({ key: 'duration', text: `${text(meta.durationMinutes)}m` });
  if (has('roleName')) chips.push({ key: 'role', text: has('roleLevel') ? `${text(meta.roleName)} · lv.${text(meta.roleLevel)}` : text(meta.roleName) });
  if (has('contentPreview')) chips.push({ key: 'msg', text: [...text(meta.contentPreview)].slice(0, 60).join(''), italic: true });
  return chips;
}

// A readable date of an entry, or null.
export function auditDate(value) {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

const dayKey = (d) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

export function auditDayLabel(date, now = new Date()) {
  if (dayKey(date) === dayKey(now)) return 'Today';
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (dayKey(date) === dayKey(yesterday)) return 'Yesterday';
  return date.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' });
}

// The entries in order with a separator before each new local day: [{day: label} | {entry}].
export function auditRowsWithDays(entries, now = new Date()) {
  const out = [];
  let last = null;
  for (const entry of entries) {
    const d = auditDate(entry.created_at);
    if (d && dayKey(d) !== last) {
      last = dayKey(d);
      out.push({ day: auditDayLabel(d, now) });
    }
    out.push({ entry });
  }
  return out;
}

// "just now", minutes, hours, days (rounded down), then the local date; '' for no date.
export function auditRelativeTime(value, now = new Date()) {
  const d = auditDate(value);
  if (!d) return '';
  const s = Math.floor((now.getTime() - d.getTime()) / 1000);
  if (s < 60) return 'just now';
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  if (s < 30 * 86400) return `${Math.floor(s / 86400)}d ago`;
  return d.toLocaleDateString();
}

export function auditPagination(q) {
  return {
    page: q.page,
    pages: q.pages,
    total: q.total.toLocaleString(),
    prevDisabled: q.page <= 1,
    nextDisabled: q.page >= q.pages,
  };
}
