// Pictures of the room media toolbar (the own camera shared, two others' screens behind "Live
// Screens"), the open picker and the viewers window, in both themes, kept in
// test-artifacts/streams/.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { openInMain } from '../rooms/support.mjs';
import { ready } from '../social/support.mjs';
import { inVoice } from '../voice/hearing.mjs';
import { click, engine, joinAs, seam, streamKnown, until, useVoiceEnv, viewScreen, voiceRoom, waitInPage } from './support.mjs';

const t = useVoiceEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the toolbar, the Live Screens picker and the viewers window`, async () => {
    const { code, who, ids: [a, b, c] } = voiceRoom(t, 3, { room: { name: 'Evening Lounge' }, users: [{ isAdmin: true }, {}, {}] });
    t.env.control.setMemberFields(b, { subColor: '#e67e22' });
    const lobby = await t.open(who[0], { local: { morva_theme: theme } });
    const pa = lobby.page;
    await pa.setViewportSize({ width: 900, height: 640 });
    await ready(t.env, pa);
    await openInMain(pa, code);
    await inVoice(pa, code);
    for (const w of who.slice(1)) await engine((await joinAs(t, w, code)).page, code, 'shareScreen');
    await until(async () => (await viewScreen(pa, code)).count === '2', { what: 'two sharers' });
    await seam(pa, 'toggleWebcam', code);
    await streamKnown(t, code, a, 'cam');
    await waitInPage(pa, (cd) => document.getElementById(`room-float-tb-cam-${cd}`).classList.contains('sharing'), code);
    await keepScreenshot(pa, 'streams', `toolbar-${theme}`, `#room-float-toolbar-${code}`);

    await click(pa, 'tb-view-screen', code);
    await pa.waitForSelector('.room-screen-picker-popup');
    await keepScreenshot(pa, 'streams', `picker-${theme}`, `#room-float-modal-${code}`);

    await pa.evaluate((cd) => window.bramlyneCore.openViewersPopout(cd), code);
    const pv = (await lobby.host.waitForWindow(`viewers-${code}`)).page;
    t.env.control.pushVoiceEvent(code, 'webcam-viewers-update', { cameraUserId: a, viewers: [b, c].map((id, i) => ({ id, username: who[i + 1].user.username })) }, a);
    await waitInPage(pv, () => document.querySelectorAll('#viewers-popout-body .svm-row').length === 2);
    await pv.setViewportSize({ width: 224, height: 320 });
    await keepScreenshot(pv, 'streams', `viewers-${theme}`);
  });
}
