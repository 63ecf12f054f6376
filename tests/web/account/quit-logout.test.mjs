// Closing, quitting and logging out, as the host and the dev server see them: hide to the tray,
// the host's question, the 2-second quit cleanup, room pop-outs leaving once, and both kinds of
// logout tearing the window down.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { WELCOME, hostCommands, notices, openCard, recordNotices, sessionKeys, signIn, waitLobby, waitNotice } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

let seq = 0;
function account() {
  seq += 1;
  const username = `quitter${seq}`;
  const password = `quit-pass-${seq}`;
  const { user, token } = env.control.createUser({ username, password });
  return { user, token, username, password };
}

const connected = (page) => page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected);
const requestsSince = (since, path) => env.control.log.since(since).filter((e) => e.kind === 'request' && e.path === path);

// A main window with a stored session (as after a sign-in), connected.
async function seededMain({ clock = false, local, hostOpts } = {}) {
  const who = account();
  const host = await env.newHost(hostOpts);
  await recordNotices(host.context);
  const win = await host.open('main', {
    clock, local, session: { morva_token: who.token, morva_user: JSON.stringify(who.user) },
  });
  const page = win.page;
  for (let i = 0; i < 400 && !(await connected(page)); i++) {
    if (clock) await page.clock.runFor(50);
    await host.settle().catch(() => {});
  }
  assert.equal(await connected(page), true, 'connected');
  return { who, host, win, page };
}

// A main window signed in through the card (so the account lock is held), in the lobby.
async function signedInByForm() {
  const who = account();
  const card = await openCard(env);
  await signIn(card.page, { username: who.username, password: who.password });
  await waitNotice(card.page, WELCOME);
  await waitLobby(card.page);
  await waitInPage(card.page, () => !!window.bramlyneCore.getSocket()?.connected);
  return { who, ...card };
}

async function openPopout(host, label, query) {
  const win = await host.open(label, { query });
  await waitInPage(win.page, () => !!sessionStorage.getItem('morva_token'));
  return win;
}

describe('closing the main window', () => {
  test('signed out it asks the host; Cancel leaves everything running', async () => {
    const { host, page } = await openCard(env);
    host.confirmQuitAnswer = false;
    await host.requestClose('main');
    await host.waitForCall('confirm_quit');
    await page.click('#card-close');
    await host.settle();
    assert.equal(host.calls('confirm_quit').length, 2);
    assert.deepEqual(host.calls('quit_app'), []);
    assert.equal(host.window('main').state.visible, true);
  });

  test('signed in it hides to the tray, unless hiding is turned off', async () => {
    const hiding = await seededMain();
    await hiding.host.requestClose('main');
    await hiding.host.waitFor(() => hiding.win.state.visible === false, 'hidden');
    await hiding.page.click('#home-close', { force: true });
    await hiding.host.settle();
    assert.deepEqual(hiding.host.calls('confirm_quit'), []);
    assert.equal(await connected(hiding.page), true, 'hiding ends nothing');

    const asking = await seededMain({ local: { morva_minimize_to_tray: 'false' } });
    asking.host.confirmQuitAnswer = false;
    await asking.page.click('#home-close');
    await asking.host.waitForCall('confirm_quit');
    await asking.host.settle();
    assert.equal(asking.win.state.visible, true);
    assert.deepEqual(asking.host.calls('quit_app'), []);
  });

  test('without a tray host it minimises instead, so the window can be reached again', async () => {
    for (const how of ['host', 'button']) {
      const { host, win, page } = await seededMain({ hostOpts: { trayAvailable: false } });
      if (how === 'host') await host.requestClose('main');
      else await page.click('#home-close');
      await host.waitFor(() => win.state.minimized === true, `minimised by the ${how}`);
      assert.equal(win.state.visible, true, `still mapped after the ${how}'s close`);
      assert.deepEqual(host.calls('confirm_quit'), []);
      assert.equal(await connected(page), true, 'minimising ends nothing');
    }
    // A tray that comes up later is used from then on.
    const { host, win } = await seededMain({ hostOpts: { trayAvailable: false } });
    host.trayAvailable = true;
    await host.requestClose('main');
    await host.waitFor(() => win.state.visible === false, 'hidden once a tray exists');
    assert.equal(win.state.minimized, false);
  });

  test('a host that cannot ask quits without asking', async () => {
    const { host, page } = await openCard(env);
    host.failCommand('confirm_quit', 'no dialog');
    await page.click('#card-close');
    await host.waitFor(() => host.quitCalled, 'quit_app');
  });
});

describe('quitting', () => {
  test('signs out, drops the connection and the lock, in order, then quits', async () => {
    const { who, host } = await seededMain({ local: { morva_minimize_to_tray: 'false' } });
    const since = env.control.log.lastSeq();
    await host.requestClose('main');
    await host.waitFor(() => host.quitCalled, 'quit_app');
    const logout = requestsSince(since, '/api/auth/logout');
    assert.equal(logout.length, 1);
    assert.equal(logout[0].userId, who.user.id, 'signed out with the session token');
    const dropped = env.control.log.since(since).find((e) => e.kind === 'disconnect' && e.userId === who.user.id);
    assert.ok(dropped && dropped.seq > logout[0].seq, 'disconnected after the sign-out');
    const cmds = hostCommands(host).map((c) => c.cmd);
    assert.deepEqual(cmds.slice(cmds.indexOf('confirm_quit')), ['confirm_quit', 'release_login_lock', 'quit_app']);
    assert.equal(host.calls((c) => c.cmd === 'plugin:event|emit' && c.args.event === 'app-quit-cleanup').length, 1);
    assert.equal(env.control.sessionsOf(who.user.id), 0);
  });

  test('a server that never answers the sign-out delays the quit by 2 seconds, no more', async () => {
    const { page, host } = await seededMain({ clock: true, local: { morva_minimize_to_tray: 'false' } });
    const since = env.control.log.lastSeq();
    env.control.failRoute({ path: '/api/auth/logout', mode: 'hang' });
    await host.requestClose('main');
    await host.waitForCall('confirm_quit');
    await until(() => requestsSince(since, '/api/auth/logout').length === 1, { what: 'the sign-out request' });
    await page.clock.runFor(1990);
    await host.settle();
    assert.equal(host.quitCalled, false, 'still cleaning up at 1.99 s');
    await page.clock.runFor(20);
    await host.waitFor(() => host.quitCalled, 'quit_app');
    env.control.clearFaults();
  });

  test('the tray\'s quit runs the same cleanup; a room pop-out leaves its room exactly once', async () => {
    const { who, host, page } = await seededMain();
    env.control.addRoom({ code: 'lounge', name: 'Lounge' });
    const room = await openPopout(host, 'room-lounge', { popout: 'room', code: 'lounge' });
    await waitInPage(room.page, () => !!window.bramlyneCore.getSocket()?.connected);
    const roomSocket = await room.page.evaluate(() => window.bramlyneCore.getSocket().id);
    // The cleanup signal counts only from the main window: another pop-out's changes nothing.
    const other = await openPopout(host, 'wallet-self', { popout: 'wallet', code: 'self' });
    await other.page.evaluate(() => window.bramlyneCore.hostBridge.emit('app-quit-cleanup', {}));
    await host.settle();
    await room.page.evaluate(() => new Promise((resolve) => window.bramlyneCore.getSocket().emit('ping-check', resolve)));
    assert.equal(env.control.log.entries.filter((e) => e.kind === 'event' && e.event === 'leave-room-modal').filter((e) => e.socketId === roomSocket).length, 0);
    // The sign-out stays unanswered, so the session outlives the quit: a revoked one would have
    // the main window sign out for good and close the pop-out before it is asked again below.
    env.control.failRoute({ path: '/api/auth/logout', mode: 'hang' });
    const gate = host.holdCommand('quit_app');
    await host.emitHostEvent('quit-requested', null);
    await until(() => host.calls('quit_app').length === 1, { what: 'quit_app' });
    const leaves = () => env.control.log.entries.filter((e) => e.kind === 'event' && e.event === 'leave-room-modal' && e.socketId === roomSocket);
    await until(() => leaves().length === 1, { what: 'the pop-out leaving' });
    assert.deepEqual(leaves()[0].payload, { code: 'lounge' });

    // Another cleanup signal changes nothing: the pop-out has left already.
    await page.evaluate(() => window.bramlyneCore.hostBridge.emit('app-quit-cleanup', {}));
    await host.settle();
    await room.page.evaluate(() => new Promise((resolve) => window.bramlyneCore.getSocket().emit('ping-check', resolve)));
    assert.equal(leaves().length, 1);
    assert.equal(env.control.log.entries.filter((e) => e.kind === 'event' && e.event === 'leave-room-modal' && e.userId === who.user.id).length, 1);
    gate.release(null);
    env.control.clearFaults();
  });

  test('quit_app failing hides the window', async () => {
    const { host, win } = await seededMain({ local: { morva_minimize_to_tray: 'false' } });
    host.failCommand('quit_app', 'cannot exit');
    await host.requestClose('main');
    await host.waitFor(() => win.state.visible === false, 'hidden');
  });
});

describe('logout', () => {
  test('the user\'s logout asks first, tells the server twice, closes the pop-outs and frees the account', async () => {
    const { who, host, page } = await signedInByForm();
    await openPopout(host, 'settings-self', { popout: 'settings', code: 'self' });
    const tabId = await page.evaluate(() => sessionStorage.getItem('morva_tab_id'));
    const token = (await sessionKeys(page)).token;

    await page.click('#home-logout');
    await waitInPage(page, () => getComputedStyle(document.getElementById('native-dialog')).display === 'flex');
    const asked = await page.evaluate(() => [document.getElementById('native-dialog-title').textContent, document.getElementById('native-dialog-ok').textContent]);
    assert.deepEqual(asked, ['Log Out', 'Log Out']);
    await page.click('#native-dialog-cancel');
    assert.equal(await connected(page), true, 'Cancel keeps the session');

    const since = env.control.log.lastSeq();
    await page.evaluate(() => { window.__notices.length = 0; });
    await page.click('#home-logout');
    await page.click('#native-dialog-ok');
    await waitInPage(page, () => getComputedStyle(document.getElementById('auth-screen')).display === 'flex');

    await until(() => requestsSince(since, '/api/session-logout').length === 1 && requestsSince(since, '/api/auth/logout').length === 1, { what: 'both sign-outs' });
    assert.deepEqual(requestsSince(since, '/api/session-logout')[0].body, { token, sessionId: tabId });
    assert.equal(requestsSince(since, '/api/session-logout')[0].userId, null, 'no authorization header');
    assert.equal(requestsSince(since, '/api/auth/logout')[0].userId, who.user.id);
    await until(() => !env.control.state.tokens.has(token), { what: 'the session token revoked' });

    await host.waitFor(() => host.windows.size === 1, 'pop-outs closed');
    assert.deepEqual([...host.windows.keys()], ['main']);
    await host.waitForCall('release_login_lock');
    const card = await page.evaluate(() => ({
      home: getComputedStyle(document.getElementById('home-screen')).display,
      form: document.getElementById('login-form').classList.contains('active'),
      password: document.getElementById('login-password').value,
      socket: window.bramlyneCore.getSocket(),
      user: window.bramlyneCore.getCurrentUser(),
      secret: window.bramlyneCore.seams.call('getWrapSecret'),
    }));
    assert.deepEqual(card, { home: 'none', form: true, password: '', socket: null, user: null, secret: null });
    assert.deepEqual(await sessionKeys(page), { token: null, user: null });
    assert.deepEqual(await notices(page), [], 'a logout by the user files nothing');

    // The account is free for another instance.
    const other = await openCard(env);
    await signIn(other.page, { username: who.username, password: who.password });
    await waitNotice(other.page, WELCOME);
  });

  test('forced logouts tell the server nothing and say why', async () => {
    const { who, host, page } = await signedInByForm();
    await openPopout(host, 'wallet-self', { popout: 'wallet', code: 'self' });
    const since = env.control.log.lastSeq();
    env.control.emitToUser(who.user.id, 'force-logout', { reason: 'gatekeeper' });
    await waitNotice(page, 'Server is under Maintenance, Please try again later.');
    await host.waitFor(() => host.windows.size === 1, 'pop-outs closed');
    await host.waitForCall('release_login_lock');
    assert.deepEqual(await sessionKeys(page), { token: null, user: null });

    // Signed in again, the next forced logout is an expired session.
    await signIn(page, { username: who.username, password: who.password });
    await waitLobby(page);
    await waitInPage(page, () => !!window.bramlyneCore.getSocket()?.connected);
    env.control.revokeTokens(who.user.id);
    env.control.dropConnections(who.username);
    await waitNotice(page, 'Session expired — please sign in again.');
    assert.equal((await notices(page)).filter((n) => n.message.startsWith('Server is under')).length, 1);
    assert.deepEqual(requestsSince(since, '/api/auth/logout'), []);
    assert.deepEqual(requestsSince(since, '/api/session-logout'), []);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('auth-screen')).display), 'flex');
  });

  const POPOUT_REFUSALS = [
    {
      why: 'Authentication required',
      refuse: (who, wallet) => wallet.page.evaluate(() => { window.bramlyneCore.getSocket().auth.token = ''; }),
      notice: 'Session expired — please sign in again.',
    },
    { why: 'ACCESS_RESTRICTED', refuse: (who) => env.control.restrictAccess(who.user.id), notice: 'Server is under Maintenance, Please try again later.' },
  ];
  for (const c of POPOUT_REFUSALS) {
    test(`a forced logout inside a pop-out (${c.why}) is the main window's to run`, async () => {
      const { who, host, page } = await signedInByForm();
      // Any window that shows the sign-in card says so (a closed pop-out cannot be asked later).
      const cards = [];
      await host.context.exposeBinding('__cardShown', (_source, label) => cards.push(label));
      await host.context.addInitScript(() => {
        document.addEventListener('DOMContentLoaded', () => {
          const el = document.getElementById('auth-screen');
          const label = window.bramlyneHostTransport ? window.bramlyneHostTransport.label : '';
          new MutationObserver(() => {
            if (getComputedStyle(el).display === 'flex') window.__cardShown(label);
          }).observe(el, { attributes: true });
        });
      });
      const wallet = await openPopout(host, 'wallet-self', { popout: 'wallet', code: 'self' });
      const leaver = await openPopout(host, 'settings-self', { popout: 'settings', code: 'self' });
      await waitInPage(wallet.page, () => !!window.bramlyneCore.getSocket()?.connected);
      const since = env.control.log.lastSeq();
      // Only the wallet window's own connection is refused; the main window stays connected.
      try {
        await c.refuse(who, wallet);
        await wallet.page.evaluate(() => window.bramlyneCore.getSocket().io.engine.close());
        await waitNotice(page, c.notice);
      } finally {
        env.control.restrictAccess(who.user.id, false);
      }
      await host.waitFor(() => host.windows.size === 1, 'every pop-out closed');
      assert.equal(wallet.closed && leaver.closed, true);
      assert.deepEqual(await sessionKeys(page), { token: null, user: null });
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('auth-screen')).display), 'flex');
      await host.waitForCall('release_login_lock');
      assert.deepEqual(host.calls('release_login_lock').map((x) => x.label), ['main'], 'only the main window frees the account');
      assert.deepEqual(cards, [], 'no pop-out shows the card');
      assert.deepEqual((await notices(page)).filter((n) => /Session expired|Maintenance/.test(n.message)).map((n) => n.message), [c.notice]);
      assert.deepEqual(requestsSince(since, '/api/auth/logout'), []);
    });
  }

  test('a hand-over the main window does not accept changes nothing', async () => {
    const card = await openCard(env);
    const pop = await card.host.open('wallet-self', { query: { popout: 'wallet', code: 'self' } });
    const handOver = (payload) => pop.page.evaluate((p) => window.bramlyneCore.hostBridge.emitTo('main', 'bramlyne-forced-logout', p), payload);
    const applied = async (page, probe) => {
      await pop.page.evaluate((f) => window.bramlyneCore.hostBridge.emit('bramlyne-fontsize-changed', { fontsize: f }), probe);
      await waitInPage(page, (f) => document.documentElement.getAttribute('data-fontsize') === f, probe);
    };
    // Signed out: nothing to end.
    await handOver({ reason: 'maintenance' });
    await applied(card.page, 'probe-1');
    assert.deepEqual(await notices(card.page), []);

    // Signed in: what is not a known reason is dropped.
    const { host, page } = await signedInByForm();
    const wallet = await openPopout(host, 'wallet-self', { popout: 'wallet', code: 'self' });
    const junk = [null, 'expired', 42, [], {}, { reason: 'deleted' }, { reason: '__proto__' }, { reason: { toString: 1 } }];
    for (const payload of junk) await wallet.page.evaluate((p) => window.bramlyneCore.hostBridge.emitTo('main', 'bramlyne-forced-logout', p), payload);
    await wallet.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-fontsize-changed', { fontsize: 'probe-2' }));
    await waitInPage(page, () => document.documentElement.getAttribute('data-fontsize') === 'probe-2');
    assert.ok((await sessionKeys(page)).token, 'still signed in');
    assert.equal(host.windows.size, 2);
    assert.deepEqual(card.win.errors, []);
  });
});
