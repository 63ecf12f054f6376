// Seams and hooks as features meet them: a second provider is refused unless it says it
// replaces, unknown names fail at once, connect steps are named; in the page, every seam whose
// owner is a loaded feature is provided; the storage keys agree with the appearance tokens.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv } from '../harness/env.mjs';
import * as seams from '../../../web/js/native/core/seams.js';
import { addConnectStep, CONNECT_STEPS } from '../../../web/js/native/core/connection.js';
import { LOCAL_KEYS } from '../../../web/js/native/core/storageKeys.js';
import { ACCENT_STORAGE_KEYS, STORAGE } from '../../../web/appearance/tokens.mjs';
import { FEATURES } from '../../../web/manifest.mjs';
import { waitInPage } from '../harness/wait.mjs';

describe('seams', () => {
  seams.defineSeams('probe', { probeSeam: () => 'default' });
  seams.defineHooks('probe', ['probeHook']);

  test('one provider; a second throws unless it replaces; a throwing one is contained', () => {
    assert.equal(seams.call('probeSeam'), 'default');
    seams.provide('probeSeam', () => 'first');
    assert.throws(() => seams.provide('probeSeam', () => 'second'), /already provided/);
    assert.equal(seams.call('probeSeam'), 'first');
    seams.provide('probeSeam', () => 'spy', { replace: true });
    assert.equal(seams.call('probeSeam'), 'spy');
    seams.provide('probeSeam', () => { throw new Error('down'); }, { replace: true });
    const log = console.error;
    console.error = () => {};
    try {
      assert.equal(seams.call('probeSeam'), undefined);
    } finally {
      console.error = log;
    }
  });

  test('unknown names and double definitions fail at once', () => {
    const cases = [
      () => seams.provide('noSuchSeam', () => {}),
      () => seams.call('noSuchSeam'),
      () => seams.addHook('noSuchHook', () => {}),
      () => seams.runHooks('noSuchHook'),
      () => seams.defineSeams('other', { probeSeam: () => {} }),
      () => seams.defineHooks('other', ['probeHook']),
      () => addConnectStep('noSuchStep', () => {}),
    ];
    for (const fn of cases) assert.throws(fn, /unknown|defined twice/);
  });

  test('hooks run in order, each guarded, and can be removed', () => {
    const seen = [];
    const log = console.error;
    console.error = () => {};
    const off = seams.addHook('probeHook', (x) => seen.push(`a${x}`));
    seams.addHook('probeHook', () => { throw new Error('down'); });
    seams.addHook('probeHook', (x) => seen.push(`b${x}`));
    try {
      seams.runHooks('probeHook', 1);
      off();
      seams.runHooks('probeHook', 2);
    } finally {
      console.error = log;
    }
    assert.deepEqual(seen, ['a1', 'b1', 'b2']);
  });

  test('the connect steps keep the order the server expects', () => {
    assert.deepEqual(CONNECT_STEPS.slice(0, 8), [
      'friends', 'dmWindows', 'channels', 'serverSettings', 'subscription', 'wallet', 'preferences', 'notifications',
    ]);
    assert.equal(CONNECT_STEPS.at(-1), 'pendingStatus');
  });
});

test('the appearance keys are the ones the theme scripts use', () => {
  for (const [name, key] of Object.entries(STORAGE)) {
    if (name === 'darkThemeEnabled') continue; // only the standalone theme scripts keep it
    assert.equal(LOCAL_KEYS[name], key, name);
  }
  assert.equal(LOCAL_KEYS.nordAccent, ACCENT_STORAGE_KEYS.nord);
  assert.equal(LOCAL_KEYS.cloudyAccent, ACCENT_STORAGE_KEYS.daylight);
});

describe('in the page', () => {
  let env;
  before(async () => {
    env = await startEnv();
  });
  after(() => env?.close());

  test('every seam owned by a loaded feature is provided in the main window', async () => {
    const host = await env.newHost();
    const win = await host.open('main');
    await waitInPage(win.page, () => !!window.bramlyneFeatures);
    const owners = await win.page.evaluate(() => window.bramlyneCore.seams.seamOwners());
    const loaded = new Set(FEATURES);
    const owned = owners.filter((s) => loaded.has(s.owner));
    assert.ok(owned.length >= FEATURES.length, 'each loaded feature owns seams');
    assert.deepEqual(owned.filter((s) => !s.provided).map((s) => `${s.owner}:${s.name}`), []);
    assert.deepEqual(Object.keys(await win.page.evaluate(() => ({ ...window.bramlyneFeatures }))), FEATURES);
  });
});
