// The stream windows, the controls and the dev server's viewer lists together: a sharer turns
// camera and screen on from the controls, another member watches both in viewer windows, and
// the sharer's own windows and viewers window follow what the server reports; both themes'
// pictures of the own-stream window are kept in test-artifacts/streams/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { decoding, member, openViewer, rendered, seam, shown, until, useVoiceEnv, viewLabel, voiceRoom, waitInPage } from './support.mjs';

const t = useVoiceEnv();
const viewerRows = (page) => page.evaluate(() => [...document.querySelectorAll('#viewers-popout-body .svm-row .svm-name')].map((n) => n.textContent));
const bodyText = (page) => page.evaluate(() => document.getElementById('viewers-popout-body').textContent.trim());
const countShown = (page, want) => waitInPage(page, (w) => document.getElementById('stream-popout-viewers-label').textContent === w, want,
  { what: `the viewer count ${want}` });

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: a member watching camera and screen counts twice in "My Camera" and once in the viewers window; the window closes with the last share`, async () => {
    const room = voiceRoom(t, 2, { users: [{ isAdmin: true }, {}] });
    const { code } = room;
    const s = await member(t, room.who[0], code, { voice: true, local: { morva_theme: theme } });
    const v = await member(t, room.who[1], code);
    const viewerName = room.who[1].user.username;

    await seam(s.room, 'toggleWebcam', code);
    await seam(s.room, 'toggleScreenShare', code);
    const myCam = await s.host.waitForWindow(viewLabel('cam', code, s.id));
    const myScreen = await s.host.waitForWindow(viewLabel('screen', code, s.id));
    await Promise.all([rendered(myCam.page), rendered(myScreen.page)]);
    assert.equal((await shown(myCam.page)).title, 'My Camera');

    const cam = await openViewer(v, 'cam', code, s.id);
    const screen = await openViewer(v, 'screen', code, s.id);
    await Promise.all([decoding(cam.page, 'the camera window'), decoding(screen.page, 'the screen window')]);
    await countShown(myCam.page, '👁 2');
    await countShown(myScreen.page, '👁 2');

    await myCam.page.click('#stream-popout-viewers');
    const viewers = await s.host.waitForWindow(`viewers-${code}`);
    await until(async () => (await viewerRows(viewers.page)).length > 0, { what: 'the viewers listed' });
    assert.deepEqual(await viewerRows(viewers.page), [viewerName], 'a member watching both is listed once');

    await myCam.page.setViewportSize({ width: 480, height: 320 });
    await keepScreenshot(myCam.page, 'streams', `own-camera-${theme}`);

    // The member stops watching the screen: counted once, still listed for the camera.
    await screen.page.click('#stream-popout-close');
    await countShown(myCam.page, '👁 1');
    assert.deepEqual(await viewerRows(viewers.page), [viewerName]);

    // Closing "My Camera" turns the webcam off; the screen goes on, so the viewers window stays.
    await myCam.page.click('#stream-popout-close');
    await waitInPage(s.room, (c) => !window.bramlyneCore.seams.call('voiceFor', c).isWebcamActive, code, { what: 'the webcam off' });
    await until(async () => (await bodyText(viewers.page)) === 'No viewers', { what: 'no screen viewers left' });
    assert.ok(!viewers.page.isClosed(), 'one share left keeps the viewers window');

    // Stop ends the share, and with no share left the viewers window goes.
    await myScreen.page.click('#stream-popout-stop');
    await waitInPage(s.room, (c) => !window.bramlyneCore.seams.call('voiceFor', c).isScreenSharing, code, { what: 'the share stopped' });
    await until(() => viewers.page.isClosed(), { what: 'the viewers window closed' });
  });
}
