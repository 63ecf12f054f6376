// The room media toolbar with members in one room's voice (fake camera and screen): Camera turns
// the webcam on with its look and the header chip, another member opens the camera from the
// camera mark and from the user menu; the screens of the others behind View screen, "Live
// Screens (n)" and the picker; the own share never counted; the screen button following who may
// share, while the seam itself applies no rule; the notice of each failed source change.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clearNotices, notices, recordNoticesNow } from '../harness/notices.mjs';
import {
  click, createdWindow, engine, joinAs, pickerRows, roundTrip, seam, streamKnown, uniq, until, useVoiceEnv, viewScreen, voiceRoom, waitInPage,
} from './support.mjs';

const t = useVoiceEnv();

const chip = (page, code) => page.evaluate((c) => {
  const el = document.getElementById(`room-float-camera-count-${c}`);
  return el.style.display === 'none' ? 'hidden' : el.querySelector('.room-float-chip-value').textContent;
}, code);
// The menu bar's share items of its Tools menu, as the toolbar relabels them (null: hidden).
const toolsItems = (page, code) => page.evaluate((c) => ['toggle-camera', 'toggle-screen', 'change-screen-source'].map((a) => {
  const b = document.querySelector(`#room-float-menubar-${c} [data-menu="tools"] .room-menu-action[data-action="${a}"]`);
  return b.style.display === 'none' ? null : b.textContent;
}), code);
const looks = (page, code) => page.evaluate((c) => ['cam', 'screen'].map((n) => document.getElementById(`room-float-tb-${n}-${c}`).classList.contains('sharing')), code);

describe('the webcam from the toolbar', () => {
  test('Camera: "webcam-started", the sharing look, the chip counting the user; another member opens it from the camera mark and the user menu', async () => {
    const { code, who, ids: [a] } = voiceRoom(t, 2, { users: [{ displayName: 'Ada <i>' }, {}] });
    t.env.control.setMemberFields(a, { subColor: '#12ab34' });
    const pa = (await joinAs(t, who[0], code)).page;
    const { page: pb, host: hb } = await joinAs(t, who[1], code);
    assert.equal(await chip(pa, code), 'hidden');
    await click(pa, 'tb-cam', code);
    await streamKnown(t, code, a, 'cam');
    await waitInPage(pa, (c) => document.getElementById(`room-float-tb-cam-${c}`).classList.contains('sharing'), code);
    assert.deepEqual(await looks(pa, code), [true, false]);
    assert.deepEqual(await toolsItems(pa, code), ['📷 Stop Camera', '🖥️ Share Screen', null]);
    await until(async () => (await chip(pa, code)) === '1' && (await chip(pb, code)) === '1', { what: 'both chips count the camera' });

    const mark = `#room-float-sidebar-users-${code} .user-item[data-user-id="${a}"] .voice-badge.cam-active`;
    await pb.waitForSelector(mark, { state: 'visible' });
    await pb.click(mark);
    const label = `cam-${code}-${a}`;
    const win = await createdWindow(hb, label);
    assert.equal(win.title, 'Ada <i>\'s Camera');
    assert.deepEqual([win.query.popout, win.query.targetUserId, win.query.name, win.query.color], ['cam', String(a), 'Ada <i>', '#12ab34']);
    await until(() => hb.window(label), { what: 'the camera window open' });
    await hb.closeWindow(hb.window(label));

    await pb.click(`#room-float-sidebar-users-${code} .user-item[data-user-id="${a}"] .user-item-name`, { button: 'right' });
    const viewCamera = () => pb.evaluate(() => {
      const item = [...document.querySelectorAll('#user-context-menu .user-ctx-item')].find((b) => b.textContent === 'View Camera');
      if (item) item.click();
      return !!item;
    });
    await until(viewCamera, { what: 'the user menu\'s "View Camera"' });
    await until(() => hb.calls('plugin:webview|create_webview_window').filter((c) => c.args.options.label === label).length === 2, { what: 'opened again from the user menu' });

    // Off again: the look, the chips and the server follow.
    await click(pa, 'tb-cam', code);
    await streamKnown(t, code, a, 'cam', false);
    await until(async () => (await chip(pa, code)) === 'hidden' && (await chip(pb, code)) === 'hidden', { what: 'both chips hidden' });
    assert.deepEqual(await looks(pa, code), [false, false]);
    assert.deepEqual(await toolsItems(pa, code), ['📷 Camera', '🖥️ Share Screen', null]);
  });
});

describe('screens of the other members', () => {
  test('View screen with one sharer, "Live Screens (n)" and the picker with several; rows leave; the own share never counts', async () => {
    const { code, who, ids: [a, b, c] } = voiceRoom(t, 3, { users: [{ isAdmin: true }, { username: uniq('Bo') }, { username: uniq('Cy') }] });
    const [bo, cy] = [who[1].user.username, who[2].user.username];
    const { page: pa, host: ha } = await joinAs(t, who[0], code);
    const pb = (await joinAs(t, who[1], code)).page;
    const pc = (await joinAs(t, who[2], code)).page;
    assert.deepEqual(await viewScreen(pa, code), { hidden: true, count: null });

    await click(pa, 'tb-screen', code);
    await streamKnown(t, code, a, 'screen');
    await roundTrip(pa);
    assert.deepEqual(await viewScreen(pa, code), { hidden: true, count: null }, 'the own share is not offered');

    await engine(pb, code, 'shareScreen');
    await until(async () => (await viewScreen(pa, code)).text === `View ${bo}'s screen`, { what: 'one sharer named' });
    assert.deepEqual(await viewScreen(pa, code), { text: `View ${bo}'s screen`, title: `View ${bo}'s screen`, count: '1' });
    // One sharer: the button opens that screen at once.
    await click(pa, 'tb-view-screen', code);
    const one = await createdWindow(ha, `screen-${code}-${b}`);
    assert.deepEqual([one.title, one.query.targetUserId], [`${bo}'s screen`, String(b)]);
    assert.equal(await pickerRows(pa), null);

    await engine(pc, code, 'shareScreen');
    await until(async () => (await viewScreen(pa, code)).count === '2', { what: 'two sharers' });
    assert.equal((await viewScreen(pa, code)).text, 'Live Screens (2)');
    await click(pa, 'tb-view-screen', code);
    assert.deepEqual((await pickerRows(pa)).map((r) => [r.id, r.name]), [[b, bo], [c, cy]]);
    // A second click closes it, a third opens it again.
    await click(pa, 'tb-view-screen', code);
    assert.equal(await pickerRows(pa), null);
    await click(pa, 'tb-view-screen', code);

    await engine(pb, code, 'stopScreenShare');
    await until(async () => (await pickerRows(pa))?.length === 1, { what: 'the stopped sharer left the picker' });
    assert.deepEqual((await pickerRows(pa)).map((r) => r.id), [c]);
    assert.equal((await viewScreen(pa, code)).text, `View ${cy}'s screen`);
    await pa.click(`.room-screen-picker-watch[data-user-id="${c}"]`);
    const watched = await createdWindow(ha, `screen-${code}-${c}`);
    assert.equal(watched.title, `${cy}'s screen`);
    assert.equal(await pickerRows(pa), null, 'Watch closes the picker');

    await engine(pb, code, 'shareScreen');
    await until(async () => (await viewScreen(pa, code)).count === '2', { what: 'two sharers again' });
    await click(pa, 'tb-view-screen', code);
    assert.equal((await pickerRows(pa)).length, 2);
    // A press outside closes it, once the turn after the opening click has passed.
    await pa.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    await pa.mouse.click(5, 300);
    await until(async () => (await pickerRows(pa)) === null, { what: 'closed by a press outside' });
    await click(pa, 'tb-view-screen', code);
    await engine(pb, code, 'stopScreenShare');
    await engine(pc, code, 'stopScreenShare');
    await until(async () => (await viewScreen(pa, code)).hidden && (await pickerRows(pa)) === null, { what: 'no sharer left: hidden and closed' });
    assert.deepEqual(await viewScreen(pa, code), { hidden: true, count: null });
  });

  test('a picker near the right edge keeps 8 px inside it; names escaped', async () => {
    const { code, who } = voiceRoom(t, 3, { users: [{}, { username: '<img src=x onerror=alert(1)>' }, {}] });
    const pa = (await joinAs(t, who[0], code)).page;
    for (const w of who.slice(1)) await engine((await joinAs(t, w, code)).page, code, 'shareScreen');
    await until(async () => (await viewScreen(pa, code)).count === '2', { what: 'two sharers' });
    const box = await pa.evaluate(async (c) => {
      const anchor = document.createElement('button');
      anchor.textContent = 'anchor';
      anchor.style.cssText = 'position:fixed;right:0;bottom:10px;width:40px';
      document.body.appendChild(anchor);
      window.bramlyneFeatures.streams.openScreenPicker(c, anchor);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const p = document.querySelector('.room-screen-picker-popup');
      return { right: p.offsetLeft + p.offsetWidth, bottom: p.offsetTop + p.offsetHeight, anchorTop: anchor.getBoundingClientRect().top, width: innerWidth, imgs: document.querySelectorAll('.room-screen-picker-popup img').length };
    }, code);
    assert.ok(box.right <= box.width - 8 + 0.5, `right edge ${box.right} within ${box.width - 8}`);
    assert.ok(Math.abs(box.bottom - (box.anchorTop - 6)) < 1, 'its bottom 6 px above the anchor');
    assert.equal(box.imgs, 0);
    assert.deepEqual((await pickerRows(pa)).map((r) => r.name).sort(), ['<img src=x onerror=alert(1)>', who[2].user.username].sort());
  });
});

describe('who may share a screen', () => {
  test('the toolbar\'s button follows the user: shown and sharing for an administrator, level 30 or a screen-share tier; the seam itself for anyone', async () => {
    const { code, who, ids: [a] } = voiceRoom(t, 1, { users: [{ effectiveLevel: 0 }] });
    const pa = (await joinAs(t, who[0], code)).page;
    // The plan first: the changed user record applies the room's controls again.
    const setUser = (fields, tier) => pa.evaluate(([f, tr]) => {
      const core = window.bramlyneCore;
      core.seams.provide('mySubscription', () => (tr ? { tier: tr, color: '#abcdef' } : null), { replace: true });
      core.patchCurrentUser(f);
    }, [fields, tier]);
    const button = () => pa.evaluate((c) => {
      const b = document.getElementById(`room-float-tb-screen-${c}`);
      return b.style.display !== 'none' && !b.disabled;
    }, code);
    const sharing = () => pa.evaluate((c) => !!window.bramlyneCore.seams.call('voiceFor', c).isScreenSharing, code);
    const cases = [
      // user fields, subscription tier, may share from the toolbar
      [{ isAdmin: true, effectiveLevel: 0 }, null, true],
      [{ isAdmin: false, effectiveLevel: 29 }, null, false],
      [{ isAdmin: false, effectiveLevel: 30 }, null, true],
      [{ isAdmin: false, effectiveLevel: 29 }, 'legend', true],
      [{ isAdmin: false, effectiveLevel: 29 }, 'gold', false],
      [{ isAdmin: false, effectiveLevel: 29 }, 'apex', true],
      [{ isAdmin: false, effectiveLevel: '30x' }, null, false],
    ];
    for (const [fields, tier, shares] of cases) {
      const what = `${JSON.stringify(fields)} ${tier}`;
      await setUser(fields, tier);
      await until(async () => (await button()) === shares, { what: `${what}: the button ${shares ? 'shown' : 'hidden'}` });
      if (shares) {
        await click(pa, 'tb-screen', code);
        await streamKnown(t, code, a, 'screen');
        await waitInPage(pa, (c) => document.getElementById(`room-float-tb-screen-${c}`).classList.contains('sharing'), code);
        await click(pa, 'tb-screen', code);
        await streamKnown(t, code, a, 'screen', false);
      } else {
        assert.equal(await sharing(), false, `${what}: no share`);
      }
    }
    // The Tools menu's way: no rule.
    await setUser({ isAdmin: false, effectiveLevel: 0 }, null);
    await seam(pa, 'toggleScreenShare', code);
    await streamKnown(t, code, a, 'screen');
    assert.deepEqual(await looks(pa, code), [false, true]);
    assert.deepEqual(await toolsItems(pa, code), ['📷 Camera', '🖥️ Stop Sharing', '🔄 Change Source']);
    await seam(pa, 'toggleScreenShare', code);
    await streamKnown(t, code, a, 'screen', false);
  });

  test('Change: a new source; each failure\'s notice by error name, from a pop-out or not; nothing while not sharing', async () => {
    const { code, who, ids: [a] } = voiceRoom(t, 1, { users: [{ isAdmin: true }] });
    const pa = (await joinAs(t, who[0], code)).page;
    await recordNoticesNow(pa);
    const failNext = (name) => pa.evaluate((n) => {
      const md = navigator.mediaDevices;
      window.testCaptures = (window.testCaptures || 0);
      md.getDisplayMedia = async () => {
        delete md.getDisplayMedia;
        window.testCaptures += 1;
        throw new DOMException('stubbed', n);
      };
    }, name);
    const captures = () => pa.evaluate(() => window.testCaptures || 0);
    await failNext('NotAllowedError');
    await seam(pa, 'pickNewScreenSource', code, true);
    assert.equal(await captures(), 0, 'not sharing: no capture asked');
    await pa.evaluate(() => delete navigator.mediaDevices.getDisplayMedia);
    await seam(pa, 'toggleScreenShare', code);
    await streamKnown(t, code, a, 'screen');

    const hint = { kind: 'info', message: 'Use Tools ▸ Change Source in the room window to pick a new screen' };
    const failed = { kind: 'error', message: 'Could not change the shared screen' };
    const cases = [
      ['InvalidAccessError', true, [hint]],
      ['InvalidStateError', true, [hint]],
      ['InvalidAccessError', false, [failed]],
      ['NotReadableError', true, [failed]],
      ['NotAllowedError', true, []],
      ['AbortError', false, []],
    ];
    for (const [name, fromPopout, want] of cases) {
      await clearNotices(pa);
      const before = await captures();
      await failNext(name);
      await seam(pa, 'pickNewScreenSource', code, fromPopout);
      assert.equal(await captures(), before + 1, `${name}: a new source asked`);
      assert.deepEqual(await notices(pa), want, `${name} from a pop-out: ${fromPopout}`);
      assert.deepEqual(await looks(pa, code), [false, true], 'still sharing');
    }
  });
});
