// Pictures of the saved playlists in the music window in both themes (the list, a playlist's
// detail, the save sheet with a flash), kept in test-artifacts/music/.
import { test } from 'node:test';
import { keepScreenshot } from '../harness/screenshots.mjs';
import { useMusicEnv, waitInPage } from './support.mjs';
import { withMusicWindow } from './popout-support.mjs';

const t = useMusicEnv();
const yt = (i) => ({ url: `https://www.youtube.com/watch?v=${String(i).padStart(11, 's')}`, title: `Summer song ${i}`, artist: `Band ${i}` });

for (const theme of ['nord', 'daylight']) {
  test(`${theme}: the playlist list, a playlist and the save sheet`, async () => {
    const w = await withMusicWindow(t, { room: { name: 'Lobby' }, local: { morva_theme: theme } });
    t.env.control.setPlaylists(w.ids[0], [
      { name: 'Road trip', tracks: [yt(1), yt(2), yt(3), yt(4), yt(5)] },
      { name: 'Late night', tracks: [yt(6)] },
      { name: 'Empty one', tracks: [] },
    ]);
    const page = w.music.page;
    await page.setViewportSize({ width: 560, height: 420 });
    await page.click('#music-popout-view [data-mpl="lists"]');
    await waitInPage(page, () => document.querySelectorAll('#music-popout-view .mpl-row').length === 3);
    await keepScreenshot(page, 'music', `playlists-list-${theme}`);
    await page.locator('#music-popout-view .mpl-row', { hasText: 'Road trip' }).click();
    await waitInPage(page, () => document.querySelectorAll('#music-popout-view .mpl-track').length === 5);
    await keepScreenshot(page, 'music', `playlists-detail-${theme}`);
    await page.evaluate((list) => {
      window.QZMusicPlaylists.mount({ panel: document.getElementById('music-popout-view') }).saveTracks(list, 'Save queue');
    }, [yt(8), yt(9)]);
    await waitInPage(page, () => document.querySelectorAll('#music-popout-view .mpl-sheet-item').length === 3);
    await keepScreenshot(page, 'music', `playlists-save-sheet-${theme}`);
  });
}
