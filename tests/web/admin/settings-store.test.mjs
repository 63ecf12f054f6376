// The panel's rules without a page: clamps at, below and above every range and for what is no
// number, the origins that may receive the session token, and bad server input read with the
// defaults, never thrown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FORM_FIELDS, fieldValue, mayCarryToken, serverPageUrl, takeSnapshot } from '../../../web/js/native/admin/settingsStore.js';
import { readTestAnswer, readTurnConfig } from '../../../web/js/native/admin/turnStore.js';
import { broadcastBody, readVersionInfo } from '../../../web/js/native/admin/maintenanceStore.js';

test('every clamped field at, below and above its range, and for what is no number', () => {
  for (const field of FORM_FIELDS.filter((f) => f.kind === 'clamp')) {
    const { min, max } = field;
    const cases = [[String(min), String(min)], [String(max), String(max)], [String(max + 1), String(max)],
      [String(min - 1), String(min)], ['0', String(min)], ['', String(min)], ['abc', String(min)], ['12abc', String(Math.min(max, Math.max(min, 12)))],
      [' 7 ', String(Math.min(max, Math.max(min, 7)))], ['1e3', String(Math.min(max, Math.max(min, 1)))], ['-40', String(min)]];
    for (const [raw, want] of cases) assert.equal(fieldValue(field, raw), want, `${field.key} "${raw}"`);
  }
});

test('only https and this machine receive the token, always in the fragment', () => {
  const cases = [
    ['https://chat.example.com', true], ['http://127.0.0.1:3210', true], ['http://localhost:8080', true],
    ['http://[::1]:9000', true], ['http://chat.example.com', false], ['http://127.0.0.1.example.com', false],
    ['http://10.0.0.5', false], ['ftp://127.0.0.1', false], ['', false],
  ];
  for (const [origin, carries] of cases) {
    assert.equal(mayCarryToken(`${origin}/Reports`), carries, origin);
    const { url, bare } = serverPageUrl(`${origin}/`, '/Reports', 'a b&c');
    assert.equal(bare, `${origin}/Reports`);
    assert.equal(url, carries ? `${origin}/Reports#token=a%20b%26c` : bare, origin);
    assert.equal(url.includes('?'), false);
  }
});

test('bad server input is read with the defaults', () => {
  for (const bad of [null, 'x', 7, [], { server_name: 5, max_upload_mb: {} }]) {
    const snap = takeSnapshot(bad);
    assert.equal(snap.server_name, 'BramLYNE');
    assert.equal(snap.max_upload_mb, '25');
    assert.equal(snap.referral_enabled, 'true');
  }
  assert.equal(takeSnapshot({ referral_enabled: 'no' }).referral_enabled, 'true');
  assert.equal(takeSnapshot({ referral_enabled: 'false' }).referral_enabled, 'false');
  for (const res of [null, { ok: false }, { ok: true, data: 'x' }, { ok: true, data: { success: false } }]) assert.equal(readTurnConfig(res), null);
  const odd = readTurnConfig({ ok: true, data: { fields: { urls: 5, password: { configured: 'yes' }, secret: [] }, relayActive: 'true' } });
  assert.deepEqual([odd.urls, odd.passwordPlaceholder, odd.secretPlaceholder, odd.pill.state], ['', 'not set', 'not set (optional)', 'stun']);
  assert.deepEqual(readTestAnswer({ ok: true, data: { urls: ['turn:x'] } }), { ok: false, error: 'Could not build test config' });
  assert.deepEqual(readTestAnswer({ ok: false, data: { error: 'No TURN server URL is set.' } }), { ok: false, error: 'No TURN server URL is set.' });
  assert.deepEqual(readVersionInfo({ ok: true, json: true, data: { byVersion: 'many', totalConnected: null } }), { serverVersion: '—', minVersion: '—', totalConnected: '—', rows: [] });
  assert.equal(readVersionInfo({ ok: false, json: false }), null);
  assert.deepEqual(broadcastBody({ target: 'all', countdown: 'soon', message: {} }), { updateType: 'mandatory', message: '', autoRefresh: false, countdownSecs: 10 });
});
