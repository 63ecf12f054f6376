// The bot managers' rules without a page: lists read with their defaults (and nothing but the
// drawn fields kept), the checks before a request, and what each answer tells the user.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  assignBody, assignOutcome, createBody, createOutcome, eliteCountBadge, readEliteBots, roleOptions, webhookCreate, webhookRows,
} from '../../../web/js/native/managers/botsStore.js';

const res = (status, data, json = data !== null) => ({ ok: status >= 200 && status < 300, status, data, json });

describe('lists', () => {
  test('webhook rows: entries without ids left out, the drawn fields only, is_active false or 0 disabled', () => {
    const cases = [
      [undefined, []],
      ['nope', []],
      [{ webhooks: 'nope' }, []],
      [[{ id: 1 }], []],
      [{ webhooks: [null, 'x', { name: 'no id' }, { id: 'a1' }, { id: 1.5 }] }, []],
      [{ webhooks: [{ id: 4, name: 'Relay', channel_name: 'lobby', is_active: true, token: 't0k', url: 'http://x/y', secret: 's' }] },
        [{ id: 4, name: 'Relay', room: 'lobby', active: true }]],
      [{ webhooks: [{ id: '7', name: { a: 1 }, is_active: false }, { id: 8, is_active: 0 }, { id: 9 }] },
        [{ id: 7, name: '', room: '', active: false }, { id: 8, name: '', room: '', active: false }, { id: 9, name: '', room: '', active: true }]],
    ];
    for (const [payload, rows] of cases) assert.deepEqual(webhookRows(payload), rows, JSON.stringify(payload));
  });

  test('elite bots: not JSON fails, an error answer reads empty, names fall back to the display name, the cap only when an integer', () => {
    const cases = [
      [{ ok: false, status: 0, data: null, json: false }, { failed: true, bots: [], maxCount: null }],
      [res(200, null), { failed: true, bots: [], maxCount: null }],
      [res(500, { error: 'boom' }), { failed: false, bots: [], maxCount: null }],
      [res(200, { bots: 'x', maxCount: '50' }), { failed: false, bots: [], maxCount: null }],
      [res(200, { bots: [{ id: 3, username: 'eb3', displayName: 'Elite 3', online: true, roomCode: 'lobby' }, { id: 4, displayName: 'Only display' }, { username: 'no id' }], maxCount: 50 }),
        { failed: false, bots: [{ id: 3, name: 'eb3', online: true, room: 'lobby' }, { id: 4, name: 'Only display', online: false, room: '' }], maxCount: 50 }],
    ];
    for (const [answer, want] of cases) assert.deepEqual(readEliteBots(answer), want, JSON.stringify(answer));
    assert.deepEqual([eliteCountBadge(3, 50), eliteCountBadge(3, null), eliteCountBadge(0, 0)], ['(3/50)', '(3)', '(0/0)']);
  });

  test('roles: a list or {roles}, ids as text; anything else leaves the select alone', () => {
    assert.deepEqual(roleOptions([{ id: 2, name: 'Tanod' }, { name: 'no id' }, 'x']), [{ value: '2', name: 'Tanod' }]);
    assert.deepEqual(roleOptions({ roles: [{ id: '9', name: '' }] }), [{ value: '9', name: '9' }]);
    for (const bad of [null, 'x', { roles: 'x' }, {}]) assert.equal(roleOptions(bad), null);
  });
});

describe('requests', () => {
  const rooms = [{ code: 'lobby', id: 3 }, { code: 'bad-id', id: 'x' }, { code: 42, id: 5 }];
  test('a webhook needs a trimmed name and a room of the list with a numeric id', () => {
    const cases = [
      ['  ', 'lobby', { error: 'Name and room are required.' }],
      ['Relay', '', { error: 'Name and room are required.' }],
      ['Relay', undefined, { error: 'Name and room are required.' }],
      ['Relay', 'gone', { error: 'Room not found.' }],
      ['Relay', 'bad-id', { error: 'Room not found.' }],
      ['  Relay ', 'lobby', { payload: { name: 'Relay', channel_id: 3 } }],
      ['Relay', '42', { payload: { name: 'Relay', channel_id: 5 } }],
    ];
    for (const [name, code, want] of cases) assert.deepEqual(webhookCreate(name, code, rooms), want, `${name}/${code}`);
  });

  test('the create body: the field as an integer (1 when unreadable), the role as text or null', () => {
    const cases = [['', '', { count: 1, roleId: null }], ['abc', '4', { count: 1, roleId: '4' }], ['3', '', { count: 3, roleId: null }], [' 25 ', '', { count: 25, roleId: null }]];
    for (const [count, role, want] of cases) assert.deepEqual(createBody(count, role), want);
  });

  test('create answers: the count made, the requested one when absent, the error, network', () => {
    const cases = [
      [res(200, { created: [{}, {}] }), 5, { message: 'Created 2 bot(s).', kind: 'success', reload: true }],
      [res(200, {}), 4, { message: 'Created 4 bot(s).', kind: 'success', reload: true }],
      [res(400, { error: 'Too many' }), 4, { message: 'Too many', kind: 'error', reload: false }],
      [res(200, { error: 'Refused' }), 4, { message: 'Refused', kind: 'error', reload: false }],
      [res(500, null, false), 4, { message: 'Failed to create bots.', kind: 'error', reload: false }],
      [{ ok: false, status: 0, data: null, json: false }, 4, { message: 'Network error.', kind: 'error', reload: false }],
    ];
    for (const [answer, requested, want] of cases) assert.deepEqual(createOutcome(answer, requested), want, JSON.stringify(answer));
  });

  test('assignment needs a room and a checked bot; its answers; a network failure says nothing', () => {
    assert.deepEqual(assignBody('', [1]), { error: 'Select a room and at least one bot.' });
    assert.deepEqual(assignBody('lobby', []), { error: 'Select a room and at least one bot.' });
    assert.deepEqual(assignBody('lobby', [1, 'x', 2]), { body: { botIds: [1, 2], roomCode: 'lobby' } });
    assert.deepEqual(assignOutcome(res(200, { success: true })), { message: 'Assigned bots to room.', kind: 'success', reload: true });
    assert.deepEqual(assignOutcome(res(400, { error: 'Room not found.' })), { message: 'Room not found.', kind: 'error', reload: false });
    assert.deepEqual(assignOutcome(res(502, null, false)), { message: 'Failed to assign.', kind: 'error', reload: false });
    assert.equal(assignOutcome({ ok: false, status: 0, data: null, json: false }), null);
  });
});
