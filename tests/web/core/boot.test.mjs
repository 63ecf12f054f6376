// Page boot: server origin precedence, performance mode, the window kind, and a clean console.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startEnv, waitInPage } from '../harness/env.mjs';
import { BUILT_IN_SERVER_URL } from '../../../web/js/native/core/config.js';
import { PROBE_PATH, injectFrameAndForm, injectInlineCode, policyOf, recordViolations } from '../../contract/pagePolicy.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const serverUrlOf = (page) => page.evaluate(() => window.bramlyneCore.serverUrl);
const ready = (page) => page.evaluate(() => window.bramlyneCore.serverUrlReady.then(() => window.bramlyneCore.serverUrl));
const perfOn = (page) => page.evaluate(() => document.documentElement.classList.contains('perf-mode'));

describe('server origin', () => {
  test('the host default is used without a stored origin, trailing slashes removed', async () => {
    const host = await env.newHost({ defaultServerUrl: 'http://127.0.0.1:4321///' });
    const win = await host.open('main');
    assert.equal(await ready(win.page), 'http://127.0.0.1:4321');
  });

  test('a stored origin wins even when the host answers later', async () => {
    const host = await env.newHost({ defaultServerUrl: 'http://127.0.0.1:4321' });
    const gate = host.holdCommand('default_server_url');
    const win = await host.open('main', { local: { bramlyne_server_url: 'http://127.0.0.1:9999//' } });
    assert.equal(await serverUrlOf(win.page), 'http://127.0.0.1:9999');
    await host.waitForCall('default_server_url');
    gate.release('http://127.0.0.1:4321');
    assert.equal(await ready(win.page), 'http://127.0.0.1:9999');
  });

  test('the built-in origin stands until the host answers, and when it fails or answers empty', async () => {
    for (const script of ['fail', 'empty']) {
      const host = await env.newHost();
      if (script === 'fail') host.failCommand('default_server_url', 'boom');
      else host.answer('default_server_url', '');
      const win = await host.open('main');
      assert.equal(await ready(win.page), BUILT_IN_SERVER_URL, script);
    }
  });

  test('without a host: the stored origin, else the built-in one', async () => {
    const plain = await env.newPlainPage();
    assert.equal(await ready(plain), BUILT_IN_SERVER_URL);
    const stored = await env.newPlainPage({ local: { bramlyne_server_url: 'http://127.0.0.1:7777/' } });
    assert.equal(await ready(stored), 'http://127.0.0.1:7777');
    assert.deepEqual(plain.errorsSeen, []);
  });
});

describe('performance mode', () => {
  const cases = [
    { name: 'override true on a modern system', local: { morva_perf_mode: 'true' }, tier: 'modern', want: true },
    { name: 'override false on a legacy system', local: { morva_perf_mode: 'false' }, tier: 'legacy', want: false },
    { name: 'no override follows a legacy tier', local: {}, tier: 'legacy', want: true },
    { name: 'no override follows a modern tier', local: { morva_os_perf_tier: 'legacy' }, tier: 'modern', want: false },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const host = await env.newHost({ perfTier: c.tier });
      const win = await host.open('main', { local: c.local });
      await host.waitForCall('os_perf_tier');
      await host.settle();
      assert.equal(await perfOn(win.page), c.want);
      assert.equal(await win.page.evaluate(() => localStorage.getItem('morva_os_perf_tier')), c.tier);
    });
  }

  test('the cached tier shows before the host answers; a failure keeps it', async () => {
    const host = await env.newHost({ perfTier: 'modern' });
    const gate = host.holdCommand('os_perf_tier');
    const win = await host.open('main', { local: { morva_os_perf_tier: 'legacy' } });
    await host.waitForCall('os_perf_tier');
    assert.equal(await perfOn(win.page), true);
    gate.reject('registry unreadable');
    await host.settle();
    assert.equal(await perfOn(win.page), true);
    assert.equal(await win.page.evaluate(() => localStorage.getItem('morva_os_perf_tier')), 'legacy');
  });

  test('without a host the cached tier stands', async () => {
    const page = await env.newPlainPage({ local: { morva_os_perf_tier: 'legacy' } });
    assert.equal(await perfOn(page), true);
  });
});

describe('window kind', () => {
  const cases = [
    { label: 'main', query: {}, popout: false },
    { label: 'main', query: { popout: 'dm' }, popout: false },
    { label: 'main', query: { popout: 'cam', code: 'r1' }, popout: false },
    { label: 'dm-d1', query: { popout: 'dm', code: 'd1' }, popout: true },
    { label: 'cam-r1-5', query: { popout: 'cam', code: 'r1', targetUserId: '5' }, popout: true },
    { label: 'wallet-self', query: { popout: 'wallet', code: 'self' }, popout: true },
  ];
  for (const c of cases) {
    test(`${JSON.stringify(c.query)} boots as ${c.popout ? 'a pop-out' : 'the main window'}`, async () => {
      const host = await env.newHost();
      const win = await host.open(c.label, { query: c.query });
      if (!c.popout) await host.waitForCall('show_main_window');
      await host.settle();
      const seen = await win.page.evaluate(() => ({
        isPopout: window.bramlyneCore.isPopout,
        handles: !!document.getElementById('native-resize-handles'),
      }));
      assert.equal(seen.isPopout, c.popout);
      assert.equal(seen.handles, c.popout, 'resize strips only in pop-outs');
      // Only the main window runs the update gate, which shows the hidden window.
      assert.equal(host.calls('show_main_window').length, c.popout ? 0 : 1);
      if (!c.popout) assert.equal(win.state.visible, true);
    });
  }
});

describe('page', () => {
  // Scripts and sheets of other features that the page loads from the start.
  const referenced = ['js/e2e.js', 'js/dm-call.js', 'js/music-playlists.js', 'css/voice.css', 'css/music.css'];

  test('boots with no page error and no console error of its own', async () => {
    const host = await env.newHost();
    const win = await host.open('main');
    await host.settle();
    await waitInPage(win.page, () => !!window.bramlyneCore);
    assert.deepEqual(win.errors, []);
    assert.deepEqual(win.consoleErrors(), []);
  });

  test('every file the page loads is in the build', () => {
    assert.deepEqual(referenced.filter((f) => !fs.existsSync(path.join(env.dist, f))), []);
  });

  test('the head loads in order and the body holds the dialog', async () => {
    const page = await env.newPlainPage();
    const order = await page.evaluate(() => [...document.querySelectorAll('link[rel=stylesheet], script[src]')]
      .map((el) => el.getAttribute('href') || el.getAttribute('src')).filter((u) => !u.startsWith('http')));
    assert.deepEqual(order, [
      'css/style.css', 'css/voice.css', 'css/music.css', 'css/native.css', 'js/page-styles.js', 'js/theme-init.js',
      'js/dark-theme-policy.js',
      'js/e2e.js', 'js/theme.js', 'js/status-theme-switcher.js', 'js/password-toggle.js', 'js/dm-call.js',
      'js/music-playlists.js', 'js/native.js',
    ]);
    const popout = await env.newPlainPage({ query: { popout: 'wallet' } });
    const sheets = await popout.evaluate(() => [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href')));
    assert.ok(!sheets.includes('css/voice.css') && !sheets.includes('css/music.css'), 'utility pop-outs go without voice and music rules');
    assert.equal(await page.evaluate(() => document.body.className), 'auth-page native-shell chromeless');
  });
});

describe('script policy', () => {

  test('every page of the build carries it ahead of any script', () => {
    const pages = fs.readdirSync(env.dist).filter((f) => f.endsWith('.html'));
    assert.ok(pages.length >= 2, pages.join());
    for (const file of pages) {
      const html = fs.readFileSync(path.join(env.dist, file), 'utf8');
      const meta = html.indexOf(`<meta http-equiv="Content-Security-Policy" content="${policyOf(file)}">`);
      assert.ok(meta > 0, `${file} carries the policy`);
      const firstScript = html.indexOf('<script');
      assert.ok(firstScript === -1 || meta < firstScript, `${file}: the policy comes first`);
      assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, `${file}: no inline script`);
      assert.doesNotMatch(html, /\son[a-z]+=/i, `${file}: no inline handler`);
    }
  });

  test('the page boots without a violation; an injected inline script or handler does not run', async () => {
    const host = await env.newHost();
    await host.context.addInitScript(recordViolations);
    const win = await host.open('main');
    await host.settle();
    await waitInPage(win.page, () => !!window.bramlyneCore && document.readyState === 'complete');
    assert.deepEqual(await win.page.evaluate(() => window.__violations), [], 'the page itself needs no exception');
    const refusals = await win.page.evaluate(injectInlineCode);
    await waitInPage(win.page, (n) => window.__violations.length >= n, refusals);
    assert.deepEqual(await win.page.evaluate(() => window.__ran), []);
    assert.ok((await win.page.evaluate(() => window.__violations)).every((d) => d.startsWith('script-src')));
  });

  test('on every page kind a frame the policy names not and a form post are refused; nothing reaches that origin', async () => {
    const host = await env.newHost();
    await host.context.addInitScript(recordViolations);
    const since = env.control.log.lastSeq();
    const pages = [
      ['main', {}],
      ['dm-p1', { query: { popout: 'dm', code: 'p1' } }],
      ['settings-self', { query: { popout: 'settings', code: 'self' } }],
      ['toast-1-1', { path: '/toast.html', query: { name: 'Ann', kind: 'online', duration: '600000' } }],
    ];
    for (const [label, opts] of pages) {
      const win = await host.open(label, opts);
      await waitInPage(win.page, () => document.readyState === 'complete');
      const before = await win.page.evaluate(() => location.href);
      const refusals = await win.page.evaluate(injectFrameAndForm, env.chatOrigin);
      await waitInPage(win.page, (n) => window.__violations.length >= n, refusals);
      assert.deepEqual((await win.page.evaluate(() => window.__violations)).sort(), ['form-action', 'frame-src'], label);
      assert.equal(await win.page.evaluate(() => location.href), before, `${label} stays on its page`);
    }
    await host.settle();
    assert.deepEqual(env.control.log.since(since).filter((e) => String(e.path || '').startsWith(PROBE_PATH)), []);
  });

  test('the Socket.IO client comes only from the build: without it no script is fetched from the server', async () => {
    const host = await env.newHost();
    const requests = [];
    host.context.on('request', (r) => requests.push(r.url()));
    await host.context.route('**/js/socket.io.min.js', (route) => route.fulfill({ status: 404, body: '' }));
    const who = env.control.createUser({});
    const win = await host.open('main', { session: { morva_token: who.token, morva_user: JSON.stringify(who.user) } });
    await waitInPage(win.page, () => document.getElementById('home-conn')?.title === 'Realtime connection unavailable');
    await host.settle();
    assert.deepEqual(requests.filter((u) => /socket\.io/.test(u)), [`${env.webOrigin}/js/socket.io.min.js`]);
    assert.equal(await win.page.evaluate(() => typeof window.io), 'undefined');
  });
});

describe('between windows', () => {
  test('"bramlyne-services-changed" makes a connected main window refresh subscription and wallet', async () => {
    const host = await env.newHost();
    const main = await host.open('main');
    const pop = await host.open('services-self', { query: { popout: 'services' } });
    await host.waitForCall((e) => e.label === 'main' && e.cmd === 'plugin:event|listen' && e.args.event === 'bramlyne-services-changed');
    await host.settle();
    await main.page.evaluate(() => {
      window.__sent = [];
      const fake = { connected: true, emit: (ev) => window.__sent.push(ev) };
      window.bramlyneCore.seams.provide('getSocket', () => fake, { replace: true });
    });
    await pop.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-services-changed', {}));
    await waitInPage(main.page, () => window.__sent.length >= 2);
    assert.deepEqual(await main.page.evaluate(() => window.__sent), ['get-my-subscription', 'get-wallet-balance']);

    await main.page.evaluate(() => {
      window.__sent = [];
      window.bramlyneCore.seams.provide('getSocket', () => ({ connected: false, emit: (ev) => window.__sent.push(ev) }), { replace: true });
    });
    await pop.page.evaluate(() => window.bramlyneCore.hostBridge.emit('bramlyne-services-changed', {}));
    await host.settle();
    assert.deepEqual(await main.page.evaluate(() => window.__sent), [], 'nothing while disconnected');
  });
});
