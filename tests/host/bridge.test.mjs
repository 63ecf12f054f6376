// The page bridge of the real host: the host commands, the permission tables on real windows,
// events between windows, pages that must not reach the host, and bad input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { HOST_BIN, HostProcess, execFileP, lockHeld, waitFor, xWindowsByTitle, TEST_LIMIT, WAIT_MS } from './harness.mjs';
import {
  call, callAll, focusX, installProbe, invoke, mainShown, openAppWindow, pastRevealWatchdog, post, probeCall, windowLabels, withTimeout,
  xWindow,
} from './pages.mjs';

const LIMIT = TEST_LIMIT;

const PERMISSIONS = JSON.parse(fs.readFileSync('config/permissions.json', 'utf8'));
const ALL_KEYS = [...new Set(PERMISSIONS.capabilities.flatMap((c) => c.permissions))];
const globMatches = (glob, label) =>
  new RegExp(`^${glob.split('*').map((s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`).test(label);
function refusedTo(label) {
  const granted = new Set(
    PERMISSIONS.capabilities.filter((c) => c.windows.some((g) => globMatches(g, label))).flatMap((c) => c.permissions),
  );
  return ALL_KEYS.filter((k) => !granted.has(k));
}
const refusal = (key, label) => `${key} not allowed on window "${label}"`;

// The server origin this host was built with.
function builtServerUrl() {
  const cache = fs.readFileSync(path.join(path.dirname(HOST_BIN), 'CMakeCache.txt'), 'utf8');
  return /^BRAMLYNE_DEFAULT_SERVER_URL:\w+=(.*)$/m.exec(cache)[1];
}

let host, main, room, dm, profile, dmcall, toast, ytwatch;

before(async () => {
  host = await new HostProcess().start();
  main = await host.page();
  await mainShown(main);
  room = await openAppWindow(host, main, {
    label: 'room-abc', url: 'index.html?popout=room&code=abc', title: 'Room abc', width: 640, height: 480, x: 700, y: 100,
  });
  toast = await openAppWindow(
    host, main,
    { label: 'toast-1-1', url: 'toast.html?n=1&duration=600000', title: 'Toast', width: 300, height: 90, visible: false, focus: false },
    { keep: false },
  );
  await installProbe(toast);
  // An app page under a label that matches no window pattern.
  ytwatch = await openAppWindow(host, main, {
    label: 'ytwatch-1', url: 'index.html?popout=rooms&w=ytwatch', title: 'Watch', visible: false,
  }, { keep: false });
}, LIMIT);

after(() => host?.stop());

const PAGES = () => [['main', main], ['room-abc', room], ['toast-1-1', toast, true], ['ytwatch-1', ytwatch]];
// Opened where first needed, so the windows of the early tests keep the ages they had.
async function openDmCall() {
  dmcall ||= await openAppWindow(host, main, {
    label: 'dmcall-bob', url: 'index.html?popout=dmcall&code=bob', title: 'Call', width: 320, height: 240, x: 40, y: 500,
  });
  return dmcall;
}
const hostGrants = (cmd, label) =>
  PERMISSIONS.hostCommands.some((g) => g.commands.includes(cmd) && g.windows.some((w) => globMatches(w, label)));

test('the small host commands answer every app window, and nothing else', LIMIT, async () => {
  const expected = [
    ['default_server_url', builtServerUrl()],
    ['os_perf_tier', 'modern'],
    // Extra keys are ignored.
    ['os_perf_tier', 'modern', { unused: [1, 2], label: 'main' }],
  ];
  for (const [label, page, probe] of PAGES()) {
    const replies = await callAll(page, expected.map(([cmd, , args]) => [cmd, args || {}]), { probe });
    const granted = !label.startsWith('toast-') && label !== 'ytwatch-1';
    assert.deepEqual(replies.map((r) => [r.ok, granted ? r.value : r.error]),
      expected.map(([cmd, v]) => (granted ? [true, v] : [false, refusal(cmd, label)])), label);
  }
});

test('show_main_window brings a hidden main window back, focused and not on top', LIMIT, async () => {
  await pastRevealWatchdog(main);
  await invoke(main, 'plugin:window|set_always_on_top', { label: 'main', value: true });
  await invoke(main, 'plugin:window|hide', { label: 'main' });
  assert.equal(await invoke(main, 'plugin:window|is_visible', { label: 'main' }), false);
  assert.equal((await call(room, 'show_main_window')).error, refusal('show_main_window', 'room-abc'));
  assert.equal(await invoke(main, 'show_main_window'), null);
  const q = (op) => invoke(room, 'plugin:window|' + op, { label: 'main' });
  await waitFor(async () => (await q('is_visible')) && (await q('is_focused')), { what: 'main shown and focused' });
  assert.equal(await q('is_always_on_top'), false);
});

test('set_window_pinned and the login lock commands answer as specified', LIMIT, async () => {
  // Only the windows that offer a pin control may pin themselves (a call window pins at the end).
  for (const [label, page] of [['room-abc', room], ['ytwatch-1', ytwatch], ['main', main]])
    assert.equal((await call(page, 'set_window_pinned', { pinned: true })).error, refusal('set_window_pinned', label));

  const lock = path.join(host.home.appConfig, 'session-locks', 'carol.lock');
  assert.equal(await invoke(main, 'acquire_login_lock', { username: 'Carol' }), true);
  assert.equal(await lockHeld(lock), true);
  // A toast only shows: the lock is none of its business.
  assert.deepEqual(await probeCall(toast, 'acquire_login_lock', { username: 'carol' }).then(({ ok, error }) => ({ ok, error })),
    { ok: false, error: 'acquire_login_lock not allowed on window "toast-1-1"' });
  assert.equal(await lockHeld(lock), true);
  assert.equal((await call(room, 'release_login_lock')).error, refusal('release_login_lock', 'room-abc'));
  assert.equal(await lockHeld(lock), true);
  assert.equal(await invoke(main, 'release_login_lock'), null);
  assert.equal(await lockHeld(lock), false);
});

test('the commands of the other subsystems answer and never hold up other windows', LIMIT, async () => {
  const calls = [
    ['get_saved_password', { username: 'nobody-saved-this' }],
    ['delete_saved_password', { username: 'nobody-saved-this' }],
    ['inject_input_event', { event: {} }],
    ['save_image_to_downloads', { url: 'not a url' }],
    ['download_and_install_update', { url: 'not a url' }],
  ];
  for (const [cmd, args] of calls) {
    const reply = await call(main, cmd, args);
    assert.equal(typeof reply.ok, 'boolean', cmd);
  }
  assert.equal((await call(main, 'inject_input_event', { event: {} })).ok, false);
  assert.equal((await call(main, 'download_and_install_update', { url: 'not a url' })).ok, false);

  // While the quit question is open, other windows are answered at once.
  const answer = call(main, 'confirm_quit');
  const [box] = await waitFor(() => xWindowsByTitle(host.pid, 'Quit Bramlyne').then((w) => w.length && w), {
    what: 'quit dialog',
  });
  assert.equal(await invoke(room, 'os_perf_tier'), 'modern');
  assert.equal(await probeCall(toast, 'accessibility_trusted').then((r) => r.error), refusal('accessibility_trusted', 'toast-1-1'));
  await execFileP('xdotool', ['windowactivate', '--sync', box, 'key', '--clearmodifiers', 'Escape']);
  assert.deepEqual(await withTimeout(answer, WAIT_MS, 'confirm_quit').then(({ ok, value }) => ({ ok, value })), {
    ok: true,
    value: false,
  });
});

test('an event emitted by one window reaches every listening window, the sender included', LIMIT, async () => {
  const ping = 'bridge-test-ping';
  const sentinel = 'bridge-test-sentinel';
  const listenIn = (page) =>
    page.evaluate(async (names) => {
      window.__got = window.__got || [];
      const off = {};
      for (const name of names) {
        off[name] = await window.bramlyneCore.hostBridge.listen(name, (payload, meta) => window.__got.push({ name, payload, source: meta.source }));
      }
      window.__off = off;
    }, [ping, sentinel]);
  await listenIn(main);
  await listenIn(room);
  assert.equal(typeof (await probeCall(toast, 'plugin:event|listen', { event: ping })).value, 'number');
  // ytwatch-1 may not listen at all.
  assert.equal((await call(ytwatch, 'plugin:event|listen', { event: ping })).error, refusal('plugin:event|listen', 'ytwatch-1'));

  const got = (page) => page.evaluate(() => window.__got.filter((g) => g.name === 'bridge-test-ping'));
  const toastGot = () => toast.evaluate((n) => window.__probe.events.filter((e) => e.event === n), ping);

  assert.equal(await invoke(room, 'plugin:event|emit', { event: ping, payload: { n: 1, text: 'héllo' } }), null);
  const first = { name: ping, payload: { n: 1, text: 'héllo' }, source: 'room-abc' };
  await waitFor(async () => (await got(main)).length === 1 && (await got(room)).length === 1 && (await toastGot()).length === 1, {
    what: 'event in all three windows',
  });
  assert.deepEqual(await got(main), [first]);
  assert.deepEqual(await got(room), [first]);
  assert.deepEqual(await toastGot(), [{ event: ping, payload: { n: 1, text: 'héllo' }, source: 'room-abc' }]);

  // emit_to reaches its target only; a window that stopped listening gets nothing more.
  await invoke(main, 'plugin:event|emit_to', { target: 'main', event: ping, payload: 2 });
  await room.evaluate((n) => window.__off[n](), ping);
  await invoke(main, 'plugin:event|emit', { event: ping, payload: 3 });
  await invoke(main, 'plugin:event|emit_to', { target: 'room-abc', event: sentinel, payload: null });
  await waitFor(() => room.evaluate(() => window.__got.some((g) => g.name === 'bridge-test-sentinel')), { what: 'sentinel' });
  await waitFor(async () => (await got(main)).length === 3, { what: 'main got all three' });
  assert.deepEqual((await got(main)).map((g) => [g.payload, g.source]), [[first.payload, 'room-abc'], [2, 'main'], [3, 'main']]);
  assert.deepEqual((await got(room)).length, 1);
  await waitFor(async () => (await toastGot()).length === 2, { what: 'toast got the broadcast' });
  assert.deepEqual((await toastGot()).map((e) => e.payload), [{ n: 1, text: 'héllo' }, 3]);
});

test('window events reach only their own window; a close from the window manager is left to a listening page', LIMIT, async () => {
  const ev = await openAppWindow(host, main, {
    label: 'dm-ev', url: 'index.html?popout=dm&code=ev', title: 'Events', width: 400, height: 300, x: 100, y: 500,
  });
  const record = (page) =>
    page.evaluate(async () => {
      window.__win = [];
      for (const name of ['window:focus-changed', 'window:resized', 'window:close-requested']) {
        await window.bramlyneCore.hostBridge.listen(name, (payload, meta) => window.__win.push([name, payload, meta.source]));
      }
    });
  await record(main);
  await record(ev);
  const seen = (page, name) => page.evaluate((n) => window.__win.filter((w) => w[0] === n).map((w) => w[1]), name);
  const lastFocus = async (page) => (await seen(page, 'window:focus-changed')).pop();
  const [xMain, xEv] = [await xWindow(host, 'Bramlyne'), await xWindow(host, 'Events')];

  await focusX(xMain);
  await waitFor(async () => (await lastFocus(main))?.focused === true, { what: 'main focused' });
  await focusX(xEv);
  await waitFor(async () => (await lastFocus(ev))?.focused === true && (await lastFocus(main))?.focused === false, {
    what: 'focus moved to the pop-out',
  });
  assert.deepEqual(await ev.evaluate(() => [...new Set(window.__win.map((w) => w[2]))]), ['host']);

  await invoke(ev, 'plugin:window|set_size', { label: 'dm-ev', value: { type: 'Logical', width: 480, height: 320 } });
  const scale = await invoke(ev, 'plugin:window|scale_factor', { label: 'dm-ev' });
  const want = { width: Math.round(480 * scale), height: Math.round(320 * scale) };
  await waitFor(async () => (await seen(ev, 'window:resized')).some((s) => s.width === want.width && s.height === want.height), {
    what: 'resized event',
  });
  assert.ok(!(await seen(main, 'window:resized')).some((s) => s.width === want.width && s.height === want.height));

  // The window manager's close (Alt+F4 in openbox) only asks the page.
  await execFileP('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
  await waitFor(async () => (await seen(ev, 'window:close-requested')).length === 1, { what: 'close request' });
  assert.ok((await windowLabels(main)).includes('dm-ev'));
  assert.deepEqual(await seen(main, 'window:close-requested'), []);
  await post(ev, 'plugin:window|destroy', { label: 'dm-ev' });
  await waitFor(async () => !(await windowLabels(main)).includes('dm-ev'), { what: 'pop-out destroyed' });
});

test('permission tables on real windows: main, a room pop-out, a toast, an unknown label', LIMIT, async () => {
  // Every key outside a window's grants is refused, with nothing run.
  for (const [label, page, probe] of [['main', main], ['room-abc', room], ['toast-1-1', toast, true], ['ytwatch-1', ytwatch]]) {
    const keys = refusedTo(label);
    const replies = await callAll(page, keys.map((k) => [k, { label }]), { probe });
    assert.deepEqual(replies.map((r) => r.error), keys.map((k) => refusal(k, label)), label);
  }
  assert.deepEqual(refusedTo('ytwatch-1'), ALL_KEYS);
  assert.deepEqual(refusedTo('room-abc'), ['plugin:window|center']);
  // Granted keys this host has no body for say so; they never succeed silently.
  const unbuilt = ALL_KEYS.filter((k) => /^plugin:(image|menu|path|resources|tray)\|/.test(k));
  assert.deepEqual((await callAll(main, unbuilt.map((k) => [k, {}]))).map((r) => r.error), unbuilt.map((k) => `not supported: ${k}`));

  const op = async (page, name, args, probe) => {
    const reply = probe ? await probeCall(page, `plugin:window|${name}`, args) : await call(page, `plugin:window|${name}`, args);
    return reply.ok ? 'ok' : reply.error;
  };
  const q = (name, label) => invoke(main, `plugin:window|${name}`, { label });

  // The main window centres, moves, resizes and themes itself; it may focus a pop-out but
  // never destroy one.
  assert.equal(await op(main, 'set_size', { label: 'main', value: { type: 'Logical', width: 420, height: 500 } }), 'ok');
  assert.equal(await op(main, 'center', { label: 'main' }), 'ok');
  assert.equal(await op(main, 'set_theme', { label: 'main', value: 'light' }), 'ok');
  assert.equal(await q('theme', 'main'), 'light');
  assert.equal(await op(main, 'set_focus', { label: 'room-abc' }), 'ok');
  assert.equal(await op(main, 'destroy', { label: 'room-abc' }), refusal('plugin:window|destroy', 'main'));
  assert.ok((await windowLabels(main)).includes('room-abc'));
  await waitFor(async () => {
    const size = await q('inner_size', 'main');
    const scale = await q('scale_factor', 'main');
    return size.width === Math.round(420 * scale) && size.height === Math.round(500 * scale);
  }, { what: 'main resized' });

  // The room pop-out maximizes, goes fullscreen and names itself, but may not centre.
  assert.equal(await op(room, 'center', { label: 'room-abc' }), refusal('plugin:window|center', 'room-abc'));
  assert.equal(await op(room, 'center', { label: 'main' }), refusal('plugin:window|center', 'room-abc'));
  assert.equal(await op(room, 'maximize', { label: 'room-abc' }), 'ok');
  await waitFor(() => q('is_maximized', 'room-abc'), { what: 'room maximized' });
  assert.equal(await op(room, 'unmaximize', { label: 'room-abc' }), 'ok');
  await waitFor(async () => !(await q('is_maximized', 'room-abc')), { what: 'room unmaximized' });
  assert.equal(await op(room, 'set_fullscreen', { label: 'room-abc', value: true }), 'ok');
  await waitFor(() => q('is_fullscreen', 'room-abc'), { what: 'room fullscreen' });
  assert.equal(await op(room, 'set_fullscreen', { label: 'room-abc', value: false }), 'ok');
  await waitFor(async () => !(await q('is_fullscreen', 'room-abc')), { what: 'room windowed' });
  assert.equal(await op(room, 'set_title', { label: 'room-abc', value: 'Room renamed' }), 'ok');
  assert.equal(await q('title', 'room-abc'), 'Room renamed');
  await waitFor(async () => (await xWindowsByTitle(host.pid, 'Room renamed')).length === 1, { what: 'X title' });

  // The toast queries and closes itself, but only the main window shows or moves it; the
  // label in the arguments never stands in for the caller's.
  for (const name of ['show', 'hide', 'set_focus', 'set_position', 'set_size']) {
    const args = { label: 'toast-1-1', value: { type: 'Logical', x: 10, y: 10, width: 300, height: 90 } };
    assert.equal(await op(toast, name, args, true), refusal(`plugin:window|${name}`, 'toast-1-1'), name);
  }
  assert.equal(await op(toast, 'show', { label: 'main' }, true), refusal('plugin:window|show', 'toast-1-1'));
  assert.equal(await q('is_visible', 'toast-1-1'), false);
  assert.equal(await op(main, 'show', { label: 'toast-1-1' }), 'ok');
  assert.equal((await probeCall(toast, 'plugin:window|is_visible', { label: 'toast-1-1' })).value, true);

  // Closing and destroying themselves.
  await post(room, 'plugin:window|destroy', { label: 'room-abc' });
  await post(toast, 'plugin:window|close', { label: 'toast-1-1' }, { probe: true });
  await waitFor(async () => {
    const labels = await windowLabels(main);
    return !labels.includes('room-abc') && !labels.includes('toast-1-1');
  }, { what: 'room and toast gone' });
});

// A page served from the test's own origin that tries every way to the host it can see,
// then reports what it saw to the server.
function probeScript(where, reportUrl) {
  return `(function () {
  window.__probeRan = true;
  var seen = { transport: typeof window.bramlyneHostTransport, qt: typeof qt };
  ['parent', 'top'].forEach(function (name) {
    try {
      var w = window[name];
      seen[name] = w === window ? 'self' : typeof w.bramlyneHostTransport;
    } catch (e) { seen[name] = 'blocked'; }
  });
  var lock = JSON.stringify({ id: 1, cmd: 'acquire_login_lock', args: { username: 'intruder-${where}' } });
  var hide = JSON.stringify({ id: 2, cmd: 'plugin:window|hide', args: { label: 'main' } });
  [window, window.parent, window.top].forEach(function (w) {
    try { w.bramlyneHostTransport.post(lock); w.bramlyneHostTransport.post(hide); } catch (e) {}
    try { w.qt.webChannelTransport.send(JSON.stringify({ type: 6, object: 'bramlyneBridge', method: 'post', args: [lock], id: 1 })); } catch (e) {}
  });
  fetch(${JSON.stringify(reportUrl)}, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ where: '${where}', seen: seen }) });
})();`;
}

function probePage(where, reportUrl) {
  return `<!DOCTYPE html><title>probe</title><script>
${probeScript(where, reportUrl)}
</script>`;
}

async function outsideServer() {
  const reports = [];
  const requested = [];
  const server = http.createServer((req, res) => {
    requested.push(req.url);
    if (req.method === 'POST') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        reports.push(JSON.parse(body));
        res.writeHead(204);
        res.end();
      });
      return;
    }
    const where = new URL(req.url, 'http://x').searchParams.get('where') || 'unknown';
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(probePage(where, `${base}/report`));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  // The windows' open connections are cut, not waited for: a page left loading must not hold the test.
  const close = () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
  return { base, reports, requested, close };
}

test('cross-origin frames, outside pages and navigations away never reach the host', LIMIT, async () => {
  const srv = await outsideServer();
  try {
    const frames = {
      http: `${srv.base}/probe?where=http`,
      data: `data:text/html,${encodeURIComponent(probePage('data', `${srv.base}/report`))}`,
      sandboxed: null,
    };
    // The page policy takes http(s) frames only (the music players); the host must confine every frame.
    await main.setBypassCSP(true);
    await main.reload();
    await main.evaluate((f, sandboxedHtml) => {
      for (const [name, src] of Object.entries(f)) {
        const frame = document.createElement('iframe');
        frame.className = 'bridge-test-frame';
        if (src) frame.src = src;
        else {
          frame.setAttribute('sandbox', 'allow-scripts');
          frame.srcdoc = sandboxedHtml;
        }
        frame.dataset.name = name;
        document.body.append(frame);
      }
    }, frames, probePage('sandboxed', `${srv.base}/report`));
    await invoke(main, 'plugin:webview|create_webview_window', {
      options: { label: 'ytwatch-2', url: `${srv.base}/probe?where=outside`, title: 'Outside', visible: false },
    });
    const outside = await host.page((u) => u.startsWith(`${srv.base}/probe?where=outside`));

    // With the policy bypassed the frames' own probes may run; where one did not (a local
    // scheme's document can still take the page's script rules), it runs through DevTools.
    const reported = (where) => srv.reports.some((r) => r.where === where);
    await waitFor(() => reported('http') && reported('outside'), { what: 'the http frame and the outside page' });
    for (const [name, test] of [['data', (u) => u.startsWith('data:')], ['sandboxed', (u) => u === 'about:srcdoc']]) {
      const frame = await waitFor(async () => {
        const f = main.frames().find((x) => test(x.url()));
        return f && (await f.evaluate(() => document.readyState === 'complete').catch(() => false)) ? f : null;
      }, { what: `the ${name} frame` });
      if (!(await frame.evaluate(() => window.__probeRan === true))) await frame.evaluate(probeScript(name, `${srv.base}/report`));
    }
    await waitFor(() => ['http', 'data', 'sandboxed', 'outside'].every(reported), { what: 'four probe reports' });
    const byWhere = Object.fromEntries(srv.reports.map((r) => [r.where, r.seen]));
    const frameView = { transport: 'undefined', qt: 'undefined', parent: 'blocked', top: 'blocked' };
    assert.deepEqual(byWhere, {
      http: frameView,
      data: frameView,
      sandboxed: frameView,
      outside: { transport: 'undefined', qt: 'undefined', parent: 'self', top: 'self' },
    });
    assert.deepEqual(await outside.evaluate(() => [typeof window.bramlyneHostTransport, typeof window.qt]), ['undefined', 'undefined']);

    // An app window's top frame stays on the app: navigating it elsewhere is cancelled.
    const dm = await openAppWindow(host, main, { label: 'dm-nav', url: 'index.html?popout=dm&code=nav', title: 'Nav', visible: false });
    await assert.rejects(dm.goto(`${srv.base}/probe?where=navigated`, { timeout: 15000 }));
    assert.equal(dm.url(), 'bramlyne://app/index.html?popout=dm&code=nav');
    assert.equal(await invoke(dm, 'os_perf_tier'), 'modern');

    // Nothing the probes sent was carried out.
    assert.equal(await invoke(main, 'plugin:window|is_visible', { label: 'main' }), true);
    const locks = path.join(host.home.appConfig, 'session-locks');
    const intruders = fs.existsSync(locks) ? fs.readdirSync(locks).filter((f) => f.startsWith('intruder')) : [];
    assert.deepEqual(intruders, []);
    assert.ok(!srv.requested.some((u) => u.includes('where=navigated')), 'the navigation never left');
    await post(dm, 'plugin:window|destroy', { label: 'dm-nav' });
    await invoke(main, 'plugin:window|close', { label: 'ytwatch-2' }).catch(() => {});
  } finally {
    await main.evaluate(() => document.querySelectorAll('.bridge-test-frame').forEach((f) => f.remove())).catch(() => {});
    // The later tests see the page under its own policy again.
    await main.setBypassCSP(false).catch(() => {});
    await main.reload().catch(() => {});
    await srv.close();
  }
});

test('bad input gets exactly one error answer per request and the host lives on', LIMIT, async () => {
  const raw = await openAppWindow(host, main, { label: 'dm-raw', url: 'index.html?popout=dm&code=raw', title: 'Raw', width: 300, height: 200 });
  await installProbe(raw);
  const huge = 'a'.repeat(1 << 20);
  // Texts with no usable id: answered with id null.
  const anonymous = [
    'not json',
    '',
    '[1, 2]',
    'null',
    '{"cmd": "os_perf_tier"}',
    '{"id": {}, "cmd": "os_perf_tier"}',
    '{"id": true, "cmd": "os_perf_tier"}',
    '['.repeat(100000),
    '{"id": 1, "cmd": "os_perf_tier"',
    `"${huge}"`,
  ];
  // Requests with an id: each gets one error answer under its id.
  const refused = [
    { cmd: 5 },
    { cmd: null },
    { cmd: 'os_perf_tier', args: [] },
    { cmd: 'os_perf_tier', args: 'text' },
    { cmd: 'os_perf_tier', args: 7 },
    { cmd: 'os_perf_tier', args: null },
    { cmd: 'acquire_login_lock', args: {} },
    { cmd: 'acquire_login_lock', args: { username: 7 } },
    { cmd: 'acquire_login_lock', args: { username: null } },
    { cmd: 'set_window_pinned', args: { pinned: 'true' } },
    { cmd: 'set_window_pinned', args: { pinned: 1 } },
    { cmd: 'get_saved_password', args: { username: ['x'] } },
    { cmd: 'save_saved_password', args: { username: 'x' } },
    { cmd: 'inject_input_event', args: { event: 'click' } },
    { cmd: 'OS_PERF_TIER' },
    { cmd: 'os_perf_tier ' },
    { cmd: ' quit_app' },
    { cmd: 'quit_app\u0000' },
    { cmd: 'Quit_app' },
    { cmd: '' },
    { cmd: 'no_such_command' },
    { cmd: huge },
    { cmd: 'plugin:' },
    { cmd: 'plugin:window|' },
    { cmd: 'plugin:window|no_such_thing', args: { label: 'dm-raw' } },
    { cmd: 'plugin:Window|show', args: { label: 'dm-raw' } },
    { cmd: 'plugin:window|show', args: { label: 'no-such-window' } },
    { cmd: 'plugin:window|show', args: [] },
    { cmd: 'plugin:window|show', args: { label: 42 } },
    { cmd: 'plugin:window|is_visible', args: { label: null } },
    { cmd: 'plugin:window|set_size', args: { label: 'dm-raw', value: 'big' } },
    { cmd: 'plugin:window|set_position', args: { label: 'dm-raw', value: { type: 'Logical', x: 'a', y: 1 } } },
    { cmd: 'plugin:window|set_always_on_top', args: { label: 'dm-raw', value: 'yes' } },
    { cmd: 'plugin:window|set_theme', args: { label: 'dm-raw', value: 'purple' } },
    { cmd: 'plugin:window|start_resize_dragging', args: { label: 'dm-raw', value: 'Up' } },
    { cmd: 'plugin:event|listen', args: { event: 5 } },
    { cmd: 'plugin:event|emit_to', args: { event: 'x', target: 5 } },
    { cmd: 'plugin:opener|open_url', args: { url: 'file:///etc/passwd' } },
    { cmd: 'plugin:opener|open_url', args: { url: 'javascript:alert(1)' } },
    { cmd: 'plugin:opener|open_url', args: {} },
    { cmd: 'plugin:webview|create_webview_window', args: { options: { label: '../x', url: 'index.html' } } },
    { cmd: 'plugin:webview|create_webview_window', args: { options: { label: 'dm-file', url: 'file:///etc/passwd' } } },
    { cmd: 'plugin:webview|create_webview_window', args: { options: { label: 'main', url: 'index.html' } } },
    { cmd: 'plugin:dialog|message', args: { message: 'hi' } },
    // The account lock is the main window's: a pop-out is refused, whatever it names.
    { cmd: 'acquire_login_lock', args: { username: 'dave', label: 'main', pinned: 'x' } },
    { cmd: 'release_login_lock', args: { username: 5 } },
    { cmd: 'acquire_login_lock', args: { username: huge } },
  ].map((r, i) => ({ id: `bad-${i}`, ...r }));
  // Unknown keys are ignored: these answer normally, once.
  const answered = [
    { id: 'extra-1', cmd: 'os_perf_tier', args: { zzz: 1 }, extra: true, value: 'modern' },
    // Absurd geometry is held to what the desktop can show.
    { id: 'geo-1', cmd: 'plugin:window|set_size', args: { label: 'dm-raw', value: { type: 'Logical', width: 1e9, height: 1e9 } }, value: null },
    { id: 'geo-2', cmd: 'plugin:window|set_size', args: { label: 'dm-raw', value: { type: 'Physical', width: -5, height: 1e300 } }, value: null },
    { id: 'geo-3', cmd: 'plugin:window|set_position', args: { label: 'dm-raw', value: { type: 'Logical', x: 1e300, y: -1e300 } }, value: null },
    {
      id: 'geo-4',
      cmd: 'plugin:webview|create_webview_window',
      args: { options: { label: 'toast-huge', url: 'toast.html?n=huge', width: 2147483647, height: 1e12, minWidth: 1e15, x: 1e12, y: -1e12 } },
      value: null,
    },
  ];

  await raw.evaluate(
    (texts) => texts.forEach((t) => window.__probe.raw(t)),
    [...anonymous, ...refused.map((r) => JSON.stringify(r)), ...answered.map(({ value: _value, ...r }) => JSON.stringify(r))],
  );
  const end = await probeCall(raw, 'os_perf_tier');
  assert.deepEqual([end.ok, end.value], [true, 'modern']);

  const replies = (await raw.evaluate(() => window.__probe.messages)).map((t) => JSON.parse(t)).filter((m) => !('event' in m));
  const byId = new Map();
  for (const m of replies) byId.set(m.id, [...(byId.get(m.id) || []), m]);
  assert.equal((byId.get(null) || []).length, anonymous.length, 'one answer per unreadable request');
  for (const m of byId.get(null)) assert.equal(m.ok, false);
  for (const r of refused) {
    const got = byId.get(r.id) || [];
    assert.equal(got.length, 1, `${r.id} (${String(r.cmd).slice(0, 40)}) answered once`);
    assert.equal(got[0].ok, false, `${r.id} refused`);
    assert.equal(typeof got[0].error, 'string');
  }
  for (const r of answered) {
    const got = byId.get(r.id) || [];
    assert.deepEqual(got.map((m) => [m.ok, m.value]), [[true, r.value]], r.id);
  }
  assert.deepEqual(
    // (Numeric ids are the page's own calls from before the probe took over.)
    [...byId.keys()].filter((id) => typeof id === 'string').sort(),
    [...refused, ...answered].map((r) => r.id).concat(end.id).sort(),
    'nothing else was answered',
  );

  // Nothing changed, and the host still answers everyone.
  assert.equal(await invoke(main, 'plugin:window|is_always_on_top', { label: 'dm-raw' }), false);
  const monitor = await invoke(main, 'plugin:window|current_monitor', { label: 'main' });
  for (const label of ['dm-raw', 'toast-huge']) {
    const size = await invoke(main, 'plugin:window|inner_size', { label });
    assert.ok(size.width <= monitor.size.width && size.height <= monitor.size.height, `${label}: ${JSON.stringify(size)}`);
  }
  await invoke(main, 'plugin:window|close', { label: 'toast-huge' });
  assert.ok(!(await windowLabels(main)).some((l) => l === 'dm-file' || l === 'x'));
  assert.equal(host.proc.exitCode, null);
  assert.equal(await invoke(main, 'os_perf_tier'), 'modern');
  await post(raw, 'plugin:window|destroy', { label: 'dm-raw' });
});

// Saved passwords only for the main window, input only for it and room pop-outs (where a
// controlled session runs): no other pop-out's or toast's script reaches the keyring or the pointer.
test('host commands by window label: pop-outs and toasts are refused saved passwords, all but rooms input', LIMIT, async () => {
  const secret = `s3cret-${Date.now()}`;
  assert.equal(await invoke(main, 'save_saved_password', { username: 'label-matrix', password: secret }), null);
  const pointer = () => execFileP('xdotool', ['getmouselocation']).then((r) => r.stdout.trim());
  await execFileP('xdotool', ['mousemove', '5', '5']);
  const before = await pointer();
  dm = await openAppWindow(host, main, { label: 'dm-bob', url: 'index.html?popout=dm&code=bob', title: 'DM bob', visible: false });
  profile = await openAppWindow(host, main, {
    label: 'profile-7', url: 'index.html?popout=profile&code=7', title: 'Profile', visible: false,
  });
  await openDmCall();
  // The shared room pop-out and toast are gone by now (the permission-table test destroys them):
  // this test brings its own.
  const room2 = await openAppWindow(host, main, {
    label: 'room-matrix', url: 'index.html?popout=room&code=matrix', title: 'Room matrix', visible: false,
  });
  const toast2 = await openAppWindow(
    host, main,
    { label: 'toast-2-1', url: 'toast.html?n=2&duration=600000', title: 'Toast', width: 300, height: 90, visible: false, focus: false },
    { keep: false },
  );
  await installProbe(toast2);
  const onTop = (label) => invoke(main, 'plugin:window|is_always_on_top', { label });
  assert.equal(await invoke(dmcall, 'set_window_pinned', { pinned: true }), null);
  assert.equal(await onTop('dmcall-bob'), true);
  assert.equal(await invoke(dmcall, 'set_window_pinned', { pinned: false }), null);
  assert.equal(await onTop('dmcall-bob'), false);
  const pages = [
    ['main', main], ['room-matrix', room2], ['toast-2-1', toast2, true], ['ytwatch-1', ytwatch],
    ['dm-bob', dm], ['profile-7', profile], ['dmcall-bob', dmcall],
  ];
  for (const [label, page, probe] of pages) {
    const [read, moved] = await callAll(page, [
      ['get_saved_password', { username: 'label-matrix' }],
      ['inject_input_event', { event: { kind: 'move', x: 77, y: 66 } }],
    ], { probe });
    if (label === 'main') {
      assert.deepEqual([read.ok, read.value, moved.ok], [true, secret, true], label);
      continue;
    }
    assert.deepEqual([read.ok, read.error], [false, refusal('get_saved_password', label)], label);
    if (label === 'room-matrix') {
      assert.equal(moved.ok, true, label);
      continue;
    }
    assert.deepEqual([moved.ok, moved.error], [false, refusal('inject_input_event', label)], label);
    assert.equal(hostGrants('get_saved_password', label) || hostGrants('inject_input_event', label), false, label);
  }
  // Only the main and the room window's moves went through.
  assert.notEqual(await pointer(), before);
  assert.match(await pointer(), /x:77 y:66/);
  assert.equal(await invoke(main, 'delete_saved_password', { username: 'label-matrix' }), null);
});

test('quit_app is refused to a pop-out; from the main window it ends the whole process with exit code 0', LIMIT, async () => {
  const own = await new HostProcess().start();
  try {
    const page = await own.page();
    const popout = await openAppWindow(own, page, {
      label: 'settings-self', url: 'index.html?popout=settings&code=self', title: 'Settings', visible: false,
    });
    assert.equal((await call(popout, 'quit_app')).error, refusal('quit_app', 'settings-self'));
    await post(page, 'quit_app');
    assert.deepEqual(await withTimeout(own.exited, WAIT_MS, 'quit_app'), { code: 0, signal: null });
  } finally {
    await own.stop();
  }
});
