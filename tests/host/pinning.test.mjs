// Pinned windows under a real window manager: a pinned window stays above others as the focus
// moves, an unpinned one gives up "above" when it loses focus, and toggling never re-maps or
// focuses a window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { HostProcess, waitFor, xWindowsByTitle, TEST_LIMIT } from './harness.mjs';
import {
  WmMarker, activeXWindow, call, post, focusX, invoke, isAbove, mainShown, openAppWindow, windowLabels, windowOp, xWindow,
} from './pages.mjs';

const LIMIT = TEST_LIMIT;

let host, main, one, two, xMain, xOne, xTwo, marker;

const popout = (label, kind, code, title, x) => ({
  label, url: `index.html?popout=${kind}&code=${code}`, title, width: 360, height: 260, x, y: 60,
});
const stays = (win, what) => waitFor(() => isAbove(win), { what });
const drops = (win, what) => waitFor(async () => !(await isAbove(win)), { what });

// A focus move is over once the host has seen it (its answer comes after the focus event) and
// the window manager has handled what the host asked for in return; only then does a check that
// something did not happen mean anything.
async function settled(page, label) {
  await waitFor(async () => (await call(page, 'plugin:window|is_focused', { label })).value === true, {
    what: `the host to see ${label} focused`,
  });
  await marker.settle();
}

before(async () => {
  marker = await new WmMarker().start();
  host = await new HostProcess().start();
  main = await host.page();
  await mainShown(main);
  one = await openAppWindow(host, main, popout('music-p1', 'music', 'p1', 'Pin One', 40));
  two = await openAppWindow(host, main, popout('karaoke-p2', 'karaoke', 'p2', 'Pin Two', 500));
  [xMain, xOne, xTwo] = [await xWindow(host, 'Bramlyne'), await xWindow(host, 'Pin One'), await xWindow(host, 'Pin Two')];
}, LIMIT);

after(async () => {
  await host?.stop();
  await marker?.stop();
});

test('pinning a window that is not focused sets it above without mapping it again or focusing it', LIMIT, async () => {
  await focusX(xTwo);
  assert.equal(await invoke(one, 'set_window_pinned', { pinned: true }), null);
  await stays(xOne, 'pinned window above');
  await settled(two, 'karaoke-p2');
  assert.equal(await activeXWindow(), Number(xTwo), 'focus stays where it was');
  assert.deepEqual(await xWindowsByTitle(host.pid, 'Pin One'), [xOne], 'same native window');
  // Pinning twice changes nothing.
  assert.equal(await invoke(one, 'set_window_pinned', { pinned: true }), null);
  assert.equal(await invoke(one, 'plugin:window|is_always_on_top', { label: 'music-p1' }), true);
});

test('a pinned window keeps "above" as the focus moves between windows; an unpinned one drops it on losing focus', LIMIT, async () => {
  // The page keeps the second window on top for a while, as the client does after a flash.
  await focusX(xTwo);
  assert.equal((await windowOp(two, 'set_always_on_top', 'karaoke-p2', { value: true })).ok, true);
  await stays(xTwo, 'window set on top by its page');
  assert.equal(await activeXWindow(), Number(xTwo));

  for (const [target, name] of [[xMain, 'main'], [xOne, 'pinned'], [xTwo, 'unpinned'], [xMain, 'main again']]) {
    await focusX(target);
    await stays(xOne, `pinned window above after focusing ${name}`);
    if (target !== xTwo) await drops(xTwo, `unpinned window below after focusing ${name}`);
  }
  assert.deepEqual(await xWindowsByTitle(host.pid, 'Pin One'), [xOne]);
  assert.deepEqual(await xWindowsByTitle(host.pid, 'Pin Two'), [xTwo]);
});

test('unpinning drops "above" at once; a destroyed pinned window leaves its label unpinned', LIMIT, async () => {
  await focusX(xMain);
  assert.equal(await invoke(one, 'set_window_pinned', { pinned: false }), null);
  await drops(xOne, 'unpinned window below');
  // Unpinning what is not pinned changes nothing either.
  assert.equal(await invoke(two, 'set_window_pinned', { pinned: false }), null);
  assert.equal(await invoke(two, 'plugin:window|is_always_on_top', { label: 'karaoke-p2' }), false);

  assert.equal(await invoke(one, 'set_window_pinned', { pinned: true }), null);
  await stays(xOne, 'pinned again');
  // The page goes with its window, so its reply is not awaited.
  await post(one, 'plugin:window|destroy', { label: 'music-p1' });
  await waitFor(async () => !(await windowLabels(main)).includes('music-p1'), { what: 'pinned window destroyed' });

  const again = await openAppWindow(host, main, popout('music-p1', 'music', 'p1b', 'Pin One Again', 40));
  const xAgain = await xWindow(host, 'Pin One Again');
  assert.equal(await invoke(again, 'plugin:window|is_always_on_top', { label: 'music-p1' }), false);
  await focusX(xAgain);
  await settled(again, 'music-p1');
  await focusX(xTwo);
  await settled(two, 'karaoke-p2');
  assert.equal(await isAbove(xAgain), false, 'the new window with the old label is not pinned');
  // A focus gain elsewhere never puts it on top either.
  await focusX(xMain);
  await settled(main, 'main');
  assert.equal(await isAbove(xAgain), false);
  assert.equal((await call(again, 'plugin:window|is_focused', { label: 'music-p1' })).value, false);
});
