// Start-up as a user meets it: the main window maps with its sign-in card already painted, shown
// by the page rather than the watchdog, with the chat server up and with none reachable; a
// window created hidden, or hidden again, runs its page at full rate, and paints at once when
// shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, XWatch, xwininfo } from './harness.mjs';
import { call, invoke, openAppWindow, windowOp } from './pages.mjs';
import { start as startDevServer } from '../../devserver/server.mjs';

// The host's built-in server in the development build (`make run`'s setting).
const DEV_PORT = 3210;
// Nothing but the page and the reveal watchdog shows the main window, and the watchdog only
// acts this long after start: a window mapped earlier was shown by the page.
const WATCHDOG_MS = 12000;
const BACKEND_NOTE = /^Bramlyne Native: (OpenGL renderer ".*"|no OpenGL): (Qt Quick software|default Qt Quick) backend$/gm;

const of = (host, event, title) => (e) => e.event === event && e.pid === host.pid && e.title === title;

async function devServerOnDevPort() {
  try {
    return await startDevServer({ port: DEV_PORT, webPort: 0 });
  } catch (err) {
    if (err.code !== 'EADDRINUSE') throw err;
    // Someone's `make run` holds the port: its server answers the page just as well.
    const res = await fetch(`http://127.0.0.1:${DEV_PORT}/api/native/version?platform=other`);
    assert.equal(res.ok, true, 'the server on the development port answers the version check');
    return null;
  }
}

async function devPortAnswers() {
  try {
    await fetch(`http://127.0.0.1:${DEV_PORT}/`, { signal: AbortSignal.timeout(2000) });
    return true;
  } catch {
    return false;
  }
}

// Launches a host and follows its main window until mapped and painted.
async function launchToCard(t) {
  const xw = await XWatch.start();
  const launched = Date.now();
  const host = await new HostProcess().start();
  try {
    const mapped = await xw.next(of(host, 'mapped', 'Bramlyne'), 'the main window mapped');
    const painted = await xw.next(of(host, 'painted', 'Bramlyne'), 'the main window painted');
    t.diagnostic(`launch to map ${mapped.t - launched} ms, map to painted ${painted.t - mapped.t} ms`);
    assert.ok(mapped.t - launched < WATCHDOG_MS, `mapped ${mapped.t - launched} ms after launch: by the watchdog, not the page`);

    const page = await host.page();
    const seen = await page.evaluate(() => {
      const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
      const r = document.querySelector('#auth-screen .auth-card').getBoundingClientRect();
      return {
        auth: shown('auth-screen'),
        gate: shown('update-gate-screen'),
        card: { width: Math.ceil(r.width), height: Math.ceil(r.height) },
        visibility: document.visibilityState,
      };
    });
    assert.equal(seen.auth, true, 'the sign-in card is up');
    assert.equal(seen.gate, false);
    assert.equal(seen.visibility, 'visible');
    // Mapped already at the card's size: the user never sees the window unsized.
    assert.equal(mapped.width, seen.card.width);
    assert.ok(Math.abs(mapped.height - seen.card.height) <= 4, `mapped ${mapped.width}x${mapped.height}, card ${JSON.stringify(seen.card)}`);
    assert.equal((await call(page, 'plugin:window|is_visible', { label: 'main' })).value, true);
    // The drawing backend is said once at start.
    assert.equal([...host.stderr.matchAll(BACKEND_NOTE)].length, 1, host.stderr);
    return { host, page };
  } catch (err) {
    await host.stop();
    throw err;
  } finally {
    xw.close();
  }
}

test('with the development server up, the page shows the main window with its card painted', async (t) => {
  const server = await devServerOnDevPort();
  let host;
  try {
    ({ host } = await launchToCard(t));
    if (server) {
      const asked = server.control.log.since(0).filter((e) => e.kind === 'request' && e.path === '/api/native/version');
      assert.equal(asked.length, 1, 'the gate asked for the version once');
    }
  } finally {
    await host?.stop();
    await server?.close();
  }
});

test('with a server that never answers the version check, the card still comes before the watchdog', async (t) => {
  const server = await devServerOnDevPort();
  if (!server) {
    t.skip(`another server holds port ${DEV_PORT}`);
    return;
  }
  let host;
  try {
    // The gate gives up on it after its 8 s and lets the user in.
    server.control.failRoute({ path: '/api/native/version', mode: 'hang' });
    ({ host } = await launchToCard(t));
  } finally {
    await host?.stop();
    await server.close();
  }
});

test('with no server reachable, the page shows the main window with its card painted', async (t) => {
  if (await devPortAnswers()) {
    t.skip(`a server answers on port ${DEV_PORT}`);
    return;
  }
  const { host } = await launchToCard(t);
  await host.stop();
});

// Rates over a stretch that the page itself measures; a throttled window gets no frames and
// about one interval tick a second.
function pageRates(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        let frames = 0;
        let ticks = 0;
        let done = false;
        const start = performance.now();
        const finish = () => {
          if (done) return false;
          if (performance.now() - start < 1000) return true;
          done = true;
          clearInterval(timer);
          const s = (performance.now() - start) / 1000;
          resolve({ frames: frames / s, ticks: ticks / s });
          return false;
        };
        const frame = () => {
          frames++;
          if (finish()) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        const timer = setInterval(() => {
          ticks++;
          finish();
        }, 100);
      }),
  );
}

function assertFullRate(rates) {
  assert.ok(rates.frames >= 10, `animation frames at ${rates.frames.toFixed(1)}/s`);
  assert.ok(rates.ticks >= 5, `a 100 ms interval at ${rates.ticks.toFixed(1)} ticks/s`);
}

test('a window created hidden runs at full rate, stays unmapped, and paints at once when shown', async (t) => {
  const xw = await XWatch.start();
  const host = await new HostProcess().start();
  try {
    const main = await host.page();
    const title = 'Hidden probe';
    const pop = await openAppWindow(host, main, {
      label: 'wallet-self',
      url: 'index.html?popout=wallet&code=self',
      title,
      width: 320,
      height: 240,
      visible: false,
      transparent: true,
      decorations: false,
    });
    const rates = await pageRates(pop);
    t.diagnostic(`never shown: ${rates.frames.toFixed(1)} frames/s, ${rates.ticks.toFixed(1)} ticks/s of a 100 ms interval`);
    assertFullRate(rates);

    // Hidden to the user: unmapped, and reported as not visible.
    assert.equal((await call(main, 'plugin:window|is_visible', { label: 'wallet-self' })).value, false);
    assert.equal(xw.find(of(host, 'mapped', title)), undefined);

    // A colour over the whole window, drawn while hidden; the reveal itself is no visibility
    // change for the page.
    await pop.evaluate(
      () =>
        new Promise((resolve) => {
          window.__visibilityChanges = [];
          document.addEventListener('visibilitychange', () => window.__visibilityChanges.push(document.visibilityState));
          const fill = document.createElement('div');
          Object.assign(fill.style, { position: 'fixed', inset: '0', background: 'rgb(200, 40, 40)', zIndex: '2147483647' });
          document.body.appendChild(fill);
          requestAnimationFrame(() => requestAnimationFrame(resolve));
        }),
    );
    await invoke(main, 'plugin:window|show', { label: 'wallet-self' });
    const mapped = await xw.next(of(host, 'mapped', title), 'the hidden window mapped');
    const painted = await xw.next(of(host, 'painted', title), 'the hidden window painted');
    t.diagnostic(`shown: map to painted ${painted.t - mapped.t} ms`);
    assert.deepEqual([mapped.width, mapped.height], [320, 240]);
    assert.equal((await windowOp(main, 'is_visible', 'wallet-self')).value, true);
    assert.deepEqual(await pop.evaluate(() => [document.visibilityState, window.__visibilityChanges]), ['visible', []]);

    // Hidden again (as the main window is to the tray): unmapped, and still at full rate.
    await invoke(main, 'plugin:window|hide', { label: 'wallet-self' });
    assert.match(await xwininfo(String(mapped.id)), /Map State: IsUnMapped/);
    assert.equal((await windowOp(main, 'is_visible', 'wallet-self')).value, false);
    const hidden = await pageRates(pop);
    t.diagnostic(`hidden after shown: ${hidden.frames.toFixed(1)} frames/s, ${hidden.ticks.toFixed(1)} ticks/s`);
    assertFullRate(hidden);
    assert.deepEqual(await pop.evaluate(() => window.__visibilityChanges), []);
  } finally {
    xw.close();
    await host.stop();
  }
});
