// The window's connection against the dev server: what it asks for on connect, loss and
// recovery as the user sees it, forced logouts on connect errors, acknowledged requests and
// the liveness ping. Timers run on page.clock.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { newUser, notices, recordPageEffects, sentEvents, socketIdOf } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const isConnected = (page) => page.evaluate(() => !!window.bramlyneCore.getSocket()?.connected);

// Advances the page's clock in steps until probe(page) holds.
async function runUntil(page, host, probe, { step = 250, max = 60000, what = 'condition' } = {}) {
  for (let t = 0; t <= max; t += step) {
    if (await probe(page)) return t;
    await page.clock.runFor(step);
    await host.settle().catch(() => {});
  }
  throw new Error(`clock ran ${max} ms without ${what}`);
}

async function signedIn(fields = {}, openOpts = {}) {
  const who = await newUser(env, fields);
  const host = await env.newHost({ clock: true });
  await recordPageEffects(host.context);
  const win = await host.open(openOpts.label || 'main', {
    query: openOpts.query,
    session: { morva_token: who.token, morva_user: JSON.stringify(who.user) },
  });
  await host.settle();
  await runUntil(win.page, host, isConnected, { what: 'the first connect' });
  return { who, host, win, page: win.page };
}

// A room window's banner, as the room window puts it in its frame.
function addRoomBanner(page, code) {
  return page.evaluate((c) => {
    const el = document.createElement('div');
    el.id = `room-float-conn-banner-${c}`;
    el.className = 'room-float-conn-banner';
    el.style.display = 'none';
    document.body.appendChild(el);
  }, code);
}

// Every text the banner shows, in order, as the user reads them.
function recordBannerTexts(page, code) {
  return page.evaluate((c) => {
    const el = document.getElementById(`room-float-conn-banner-${c}`);
    window.__bannerTexts = [];
    new MutationObserver(() => {
      const text = el.textContent;
      if (el.style.display !== 'none' && window.__bannerTexts.at(-1) !== text) window.__bannerTexts.push(text);
    }).observe(el, { childList: true, subtree: true, characterData: true, attributes: true });
  }, code);
}

const banner = (page, code) => page.evaluate((c) => {
  const el = document.getElementById(`room-float-conn-banner-${c}`);
  return { shown: el.style.display !== 'none', cls: el.className, text: el.textContent };
}, code);

describe('requests on connect', () => {
  test('the main window asks in order, notifications with their limit', async () => {
    const since = env.control.log.lastSeq();
    const { who, page } = await signedIn();
    const sid = await socketIdOf(page);
    const events = sentEvents(env, who.user.id, { since, socketId: sid });
    assert.deepEqual(events.slice(0, 10).map((e) => e.event), [
      'get-friends', 'get-blocked-users', 'get-ignored-users', 'get-channels', 'get-welcome-room-counts',
      'get-server-settings', 'get-my-subscription', 'get-wallet-balance', 'get-preferences', 'get-notifications',
    ]);
    assert.deepEqual(events[9].payload, { limit: 50, includeRead: true });
  });

  const utility = [
    { kind: 'wallet', want: ['get-wallet-balance', 'get-my-subscription'] },
    { kind: 'settings', want: ['get-server-settings', 'get-my-subscription'] },
    { kind: 'services', want: ['get-server-settings', 'get-my-subscription', 'get-wallet-balance', 'get-channels'] },
    { kind: 'addfriend', want: ['get-friends', 'get-blocked-users', 'get-ignored-users'] },
    { kind: 'rooms', want: ['get-channels', 'get-welcome-room-counts'] },
    { kind: 'roominvite', query: { mode: 'invite' }, want: [] },
    { kind: 'profile', code: '77', want: ['get-user-profile'], payload: { userId: 77 } },
  ];
  for (const c of utility) {
    test(`a ${c.kind} pop-out sends only its own requests`, async () => {
      const since = env.control.log.lastSeq();
      const code = c.code || 'self';
      const { who, page, host } = await signedIn({}, {
        label: `${c.kind}-${code}`, query: { popout: c.kind, code, ...(c.query || {}) },
      });
      const sid = await socketIdOf(page);
      // A ping proves the socket's earlier sends have all arrived.
      await page.evaluate(() => window.bramlyneCore.requestWithAck('ping-check', null));
      await host.settle();
      const events = sentEvents(env, who.user.id, { since, socketId: sid }).filter((e) => e.event !== 'ping-check');
      assert.deepEqual(events.map((e) => e.event), c.want);
      if (c.payload) assert.deepEqual(events[0].payload, c.payload);
    });
  }
});

describe('loss and recovery', () => {
  test('a drop healed within 2,500 ms shows nothing', async () => {
    const { who, page, host } = await signedIn();
    await addRoomBanner(page, 'r1');
    const before = (await notices(page)).length;
    const oldSocket = await socketIdOf(page);
    const since = env.control.log.lastSeq();
    env.control.dropConnections(who.user.id);
    await runUntil(page, host, async (p) => !(await isConnected(p)), { step: 10, what: 'the drop' });
    await runUntil(page, host, isConnected, { step: 100, max: 2400, what: 'the reconnect within 2,400 ms' });
    const connects = env.control.log.since(since).filter((e) => e.kind === 'connect' && e.userId === who.user.id);
    assert.equal(connects.length, 1, 'one new connection');
    assert.notEqual(connects[0].socketId, oldSocket);
    await page.clock.runFor(3000);
    await host.settle();
    assert.equal((await notices(page)).length, before);
    assert.equal((await banner(page, 'r1')).shown, false);
  });

  test('a long outage: lost at 2,500 ms, attempt texts, restored notice, banner gone after 3,200 ms', async () => {
    const { page, host } = await signedIn();
    await addRoomBanner(page, 'r1');
    await recordBannerTexts(page, 'r1');
    env.control.refuseTransports(10 * 60 * 1000, { dropExisting: true });
    try {
      await runUntil(page, host, async (p) => !(await isConnected(p)), { step: 10, what: 'the drop' });
      await page.clock.runFor(2400);
      await host.settle();
      assert.equal((await banner(page, 'r1')).shown, false, 'nothing before 2,500 ms');
      await page.clock.runFor(150);
      await host.settle();
      const lost = await banner(page, 'r1');
      assert.ok(lost.shown && lost.cls.includes('room-float-conn-banner--lost'));
      assert.equal(lost.text, 'Connection lost — attempting to reconnect…');
      assert.ok((await notices(page)).some((n) => n.message === 'Connection lost — attempting to reconnect…' && n.kind === 'warning'));

      // The first attempt comes before the loss shows (at most 2.1 s), so the banner counts from 2.
      const reconnectTexts = () => page.evaluate(() => window.__bannerTexts.filter((t) => t.startsWith('Reconnecting')));
      await runUntil(page, host, async () => (await reconnectTexts()).length >= 3, { step: 500, what: 'three attempt texts' });
      const during = await banner(page, 'r1');
      assert.ok(during.cls.includes('room-float-conn-banner--reconnecting'));
      const texts = await reconnectTexts();
      assert.equal(texts[0], 'Reconnecting (attempt 2)…');
      assert.equal(texts[2], 'Reconnecting (attempt 4)…');
    } finally {
      env.control.refuseTransports(0);
    }
    await runUntil(page, host, isConnected, { step: 100, what: 'the reconnect' });
    const restored = await banner(page, 'r1');
    assert.ok(restored.shown && restored.cls.includes('room-float-conn-banner--restored'));
    assert.equal(restored.text, 'Back online — connection restored');
    assert.ok((await notices(page)).some((n) => n.message === 'Back online — connection restored.' && n.kind === 'success'));
    await page.clock.runFor(3100);
    await host.settle();
    assert.equal((await banner(page, 'r1')).shown, true, 'still shown before 3,200 ms');
    await page.clock.runFor(400);
    await host.settle();
    assert.equal((await banner(page, 'r1')).shown, false);
  });

  test('a reconnect runs the connected hooks as not the first, after the window\'s requests', async () => {
    const { who, page, host } = await signedIn();
    await page.evaluate(() => {
      window.__connects = [];
      // A conversation's catch-up, as a feature registers it.
      window.bramlyneCore.seams.addHook('connected', ({ first }) => {
        window.__connects.push(first);
        window.bramlyneCore.getSocket().emit('get-messages', { code: 'r120', after: 120 });
      });
    });
    const since = env.control.log.lastSeq();
    env.control.dropConnections(who.user.id);
    await runUntil(page, host, async (p) => !(await isConnected(p)), { step: 10, what: 'the drop' });
    await runUntil(page, host, isConnected, { step: 100, what: 'the reconnect' });
    await page.evaluate(() => window.bramlyneCore.requestWithAck('ping-check', null));
    assert.deepEqual(await page.evaluate(() => window.__connects), [false]);
    const sid = await socketIdOf(page);
    const events = sentEvents(env, who.user.id, { since, socketId: sid }).map((e) => e.event);
    const asks = sentEvents(env, who.user.id, { since }).filter((e) => e.event === 'get-messages').map((e) => e.payload);
    assert.deepEqual(asks, [{ code: 'r120', after: 120 }]);
    assert.ok(events.indexOf('get-messages') > events.indexOf('get-notifications'), 'after the requests');
  });
});

describe('connect errors', () => {
  const cases = [
    { name: 'Invalid token', prepare: (who) => env.control.revokeTokens(who.user.id), notice: 'Session expired — please sign in again.' },
    {
      name: 'Authentication required',
      prepare: (who, page) => page.evaluate(() => { window.bramlyneCore.getSocket().auth.token = ''; }),
      notice: 'Session expired — please sign in again.',
    },
    { name: 'ACCESS_RESTRICTED', prepare: (who) => env.control.restrictAccess(who.user.id), notice: 'Server is under Maintenance, Please try again later.' },
  ];
  for (const c of cases) {
    test(`"${c.name}" on a reconnect signs the user out without telling the server`, async () => {
      const { who, page, host } = await signedIn();
      await c.prepare(who, page);
      const since = env.control.log.lastSeq();
      env.control.dropConnections(who.user.id);
      await runUntil(page, host, async (p) => (await notices(p)).some((n) => n.message === c.notice), { step: 250, what: 'the logout notice' });
      assert.equal(await page.evaluate(() => sessionStorage.getItem('morva_token')), null);
      assert.equal(await page.evaluate(() => window.bramlyneCore.getSocket()), null);
      const signOuts = env.control.log.since(since).filter((e) => e.kind === 'request' && /logout/.test(e.path));
      assert.deepEqual(signOuts, []);
      const other = (await notices(page)).filter((n) => /Session expired|Maintenance/.test(n.message));
      assert.deepEqual(other.map((n) => n.message), [c.notice]);
      env.control.restrictAccess(who.user.id, false);
    });
  }
});

describe('the channel list over REST after a failed connect', () => {
  const cases = [
    { name: '401 is a forced logout', status: 401, done: async (page) => (await notices(page)).some((n) => n.message === 'Session expired — please sign in again.') },
    { name: 'a failure says so where the rooms show', status: 500, done: (page) => page.evaluate(() => document.getElementById('home-room-items').textContent === 'Could not load rooms.') },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { page, host } = await signedIn();
      // The rooms directory's list, as that feature puts it in its mount.
      await page.evaluate(() => {
        const box = document.createElement('div');
        box.id = 'home-room-items';
        document.getElementById('home-rooms-mount').appendChild(box);
      });
      env.control.failRoute({ path: '/api/channels', method: 'GET', status: c.status, times: 1 });
      env.control.refuseTransports(10 * 60 * 1000, { dropExisting: true });
      try {
        await runUntil(page, host, c.done, { step: 250, what: c.name });
      } finally {
        env.control.refuseTransports(0);
      }
      const signedOut = await page.evaluate(() => sessionStorage.getItem('morva_token') === null);
      assert.equal(signedOut, c.status === 401);
      if (c.status !== 401) {
        assert.equal(await page.evaluate(() => document.querySelector('#home-room-items .empty-state p').textContent), 'Could not load rooms.');
      }
    });
  }
});

describe('requestWithAck', () => {
  test('offline: resolves at once and sends nothing', async () => {
    const { who, page } = await signedIn();
    await page.evaluate(() => window.bramlyneCore.disconnectSocket());
    const since = env.control.log.lastSeq();
    const got = await page.evaluate(() => window.bramlyneCore.requestWithAck('probe-ack', { a: 1 }));
    assert.deepEqual(got, { success: false, error: 'Not connected to the server.' });
    assert.deepEqual(sentEvents(env, who.user.id, { since }).filter((e) => e.event === 'probe-ack'), []);
  });

  test('answers: an object as it is, anything else as success; unanswered at 8 s; late changes nothing', async () => {
    const { who, page, host } = await signedIn();
    const ask = (value, delayMs = 0) => {
      env.control.scriptAck('probe-ack', { value, delayMs });
      return page.evaluate(() => window.bramlyneCore.requestWithAck('probe-ack', {}));
    };
    assert.deepEqual(await ask({ success: false, error: 'Nope', extra: 1 }), { success: false, error: 'Nope', extra: 1 });
    assert.deepEqual(await ask(true), { success: true });
    assert.deepEqual(await ask('text'), { success: true });

    // Unanswered: settles at 8 s, not before.
    await page.evaluate(() => {
      window.__ack = null;
      window.bramlyneCore.requestWithAck('unanswered-event', {}).then((v) => { window.__ack = v; });
    });
    await host.settle();
    await page.clock.runFor(7900);
    assert.equal(await page.evaluate(() => window.__ack), null);
    await page.clock.runFor(200);
    assert.deepEqual(await page.evaluate(() => window.__ack), { success: false, error: 'No response from server' });

    // Late: the timeout's answer stands.
    env.control.scriptAck('late-ack', { value: { success: true, late: true }, delayMs: 300 });
    await page.evaluate(() => {
      window.__late = [];
      window.bramlyneCore.requestWithAck('late-ack', {}, 100).then((v) => window.__late.push(v));
    });
    await host.settle();
    await page.clock.runFor(150);
    await waitInPage(page, () => window.__late.length > 0);
    const first = await page.evaluate(() => window.__late.slice());
    assert.deepEqual(first, [{ success: false, error: 'No response from server' }]);
    // The late answer went out; a push sent after it arrives after it.
    await env.control.log.waitFor((e) => e.kind === 'ack' && e.event === 'late-ack');
    await page.evaluate(() => {
      window.__afterAck = false;
      window.bramlyneCore.getSocket().once('probe-after-ack', () => { window.__afterAck = true; });
    });
    env.control.emitToUser(who.user.id, 'probe-after-ack');
    await waitInPage(page, () => window.__afterAck === true);
    assert.deepEqual(await page.evaluate(() => window.__late.slice()), first);
  });
});

describe('liveness', () => {
  test('focus, online and visibility together send one ping-check', async () => {
    const { who, page, host } = await signedIn();
    await page.clock.runFor(1100);
    const since = env.control.log.lastSeq();
    await page.evaluate(() => {
      window.dispatchEvent(new Event('focus'));
      window.dispatchEvent(new Event('online'));
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await host.settle();
    // Sends of one socket arrive in order: once the marker is in, every ping sent before is.
    await page.evaluate(() => window.bramlyneCore.getSocket().emit('probe-marker'));
    await env.control.log.waitFor((e) => e.seq > since && e.kind === 'event' && e.event === 'probe-marker');
    const pings = sentEvents(env, who.user.id, { since }).filter((e) => e.event === 'ping-check');
    assert.equal(pings.length, 1);
  });

  test('an unanswered ping leads to a fresh connection', async () => {
    const { who, page, host } = await signedIn();
    env.control.silencePings(who.user.id);
    try {
      const since = env.control.log.lastSeq();
      await page.clock.runFor(20000);
      await host.settle();
      await env.control.log.waitFor((e) => e.seq > since && e.kind === 'event' && e.event === 'ping-check');
      const connectsBefore = env.control.log.since(since).filter((e) => e.kind === 'connect').length;
      assert.equal(connectsBefore, 0);
      await page.clock.runFor(5100);
      await host.settle();
      await env.control.log.waitFor((e) => e.seq > since && e.kind === 'connect' && e.userId === who.user.id);
      await runUntil(page, host, isConnected, { step: 100, what: 'the fresh connection' });
    } finally {
      env.control.silencePings(who.user.id, false);
    }
  });
});
