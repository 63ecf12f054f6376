// The built web client in the real host: it boots on the private origin against a running
// chat server without a console error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, waitFor } from './harness.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';
import { PAGE_POLICY, PROBE_PATH, injectFrameAndForm, injectInlineCode, policyOf, recordViolations } from '../contract/pagePolicy.mjs';
import { invoke } from './pages.mjs';

test('the page boots in the real host without console errors', async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    await page.evaluate((origin) => localStorage.setItem('bramlyne_server_url', origin), server.chatOrigin);
    const problems = [];
    // Only the reloaded page counts: the first one, at full rate from its start, may still be
    // asking the built-in origin, where no server runs, when the reload begins.
    let reloaded = false;
    page.on('framenavigated', (f) => {
      if (f === page.mainFrame()) reloaded = true;
    });
    const note = (text) => reloaded && problems.push(text);
    page.on('console', (m) => {
      if (m.type() === 'error') note(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => note(`page error: ${e.message}`));
    page.on('requestfailed', (r) => note(`request failed: ${r.url()} ${r.failure()?.errorText}`));
    const since = server.control.log.lastSeq();
    await page.reload({ waitUntil: 'load' });
    // The boot has asked the stored server for its version.
    await waitFor(() => server.control.log.since(since).some((e) => e.kind === 'request' && e.path === '/api/version'), {
      what: 'version request from the page',
    });
    const state = await page.evaluate(() => ({
      origin: location.origin,
      scripts: [...document.scripts].map((s) => s.src.replace(location.origin, '')).filter(Boolean),
      stylesheets: [...document.styleSheets]
        .filter((s) => s.href && s.href.startsWith(location.origin))
        .map((s) => [s.href.replace(location.origin, ''), s.cssRules.length > 0]),
    }));
    assert.equal(state.origin, 'bramlyne://app');
    assert.ok(state.scripts.includes('/js/native.js'));
    const sheets = Object.fromEntries(state.stylesheets);
    assert.equal(sheets['/css/style.css'], true);
    assert.equal(sheets['/css/native.css'], true);
    // This machine cannot reach the public web-font service; the page ships the faces itself.
    const offline = /fonts\.googleapis\.com|fonts\.gstatic\.com|ERR_NAME_NOT_RESOLVED|ERR_INTERNET_DISCONNECTED/;
    assert.deepEqual(problems.filter((p) => !offline.test(p)), []);
  } finally {
    await host.stop();
    await server.close();
  }
});

test('the private origin runs its own scripts only: the page policy holds in the real host', async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    await page.evaluate((origin) => localStorage.setItem('bramlyne_server_url', origin), server.chatOrigin);
    await page.evaluateOnNewDocument(recordViolations);
    await page.reload({ waitUntil: 'load' });
    await waitFor(() => page.evaluate(() => !!window.bramlyneCore && document.readyState === 'complete'), { what: 'the page booted' });
    const policy = await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content || null);
    assert.equal(policy, PAGE_POLICY);
    // The host's own transport still works under the policy.
    assert.match(await page.evaluate(() => window.bramlyneCore.hostBridge.appVersion()), /^\d+\.\d+\.\d+/);
    assert.deepEqual(await page.evaluate(() => window.__violations), [], 'the page itself needs no exception');

    const refusals = await page.evaluate(injectInlineCode);
    await waitFor(() => page.evaluate((n) => window.__violations.length >= n, refusals), { what: 'every refusal' });
    assert.deepEqual(await page.evaluate(() => window.__ran), []);
  } finally {
    await host.stop();
    await server.close();
  }
});

test('every page kind of the private origin refuses a frame the policy names not and a form post', async () => {
  const server = await startDevServer({ port: 0, webPort: 0 });
  const host = await new HostProcess().start();
  try {
    const main = await host.page();
    await main.evaluate((origin) => localStorage.setItem('bramlyne_server_url', origin), server.chatOrigin);
    await main.evaluateOnNewDocument(recordViolations);
    await main.reload({ waitUntil: 'load' });
    await waitFor(() => main.evaluate(() => !!window.bramlyneCore && document.readyState === 'complete'), { what: 'the main page booted' });
    const since = server.control.log.lastSeq();
    const kinds = [
      ['main', null],
      ['room-p1', 'index.html?popout=room&code=p1'],
      ['settings-self', 'index.html?popout=settings&code=self'],
      ['toast-1-1', 'toast.html?name=Ann&kind=online&duration=600000'],
    ];
    for (const [label, url] of kinds) {
      let page = main;
      if (url) {
        // The recorder goes in before any script of the new page runs.
        const target = `bramlyne://app/${url}`;
        const opened = host.page((u) => u === target);
        await invoke(main, 'plugin:webview|create_webview_window', { options: { label, url, title: label, width: 400, height: 400 } });
        page = await opened;
        await page.evaluate(recordViolations);
        await waitFor(() => page.evaluate(() => document.readyState === 'complete'), { what: `${label} loaded` });
      }
      const before = await page.evaluate(() => location.href);
      const refusals = await page.evaluate(injectFrameAndForm, server.chatOrigin);
      await waitFor(() => page.evaluate((n) => window.__violations.length >= n, refusals), { what: `${label}: both refusals` });
      assert.deepEqual((await page.evaluate(() => window.__violations)).sort(), ['form-action', 'frame-src'], label);
      assert.equal(await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content), policyOf(url || 'index.html'), label);
      assert.equal(await page.evaluate(() => location.href), before, `${label} stays on its page`);
    }
    assert.deepEqual(server.control.log.since(since).filter((e) => String(e.path || '').startsWith(PROBE_PATH)), []);
  } finally {
    await host.stop();
    await server.close();
  }
});
