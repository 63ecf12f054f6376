// Who watches the user's streams: the server's viewers lists per room (a camera's update by its
// room code, else the first room sharing a camera), the snapshot other windows are sent, and the
// viewers window: "Not sharing", "No viewers", each viewer once in the member's colour, closing
// when both shares stop and not when one does. Malformed lists and payloads without a code.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openInMain } from '../rooms/support.mjs';
import { ready } from '../social/support.mjs';
import { inVoice } from '../voice/hearing.mjs';
import { engine, joinAs, roundTrip, seam, streamKnown, until, useVoiceEnv, voiceRoom, waitInPage } from './support.mjs';

const t = useVoiceEnv();

async function inMain(who, code) {
  const lobby = await t.open(who);
  await ready(t.env, lobby.page);
  await openInMain(lobby.page, code);
  await inVoice(lobby.page, code);
  return lobby;
}

const snapshot = (page, code) => page.evaluate((c) => window.bramlyneFeatures.streams.viewersSnapshot(c), code);
const ids = (list) => list.map((v) => v.id);
const body = (page) => page.evaluate(() => {
  const b = document.getElementById('viewers-popout-body');
  const rows = [...b.querySelectorAll('.svm-row')];
  if (!rows.length) return b.textContent;
  return rows.map((r) => [r.querySelector('.svm-avatar').textContent, r.querySelector('.svm-name').textContent, r.querySelector('.svm-name').style.color]);
});

describe('the viewers window', () => {
  test('"Not sharing", "No viewers", rows in the members\' colours, a double viewer once; open while one share is on, closed when none is', async () => {
    const { code, who, ids: [a, b, c] } = voiceRoom(t, 3, { users: [{ isAdmin: true }, { username: 'zed<b>' }, {}] });
    t.env.control.setMemberFields(b, { subColor: '#aa3311' });
    t.env.control.seatInRoom(code, b);
    // The room in the main window, which hands the viewers window its session.
    const { page: pa, host: ha } = await inMain(who[0], code);
    const label = `viewers-${code}`;
    await pa.evaluate((cd) => window.bramlyneCore.openViewersPopout(cd), code);
    const win = await ha.waitForWindow(label);
    const pv = win.page;
    await waitInPage(pv, () => document.getElementById('viewers-popout-body').textContent === 'Not sharing');
    assert.equal(win.state.title, `Room ${code}`, 'titled with the room\'s name');

    await seam(pa, 'toggleWebcam', code);
    await streamKnown(t, code, a, 'cam');
    await until(async () => (await body(pv)) === 'No viewers', { what: 'no viewers yet' });
    const bName = who[1].user.username;
    const cName = who[2].user.username;
    t.env.control.pushVoiceEvent(code, 'webcam-viewers-update', { cameraUserId: a, viewers: [{ id: b, username: bName }, { id: c, username: cName }] }, a);
    await until(async () => Array.isArray(await body(pv)), { what: 'camera viewers listed' });
    assert.deepEqual(await body(pv), [['Z', 'zed<b>', 'rgb(170, 51, 17)'], [cName[0].toUpperCase(), cName, '']]);

    await seam(pa, 'toggleScreenShare', code);
    await streamKnown(t, code, a, 'screen');
    t.env.control.pushVoiceEvent(code, 'stream-viewers-update', { streams: [{ sharerId: c, viewers: [{ id: a, username: 'me' }] }, { sharerId: a, viewers: [{ id: b, username: bName }] }] }, a);
    await roundTrip(pa);
    const snap = await snapshot(pa, code);
    assert.deepEqual([ids(snap.cam), ids(snap.screen), snap.sharingCam, snap.sharingScreen], [[b, c], [b], true, true]);
    assert.equal((await body(pv)).length, 2, 'the double viewer listed once');

    // Camera off: the screen's viewers stay, the window stays.
    await seam(pa, 'toggleWebcam', code);
    await until(async () => (await body(pv)).length === 1, { what: 'only the screen viewer left' });
    assert.equal((await body(pv))[0][1], bName);
    assert.ok(ha.window(label), 'still open with one share on');
    await seam(pa, 'toggleScreenShare', code);
    await until(() => !ha.window(label), { what: 'closed when neither stream is shared' });
  });

  test('"room-viewers-request" answered only for the viewers window and the own stream windows; its close button closes it', async () => {
    const { code, who, ids: [a] } = voiceRoom(t, 1, { users: [{ isAdmin: true }] });
    const { page: pa, host: ha } = await inMain(who[0], code);
    await seam(pa, 'toggleWebcam', code);
    await streamKnown(t, code, a, 'cam');
    // The viewers window's own close button.
    await pa.evaluate((c) => window.bramlyneCore.openViewersPopout(c), code);
    const shown = (await ha.waitForWindow(`viewers-${code}`)).page;
    await waitInPage(shown, () => document.getElementById('viewers-popout-body').textContent === 'No viewers');
    await shown.click('#viewers-popout-close');
    await until(() => !ha.window(`viewers-${code}`), { what: 'closed by its button' });
    // A probe window of each label, counting the snapshots of this room the main window sends.
    const probe = async (label) => {
      await pa.evaluate((l) => window.bramlyneCore.hostBridge.createWebviewWindow({ label: l, url: 'index.html' }), label);
      const page = (await ha.waitForWindow(label)).page;
      await waitInPage(page, () => !!window.bramlyneCore);
      await page.evaluate((c) => {
        window.testData = 0;
        return window.bramlyneCore.hostBridge.onWindowEvent('room-viewers-data', { from: () => true }, (p) => {
          if (p.code === c) window.testData += 1;
        });
      }, code);
      return page;
    };
    const ask = (page, payload) => page.evaluate((p) => window.bramlyneCore.hostBridge.emit('room-viewers-request', p), payload);
    const data = (page) => page.evaluate(() => window.testData);
    // Each case is followed by a request of the room's viewers window, whose answer comes after
    // any answer to the case's.
    const listener = await probe(`viewers-${code}`);
    const cases = [
      // the asking window's label, the payload, answered
      [`profile-${a}`, { code }, false],
      [`cam-${code}-${a + 1}`, { code }, false],
      [`viewers-${code}x`, { code }, false],
      [`cam-${code}-${a}`, { code }, true],
      [`screen-${code}-${a}`, { code }, true],
      [`viewers-${code}`, {}, false],
      [`viewers-${code}`, 'x', false],
    ];
    let want = 0;
    for (const [label, payload, answered] of cases) {
      const page = ha.window(label)?.page || await probe(label);
      await ask(page, payload);
      want += answered ? 2 : 1;
      await ask(listener, { code });
      await until(async () => (await data(listener)) >= want, { what: `answers after ${label}` });
      await roundTrip(pa);
      assert.equal(await data(listener), want, `${label} ${JSON.stringify(payload)}`);
    }
  });

  test('bad input: malformed lists and entries dropped, a screen update without a code ignored, names escaped', async () => {
    const { code, who, ids: [a, b] } = voiceRoom(t, 2, { users: [{ isAdmin: true }, {}] });
    const pa = (await joinAs(t, who[0], code)).page;
    // Started without awaiting the captures in the page: a capture that never settles fails
    // the server's bounded wait below, not the whole file.
    await pa.evaluate((c) => {
      const { seams } = window.bramlyneCore;
      Promise.resolve(seams.call('toggleWebcam', c)).then(() => seams.call('toggleScreenShare', c)).catch(() => {});
    }, code);
    await streamKnown(t, code, a, 'cam');
    await streamKnown(t, code, a, 'screen');
    const push = async (event, payload) => {
      t.env.control.pushVoiceEvent(code, event, payload, a);
      await roundTrip(pa);
    };
    for (const viewers of ['x', null, 42, { id: b }]) {
      await push('webcam-viewers-update', { cameraUserId: a, viewers });
      assert.deepEqual((await snapshot(pa, code)).cam, [], `viewers ${JSON.stringify(viewers)}`);
    }
    await push('webcam-viewers-update', { cameraUserId: a, viewers: [null, 'x', { username: 'no id' }, { id: 'abc' }, { id: b, username: '<img src=x>' }] });
    assert.deepEqual((await snapshot(pa, code)).cam, [{ id: b, username: '<img src=x>' }]);
    await push('webcam-viewers-update', { cameraUserId: b, viewers: [] });
    assert.equal((await snapshot(pa, code)).cam.length, 1, 'another member\'s camera is not the user\'s');
    for (const streams of ['x', [null, { sharerId: 'abc', viewers: [{ id: b }] }], [{ sharerId: a, viewers: 'x' }]]) {
      await push('stream-viewers-update', { streams });
      assert.deepEqual((await snapshot(pa, code)).screen, [], `streams ${JSON.stringify(streams)}`);
    }
    // Without a room code: nothing for the screen.
    t.env.control.emitToUser(a, 'stream-viewers-update', { streams: [{ sharerId: a, viewers: [{ id: b, username: 'x' }] }] });
    await roundTrip(pa);
    assert.deepEqual((await snapshot(pa, code)).screen, []);
  });
});

describe('camera viewers with two rooms of one window', () => {
  test('an update with a room code goes to that room; one without goes to the first room sharing a camera', async () => {
    const one = voiceRoom(t, 1, { users: [{ isAdmin: true }] });
    const [w] = one.who;
    const a = one.ids[0];
    const other = voiceRoom(t, 1);
    const code2 = `${one.code}x`;
    t.env.control.addRoom({ name: `Room ${code2}`, creator: a, members: [a, other.ids[0]], code: code2 });
    const { page } = await inMain(w, one.code);
    for (const c of [one.code, code2]) {
      if (c === code2) {
        await openInMain(page, c);
        await inVoice(page, c);
      }
      await seam(page, 'toggleWebcam', c);
      await streamKnown(t, c, a, 'cam');
    }
    const viewer = { id: other.ids[0], username: 'watcher' };
    t.env.control.pushVoiceEvent(code2, 'webcam-viewers-update', { cameraUserId: a, viewers: [viewer] }, a);
    await roundTrip(page);
    assert.deepEqual([(await snapshot(page, one.code)).cam, (await snapshot(page, code2)).cam], [[], [viewer]]);
    t.env.control.emitToUser(a, 'webcam-viewers-update', { cameraUserId: a, viewers: [viewer, viewer] });
    await roundTrip(page);
    assert.deepEqual([(await snapshot(page, one.code)).cam, (await snapshot(page, code2)).cam], [[viewer, viewer], [viewer]]);
    // Leaving a room's voice forgets its record.
    await engine(page, one.code, 'stopWebcam');
    await page.evaluate((c) => window.bramlyneCore.seams.call('leaveVoice', c), one.code);
    assert.deepEqual((await snapshot(page, one.code)).cam, []);
  });
});
