// Shared steps of the karaoke tests: a member with the room open in the main window opening
// the room's karaoke window (paused clock), the catalogue of songs, what the window shows and
// the watch windows the host holds.
import { mark, mediaLocal, musicRoom, openRooms, sentSince, until, waitInPage } from './support.mjs';
import { runClockUntil } from '../rooms/support.mjs';

export { mark, until, waitInPage };

// Fourteen songs found by the suggestions; the second and the fourth refuse embedding.
export const SONGS = Array.from({ length: 14 }, (_, i) => ({
  videoId: `kar${String(i).padStart(8, '0')}`,
  title: i === 2 ? 'Bohemian <i>Rhapsody</i> Karaoke' : `Song ${i} Karaoke`,
  channel: `Channel ${i}`,
  embeddable: i !== 1 && i !== 3,
  tags: 'popular karaoke songs',
}));

// The member's main window with the room open and its karaoke window; opts.before(t) runs
// before the window opens (holds, faults); opts.local: storage of the main window.
export async function openKaraoke(t, opts = {}) {
  const { code, who, ids } = musicRoom(t, 1, { room: { name: opts.roomName || 'Lobby' } });
  t.env.control.setKaraokeCatalogue(opts.catalogue || SONGS);
  const main = await t.open(who[0], { clock: true, local: mediaLocal(t, opts.local) });
  // The lobby's start waits on timers of the paused clock.
  await runClockUntil(main.page, () => main.page.evaluate(() => document.getElementById('home-screen')?.style.display === 'flex'));
  await openRooms(t, main.page, code);
  if (opts.before) opts.before(t);
  const since = mark(t.env);
  await main.page.evaluate((c) => { window.bramlyneCore.openKaraokePopout(c); }, code);
  const win = await main.host.waitForWindow(`karaoke-${code}`);
  await waitInPage(win.page, (c) => !!document.getElementById(`room-karaoke-results-${c}`), code);
  await win.page.clock.runFor(100);
  return { code, who, id: ids[0], main, win, page: win.page, since };
}

export const searches = (t, id, since) => sentSince(t.env, id, since, ['karaoke-search']).map(([, p]) => p);

// What the karaoke window shows.
export const view = (page, code) => page.evaluate((c) => {
  const $ = (n) => document.getElementById(`room-karaoke-${n}-${c}`);
  const shown = (el) => !!el && el.style.display !== 'none';
  const next = $('next');
  return {
    rows: [...$('results').querySelectorAll('.room-karaoke-item')].map((r) => ({
      title: r.querySelector('.room-karaoke-item-title').textContent,
      yt: r.classList.contains('room-karaoke-item--yt'),
      play: r.querySelector('.room-karaoke-play-btn').title,
    })),
    resultsText: $('results').textContent.replace(/\s+/g, ' ').trim(),
    footer: shown($('footer')),
    player: shown($('player-wrap')),
    nowPlaying: $('now-playing').textContent,
    next: shown(next) ? next.title : null,
    count: shown($('tab-count')) ? $('tab-count').textContent : null,
    queue: $('queue-list').textContent.replace(/\s+/g, ' ').trim(),
    card: !!$('iframe-wrap').querySelector('.room-karaoke-yt-card'),
    frame: $('iframe-wrap').querySelector('iframe')?.src || null,
  };
}, code);

// Waits until the view meets the probe; resolves with that view.
export async function shows(page, code, probe, what) {
  let last = null;
  await until(async () => probe((last = await view(page, code))), { what });
  return last;
}

export const watchWindows = (host, code) => [...host.windows.values()].filter((w) => w.label.startsWith(`ytwatch-${code}-`) && !w.closed);

// A click on the result row's button ('queue' or 'play') of the row with that title.
export async function clickRow(page, code, title, which) {
  const row = page.locator(`#room-karaoke-results-${code} .room-karaoke-item`, { hasText: title }).first();
  await row.hover();
  await row.locator(which === 'queue' ? '.room-karaoke-queue-btn' : '.room-karaoke-play-btn').click();
}
