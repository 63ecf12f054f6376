// The audit log viewer's rules without a page: the request's query, answers read with defaults,
// the stat cards, and how an entry reads.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  auditActionText, auditActorLine, auditIcon, auditMetadataChips, auditPagination, auditQueryString, auditRelativeTime,
  auditRowsWithDays, auditStatCards, newAuditQuery, readAuditPage,
} from '../../../web/js/native/managers/auditStore.js';

describe('the query', () => {
  test('each filter, and a one-day range as whole UTC days', () => {
    const cases = [
      [{}, 'page=1&limit=50'],
      [{ page: 3 }, 'page=3&limit=50'],
      [{ category: 'roles' }, 'page=1&limit=50&category=roles'],
      [{ severity: 'critical' }, 'page=1&limit=50&severity=critical'],
      [{ search: 'ann & bo' }, 'page=1&limit=50&q=ann+%26+bo'],
      [{ from: '2026-12-01', to: '2026-12-01' }, 'page=1&limit=50&from=2026-12-01T00%3A00%3A00Z&to=2026-12-01T23%3A59%3A59Z'],
      [{ from: 'yesterday', to: '' }, 'page=1&limit=50'],
    ];
    for (const [fields, want] of cases) assert.equal(auditQueryString({ ...newAuditQuery(), ...fields }), want, JSON.stringify(fields));
  });

  test('answers read with defaults; pages end where the server says', () => {
    const cases = [
      [null, { total: 0, pages: 1, logs: 0 }],
      ['not json', { total: 0, pages: 1, logs: 0 }],
      [{ total: '120', pages: 3, logs: [{ action: 'login' }, 'x', null, [1], { action: 'kick_user' }] }, { total: 120, pages: 3, logs: 2 }],
      [{ total: -4, pages: 0, logs: {} }, { total: 0, pages: 1, logs: 0 }],
    ];
    for (const [data, want] of cases) {
      const got = readAuditPage(data);
      assert.deepEqual({ ...got, logs: got.logs.length }, want, JSON.stringify(data));
    }
    const at = (page, pages) => auditPagination({ ...newAuditQuery(), page, pages, total: 1234 });
    assert.deepEqual([at(1, 3).prevDisabled, at(1, 3).nextDisabled], [true, false]);
    assert.deepEqual([at(2, 3).prevDisabled, at(2, 3).nextDisabled], [false, false]);
    assert.deepEqual([at(3, 3).prevDisabled, at(3, 3).nextDisabled], [false, true]);
    assert.equal(at(1, 1).total, (1234).toLocaleString());
  });

  test('stat cards from the severities and the most active actor; no cards for no answer', () => {
    assert.equal(auditStatCards(null), null);
    assert.equal(auditStatCards([1]), null);
    const cards = auditStatCards({
      bySeverity: [{ severity: 'info', cnt: 1000 }, { severity: 'critical', cnt: '7' }, 'junk', { severity: 'warning', cnt: 3 }],
      topActors: [{ actor_name: 'Ann', cnt: 12 }, { actor_name: 'Bo', cnt: 2 }],
      last24h: 5,
    });
    assert.deepEqual(cards.map((c) => [c.key, c.icon, c.value, c.label]), [
      ['day', '⚡', '5', 'Last 24 hours'],
      ['total', '📚', (1010).toLocaleString(), 'Total entries'],
      ['crit', '🚨', '7', 'Critical events'],
      ['actor', '🏆', 'Ann', 'Most active · 12'],
    ]);
    const empty = auditStatCards({});
    assert.deepEqual(empty.map((c) => c.value), ['0', '0', '0', '—']);
    assert.equal(empty[3].label, 'Most active');
  });
});

describe('an entry', () => {
  test('icon and words of known and unknown actions', () => {
    assert.equal(auditIcon('ban_user'), '🔨');
    assert.equal(auditIcon('gcash_reject'), '🚫');
    for (const odd of ['made_up_thing', 'constructor', '__proto__', 42, null]) assert.equal(auditIcon(odd), '📋', String(odd));
    assert.equal(auditActionText('made_up_thing'), 'made up thing');
    assert.equal(auditActionText(null), '');
  });

  test('actor and target: the system without an actor, no arrow without a target, a channel by its #name', () => {
    const cases = [
      [{ actor_name: 'Ann', target_user_name: 'Bo' }, { actor: 'Ann', system: false, target: 'Bo', channel: false }],
      [{ target_channel_name: 'lobby' }, { actor: '', system: true, target: '#lobby', channel: true }],
      [{ actor_name: 'Ann', target_user_name: 'Bo', target_channel_name: 'lobby' }, { actor: 'Ann', system: false, target: 'Bo', channel: false }],
      [{ actor_name: 'Ann' }, { actor: 'Ann', system: false, target: '', channel: false }],
      [{ actor_name: { x: 1 } }, { actor: '', system: true, target: '', channel: false }],
    ];
    for (const [entry, want] of cases) assert.deepEqual(auditActorLine(entry), want, JSON.stringify(entry));
  });

  test('metadata chips in order, the preview cut at 60 characters, nothing for what is no object', () => {
    const long = 'é'.repeat(200);
    const chips = auditMetadataChips({ contentPreview: long, roleLevel: 40, roleName: 'Mod', durationMinutes: 15, reason: 'spam' });
    assert.deepEqual(chips.map((c) => [c.key, c.text]), [['reason', 'spam'], ['duration', '15m'], ['role', 'Mod · lv.40'], ['msg', 'é'.repeat(60)]]);
    assert.deepEqual(auditMetadataChips({ roleName: 'Mod' }).map((c) => c.text), ['Mod']);
    for (const odd of [null, 'text', [1, 2], 7]) assert.deepEqual(auditMetadataChips(odd), [], JSON.stringify(odd));
  });

  test('relative times at their boundaries, rounded down', () => {
    const now = new Date('2026-12-17T12:00:00Z');
    const ago = (s) => new Date(now.getTime() - s * 1000).toISOString();
    const cases = [
      [0, 'just now'], [59, 'just now'], [60, '1m ago'], [3599, '59m ago'], [3600, '1h ago'],
      [86399, '23h ago'], [86400, '1d ago'], [30 * 86400 - 1, '29d ago'],
    ];
    for (const [s, want] of cases) assert.equal(auditRelativeTime(ago(s), now), want, `${s} s`);
    assert.equal(auditRelativeTime(ago(30 * 86400), now), new Date(ago(30 * 86400)).toLocaleDateString());
    assert.equal(auditRelativeTime('not a date', now), '');
  });

  test('a separator before each new local day; unreadable dates join the day before them', () => {
    const now = new Date(2026, 11, 17, 15, 0);
    const at = (d, h) => new Date(2026, 11, d, h).toISOString();
    const rows = auditRowsWithDays([
      { id: 1, created_at: at(17, 14) }, { id: 2, created_at: at(17, 1) }, { id: 3, created_at: 'garbage' },
      { id: 4, created_at: at(16, 23) }, { id: 5, created_at: at(10, 9) },
    ], now);
    const days = rows.map((r) => r.day ?? r.entry.id);
    assert.deepEqual(days.slice(0, 6), ['Today', 1, 2, 3, 'Yesterday', 4]);
    assert.equal(days[6], new Date(2026, 11, 10).toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' }));
    assert.equal(days[7], 5);
  });
});
