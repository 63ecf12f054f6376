// Server events owned by the connection, through the handler registry: notices, settings, the
// session record, token refreshes, and bad payloads that must change nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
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
async function push(...events) {
  const marker = `marker-${Math.random()}`;
  const before = (await notices(main.page)).length;
  for (const [event, ...args] of events) env.control.emitToUser(who.user.id, event, ...args);
  env.control.emitToUser(who.user.id, 'toast', marker);
  await waitInPage(main.page, (m) => window.__notices.some((n) => n.message === m), marker);
  return (await notices(main.page)).slice(before).filter((n) => n.message !== marker);
}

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

test('server settings: a change before any map creates it; a whole map replaces it', async () => {
  await push(['server-setting-changed', { key: 'voice_enabled', value: 'false' }]);
  assert.deepEqual(await main.page.evaluate(() => window.bramlyneCore.serverSettings), { voice_enabled: 'false' });
  await push(['server-settings', { a: '1' }], ['server-setting-changed', { key: 'b', value: '2' }]);
  assert.deepEqual(await main.page.evaluate(() => window.bramlyneCore.serverSettings), { a: '1', b: '2' });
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
