// Pictures of the music bar (playing, muted) and of the search picker, in both themes, kept in
// test-artifacts/music/.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { barShows, inMain, inVoice, link, musicRoom, play, useMusicEnv, VIDEOS } from './support.mjs';

const t = useMusicEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the bar playing and muted, and the search picker`, async () => {
    const { code, who } = musicRoom(t, 1, { room: { name: 'Evening Lounge' }, users: [{ displayName: 'Ada' }] });
    t.env.control.setMemberFields(who[0].user.id, { subColor: '#e67e22' });
    const lobby = await inMain(t, who[0], code, { local: { morva_theme: theme } });
    const page = lobby.page;
    await page.setViewportSize({ width: 900, height: 640 });
    await inVoice(page, code);
    await play(page, code, link(VIDEOS[0].videoId));
    await play(page, code, link(VIDEOS[2].videoId));
    await barShows(page, code, (b) => b.title === VIDEOS[0].title && b.upNext.includes('Harbour') && b.sharer !== null, 'the bar playing');
    const area = `#room-float-body-${code}`;
    await keepScreenshot(page, 'music', `bar-playing-${theme}`, area);
    await page.click(`#room-float-music-mute-btn-${code}`);
    await barShows(page, code, (b) => b.muted, 'muted');
    await keepScreenshot(page, 'music', `bar-muted-${theme}`, area);
    await play(page, code, 'a');
    await page.waitForSelector(`#room-float-music-search-picker-${code} .music-search-picker-row`);
    await keepScreenshot(page, 'music', `picker-${theme}`, `#room-float-modal-${code}`);
  });
}
