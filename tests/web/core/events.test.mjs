// Server events owned by the connection, through the handler registry: notices, settings, the
// session record, token refreshes, and bad payloads that must change nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { DEFAULT_SERVER_SETTINGS } from '../../../devserver/features/core.mjs';
import { connected, newUser, notices, signedInMain } from './support.mjs';

let env;
let who;
let main;
before(async () => {
  env = await startEnv();
  who = await newUser(env);
  ({ main } = await signedInMain(env, who));
  await connected(main.page);
});
after(() => env?.close());

// Pushes events and then a marker toast; once the marker is filed, every event before it ran.
async function pushTo(page, userId, events) {
  const marker = `marker-${Math.random()}`;
  const before = (await notices(page)).length;
  for (const [event, ...args] of events) env.control.emitToUser(userId, event, ...args);
  env.control.emitToUser(userId, 'toast', marker);
  await waitInPage(page, (m) => window.__notices.some((n) => n.message === m), marker);
  return (await notices(page)).slice(before).filter((n) => n.message !== marker);
}

const push = (...events) => pushTo(main.page, who.user.id, events);

test('a throwing handler does not stop the handlers after it', async () => {
  await main.page.evaluate(() => {
    const { events } = window.bramlyneCore;
    window.__after = [];
    events.registerSocketHandler('toast', () => { throw new Error('feature bug'); }, 'test');
    events.registerSocketHandler('toast', (t) => window.__after.push(t), 'test');
  });
  await main.page.evaluate(() => window.bramlyneCore.connectSocket());
  await connected(main.page);
  const filed = await push(['toast', 'hello']);
  assert.deepEqual(filed, [{ message: 'hello', kind: 'info' }]);
  assert.ok((await main.page.evaluate(() => window.__after)).includes('hello'));
});

test('notices from error-msg and toast', async () => {
  const filed = await push(
    ['error-msg', 'Kicked bob from the room'],
    ['error-msg', 'Deleted user 4'],
    ['error-msg', 'Kickedx is not a word'],
    ['error-msg', 'Something failed'],
    ['toast', { message: 'Saved', type: 'success' }],
    ['toast', { message: 'Plain' }],
  );
  assert.deepEqual(filed, [
    { message: 'Kicked bob from the room', kind: 'success' },
    { message: 'Deleted user 4', kind: 'success' },
    { message: 'Kickedx is not a word', kind: 'error' },
    { message: 'Something failed', kind: 'error' },
    { message: 'Saved', kind: 'success' },
    { message: 'Plain', kind: 'info' },
  ]);
});

test('server settings: the server\'s map on connect; a change patches it; a whole map replaces it', async () => {
  const settings = () => main.page.evaluate(() => window.bramlyneCore.serverSettings);
  assert.deepEqual(await settings(), { ...DEFAULT_SERVER_SETTINGS });
  // A feature follows the map through the hook (the services' visibility will).
  await main.page.evaluate(() => {
    window.__applied = [];
    window.bramlyneCore.seams.addHook('serverSettingsApplied', ({ settings, key }) => window.__applied.push([key, settings.voice_enabled ?? null]));
  });
  await push(['server-setting-changed', { key: 'voice_enabled', value: 'false' }]);
  assert.deepEqual(await settings(), { ...DEFAULT_SERVER_SETTINGS, voice_enabled: 'false' });
  await push(['server-settings', { a: '1' }], ['server-setting-changed', { key: 'b', value: '2' }]);
  assert.deepEqual(await settings(), { a: '1', b: '2' });
  assert.deepEqual(await main.page.evaluate(() => window.__applied), [['voice_enabled', 'false'], [null, null], ['b', null]]);
  // Keys named like what every object inherits are plain settings.
  await push(['server-setting-changed', { key: '__proto__', value: 'x' }], ['server-setting-changed', { key: 'constructor', value: 'y' }]);
  assert.deepEqual(await main.page.evaluate(() => Object.entries(window.bramlyneCore.serverSettings)), [['a', '1'], ['b', '2'], ['__proto__', 'x'], ['constructor', 'y']]);
  await push(['server-settings', { ...DEFAULT_SERVER_SETTINGS }]);
});

test('the server\'s dark-theme switch reaches every window through the policy', async () => {
  const user = await newUser(env);
  const { host, main: win } = await signedInMain(env, user, {}, { local: { morva_theme: 'nord' } });
  await connected(win.page);
  assert.equal(await win.page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'nord');
  const look = (page) => page.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    stored: localStorage.getItem('morva_theme'),
    cache: localStorage.getItem('morva_dark_theme_enabled'),
    toggle: getComputedStyle(document.getElementById('home-theme-switcher')).display,
    nordTitle: document.querySelector('.theme-btn[data-theme="nord"]').title,
  }));
  await win.page.evaluate(() => window.bramlyneCore.openWalletPopout());
  const pop = await host.waitForWindow('wallet-self');
  await connected(pop.page);
  try {
    env.control.setServerSetting('dark_theme_enabled', 'false');
    for (const page of [win.page, pop.page]) {
      await waitInPage(page, () => localStorage.getItem('morva_dark_theme_enabled') === 'false'
        && document.documentElement.getAttribute('data-theme') === 'daylight');
    }
    const off = await look(win.page);
    assert.deepEqual(off, { theme: 'daylight', stored: 'daylight', cache: 'false', toggle: 'none', nordTitle: 'Disabled by admin' });
    const nord = await win.page.evaluate(() => {
      const btn = document.querySelector('.theme-btn[data-theme="nord"]');
      const inert = [btn.classList.contains('theme-btn-disabled'), getComputedStyle(btn).pointerEvents];
      btn.click();
      return { inert, accent: getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() };
    });
    assert.deepEqual(nord.inert, [true, 'none']);
    assert.equal(nord.accent, '#864e1e', 'the daylight accent shows');
    assert.equal((await look(win.page)).theme, 'daylight', 'even a forced click keeps nord off');

    // What is not "true" or "false" leaves the cache as it is; another key never touches it.
    await pushTo(win.page, user.user.id, [
      ['server-setting-changed', { key: 'dark_theme_enabled', value: true }],
      ['server-setting-changed', { key: 'dark_theme_enabled', value: '' }],
      ['server-setting-changed', { key: 'services_enabled', value: 'true' }],
      ['server-settings', { ...DEFAULT_SERVER_SETTINGS, dark_theme_enabled: 'no' }],
    ]);
    assert.equal((await look(win.page)).cache, 'false');

    env.control.setServerSetting('dark_theme_enabled', 'true');
    await waitInPage(win.page, () => localStorage.getItem('morva_dark_theme_enabled') === 'true');
    const on = await look(win.page);
    assert.deepEqual(on, { theme: 'daylight', stored: 'daylight', cache: 'true', toggle: on.toggle, nordTitle: 'Nord (Dark)' });
    assert.notEqual(on.toggle, 'none', 'the toggle shows again');
  } finally {
    env.control.setServerSetting('dark_theme_enabled', 'true');
  }
});

test('a window that connects while the server has the dark theme off applies it from the map', async () => {
  env.control.setServerSetting('dark_theme_enabled', 'false');
  try {
    const other = await newUser(env);
    const { main: win } = await signedInMain(env, other, {}, { local: { morva_theme: 'nord' } });
    await connected(win.page);
    await waitInPage(win.page, () => localStorage.getItem('morva_dark_theme_enabled') === 'false'
      && document.documentElement.getAttribute('data-theme') === 'daylight');
    assert.equal(await win.page.evaluate(() => window.bramlyneCore.serverSettings.dark_theme_enabled), 'false');
  } finally {
    env.control.setServerSetting('dark_theme_enabled', 'true');
  }
});

test('session info and privacy are merged into the stored user; a refreshed token is used next', async () => {
  await push(
    ['session-info', { status: 'dnd', statusText: 'busy' }],
    ['user-privacy-setting-updated', { key: 'profile_private', value: true }],
    ['admin-renamed-you', { token: 'fresh-token' }],
  );
  const got = await main.page.evaluate(() => ({
    user: JSON.parse(sessionStorage.getItem('morva_user')),
    token: sessionStorage.getItem('morva_token'),
    auth: window.bramlyneCore.getSocket().auth.token,
  }));
  assert.equal(got.user.status, 'dnd');
  assert.equal(got.user.statusText, 'busy');
  assert.equal(got.user.profilePrivate, true);
  assert.equal(got.user.id, who.user.id);
  assert.equal(got.token, 'fresh-token');
  assert.equal(got.auth, 'fresh-token');
  await main.page.evaluate((t) => {
    sessionStorage.setItem('morva_token', t);
    window.bramlyneCore.getSocket().auth.token = t;
  }, who.token);
});

test('missing or wrong-typed fields are ignored', async () => {
  const before = await main.page.evaluate(() => ({
    user: sessionStorage.getItem('morva_user'),
    token: sessionStorage.getItem('morva_token'),
    settings: JSON.stringify(window.bramlyneCore.serverSettings),
  }));
  const filed = await push(
    ['session-info', 'text'], ['session-info', null], ['session-info', [1, 2]],
    ['error-msg', { text: 'x' }], ['error-msg', ''], ['toast', 42], ['toast', { type: 'success' }],
    ['user-privacy-setting-updated', null], ['user-privacy-setting-updated', { key: 'unknown_key', value: true }],
    ['admin-renamed-you', { token: 5 }], ['admin-username-changed-you', null],
    ['server-settings', 'nope'], ['server-settings', ['a']], ['server-setting-changed', { value: 'x' }],
    ['force-logout', { reason: 'other' }], ['force-logout', null],
  );
  assert.deepEqual(filed, []);
  const afterState = await main.page.evaluate(() => ({
    user: sessionStorage.getItem('morva_user'),
    token: sessionStorage.getItem('morva_token'),
    settings: JSON.stringify(window.bramlyneCore.serverSettings),
  }));
  assert.deepEqual(afterState, before);
  const win = main;
  assert.deepEqual(win.errors, []);
  assert.ok(await main.page.evaluate(() => window.bramlyneCore.getSocket().connected));
});

test('a channel list that is not an array empties the list', async () => {
  await push(['channels-list', [{ code: 'r1', name: 'One' }]]);
  assert.equal(await main.page.evaluate(() => window.bramlyneCore.getChannelList().length), 1);
  await push(['channels-list', { code: 'r1' }]);
  assert.deepEqual(await main.page.evaluate(() => window.bramlyneCore.getChannelList()), []);
});
