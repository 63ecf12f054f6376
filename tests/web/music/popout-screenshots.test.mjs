// Pictures of the music window, on its room tab and on its DJ tab, each with search results, in
// both themes, kept in test-artifacts/music/.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { link, sharer, useMusicEnv, VIDEOS } from './support.mjs';
import { panelShows, withMusicWindow } from './popout-support.mjs';

const t = useMusicEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the music window's room and DJ tabs with results`, async () => {
    const { code, who, music } = await withMusicWindow(t, {
      n: 2, users: [{ isAdmin: true }, { isAdmin: true, displayName: 'Ada' }], room: { voice_enabled: 0, name: 'Evening Lounge' }, local: { morva_theme: theme },
    });
    t.env.control.setMusicCatalogue(VIDEOS.map((v) => ({ ...v, title: `${v.title} top hits` })));
    const page = music.page;
    await page.setViewportSize({ width: 560, height: 420 });
    const dj = await sharer(t, who[1], code);
    dj.share(code, link(VIDEOS[0].videoId));
    dj.share(code, link(VIDEOS[1].videoId));
    await page.click(`#rfm-tab-room-${code}`);
    await panelShows(page, code, (p) => p.title.startsWith('Night Drive') && p.upNext.length === 1 && p.results.length === 3, 'the room tab with results');
    await keepScreenshot(page, 'music', `window-room-${theme}`);
    await page.click(`#rfm-tab-dj-${code}`);
    await page.click(`#rfm-panel-queue-${code} .mp-result:nth-child(3) .mp-add`);
    await page.click(`#rfm-panel-queue-${code} .mp-result:nth-child(2) .mp-add`);
    await panelShows(page, code, (p) => p.dj && p.playing && p.upNext.length === 1, 'the DJ playing with a queue');
    await keepScreenshot(page, 'music', `window-dj-${theme}`);
  });
}
