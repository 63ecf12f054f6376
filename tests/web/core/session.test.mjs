// The session between windows: a pop-out receives it from the main window, follows account
// switches and sign-outs, and the theme and font-size broadcasts.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { connected, newUser, recordPageEffects, signedInMain, socketIdOf } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const stored = (page) => page.evaluate(() => ({
  token: sessionStorage.getItem('morva_token'),
  user: JSON.parse(sessionStorage.getItem('morva_user') || 'null'),
}));
const sessionSyncsFrom = (host) => host.calls((e) => e.cmd === 'plugin:event|emit' && e.args.event === 'bramlyne-session-sync').map((e) => e.label);

describe('a pop-out gets the session from the main window', () => {
  test('it holds the session within 1,500 ms, renders its view, and connects on its own', async () => {
    const who = await newUser(env);
    // On the instance's paused clock: the 1,500 ms are page time, whatever the machine's load.
    const { host, main } = await signedInMain(env, who, { clock: true });
    const isConnected = (page) => page.evaluate(() => !!window.bramlyneCore?.getSocket()?.connected);
    await until(async () => {
      await main.page.clock.runFor(50);
      await host.settle();
      return isConnected(main.page);
    }, { what: 'the main window connected' });
    await main.page.evaluate(() => { window.bramlyneCore.openWalletPopout(); });
    const pop = await host.waitForWindow('wallet-self');
    await pop.loading;
    await waitInPage(pop.page, () => !!window.bramlyneCore);
    const hasSession = () => pop.page.evaluate(() => !!sessionStorage.getItem('morva_token'));
    let waited = 0;
    for (; waited < 1500 && !(await hasSession()); waited += 100) {
      await host.settle();
      if (await hasSession()) break;
      await pop.page.clock.runFor(100);
    }
    assert.equal(await hasSession(), true, `no session after ${waited} ms`);
    const got = await stored(pop.page);
    assert.equal(got.token, who.token);
    assert.equal(got.user.id, who.user.id);
    await until(async () => {
      await pop.page.clock.runFor(50);
      await host.settle();
      return (await pop.page.evaluate(() => document.body.getAttribute('data-rendered'))) === 'wallet';
    }, { what: 'the wallet view' });
    await until(async () => {
      await pop.page.clock.runFor(50);
      await host.settle();
      return isConnected(pop.page);
    }, { what: 'the pop-out connected' });
    assert.notEqual(await socketIdOf(pop.page), await socketIdOf(main.page));
    assert.deepEqual(sessionSyncsFrom(host), ['main'], 'only the main window answers the request');
  });

  test('several pop-outs booting together each receive it; other pop-outs never answer', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    await main.page.evaluate(async () => {
      const core = window.bramlyneCore;
      await Promise.all([core.openSettingsPopout(), core.openLeaderboardPopout(), core.openAddFriendPopout()]);
    });
    for (const label of ['settings-self', 'leaderboard-self', 'addfriend-self']) {
      const w = await host.waitForWindow(label);
      await waitInPage(w.page, () => !!sessionStorage.getItem('morva_token'));
    }
    assert.ok(sessionSyncsFrom(host).every((l) => l === 'main'));
  });

  test('after sign-out a pop-out stays blank and closes itself at 20 s', async () => {
    const host = await env.newHost({ clock: true });
    await recordPageEffects(host.context);
    const main = await host.open('main');
    await host.settle();
    const pop = await host.open('wallet-self', { query: { popout: 'wallet', code: 'self' }, state: { visible: true } });
    await host.settle();
    await pop.page.clock.runFor(1600);
    await host.settle();
    assert.equal(await pop.page.evaluate(() => sessionStorage.getItem('morva_token')), null);
    assert.equal(await pop.page.evaluate(() => document.body.getAttribute('data-rendered')), null);
    await pop.page.clock.runFor(18000);
    await host.settle();
    assert.ok(host.window('wallet-self'), 'still open before the deadline');
    await pop.page.clock.runFor(1000);
    await host.waitFor(() => !host.window('wallet-self'), 'the blank pop-out to close');
    assert.ok(host.window('main'));
    assert.ok(main);
  });
});

// A busy main window answers a pop-out's session request after the pop-out's 1,500 ms wait. The
// fake host holds the main window's answer; every time is page time on the paused clock.
describe('a session answer that comes late', () => {
  const isConnected = (page) => page.evaluate(() => !!window.bramlyneCore?.getSocket()?.connected);
  const rendered = (page) => page.evaluate(() => document.body.getAttribute('data-rendered'));
  const runUntil = (host, page, probe, what) => until(async () => {
    await page.clock.runFor(50);
    await host.settle();
    return probe();
  }, { what });

  // A signed-in, connected main window whose session answers are held, and a pop-out that asked.
  // Views are recorded, not drawn, unless `drawn` (a room window draws and marks itself).
  async function popoutAskingBusyMain(who, { label, query, visible = true, drawn = false }) {
    const host = await env.newHost({ clock: true });
    if (!drawn) await recordPageEffects(host.context);
    const main = await host.open('main', { session: { morva_token: who.token, morva_user: JSON.stringify(who.user) } });
    await runUntil(host, main.page, () => isConnected(main.page), 'the main window connected');
    const answer = host.holdEvent('bramlyne-session-sync', { from: 'main' });
    const pop = await host.open(label, { query, state: { visible } });
    await host.waitFor(() => answer.held.length > 0, 'the main window answered (held)');
    await pop.page.clock.runFor(1600);
    await host.settle();
    assert.equal(await stored(pop.page).then((s) => s.token), null, 'no session once the wait is over');
    assert.equal(await rendered(pop.page), null);
    assert.equal(await pop.page.evaluate(() => !!window.bramlyneCore.getCurrentUser()), false, 'the boot ended without a user');
    return { host, pop, answer };
  }

  const cases = [
    { what: 'a wallet window (drawn on entry)', kind: 'wallet', label: 'wallet-self', query: { popout: 'wallet', code: 'self' } },
    { what: 'a room window (drawn on its first channel list)', room: true },
    { what: 'the hidden, pre-created gift window', kind: 'gift', label: 'gift-self', query: { popout: 'gift', code: 'self' }, visible: false },
  ];
  for (const c of cases) {
    test(`held for 3 s, it still enters: ${c.what}`, async () => {
      const code = c.room ? `late${Date.now().toString(36)}` : null;
      const label = c.room ? `room-${code}` : c.label;
      const query = c.room ? { popout: 'room', code } : c.query;
      const who = await newUser(env);
      if (c.room) env.control.addRoom({ code, name: `Room ${code}`, creator: who.user.id, members: [] });
      const { host, pop, answer } = await popoutAskingBusyMain(who, { label, query, visible: c.visible, drawn: c.room });
      await pop.page.clock.runFor(1400);
      answer.release();
      const shown = c.room
        ? () => pop.page.evaluate((id) => document.getElementById(id)?.style.display === 'flex', `room-float-modal-${code}`)
        : async () => (await rendered(pop.page)) === c.kind;
      await runUntil(host, pop.page, shown, c.room ? 'the room frame' : `the ${c.kind} view`);
      assert.equal((await stored(pop.page)).user.id, who.user.id);
      if (c.room) assert.equal(await isConnected(pop.page), true, 'the room window connected on its own');
      await pop.page.clock.runFor(20000);
      await host.settle();
      assert.ok(host.window(label), 'a window that rendered outlives the blank deadline');
      assert.equal(pop.closedAsBlank, false);
    });
  }

  test('with no answer at all it stays blank and closes at the deadline', async () => {
    const { host, pop } = await popoutAskingBusyMain(await newUser(env), { label: 'wallet-self', query: { popout: 'wallet', code: 'self' } });
    await pop.page.clock.runFor(18000);
    await host.settle();
    assert.ok(host.window('wallet-self'), 'still open before the deadline');
    await pop.page.clock.runFor(1000);
    await host.waitFor(() => !host.window('wallet-self'), 'the blank pop-out to close');
    assert.equal(pop.closedAsBlank, true, 'the blank deadline closed it');
    assert.match(await pop.describe(), /"wallet-self": closed; session unknown; session syncs received: none; closed by the blank pop-out deadline: yes/);
  });
});

describe('session sync', () => {
  test('an account switch stores the new token and user but keeps the pop-out\'s own user', async () => {
    const alice = await newUser(env);
    const bob = await newUser(env);
    const { host, main } = await signedInMain(env, alice);
    await connected(main.page);
    await main.page.evaluate(() => window.bramlyneCore.openSettingsPopout());
    const pop = await host.waitForWindow('settings-self');
    await connected(pop.page);
    await main.page.evaluate(({ token, user }) => window.bramlyneCore.broadcastSession(token, user), bob);
    await waitInPage(pop.page, (t) => sessionStorage.getItem('morva_token') === t, bob.token);
    assert.equal((await stored(pop.page)).user.id, bob.user.id);
    assert.equal(await pop.page.evaluate(() => window.bramlyneCore.getCurrentUser().id), alice.user.id);
    assert.equal(await pop.page.evaluate(() => window.bramlyneCore.getSocket().auth.token), bob.token);
  });

  test('the same user\'s sync is merged into the current user; null removes the session keys', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    await main.page.evaluate(() => window.bramlyneCore.openSettingsPopout());
    const pop = await host.waitForWindow('settings-self');
    await connected(pop.page);
    await main.page.evaluate(({ token, user }) => window.bramlyneCore.broadcastSession(token, { ...user, statusText: 'brb' }), who);
    await waitInPage(pop.page, () => window.bramlyneCore.getCurrentUser()?.statusText === 'brb');
    // The id as text is the same user.
    await main.page.evaluate(({ token, user }) => window.bramlyneCore.broadcastSession(token, { ...user, id: String(user.id), statusText: 'back' }), who);
    await waitInPage(pop.page, () => window.bramlyneCore.getCurrentUser()?.statusText === 'back');
    await main.page.evaluate(() => window.bramlyneCore.broadcastSession(null));
    await waitInPage(pop.page, () => sessionStorage.getItem('morva_token') === null && sessionStorage.getItem('morva_user') === null);
  });

  test('a malformed sync changes nothing', async () => {
    const who = await newUser(env);
    const { main } = await signedInMain(env, who);
    await connected(main.page);
    for (const payload of ['text', { token: 5, user: {} }, { token: 'x' }]) {
      await main.page.evaluate((p) => window.bramlyneCore.hostBridge.emit('bramlyne-session-sync', p), payload);
    }
    await main.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-fontsize-changed', { fontsize: 'probe' }));
    await waitInPage(main.page, () => document.documentElement.getAttribute('data-fontsize') === 'probe');
    assert.equal((await stored(main.page)).token, who.token);
  });

  test('only the main window (and the settings window, for its own user) hands out a session', async () => {
    const who = await newUser(env);
    const other = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    await main.page.evaluate(() => window.bramlyneCore.openWalletPopout());
    const wallet = await host.waitForWindow('wallet-self');
    await connected(wallet.page);
    await main.page.evaluate(() => window.bramlyneCore.openSettingsPopout());
    const settings = await host.waitForWindow('settings-self');
    await connected(settings.page);
    const state = (page) => page.evaluate(() => ({
      token: sessionStorage.getItem('morva_token'),
      userId: JSON.parse(sessionStorage.getItem('morva_user') || 'null')?.id ?? null,
      origin: window.bramlyneCore.getServerUrl(),
      socketUri: window.bramlyneCore.getSocket()?.io.uri ?? null,
    }));
    const evil = 'http://127.0.0.1:9';
    const cases = [
      { from: wallet, payload: { token: other.token, user: other.user, serverUrl: env.chatOrigin }, why: 'a pop-out hands out another user' },
      { from: wallet, payload: { token: 'stolen', user: who.user, serverUrl: evil }, why: 'a pop-out moves the server' },
      { from: wallet, payload: null, why: 'a pop-out signs every window out' },
      { from: settings, payload: { token: other.token, user: other.user, serverUrl: env.chatOrigin }, why: 'the settings window switches the account' },
      { from: settings, payload: { token: 'moved', user: who.user, serverUrl: evil }, why: 'the settings window moves the server' },
      { from: main, payload: { token: 'x', user: who.user, serverUrl: `${env.chatOrigin}/path` }, why: 'an origin with a path' },
      { from: main, payload: { token: 'x', user: who.user, serverUrl: 'javascript:alert(1)' }, why: 'not an http(s) origin' },
      { from: main, payload: { token: 'x', user: who.user, serverUrl: 42 }, why: 'an origin that is not text' },
    ];
    const before = { main: await state(main.page), wallet: await state(wallet.page) };
    for (const c of cases) {
      await c.from.page.evaluate((p) => window.bramlyneCore.hostBridge.emit('bramlyne-session-sync', p), c.payload);
    }
    // Events of one sender arrive in order: once each sender's marker is applied, so are its syncs.
    for (const [i, w] of [wallet, settings, main].entries()) {
      await w.page.evaluate((f) => window.bramlyneCore.hostBridge.emit('bramlyne-fontsize-changed', { fontsize: f }), `probe-${i}`);
      await waitInPage(main.page, (f) => document.documentElement.getAttribute('data-fontsize') === f, `probe-${i}`);
      await waitInPage(wallet.page, (f) => document.documentElement.getAttribute('data-fontsize') === f, `probe-${i}`);
    }
    assert.deepEqual(await state(main.page), before.main);
    assert.deepEqual(await state(wallet.page), before.wallet);
    assert.equal(before.main.socketUri, env.chatOrigin);

    // The settings window's token refresh of the same user on the same server is taken.
    const fresh = env.control.tokenFor(who.user.id);
    await settings.page.evaluate(({ token, user }) => window.bramlyneCore.broadcastSession(token, user), { token: fresh, user: who.user });
    await waitInPage(main.page, (t) => sessionStorage.getItem('morva_token') === t, fresh);
    await waitInPage(wallet.page, (t) => sessionStorage.getItem('morva_token') === t, fresh);
    assert.equal(await main.page.evaluate(() => window.bramlyneCore.getSocket().auth.token), fresh);
    assert.deepEqual(main.errors, []);
  });

  test('a pop-out whose own server origin differs adopts the session\'s origin before connecting', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    // The pop-out starts out with another origin, as one with web data of its own would.
    await main.page.evaluate(() => localStorage.setItem('bramlyne_server_url', 'http://127.0.0.1:9'));
    await main.page.evaluate(() => window.bramlyneCore.openWalletPopout());
    const pop = await host.waitForWindow('wallet-self');
    await connected(pop.page);
    assert.equal(await pop.page.evaluate(() => window.bramlyneCore.getServerUrl()), env.chatOrigin);
    assert.equal(await pop.page.evaluate(() => window.bramlyneCore.getSocket().io.uri), env.chatOrigin);
    // A reload keeps talking to that origin.
    await pop.page.reload();
    await connected(pop.page);
    assert.equal(await pop.page.evaluate(() => window.bramlyneCore.getServerUrl()), env.chatOrigin);
  });

  test('a stored user record that does not parse forces a logout', async () => {
    const who = await newUser(env);
    const host = await env.newHost();
    const main = await host.open('main', { session: { morva_token: who.token, morva_user: '{not json' } });
    await waitInPage(main.page, () => sessionStorage.getItem('morva_token') === null);
    assert.equal(await main.page.evaluate(() => window.bramlyneCore.getSocket()), null);
  });

  test('an unknown pop-out kind in the query boots as the main window', async () => {
    const who = await newUser(env);
    const since = env.control.log.lastSeq();
    const { host, main } = await signedInMain(env, who, {}, { query: { popout: 'nosuchkind', code: 'x' } });
    await connected(main.page);
    assert.equal(await main.page.evaluate(() => window.bramlyneCore.isPopout), false);
    await main.page.evaluate(() => window.bramlyneCore.requestWithAck('ping-check', null));
    const first = env.control.log.since(since).find((e) => e.kind === 'event' && e.userId === who.user.id);
    assert.equal(first.event, 'get-friends', 'asks what the main window asks');
    assert.ok(host.calls((e) => e.cmd === 'plugin:event|listen' && e.args.event === 'bramlyne-session-request').length >= 1);
  });

  test('the tab id lasts across reloads and differs between windows', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who);
    await connected(main.page);
    const id = await main.page.evaluate(() => window.bramlyneCore.getTabId());
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    await main.page.reload();
    assert.equal(await main.page.evaluate(() => window.bramlyneCore.getTabId()), id);
    await main.page.evaluate(() => window.bramlyneCore.openWalletPopout());
    const pop = await host.waitForWindow('wallet-self');
    await connected(pop.page);
    assert.notEqual(await pop.page.evaluate(() => window.bramlyneCore.getTabId()), id);
    const handshakes = env.control.log.find((e) => e.kind === 'handshake' && e.userId === who.user.id);
    assert.ok(handshakes.some((h) => h.sessionId === id));
  });
});

describe('theme and font size between windows', () => {
  const NORD_BLUE = '#4C9AFF';
  const DAY_TEAL = '#1E8A9E';
  const DAY_VIOLET = '#7C5CFC';

  test('a missing field changes nothing of that field', async () => {
    const who = await newUser(env);
    const { host, main } = await signedInMain(env, who, {}, { local: { nord_accent: NORD_BLUE, cloudy_accent: DAY_TEAL } });
    await connected(main.page);
    await main.page.evaluate(() => window.bramlyneCore.openSettingsPopout());
    const pop = await host.waitForWindow('settings-self');
    await connected(pop.page);
    const before = await main.page.evaluate(() => document.documentElement.getAttribute('data-fontsize'));

    await pop.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-fontsize-changed', { fontsize: '' }));
    await pop.page.evaluate((accent) => window.bramlyneCore.hostBridge.emit('bramlyne-theme-changed', { theme: 'daylight', cloudyAccent: accent }), DAY_VIOLET);
    await waitInPage(main.page, () => document.documentElement.getAttribute('data-theme') === 'daylight');
    const after = await main.page.evaluate(() => ({
      fontsize: document.documentElement.getAttribute('data-fontsize'),
      nord: localStorage.getItem('nord_accent'),
      cloudy: localStorage.getItem('cloudy_accent'),
      theme: localStorage.getItem('morva_theme'),
    }));
    assert.deepEqual(after, { fontsize: before, nord: NORD_BLUE, cloudy: DAY_VIOLET, theme: 'daylight' });
    assert.equal(host.window('main').state.theme, 'light');

    await pop.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-theme-changed', { nordAccent: 'red' }));
    await pop.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-fontsize-changed', { fontsize: 'large' }));
    await waitInPage(main.page, () => document.documentElement.getAttribute('data-fontsize') === 'large');
    assert.equal(await main.page.evaluate(() => localStorage.getItem('nord_accent')), NORD_BLUE, 'no theme: ignored');

    // An empty accent is no accent: the stored ones stay.
    await pop.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-theme-changed', { theme: 'nord', nordAccent: '', cloudyAccent: '' }));
    await waitInPage(main.page, () => document.documentElement.getAttribute('data-theme') === 'nord');
    assert.deepEqual(await main.page.evaluate(() => [localStorage.getItem('nord_accent'), localStorage.getItem('cloudy_accent')]), [NORD_BLUE, DAY_VIOLET]);
  });
});
