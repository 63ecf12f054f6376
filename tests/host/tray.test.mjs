// The tray icon and its menu, the reveal watchdog, the native quit box and the tray's quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, WAIT_MS, execFileP, waitFor, xWindowsByTitle, xprop } from './harness.mjs';
import { TrayHost, mainState, keysTo } from './desktop.mjs';
import { WmMarker, call as hostCall, installProbe, mainShown, pastRevealWatchdog, probeCall } from './pages.mjs';

const until = (t) => new Promise((r) => setTimeout(r, Math.max(0, t - Date.now())));
const REVEALED = { mapped: true, minimized: false, onTop: false, focused: true };

async function quitBoxes(host, count = 1) {
  return waitFor(
    async () => {
      const ids = await xWindowsByTitle(host.pid, 'Quit Bramlyne');
      return ids.length === count ? ids : null;
    },
    { what: `${count} quit box(es)` },
  );
}

async function noQuitBox(host) {
  await waitFor(async () => (await xWindowsByTitle(host.pid, 'Quit Bramlyne')).length === 0, { what: 'box closed' });
}

test('the tray item: menu over D-Bus, and every way back to the main window', async () => {
  const tray = await new TrayHost().start();
  const marker = await new WmMarker().start();
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    await tray.waitForItem();
    const props = await tray.send({ cmd: 'props' });
    assert.equal(props.tooltip, 'Bramlyne');
    assert.ok(props.iconSizes.some(([w, h]) => w === 16 && h === 16), JSON.stringify(props.iconSizes));
    const { items } = await tray.send({ cmd: 'menu' });
    assert.deepEqual(
      items.map(({ label, enabled, visible, type, icon, toggle, shortcut }) => ({ label, enabled, visible, type, icon, toggle, shortcut })),
      ['Open Bramlyne', 'Quit'].map((label) => ({
        label, enabled: true, visible: true, type: 'standard', icon: false, toggle: '', shortcut: [],
      })),
    );

    const visible = async () => (await hostCall(page, 'plugin:window|is_visible', { label: 'main' })).value;
    // Hidden to the tray once the page has shown it (it does so within a moment of start) and
    // the watchdog has had its look.
    await mainShown(page);
    await pastRevealWatchdog(page);
    await hostCall(page, 'plugin:window|hide', { label: 'main' });
    await waitFor(async () => !(await mainState(host)).mapped, { what: 'hidden' });
    // A right click (the context request) reveals nothing; the tray host opens the menu itself.
    assert.equal(await visible(), false);
    await tray.send({ cmd: 'context' });
    assert.equal(await visible(), false);

    const cases = [
      { from: 'hidden', how: 'Open Bramlyne', prepare: async () => {} },
      {
        from: 'minimised',
        how: 'left click',
        prepare: async () => {
          await hostCall(page, 'plugin:window|minimize', { label: 'main' });
          await waitFor(async () => (await mainState(host)).minimized, { what: 'minimised' });
        },
      },
      {
        from: 'always on top',
        how: 'Open Bramlyne',
        prepare: async () => {
          await hostCall(page, 'plugin:window|set_always_on_top', { label: 'main', value: true });
          await waitFor(async () => (await mainState(host)).onTop, { what: 'on top' });
        },
      },
      {
        from: 'minimised and on top',
        how: 'left click',
        prepare: async () => {
          await hostCall(page, 'plugin:window|set_always_on_top', { label: 'main', value: true });
          await hostCall(page, 'plugin:window|minimize', { label: 'main' });
          await waitFor(async () => (await mainState(host)).minimized, { what: 'minimised' });
        },
      },
    ];
    for (const c of cases) {
      await c.prepare();
      if (c.how === 'left click') await tray.send({ cmd: 'activate' });
      else await tray.send({ cmd: 'click', label: c.how });
      let last;
      await waitFor(async () => {
        last = await mainState(host);
        return JSON.stringify(last) === JSON.stringify(REVEALED);
      }, { what: `${c.from} main window revealed by ${c.how}` }).catch((err) => {
        throw new Error(`${err.message}; last state ${JSON.stringify(last)}`);
      });
      // The reveal is over only once the host has answered a call after it (its loop has run past
      // the reveal's events) and the window manager has handled what the host asked (an
      // activation deferred to the first expose included): the next case must not race it.
      assert.equal((await hostCall(page, 'plugin:window|is_visible', { label: 'main' })).value, true);
      await marker.settle();
    }
  } finally {
    await host.stop();
    await marker.stop();
    tray.stop();
  }
});

// The watchdog starts as the main window starts loading its first page: its deadlines count from
// that page's time origin, so a slow start of the process shifts nothing. Only "not before" is
// also held against the spawn, which no start of the watchdog can precede.
const firstLoad = (page) => page.evaluate(() => performance.timeOrigin);

test('the reveal watchdog shows a never-shown main window at 12 s, and leaves a minimised one alone', async () => {
  // Two hosts side by side: one whose page never shows the window, one whose page shows it at 5 s.
  const neverShown = async () => {
    const spawned = Date.now();
    const host = await new HostProcess().start();
    try {
      const page = await host.page();
      const t0 = await firstLoad(page);
      // Hidden once the page has shown it (within a moment of start), then the page again with
      // its scripts off, so that nothing of it can show the window.
      await mainShown(page);
      await hostCall(page, 'plugin:window|hide', { label: 'main' });
      const cdp = await page.createCDPSession();
      await cdp.send('Emulation.setScriptExecutionDisabled', { value: true });
      await page.reload();
      await waitFor(async () => !(await mainState(host)).mapped, { what: 'hidden' });
      // Watched from here on: the first moment it is mapped again is the reveal.
      await waitFor(async () => (await mainState(host)).mapped, { what: 'watchdog reveal' });
      const [sinceSpawn, sinceLoad] = [Date.now() - spawned, Date.now() - t0];
      assert.ok(sinceSpawn >= 11000, `revealed ${sinceSpawn} ms after the spawn`);
      assert.ok(sinceLoad < 16000, `revealed ${sinceLoad} ms after the first page load`);
      let last;
      await waitFor(async () => {
        last = await mainState(host);
        return last.mapped && last.focused;
      }, { what: 'the revealed window focused' }).catch((err) => {
        throw new Error(`${err.message}; last state ${JSON.stringify(last)}`);
      });
    } finally {
      await host.stop();
    }
  };
  const shownAt5s = async () => {
    const host = await new HostProcess().start();
    try {
      const page = await host.page();
      const t0 = await firstLoad(page);
      // The client shows its own card first; only then is nothing of it left to show the window.
      await waitFor(
        () => page.evaluate(() => {
          const card = document.getElementById('auth-screen');
          return !!card && getComputedStyle(card).display === 'flex';
        }),
        { what: 'sign-in card' },
      );
      await waitFor(async () => (await mainState(host)).mapped, { what: 'shown by the page' });
      await until(t0 + 5000);
      await hostCall(page, 'show_main_window');
      await waitFor(async () => (await mainState(host)).mapped, { what: 'shown' });
      // Minimised is still visible: the watchdog must not bring it back.
      await hostCall(page, 'plugin:window|minimize', { label: 'main' });
      await waitFor(async () => (await mainState(host)).minimized, { what: 'minimised' });
      const before = await mainState(host);
      await until(t0 + 14000);
      assert.deepEqual(await mainState(host), before);
      assert.equal((await hostCall(page, 'plugin:window|is_minimized', { label: 'main' })).value, true);
    } finally {
      await host.stop();
    }
  };
  await Promise.all([neverShown(), shownAt5s()]);
});

// What a screen reader finds in the host's windows called `title`.
async function readAloud(host, title) {
  const { stdout } = await execFileP('/usr/bin/python3', ['tests/host/a11y_texts.py', String(host.pid), title]);
  return JSON.parse(stdout).windows;
}

test('confirm_quit asks with the native box: Quit is the default, Escape and closing answer false', async () => {
  const host = await new HostProcess({ env: { QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' } }).start();
  try {
    const page = await host.page();
    const ask = () => page.evaluate(() => {
      window.__answer = undefined;
      window.bramlyneCore.hostBridge.request('confirm_quit', {}).then((r) => (window.__answer = r));
    });
    const answer = () => waitFor(() => page.evaluate(() => window.__answer), { what: 'confirm_quit answer' });

    const cases = [
      { keys: ['Escape'], value: false },
      { keys: ['alt+F4'], value: false }, // the window manager's close
      { keys: ['Return'], value: true },
    ];
    for (const c of cases) {
      await ask();
      const [box] = await quitBoxes(host);
      assert.match(await xprop(box, '_NET_WM_NAME'), /= "Quit Bramlyne"\n/);
      assert.match(await xprop(box, 'WM_NAME'), /= "Quit Bramlyne"\n/);
      const [read] = await waitFor(async () => {
        const found = await readAloud(host, 'Quit Bramlyne');
        return found.length === 1 && found[0].buttons.length && found;
      }, { what: 'the box in the accessibility tree' });
      assert.deepEqual(read, {
        name: 'Quit Bramlyne',
        texts: ['Quit Bramlyne? Any open DM, room, and pop-out windows will be closed.'],
        buttons: ['Quit', 'Cancel'],
      });
      // Other commands are answered while the box waits.
      assert.equal((await hostCall(page, 'os_perf_tier')).ok, true);
      await keysTo(box, ...c.keys);
      const { ok, value } = await answer();
      assert.deepEqual({ ok, value }, { ok: true, value: c.value }, c.keys[0]);
      await noQuitBox(host);
    }
    assert.equal(host.proc.exitCode, null, 'asking never ends the process');
  } finally {
    await host.stop();
  }
});

test('Quit from the tray: Cancel changes nothing; Quit tells the page and ends the process 3 s later', async () => {
  const tray = await new TrayHost().start();
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    await tray.waitForItem();
    // The page records what reaches it and does nothing about it.
    await installProbe(page);
    assert.equal((await probeCall(page, 'plugin:event|listen', { event: 'quit-requested' })).ok, true);

    // Two choices of Quit before answering open two boxes; each answers on its own.
    await tray.send({ cmd: 'click', label: 'Quit' });
    await tray.send({ cmd: 'click', label: 'Quit' });
    const [first, second] = await quitBoxes(host, 2);
    await keysTo(first, 'Escape');
    await quitBoxes(host, 1);
    assert.deepEqual(await page.evaluate(() => window.__probe.events), []);
    assert.equal(host.proc.exitCode, null);

    await keysTo(second, 'Return');
    const events = await waitFor(() => page.evaluate(() => (window.__probe.events.length ? window.__probe.events : null)), {
      what: 'quit-requested',
    });
    assert.deepEqual(events, [{ event: 'quit-requested', payload: null, source: 'host' }]);
    // Timed from the host's own telling of the confirmation, not from the key press: a host
    // slow to take the key in shifts nothing.
    const [confirmed] = await page.evaluate(() => window.__probe.eventTimes);
    const { code, signal } = await host.exited;
    const after = Date.now() - confirmed;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    // Not before the 3 s; after them, how soon the exit is seen here is the machine's speed
    // (a loaded one wakes the quit thread and reaps the process late), so only a quit that
    // never comes fails. The delay itself is the core's constant, checked by the C++ tests.
    assert.ok(after >= 2500 && after < 3000 + WAIT_MS, `ended ${after} ms after the confirmation`);
  } finally {
    await host.stop();
    tray.stop();
  }
});
