// The frameless window in the fake host: dragging, double clicks, resize strips, shake, flash,
// fitting the main window to its card, and the blank pop-out deadline. Long timers run on
// page.clock.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, until, waitInPage } from '../harness/env.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

// A title area at the top left of the page: 300 x 40 CSS px.
function addTitleArea(page) {
  return page.evaluate(() => {
    const bar = document.createElement('div');
    bar.setAttribute('data-drag-region', '');
    Object.assign(bar.style, { position: 'fixed', left: '20px', top: '20px', width: '300px', height: '40px', zIndex: '5' });
    document.body.appendChild(bar);
  });
}

const positions = (host, label) => host.calls((e) => e.cmd === 'plugin:window|set_position' && e.args.label === label).map((e) => e.args.value);

async function openWindow(label, { query = {}, state = {}, scaleFactor = 1, session } = {}) {
  const host = await env.newHost({ clock: true, scaleFactor });
  const win = await host.open(label, { query, session, state: { visible: true, position: { x: 200, y: 120 }, ...state } });
  await host.settle();
  if (label === 'main') {
    // Let the boot's own fit-and-show finish first.
    await until(async () => {
      await win.page.clock.runFor(250);
      await host.settle();
      return host.calls('show_main_window').length > 0;
    }, { what: 'the main window shown' });
    // The card changes size once its web fonts are in, and the window follows it: let that
    // happen before a test counts the window's calls.
    await waitInPage(win.page, () => document.fonts.status === 'loaded');
    await win.page.clock.runFor(250);
    await host.settle();
    win.state.position = { x: 200, y: 120 };
  }
  return { host, win, page: win.page };
}

// Each test's presses start a second apart, so two of them never count as a double press.
async function nextSecond(page, host) {
  await page.clock.runFor(1000);
  await host.settle();
}

describe('dragging by a title area', () => {
  test('a press held 100 ms moves nothing until 6 px out, then by the offset times the scale', async () => {
    const { host, page } = await openWindow('main', { scaleFactor: 1.5 });
    await addTitleArea(page);
    await page.mouse.move(100, 40);
    await page.mouse.down();
    await page.clock.runFor(100);
    await host.settle();
    await page.mouse.move(103, 40);
    await page.mouse.move(105, 40);
    await host.settle();
    assert.deepEqual(positions(host, 'main'), [], 'inside the tolerance nothing moves');
    await page.mouse.move(106, 40);
    await page.mouse.move(110, 48);
    await page.mouse.up();
    await host.settle();
    assert.deepEqual(positions(host, 'main'), [
      { type: 'Physical', x: 209, y: 120 },
      { type: 'Physical', x: 215, y: 132 },
    ]);
    await page.mouse.move(150, 60);
    await host.settle();
    assert.equal(positions(host, 'main').length, 2, 'the release ended the drag');
  });

  test('7 px of movement during the hold abandons the drag', async () => {
    const { host, page } = await openWindow('main');
    await addTitleArea(page);
    await page.mouse.move(100, 40);
    await page.mouse.down();
    await page.mouse.move(107, 40);
    await page.clock.runFor(150);
    await host.settle();
    await page.mouse.move(140, 40);
    await page.mouse.up();
    await host.settle();
    // A hold that completed would have moved the window on the long move after it. (The
    // window's own refit may read its position at any time, so that read proves nothing.)
    assert.deepEqual(positions(host, 'main'), []);
  });

  test('a press released before 100 ms moves nothing; a press elsewhere is not a drag', async () => {
    const { host, page } = await openWindow('main');
    await addTitleArea(page);
    await page.mouse.move(100, 40);
    await page.mouse.down();
    await page.clock.runFor(50);
    await page.mouse.up();
    await page.clock.runFor(100);
    await nextSecond(page, host);
    await page.mouse.move(200, 200);
    await page.mouse.down();
    await page.clock.runFor(150);
    await page.mouse.move(260, 260);
    await page.mouse.up();
    await host.settle();
    assert.deepEqual(positions(host, 'main'), []);
  });
});

describe('the lobby header', () => {
  test('the avatar, the greeting and the name move the signed-in window', async () => {
    const { user, token } = env.control.createUser({ displayName: 'Header Drag' });
    const { host, page } = await openWindow('main', { session: { morva_token: token, morva_user: JSON.stringify(user) } });
    await until(async () => {
      await page.clock.runFor(100);
      return page.evaluate(() => getComputedStyle(document.getElementById('home-screen')).display === 'flex');
    }, { what: 'the lobby' });
    for (const selector of ['#home-avatar', '#home-greeting', '#home-username', '.home-identity']) {
      await nextSecond(page, host);
      const box = await page.locator(selector).boundingBox();
      const x = Math.round(box.x + Math.min(8, box.width / 2));
      const y = Math.round(box.y + box.height / 2);
      const before = positions(host, 'main').length;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.clock.runFor(100);
      await host.settle();
      await page.mouse.move(x + 12, y);
      await page.mouse.up();
      await host.settle();
      assert.ok(positions(host, 'main').length > before, `${selector} drags the window`);
    }
  });
});

describe('double clicks on a title area', () => {
  const toggles = (host) => host.calls('plugin:window|toggle_maximize').length;

  test('maximise and restore a pop-out', async () => {
    const { host, win, page } = await openWindow('room-r1', { query: { popout: 'room', code: 'r1' } });
    await addTitleArea(page);
    await page.mouse.dblclick(100, 40);
    await host.settle();
    assert.equal(win.state.maximized, true);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('win-maximized')), true);
    await nextSecond(page, host);
    await page.mouse.dblclick(100, 40);
    await host.settle();
    assert.equal(win.state.maximized, false);
    assert.equal(toggles(host), 2);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('win-maximized')), false);
  });

  test('leave full screen in a pop-out', async () => {
    const { host, win, page } = await openWindow('dm-d1', { query: { popout: 'dm', code: 'd1' }, state: { fullscreen: true } });
    await addTitleArea(page);
    await page.mouse.dblclick(100, 40);
    await host.settle();
    assert.equal(win.state.fullscreen, false);
    assert.equal(toggles(host), 0);
  });

  for (const c of [
    { label: 'main', query: {} },
    { label: 'cam-r1-5', query: { popout: 'cam', code: 'r1', targetUserId: '5' } },
  ]) {
    test(`do nothing in ${c.label}`, async () => {
      const { host, win, page } = await openWindow(c.label, { query: c.query });
      await addTitleArea(page);
      await page.mouse.dblclick(100, 40);
      await page.clock.runFor(200);
      await host.settle();
      assert.equal(toggles(host), 0);
      assert.equal(win.state.maximized, false);
    });
  }
});

describe('resize strips of a pop-out', () => {
  // Points inside each strip of an 800 x 600 window.
  const strips = [
    ['North', 400, 2], ['South', 400, 597], ['West', 2, 300], ['East', 797, 300],
    ['NorthWest', 3, 3], ['SouthEast', 796, 596], ['NorthEast', 796, 3], ['SouthWest', 3, 596],
  ];

  test('a press held 100 ms starts a resize drag in the strip direction', async () => {
    const { host, win, page } = await openWindow('room-r1', { query: { popout: 'room', code: 'r1' } });
    for (const [, x, y] of strips) {
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.clock.runFor(100);
      await host.settle();
      await page.mouse.up();
      await nextSecond(page, host);
    }
    assert.deepEqual(win.state.resizeDrags, strips.map(([d]) => d));
  });

  test('a short press, a moved press and a maximised window resize nothing', async () => {
    const { host, win, page } = await openWindow('room-r1', { query: { popout: 'room', code: 'r1' } });
    await page.mouse.move(400, 2);
    await page.mouse.down();
    await page.clock.runFor(60);
    await page.mouse.up();
    await nextSecond(page, host);
    await page.mouse.move(400, 2);
    await page.mouse.down();
    await page.mouse.move(400, 12);
    await page.clock.runFor(150);
    await page.mouse.up();
    await host.settle();
    assert.deepEqual(win.state.resizeDrags, []);

    const max = await openWindow('room-r2', { query: { popout: 'room', code: 'r2' }, state: { maximized: true } });
    assert.equal(await max.page.evaluate(() => getComputedStyle(document.getElementById('native-resize-handles')).display), 'none');
    // Even a press that reaches a strip while the window is maximised does nothing.
    await max.page.evaluate(() => { document.getElementById('native-resize-handles').style.display = 'block'; });
    await max.page.mouse.move(400, 2);
    await max.page.mouse.down();
    await max.page.clock.runFor(150);
    await max.page.mouse.up();
    await max.host.settle();
    assert.deepEqual(max.win.state.resizeDrags, []);
  });
});

const SHAKE = [[-7, -3], [7, 3], [-9, 2], [8, -3], [-7, 3], [6, -2], [-5, 2], [4, -2], [-3, 1], [3, -1], [-2, 1], [2, 0], [-1, 0]];

describe('shakeWindow', () => {
  test('thirteen steps of 34 ms scaled by the scale factor, then back to the start', async () => {
    const { host, page } = await openWindow('dm-d1', { query: { popout: 'dm', code: 'd1' }, scaleFactor: 2 });
    await page.evaluate(() => { window.bramlyneCore.shakeWindow(window.bramlyneCore.appWindow); });
    await host.settle();
    assert.equal(positions(host, 'dm-d1').length, 1, 'first step at once');
    await page.clock.runFor(34 * 13);
    await host.settle();
    const want = SHAKE.map(([dx, dy]) => ({ type: 'Physical', x: 200 + dx * 2, y: 120 + dy * 2 }));
    assert.deepEqual(positions(host, 'dm-d1'), [...want, { type: 'Physical', x: 200, y: 120 }]);
  });

  test('a second shake stops the first and ends at its own start', async () => {
    const { host, win, page } = await openWindow('dm-d1', { query: { popout: 'dm', code: 'd1' } });
    await page.evaluate(() => { window.bramlyneCore.shakeWindow(window.bramlyneCore.appWindow); });
    await host.settle();
    await page.clock.runFor(34 * 2);
    await host.settle();
    const secondStart = { ...win.state.position };
    await page.evaluate(() => { window.bramlyneCore.shakeWindow(window.bramlyneCore.appWindow); });
    await host.settle();
    await page.clock.runFor(34 * 30);
    await host.settle();
    assert.deepEqual(win.state.position, secondStart);
    assert.equal(positions(host, 'dm-d1').length, 3 + 14);
  });

  test('a maximised window only requests attention', async () => {
    const { host, win, page } = await openWindow('dm-d1', { query: { popout: 'dm', code: 'd1' }, state: { maximized: true } });
    await page.evaluate(() => window.bramlyneCore.shakeWindow(window.bramlyneCore.appWindow));
    await page.clock.runFor(1000);
    await host.settle();
    assert.deepEqual(positions(host, 'dm-d1'), []);
    assert.equal(win.state.attention, 1);
  });
});

describe('flashWindow', () => {
  const onTop = (host) => host.calls('plugin:window|set_always_on_top').map((e) => e.args.value);

  test('attention and on top until 4,000 ms have passed', async () => {
    const { host, win, page } = await openWindow('main');
    await page.evaluate(() => window.bramlyneCore.flashWindow(window.bramlyneCore.appWindow));
    await host.settle();
    assert.equal(win.state.attention, 1);
    assert.deepEqual(onTop(host), [true]);
    await page.clock.runFor(3999);
    await host.settle();
    assert.deepEqual(onTop(host), [true]);
    await page.clock.runFor(1);
    await host.settle();
    assert.deepEqual(onTop(host), [true, false]);
    await page.clock.runFor(10000);
    host.focus('');
    host.focus('main');
    await host.settle();
    assert.deepEqual(onTop(host), [true, false], 'only once');
  });

  test('the first focus ends it early', async () => {
    const { host, win, page } = await openWindow('main');
    await page.evaluate(() => window.bramlyneCore.flashWindow(window.bramlyneCore.appWindow));
    await host.settle();
    host.focus('');
    await host.settle();
    assert.deepEqual(onTop(host), [true], 'losing focus is not the first focus');
    host.focus('main');
    await host.settle();
    assert.deepEqual(onTop(host), [true, false]);
    assert.equal(win.state.alwaysOnTop, false);
    await page.clock.runFor(5000);
    await host.settle();
    assert.deepEqual(onTop(host), [true, false]);
  });

  test('a minimised window gets attention only', async () => {
    const { host, win, page } = await openWindow('main');
    win.state.minimized = true;
    await page.evaluate(() => window.bramlyneCore.flashWindow(window.bramlyneCore.appWindow));
    await page.clock.runFor(5000);
    await host.settle();
    assert.equal(win.state.attention, 1);
    assert.deepEqual(onTop(host), []);
  });
});

describe('fitWindowToCard', () => {
  function addCard(page, screenId, width, height) {
    return page.evaluate(({ id, w, h }) => {
      // Stands in for the real view of that name.
      document.getElementById(id)?.remove();
      const screen = document.createElement('div');
      screen.id = id;
      const card = document.createElement('div');
      card.className = 'auth-card';
      Object.assign(card.style, { width: `${w}px`, height: `${h}px`, border: '0', padding: '0' });
      screen.appendChild(card);
      document.body.appendChild(screen);
    }, { id: screenId, w: width, h: height });
  }
  const fit = async (host, page) => {
    await page.evaluate(() => { window.bramlyneCore.fitWindowToCard(); });
    await page.clock.runFor(2000);
    await host.settle();
  };

  test('sizes the main window to the shown card, rounded up, and centres it', async () => {
    const { host, win, page } = await openWindow('main');
    await addCard(page, 'update-gate-screen', 0, 0);
    await page.evaluate(() => { document.getElementById('update-gate-screen').style.display = 'none'; });
    await addCard(page, 'auth-screen', 350.2, 420.6);
    const before = host.calls('plugin:window|set_size').length;
    await fit(host, page);
    const sizes = host.calls('plugin:window|set_size').slice(before).map((e) => e.args.value);
    assert.deepEqual(sizes, [{ type: 'Logical', width: 351, height: 421 }]);
    assert.deepEqual(win.state.position, { x: Math.round((1920 - 351) / 2), y: Math.round((1040 - 421) / 2) });
  });

  test('a card that changes while the frames settle gets the settled size last', async () => {
    const { host, page } = await openWindow('main');
    await addCard(page, 'update-gate-screen', 0, 0);
    await page.evaluate(() => { document.getElementById('update-gate-screen').style.display = 'none'; });
    await addCard(page, 'auth-screen', 300, 300);
    const before = host.calls('plugin:window|set_size').length;
    await page.evaluate(() => {
      // Grows on the first frame after the fit has begun, as a late font or image would make it.
      requestAnimationFrame(() => Object.assign(document.querySelector('#auth-screen .auth-card').style, { width: '320px', height: '350px' }));
      window.bramlyneCore.fitWindowToCard();
    });
    // The fit's host calls answer in real time between the clock's steps.
    const fits = () => host.calls('plugin:window|set_size').slice(before);
    await until(async () => {
      await page.clock.runFor(50);
      await host.settle();
      return fits().length >= 2;
    }, { what: 'the second fit' });
    await page.clock.runFor(1000);
    await host.settle();
    const sizes = fits().map((e) => [e.args.value.width, e.args.value.height]);
    assert.deepEqual(sizes, [[300, 300], [320, 350]]);
  });

  test('without animation frames the boot still fits the window, then shows it once at that size', async () => {
    const host = await env.newHost({ clock: true });
    // An engine that withholds frames from a window that is not on screen.
    await host.context.addInitScript(() => {
      // Kept through the paused clock's own install.
      Object.defineProperty(window, 'requestAnimationFrame', { configurable: true, get: () => () => 0, set: () => {} });
    });
    const win = await host.open('main');
    await until(async () => {
      await win.page.clock.runFor(50);
      await host.settle();
      return host.calls('show_main_window').length > 0;
    }, { what: 'the main window shown' });
    await win.page.clock.runFor(2000);
    await host.settle();
    const steps = host.log.filter((e) => /^(show_main_window|plugin:window\|set_size)$/.test(e.cmd)).map((e) => e.cmd);
    assert.deepEqual(steps, ['plugin:window|set_size', 'show_main_window']);
    // Sized to the sign-in card (its footer may change its height a little afterwards).
    const [size] = host.calls('plugin:window|set_size').map((e) => e.args.value);
    assert.equal(size.type, 'Logical');
    assert.ok(size.width >= 320 && size.height >= 400, JSON.stringify(size));
  });

  test('a card of zero size leaves the window; a pop-out never fits', async () => {
    const { host, page } = await openWindow('main');
    await addCard(page, 'update-gate-screen', 0, 0);
    const before = host.log.length;
    await fit(host, page);
    assert.deepEqual(host.log.slice(before).filter((e) => /set_size|center/.test(e.cmd)), []);

    const pop = await openWindow('wallet-self', { query: { popout: 'wallet', code: 'self' } });
    await addCard(pop.page, 'auth-screen', 300, 300);
    const n = pop.host.log.length;
    await fit(pop.host, pop.page);
    assert.deepEqual(pop.host.log.slice(n).filter((e) => /set_size|center/.test(e.cmd)), []);
  });
});

describe('a blank pop-out', () => {
  test('closes itself 20 s after load when visible and nothing rendered', async () => {
    const { host, win, page } = await openWindow('dm-d1', { query: { popout: 'dm', code: 'd1' } });
    const warnings = () => win.console.filter((m) => m.type === 'warning' && m.text.includes('nothing rendered before deadline'));
    await page.clock.runFor(19000);
    await host.settle();
    assert.equal(host.calls('plugin:window|close').length, 0);
    await page.clock.runFor(1000);
    await host.waitForCall('plugin:window|close');
    await host.waitFor(() => !host.window('dm-d1'), 'window closed');
    assert.equal(warnings().length, 1);
  });

  test('a hidden window and a rendered one are left alone', async () => {
    const hidden = await openWindow('gift-self', { query: { popout: 'gift', code: 'self' }, state: { visible: false } });
    await hidden.page.clock.runFor(21000);
    await hidden.host.settle();
    assert.equal(hidden.host.calls('plugin:window|close').length, 0);
    assert.ok(hidden.host.window('gift-self'));

    const shown = await openWindow('wallet-self', { query: { popout: 'wallet', code: 'self' } });
    await shown.page.evaluate(() => window.bramlyneCore.markPopoutRendered());
    await shown.page.clock.runFor(21000);
    await shown.host.settle();
    assert.equal(shown.host.calls('plugin:window|close').length, 0);
  });
});

describe('frame buttons', () => {
  test('minimise and close buttons reach the window and the close seam', async () => {
    const { host, win, page } = await openWindow('main');
    await page.evaluate(() => {
      for (const id of ['card-min', 'card-close']) {
        const b = document.createElement('button');
        b.id = id;
        b.textContent = id;
        document.body.appendChild(b);
      }
      window.__closeSeen = 0;
      window.bramlyneCore.seams.provide('handleCloseRequest', () => { window.__closeSeen += 1; }, { replace: true });
    });
    await page.click('#card-min');
    await page.click('#card-close');
    await host.settle();
    assert.equal(win.state.minimized, true);
    assert.equal(await page.evaluate(() => window.__closeSeen), 1);
  });
});

describe('links and the window background', () => {
  test('openExternal asks the host opener; the opener refuses other schemes silently', async () => {
    const { host, win, page } = await openWindow('main');
    await page.evaluate(() => {
      const c = window.bramlyneCore;
      c.openExternal('');
      c.openExternal('https://example.test/terms');
      c.openExternal('file:///etc/passwd');
    });
    await host.settle();
    assert.deepEqual(host.opened, ['https://example.test/terms']);
    assert.equal(host.calls('plugin:opener|open_url').length, 2);
    assert.deepEqual(win.errors, []);
  });

  test('withThemedWindowBackground runs the operation when the host refuses the colour', async () => {
    const { host, page } = await openWindow('room-r1', { query: { popout: 'room', code: 'r1' } });
    const result = await page.evaluate(() => window.bramlyneCore.withThemedWindowBackground(async () => 'picked'));
    await host.settle();
    assert.equal(result, 'picked');
    const calls = host.calls('plugin:window|set_background_color');
    assert.equal(calls.length, 2);
    assert.ok(calls.every((c) => c.ok === false), 'no window is granted the colour');
    assert.equal(calls[1].args.value, null, 'cleared afterwards');
  });
});
