// The frameless main window under a real window manager (openbox): the size hints say
// minimum = maximum, so the manager offers no resize or maximise and refuses a maximise
// request (as its maximise key or a pager sends), while moving (the drag region) stays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { HostProcess, execFileP, waitFor, xprop, xwininfo } from './harness.mjs';
import { call, invoke, openAppWindow, xWindow } from './pages.mjs';
import { windowState } from './desktop.mjs';

async function hints(win) {
  const text = await xprop(win, 'WM_NORMAL_HINTS', '_NET_WM_ALLOWED_ACTIONS', '_NET_WM_STATE');
  const size = (kind) => {
    const m = new RegExp(`program specified ${kind} size: (\\d+) by (\\d+)`).exec(text);
    return m ? [Number(m[1]), Number(m[2])] : null;
  };
  const actions = /_NET_WM_ALLOWED_ACTIONS\(ATOM\) = (.*)/.exec(text)?.[1].split(', ') || [];
  return { min: size('minimum'), max: size('maximum'), actions, state: text };
}

const maximize = (win) => execFileP('/usr/bin/python3', [path.resolve('tests/host/wm_maximize.py'), String(win)]);

async function geometry(win) {
  const info = await xwininfo(win);
  return [Number(/Width: (\d+)/.exec(info)[1]), Number(/Height: (\d+)/.exec(info)[1])];
}

test('the main window cannot be resized or maximised by the window manager', async () => {
  const host = await new HostProcess().start();
  try {
    const page = await host.page();
    await invoke(page, 'show_main_window');
    const win = await xWindow(host, 'Bramlyne');
    // The hints follow every size the page fits its card to: wait until they agree with the window.
    const h = await waitFor(async () => {
      const got = await hints(win);
      const size = JSON.stringify(await geometry(win));
      return got.actions.includes('_NET_WM_ACTION_CLOSE') && JSON.stringify(got.min) === size &&
        JSON.stringify(got.max) === size && got;
    }, { what: 'the manager\'s allowed actions and hints of the window\'s own size' });
    assert.ok(h.actions.includes('_NET_WM_ACTION_MOVE'), 'the drag region still moves it');
    for (const a of ['_NET_WM_ACTION_MAXIMIZE_HORZ', '_NET_WM_ACTION_MAXIMIZE_VERT', '_NET_WM_ACTION_RESIZE'])
      assert.ok(!h.actions.includes(a), `${a} offered: ${h.actions.join(' ')}`);

    // A maximise request to the manager works: it maximises a resizable pop-out.
    await openAppWindow(host, page, { label: 'rooms-maxkey', url: 'index.html?popout=rooms', title: 'Maxkey', width: 500, height: 400 });
    const popWin = await xWindow(host, 'Maxkey');
    await maximize(popWin);
    await waitFor(async () => /MAXIMIZED_VERT/.test((await hints(popWin)).state), { what: 'the pop-out maximised' });
    // The same request for the main window, then a marker the manager handles after it.
    await maximize(win);
    assert.equal((await call(page, 'plugin:window|set_always_on_top', { label: 'main', value: true })).ok, true);
    await waitFor(async () => (await windowState(await xWindow(host, 'Bramlyne'))).onTop, { what: 'the marker (always on top)' });
    // The page may refit its card meanwhile; the manager must keep the window at its hinted size.
    const after = await hints(await xWindow(host, 'Bramlyne'));
    assert.doesNotMatch(after.state, /MAXIMIZED/);
    assert.deepEqual(after.min, after.max);
    assert.deepEqual(await geometry(await xWindow(host, 'Bramlyne')), after.max);

    // Pinning changes the window's flags; the hints stay.
    assert.equal((await call(page, 'plugin:window|set_always_on_top', { label: 'main', value: true })).ok, true);
    assert.equal((await call(page, 'plugin:window|set_always_on_top', { label: 'main', value: false })).ok, true);
    const pinned = await xWindow(host, 'Bramlyne');
    await waitFor(async () => {
      const now = await hints(pinned);
      return !now.actions.includes('_NET_WM_ACTION_MAXIMIZE_HORZ') && JSON.stringify(now.min) === JSON.stringify(now.max);
    }, { what: 'fixed size after pinning' });

    // A window the user may not resize can still be sized by its page: below its minimum it is
    // held there, and that is again its only size. (A pop-out, whose page never fits itself.)
    await openAppWindow(host, page, {
      label: 'rooms-fixed', url: 'index.html?popout=rooms', title: 'Fixed', width: 420, height: 460,
      minWidth: 320, minHeight: 400, resizable: false, decorations: false,
    });
    const fixed = await xWindow(host, 'Fixed');
    await waitFor(async () => JSON.stringify((await hints(fixed)).max) === '[420,460]', { what: 'a fixed 420 x 460 pop-out' });
    const set = await call(page, 'plugin:window|set_size', { label: 'rooms-fixed', value: { type: 'Logical', width: 200, height: 200 } });
    assert.equal(set.ok, true, set.error);
    await waitFor(async () => {
      const now = await hints(fixed);
      return JSON.stringify([now.min, now.max]) === JSON.stringify([[320, 400], [320, 400]]);
    }, { what: 'size hints of 320 x 400' });
    await waitFor(async () => (await geometry(fixed)).join() === '320,400', { what: 'a 320 x 400 window' });
  } finally {
    await host.stop();
  }
});
