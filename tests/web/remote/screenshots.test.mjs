// Pictures of remote control in both themes, kept in test-artifacts/remote/: the consent card in
// a room's list and the consent modal, the "Being controlled by" banner and the controller's
// modal showing the shared screen.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { enable, member, modal, prompts, roomOf, showRoom, until, useRemoteEnv, waitInPage } from './support.mjs';

const t = useRemoteEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the consent card and modal, the banner, the controller's modal`, async () => {
    enable(t);
    const local = { morva_theme: theme };
    const annWho = t.env.control.createUser({ username: `ann${theme}` });
    const benWho = t.env.control.createUser({ username: `ben${theme}` });
    const code = roomOf(t, [annWho.user.id, benWho.user.id]);
    const ann = await member(t, annWho, { local });
    const ben = await member(t, benWho, { local });
    await showRoom(ben, code);
    const ask = (c) => ann.page.evaluate(([r, id]) => window.bramlyneCore.seams.call('requestRemoteControl', r, id, 'Ben'), [c, ben.id]);
    const prompted = () => until(async () => (await prompts(ben.page)).length === 1, { what: 'the prompt' });

    await ask(code);
    await prompted();
    await keepScreenshot(ben.page, 'remote', `consent-card-${theme}`, '.remote-control-inline-card');
    await ben.page.locator('.remote-control-decline-btn').dispatchEvent('click');
    await waitInPage(ann.page, () => !window.bramlyneFeatures.remote.remoteState().pending, undefined, { what: 'the answer' });

    await ask(null);
    await prompted();
    await keepScreenshot(ben.page, 'remote', `consent-modal-${theme}`);
    await ben.page.click('.remote-control-accept-btn');
    await waitInPage(ben.page, () => !!document.querySelector('.remote-control-banner'), undefined, { what: 'the banner' });
    await keepScreenshot(ben.page, 'remote', `banner-${theme}`);
    await until(async () => (await modal(ann.page))?.status === null, { what: 'the picture' });
    await waitInPage(ann.page, () => document.querySelector('.remote-control-video').videoWidth > 0, undefined, { what: 'the frames' });
    await keepScreenshot(ann.page, 'remote', `controller-${theme}`);
    await ann.page.evaluate(() => window.bramlyneFeatures.remote.stopControllerSession());
  });
}
