// Pictures of the karaoke window in both themes (results with a YouTube-only song, a song
// playing with the queue, the YouTube window's card), kept in test-artifacts/music/.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { useMusicEnv } from './support.mjs';
import { clickRow, openKaraoke, shows } from './karaoke-support.mjs';

const t = useMusicEnv();

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: karaoke's results, a song playing with its queue, and the YouTube window's card`, async () => {
    const { code, page } = await openKaraoke(t, { local: { morva_theme: theme } });
    await page.setViewportSize({ width: 620, height: 760 });
    await shows(page, code, (v) => v.rows.length === 10, 'the suggestions');
    // Pictures wait for drawn frames, which a paused clock holds back.
    await page.clock.resume();
    await keepScreenshot(page, 'music', `karaoke-results-${theme}`);
    await clickRow(page, code, 'Song 4 Karaoke', 'queue');
    await clickRow(page, code, 'Song 5 Karaoke', 'queue');
    await clickRow(page, code, 'Song 0 Karaoke', 'play');
    await page.click(`#room-karaoke-tab-queue-${code}`);
    await shows(page, code, (v) => v.player && v.count === '2', 'playing with a queue');
    await keepScreenshot(page, 'music', `karaoke-queue-${theme}`);
    await page.click(`#room-karaoke-tab-search-${code}`);
    await clickRow(page, code, 'Song 1 Karaoke', 'play');
    await shows(page, code, (v) => v.card, 'the YouTube window card');
    await keepScreenshot(page, 'music', `karaoke-youtube-card-${theme}`);
  });
}
