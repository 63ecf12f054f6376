// The call window between two users: Ann calls from her DM window, Ben's main window opens his
// call window ringing; the views, DM buttons and docks through each state; where the notes
// land; a DM window opened mid-call; a second call refused; the keys. Each instance
// runs on the paused page clock (the product's timers move only when a test runs them);
// WebRTC runs in real time inside the loopback-only namespace.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { annCalls, buttonOf, callLabel, connected, dockOf, gone, notesOf, noticesOf, onClock, openDmOf, press, useVoiceEnv, viewIn, viewOf } from './support.mjs';

const t = useVoiceEnv();

describe('Ann calls Ben', () => {
  test('ringing, accepted, connecting, active: the views, buttons and docks follow; the hang-up\'s notes land', async () => {
    const s = await annCalls(t, { dm: ['ann', 'ben'] });
    const label = callLabel(s.code);
    const created = s.ben.host.calls('plugin:webview|create_webview_window').map((c) => c.args.options).find((o) => o.label === label);
    assert.equal(created.alwaysOnTop, true, 'a ringing window opens on top');
    assert.equal(created.decorations, false);
    assert.deepEqual([created.width, created.height, created.minWidth, created.minHeight], [560, 460, 360, 320]);
    assert.equal(created.title, 'Video call — Ann');
    assert.ok(s.ben.host.calls((c) => c.cmd === 'plugin:window|request_user_attention' && c.args.label === label).length > 0, 'flashed');
    const annOpened = s.ann.host.calls('plugin:webview|create_webview_window').map((c) => c.args.options).find((o) => o.label === label);
    assert.equal(annOpened.alwaysOnTop, false);
    assert.match(annOpened.url, /[?&]start=1(&|$)/);

    const ringingBen = await viewOf(s.benCall.page);
    assert.equal(ringingBen.status, 'is calling you…');
    assert.equal(ringingBen.timer, 'Incoming video call');
    assert.equal(ringingBen.name, 'Ann');
    assert.deepEqual(ringingBen.controls, ['decline', 'accept']);
    const outgoing = await viewOf(s.annCall.page);
    assert.deepEqual([outgoing.status, outgoing.timer, outgoing.name], ['Calling…', 'Ringing…', 'Ben']);
    assert.deepEqual(outgoing.controls, ['mic', 'cam', 'set', 'hangup']);

    await onClock(s.ann, async () => (await dockOf(s.annDm.page, s.code))?.state === 'outgoing', 'Ann\'s dock');
    assert.deepEqual(await dockOf(s.annDm.page, s.code), { state: 'outgoing', first: true, title: 'Calling Ben…', sub: 'Ringing', buttons: ['show', 'end'] });
    assert.deepEqual(await buttonOf(s.annDm.page, s.code), { shown: true, title: 'Return to call', active: true, ringing: false, locked: false, disabled: 'false' });
    await onClock(s.ben, async () => (await dockOf(s.benDm.page, s.code))?.state === 'incoming', 'Ben\'s dock');
    assert.deepEqual(await dockOf(s.benDm.page, s.code), { state: 'incoming', first: true, title: 'Incoming video call', sub: 'Ann', buttons: ['accept', 'decline'] });
    assert.deepEqual(await buttonOf(s.benDm.page, s.code), { shown: true, title: 'Incoming video call', active: true, ringing: true, locked: false, disabled: 'false' });

    // Ben answers from his DM window's dock.
    await s.benDm.page.click(`#dm-float-modal-${s.code} .dm-call-dock-accept`);
    const active = await viewIn(s.ben, s.benCall.page, 'active');
    assert.deepEqual(active.controls, ['mic', 'cam', 'set', 'fs', 'hangup']);
    assert.equal(active.timer, '0:00');
    await viewIn(s.ann, s.annCall.page, 'active');
    await onClock(s.ben, async () => (await dockOf(s.benDm.page, s.code))?.state === 'active', 'Ben\'s dock active');
    // The wait ran the clock a step per look, so a slow machine may have counted a second already.
    const dock = await dockOf(s.benDm.page, s.code);
    assert.match(dock.sub, /^0:0\d$/);
    assert.deepEqual(dock, { state: 'active', first: true, title: 'Video call with Ann', sub: dock.sub, buttons: ['show', 'end'] });
    assert.equal((await buttonOf(s.benDm.page, s.code)).title, 'Return to call');
    // The duration runs with the clock in the view; the dock shows it too (each page of an
    // instance may have paused its clock a little apart from the others, so none are compared).
    await s.ben.page.clock.runFor(3000);
    const timer = (await viewOf(s.benCall.page)).timer;
    assert.ok(/^0:\d\d$/.test(timer) && timer !== '0:00', timer);
    assert.match((await dockOf(s.benDm.page, s.code)).sub, /^\d+:\d\d$/);

    // Ann ends from her dock: both call windows show the ended view, then close.
    await s.annDm.page.click(`#dm-float-modal-${s.code} .dm-call-dock-end`);
    const ended = await viewIn(s.ann, s.annCall.page, 'ended');
    assert.match(ended.status, /^Call ended · 0:\d\d$/);
    assert.deepEqual([ended.timer, ended.controls], ['Call ended', []]);
    await onClock(s.ann, async () => (await notesOf(s.annDm.page, s.code)).length > 0, 'Ann\'s note');
    assert.deepEqual(await notesOf(s.annDm.page, s.code), [`📹 ${ended.status}`]);
    await onClock(s.ben, async () => (await notesOf(s.benDm.page, s.code)).length > 0, 'Ben\'s note');
    assert.match((await notesOf(s.benDm.page, s.code)).join(), /^📹 Call ended · 0:\d\d$/);
    for (const [who, dm] of [[s.ann, s.annDm], [s.ben, s.benDm]]) {
      await onClock(who, async () => (await dockOf(dm.page, s.code)) === null, 'the dock gone');
      assert.deepEqual(await buttonOf(dm.page, s.code), { shown: true, title: 'Start video call', active: false, ringing: false, locked: false, disabled: 'false' });
      await gone(who, label);
    }
    assert.deepEqual(await noticesOf(s.ann), [], 'a note shown in a DM window is no notice');
  });

  test('without a DM window the notes are the main window\'s notices; the system\'s close hangs up', async () => {
    const s = await connected(t);
    await s.ben.page.clock.runFor(2000);
    await s.ben.host.requestClose(callLabel(s.code));
    await gone(s.ben, callLabel(s.code));
    await onClock(s.ben, async () => (await noticesOf(s.ben)).length > 0, 'Ben\'s notice');
    const [notice, ...more] = await noticesOf(s.ben);
    assert.deepEqual(more, [], JSON.stringify(more));
    assert.equal(notice.kind, 'info', notice.message);
    assert.match(notice.message, /^Call ended · 0:0\d$/);
    await onClock(s.ann, async () => (await notesOf(s.annDm.page, s.code)).length > 0, 'Ann\'s note');
    // Each instance runs its own clock: Ann's window counted less of the call.
    assert.match((await notesOf(s.annDm.page, s.code)).join(), /^📹 Call ended · 0:0\d$/);
    assert.deepEqual(await noticesOf(s.ann), []);
  });
});

describe('the call window with a call in hand', () => {
  test('a DM window opened mid-call shows the dock at once; a second call is refused', async () => {
    const s = await connected(t, { keys: ['ann', 'ben'] });
    const benDm = await openDmOf(s.ben, s.code);
    await onClock(s.ben, async () => (await dockOf(benDm.page, s.code))?.state === 'active', 'the dock of the late DM window');
    assert.equal((await dockOf(benDm.page, s.code)).title, 'Video call with Ann');
    // The dock's text area brings the call window forward; its End button ends the call.
    const before = s.ben.host.calls((e) => e.cmd === 'plugin:window|set_focus' && e.args.label === callLabel(s.code)).length;
    await benDm.page.click(`#dm-float-modal-${s.code} .dm-call-dock-txt`);
    await onClock(s.ben, () => s.ben.host.calls((e) => e.cmd === 'plugin:window|set_focus' && e.args.label === callLabel(s.code)).length > before, 'the call window raised');
    // Ann's button in her DM window brings her call window forward instead of calling again.
    await s.annDm.page.click(`#dm-float-call-btn-${s.code}`);
    await onClock(s.ann, () => s.ann.host.calls((e) => e.cmd === 'plugin:window|set_focus' && e.args.label === callLabel(s.code)).length > 0, 'Ann\'s call window raised');
    assert.equal(s.ann.host.calls('plugin:webview|create_webview_window').filter((e) => e.args.options.label === callLabel(s.code)).length, 1);
    // Ann opening a call window of another conversation hears she is already in a call.
    await s.ann.page.evaluate(() => window.bramlyneFeatures.calls.openDmCallWindow('another', { start: true }));
    await onClock(s.ann, async () => (await noticesOf(s.ann)).some((n) => n.message === 'You are already in a call'), 'the notice');
    assert.equal(s.ann.host.window('dmcall-another'), null);
  });

  test('keys: ignored while ringing and in the device lists; M, V, F and Escape while the call runs; the pin', async () => {
    const s = await annCalls(t, { dm: ['ann'] });
    const spy = (page) => page.evaluate(() => {
      const c = window.bramlyneFeatures.calls.dmCall;
      window.toggled = [];
      c.toggleMic = () => window.toggled.push('mic');
      c.toggleCam = () => window.toggled.push('cam');
    });
    const toggled = (page) => page.evaluate(() => window.toggled.slice());
    const page = s.benCall.page;
    await spy(page);
    for (const key of ['m', 'M', 'v', 'f']) await page.keyboard.press(key);
    assert.deepEqual(await toggled(page), [], 'nothing while ringing');
    await press(page, '.dm-call-accept');
    await viewIn(s.ben, page, 'active');
    const fullscreen = () => s.ben.host.calls((e) => e.cmd === 'plugin:window|set_fullscreen' && e.args.label === callLabel(s.code)).length;
    for (const key of ['m', 'V', 'Control+m', 'Alt+v']) await page.keyboard.press(key);
    await page.keyboard.press('f');
    await onClock(s.ben, () => fullscreen() === 1, 'full screen asked');
    assert.deepEqual(await toggled(page), ['mic', 'cam']);
    await page.click('.dm-call-set');
    assert.ok((await viewOf(page)).classes.includes('dm-call-devices-open'));
    await page.focus('.dm-call-select[data-kind="audioinput"]');
    for (const key of ['m', 'v', 'f']) await page.keyboard.press(key);
    assert.deepEqual(await toggled(page), ['mic', 'cam'], 'nothing while in a list');
    assert.equal(fullscreen(), 1);
    await page.focus('.dm-call-win');
    await page.keyboard.press('Escape');
    assert.ok(!(await viewOf(page)).classes.includes('dm-call-devices-open'), 'Escape closed the settings');
    await page.click('.dm-call-mic');
    assert.deepEqual(await toggled(page), ['mic', 'cam', 'mic'], 'the button toggles too');
    // The pin keeps the window on top through the host, and lets go again.
    const label = callLabel(s.code);
    await page.click('.dm-call-pin');
    await onClock(s.ben, () => s.ben.host.pinned.has(label), 'pinned');
    assert.equal(await page.getAttribute('.dm-call-pin', 'title'), 'Stop keeping on top');
    await page.click('.dm-call-pin');
    await onClock(s.ben, () => !s.ben.host.pinned.has(label), 'unpinned');
    assert.equal(await page.getAttribute('.dm-call-pin', 'aria-pressed'), 'false');
  });
});
